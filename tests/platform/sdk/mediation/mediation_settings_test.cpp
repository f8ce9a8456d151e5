/*
 * Checks how ad settings text becomes settings or an error, and how the SDK behaves without good
 * ones. The first tests hand text straight to ParseMediationSettings and read either the settings
 * or the error line it returns; one of them feeds it the data file from the source tree. The later
 * tests go through MediationSdk's static calls, with the fixture collecting callbacks and log
 * lines. That state outlives a case, so a loop over cases has to reset the SDK, the log and the
 * heard list before it loads again.
 */
#include "platform/sdk/mediation/mediation_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/platform/sdk/mediation/mediation_fixture.h"

namespace mediation_test {
namespace {

using mediation::Format;
using mediation::ParseMediationSettings;

// Network A gives just its name and so takes every format value. B shows the three ways to differ:
// a new number (0.25 over 0.5), a null that removes the inherited 0.01, and an empty text that is
// kept as a value.
TEST(MediationSettings, NetworksTakeTheFormatDefaultsAndOverrideThem) {
  const auto result = ParseMediationSettings(R"({
    "adUnits": [{"id": "r", "format": "rewardedVideo"}],
    "formats": {"rewardedVideo": {
      "fillRate": 0.5, "showSeconds": 12, "revenuePerImpression": 0.01, "errors": ["No ads found", "Busy"],
      "networks": [
        {"name": "A"},
        {"name": "B", "fillRate": 0.25, "revenuePerImpression": null, "skippableAfterSeconds": 3, "reportedName": ""}
      ]}}
  })", "test");
  ASSERT_TRUE(result.settings) << result.error;
  const auto& networks = result.settings->For(Format::RewardedVideo).networks;
  ASSERT_EQ(networks.size(), 2u);
  EXPECT_EQ(networks[0].fillRate, 0.5);
  EXPECT_EQ(networks[0].showSeconds, 12);
  EXPECT_EQ(networks[0].revenuePerImpression, 0.01);
  EXPECT_EQ(networks[0].errors, (std::vector<std::string>{"No ads found", "Busy"}));
  // Neither the format nor A sets a skip delay, so the optional stays empty instead of reading 0.
  EXPECT_FALSE(networks[0].skippableAfterSeconds);
  EXPECT_EQ(networks[0].ReportedName(), "A");
  EXPECT_EQ(networks[1].fillRate, 0.25);
  EXPECT_EQ(networks[1].showSeconds, 12);
  EXPECT_FALSE(networks[1].revenuePerImpression);
  EXPECT_EQ(networks[1].skippableAfterSeconds, 3);
  // An empty reportedName counts as given. The fallback to the network's name, seen for A above,
  // is for a name left out.
  EXPECT_EQ(networks[1].ReportedName(), "");
  // A format the file leaves out has no networks.
  EXPECT_TRUE(result.settings->For(Format::Banner).networks.empty());
}

TEST(MediationSettings, FaultsAreNamedWithTheirPlace) {
  struct Case {
    const char* text;
    const char* error;  // a part of the error line
  };
  // Each text holds one fault, so the expected part can't come from another check. The place is
  // spelled as a path with zero-based indexes: the second of two equal units is adUnits[1].
  const Case cases[] = {
      {"{", "is not valid JSON"},
      {"[]", "must be an object"},
      {R"({"formats": {}})", "adUnits must be a list"},
      {R"({"adUnits": [{"id": "x", "format": "video"}]})", "adUnits[0].format 'video' is not a known format"},
      {R"({"adUnits": [], "formats": {"native": {}}})", "formats.native is not a known format"},
      {R"({"adUnits": [], "formats": {"banner": {"networks": [{"name": "A", "fillrate": 1}]}}})",
       "formats.banner.networks[0].fillrate is not a known field"},
      {R"({"adUnits": [], "formats": {"banner": {"networks": [{"name": "A", "fillRate": 1.5}]}}})",
       "formats.banner.networks[0].fillRate must be a number from 0 to 1"},
      {R"({"adUnits": [], "formats": {"interstitial": {"showSeconds": -1}}})",
       "formats.interstitial.showSeconds must be a number of seconds, 0 or more"},
      {R"({"adUnits": [], "formats": {"banner": {"networks": [{"fillRate": 1}]}}})",
       "formats.banner.networks[0].name is missing"},
      {R"({"adUnits": [], "formats": {"banner": {"networks": [{"name": "A"}, {"name": "A"}]}}})", "is listed twice"},
      {R"({"adUnits": [{"id": "x", "format": "banner"}, {"id": "x", "format": "banner"}]})",
       "adUnits[1].id 'x' is listed twice"},
      {R"({"adUnits": [], "formats": {"banner": {"errors": []}}})", "formats.banner.errors must be a list of one or more"},
      {R"({"adUnits": [], "seed": -3})", "seed must be a whole number"},
      {R"({"adUnits": [], "colour": "red"})", "colour is not a known field"},
  };
  for (const Case& c : cases) {
    const auto result = ParseMediationSettings(c.text, "ads.json");
    EXPECT_FALSE(result.settings) << c.text;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.text << " gave: " << result.error;
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test: the source name given to the parser leads the error line.
    EXPECT_EQ(result.error.rfind("ads.json: ", 0), 0u) << result.error;
  }
}

TEST(MediationSettings, TheShippedFileServesEveryFormatOnBothPlatforms) {
  // The four steps up from tests/platform/sdk/mediation reach the root that holds data. The path
  // hangs on __FILE__, so moving this test to another depth means changing the number of steps.
  const std::filesystem::path file = std::filesystem::path(__FILE__).parent_path() / "../../../../data/ads.json";
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto result = ParseMediationSettings(text, "ads.json");
  ASSERT_TRUE(result.settings) << result.error;
  std::set<std::pair<std::string, Format>> units;
  // Cuts the last word off the unit's name, so "Runner Android Banner" counts as "Runner Android".
  // A name without a space is kept whole, because substr takes npos as "to the end".
  for (const auto& unit : result.settings->adUnits) units.insert({unit.name.substr(0, unit.name.rfind(' ')), unit.format});
  for (const char* platform : {"Runner Android", "Runner iOS"})
    for (Format format : {Format::Banner, Format::Interstitial, Format::RewardedVideo})
      EXPECT_TRUE(units.contains({platform, format})) << platform << " " << mediation::ToString(format);
  for (Format format : {Format::Banner, Format::Interstitial, Format::RewardedVideo}) {
    const auto& networks = result.settings->For(format).networks;
    EXPECT_GE(networks.size(), 2u);
    for (const auto& n : networks) {
      // The parser's own message allows rates up to 1; the shipped networks must stay below it and
      // list "No ads found" among their errors.
      EXPECT_LT(n.fillRate, 1.0) << n.name;
      EXPECT_NE(std::find(n.errors.begin(), n.errors.end(), "No ads found"), n.errors.end()) << n.name;
      // Banners are left out of the length check; the 5 to 15 seconds apply to the two full-screen
      // formats.
      if (format != Format::Banner) {
        EXPECT_GE(n.showSeconds, 5) << n.name;
        EXPECT_LE(n.showSeconds, 15) << n.name;
      }
    }
  }
}

// Without good settings the SDK serves nothing, says why once, and the game goes on.
class MediationBadSettings : public MediationFixture {};

TEST_F(MediationBadSettings, MissingMalformedOrUnknownFormatServesNoAds) {
  struct Case {
    const char* name;
    std::string text;  // empty: a file that does not exist
    const char* logged;
  };
  const Case cases[] = {
      {"missing", "", "can't be read; no ads will be served"},
      {"malformed", "{\"adUnits\": [", "is not valid JSON"},
      {"unknown format", R"({"adUnits": [{"id": "banner-1", "format": "video"}]})", "'video' is not a known format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The SDK's state is static, so settings or errors of the case before would otherwise carry
    // over into this one.
    MediationSdk::ResetForTesting();
    log().Clear();
    heard_.clear();
    const std::string path = dataDir() + "/ads.json";
    // Removed first because the cases share one path: an old file would make the "missing" case
    // find something to read.
    std::filesystem::remove(path);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before LoadSettings opens the file.
    if (!c.text.empty()) std::ofstream(path) << c.text;

    EXPECT_FALSE(MediationSdk::LoadSettings(path));
    EXPECT_FALSE(MediationSdk::HasSettings());
    // Counted before InitializeSdk runs, so the one error is the load's own. The assert also
    // guards the index 0 below.
    ASSERT_EQ(log().Messages(engine::LogType::Error).size(), 1u);
    EXPECT_NE(log().Messages(engine::LogType::Error)[0].find(c.logged), std::string::npos)
        << log().Messages(engine::LogType::Error)[0];

    Listen();
    MediationSdk::InitializeSdk({.adUnitId = kBanner});
    EXPECT_EQ(log().CountContaining("can't initialize with ad unit 'banner-1': no ad settings are loaded"), 1u);
    RequestBanner();
    RequestInterstitial();
    RequestRewarded();
    MediationSdk::ShowRewardedVideo(kRewarded);
    // Leaves time for late callbacks; the exact list below then proves that each call failed once
    // and nothing else followed.
    RunSeconds(5);
    EXPECT_FALSE(MediationSdk::IsSdkInitialized());
    EXPECT_EQ(Heard(), (std::vector<std::string>{
                           "BannerFailed banner-1 No ad settings loaded",
                           "InterstitialFailed inter-1 No ad settings loaded",
                           "RewardedVideoFailed reward-1 No ad settings loaded",
                           "RewardedVideoFailedToPlay reward-1 No ad settings loaded",
                       }));
    EXPECT_FALSE(MediationSdk::Display().fullscreen);
    EXPECT_FALSE(MediationSdk::Display().banner.visible);
  }
}

TEST_F(MediationBadSettings, ABadReloadDropsTheAdsOfTheGoodOne) {
  Start();
  RequestInterstitial();
  RunSeconds(1.1);
  ASSERT_TRUE(MediationSdk::IsAdReady(kInterstitial));
  // "{}" is valid JSON but has no adUnits, so the load fails. The settings loaded by Start don't
  // stay in force as a fallback.
  EXPECT_FALSE(MediationSdk::LoadSettingsText("{}", "reload"));
  EXPECT_TRUE(log().Has(engine::LogType::Error, "MediationSdk: reload: adUnits must be a list of ad units; no ads will be served"));
  EXPECT_FALSE(MediationSdk::IsAdReady(kInterstitial));
  MediationSdk::ShowInterstitialAd(kInterstitial);
  RunFrames(1);
  // The loaded line comes from before the reload. The show then ends in a failure callback, with
  // no focus change and no shown line.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"InterstitialLoaded inter-1", "InterstitialFailed inter-1 No ad settings loaded"}));
}

}  // namespace
}  // namespace mediation_test
