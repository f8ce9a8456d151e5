// Every maker goes through one check of its input: each kind of bad input is refused, or mended,
// the same way whatever the maker, with the same log line.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/material.h"
#include "tests/platform/tween/tween_fixture.h"

namespace {

using engine::Color;
using engine::LogType;
using engine::Object;
using engine::Transform;
using engine::Tween;
using engine::TweenModule;
using engine::Vector2;
using engine::Vector3;
using tween_test::Holder;
using tween_test::TweenFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Serves two cases: as a duration it is mended to 0, as an end value it makes the tween complete
// without moving anything.
constexpr float kInf = std::numeric_limits<float>::infinity();

// What one case hands to a maker.
struct Given {
  // Set only for makers that have a destination; the others have nothing to read it for.
  bool nullDestination = false;  // the value pointer, transform or material
  Holder* owner = nullptr;       // the target (its transform for transform tweens)
  float duration = 1.0f;         // seconds
  // Read through End, which the integer makers do not call, so for them it would change nothing.
  bool infiniteEnd = false;
};

// The values a maker may move; every end differs from the start, so a move shows.
struct Subjects {
  float number = 0;
  int count = 0;
  Vector2 flat;
  Vector3 space;
  Color color{0, 0, 0, 0};
  // Starts out white with alpha 1, which is what the material rows compare against to see whether
  // it moved.
  engine::Material material;
};

// One row per maker: what it asks of its caller, how to call it, and how to see that it had an
// effect. The flags decide which bad inputs make sense for it, so a new maker is covered by every
// fitting case once it has a row.
struct Maker {
  const char* name;
  const char* destination;  // what the log calls a missing destination; null: the maker has none
  // Differs from hasTarget for the transform makers: they have a target, the transform, but the
  // caller does not name it separately.
  bool namesTarget;         // the caller names a target, so a null one is refused
  bool hasTarget;           // the tween belongs to an object, which may be being destroyed
  bool ints;                // every end is finite
  // Takes all it needs as arguments, so one row serves every bad input. The tween may keep
  // references into the subjects, which therefore have to outlive it.
  std::function<Tween(TweenModule&, Subjects&, const Given&)> make;
  // Compares with the start value. That works because each use gets new subjects and a new holder.
  std::function<bool(const Subjects&, const Holder&)> moved;
};

float End(const Given& g, float value) { return g.infiniteEnd ? kInf : value; }
// Only the last component becomes infinite, so a check that looked at the first one alone would
// miss it. The Vector2 and Color rows do the same.
Vector3 End3(const Given& g) { return Vector3(2, 2, End(g, 2)); }
// Reads the owner unless the destination is null. This holds because the null target case is not
// applied to transform makers, so their owner is set.
Transform* TransformOf(const Given& g) { return g.nullDestination ? nullptr : &g.owner->transform(); }
template <class T>
T* Pointer(const Given& g, T& value) {
  return g.nullDestination ? nullptr : &value;
}
engine::Material* MaterialOf(const Given& g, Subjects& s) { return g.nullDestination ? nullptr : &s.material; }
Object* Target(const Given& g) { return g.owner; }

// After the name, each row gives the word the log uses for a missing destination, then
// namesTarget, hasTarget and ints. The two pointer makers have no target at all, the setter makers
// have a target but no destination, and the material makers have both.
std::vector<Maker> Makers() {
  return {
      {"float pointer", "value pointer", false, false, false,
       [](TweenModule& m, Subjects& s, const Given& g) { return m.To(Pointer(g, s.number), End(g, 1), g.duration); },
       [](const Subjects& s, const Holder&) { return s.number != 0; }},
      {"int pointer", "value pointer", false, false, true,
       [](TweenModule& m, Subjects& s, const Given& g) { return m.To(Pointer(g, s.count), 5, g.duration); },
       [](const Subjects& s, const Holder&) { return s.count != 0; }},
      {"float through a setter", nullptr, true, true, false,
       [](TweenModule& m, Subjects& s, const Given& g) {
         // The getter and setter hold a reference to the caller's subjects and are used in later
         // frames, long after this lambda has returned.
         return m.To(Target(g), [&s] { return s.number; }, [&s](float v) { s.number = v; }, End(g, 1), g.duration);
       },
       [](const Subjects& s, const Holder&) { return s.number != 0; }},
      {"int through a setter", nullptr, true, true, true,
       [](TweenModule& m, Subjects& s, const Given& g) {
         // The end is a fixed 5 whatever infiniteEnd says, which is why this row sets ints.
         return m.To(Target(g), [&s] { return s.count; }, [&s](int v) { s.count = v; }, 5, g.duration);
       },
       [](const Subjects& s, const Holder&) { return s.count != 0; }},
      {"Vector2 through a setter", nullptr, true, true, false,
       [](TweenModule& m, Subjects& s, const Given& g) {
         return m.To(Target(g), [&s] { return s.flat; }, [&s](Vector2 v) { s.flat = v; }, Vector2(1, End(g, 1)),
                     g.duration);
       },
       [](const Subjects& s, const Holder&) { return s.flat != Vector2(); }},
      {"Vector3 through a setter", nullptr, true, true, false,
       [](TweenModule& m, Subjects& s, const Given& g) {
         return m.To(Target(g), [&s] { return s.space; }, [&s](Vector3 v) { s.space = v; }, End3(g), g.duration);
       },
       [](const Subjects& s, const Holder&) { return s.space != Vector3(); }},
      {"Color through a setter", nullptr, true, true, false,
       [](TweenModule& m, Subjects& s, const Given& g) {
         return m.To(Target(g), [&s] { return s.color; }, [&s](Color c) { s.color = c; }, Color(1, 1, 1, End(g, 1)),
                     g.duration);
       },
       [](const Subjects& s, const Holder&) { return s.color != Color(0, 0, 0, 0); }},
      {"alpha", nullptr, true, true, false,
       [](TweenModule& m, Subjects& s, const Given& g) {
         return m.ToAlpha(Target(g), [&s] { return s.color; }, [&s](Color c) { s.color = c; }, End(g, 1), g.duration);
       },
       [](const Subjects& s, const Holder&) { return s.color.a != 0; }},
      {"position", "transform", false, true, false,
       [](TweenModule& m, Subjects&, const Given& g) { return m.Position(TransformOf(g), End3(g), g.duration); },
       [](const Subjects&, const Holder& h) { return h.transform().position() != Vector3(); }},
      {"local position", "transform", false, true, false,
       [](TweenModule& m, Subjects&, const Given& g) { return m.LocalPosition(TransformOf(g), End3(g), g.duration); },
       [](const Subjects&, const Holder& h) { return h.transform().localPosition() != Vector3(); }},
      {"local scale", "transform", false, true, false,
       [](TweenModule& m, Subjects&, const Given& g) { return m.LocalScale(TransformOf(g), End3(g), g.duration); },
       [](const Subjects&, const Holder& h) { return h.transform().localScale() != Vector3::one(); }},
      {"rotation", "transform", false, true, false,
       [](TweenModule& m, Subjects&, const Given& g) {
         // Turns about y only, so a single infinite angle spoils the whole end. A landing at 90
         // degrees differs clearly from the identity rotation.
         return m.Rotation(TransformOf(g), Vector3(0, End(g, 90), 0), g.duration);
       },
       [](const Subjects&, const Holder& h) { return h.transform().rotation() != engine::Quaternion::identity(); }},
      {"local rotation", "transform", false, true, false,
       [](TweenModule& m, Subjects&, const Given& g) {
         // Uses the other rotate mode, so the input check is also tried on that path.
         return m.LocalRotation(TransformOf(g), Vector3(0, End(g, 90), 0), g.duration, engine::RotateMode::Beyond360);
       },
       [](const Subjects&, const Holder& h) {
         return h.transform().localRotation() != engine::Quaternion::identity();
       }},
      {"material colour", "material", true, true, false,
       [](TweenModule& m, Subjects& s, const Given& g) {
         // Ends at transparent black, far from the white start. With an infinite end only the
         // alpha is bad, yet the red, green and blue must stay put too.
         return m.MaterialColor(Target(g), MaterialOf(g, s), Color(0, 0, 0, End(g, 0)), g.duration);
       },
       [](const Subjects& s, const Holder&) { return s.material.color() != Color::white(); }},
      {"material alpha", "material", true, true, false,
       [](TweenModule& m, Subjects& s, const Given& g) {
         return m.MaterialAlpha(Target(g), MaterialOf(g, s), End(g, 0.5f), g.duration);
       },
       [](const Subjects& s, const Holder&) { return s.material.color().a != 1; }},
  };
}

// Refused gives a dead handle. The other two both complete at the first step, and only
// LandsAtFirstStep changes the value.
enum class Then { Refused, LandsAtFirstStep, CompletesUntouched };

struct Bad {
  const char* name;
  // Keeps out pairs that cannot occur, such as a null destination for a maker that takes a getter
  // and setter.
  std::function<bool(const Maker&)> applies;
  // Changes one thing in an otherwise good Given, so the single log line can be traced to that
  // fault.
  std::function<void(Given&)> spoil;
  LogType type;
  // A function of the maker because the missing destination line names what is missing: a value
  // pointer, a transform or a material.
  std::function<std::string(const Maker&)> message;
  Then then;
};

std::vector<Bad> BadInputs() {
  const auto all = [](const Maker&) { return true; };
  // Turns a fixed text into a message function that ignores the maker. The text is captured by
  // value, since the returned function outlives this call.
  const auto fixed = [](std::string text) { return [text](const Maker&) { return text; }; };
  const std::string mended = "; taken as 0";
  return {
      {"missing destination", [](const Maker& m) { return m.destination != nullptr; },
       [](Given& g) { g.nullDestination = true; }, LogType::Error,
       [](const Maker& m) { return std::string("Tween: the ") + m.destination + " is null; nothing to tween"; },
       Then::Refused},
      {"null target", [](const Maker& m) { return m.namesTarget; }, [](Given& g) { g.owner = nullptr; },
       LogType::Error, fixed("Tween: the target is null; nothing to tween"), Then::Refused},
      {"negative duration", all, [](Given& g) { g.duration = -1; }, LogType::Warning,
       fixed("Tween: duration -1 is negative" + mended), Then::LandsAtFirstStep},
      {"duration not a number", all, [](Given& g) { g.duration = kNaN; }, LogType::Warning,
       fixed("Tween: the duration is not a number" + mended), Then::LandsAtFirstStep},
      {"infinite duration", all, [](Given& g) { g.duration = kInf; }, LogType::Warning,
       fixed("Tween: the duration is infinite" + mended), Then::LandsAtFirstStep},
      {"end not finite", [](const Maker& m) { return !m.ints; }, [](Given& g) { g.infiniteEnd = true; },
       LogType::Warning,
       fixed("Tween: the end value is not a finite number; the tween completes at once and leaves the value as it is"),
       Then::CompletesUntouched},
  };
}

using TweenMakers = TweenFixture;

// Runs every maker against every bad input that applies to it. For each pair the log, the state of
// the handle, the number of completions and the value itself must all agree with the outcome the
// bad input names.
TEST_F(TweenMakers, EachBadInputIsTreatedAlikeByEveryMaker) {
  for (const Maker& maker : Makers()) {
    for (const Bad& bad : BadInputs()) {
      if (!bad.applies(maker)) continue;
      SCOPED_TRACE(std::string(maker.name) + ", " + bad.name);
      Subjects subjects;
      // Made anew for each pair, like the subjects, so a landing in an earlier pair cannot pass
      // for a move in this one.
      Holder& owner = MakeHolder("owner");
      Given given;
      given.owner = &owner;
      // Has to follow the owner assignment, because the null target case works by clearing that
      // field.
      bad.spoil(given);
      log().Clear();
      int completions = 0;
      const Tween t = maker.make(tweens(), subjects, given).OnCompleted([&] { ++completions; });
      // Stops here on any other count, since the next two checks read the first entry. It also
      // rules out a second line for the same fault.
      ASSERT_EQ(log().Entries().size(), 1u);
      EXPECT_EQ(log().Entries()[0].type, bad.type);
      EXPECT_EQ(log().Entries()[0].message, bad.message(maker));
      EXPECT_EQ(t.IsAlive(), bad.then != Then::Refused);
      // One frame is enough: a mended duration is 0, and a tween with an end that is not finite
      // completes without waiting for its own.
      Step(1);
      EXPECT_FALSE(t.IsAlive()) << "mended tweens complete at their first step";
      EXPECT_EQ(completions, bad.then == Then::Refused ? 0 : 1);
      // Expects false for both other outcomes, so a refused tween or one with an infinite end that
      // still wrote something fails here.
      EXPECT_EQ(maker.moved(subjects, owner), bad.then == Then::LandsAtFirstStep);
      EXPECT_EQ(tweens().AliveCount(), 0u);
      tweens().KillEverything();  // nothing may outlive the subjects, even after a failure
      world().DestroyImmediate(&owner.gameObject());
    }
  }
}

// Makes its tween while its own game object is being destroyed.
class Doomed : public Holder {
 public:
  // Gets the component itself, so the test can use it as the owner. Left empty, destruction does
  // nothing extra.
  std::function<void(Doomed&)> onDestroy;

 protected:
  void OnDestroy() override {
    if (onDestroy) onDestroy(*this);
  }
};

// Makes each tween from inside the destruction of its target. The two pointer makers are left out:
// they belong to no object, so there is nothing being destroyed to refuse.
TEST_F(TweenMakers, ATargetBeingDestroyedIsRefusedByEveryMakerThatHasOne) {
  for (const Maker& maker : Makers()) {
    if (!maker.hasTarget) continue;
    SCOPED_TRACE(maker.name);
    Subjects subjects;
    Doomed& doomed = world().CreateGameObject("doomed").AddComponent<Doomed>();
    Tween made;
    // A default handle is dead and an unused module has no tweens, so most checks below would pass
    // even if the hook had never run. This flag shows that it did.
    bool ran = false;
    // Captures the locals of this pass by reference. That is valid because the hook runs in the
    // step below, before the pass ends.
    doomed.onDestroy = [&](Doomed& self) {
      Given given;
      given.owner = &self;
      made = maker.make(tweens(), subjects, given);
      ran = true;
    };
    world().Destroy(&doomed.gameObject());
    // Has to come before the step, in which the hook runs and the refusal is logged; clearing
    // later would wipe out the line to be checked.
    log().Clear();
    Step(1);
    ASSERT_TRUE(ran);
    EXPECT_EQ(log().Count(LogType::Warning, "Tween: the target 'doomed' is being destroyed; nothing to tween"), 1u);
    // Together with the count above, this means the refusal is the only line, with no second
    // complaint about the same tween.
    EXPECT_EQ(log().Entries().size(), 1u);
    EXPECT_FALSE(made.IsAlive());
    EXPECT_EQ(tweens().AliveCount(), 0u);
    // Normally finds nothing. If a check above failed, it stops the tween left behind before the
    // subjects it refers to go out of scope.
    tweens().KillEverything();
  }
}

}  // namespace
