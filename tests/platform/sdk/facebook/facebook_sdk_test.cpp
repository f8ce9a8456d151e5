#include "platform/sdk/facebook/facebook_sdk.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/sdk/common/recent_records.h"
#include "tests/platform/sdk/facebook/facebook_fixture.h"

namespace facebook_test {
namespace {

using engine::LogType;
using facebook::EnumValue;

class FacebookSdkTest : public FacebookFixture {};

TEST_F(FacebookSdkTest, InitCompletesOnceInALaterFrameAfterItsDelay) {
  Load();
  int completed = 0;
  FacebookSdk::Init([&completed] { ++completed; }, nullptr);
  EXPECT_EQ(completed, 0);  // never inside the call
  RunSeconds(0.45);
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(FacebookSdk::IsInitialized());
  // Takes the clock from 0.45 s to 0.55 s, across the 0.5 s delay.
  RunSeconds(0.1);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(FacebookSdk::IsInitialized());
  RunSeconds(2);
  EXPECT_EQ(completed, 1);

  // A second Init finds it done: only its own callback runs, in a later frame.
  int again = 0;
  FacebookSdk::Init([&again] { ++again; }, nullptr);
  EXPECT_EQ(again, 0);
  // One frame is enough, as the delay belongs to the first initialization and isn't served again.
  RunFrames(1);
  EXPECT_EQ(again, 1);
  EXPECT_EQ(completed, 1);
}

TEST_F(FacebookSdkTest, ZeroDelayStillWaitsForTheNextFrame) {
  nlohmann::json settings = BaseSettings();
  settings["initializeSeconds"] = 0;
  Load(settings);
  int completed = 0;
  FacebookSdk::Init([&completed] { ++completed; }, nullptr);
  // Even with nothing to wait for, the callback must not run before Init has returned to its
  // caller.
  EXPECT_EQ(completed, 0);
  RunFrames(1);
  EXPECT_EQ(completed, 1);
}

TEST_F(FacebookSdkTest, FailedInitializationCallsBackUninitialized) {
  nlohmann::json settings = BaseSettings();
  settings["initializeSucceeds"] = false;
  Load(settings);
  // The callback runs after a failure too, so it says only that the attempt is over; a caller has
  // to ask IsInitialized for the outcome. ActivateApp then does nothing.
  EXPECT_EQ(InitAndWait(), 1);
  EXPECT_FALSE(FacebookSdk::IsInitialized());
  FacebookSdk::ActivateApp();
  EXPECT_FALSE(FacebookSdk::IsActivated());
}

TEST_F(FacebookSdkTest, ActivationWaitsForInitializationAndWhereNeededTheTrackingFlag) {
  for (const bool needsFlag : {false, true}) {
    SCOPED_TRACE(needsFlag ? "flag needed" : "flag not needed");
    // Without this the second round would begin initialized and activated, with the tracking flag
    // already set.
    FacebookSdk::ResetForTesting();
    nlohmann::json settings = BaseSettings();
    settings["activationNeedsTrackingFlag"] = needsFlag;
    Load(settings);

    FacebookSdk::ActivateApp();
    EXPECT_FALSE(FacebookSdk::IsActivated());  // not initialized yet

    ASSERT_EQ(InitAndWait(), 1);
    FacebookSdk::ActivateApp();
    EXPECT_EQ(FacebookSdk::IsActivated(), !needsFlag);

    // False is enough to allow activation: the SDK needs the flag to have been set, whichever way
    // the player answered.
    FacebookSdk::SetAdvertiserTrackingEnabled(false);
    FacebookSdk::ActivateApp();
    EXPECT_TRUE(FacebookSdk::IsActivated());
    EXPECT_EQ(FacebookSdk::AdvertiserTrackingEnabled(), std::optional<bool>(false));
    // ActivateApp is called three times in each round. The first call comes before initialization
    // and never counts. The second counts only where no flag is needed, and the third always does,
    // which gives 2 without the need and 1 with it.
    EXPECT_EQ(FacebookSdk::ActivateCount(), needsFlag ? 1 : 2);
  }
}

TEST_F(FacebookSdkTest, RecordsEveryEventInOrderInMemoryAndInTheEventsFile) {
  Load();
  FacebookSdk::LogAppEvent("Early", std::nullopt, {});  // before initialization: kept, not sent
  ASSERT_EQ(InitAndWait(), 1);
  FacebookSdk::SetAdvertiserTrackingEnabled(true);
  FacebookSdk::ActivateApp();
  FacebookSdk::LogAppEvent("fb_mobile_content_view", 15.0f, {{"fb_content_type", "Banner"}, {"fb_currency", "USD"}});
  // One parameter of each kind. The enum value is written to the file by its name, "Watched", and
  // not its number 0, while the others stay JSON numbers and booleans.
  FacebookSdk::LogAppEvent("Mixed", std::nullopt,
                           {{"Result", EnumValue{"Watched", 0}}, {"Count", 3}, {"AtStart", true}, {"Share", 0.25}});

  const auto& events = FacebookSdk::LoggedEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].sequence, 1u);
  EXPECT_FALSE(events[0].sent);
  // An event keeps the state of the moment it was logged. The flag is set to true later, but this
  // event still has none, which the file shows as null.
  EXPECT_FALSE(events[0].advertiserTrackingEnabled.has_value());
  EXPECT_TRUE(events[1].sent);
  EXPECT_TRUE(events[1].activated);
  EXPECT_EQ(events[1].valueToSum, std::optional<float>(15.0f));
  EXPECT_EQ(FacebookSdk::SentEventNames(), (std::vector<std::string>{"fb_mobile_content_view", "Mixed"}));

  const std::vector<nlohmann::json> lines = FileLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["event"], "Early");
  EXPECT_EQ(lines[0]["sent"], false);
  EXPECT_TRUE(lines[0]["valueToSum"].is_null());
  EXPECT_TRUE(lines[0]["advertiserTrackingEnabled"].is_null());
  EXPECT_EQ(lines[1]["valueToSum"], 15.0);
  EXPECT_EQ(lines[1]["parameters"], (nlohmann::json{{"fb_content_type", "Banner"}, {"fb_currency", "USD"}}));
  EXPECT_EQ(lines[1]["advertiserTrackingEnabled"], true);
  EXPECT_EQ(lines[2]["parameters"],
            (nlohmann::json{{"Result", "Watched"}, {"Count", 3}, {"AtStart", true}, {"Share", 0.25}}));
  EXPECT_EQ(lines[2]["sequence"], 3);
}

TEST_F(FacebookSdkTest, MemoryKeepsTheRecentEventsWhileTheFileKeepsEveryOne) {
  Load();
  ASSERT_EQ(InitAndWait(), 1);
  // More than twice the number to be kept, so memory must have dropped old events at least once.
  // The size may lie anywhere from kRecentRecords up to just under double that, which leaves room
  // to drop them in batches.
  const std::size_t logged = 2 * sdk::kRecentRecords + 500;
  for (std::size_t i = 1; i <= logged; ++i) FacebookSdk::LogAppEvent("E" + std::to_string(i), std::nullopt, {});
  const auto& events = FacebookSdk::LoggedEvents();
  ASSERT_GE(events.size(), sdk::kRecentRecords);
  ASSERT_LT(events.size(), 2 * sdk::kRecentRecords);
  // The newest, in order, without a gap.
  EXPECT_EQ(events.back().sequence, logged);
  // Checks neighbours in pairs, so together with the last sequence it proves that only the oldest
  // events were dropped.
  for (std::size_t i = 1; i < events.size(); ++i) ASSERT_EQ(events[i].sequence, events[i - 1].sequence + 1);
  EXPECT_EQ(FileLines().size(), logged);
}

TEST_F(FacebookSdkTest, AnEventNameThatIsNotUtf8StillMakesALine) {
  Load();
  ASSERT_EQ(InitAndWait(), 1);
  // The byte ff can't occur in UTF-8, and c3 begins a two-byte character that is cut off here. By
  // default nlohmann's dump throws on such text, so the writer has to deal with it; FileLines then
  // parses the line, which shows it is valid JSON.
  FacebookSdk::LogAppEvent(std::string("bad\xff" "name"), std::nullopt, {{"k", std::string("\xc3")}});
  ASSERT_EQ(FileLines().size(), 1u);
}

TEST_F(FacebookSdkTest, WithoutASettingsFileItReportsNothingAndSaysSoOnce) {
  // The resources root (the test's folder) has no facebook.json.
  int completed = 0;
  // The callback must come even without settings, or a game that waits for it before going on
  // would never start.
  FacebookSdk::Init([&completed] { ++completed; }, nullptr);
  for (int i = 0; i < 3; ++i) FacebookSdk::LogAppEvent("FB_FirstOpen", std::nullopt, {});
  RunSeconds(1);

  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(FacebookSdk::IsInitialized());
  EXPECT_FALSE(FacebookSdk::HasSettings());
  EXPECT_TRUE(FacebookSdk::LoggedEvents().empty());
  EXPECT_TRUE(FacebookSdk::EventsFilePath().empty());
  EXPECT_EQ(log().CountContaining("FacebookSdk: no settings are loaded"), 1u);
  EXPECT_FALSE(std::filesystem::exists(dataDir() + "/facebook_events.jsonl"));
}

TEST_F(FacebookSdkTest, ReadsItsSettingsFileFromTheResourcesRootWhenGivenNone) {
  // The wait of 0.2 s covers the 0.1 s given here. The events file is a bare name in the settings
  // and ends up in the data folder.
  std::ofstream(dataDir() + "/facebook.json") << R"({"initializeSeconds": 0.1, "eventsFile": "from_root.jsonl"})";
  EXPECT_EQ(InitAndWait(0.2), 1);
  EXPECT_TRUE(FacebookSdk::IsInitialized());
  EXPECT_EQ(FacebookSdk::EventsFilePath(), dataDir() + "/from_root.jsonl");
}

TEST_F(FacebookSdkTest, AppIdComesFromTheInstallationAndIsNeverLogged) {
  const std::string id = "8123456789012345";
  struct Case {
    const char* name;
    bool inVariable;
    bool inFile;
  };
  for (const Case c : {Case{"none", false, false}, Case{"variable", true, false}, Case{"file", false, true},
                       Case{"both", true, true}}) {
    SCOPED_TRACE(c.name);
    FacebookSdk::ResetForTesting();
    // The counts below are for one case at a time, so messages of earlier cases must go.
    log().Clear();
    std::filesystem::remove(dataDir() + "/facebook_app_id");
    if (c.inVariable) {
      ::setenv("TOVAN_FACEBOOK_TEST_APP_ID", (" " + id + "\n").c_str(), 1);
    } else {
      ::unsetenv("TOVAN_FACEBOOK_TEST_APP_ID");
    }
    // Only the first line is the id. The variable's copy has a blank before it and a line break
    // after it, so both sources are given in an untidy form.
    if (c.inFile) std::ofstream(dataDir() + "/facebook_app_id") << id << "\nsecond line\n";
    Load();
    ASSERT_EQ(InitAndWait(), 1);
    FacebookSdk::LogAppEvent("E", std::nullopt, {});

    EXPECT_EQ(FacebookSdk::HasAppId(), c.inVariable || c.inFile);
    EXPECT_TRUE(FacebookSdk::IsInitialized());  // runs either way
    EXPECT_EQ(FacebookSdk::LoggedEvents().size(), 1u);
    EXPECT_EQ(log().CountContaining("no app id"), c.inVariable || c.inFile ? 0u : 1u);
    // The variable is asked about first because it wins when both are set: in the case "both" the
    // log must name it and not the file.
    if (c.inVariable) {
      EXPECT_EQ(log().CountContaining("app id from TOVAN_FACEBOOK_TEST_APP_ID"), 1u);
    } else if (c.inFile) {
      EXPECT_EQ(log().CountContaining("app id from " + dataDir()), 1u);
    }
    // The log may say where the id came from but must not contain it, and the same goes for the
    // events file below.
    EXPECT_EQ(log().CountContaining(id), 0u);
    std::ifstream file(FacebookSdk::EventsFilePath());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(id), std::string::npos);
  }
  ::unsetenv("TOVAN_FACEBOOK_TEST_APP_ID");
}

TEST_F(FacebookSdkTest, AnEventsFileThatCannotBeWrittenKeepsEventsInMemoryAndSaysSoOnce) {
  // A folder can't be opened for writing as a file, so each write fails. The events still count as
  // sent, and two failures give one message.
  std::filesystem::create_directory(dataDir() + "/facebook_events.jsonl");  // a folder in the file's place
  Load();
  ASSERT_EQ(InitAndWait(), 1);
  FacebookSdk::LogAppEvent("A", std::nullopt, {});
  FacebookSdk::LogAppEvent("B", std::nullopt, {});
  EXPECT_EQ(FacebookSdk::SentEventNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(log().CountContaining("can't write the events file"), 1u);
}

TEST_F(FacebookSdkTest, TheSdkScreenHidesAndShowsTheGameThroughTheHideCallback) {
  Load();
  std::vector<bool> heard;
  FacebookSdk::Init(nullptr, [&heard](bool isGameShown) { heard.push_back(isGameShown); });
  RunSeconds(0.6);
  FacebookSdk::CoverGame(true);
  // Only a change is reported, so the two calls give a single false.
  FacebookSdk::CoverGame(true);  // no change
  // The hide callback waits for a frame, as Init's does. It is told whether the game is shown, so
  // covering the game reports false.
  EXPECT_TRUE(heard.empty());
  RunFrames(1);
  EXPECT_EQ(heard, (std::vector<bool>{false}));
  FacebookSdk::CoverGame(false);
  RunFrames(1);
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(FacebookSdkTest, ACallMadeBeforeAnyWorldWaitsForOneAndSaysSo) {
  Load();
  engine::World::SetCurrent(nullptr);
  int completed = 0;
  FacebookSdk::Init([&completed] { ++completed; }, nullptr);
  engine::World::SetCurrent(&world());
  // Twice the delay has passed, but making a world current doesn't tell the SDK about it: Init
  // found none, and no call has been made since.
  RunSeconds(1);
  EXPECT_EQ(completed, 0);  // no world delivers it yet
  EXPECT_EQ(log().CountContaining("called before any world exists"), 1u);

  FacebookSdk::LogAppEvent("Early", std::nullopt, {});  // a call made while the world runs adopts it
  // A single frame delivers the waiting callback, so the delay isn't counted afresh from the
  // moment the world is adopted.
  RunFrames(1);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(FacebookSdk::IsInitialized());
}

TEST_F(FacebookSdkTest, BrokenSettingsLeaveItWithoutSettings) {
  Load();
  // Valid JSON with a member of the wrong type. The settings from Load are dropped as well, so a
  // failed load never leaves the old ones in use.
  EXPECT_FALSE(FacebookSdk::LoadSettingsText("{\"eventsFile\": 3}", "facebook.json"));
  EXPECT_FALSE(FacebookSdk::HasSettings());
  EXPECT_TRUE(log().Has(LogType::Error, "FacebookSdk: facebook.json: eventsFile must be a plain file name"));
  EXPECT_FALSE(FacebookSdk::LoadSettings(dataDir() + "/missing.json"));
  EXPECT_EQ(log().CountContaining("missing.json' can't be read"), 1u);
}

}  // namespace
}  // namespace facebook_test
