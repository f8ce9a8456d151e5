// Event<Args...>: dispatch runs over the subscribers as they were at the call.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/event.h"

namespace {

using engine::Event;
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

}  // namespace
