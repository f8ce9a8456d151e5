/*
 * Drives AppsFlyerSdk the way a game does: settings are loaded, InitSdk gives the key and the
 * listener, StartSdk queues the answers, and later world frames deliver them. The SDK's state
 * belongs to the process, so the fixture resets it around each test, and Restart plays a new run
 * of the app by resetting it again while the data folder keeps its files. Results are read from
 * the listener's calls, the events in memory, the events file and the log.
 */
#include "platform/sdk/appsflyer/appsflyer_sdk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/sdk/appsflyer/appsflyer_install.h"
#include "tests/platform/sdk/appsflyer/appsflyer_fixture.h"

namespace appsflyer_test {
namespace {

using engine::LogType;

class AppsFlyerSdkTest : public AppsFlyerFixture {};

TEST_F(AppsFlyerSdkTest, ConversionDataArrivesOnceInALaterFrameAfterItsDelay) {
  Load();
  AppsFlyerSdk::InitSdk("dev-key", "com.tovan.runner", &listener);
  AppsFlyerSdk::StartSdk();
  EXPECT_TRUE(listener.calls.empty());  // never inside the call
  RunSeconds(0.45);
  EXPECT_TRUE(listener.calls.empty());
  // The clock now stands at 0.55 s, just past the 0.5 s delay; the earlier stop at 0.45 s was just
  // short of it.
  RunSeconds(0.1);
  ASSERT_EQ(listener.calls.size(), 1u);
  const nlohmann::json data = SuccessData(listener.calls[0]);
  EXPECT_EQ(data["af_status"], "Organic");
  EXPECT_EQ(data["install_time"], "2025-12-17");
  // The organic case gives no is_first_launch, so this member was added by the SDK.
  EXPECT_EQ(data["is_first_launch"], true);

  // A second start in the same run changes nothing.
  AppsFlyerSdk::StartSdk();
  // Four times the delay, so an answer queued by the second start would have come by now; the
  // empty queue below shows that none is still waiting either.
  RunSeconds(2);
  EXPECT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(AppsFlyerSdk::PendingCallbacks(), 0u);
}

TEST_F(AppsFlyerSdkTest, ZeroDelayStillWaitsForTheNextFrame) {
  nlohmann::json settings = BaseSettings();
  settings["conversionSeconds"] = 0;
  Load(settings);
  AppsFlyerSdk::InitSdk("dev-key", "com.tovan.runner", &listener);
  AppsFlyerSdk::StartSdk();
  // The answer is due at once, yet it must wait for a frame: a game may still be setting itself up
  // when StartSdk returns.
  EXPECT_TRUE(listener.calls.empty());
  RunFrames(1);
  EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(AppsFlyerSdkTest, OnlyTheInstallsFirstDeliveredLaunchIsAFirstLaunchAndTheIdStays) {
  Load();
  // Read before InitSdk, so the id needs no more than loaded settings.
  const std::string id = AppsFlyerSdk::GetAppsFlyerId();
  EXPECT_FALSE(id.empty());
  // A run that ends before the conversion data came does not use the first launch up.
  AppsFlyerSdk::InitSdk("dev-key", "com.tovan.runner", &listener);
  AppsFlyerSdk::StartSdk();
  // Ends 0.3 s short of the delivery; Restart then drops the queued answer with the rest of the
  // process state.
  RunSeconds(0.2);
  Restart();

  StartAndWait();
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(SuccessData(listener.calls[0])["is_first_launch"], true);

  // Two more runs show that the flag stays false. The id must come from the data folder each time,
  // as Restart leaves nothing of it in the process.
  for (int run = 0; run < 2; ++run) {
    Restart();
    StartAndWait();
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(SuccessData(listener.calls[0])["is_first_launch"], false);
    EXPECT_EQ(AppsFlyerSdk::GetAppsFlyerId(), id);
  }
}

// A damaged record counts as a new install, so the first run reports true. The second run reports
// false only if the replacement record was saved and could be read back.
TEST_F(AppsFlyerSdkTest, AnUnreadableInstallRecordIsSaidAndMadeAnew) {
  Load();
  std::ofstream(dataDir() + "/" + appsflyer::kInstallFileName) << "{broken";
  StartAndWait();
  EXPECT_EQ(log().CountContaining("the install record"), 1u);
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(SuccessData(listener.calls[0])["is_first_launch"], true);
  Restart();
  StartAndWait();
  EXPECT_EQ(SuccessData(listener.calls[0])["is_first_launch"], false);
}

TEST_F(AppsFlyerSdkTest, EachCaseAnswersWithItsCallbacksInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> calls;
  };
  // The whole list of calls is compared, which fixes the order too: the conversion answer first,
  // then the deep link's. Text that isn't JSON, as in "broken", reaches the listener unchanged,
  // with no flag added.
  const Case cases[] = {
      {"nonOrganic",
       {R"(success {"af_status":"Non-organic","campaign":"winter","is_first_launch":true})",
        R"(appOpen {"deep_link_value":"level_5"})"}},
      {"error", {"fail timeout", "appOpenFail no link"}},
      {"broken", {"success not json"}},
      // A case that gives the flag keeps its own, whatever its kind.
      {"explicitFlag", {R"(success {"is_first_launch":"yes"})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the record each case starts as a fresh install, so its expected text doesn't depend
    // on the cases before it.
    std::filesystem::remove(dataDir() + "/" + appsflyer::kInstallFileName);
    Restart(WithCase(c.name));
    StartAndWait();
    EXPECT_EQ(listener.calls, c.calls);
  }
}

TEST_F(AppsFlyerSdkTest, TheCaseVariablePicksACaseForOneRunAndAWrongNameIsSaidOnce) {
  {
    const ScopedVariable variable(kCaseVariable, "error");
    Load();
    EXPECT_EQ(AppsFlyerSdk::ActiveCase(), "error");
    StartAndWait();
    ASSERT_FALSE(listener.calls.empty());
    EXPECT_EQ(listener.calls[0], "fail timeout");
  }
  // ScopedVariable unsets the name at the end of its scope and doesn't bring back an earlier
  // value, so the two settings of this variable follow each other and are not nested.
  const ScopedVariable variable(kCaseVariable, "nosuch");
  Restart();
  EXPECT_EQ(AppsFlyerSdk::ActiveCase(), "organic");
  // Asked a second time so that the count below proves the wrong name is logged once and not at
  // each call. The answer itself falls back to the settings' conversionCase.
  EXPECT_EQ(AppsFlyerSdk::ActiveCase(), "organic");
  EXPECT_EQ(log().CountContaining("names no case of the settings ('nosuch')"), 1u);
}

TEST_F(AppsFlyerSdkTest, AClearedListenerHearsNothingMoreAndAStartWithoutInitDeliversNothing) {
  Load();
  AppsFlyerSdk::InitSdk("dev-key", "com.tovan.runner", &listener);
  AppsFlyerSdk::StartSdk();
  // The answer is already queued here. It still comes due, but finds no listener and is dropped
  // with a warning.
  AppsFlyerSdk::ClearListener(&listener);
  RunSeconds(1);
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_TRUE(log().Has(LogType::Warning, "AppsFlyerSdk: onConversionDataSuccess has no listener; dropped"));

  Restart();
  // Without InitSdk the SDK counts as started but has neither key nor listener. It queues no
  // callbacks, and the event below is recorded with sent false.
  AppsFlyerSdk::StartSdk();
  RunSeconds(1);
  EXPECT_TRUE(AppsFlyerSdk::IsStarted());
  EXPECT_FALSE(AppsFlyerSdk::IsInitialized());
  EXPECT_EQ(AppsFlyerSdk::PendingCallbacks(), 0u);
  AppsFlyerSdk::SendEvent("FirstSession", {});
  ASSERT_EQ(AppsFlyerSdk::LoggedEvents().size(), 1u);
  EXPECT_FALSE(AppsFlyerSdk::LoggedEvents()[0].sent);
}

TEST_F(AppsFlyerSdkTest, EveryEventIsRecordedInOrderInMemoryAndInTheEventsFile) {
  Load();
  AppsFlyerSdk::SendEvent("Early", {});  // before the start: recorded, not sent
  StartAndWait();
  AppsFlyerSdk::SendEvent("ATTNativeOverlay", {{"Result", "Denied"}, {"AtStart", "False"}, {"Count", "0"}});
  AppsFlyerSdk::SendEvent("BannerWatched", {});

  // EventNames holds what was recorded and SentEventNames only what was sent, so "Early" appears
  // in the first list alone. It isn't sent later when the SDK starts.
  EXPECT_EQ(AppsFlyerSdk::EventNames(), (std::vector<std::string>{"Early", "ATTNativeOverlay", "BannerWatched"}));
  EXPECT_EQ(AppsFlyerSdk::SentEventNames(), (std::vector<std::string>{"ATTNativeOverlay", "BannerWatched"}));
  EXPECT_TRUE(log().Has(LogType::Warning, "AppsFlyerSdk: 'Early' sent before the SDK was started; not sent"));

  const auto lines = FileLines();
  ASSERT_EQ(lines.size(), 3u);
  // The sequence starts at 1 and counts unsent events as well, which is why BannerWatched is
  // number 3 although it is the second one sent.
  EXPECT_EQ(lines[0]["sequence"], 1);
  EXPECT_EQ(lines[0]["sent"], false);
  EXPECT_EQ(lines[1]["event"], "ATTNativeOverlay");
  // This holds only because both the SDK's writer and FileLines keep the order of members; a plain
  // nlohmann::json would sort them as AtStart, Count, Result.
  EXPECT_EQ(lines[1]["values"].dump(), R"({"Result":"Denied","AtStart":"False","Count":"0"})");  // order kept
  EXPECT_EQ(lines[1]["sent"], true);
  EXPECT_EQ(lines[2]["sequence"], 3);
  // An event without values gets an empty object and not null, so a reader can treat every line's
  // values alike.
  EXPECT_EQ(lines[2]["values"], nlohmann::ordered_json::object());
}

TEST_F(AppsFlyerSdkTest, WithoutADeveloperKeyItRunsSaysSoOnceAndSendsNothing) {
  Load();
  StartAndWait("");
  // A second init with an empty key would repeat the warning if it weren't held to one per run;
  // the count of 1 below covers both calls.
  AppsFlyerSdk::InitSdk("", "com.tovan.runner", &listener);
  EXPECT_EQ(listener.calls.size(), 1u);  // the conversion data still comes
  EXPECT_FALSE(AppsFlyerSdk::HasDevKey());
  EXPECT_EQ(log().Count(LogType::Warning, std::string("AppsFlyerSdk: no developer key (set ") + kDevKeyVariable +
                                              " or " + dataDir() +
                                              "/appsflyer_dev_key); events are recorded on this "
                                              "device only"),
            1u);
  AppsFlyerSdk::SendEvent("FirstSession", {{"Source", "Organic"}});
  ASSERT_EQ(AppsFlyerSdk::LoggedEvents().size(), 1u);
  EXPECT_FALSE(AppsFlyerSdk::LoggedEvents()[0].sent);
}

TEST_F(AppsFlyerSdkTest, TheInstalledKeyComesFromTheVariableElseTheFileAndIsNeverWritten) {
  Load();
  const std::string fileKey = "file-key-7Q2";
  const std::string variableKey = "variable-key-9Z4";
  EXPECT_FALSE(AppsFlyerSdk::InstalledDevKey().devKey);
  // The blanks and the line break around the key must not become part of it.
  std::ofstream(dataDir() + "/appsflyer_dev_key") << "  " << fileKey << "  \n";
  EXPECT_EQ(AppsFlyerSdk::InstalledDevKey().devKey, fileKey);
  {
    const ScopedVariable variable(kDevKeyVariable, variableKey);
    const auto setting = AppsFlyerSdk::InstalledDevKey();
    // The file is still there, so this shows that the variable wins. The source gives the
    // variable's name, which can be shown without giving away the key.
    EXPECT_EQ(setting.devKey, variableKey);
    EXPECT_EQ(setting.source, kDevKeyVariable);
    StartAndWait(*setting.devKey);
  }
  EXPECT_TRUE(AppsFlyerSdk::HasDevKey());
  AppsFlyerSdk::SendEvent("FirstSession", {});
  EXPECT_EQ(AppsFlyerSdk::SentEventNames(), std::vector<std::string>{"FirstSession"});

  // Searched after a run that read both keys, started with one and sent an event, so a key printed
  // at any of those steps would be found here.
  for (const std::string& message : log().Messages()) {
    EXPECT_EQ(message.find(fileKey), std::string::npos) << message;
    EXPECT_EQ(message.find(variableKey), std::string::npos) << message;
  }
  std::ifstream file(AppsFlyerSdk::EventsFilePath());
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find(variableKey), std::string::npos);
}

TEST_F(AppsFlyerSdkTest, WithoutSettingsItReportsNothingAndSaysSoOnce) {
  // Nothing in the resources root: every call finds no settings.
  AppsFlyerSdk::InitSdk("dev-key", "com.tovan.runner", &listener);
  AppsFlyerSdk::StartSdk();
  AppsFlyerSdk::SendEvent("FirstSession", {});
  AppsFlyerSdk::SendEvent("BannerWatched", {});
  RunSeconds(2);
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_TRUE(AppsFlyerSdk::LoggedEvents().empty());
  EXPECT_FALSE(AppsFlyerSdk::IsStarted());
  EXPECT_EQ(AppsFlyerSdk::EventsFilePath(), "");
  EXPECT_EQ(log().Count(LogType::Error,
                        "AppsFlyerSdk: no settings are loaded; nothing is reported to AppsFlyer in "
                        "this run"),
            1u);
}

TEST_F(AppsFlyerSdkTest, SettingsComeFromTheResourcesRootWhenTheAppLoadedNone) {
  // Load isn't called. The fixture made the data folder the resources root, so this is where the
  // SDK looks when it first needs settings.
  std::ofstream(dataDir() + "/appsflyer.json") << BaseSettings().dump();
  StartAndWait();
  EXPECT_TRUE(AppsFlyerSdk::HasSettings());
  EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(AppsFlyerSdkTest, ABrokenSettingsFileLeavesNoSettings) {
  Load();
  // The text names no conversionCase, so the default "organic" is looked up in an empty list and
  // fails. A failed load also drops the good settings loaded just before.
  EXPECT_FALSE(AppsFlyerSdk::LoadSettingsText(R"({"cases":{}})", "appsflyer.json"));
  EXPECT_FALSE(AppsFlyerSdk::HasSettings());
  EXPECT_TRUE(
      log().Has(LogType::Error, "AppsFlyerSdk: appsflyer.json: conversionCase 'organic' is not one of the cases"));
  EXPECT_FALSE(AppsFlyerSdk::LoadSettings(dataDir() + "/missing.json"));
  EXPECT_TRUE(
      log().Has(LogType::Error, "AppsFlyerSdk: the settings file '" + dataDir() + "/missing.json' can't be read"));
}

TEST_F(AppsFlyerSdkTest, TheDebugSwitchAndTheRevenueModuleAreKept) {
  Load();
  AppsFlyerSdk::SetIsDebug(true);
  AppsFlyerSdk::StartAdRevenue({appsflyer::MediationNetwork::MoPub});
  // Naming the same network again must not add it twice.
  AppsFlyerSdk::StartAdRevenue({appsflyer::MediationNetwork::MoPub});
  EXPECT_TRUE(AppsFlyerSdk::IsDebug());
  EXPECT_EQ(AppsFlyerSdk::AdRevenueNetworks(),
            std::vector<appsflyer::MediationNetwork>{appsflyer::MediationNetwork::MoPub});
  StartAndWait();
  AppsFlyerSdk::SendEvent("BannerWatched", {});
  EXPECT_EQ(log().CountContaining("AppsFlyerSdk: event {"), 1u);  // said only in debug
  AppsFlyerSdk::SetIsDebug(false);
  // Sent with debug off, this event must leave the count of log lines at the 1 made by the event
  // before it.
  AppsFlyerSdk::SendEvent("BannerWatched", {});
  EXPECT_EQ(log().CountContaining("AppsFlyerSdk: event {"), 1u);
}

}  // namespace
}  // namespace appsflyer_test
