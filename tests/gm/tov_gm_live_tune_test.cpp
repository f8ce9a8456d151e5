/*
 * Drives the quality tuner through the tracking client on a simulated device, and checks which
 * level it settles on and what it stores and reports. A handshake comes first; one fixed step
 * later the tuner applies the stored level, else the server's, else it measures the frame rate in
 * a quick tune. From then on snapshots and ApplyResult take turns, and each result either asks for
 * another level or ends the tuning. An end raises TuningCompleted, stores the level and posts a
 * performance report. Measurements advance only while frames run, so the tests play frames whose
 * length follows the current level.
 */
#include "gm/tov_gm_live_tune.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/device/screen.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/gm_fixture.h"

namespace {

using engine::PlayerPrefs;
using TovanGM::LiveTuneSource;
using TovanGM::TovGm;
using TovanGM::TovGmLiveTune;
using Completion = std::tuple<int, int, LiveTuneSource>;  // level, frame rate, source

// The client on a device whose frame rate depends on the quality level applied: each frame lasts
// 1 / the rate of the current level, on the manual clock.
class TovGmLiveTuneTest : public testing_support::GmFixture {
 protected:
  // Looked up on each call, so it still fits after a test has reset the client and set it up
  // again. It needs SetUpClient first, since the result is dereferenced.
  TovGmLiveTune& Tune() { return *TovGm::LiveTune(); }

  // The facade as the boot component makes it, with the tuner's events recorded.
  void SetUpTuner() {
    SetUpClient();
    // A test may start the client twice; clearing here leaves only the events of the latest start
    // in the lists.
    applied.clear();
    completed.clear();
    // Subscribed before the handshake, so that the level applied right after it is recorded too.
    Tune().QualitySettingsApplied.Subscribe([this](int level) { applied.push_back(level); });
    Tune().TuningCompleted.Subscribe(
        [this](int level, int fps, LiveTuneSource source) { completed.emplace_back(level, fps, source); });
  }

  // Takes any JSON value, not just an int, so that tests can also send the level as text, as a
  // fraction or as nonsense.
  static nlohmann::json AnswerWith(const nlohmann::json& qualitySetting) {
    nlohmann::json answer = Answer();
    answer["qualitySetting"] = qualitySetting;
    return answer;
  }

  // A successful handshake, then the fixed step after which the tuner loads its configuration.
  void StartTuning(const nlohmann::json& answer = Answer()) {
    SetUpTuner();
    InitializeOnline(answer);
    Play(0.05);
  }

  // Frames as the device runs them at its current level.
  double FrameSeconds() {
    // A level missing from the map runs at 60 frames a second, so a test lists only the levels
    // that are to be slower or faster.
    const auto it = fpsAtLevel.find(Tune().CurrentQualitySetting());
    return 1.0 / (it != fpsAtLevel.end() ? it->second : 60.0);
  }
  void Play(double seconds) {
    for (double run = 0; run < seconds;) {
      // Read anew for each frame, because a frame can change the level and with it the length of
      // the next one. The run may overshoot `seconds` by up to one frame.
      const double dt = FrameSeconds();
      RunFrames(1, dt);
      run += dt;
    }
  }
  // Plays until the running measurement is done (at most a minute).
  void PlayUntilMeasured() {
    // The bound of 60 simulated seconds keeps a measurement that never finishes from hanging the
    // test; the assertion after the loop then reports it.
    for (double run = 0; Tune().IsSampling() && run < 60;) {
      const double dt = FrameSeconds();
      RunFrames(1, dt);
      run += dt;
    }
    // A failed ASSERT leaves only this helper. The calling test goes on, with the failure
    // recorded.
    ASSERT_FALSE(Tune().IsSampling());
  }
  // Measures but decides nothing: the result stays pending until the test calls ApplyResult.
  void Snapshot(float duration = 1) {
    Tune().TakeSnapshot(duration);
    ASSERT_TRUE(Tune().IsSampling());
    PlayUntilMeasured();
  }

  // Frames a second by quality level. Tests also change an entry between two snapshots, to make
  // the same level run faster or slower.
  std::map<int, double> fpsAtLevel;
  // Holds every QualitySettingsApplied event in order, repeats included, since applying the
  // current level again raises the event as well.
  std::vector<int> applied;
  std::vector<Completion> completed;
};

// ---- Quick tune ----

struct QuickTuneCase {
  double fps;  // at level 10
  int level;   // 0: the level stays
};

// GoogleTest finds this overload by argument-dependent lookup and prints its text for the
// parameter instead of the raw bytes.
void PrintTo(const QuickTuneCase& c, std::ostream* os) { *os << c.fps << " fps"; }

class TovGmLiveTuneQuickTune : public TovGmLiveTuneTest, public testing::WithParamInterface<QuickTuneCase> {};

// The limit is 0.75 of the 60 fps target: 46 / 60 is 0.77 and keeps the level, 45 / 60 is exactly
// 0.75 and lowers it. 45 gives 7.75, so 8; 30 gives 5.5, so 6; 10 gives 2.5, which goes to the
// even 2; 2 gives 1.3, so 1.
TEST_P(TovGmLiveTuneQuickTune, LowersTheLevelOnlyFarBelowTheTarget) {
  const QuickTuneCase& c = GetParam();
  // Level 10 is in force before any level has been applied, so this is the rate that the quick
  // tune measures.
  fpsAtLevel[10] = c.fps;
  StartTuning();  // the server sends no level
  EXPECT_EQ(log().CountContaining("Server did NOT return any QualitySetting"), 1u);
  ASSERT_TRUE(Tune().IsSampling());
  PlayUntilMeasured();

  const std::string fps = std::to_string(static_cast<int>(c.fps));
  ASSERT_EQ(Tune().PreviousSamples().size(), 1u);
  EXPECT_EQ(Tune().PreviousSamples()[0], (std::pair<int, float>{10, static_cast<float>(c.fps)}));
  if (c.level == 0) {
    EXPECT_EQ(log().CountContaining("Average FPS: " + fps + ", No need to QuickTune!"), 1u);
    EXPECT_TRUE(applied.empty());
    // -1 stands for no rate recorded yet. A quick tune that changes nothing leaves it so, although
    // its sample is kept in PreviousSamples.
    EXPECT_EQ(Tune().InitialFps(), -1);
  } else {
    EXPECT_EQ(log().CountContaining("QuickTune is finished. Average FPS: " + fps +
                                    ", QualitySetting: " + std::to_string(c.level)),
              1u);
    EXPECT_EQ(applied, std::vector<int>{c.level});
    EXPECT_EQ(Tune().InitialFps(), static_cast<int>(c.fps));
    EXPECT_EQ(engine::Screen::targetFrameRate(), 60);
    EXPECT_EQ(engine::Screen::vSyncCount(), 0);
  }
  // A quick tune alone ends nothing: it runs again at the next start.
  EXPECT_FALSE(Tune().IsTuningCompleted);
  // Storing the level would make the next start take the tuning as finished, so a quick tune must
  // not write the key.
  EXPECT_FALSE(PlayerPrefs::HasKey("qualitySetting"));
  EXPECT_TRUE(completed.empty());
  EXPECT_TRUE(http->To("/performance").empty());
}

// level = round(fps * 9 / 60 + 1), halves to even, when fps / 60 is 0.75 or less.
INSTANTIATE_TEST_SUITE_P(Table, TovGmLiveTuneQuickTune,
                         testing::Values(QuickTuneCase{50, 0}, QuickTuneCase{46, 0}, QuickTuneCase{45, 8},
                                         QuickTuneCase{30, 6}, QuickTuneCase{10, 2}, QuickTuneCase{2, 1}),
                         [](const auto& info) { return "Fps" + std::to_string(static_cast<int>(info.param.fps)); });

// ---- ApplyResult ----

struct DecisionCase {
  const char* name;
  int serverLevel;         // applied first; the level before it is 10
  // Both rates are measured at the same level, so the difference between them comes from the table
  // alone and not from a change of level.
  double previousFps;      // first snapshot at the server's level
  double lastFps;          // second snapshot there
  const char* line;        // the branch taken
  std::optional<int> set;  // the level asked for next, the tuning going on
  // Each row fills either this or `set`. The test takes an empty `set` to mean that the tuning has
  // ended.
  std::optional<Completion> final;
  // 60, except where the last rate is low for its level: 20 fps at level 8 and 40 fps at level 5
  // bring the target down to 30.
  int targetFps;
};

void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class TovGmLiveTuneApplyResult : public TovGmLiveTuneTest, public testing::WithParamInterface<DecisionCase> {};

// The first ApplyResult has nothing to compare with and only waits; the second one decides. Going
// from 40 to 60 fps at level 6 gives r = 1 and g = 0.33, above 0.3, so the level moves to m = (10
// + 6) / 2 = 8. At level 7 the midpoint is 8.5, which rounds to the even 8.
TEST_P(TovGmLiveTuneApplyResult, DecidesFromTheLastTwoSnapshots) {
  const DecisionCase& c = GetParam();
  StartTuning(AnswerWith(c.serverLevel));
  ASSERT_EQ(applied, std::vector<int>{c.serverLevel});
  fpsAtLevel[c.serverLevel] = c.previousFps;
  Snapshot();
  Tune().ApplyResult();
  ASSERT_EQ(log().CountContaining("Config applied but previous snapshot is NOT available. Wait for next capture."), 1u);
  fpsAtLevel[c.serverLevel] = c.lastFps;
  Snapshot();
  // Drops the lines of the first ApplyResult, so that the count below covers the deciding call
  // alone.
  log().Clear();
  Tune().ApplyResult();

  EXPECT_EQ(log().CountContaining(c.line), 1u);
  EXPECT_EQ(Tune().TargetFps(), c.targetFps);
  if (c.set) {
    EXPECT_EQ(Tune().CurrentQualitySetting(), *c.set);
    EXPECT_EQ(applied.back(), *c.set);
    // While the tuning goes on, the frame rate is capped at the target, not at the rate just
    // measured.
    EXPECT_EQ(engine::Screen::targetFrameRate(), c.targetFps);
    EXPECT_FALSE(Tune().IsTuningCompleted);
    EXPECT_TRUE(completed.empty());
    EXPECT_FALSE(PlayerPrefs::HasKey("qualitySetting"));
  } else {
    ASSERT_TRUE(c.final.has_value());
    const int level = std::get<0>(*c.final);
    EXPECT_EQ(completed, std::vector<Completion>{*c.final});
    EXPECT_TRUE(Tune().IsTuningCompleted);
    // The default of -1 is no valid level, so a key that was never written cannot pass for a
    // stored one.
    EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting", -1), level);
    EXPECT_EQ(Tune().CurrentQualitySetting(), level);
    EXPECT_EQ(engine::Screen::targetFrameRate(), static_cast<int>(c.lastFps));  // the rate reached
    // The report is looked for only after a frame has run, not straight after ApplyResult.
    RunFrames(1);
    EXPECT_EQ(http->To("/performance").size(), 1u);
  }
}

// r = last / target, g = (last - previous) / target, m = round((10 + level) / 2) halves to even.
// 18 / 60, -12 / 60 and -3 / 60 are 0.3f, -0.2f and -0.05f: above 0.3, below -0.2 and -0.05.
constexpr const char* kTooBig = "Target FPS is reached. But There was too big difference try higher value";
// This text also begins kTooBig, so the line alone does not tell the two branches apart. The
// expected outcome does: this branch ends the tuning, the other asks for a level.
constexpr const char* kReached = "Target FPS is reached";
// 45 to 30 fps gives g = -0.25, below -0.2, so the level moves to the midpoint, 8 from level 6.
// From level 10 the midpoint is 10 itself, so it goes one down to 9 instead of staying.
constexpr const char* kTooBad = "Gone too bad, try lower value";
// 36 to 30 fps gives g = -0.1, between the two limits. The tuning ends at level 10, the one before
// the server's, and the source becomes Runtime because that level did not come from the server.
constexpr const char* kGoBack = "Gone a little bad, go back and stay";
// Takes the level that the quick tune formula gives if it is lower, else goes one down. 40 fps
// gives round(40 * 9 / 60 + 1) = 7: from level 9 that is taken, from level 6 it is not lower, so 5
// follows.
constexpr const char* kBetter = "Got better";
INSTANTIATE_TEST_SUITE_P(
    Table, TovGmLiveTuneApplyResult,
    testing::Values(DecisionCase{"TooBigDifferenceGoesToTheMidpoint", 6, 40, 60, kTooBig, 8, std::nullopt, 60},
                    DecisionCase{"IncreaseOfExactly0_3fIsTooBig", 6, 42, 60, kTooBig, 8, std::nullopt, 60},
                    DecisionCase{"MidpointRoundsHalfToEven", 7, 40, 60, kTooBig, 8, std::nullopt, 60},
                    DecisionCase{"MidpointAtTheTopStaysClamped", 10, 40, 60, kTooBig, 10, std::nullopt, 60},
                    DecisionCase{"ReachedEndsAtTheServerLevel", 6, 50, 60, kReached, std::nullopt,
                                 Completion{6, 60, LiveTuneSource::Remote}, 60},
                    DecisionCase{"RatioOfExactly0_9IsNotReached", 6, 54, 54,
                                 "Nothing changed on last try, stay! targetFrameRate:54", std::nullopt,
                                 Completion{6, 54, LiveTuneSource::Remote}, 60},
                    DecisionCase{"NothingChangedStays", 6, 38, 40,
                                 "Nothing changed on last try, stay! targetFrameRate:40", std::nullopt,
                                 Completion{6, 40, LiveTuneSource::Remote}, 60},
                    DecisionCase{"DropOfExactly0_05fGoesBack", 6, 43, 40, kGoBack, std::nullopt,
                                 Completion{10, 40, LiveTuneSource::Runtime}, 60},
                    DecisionCase{"ALittleBadGoesBackAndStays", 6, 36, 30, kGoBack, std::nullopt,
                                 Completion{10, 30, LiveTuneSource::Runtime}, 60},
                    DecisionCase{"TooBadGoesToTheMidpoint", 6, 45, 30, kTooBad, 8, std::nullopt, 60},
                    DecisionCase{"DropOfExactly0_2fIsTooBad", 6, 42, 30, kTooBad, 8, std::nullopt, 60},
                    DecisionCase{"TooBadAtTheMidpointGoesOneDown", 10, 45, 30, kTooBad, 9, std::nullopt, 60},
                    DecisionCase{"BetterTakesTheComputedLevelBelow", 9, 30, 40, kBetter, 7, std::nullopt, 60},
                    DecisionCase{"BetterElseGoesOneDown", 6, 30, 40, kBetter, 5, std::nullopt, 60},
                    DecisionCase{"TwentyFpsLowersTheTarget", 8, 16, 20, kBetter, 7, std::nullopt, 30},
                    DecisionCase{"FortyFpsAtALowLevelLowersTheTarget", 5, 36, 40, kReached, std::nullopt,
                                 Completion{5, 40, LiveTuneSource::Remote}, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TovGmLiveTuneTest, SnapshotsWaitForApplyResult) {
  StartTuning(AnswerWith(6));
  Tune().ApplyResult();
  EXPECT_EQ(log().CountContaining("No Snapshot to Apply"), 1u);
  // Too short to hold even one sample, so the call is refused with a log line and leaves nothing
  // pending.
  Tune().TakeSnapshot(0.01f);
  EXPECT_EQ(log().CountContaining("takes no sample; it is NOT taken"), 1u);
  EXPECT_FALSE(Tune().IsSampling());

  fpsAtLevel[6] = 40;
  Snapshot();
  EXPECT_EQ(log().CountContaining("## Average FPS: 40"), 1u);
  EXPECT_EQ(log().CountContaining("Initial FPS: 40"), 1u);  // no quick tune measured one
  EXPECT_EQ(Tune().InitialFps(), 40);
  EXPECT_TRUE(Tune().IsWaitingForApplyResult());
  // The pending result blocks a new snapshot until ApplyResult has used it up; otherwise a
  // measurement could be overwritten before it was judged.
  Tune().TakeSnapshot(1);
  EXPECT_FALSE(Tune().IsSampling());
  EXPECT_EQ(log().CountContaining("There is unapplied results. Snapshot will NOT be taken"), 1u);

  Tune().ApplyResult();
  EXPECT_FALSE(Tune().IsWaitingForApplyResult());
  // A different rate at the same level shows which of the two measurements is kept.
  fpsAtLevel[6] = 42;
  Snapshot();
  // The first measurement of a level is the one that counts.
  EXPECT_EQ(log().CountContaining("Sample is ALREADY recorded"), 1u);
  EXPECT_EQ(Tune().PreviousSamples(), (std::vector<std::pair<int, float>>{{6, 40.0f}}));
  EXPECT_EQ(Tune().InitialFps(), 40);

  Tune().ApplyResult();
  // The sample list keeps the first rate, 40, but the decision and the completion use the latest,
  // 42. The change of 2 / 60 is about 0.03, too small to count, so level 6 stays.
  EXPECT_EQ(completed, std::vector<Completion>{Completion(6, 42, LiveTuneSource::Remote)});
}

TEST_F(TovGmLiveTuneTest, LevelsAreClampedAndTheCurrentLevelIsOnlyApplied) {
  StartTuning(AnswerWith(7));
  Tune().SetQualitySetting(0);
  EXPECT_EQ(Tune().CurrentQualitySetting(), 1);
  EXPECT_EQ(Tune().PreviousQualitySetting(), 7);
  log().Clear();
  Tune().SetQualitySetting(1);
  // Setting the current level again only raises the event: no log line, and the previous level
  // stays 7 instead of becoming 1.
  EXPECT_EQ(log().CountContaining("Set QualitySetting:"), 0u);
  EXPECT_EQ(Tune().PreviousQualitySetting(), 7);
  Tune().SetQualitySetting(42);
  EXPECT_EQ(log().CountContaining("Set QualitySetting: 10"), 1u);
  EXPECT_EQ(Tune().PreviousQualitySetting(), 1);
  // The requests 0, 1 and 42 arrive as 1, 1 and 10: subscribers see the clamped level, and the
  // repeated 1 is passed on too.
  EXPECT_EQ(applied, (std::vector<int>{7, 1, 1, 10}));
}

// ---- Revisits end the tuning ----

TEST_F(TovGmLiveTuneTest, RevisitingASampledLevelEndsAtTheBestSample) {
  // Answers each report with success in advance, so that the line "Performance report is sent!"
  // can be checked further down.
  http->AnswerAll("/performance", testing_support::ScriptedAnswer::Response(200, R"({"ServerReturnCode":0})"));
  fpsAtLevel = {{10, 40}, {7, 40}, {6, 64}};
  StartTuning();
  PlayUntilMeasured();   // quick tune: 40 at level 10 gives 7
  Snapshot();            // 40 at 7
  // 40 fps computes to level 7 again, which is not below the current level, so the tuner goes one
  // down.
  Tune().ApplyResult();  // better: 6
  Snapshot();            // 64 at 6
  Tune().ApplyResult();  // too big a step up: 7, which was measured
  EXPECT_EQ(log().CountContaining("We are in a loop, choose best sample and continue"), 1u);
  EXPECT_EQ(log().CountContaining("## BEST SAMPLE: QualitySetting: 6, FPS: 64"), 1u);
  // Quick tune, first decision, best sample. The second decision's 7 is not in the list: the
  // revisit is caught before that level is applied, and 6 is applied again instead.
  EXPECT_EQ(applied, (std::vector<int>{7, 6, 6}));
  EXPECT_EQ(completed, std::vector<Completion>{Completion(6, 64, LiveTuneSource::Runtime)});
  EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting", -1), 6);
  // The cap becomes the rate that the best sample reached, even though 64 lies above the target of
  // 60.
  EXPECT_EQ(engine::Screen::targetFrameRate(), 64);

  RunFrames(2);
  const auto reports = http->To("/performance");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]->url, std::string(kTrackerUrl) + "/performance");
  // The initial rate is the quick tune's 40 at level 10, the final one belongs to the level that
  // was chosen.
  EXPECT_EQ(reports[0]->fields(), (testing_support::ScriptedTransport::Pairs{{"clientApiVersion", "1.2"},
                                                                             {"secretKey", kSecret},
                                                                             {"gameId", "7"},
                                                                             {"deviceModel", config->DeviceModel()},
                                                                             {"deviceOs", config->DeviceOs()},
                                                                             {"qualitySetting", "6"},
                                                                             {"initialFps", "40"},
                                                                             {"finalFps", "64"}}));
  EXPECT_FALSE(reports[0]->options.chunked);
  EXPECT_FALSE(reports[0]->options.expect100);
  EXPECT_EQ(log().CountContaining("Performance report is sent!"), 1u);

  // The next start applies the stored level, whatever the server says, and measures nothing.
  testing_support::ResetTrackingClient();
  config.reset();
  StartTuning(AnswerWith(3));
  EXPECT_EQ(log().CountContaining("Local Config will be applied. QualitySetting: 6"), 1u);
  EXPECT_EQ(applied, std::vector<int>{6});
  EXPECT_TRUE(Tune().IsTuningCompleted);
  EXPECT_FALSE(Tune().IsSampling());
  Tune().TakeSnapshot(1);
  Tune().QuickTune();
  EXPECT_FALSE(Tune().IsSampling());
  // One line for TakeSnapshot and one for QuickTune: a finished tuning refuses both.
  EXPECT_EQ(log().CountContaining("Tuning is already completed"), 2u);
  // A stored level marks the tuning as completed without raising the event, so nothing is reported
  // again at later starts.
  EXPECT_TRUE(completed.empty());
}

TEST_F(TovGmLiveTuneTest, GoingBackToASampledLevelCompletesTwice) {
  fpsAtLevel = {{10, 40}, {7, 40}, {6, 36}};
  StartTuning();
  PlayUntilMeasured();   // 7
  Snapshot();            // 40 at 7
  Tune().ApplyResult();  // better: 6
  Snapshot();            // 36 at 6
  // 36 after 40 gives g = -4 / 60, about -0.07, the range where the tuner goes back and stays.
  Tune().ApplyResult();  // a little bad: back to 7, which was measured
  // 10 and 7 both ran at 40: the earlier measurement wins.
  EXPECT_EQ(log().CountContaining("## BEST SAMPLE: QualitySetting: 10, FPS: 40"), 1u);
  const Completion once(10, 40, LiveTuneSource::Runtime);
  // The step back to 7 meets the revisit rule, which completes at the best sample, and then the
  // branch completes as well. Both name level 10, and each sends its own report.
  EXPECT_EQ(completed, (std::vector<Completion>{once, once}));
  RunFrames(2);
  const auto reports = http->To("/performance");
  ASSERT_EQ(reports.size(), 2u);
  for (const auto* report : reports) {
    EXPECT_EQ(report->field("qualitySetting"), "10");
    EXPECT_EQ(report->field("initialFps"), "40");
    EXPECT_EQ(report->field("finalFps"), "40");
  }
}

// ---- Where the level comes from ----

struct SourceCase {
  const char* name;
  std::optional<int> stored;
  std::optional<nlohmann::json> server;  // the answer's "qualitySetting"
  bool online;                           // when the configuration is loaded
  // Empty where no level is known yet and the tuner has to measure first.
  std::vector<int> applied;
  // True for stored levels only. A level from the server is a starting point that snapshots may
  // still change.
  bool completed;
  bool quickTune;
  const char* line;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class TovGmLiveTuneSource : public TovGmLiveTuneTest, public testing::WithParamInterface<SourceCase> {};

// Covers the order of precedence: a stored level wins over the server's, and a quick tune starts
// when neither can be used.
TEST_P(TovGmLiveTuneSource, TakesTheStoredLevelElseTheServersElseMeasures) {
  const SourceCase& c = GetParam();
  if (c.stored) PlayerPrefs::SetInt("qualitySetting", *c.stored);
  SetUpTuner();
  InitializeOnline(c.server ? AnswerWith(*c.server) : Answer());
  // The connection is lost after the handshake but before the fixed step in which the tuner loads
  // its configuration, so only that load sees the device offline.
  if (!c.online) TovanUtils::InternetConnectionController::SetHasConnection(false);
  Play(0.05);

  EXPECT_EQ(log().CountContaining(c.line), 1u);
  EXPECT_EQ(applied, c.applied);
  EXPECT_EQ(Tune().IsTuningCompleted, c.completed);
  EXPECT_EQ(Tune().IsSampling(), c.quickTune);
  EXPECT_TRUE(completed.empty());
  if (!c.stored) {
    EXPECT_FALSE(PlayerPrefs::HasKey("qualitySetting"));
  }
  // Only a level taken from the server sets the source to Remote. A stored level and a quick tune
  // that is still running both leave it at None.
  const bool remote = !c.stored && c.online && !c.applied.empty();
  EXPECT_EQ(Tune().Source(), remote ? LiveTuneSource::Remote : LiveTuneSource::None);
}

constexpr const char* kLocal4 = "Local Config will be applied. QualitySetting: 4";
constexpr const char* kServer7 = "Received QualitySetting from Server. QualitySetting: 7";
// Logged for "bad" and for 7.5. The text "7" is whole and counts as a number, so it is accepted.
constexpr const char* kMalformed = "Server returned MALFORMED QualitySetting";
constexpr const char* kSilent = "Server did NOT return any QualitySetting";
// Offline, the server's level 7 is passed over, so the start of the quick tune is the line to look
// for.
constexpr const char* kQuickTune = "QuickTune is started. Taking sample";
constexpr std::nullopt_t kNone = std::nullopt;
// name, stored, server, online, applied, completed, quick tune, line
INSTANTIATE_TEST_SUITE_P(Table, TovGmLiveTuneSource,
                         testing::Values(SourceCase{"StoredWins", 4, 7, true, {4}, true, false, kLocal4},
                                         SourceCase{"StoredOffline", 4, kNone, false, {4}, true, false, kLocal4},
                                         SourceCase{"StoredZeroIsTheLowest", 0, kNone, true, {1}, true, false,
                                                    "QualitySetting 0 is outside 1..10"},
                                         SourceCase{"Server", kNone, 7, true, {7}, false, false, kServer7},
                                         SourceCase{"ServerText", kNone, "7", true, {7}, false, false, kServer7},
                                         SourceCase{"ServerMalformed", kNone, "bad", true, {}, false, true, kMalformed},
                                         SourceCase{"ServerFraction", kNone, 7.5, true, {}, false, true, kMalformed},
                                         SourceCase{"ServerSilent", kNone, kNone, true, {}, false, true, kSilent},
                                         SourceCase{"OfflineMeasures", kNone, 7, false, {}, false, true, kQuickTune}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- On and off ----

struct EnabledCase {
  const char* name;
  // Missing counts as on and leaves the choice to the server. Once stored, only 1 means on; 0 and
  // 2 are both off.
  std::optional<int> stored;  // "LiveTuneEnabled"
  bool server;                // the game setting "liveTuneEnabled"
  bool enabled;
};

void PrintTo(const EnabledCase& c, std::ostream* os) { *os << c.name; }

class TovGmLiveTuneEnabled : public TovGmLiveTuneTest, public testing::WithParamInterface<EnabledCase> {};

TEST_P(TovGmLiveTuneEnabled, NeedsTheDeviceSwitchAndTheServer) {
  const EnabledCase& c = GetParam();
  if (c.stored) PlayerPrefs::SetInt("LiveTuneEnabled", *c.stored);
  nlohmann::json answer = AnswerWith(5);
  // The game settings travel as JSON text inside the JSON answer, hence the dump() instead of a
  // nested object.
  answer["gameSettings"] = nlohmann::json{{"liveTuneEnabled", c.server}}.dump();
  StartTuning(answer);
  EXPECT_EQ(Tune().IsLiveTuneEnabled(), c.enabled);
  EXPECT_EQ(applied, c.enabled ? std::vector<int>{5} : std::vector<int>{});
  EXPECT_EQ(log().CountContaining("LiveTune is DISABLED"), c.enabled ? 0u : 1u);
  // False in both outcomes: a disabled tuner does nothing, and an enabled one has the server's
  // level 5 and needs no quick tune. The snapshot that follows tells the two apart.
  EXPECT_FALSE(Tune().IsSampling());
  Tune().TakeSnapshot(1);
  EXPECT_EQ(Tune().IsSampling(), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Table, TovGmLiveTuneEnabled,
                         testing::Values(EnabledCase{"MissingFollowsTheServerOn", std::nullopt, true, true},
                                         EnabledCase{"MissingFollowsTheServerOff", std::nullopt, false, false},
                                         EnabledCase{"OffWhateverTheServerSays", 0, true, false},
                                         EnabledCase{"On", 1, true, true},
                                         EnabledCase{"OnButTheServerSaysOff", 1, false, false},
                                         EnabledCase{"OtherValuesAreOff", 2, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TovGmLiveTuneTest, TheDeviceSwitchIsStored) {
  StartTuning(AnswerWith(5));
  ASSERT_TRUE(Tune().IsLiveTuneEnabled());
  Tune().SetIsLiveTuneEnabled(false);
  EXPECT_EQ(PlayerPrefs::GetInt("LiveTuneEnabled", -1), 0);
  EXPECT_FALSE(Tune().IsLiveTuneEnabled());
  Tune().QuickTune();
  EXPECT_FALSE(Tune().IsSampling());
  Tune().SetIsLiveTuneEnabled(true);
  EXPECT_EQ(PlayerPrefs::GetInt("LiveTuneEnabled", -1), 1);
  Tune().QuickTune();
  // Switching the tuner back on takes effect at once. A quick tune may still start after a server
  // level, because that level has not completed the tuning.
  EXPECT_TRUE(Tune().IsSampling());
}

TEST_F(TovGmLiveTuneTest, NothingHappensBeforeAHandshakeSucceeds) {
  // With a level in store, a tuner that acted too early would show up in `applied`.
  PlayerPrefs::SetInt("qualitySetting", 4);
  SetUpTuner();
  GoOnline();
  TovGm::Initialize(config);
  RunFrames(1);
  AnswerInitialize(Answer(), 500);  // the handshake fails; the next attempt is 10 s later
  // These 5 s and the 1 s below stay within the 10 s wait, so the three calls in between meet a
  // client without a handshake. The last 5 s carry the clock past the retry.
  Play(5);
  Tune().QuickTune();
  Tune().TakeSnapshot(1);
  Tune().ApplyResult();
  Play(1);
  EXPECT_TRUE(applied.empty());
  EXPECT_FALSE(Tune().IsSampling());
  EXPECT_FALSE(Tune().IsTuningCompleted);
  EXPECT_TRUE(http->To("/performance").empty());

  Play(5);  // the retry
  ASSERT_EQ(http->To("/initialize").size(), 2u);
  AnswerInitialize();
  Play(0.05);
  EXPECT_EQ(applied, std::vector<int>{4});
  EXPECT_TRUE(Tune().IsTuningCompleted);
}

// ---- The performance report ----

TEST_F(TovGmLiveTuneTest, PerformanceReportIsSentOnceAndNeverRetried) {
  struct Case {
    long status;
    const char* body;
    const char* line;
    bool sent;
  };
  // Success needs both a good HTTP status and a return code of 0: the last case answers 200 and
  // still counts as an error.
  const Case cases[] = {
      {200, R"({"ServerReturnCode":0})", "Performance report is sent!", true},
      {500, "oops", "Performance report REJECTED! responseCode: 500 errorCode: oops", false},
      {200, R"({"ServerReturnCode":3})", "Server Error! ServerReturnCode: 3", false},
  };
  nlohmann::json answer = Answer();
  answer["gameSettings"] = R"({"liveTuneEnabled":false})";  // nothing else posts there
  StartTuning(answer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    log().Clear();
    // Posts pile up over the cases, so each case counts from here.
    const std::size_t before = http->To("/performance").size();
    Tune().ReportPerformance(3, 20, 30);
    RunFrames(2);
    const auto posts = http->To("/performance");
    ASSERT_EQ(posts.size(), before + 1);
    // The player id appears in the log text but is not sent with the report.
    EXPECT_EQ(posts.back()->field("playerId"), std::nullopt);
    EXPECT_EQ(log().CountContaining(
                  "PerformanceReport:\nplayerId:42\ngameId: 7\nqualitySetting: 3\ninitialFps: 20\nfinalFps: 30"),
              1u);
    AnswerLast("/performance", c.status, c.body);
    EXPECT_EQ(log().CountContaining(c.line), 1u);
    EXPECT_EQ(log().CountContaining("Performance report is sent!"), c.sent ? 1u : 0u);
    // Longer than the 10 s after which a failed handshake is tried again, so a report that was
    // repeated in the same way would show up.
    RunSeconds(30);
    EXPECT_EQ(http->To("/performance").size(), before + 1);
  }
}

TEST_F(TovGmLiveTuneTest, PerformanceReportNeedsTheHandshake) {
  SetUpTuner();
  Tune().ReportPerformance(3, 20, 30);
  RunFrames(2);
  EXPECT_EQ(log().CountContaining("TovGm is NOT Initialized yet!"), 1u);
  // Not even the handshake has been requested here, so the refused report must leave the transport
  // without a single request.
  EXPECT_TRUE(http->requests().empty());
}

// ---- The boot component ----

TEST_F(TovGmLiveTuneTest, TheBootComponentScalesTheResolutionWithTheAppliedLevel) {
  GoOnline();
  std::vector<std::pair<int, int>> resolutions;
  // Subscribed before the boot component exists, so that the change made at the first applied
  // level is not missed.
  TovanGM::TovGmControllerBase::ResolutionChanged.Subscribe([&](int w, int h) { resolutions.emplace_back(w, h); });
  {
    // The inner braces end the batch only after both ids are in place and before the first frame
    // runs.
    engine::AwakeBatch batch(world());
    auto& boot = world().CreateGameObject("TovGm").AddComponent<TovanGames::TovGmController>();
    boot._gameId = kGameId;
    boot._secretKey = kSecret;
  }
  RunFrames(2);
  AnswerInitialize(AnswerWith(5));
  EXPECT_EQ(engine::Screen::width(), 1080);  // one fixed step later
  RunSeconds(0.05);
  // Keeps the size of the display as it was before scaling.
  EXPECT_EQ(Tune().InitialWidth(), 1080);
  EXPECT_EQ(Tune().InitialHeight(), 1920);
  // 13 / 18 of the display
  EXPECT_EQ(engine::Screen::width(), 780);
  // 1080 * 13 / 18 is exactly 780, while 1920 * 13 / 18 is 1386.67 and rounds to 1387.
  EXPECT_EQ(engine::Screen::height(), 1387);
  // Width and height arrive together in one event, not one event for each.
  EXPECT_EQ(resolutions, (std::vector<std::pair<int, int>>{{780, 1387}}));
  EXPECT_EQ(engine::Screen::targetFrameRate(), 60);
  EXPECT_EQ(engine::Screen::vSyncCount(), 0);
}

}  // namespace
