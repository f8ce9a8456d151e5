// Routine objects on their own: stepping by hand, what they hand back, and their names.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/routine/routine.h"

namespace {

using engine::Routine;
using engine::WaitKind;

// Yields a scaled wait, a realtime wait and a plain frame wait, so a caller sees a different kind
// after each step. Being a free function in the unnamed namespace, it also supplies the
// "{anonymous}" scope checked below.
Routine ThreeWaits() {
  co_yield engine::WaitForSeconds(1.5);
  co_yield engine::WaitForSecondsRealtime(2);
  co_yield nullptr;
}

struct Poller {
  Routine Poll(int times) {
    for (int i = 0; i < times; ++i) co_yield nullptr;
  }
  // A lone co_return is enough to make this a coroutine. It is static, so the name test also
  // covers a procedure without an object.
  static Routine Wait(float) { co_return; }
};

TEST(Routine, StepsByHandAndHandsBackItsWaits) {
  // Creating the routine runs none of its body: it is not yet done, and the first MoveNext is what
  // reaches the first co_yield.
  Routine r = ThreeWaits();
  EXPECT_TRUE(r);
  EXPECT_FALSE(r.Done());
  ASSERT_TRUE(r.MoveNext());
  EXPECT_EQ(r.Current().kind(), WaitKind::Seconds);
  EXPECT_DOUBLE_EQ(r.Current().seconds(), 1.5);
  ASSERT_TRUE(r.MoveNext());
  EXPECT_EQ(r.Current().kind(), WaitKind::RealtimeSeconds);
  ASSERT_TRUE(r.MoveNext());
  EXPECT_EQ(r.Current().kind(), WaitKind::NextFrame);
  // Three yields give three true results. This fourth call runs off the end of the body, so it
  // returns false.
  EXPECT_FALSE(r.MoveNext());
  EXPECT_TRUE(r.Done());
  EXPECT_FALSE(r.MoveNext());  // stepping an ended routine does nothing
}

TEST(Routine, NoneRoutineHasEndedAndHasNoName) {
  // A default-constructed Routine has no coroutine behind it, yet each accessor must still answer:
  // the wait reads as NextFrame and both parts of the name are empty.
  Routine none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none.Done());
  EXPECT_FALSE(none.MoveNext());
  EXPECT_EQ(none.Current().kind(), WaitKind::NextFrame);
  EXPECT_TRUE(none.Name().procedure.empty());
  EXPECT_TRUE(none.Name().scope.empty());
}

TEST(Routine, ExceptionComesOutOfMoveNextAndEndsIt) {
  // The closure is a temporary that is gone after this statement. That is harmless only because it
  // captures nothing; captures live in the closure, not in the coroutine frame.
  auto r = []() -> Routine {
    co_yield nullptr;
    throw std::logic_error("no");
  }();
  ASSERT_TRUE(r.MoveNext());
  EXPECT_THROW(r.MoveNext(), std::logic_error);
  EXPECT_TRUE(r.Done());
  EXPECT_FALSE(r.MoveNext());
}

TEST(Routine, NameIsTheDeclaringScopeAndProcedure) {
  Poller p;
  const Routine a = p.Poll(1), b = p.Poll(2), c = Poller::Wait(1), d = ThreeWaits();
  EXPECT_EQ(a.Name().scope, "Poller");
  EXPECT_EQ(a.Name().procedure, "Poll");
  // STREQ compares the text, so the differing arguments 1 and 2 must leave no trace in the
  // signature.
  EXPECT_STREQ(a.Signature(), b.Signature());  // one name per procedure
  EXPECT_EQ(c.Name().scope, "Poller");
  EXPECT_EQ(c.Name().procedure, "Wait");
  EXPECT_EQ(d.Name().procedure, "ThreeWaits");
  EXPECT_EQ(d.Name().scope, "{anonymous}");
}

TEST(Routine, SignaturesParseIntoScopeAndProcedure) {
  struct Case {
    const char* signature;
    const char* scope;
    const char* procedure;
  };
  // Only the innermost qualifier becomes the scope: Ns::Controller::Wait gives "Controller".
  // Commas, spaces and colons inside template arguments must not split the name, as in Box<int,
  // std::map<int, int> >. For a lambda the enclosing function is the scope and the parameter list
  // is dropped, so Ns::Foo::Bar(int)::<lambda(int)> gives "Bar" and "<lambda>".
  const Case cases[] = {
      {"engine::Routine TovanUtils::InternetConnectionController::CheckConnection()", "InternetConnectionController",
       "CheckConnection"},
      {"static engine::Routine Ns::Controller::Wait(float, std::function<void()>)", "Controller", "Wait"},
      {"engine::Routine Ns::Box<int, std::map<int, int> >::Run(int) const", "Box<int, std::map<int, int> >", "Run"},
      {"engine::Routine Ns::Foo::Tmpl(T) [with T = double]", "Foo", "Tmpl"},
      {"engine::Routine Free()", "", "Free"},
      {"main()::<lambda()>", "main", "<lambda>"},
      {"Ns::Foo::Bar(int)::<lambda(int)>", "Bar", "<lambda>"},
      {"Poll", "", "Poll"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    const engine::ProcedureName n = engine::ParseProcedureSignature(c.signature);
    EXPECT_EQ(n.scope, c.scope);
    EXPECT_EQ(n.procedure, c.procedure);
  }
}

}  // namespace
