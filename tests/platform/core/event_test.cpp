// Event<Args...>: dispatch runs over the subscribers as they were at the call; scoped
// subscriptions end with their owner, also mid-raise and after the event is gone.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/event.h"

namespace {

using engine::Event;
using engine::ScopedSubscription;
using engine::Subscription;

TEST(Event, HandlersRunInSubscriptionOrderWithTheArguments) {
  Event<int, const std::string&> e;
  std::vector<std::string> seen;
  e.Subscribe([&](int n, const std::string& s) { seen.push_back("a" + std::to_string(n) + s); });
  e.Subscribe([&](int n, const std::string& s) { seen.push_back("b" + std::to_string(n) + s); });
  e.Invoke(1, "x");
  EXPECT_EQ(seen, (std::vector<std::string>{"a1x", "b1x"}));
}

TEST(Event, HandlerUnsubscribingItselfAndAnotherDuringDispatch) {
  Event<> e;
  std::vector<std::string> seen;
  Subscription a, b, c;
  a = e.Subscribe([&] {
    seen.push_back("a");
    e.Unsubscribe(a);  // itself
    e.Unsubscribe(c);  // one that has not run yet in this dispatch
  });
  b = e.Subscribe([&] { seen.push_back("b"); });
  c = e.Subscribe([&] { seen.push_back("c"); });
  e.Invoke();
  // The running dispatch keeps its snapshot: c still runs this time.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  seen.clear();
  e.Invoke();
  EXPECT_EQ(seen, (std::vector<std::string>{"b"}));
  EXPECT_EQ(e.Count(), 1u);
}

TEST(Event, SubscribingDuringDispatchWaitsForTheNextOne) {
  Event<> e;
  int late = 0;
  e.Subscribe([&] { e.Subscribe([&] { ++late; }); });
  e.Invoke();
  EXPECT_EQ(late, 0);
  e.Invoke();
  EXPECT_EQ(late, 1);
}

TEST(Event, NestedDispatchSeesChangesMadeBeforeIt) {
  Event<int> e;
  std::vector<std::string> seen;
  Subscription second;
  e.Subscribe([&](int depth) {
    seen.push_back("first" + std::to_string(depth));
    if (depth == 0) {
      e.Unsubscribe(second);
      e.Invoke(1);  // no longer sees `second`
    }
  });
  second = e.Subscribe([&](int depth) { seen.push_back("second" + std::to_string(depth)); });
  e.Invoke(0);
  EXPECT_EQ(seen, (std::vector<std::string>{"first0", "first1", "second0"}));
}

TEST(Event, OneShotHandlersRunOnceEvenUnderNestedRaises) {
  Event<int> e;
  std::vector<std::string> seen;
  bool raising = false;
  // The first handler raises again before the one-shot's turn in the outer dispatch.
  e.Subscribe([&](int n) {
    seen.push_back("plain" + std::to_string(n));
    if (!raising) {
      raising = true;
      e.Invoke(n + 1);
    }
  });
  e.SubscribeOnce([&](int n) {
    seen.push_back("once" + std::to_string(n));
    e.Invoke(n + 10);  // from inside itself: it is already gone
  });
  e.Invoke(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"plain1", "plain2", "once2", "plain12"}));
  EXPECT_EQ(e.Count(), 1u);

  int late = 0;
  const Subscription dropped = e.SubscribeOnce([&](int) { ++late; });
  EXPECT_TRUE(e.Unsubscribe(dropped));
  e.Invoke(0);
  EXPECT_EQ(late, 0);
  EXPECT_FALSE(e.SubscribeOnce(nullptr));
}

TEST(Event, TokensAndEmptyHandlers) {
  Event<> e;
  EXPECT_FALSE(e.Subscribe(nullptr));
  const Subscription s = e.Subscribe([] {});
  EXPECT_TRUE(s);
  EXPECT_TRUE(e.Unsubscribe(s));
  EXPECT_FALSE(e.Unsubscribe(s));
  EXPECT_FALSE(e.Unsubscribe(Subscription{}));
  e.Invoke();  // empty: nothing happens
  EXPECT_TRUE(e.Empty());
}

TEST(Event, ThrowingHandlerLeavesTheListIntact) {
  Event<> e;
  int calls = 0;
  e.Subscribe([&] {
    ++calls;
    throw std::runtime_error("boom");
  });
  e.Subscribe([&] { ++calls; });
  EXPECT_THROW(e.Invoke(), std::runtime_error);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(e.Count(), 2u);
  e.Subscribe([] {});  // the list is writable again: no dispatch holds it
  EXPECT_EQ(e.Count(), 3u);
}

TEST(Event, ClearingTheEventFromAHandlerFinishesTheDispatch) {
  Event<> e;
  int calls = 0;
  e.Subscribe([&] {
    ++calls;
    e.Clear();
  });
  e.Subscribe([&] { ++calls; });
  e.Invoke();
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(e.Empty());
}

TEST(ScopedSubscription, Assumptions) {
  static_assert(!std::is_copy_constructible_v<ScopedSubscription>);
  static_assert(!std::is_copy_assignable_v<ScopedSubscription>);
  static_assert(std::is_nothrow_move_constructible_v<ScopedSubscription>);
  static_assert(std::is_nothrow_move_assignable_v<ScopedSubscription>);
  EXPECT_FALSE(ScopedSubscription{});
}

TEST(ScopedSubscription, EndsWithItsScopeOrAnEarlyReset) {
  Event<int> e;
  std::vector<std::string> seen;
  e.Subscribe([&](int n) { seen.push_back("plain" + std::to_string(n)); });
  {
    const ScopedSubscription scoped = e.Connect([&](int n) { seen.push_back("scoped" + std::to_string(n)); });
    EXPECT_TRUE(scoped);
    e.Invoke(1);
  }
  e.Invoke(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"plain1", "scoped1", "plain2"}));

  seen.clear();
  ScopedSubscription early = e.Connect([&](int n) { seen.push_back("early" + std::to_string(n)); });
  early.Reset();
  EXPECT_FALSE(early);
  EXPECT_FALSE(early.token());
  early.Reset();  // twice is harmless and touches no other handler
  e.Invoke(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"plain3"}));
  EXPECT_EQ(e.Count(), 1u);
  EXPECT_FALSE(e.Connect(nullptr));
  EXPECT_EQ(e.Count(), 1u);
}

TEST(ScopedSubscription, ReleasedStaysSubscribed) {
  Event<> e;
  int calls = 0;
  Subscription token;
  {
    ScopedSubscription scoped = e.Connect([&] { ++calls; });
    token = scoped.Release();
    EXPECT_FALSE(scoped);
    scoped.Reset();  // owns nothing now
  }
  e.Invoke();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(e.Unsubscribe(token));  // the token still names it
  e.Invoke();
  EXPECT_EQ(calls, 1);
}

TEST(ScopedSubscription, MovesOwnership) {
  Event<> e;
  std::vector<std::string> seen;
  ScopedSubscription a = e.Connect([&] { seen.push_back("a"); });
  ScopedSubscription moved(std::move(a));
  EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): a moved-from one is empty by contract
  a.Reset();        // and does nothing
  e.Invoke();
  EXPECT_EQ(seen, (std::vector<std::string>{"a"}));

  // Assigning over a live connection ends the old subscription and takes the new one.
  ScopedSubscription b = e.Connect([&] { seen.push_back("b"); });
  moved = std::move(b);
  seen.clear();
  e.Invoke();
  EXPECT_EQ(seen, (std::vector<std::string>{"b"}));
  EXPECT_EQ(e.Count(), 1u);
  moved.Reset();
  EXPECT_TRUE(e.Empty());
}

// A subscriber whose connection goes with it, heap-made so it can be destroyed mid-raise.
struct Listener {
  ScopedSubscription connection;
};

TEST(ScopedSubscription, DroppedDuringARaiseKeepsTheSnapshot) {
  struct Case {
    const char* name;
    bool byItsOwnHandler;  // else by the handler before it
  };
  for (const Case c : {Case{"by its own handler", true}, Case{"by an earlier handler", false}}) {
    SCOPED_TRACE(c.name);
    Event<> e;
    int first = 0, second = 0, third = 0;
    auto listener = std::make_unique<Listener>();
    e.Subscribe([&] {
      ++first;
      if (!c.byItsOwnHandler) listener.reset();
    });
    listener->connection = e.Connect([&, own = c.byItsOwnHandler] {
      ++second;
      if (own) listener.reset();  // its own owner, while it runs; it touches nothing of it after
    });
    e.Subscribe([&] { ++third; });
    e.Invoke();
    EXPECT_EQ(listener, nullptr);
    EXPECT_EQ((std::vector<int>{first, second, third}), (std::vector<int>{1, 1, 1}));
    e.Invoke();
    EXPECT_EQ((std::vector<int>{first, second, third}), (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(e.Count(), 2u);
  }
}

TEST(ScopedSubscription, TheEventGoingFirst) {
  int calls = 0;
  ScopedSubscription outlives;
  {
    Event<> e;
    outlives = e.Connect([&] { ++calls; });
    EXPECT_TRUE(outlives);
  }
  EXPECT_FALSE(outlives);
  outlives.Reset();  // the event is gone: nothing to reach
  EXPECT_EQ(calls, 0);

  // A moved event takes its connections along.
  std::optional<Event<>> from(std::in_place);
  ScopedSubscription followed = from->Connect([&] { ++calls; });
  Event<> to(std::move(*from));
  from.reset();
  EXPECT_TRUE(followed);
  to.Invoke();
  EXPECT_EQ(calls, 1);
  followed.Reset();
  EXPECT_TRUE(to.Empty());
}

TEST(ScopedSubscription, AssigningOverAnEventCutsItsOwnConnections) {
  // Both events number from 1, so the two tokens are equal: only the anchor tells them apart.
  Event<> a, b;
  std::vector<std::string> seen;
  ScopedSubscription ofA = a.Connect([&] { seen.push_back("a"); });
  ScopedSubscription ofB = b.Connect([&] { seen.push_back("b"); });
  ASSERT_EQ(ofA.token(), ofB.token());
  b = std::move(a);
  EXPECT_FALSE(ofB);
  ofB.Reset();  // its handler went with b's old list; it must not remove a's
  b.Invoke();
  EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
  ofA.Reset();  // followed the list into b
  EXPECT_TRUE(b.Empty());
}

TEST(ScopedSubscription, HandlersThatOwnConnections) {
  // A handler's captures own a listener whose connection is on the same event: dropping the
  // handler drops the connection from inside the event's own call.
  std::vector<std::string> seen;
  {
    SCOPED_TRACE("unsubscribed by hand");
    seen.clear();
    Event<> e;
    auto listener = std::make_shared<Listener>();
    const Subscription owner = e.Subscribe([&seen, keep = listener] { seen.push_back("owner"); });
    listener->connection = e.Connect([&] { seen.push_back("owned"); });
    e.Subscribe([&] { seen.push_back("last"); });
    listener.reset();  // the owner's handler holds the last reference
    EXPECT_TRUE(e.Unsubscribe(owner));
    EXPECT_EQ(e.Count(), 1u);
    e.Invoke();
    EXPECT_EQ(seen, (std::vector<std::string>{"last"}));
  }
  {
    SCOPED_TRACE("a connection owned by its own handler: cleared, reset, then the event destroyed");
    std::weak_ptr<Listener> watch;
    {
      Event<> e;
      for (int round = 0; round < 3; ++round) {
        // Not make_shared: the weak watch must not keep the listener's memory.
        std::shared_ptr<Listener> listener(new Listener);
        watch = listener;
        listener->connection = e.Connect([keep = listener] {});  // a cycle only the event or a reset breaks
        Listener* raw = listener.get();
        listener.reset();
        if (round == 0) e.Clear();
        if (round == 1) raw->connection.Reset();  // the reset destroys the connection it runs on
        if (round < 2) EXPECT_TRUE(watch.expired());
      }
      EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
  }
}

}  // namespace
