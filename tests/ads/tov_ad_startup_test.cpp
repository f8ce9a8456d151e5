// The wrapper's start: which ad unit ids it picks, how it initializes the SDK once connected,
// and the paced queue that issues one request a second, only while connected.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ads_template_types.h"
#include "ads/mediated_network_configuration.h"
#include "ads/tov_ad.h"
#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "tests/ads/ads_fixture.h"

namespace {

using mediation::Format;
using mediation::MediationSdk;
using TovanAd::AdEnvironment;
using TovanAd::TovAd;

using TovAdStartupTest = testing_support::AdsFixture;

// Switches the ads on while offline, then connects and follows the start through the SDK's
// initialization to the three paced requests. The first connection is there only to fetch the A/B
// test assignment, which later shows up in the keywords.
TEST_F(TovAdStartupTest, InitializesOnceConnectedThenRequestsOneAdASecondInQueueOrder) {
  LoadSdk();
  InitializeOnline();  // the A/B test assignment 3 / 2 comes with the handshake
  GoOffline();
  TovAd& ad = MakeWrapper();
  // Both network components sit on the wrapper's own game object. Only the enabled one may reach
  // the SDK's configuration, which is why exactly one mediated network is expected below.
  auto& enabled = ad.gameObject().AddComponent<TovanAd::MediatedNetworkConfiguration>();
  enabled._networkName = "Meadowlark";
  enabled._options.Set("appId", "123");
  auto& disabled = ad.gameObject().AddComponent<TovanAd::MediatedNetworkConfiguration>();
  disabled._networkName = "Heron";
  disabled.SetEnabled(false);

  ad.ToggleAds(true, true, true);
  // At one request a second this would be enough for all three, so the empty request list is due
  // to the missing connection and not to the pace.
  RunSeconds(3);
  EXPECT_FALSE(MediationSdk::LastConfiguration().has_value());  // nothing goes out offline
  EXPECT_TRUE(MediationSdk::Requests().empty());

  GoOnline();
  // The zero point for the request times collected below.
  const double online = Now();
  const auto configuration = MediationSdk::LastConfiguration();
  ASSERT_TRUE(configuration.has_value());
  // The SDK is initialized with a single id, the banner's when there is one. A bundle without a
  // banner id uses the interstitial's, as the scene test below shows.
  EXPECT_EQ(configuration->adUnitId, kBanner);
  EXPECT_TRUE(configuration->allowLegitimateInterest);
  EXPECT_EQ(configuration->logLevel, mediation::LogLevel::None);
  ASSERT_EQ(configuration->mediatedNetworks.size(), 1u);
  EXPECT_EQ(configuration->mediatedNetworks[0].name, "Meadowlark");
  EXPECT_EQ(configuration->mediatedNetworks[0].options.at("appId"), "123");
  EXPECT_TRUE(MediationSdk::LocationSupportEnabled());

  // The condition below also does the recording: at each step it adds the current time for every
  // request that is new since the last one. Entry i therefore holds the time of request i.
  std::vector<double> requestedAt;
  ASSERT_TRUE(RunUntil(
      [&] {
        while (requestedAt.size() < MediationSdk::Requests().size()) requestedAt.push_back(Now() - online);
        return requestedAt.size() == 3;
      },
      5));
  const auto& requests = MediationSdk::Requests();
  // The queue order is interstitial, rewarded video, banner, which differs from the order of
  // ToggleAds' arguments.
  EXPECT_EQ(requests[0].format, Format::Interstitial);
  EXPECT_EQ(requests[1].format, Format::RewardedVideo);
  EXPECT_EQ(requests[2].format, Format::Banner);
  EXPECT_LT(requestedAt[0], 0.1);  // the loop's first step, a frame after the start
  EXPECT_NEAR(requestedAt[1] - requestedAt[0], 1.0, 0.05);
  EXPECT_NEAR(requestedAt[2] - requestedAt[1], 1.0, 0.05);

  EXPECT_EQ(requests[0].adUnitId, kInterstitial);
  // Assignment 3 / 2 becomes "AbTestId:3,AbTestGroup:2". The interstitial and the rewarded video
  // carry it, while the banner's keywords stay empty.
  EXPECT_EQ(requests[0].keywords, "AbTestId:3,AbTestGroup:2");
  EXPECT_EQ(requests[0].userDataKeywords, "");
  EXPECT_EQ(requests[1].adUnitId, kRewarded);
  EXPECT_EQ(requests[1].keywords, "AbTestId:3,AbTestGroup:2");
  EXPECT_EQ(requests[1].latitude, 99999);
  EXPECT_EQ(requests[1].longitude, 99999);
  EXPECT_EQ(requests[1].customerId, "");
  EXPECT_EQ(requests[2].adUnitId, kBanner);
  EXPECT_EQ(requests[2].keywords, "");
  EXPECT_EQ(requests[2].position, mediation::BannerPosition::BottomCenter);
  EXPECT_EQ(requests[2].maxSize.width, 320);
  EXPECT_EQ(requests[2].maxSize.height, 50);

  EXPECT_TRUE(ad.IsInitialized());
  EXPECT_EQ(log().CountContaining("[TovAd] : MoPub SDK has been initialized with and-banner id."), 1u);
  // The interstitial was requested about two seconds earlier, so it may have finished loading by
  // now; either state is right.
  EXPECT_TRUE(ad.IsInterstitialCaching() || ad.IsInterstitialReady());
  EXPECT_TRUE(RunUntil([&] { return ad.IsBannerReady() && ad.IsInterstitialReady() && ad.IsRewardedVideoReady(); }, 3));
  EXPECT_FALSE(ad.IsInterstitialCaching());
  EXPECT_EQ(log().CountContaining("[TovAd] [MarkAdUnitAsReady]: Ad Unit and-inter marked as ready."), 1u);
}

// The connection is lost between two queued requests. The second one has to stay in the queue and
// go out after the reconnect, neither dropped nor sent while offline.
TEST_F(TovAdStartupTest, WithoutAnAbTestTheKeywordIsEmptyAndQueuedRequestsWaitWhileOffline) {
  LoadSdk();
  GoOnline();
  TovAd& ad = MakeWrapper();
  Record(ad);
  ad.ToggleAds(false, true, true);
  // Enough for the first request, while the second is still held back by the one-second pace.
  RunFrames(2);
  ASSERT_EQ(MediationSdk::Requests().size(), 1u);
  EXPECT_EQ(MediationSdk::Requests()[0].keywords, "");
  EXPECT_EQ(log().CountContaining("[TovAd] [CacheInterstitial]: Request Interstitial with keyword: "), 1u);

  events.clear();
  GoOffline();
  // The connection decides whether a rewarded video can be watched.
  EXPECT_EQ(events, std::vector<std::string>{"RewardedVideoWatchableStateChanged(False)"});
  // Several times the pace, so a loop that ignored the connection would have sent the second
  // request by now.
  RunSeconds(5);
  EXPECT_EQ(MediationSdk::Requests().size(), 1u);
  EXPECT_EQ(ad.CacheQueueLength(), 1u);
  GoOnline();
  // One of the two events comes from losing the connection, the other from getting it back.
  EXPECT_EQ(EventsStartingWith("RewardedVideoWatchable"),
            std::vector<std::string>(2, "RewardedVideoWatchableStateChanged(False)"));  // nothing loading yet
  // One pace of the queue and a small margin.
  EXPECT_TRUE(RunUntil([] { return MediationSdk::Requests().size() == 2; }, 1.1));
  EXPECT_EQ(MediationSdk::Requests()[1].format, Format::RewardedVideo);
  EXPECT_EQ(log().CountContaining("[TovAd] : Request rewarded with keyword: "), 1u);
}

// The ids come from the component's editor data as a scene file stores it.
constexpr const char* kAdsScene = R"({
  "root": {"name": "Ads", "components": [
    {"type": "TovAd", "_adUnitKeys": {
      "m_keys": ["com.tovan.runner", "com.tovan.other", "com.tovan.testonly", "com.tovan.blank"],
      "m_values": [
        {"Android": {"m_keys": ["Test", "Production"],
                     "m_values": [{"BannerKey": "test-banner", "InterstitialKey": "test-inter", "RewardedKey": "test-rewarded"},
                                  {"BannerKey": "and-banner", "InterstitialKey": "and-inter", "RewardedKey": "and-rewarded"}]},
         "IOS": {"m_keys": ["Production"],
                 "m_values": [{"BannerKey": "ios-banner", "InterstitialKey": "ios-inter", "RewardedKey": "ios-rewarded"}]}},
        {"Android": {"m_keys": ["Production"],
                     "m_values": [{"BannerKey": "", "InterstitialKey": "other-inter", "RewardedKey": "other-rewarded"}]},
         "IOS": {"m_keys": [], "m_values": []}},
        {"Android": {"m_keys": ["Test"],
                     "m_values": [{"BannerKey": "test-banner", "InterstitialKey": "", "RewardedKey": ""}]},
         "IOS": {"m_keys": [], "m_values": []}},
        {"Android": {"m_keys": [1], "m_values": [{}]}, "IOS": {"m_keys": [], "m_values": []}}
      ]}},
    {"type": "MediatedNetworkConfiguration", "_networkName": "Meadowlark",
     "_options": {"m_keys": ["appId"], "m_values": ["123"]}}
  ]}
})";

// Parses the scene once and creates a fresh wrapper from it for each bundle and platform. For
// "com.tovan.runner" on Android the lookup takes the bundle's first entry, then its Android list,
// then Production, which is second there, and ends at "and-banner".
TEST_F(TovAdStartupTest, KeysAreChosenByBundleAndPlatformFromTheSceneAndBadKeysStopInitialization) {
  engine::TemplateRegistry registry;
  TovanAd::RegisterAdsTemplateTypes(registry);
  std::string error;
  // A failed parse returns null and leaves the reason in error, which is printed with the failing
  // assertion.
  const auto scene = engine::Template::Parse(kAdsScene, "Ads", "ads scene", error, registry);
  ASSERT_NE(scene, nullptr) << error;

  struct Case {
    const char* bundle;
    engine::RuntimePlatform platform;
    const char* initializedWith;  // empty: no initialization
    const char* interstitial;
    const char* errorLine;  // empty: none
  };
  // The blank bundle gives its environment as the number 1. Its error is about an empty id and not
  // about a missing production environment, so the number was read as Production and the empty
  // object as a set of empty ids.
  const Case cases[] = {
      {"com.tovan.runner", engine::RuntimePlatform::Android, "and-banner", "and-inter", ""},
      {"com.tovan.runner", engine::RuntimePlatform::IOS, "ios-banner", "ios-inter", ""},
      // Any platform but Android takes the iOS ids.
      {"com.tovan.runner", engine::RuntimePlatform::Linux, "ios-banner", "ios-inter", ""},
      // No banner: the interstitial's id initializes.
      {"com.tovan.other", engine::RuntimePlatform::Android, "other-inter", "other-inter", ""},
      {"com.tovan.other", engine::RuntimePlatform::IOS, "", "",
       "[TovAd] : Production environment does NOT exist in IOS for com.tovan.other bundle! Check TovanAd settings."},
      // Only test ids: the production environment is never given up for them.
      {"com.tovan.testonly", engine::RuntimePlatform::Android, "", "",
       "[TovAd] : Production environment does NOT exist in Android for com.tovan.testonly bundle! Check TovanAd "
       "settings."},
      {"com.tovan.blank", engine::RuntimePlatform::Android, "", "",
       "[TovAd] [Initialize]: AdUnitId is EMPTY. Please enter valid keys on TovanAd!"},
      {"com.tovan.unknown", engine::RuntimePlatform::Android, "", "",
       "[TovAd] [PopulateKeys]: Bundle id does NOT exist in Ad Settings! Skip Initialization..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bundle) + " on " + std::string(engine::ToString(c.platform)));
    // The SDK's state is static and outlives a wrapper, so each pass clears it first. The settings
    // and the connection are set up again after that.
    testing_support::ResetAds();
    log().Clear();
    LoadSdk();
    GoOnline();
    // The bundle and the platform decide which ids are used, so both are set before the wrapper is
    // created.
    engine::Application::SetIdentifier(c.bundle);
    engine::Application::SetPlatform(c.platform);
    TovAd* ad = engine::Instantiate<TovAd>(*scene, nullptr, &world());
    ASSERT_NE(ad, nullptr);
    TovAd::SetInstance(ad);
    ad->ToggleAds(true, true, true);
    RunSeconds(1.5);
    const auto configuration = MediationSdk::LastConfiguration();
    // No configuration is compared as an empty text, so this one line covers both the cases that
    // initialize and those that must not.
    EXPECT_EQ(configuration ? configuration->adUnitId : "", c.initializedWith);
    // Also checked where nothing was initialized: in those cases the interstitial's id has to stay
    // empty.
    EXPECT_EQ(ad->InterstitialAdUnit(), c.interstitial);
    if (configuration) {
      ASSERT_EQ(configuration->mediatedNetworks.size(), 1u);
      EXPECT_EQ(configuration->mediatedNetworks[0].options.at("appId"), "123");
      EXPECT_TRUE(ad->IsInitialized());
    }
    if (*c.errorLine != '\0') {
      EXPECT_EQ(log().Count(engine::LogType::Error, c.errorLine), 1u);
    }
    // The wrapper has to be gone before the next pass creates its own; the frame after this lets
    // the removal take effect.
    engine::Destroy(&ad->gameObject());
    RunFrames(1);
  }
}

// A misspelt environment has to make the whole scene fail to parse, with a message that leads to
// the field and lists the accepted names.
TEST_F(TovAdStartupTest, AnUnknownEnvironmentInTheSceneIsAnErrorThatNamesTheField) {
  engine::TemplateRegistry registry;
  TovanAd::RegisterAdsTemplateTypes(registry);
  std::string scene = kAdsScene;
  // Replaces the first match, the runner bundle's Android list. 22 is the length of the searched
  // text, so both have to change together; if the scene no longer contained it, replace would
  // throw.
  scene.replace(scene.find(R"(["Test", "Production"])"), 22, R"(["Staging", "Production"])");
  std::string error;
  EXPECT_EQ(engine::Template::Parse(scene, "Ads", "ads scene", error, registry), nullptr);
  EXPECT_NE(error.find("_adUnitKeys"), std::string::npos) << error;
  EXPECT_NE(error.find("'Staging' is not one of Test, Production"), std::string::npos) << error;
}

// The ids are present but unknown to the SDK, so initialization is tried and fails. Each way of
// asking for an ad still has to come to an end that the game can handle.
TEST_F(TovAdStartupTest, IdsTheSdkDoesNotKnowGiveNoAdsAndTheGameGoesOn) {
  LoadSdk();
  GoOnline();
  TovanAd::AdUnitKeys keys;
  TovanAd::PlatformSettings platforms;
  platforms.Android.Set(AdEnvironment::Production, Unit("nope"));
  keys.Set(kBundle, platforms);
  TovAd& ad = MakeWrapper(keys);
  Record(ad);
  ad.ToggleAds(true, true, true);
  ad.StartBannerAd();  // waits for an initialization that never comes
  RunSeconds(4);
  EXPECT_FALSE(ad.IsInitialized());
  EXPECT_EQ(log().CountContaining("can't initialize: the ad unit id 'nope-banner' is not known"), 1u);
  EXPECT_FALSE(ad.IsBannerReady() || ad.IsInterstitialReady() || ad.IsRewardedVideoReady());
  EXPECT_TRUE(HasEvent("AdRequestResult(Interstitial, Fail)"));
  // The number of failed interstitial requests is left open. Equal counts mean that every
  // interstitial error logged names the unknown id as its cause.
  EXPECT_EQ(log().CountContaining("Interstitial error: Ad unit id is not known"),
            log().CountContaining("Interstitial error: "));
  events.clear();
  ad.StartRewardedVideo("coins");
  // Longer than the five-second wait, so the start has to be over whether it was refused at once
  // or had to time out.
  RunSeconds(5.5);
  EXPECT_EQ(EventsStartingWith("AdFinished"), std::vector<std::string>{"AdFinished(RewardedVideo, NotAvailable)"});
  EXPECT_FALSE(ad.StartInterstitialAd());
}

// The settings file can't be read, so the SDK has nothing to serve. A rewarded start must still
// end with NotAvailable, or a game that waits for the result would hang.
TEST_F(TovAdStartupTest, BrokenSdkSettingsServeNoAdsButEveryRewardedRequestStillEnds) {
  EXPECT_FALSE(MediationSdk::LoadSettings(dataDir() + "/missing.json"));
  EXPECT_EQ(log().CountContaining("missing.json"), 1u);
  GoOnline();
  TovAd& ad = MakeWrapper();
  Record(ad);
  ad.ToggleAds(true, true, true);
  RunSeconds(3);
  EXPECT_FALSE(ad.IsInitialized());
  ad.StartRewardedVideo("coins");
  RunSeconds(5.5);
  EXPECT_EQ(EventsStartingWith("AdFinished"), std::vector<std::string>{"AdFinished(RewardedVideo, NotAvailable)"});
  EXPECT_FALSE(ad.StartInterstitialAd());
}

// The second call adds its requests to the queue without looking for those already there. The
// duplicates are turned down only when their turn comes, since by then the first request of the
// same format is loading or loaded.
TEST_F(TovAdStartupTest, ToggleAdsTwiceRestartsTheLoopOnceAndRefusesTheDuplicates) {
  LoadSdk();
  GoOnline();
  TovAd& ad = MakeWrapper();
  ad.ToggleAds(true, true, true);
  ad.ToggleAds(true, true, true);
  // Three formats from each of the two calls.
  EXPECT_EQ(ad.CacheQueueLength(), 6u);
  EXPECT_TRUE(TovanCoroutine::CoroutineController::IsCoroutineRunning("TovAdCacheAdsCoroutine"));
  // Time for all six entries at one a second; a refused duplicate takes its place in the queue
  // like any other.
  RunSeconds(7);
  EXPECT_EQ(ad.CacheQueueLength(), 0u);
  EXPECT_EQ(RequestsOf(Format::Banner), 1u);
  EXPECT_EQ(RequestsOf(Format::Interstitial), 1u);
  EXPECT_EQ(RequestsOf(Format::RewardedVideo), 1u);
  // Each duplicate meets its original caching or already cached.
  EXPECT_EQ(log().CountContaining("Interstitial is ALREADY"), 1u);
  EXPECT_EQ(log().CountContaining("Rewarded video is ALREADY"), 1u);
  EXPECT_EQ(log().CountContaining("Banner is ALREADY"), 1u);
  EXPECT_EQ(log().CountContaining("[TovAd] : MoPub SDK has been initialized with"), 1u);

  // One impression is counted once, however often the ads were switched on.
  ASSERT_TRUE(ad.StartInterstitialAd());
  ASSERT_TRUE(RunUntil([&] { return Impression("Meadowlark", "Interstitial") != nullptr; }, 2));
  // Leaves time for a second report of the same impression, which would happen if the second
  // ToggleAds had subscribed to the SDK again. WatchCount would then be above 1.
  RunSeconds(1);
  EXPECT_EQ(Impression("Meadowlark", "Interstitial")->WatchCount, 1);
}

// The SDK is initialized while only the rewarded video is on. Switching on the other formats later
// has to load them without initializing again, and the video that is already there has to stay
// ready.
TEST_F(TovAdStartupTest, ASecondToggleAfterInitializationSkipsTheSdkAndLoadsNewlyEnabledFormats) {
  LoadSdk();
  GoOnline();
  TovAd& ad = MakeWrapper();
  ad.ToggleAds(false, false, true);
  RunSeconds(2);
  EXPECT_EQ(MediationSdk::LastConfiguration()->adUnitId, kBanner);  // the first non-empty id
  ad.ToggleAds(true, true, true);
  EXPECT_EQ(log().CountContaining("[TovAd] [Initialize]: MoPub SDK is ALREADY initialized. Skipping..."), 1u);
  EXPECT_TRUE(RunUntil([&] { return ad.IsBannerReady() && ad.IsInterstitialReady(); }, 5));
  EXPECT_TRUE(ad.IsRewardedVideoReady());
}

// Disables everything at the busiest moment: a banner is on screen, the loop is running and new
// requests are queued. Queue, loop and banner are checked right after the call, without running a
// frame.
TEST_F(TovAdStartupTest, DisableAllAdsStopsTheLoopEmptiesTheQueueAndHidesTheBanner) {
  LoadSdk();
  GoOnline();
  TovAd& ad = MakeWrapper();
  ad.ToggleAds(true, true, true);
  ad.StartBannerAd();
  ASSERT_TRUE(RunUntil([&] { return ad.IsBannerVisible; }, 5));
  ad.ToggleAds(true, true, true);  // queues three more requests
  ad.DisableAllAds();
  EXPECT_EQ(ad.CacheQueueLength(), 0u);
  EXPECT_FALSE(TovanCoroutine::CoroutineController::IsCoroutineRunning("TovAdCacheAdsCoroutine"));
  EXPECT_FALSE(ad.IsBannerVisible);
  EXPECT_FALSE(MediationSdk::Display().banner.visible);
  EXPECT_EQ(log().CountContaining("[TovAd] [RemoveAds]: Banner: True Interstitial: True Rewarded: True"), 1u);
  // Requests made before the call stay in the list, so the check is that their number no longer
  // grows over the next five seconds.
  const std::size_t requests = MediationSdk::Requests().size();
  RunSeconds(5);
  EXPECT_EQ(MediationSdk::Requests().size(), requests);
  // Direct calls after the shutdown are refused as well, each with a log line of its own.
  ad.CacheBanner();
  ad.CacheRewardedVideo();
  EXPECT_EQ(log().CountContaining("[TovAd] [CacheBanner]: Banners are DISABLED"), 1u);
  EXPECT_EQ(log().CountContaining("[TovAd] [CacheRewardedVideo]: Rewarded Videos are DISABLED"), 1u);
}

}  // namespace
