// Initialization and requests: when callbacks come, what the settings and the seed make of a load,
// expiry, and the ids and calls the SDK refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/platform/sdk/mediation/mediation_fixture.h"

namespace mediation_test {
namespace {

using mediation::Format;
using nlohmann::json;

class MediationRequests : public MediationFixture {};

TEST_F(MediationRequests, CallbacksNeverComeInsideTheCallAndAlwaysInALaterFrame) {
  json settings = BaseSettings();
  // With no delay at all, only the rule under test keeps the answers out of the calls themselves.
  settings["initializeSeconds"] = 0;
  // The zero is set on the format, and the network's own loadDelaySeconds is erased below so that
  // the format's value applies to it.
  for (const char* f : {"banner", "interstitial", "rewardedVideo"}) settings["formats"][f]["loadDelaySeconds"] = 0;
  for (const char* f : {"banner", "interstitial", "rewardedVideo"})
    settings["formats"][f]["networks"][0].erase("loadDelaySeconds");
  Load(settings);
  Listen();

  MediationSdk::InitializeSdk({.adUnitId = kBanner});
  // Nothing may be heard before a frame runs, even though initialization takes 0 s.
  EXPECT_TRUE(heard_.empty());
  RunFrames(1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"SdkInitialized banner-1"}));

  MediationSdk::LoadBannerPlugins({kBanner});
  MediationSdk::LoadInterstitialPlugins({kInterstitial});
  MediationSdk::LoadRewardedVideoPlugins({kRewarded});
  // A request made from inside a callback waits for the next frame as well.
  MediationSdk::InterstitialLoaded.Subscribe([this](const std::string&) { RequestRewarded(); });
  heard_.clear();
  RequestInterstitial();
  RequestBanner();
  // Refusing an unknown id needs no load, yet its answer has to wait for the next frame like the
  // others.
  MediationSdk::ShowRewardedVideo("unknown");
  EXPECT_TRUE(heard_.empty());
  const std::int64_t requestFrame = world().time().FrameCount();
  RunFrames(1);
  // The answers come in the order of the calls. The rewarded request made by the listener during
  // this frame is not among them; its answer is expected one frame later.
  ASSERT_EQ(Heard(), (std::vector<std::string>{"InterstitialLoaded inter-1", "BannerLoaded banner-1 50",
                                               "RewardedVideoFailedToPlay unknown Ad unit id is not known"}));
  for (const auto& h : heard_) EXPECT_EQ(h.frame, requestFrame + 1) << h.what;
  heard_.clear();
  RunFrames(1);
  // The banner's impression is counted a frame after it went on screen.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"RewardedVideoLoaded reward-1", "ImpressionTracked banner-1 Alpha"}));
}

TEST_F(MediationRequests, LoadsTakeTheirDelayOnRealTimeEvenWhenTheGameIsPaused) {
  Start();
  // A time scale of 0 stops game time, so a load timed on it would never finish. The answer is
  // still expected between 0.95 s and 1.05 s.
  SetTimeScale(0);
  RequestInterstitial();
  RunSeconds(0.95);
  EXPECT_TRUE(heard_.empty());
  RunSeconds(0.1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"InterstitialLoaded inter-1"}));
  EXPECT_TRUE(MediationSdk::IsAdReady(kInterstitial));
}

TEST_F(MediationRequests, EachFormatFillsOrFailsAsItsNetworksSay) {
  struct Case {
    const char* name;
    const char* format;
    json networks;
    // Networks are tried one after another, so their delays add up: in the second case A takes 1 s
    // to fail and B 2 s to fill, which makes 3. With 0 there is no check for silence beforehand.
    double seconds;      // until the answer
    const char* answer;  // what is heard; an impression names the network that served
  };
  // When no network fills, the error heard is that of the last one tried: in the third case A has
  // no errors of its own and B's "Network timeout" is reported after 1 + 1 = 2 s. A network
  // without an errors list gives "No ads found", and so does an empty list of networks. In the
  // first case A fills, so B is not needed.
  const Case cases[] = {
      {"first network fills", "interstitial", json::parse(R"([{"name": "A", "loadDelaySeconds": 1}, {"name": "B"}])"), 1,
       "InterstitialLoaded inter-1"},
      {"waterfall to the second", "rewardedVideo",
       json::parse(R"([{"name": "A", "fillRate": 0, "loadDelaySeconds": 1}, {"name": "B", "loadDelaySeconds": 2}])"), 3,
       "RewardedVideoLoaded reward-1"},
      {"no network fills", "interstitial",
       json::parse(R"([{"name": "A", "fillRate": 0, "loadDelaySeconds": 1},
                       {"name": "B", "fillRate": 0, "loadDelaySeconds": 1, "errors": ["Network timeout"]}])"),
       2, "InterstitialFailed inter-1 Network timeout"},
      {"banner no fill", "banner", json::parse(R"([{"name": "A", "fillRate": 0, "loadDelaySeconds": 0.5}])"), 0.5,
       "BannerFailed banner-1 No ads found"},
      {"no networks at all", "rewardedVideo", json::array(), 0, "RewardedVideoFailed reward-1 No ads found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture resets the SDK once per test, so each case has to clear the settings, loads and
    // listeners of the one before.
    MediationSdk::ResetForTesting();
    json settings = BaseSettings();
    settings["formats"][c.format]["networks"] = c.networks;
    Start(settings);
    const std::string format = c.format;
    if (format == "banner") RequestBanner();
    if (format == "interstitial") RequestInterstitial();
    if (format == "rewardedVideo") RequestRewarded();
    if (c.seconds > 0) {
      // Stops 0.05 s before the answer is due; the 0.1 s below then ends 0.05 s after it. For the
      // 3 s case that is 2.95 s and 3.05 s.
      RunSeconds(c.seconds - 0.05);
      // GoogleTest evaluates the streamed message only when the check fails, and then heard_ has a
      // first element to read.
      EXPECT_TRUE(heard_.empty()) << heard_.front().what;
    }
    RunSeconds(0.1);
    ASSERT_FALSE(heard_.empty());
    EXPECT_EQ(heard_.front().what, c.answer);
  }
}

TEST_F(MediationRequests, TheWaterfallReportsTheNetworkThatServed) {
  json settings = BaseSettings();
  // A fill rate of 0 makes A and B certain to fail, so the ad can come only from C whatever the
  // seed.
  settings["formats"]["interstitial"]["networks"] =
      json::parse(R"([{"name": "A", "fillRate": 0}, {"name": "B", "fillRate": 0}, {"name": "C"}])");
  Start(settings);
  RequestInterstitial();
  RunSeconds(3.1);
  MediationSdk::ShowInterstitialAd(kInterstitial);
  // One frame puts the ad on screen and the next counts its impression.
  RunFrames(2);
  ASSERT_EQ(impressions_.size(), 1u);
  EXPECT_EQ(LastImpression().networkName, "C");
  // The priority is the network's place in the list counted from 1, so C, the third, has 3.
  EXPECT_EQ(LastImpression().adGroupPriority, 3);
  EXPECT_EQ(MediationSdk::Display().fullscreen->networkName, "C");
}

// The fills a seed gives: the same every run, another with another seed, near the fill rate.
TEST_F(MediationRequests, TheSeedMakesTheFillsRepeatable) {
  // Returns one letter per request: F for a fill, n or t for the two error texts. Two runs can
  // then be compared as strings.
  auto run = [this](std::uint32_t seed, int requests) {
    MediationSdk::ResetForTesting();
    json settings = BaseSettings();
    settings["seed"] = seed;
    settings["formats"]["interstitial"]["networks"] = json::parse(
        R"([{"name": "A", "fillRate": 0.3, "loadDelaySeconds": 0.1, "errors": ["No ads found", "Network timeout"]}])");
    Start(settings);
    std::string fills;
    for (int i = 0; i < requests; ++i) {
      heard_.clear();
      RequestInterstitial();
      // Has to be long enough for the 0.1 s load, because each request must be answered before the
      // next one is made.
      RunFrames(7);
      // No answer, or more than one, ends the run with a word that holds letters outside F, n and
      // t, so the check on the first run catches it, as it does a '?'.
      if (heard_.size() != 1) return std::string("unanswered");
      fills += heard_[0].what == "InterstitialLoaded inter-1"                  ? 'F'
               : heard_[0].what == "InterstitialFailed inter-1 No ads found"    ? 'n'
               : heard_[0].what == "InterstitialFailed inter-1 Network timeout" ? 't'
                                                                                 : '?';
      // A ready ad would answer the next request again without a new load, so it is shown and run
      // to its end first. Otherwise one fill would be counted over and over.
      if (MediationSdk::IsAdReady(kInterstitial)) {
        MediationSdk::ShowInterstitialAd(kInterstitial);
        RunSeconds(5.1);
      }
    }
    return fills;
  };
  const std::string first = run(11, 40);
  EXPECT_EQ(first.find_first_not_of("Fnt"), std::string::npos) << first;
  EXPECT_EQ(run(11, 40), first);
  EXPECT_NE(run(12, 40), first);
  // Both error texts come up, and the share of fills is near the rate.
  const std::string many = run(5, 300);
  EXPECT_NE(many.find('n'), std::string::npos);
  EXPECT_NE(many.find('t'), std::string::npos);
  const double share = static_cast<double>(std::count(many.begin(), many.end(), 'F')) / static_cast<double>(many.size());
  // At a rate of 0.3, 300 requests should give about 90 fills, and the tolerance allows roughly 66
  // to 114. The seed is fixed, so the result does not vary from run to run.
  EXPECT_NEAR(share, 0.3, 0.08);
}

TEST_F(MediationRequests, OneFormatsTrafficDoesNotMoveAnothersFills) {
  // Plays the same 20 interstitial requests with or without banner requests between them, and
  // records which ones filled.
  auto fills = [this](bool withBanners) {
    MediationSdk::ResetForTesting();
    json settings = BaseSettings();
    settings["formats"]["interstitial"]["networks"][0]["fillRate"] = 0.5;
    settings["formats"]["banner"]["networks"][0]["fillRate"] = 0.5;
    Start(settings);
    std::string out;
    for (int i = 0; i < 20; ++i) {
      heard_.clear();
      // The banner is requested first, so if both formats drew from one random sequence, its draw
      // would shift the interstitial's and the two strings would differ.
      if (withBanners) MediationSdk::RequestBanner("banner-1", mediation::BannerPosition::BottomCenter, {320, 50});
      RequestInterstitial();
      RunSeconds(1.1);
      out += MediationSdk::IsAdReady(kInterstitial) ? 'F' : '-';
      if (MediationSdk::IsAdReady(kInterstitial)) {
        MediationSdk::ShowInterstitialAd(kInterstitial);
        RunSeconds(5.1);
      }
    }
    return out;
  };
  EXPECT_EQ(fills(true), fills(false));
}

TEST_F(MediationRequests, AReadyAdExpiresAfterItsExpiryTime) {
  json settings = BaseSettings();
  settings["formats"]["interstitial"]["expirySeconds"] = 60;
  settings["formats"]["rewardedVideo"]["expirySeconds"] = 0;  // never
  Start(settings);
  RequestInterstitial();
  RequestRewarded();
  RunSeconds(1.05);
  heard_.clear();
  // The ads were ready at about 1 s, so the interstitial expires at about 61 s. This run ends at
  // 60.95 s and the next at 61.15 s.
  RunSeconds(59.9);
  EXPECT_TRUE(heard_.empty());
  RunSeconds(0.2);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"InterstitialExpired inter-1"}));
  EXPECT_FALSE(MediationSdk::IsAdReady(kInterstitial));
  // An hour passes without a second event, so an expirySeconds of 0 means that the rewarded ad
  // stays ready.
  RunSeconds(3600);
  EXPECT_TRUE(MediationSdk::IsAdReady(kRewarded));
  EXPECT_EQ(heard_.size(), 1u);

  // A shown ad never expires afterwards, and the next load keeps its own full expiry time.
  heard_.clear();
  RequestInterstitial();
  RunSeconds(1.05);
  MediationSdk::ShowInterstitialAd(kInterstitial);
  RunSeconds(6);
  ASSERT_TRUE(HeardOnce("InterstitialDismissed inter-1"));
  // Counting from the request above, the first ad was ready at 1 s and would have expired at 61 s.
  // This one is requested at 7.05 s and ready at about 8.05 s, so its own expiry is due at about
  // 68.05 s.
  RequestInterstitial();
  RunSeconds(1.05);
  ASSERT_TRUE(MediationSdk::IsAdReady(kInterstitial));
  RunSeconds(58);  // past the shown ad's expiry time
  EXPECT_TRUE(MediationSdk::IsAdReady(kInterstitial));
  // The run before ended at about 66.1 s, past the first ad's time but short of the second's; this
  // one passes 68.05 s.
  RunSeconds(2.1);
  EXPECT_FALSE(MediationSdk::IsAdReady(kInterstitial));
  EXPECT_TRUE(HeardOnce("InterstitialExpired inter-1"));
}

TEST_F(MediationRequests, ARequestWhileLoadingIsIgnoredAndOneWhileReadyAnswersAgain) {
  Start();
  RequestRewarded();
  // Half of the 1 s load, so the second request arrives while the first is still loading.
  RunSeconds(0.5);
  RequestRewarded();
  EXPECT_EQ(log().CountContaining("'reward-1' is already loading; the request is ignored"), 1u);
  // Only 1.1 s have passed since the first request. Had the second one restarted the load, the
  // answer would not come before 1.5 s.
  RunSeconds(0.6);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"RewardedVideoLoaded reward-1"}));
  RequestRewarded();
  // A single frame is enough because the ad is already there; no new 1 s load is run.
  RunFrames(1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"RewardedVideoLoaded reward-1", "RewardedVideoLoaded reward-1"}));
  // The list holds the ignored request and the one answered from the ready ad as well as the
  // first.
  EXPECT_EQ(MediationSdk::Requests().size(), 3u);
  EXPECT_EQ(MediationSdk::Requests()[0].keywords, "kw");
  EXPECT_EQ(MediationSdk::Requests()[0].latitude, 99999);
}

TEST_F(MediationRequests, RefusedRequestsFailWithAClearText) {
  Start();
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* answer;
  };
  // The show calls report through different events: an interstitial that isn't ready comes back as
  // InterstitialFailed, a rewarded video as RewardedVideoFailedToPlay.
  const Case cases[] = {
      {"unknown banner", [] { MediationSdk::RequestBanner("nope", mediation::BannerPosition::BottomCenter, {320, 50}); },
       "BannerFailed nope Ad unit id is not known"},
      {"rewarded id as interstitial", [] { MediationSdk::RequestInterstitialAd(kRewarded); },
       "InterstitialFailed reward-1 Ad unit id is of another format"},
      {"interstitial not loaded", [] { MediationSdk::ShowInterstitialAd(kInterstitial); },
       "InterstitialFailed inter-1 Ad is not ready to show"},
      {"rewarded not loaded", [] { MediationSdk::ShowRewardedVideo(kRewarded); },
       "RewardedVideoFailedToPlay reward-1 Ad is not ready to show"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard_.clear();
    c.call();
    RunFrames(1);
    EXPECT_EQ(Heard(), (std::vector<std::string>{c.answer}));
  }
}

TEST_F(MediationRequests, PluginsMustBeLoadedForTheAdUnit) {
  Load(BaseSettings());
  Listen();
  // Start is not used here because it would load the plug-ins for inter-1, which this test needs
  // to be without.
  MediationSdk::InitializeSdk({.adUnitId = kBanner});
  // Neither id can be used: banner-1 is of another format and "nope" is unknown. Each gets its own
  // message, and inter-1 stays without plug-ins.
  MediationSdk::LoadInterstitialPlugins({kBanner, "nope"});
  EXPECT_EQ(log().CountContaining("can't load Interstitial plug-ins for 'banner-1': it is a Banner ad unit"), 1u);
  EXPECT_EQ(log().CountContaining("can't load Interstitial plug-ins: the ad unit id 'nope' is not known"), 1u);
  // Initialization is over by now, so the refusal below can be due only to the plug-ins.
  RunSeconds(0.6);
  heard_.clear();
  RequestInterstitial();
  RunFrames(1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"InterstitialFailed inter-1 Plug-ins are not loaded for the ad unit"}));
}

TEST_F(MediationRequests, AnIdTheSettingsDoNotKnowFailsInitialization) {
  Load(BaseSettings());
  Listen();
  MediationSdk::InitializeSdk({.adUnitId = "0123456789abcdef", .allowLegitimateInterest = true});
  EXPECT_TRUE(log().Has(engine::LogType::Error,
                        "MediationSdk: can't initialize: the ad unit id '0123456789abcdef' is not known to the ad settings"));
  // Ten times the 0.5 s that initialization would take, so a late success would show up here.
  RunSeconds(5);
  EXPECT_FALSE(MediationSdk::IsSdkInitialized());
  EXPECT_TRUE(heard_.empty());
  // The configuration is kept even though initialization failed. The assertion guards the
  // dereference on the next line.
  ASSERT_TRUE(MediationSdk::LastConfiguration());
  EXPECT_TRUE(MediationSdk::LastConfiguration()->allowLegitimateInterest);
  // With the plug-ins loaded, the missing initialization is the only reason left for refusing the
  // request.
  MediationSdk::LoadInterstitialPlugins({kInterstitial});
  RequestInterstitial();
  RunFrames(1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"InterstitialFailed inter-1 SDK is not initialized"}));
}

TEST_F(MediationRequests, ARequestDuringInitializationLoadsOnceItIsDone) {
  Load(BaseSettings());
  Listen();
  MediationSdk::InitializeSdk({.adUnitId = kBanner});
  MediationSdk::LoadInterstitialPlugins({kInterstitial});
  RequestInterstitial();
  RunSeconds(1.45);  // init 0.5 s, then the load's 1 s
  EXPECT_EQ(Heard(), (std::vector<std::string>{"SdkInitialized banner-1"}));
  // The load starts when initialization ends, so it is done at 0.5 + 1 = 1.5 s: not yet at 1.45 s,
  // but by 1.55 s.
  RunSeconds(0.1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"SdkInitialized banner-1", "InterstitialLoaded inter-1"}));
  // Initializing again once done answers again, later.
  MediationSdk::InitializeSdk({.adUnitId = kBanner});
  // One frame is enough the second time: the 0.5 s of initialization is not waited for again.
  RunFrames(1);
  EXPECT_EQ(heard_.back().what, "SdkInitialized banner-1");
}

TEST_F(MediationRequests, ANetworkThatNeverCallsBackLeavesTheRequestOpenForANewOne) {
  json settings = BaseSettings();
  // A fails for certain, so the request moves on to the network that gives no answer.
  settings["formats"]["rewardedVideo"]["networks"] =
      json::parse(R"([{"name": "A", "fillRate": 0}, {"name": "Silent", "neverAnswersRequests": true}])");
  Start(settings);
  RequestRewarded();
  RunSeconds(3600);
  EXPECT_TRUE(heard_.empty());
  // Nothing is scheduled any more, so no amount of further time could bring an answer.
  EXPECT_EQ(MediationSdk::PendingCallbacks(), 0u);
  EXPECT_FALSE(MediationSdk::IsAdReady(kRewarded));
  RequestRewarded();
  // Unlike a request made during a normal load, this one is not turned away as already loading, so
  // the ad unit isn't stuck.
  EXPECT_EQ(log().CountContaining("already loading"), 0u);
}

TEST_F(MediationRequests, AThrowingListenerDoesNotLoseTheCallbacksBehindIt) {
  Start();
  // This listener is added after the recorder's own. Both loads take 1 s and the interstitial was
  // requested first, so the exception is thrown while the rewarded video's callback is still
  // waiting behind it.
  MediationSdk::InterstitialLoaded.Subscribe([](const std::string&) { throw std::runtime_error("listener broke"); });
  RequestInterstitial();
  RequestRewarded();
  RunSeconds(1.1);
  // The exception ends up in the log instead of leaving the frame, which is what lets the next
  // callback run.
  EXPECT_TRUE(log().Has(engine::LogType::Exception, "listener broke"));
  EXPECT_TRUE(HeardOnce("RewardedVideoLoaded reward-1"));
}

}  // namespace
}  // namespace mediation_test
