// The ad policy: the interstitial cooldown and its remote values, the count of watched
// interstitials, ad-free periods across restarts and kills, and the static events it raises again.

#include "ads/tov_ad_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date_time.h"
#include "platform/prefs/player_prefs.h"
#include "tests/ads/ads_fixture.h"

namespace {

using engine::DateTime;
using engine::PlayerPrefs;
using mediation::Format;
using mediation::MediationSdk;
using TovanAd::AdFormat;
using TovanAd::TovAd;
using TovanAd::TovAdController;

// The key holds the end of the ad-free period as DateTime text. Tests write it before Boot to play
// an earlier run, and a missing key means no period.
constexpr const char* kDisabledUntilKey = "gmAdsDisabledUntil";

// Boot builds the controller beside its TovAd wrapper. The wrapper's events go to the inherited
// `events`, the controller's static ones to `statics`, both as the same kind of text, so a test
// can tell which layer spoke and compare the two.
class TovAdControllerTest : public testing_support::AdsFixture {
 protected:
  // The scene's ads object, started (its Start runs in the first frame).
  TovAdController& Boot(const nlohmann::json& settings = SdkSettings()) {
    // The SDK settings and the connection are in place before the ads object exists, so whatever
    // its Start does already meets them.
    LoadSdk(settings);
    GoOnline();
    TovAdController& controller = MakeAds();
    wrapper = controller.gameObject().GetComponent<TovAd>();
    // Recording begins before the first frame, because the controller's Start runs in that frame
    // and events raised there would otherwise be missed.
    Record(*wrapper);
    RunFrames(1);
    return controller;
  }
  // Zero is the value a first boot leaves behind, so writing it beforehand makes Boot count as a
  // later run. It must come before Boot; afterwards the cooldown of 120 instead of 30 seconds is
  // already chosen.
  static void LaterSession() { PlayerPrefs::SetInt("gmAdIsFirstTime", 0); }

  // The remote settings, delivered with the handshake.
  void DeliverRemoteSettings(const nlohmann::json& settings) {
    (void)TovanGM::TovGm::RemoteSettings();  // the store listens from the boot on, as in the app
    // The settings travel inside the answer as a string of JSON, not as a nested object, hence the
    // dump.
    auto answer = Answer();
    answer["settings"] = settings.dump();
    InitializeOnline(answer);
  }

  // The signals are static, so they can be connected before a controller exists. Call this before
  // Boot to catch events from the first frame on. The texts must match what the fixture's Record
  // writes, since one test compares both lists entry by entry.
  void RecordStatic() {
    using namespace TovanAd;
    // Each handler takes its own copy of `add`. The copies hold only `this`, so they all append to
    // the one `statics` list in the order the events are raised.
    const auto add = [this](std::string e) { statics.push_back(std::move(e)); };
    subscriptions.push_back(TovAdController::AdRequestResult.Connect(
        [add](AdFormat f, AdNetworkResult r) { add("AdRequestResult(" + ToString(f) + ", " + ToString(r) + ")"); }));
    subscriptions.push_back(
        TovAdController::AdStarted.Connect([add](AdFormat f) { add("AdStarted(" + ToString(f) + ")"); }));
    subscriptions.push_back(TovAdController::AdFinished.Connect(
        [add](AdFormat f, AdUserResult r) { add("AdFinished(" + ToString(f) + ", " + ToString(r) + ")"); }));
    subscriptions.push_back(
        TovAdController::RewardedVideoFinished.Connect([add](const std::string& reason, AdUserResult r) {
          add("RewardedVideoFinished(" + reason + ", " + ToString(r) + ")");
        }));
    subscriptions.push_back(TovAdController::BannerVisibilityStateChanged.Connect(
        [add](bool v) { add(std::string("BannerVisibilityStateChanged(") + (v ? "True" : "False") + ")"); }));
    subscriptions.push_back(TovAdController::RewardedVideoWatchableStateChanged.Connect(
        [add](bool v) { add(std::string("RewardedVideoWatchableStateChanged(") + (v ? "True" : "False") + ")"); }));
    subscriptions.push_back(
        TovAdController::InterstitialStartAttempted.Connect([add] { add("InterstitialStartAttempted"); }));
    subscriptions.push_back(
        TovAdController::StartedToWaitForRewardedVideo.Connect([add] { add("StartedToWaitForRewardedVideo"); }));
    subscriptions.push_back(
        TovAdController::StoppedToWaitForRewardedVideo.Connect([add] { add("StoppedToWaitForRewardedVideo"); }));
    subscriptions.push_back(
        TovAdController::InterstitialCantBeWatched.Connect([add] { add("InterstitialCantBeWatched"); }));
    subscriptions.push_back(
        TovAdController::DisableForcedAdTimerFinished.Connect([add] { add("DisableForcedAdTimerFinished"); }));
  }
  std::size_t StaticCount(const std::string& event) const {
    return static_cast<std::size_t>(std::count(statics.begin(), statics.end(), event));
  }

  // Watches one interstitial to its end.
  void WatchInterstitial(TovAdController& controller) {
    // A failed ASSERT here ends only this helper: the test is marked as failed but the caller goes
    // on with its next line.
    ASSERT_TRUE(RunUntil([&] { return controller.IsInterstitialReady(); }, 5));
    ASSERT_EQ(controller.StartInterstitial(), "AdStarted");
    // The count covers all of `events`, so waiting for `watched + 1` makes a second call wait for
    // its own dismissal: with one already watched it needs two. Clearing `events` between two
    // calls would break this.
    const auto finished = [this] {
      return static_cast<int>(std::count(events.begin(), events.end(), "AdFinished(Interstitial, Watched)"));
    };
    ASSERT_TRUE(RunUntil([&] { return finished() == watched + 1; }, 10));
    ++watched;
  }

  // Set by Boot and not owned here. The wrapper sits on the same game object as the controller but
  // is a component of its own, so it outlives a destroyed controller.
  TovAd* wrapper = nullptr;
  std::vector<std::string> statics;
  // Counts the interstitials WatchInterstitial has seen to their end, and must stay in step with
  // the finish events in `events`.
  int watched = 0;
};

// The first run starts with 120 seconds, counted from the start of the controller. Only the
// dismissal of a watched interstitial switches to the regular 30.
TEST_F(TovAdControllerTest, TheFirstRunHoldsInterstitialsBackForTwoMinutesThenForTheRegularCooldown) {
  RecordStatic();
  TovAdController& controller = Boot();
  // The default of -1 tells a missing key from a stored zero, so this proves that the boot wrote
  // the flag.
  EXPECT_EQ(PlayerPrefs::GetInt("gmAdIsFirstTime", -1), 0);
  EXPECT_EQ(controller.CurrentInterstitialCooldown, 120);
  EXPECT_EQ(
      log().CountContaining("[TovAdController] : InterstitialCooldownForFirstSession not updated yet. Wait for update"),
      1u);
  EXPECT_EQ(log().CountContaining("[TovAdController] : InterstitialInitialCooldown: 120, NextInterstitalDate: " +
                                  DateTime::UtcNow().AddSeconds(120).ToString()),
            1u);
  // The ad has to be loaded first, so that the refusal below can only come from the cooldown.
  ASSERT_TRUE(RunUntil([&] { return controller.IsInterstitialReady(); }, 5));

  EXPECT_EQ(controller.StartInterstitial(), "OnCooldown");
  EXPECT_EQ(controller.LastStartInterstitialResult(), "OnCooldown");
  EXPECT_EQ(StaticCount("InterstitialCantBeWatched"), 1u);
  // The text is matched up to "11" on purpose: loading took some of the 120 seconds, so the wait
  // printed is somewhere from 110 to 119.
  EXPECT_EQ(log().CountContaining("[TovAdController] : Interstitial can't be watched now. Wait 11"), 1u);
  // This run and the next bracket the limit. If the ad was loaded 2 seconds in, the second attempt
  // falls at 118 seconds and is refused, and the third at 121 and is let through.
  RunSeconds(116);
  EXPECT_EQ(controller.StartInterstitial(), "OnCooldown");
  EXPECT_FALSE(MediationSdk::Display().fullscreen.has_value());
  RunSeconds(3);  // past 120 s since the start
  // The remaining time is not cut off at zero; a negative value says how long ago the cooldown
  // ended.
  EXPECT_LT(controller.RemainingInterstitialCooldown(), 0);
  WatchInterstitial(controller);
  EXPECT_EQ(controller.ShownInterstitialCount(), 1);
  // WatchInterstitial returns as the dismissal is reported, so a stamp this fresh was taken then.
  // One taken when the ad opened would be older by the length of the show.
  EXPECT_LT((DateTime::UtcNow() - controller.InterstitialLastShownAt).TotalSeconds(), 0.02);

  // From the dismissal on, the regular 30 seconds apply, also in the first session.
  EXPECT_EQ(controller.CurrentInterstitialCooldown, 30);
  EXPECT_NEAR(controller.RemainingInterstitialCooldown(), 30, 0.05);
  EXPECT_EQ(controller.StartInterstitial(), "OnCooldown");
  EXPECT_EQ(log().CountContaining("[TovAdController] [AdFinished]: Next time interstitial will be watched: "), 1u);
  RunSeconds(30.1);
  WatchInterstitial(controller);
  EXPECT_EQ(controller.ShownInterstitialCount(), 2);
  // One event for each answer of "OnCooldown": two during the 120 seconds and one right after the
  // first dismissal. The starts that went through add none.
  EXPECT_EQ(StaticCount("InterstitialCantBeWatched"), 3u);
}

// A start has two hurdles: the cooldown, which answers "OnCooldown", and then the wrapper, whose
// refusal becomes "AdFailed". Only a start that passes both may touch the count and the date.
TEST_F(TovAdControllerTest, AFailedStartChangesNeitherTheCountNorTheCooldown) {
  LaterSession();
  TovAdController& controller = Boot();
  RunSeconds(31);
  WatchInterstitial(controller);
  // The 30 seconds must be over before the attempt, or the controller would answer "OnCooldown"
  // and never ask the wrapper.
  RunSeconds(31);
  controller.ToggleAds(false, true, false);  // interstitials off: the wrapper refuses
  const double remaining = controller.RemainingInterstitialCooldown();
  EXPECT_EQ(controller.StartInterstitial(), "AdFailed");
  EXPECT_EQ(controller.LastStartInterstitialResult(), "AdFailed");
  EXPECT_EQ(controller.ShownInterstitialCount(), 1);
  // No frame runs between the two readings, so they must agree. The value is about -1 by now; a
  // cooldown wrongly begun again would read about 30.
  EXPECT_NEAR(controller.RemainingInterstitialCooldown(), remaining, 0.001);
  EXPECT_EQ(PlayerPrefs::GetInt("gmShownInterstitialCount"), 1);
}

struct LateCooldownCase {
  const char* name;
  bool firstSession;
  const char* key;
  int value;
  int cooldown;  // the cooldown in force afterwards
  int shift;     // seconds the next date moved
};

// Deriving from the controller fixture keeps Boot and DeliverRemoteSettings at hand, while the
// second base supplies one row of the table per run.
class TovAdLateCooldownTest : public TovAdControllerTest, public ::testing::WithParamInterface<LateCooldownCase> {};

TEST_P(TovAdLateCooldownTest, ALateRemoteCooldownMovesTheNextDateByItsDifference) {
  const LateCooldownCase& c = GetParam();
  if (!c.firstSession) LaterSession();
  TovAdController& controller = Boot();
  // Two seconds are let pass so that moving the date can be told from starting over: going from
  // 120 to 60 at this point leaves about 58 seconds, not 60.
  RunSeconds(2);
  const double before = controller.RemainingInterstitialCooldown();
  const double beforeAt = Now();
  DeliverRemoteSettings({{c.key, c.value}});
  EXPECT_EQ(controller.CurrentInterstitialCooldown, c.cooldown);
  // The handshake takes time of its own, which is subtracted here. In the later session about 28
  // seconds were left, so 15 more give 43, less what the delivery took.
  EXPECT_NEAR(controller.RemainingInterstitialCooldown(), before - (Now() - beforeAt) + c.shift, 0.001);
  // With no difference the line must be absent altogether, so "Cooldown Dif: 0" is expected zero
  // times.
  EXPECT_EQ(log().CountContaining("[TovAdController] : Cooldown Dif: " + std::to_string(c.shift)),
            c.shift != 0 ? 1u : 0u);
}

// The shift is the new cooldown less the old: 60 - 120 = -60 for a first session, 45 - 30 = 15 for
// a later one.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, TovAdLateCooldownTest,
    ::testing::Values(LateCooldownCase{"FirstSession", true, "postponeInterstitialsOnFirstSession", 60, 60, -60},
                      LateCooldownCase{"LaterSession", false, "interstitialCooldown", 45, 45, 15},
                      // The other session's value is no concern of this one.
                      LateCooldownCase{"FirstSessionRegularValue", true, "interstitialCooldown", 45, 120, 0},
                      LateCooldownCase{"LaterSessionFirstSessionValue", false, "postponeInterstitialsOnFirstSession",
                                       60, 30, 0}),
    [](const ::testing::TestParamInfo<LateCooldownCase>& info) { return info.param.name; });

// With the value there at the start, nothing has to be corrected later: the 60 seconds count from
// the boot, and the controller has no reason to log that it waits for an update.
TEST_F(TovAdControllerTest, AValueDeliveredBeforeTheStartIsTheCooldownFromTheOutset) {
  DeliverRemoteSettings({{"postponeInterstitialsOnFirstSession", 60}});
  TovAdController& controller = Boot();
  EXPECT_EQ(controller.CurrentInterstitialCooldown, 60);
  EXPECT_NEAR(controller.RemainingInterstitialCooldown(), 60, 0.05);
  EXPECT_EQ(log().CountContaining("not updated yet"), 0u);
}

// After the dismissal the regular cooldown is in force even though the session is still the first
// one. A late first-session value must then neither replace the 30 nor move the date.
TEST_F(TovAdControllerTest, AFirstSessionValueArrivingAfterAWatchedInterstitialLeavesTheRegularCooldown) {
  TovAdController& controller = Boot();
  RunSeconds(121);
  WatchInterstitial(controller);
  const double remaining = controller.RemainingInterstitialCooldown();
  const double at = Now();
  DeliverRemoteSettings({{"postponeInterstitialsOnFirstSession", 60}});
  EXPECT_EQ(controller.CurrentInterstitialCooldown, 30);
  EXPECT_NEAR(controller.RemainingInterstitialCooldown(), remaining - (Now() - at), 0.001);
}

TEST_F(TovAdControllerTest, TwoAdFreePeriodsInARowAddUpAndOnlyTheForcedAdsStop) {
  LaterSession();
  RecordStatic();
  TovAdController& controller = Boot();
  controller.StartBanner();
  ASSERT_TRUE(RunUntil([&] { return controller.IsBannerVisible() && controller.IsRewardedVideoReady(); }, 5));
  // Taken without a frame between it and the two calls, so the end can be compared exactly. The
  // second call adds to the end already set, 10 + 10 = 20 minutes, instead of counting from now
  // again.
  const DateTime start = DateTime::UtcNow();
  controller.DisableForcedAdsFor(10);
  controller.DisableForcedAdsFor(10);
  EXPECT_EQ(controller.AdsDisabledUntilDate(), start.AddMinutes(20));
  EXPECT_EQ(PlayerPrefs::GetString(kDisabledUntilKey), start.AddMinutes(20).ToString());
  EXPECT_EQ(log().CountContaining("[TovAdController] : Disable adds until: " + start.AddMinutes(20).ToString()), 1u);
  EXPECT_FALSE(controller.IsForcedAdsActive());
  EXPECT_FALSE(controller.IsBannerVisible());
  EXPECT_FALSE(MediationSdk::Display().banner.visible);

  // With the cooldown over, the "AdFailed" below comes from the ad-free period; earlier the answer
  // would have been "OnCooldown".
  RunSeconds(31, 0.1);  // past the regular cooldown
  EXPECT_EQ(controller.StartInterstitial(), "AdFailed");
  // Rewarded videos are not forced ads, so one must play to its end inside the period.
  controller.StartRewarded("coins");
  EXPECT_EQ(log().CountContaining("[TovAdController] [StartAd]: Starting rewarded video with reason: coins"), 1u);
  ASSERT_TRUE(RunUntil([&] { return StaticCount("RewardedVideoFinished(coins, Watched)") == 1; }, 20));

  // The first timer ends inside the longer period: it says so and changes nothing.
  ASSERT_TRUE(RunUntil([&] { return StaticCount("DisableForcedAdTimerFinished") == 1; }, 10 * 60, 0.5));
  // The tolerance of 0.01 minutes is 0.6 seconds, just enough for the steps of half a second used
  // while waiting.
  EXPECT_NEAR((DateTime::UtcNow() - start).TotalMinutes(), 10, 0.01);
  EXPECT_EQ(log().CountContaining("[TovAdController] : Try to enable ads. IsAdsActive: False"), 1u);
  EXPECT_EQ(controller.StartInterstitial(), "AdFailed");
  // Each call to DisableForcedAdsFor set a timer of its own. This is the second one, at minute 20,
  // and only now does the check find the period over.
  ASSERT_TRUE(RunUntil([&] { return StaticCount("DisableForcedAdTimerFinished") == 2; }, 10 * 60, 0.5));
  EXPECT_NEAR((DateTime::UtcNow() - start).TotalMinutes(), 20, 0.01);
  EXPECT_EQ(log().CountContaining("[TovAdController] : Try to enable ads. IsAdsActive: True"), 1u);
  EXPECT_TRUE(controller.IsForcedAdsActive());
  EXPECT_EQ(controller.StartInterstitial(), "AdStarted");
}

TEST_F(TovAdControllerTest, ARestartInsideAnAdFreePeriodKeepsForcedAdsOffUntilTheStoredEnd) {
  LaterSession();
  RecordStatic();
  const DateTime end = DateTime::UtcNow().AddMinutes(5);
  // Stored before Boot, this plays the part of an earlier process that ended inside its period.
  PlayerPrefs::SetString(kDisabledUntilKey, end.ToString());
  TovAdController& controller = Boot();
  EXPECT_EQ(controller.AdsDisabledUntilDate(), end);
  EXPECT_FALSE(controller.IsForcedAdsActive());
  EXPECT_EQ(log().CountContaining("[TovAdController] : Enable After:"), 1u);
  // Ten seconds give the requests time to go out. Only the rewarded video may be asked for,
  // because nothing can be shown in the other two formats yet.
  RunSeconds(10);
  EXPECT_EQ(RequestsOf(Format::RewardedVideo), 1u);
  EXPECT_EQ(RequestsOf(Format::Interstitial), 0u);
  EXPECT_EQ(RequestsOf(Format::Banner), 0u);
  ASSERT_TRUE(RunUntil([&] { return StaticCount("DisableForcedAdTimerFinished") == 1; }, 5 * 60, 0.5));
  EXPECT_GE(DateTime::UtcNow(), end);
  EXPECT_TRUE(controller.IsForcedAdsActive());
  EXPECT_TRUE(RunUntil([] { return RequestsOf(Format::Interstitial) == 1 && RequestsOf(Format::Banner) == 1; }, 4));
}

TEST_F(TovAdControllerTest, AStoredEndThatIsNoDateIsIgnoredAndForcedAdsStart) {
  LaterSession();
  PlayerPrefs::SetString(kDisabledUntilKey, "next tuesday");
  TovAdController& controller = Boot();
  // MinValue stands for "no ad-free period", so unreadable text ends up the same as a missing key.
  EXPECT_EQ(controller.AdsDisabledUntilDate(), DateTime::MinValue());
  EXPECT_TRUE(controller.IsForcedAdsActive());
  EXPECT_EQ(log().CountContaining("'next tuesday' is no date"), 1u);
  EXPECT_TRUE(RunUntil([] { return RequestsOf(Format::Interstitial) == 1 && RequestsOf(Format::Banner) == 1; }, 4));
}

TEST_F(TovAdControllerTest, AKillAfterAnAdFreePeriodStartedKeepsThePeriod) {
  LaterSession();
  std::vector<std::optional<std::string>> stored;  // the stored end after each write
  // The observer notes the state of the key after every write to the prefs, whichever key was
  // written, so `stored` lists each point at which a kill could strike. Writes before the period
  // starts give nullopt.
  prefs().SetWriteObserverForTesting([&](std::string_view) {
    stored.push_back(prefs().HasKey(kDisabledUntilKey) ? std::optional(prefs().GetString(kDisabledUntilKey))
                                                       : std::nullopt);
  });
  // A pointer rather than a reference, because the loop below boots a new controller for each
  // write.
  TovAdController* controller = &Boot();
  controller->DisableForcedAdsFor(30);
  const DateTime end = controller->AdsDisabledUntilDate();
  // The observer has to go before the loop, whose own writes would otherwise append to `stored`
  // while it is being walked.
  prefs().SetWriteObserverForTesting(nullptr);
  // These two checks keep the loop from passing emptily: there was a write, and the last one left
  // the end in the store.
  ASSERT_FALSE(stored.empty());
  ASSERT_TRUE(stored.back().has_value());

  // A new process starts from the store as each write left it.
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE("killed after write " + std::to_string(i));
    // The whole game object goes, wrapper included, and the frame lets the destruction happen
    // before the ads state is reset and booted anew.
    engine::Destroy(&controller->gameObject());
    RunFrames(1);
    testing_support::ResetAds();
    if (stored[i]) {
      PlayerPrefs::SetString(kDisabledUntilKey, *stored[i]);
    } else {
      PlayerPrefs::DeleteKey(kDisabledUntilKey);
    }
    controller = &Boot();
    // The stored key alone decides: where the write left an end, the new process keeps forced ads
    // off, and where it did not, they run.
    EXPECT_EQ(controller->IsForcedAdsActive(), !stored[i].has_value());
    if (stored[i]) {
      EXPECT_EQ(controller->AdsDisabledUntilDate().ToString(), end.ToString());
    }
  }
}

TEST_F(TovAdControllerTest, AnAdFreePeriodOfNoMinutesChangesNothing) {
  LaterSession();
  TovAdController& controller = Boot();
  controller.StartBanner();
  ASSERT_TRUE(RunUntil([&] { return controller.IsBannerVisible(); }, 5));
  // Zero and a negative length are both ignored entirely: no key is written, no date set, and the
  // banner stays on screen.
  for (int minutes : {0, -5}) {
    SCOPED_TRACE(minutes);
    controller.DisableForcedAdsFor(minutes);
    EXPECT_FALSE(PlayerPrefs::HasKey(kDisabledUntilKey));
    EXPECT_EQ(controller.AdsDisabledUntilDate(), DateTime::MinValue());
    EXPECT_TRUE(controller.IsForcedAdsActive());
    EXPECT_TRUE(controller.IsBannerVisible());
  }
  EXPECT_EQ(log().CountContaining("Disable adds until"), 0u);
}

TEST_F(TovAdControllerTest, AnEnableTimerThatComesEarlyWaitsForTheRestOfThePeriod) {
  LaterSession();
  RecordStatic();
  TovAdController& controller = Boot();
  controller.DisableForcedAdsFor(1);
  // The wall clock is set back half a minute: the timer's minute is up before the period is.
  clock().SetUnixMicroseconds(clock().UnixMicroseconds() - 30'000'000);
  // The timer is up after 60 seconds, but the clock was set back by 30, so by the date only about
  // 31 have passed. The controller goes by the date, raises no event and waits again.
  RunSeconds(61, 0.5);
  EXPECT_EQ(StaticCount("DisableForcedAdTimerFinished"), 0u);
  EXPECT_FALSE(controller.IsForcedAdsActive());
  // About 29 seconds of the period are left, which the limit of 31 covers.
  ASSERT_TRUE(RunUntil([&] { return StaticCount("DisableForcedAdTimerFinished") == 1; }, 31, 0.5));
  EXPECT_TRUE(controller.IsForcedAdsActive());
  EXPECT_EQ(log().CountContaining("[TovAdController] : Try to enable ads. IsAdsActive: True"), 1u);
}

TEST_F(TovAdControllerTest, WithForcedAdsBoughtOffOnlyTheRewardedVideoIsRequested) {
  LaterSession();
  // Here a stored flag turns forced ads off, with no date involved, so no timer will bring them
  // back.
  PlayerPrefs::SetInt("gmIsAdsActive", 0);
  TovAdController& controller = Boot();
  EXPECT_FALSE(controller.IsForcedAdsActive());
  RunSeconds(5);
  EXPECT_EQ(RequestsOf(Format::RewardedVideo), 1u);
  EXPECT_EQ(RequestsOf(Format::Interstitial) + RequestsOf(Format::Banner), 0u);
}

TEST_F(TovAdControllerTest, ShowingTheBannerWhileOfflineAsksTheWrapperToHideIt) {
  LaterSession();
  TovAdController& controller = Boot();
  controller.StartBanner();
  EXPECT_EQ(log().CountContaining("[TovAdController] : Starting Banner"), 1u);
  ASSERT_TRUE(RunUntil([&] { return controller.IsBannerVisible(); }, 5));
  GoOffline();
  // The controller logs the wish it was given, True, but hands the wrapper False while offline.
  // The two log lines below show both sides.
  controller.ToggleBannerVisibility(true);
  EXPECT_EQ(log().CountContaining("[TovAdController] : Toggle Banner: True"), 1u);
  EXPECT_EQ(log().CountContaining("[TovAd] [ToggleBannerVisibility]: Toggle Banner: False"), 1u);
  EXPECT_FALSE(controller.IsBannerVisible());
  EXPECT_FALSE(MediationSdk::Display().banner.visible);
}

TEST_F(TovAdControllerTest, TheStaticEventsRepeatTheWrappersUntilTheControllerIsGone) {
  LaterSession();
  RecordStatic();
  nlohmann::json settings = SdkSettings();
  // Three seconds of loading leave a window in which the video is asked for while still caching.
  // Only then are the events for starting and stopping to wait raised.
  settings["formats"]["rewardedVideo"]["loadDelaySeconds"] = 3;
  TovAdController& controller = Boot(settings);
  controller.StartBanner();
  ASSERT_TRUE(RunUntil([&] { return controller.IsRewardedVideoCaching(); }, 3));
  controller.StartRewarded("coins");
  ASSERT_TRUE(RunUntil([&] { return StaticCount("RewardedVideoFinished(coins, Watched)") == 1; }, 20));
  RunSeconds(31);
  EXPECT_EQ(controller.StartInterstitial(), "AdStarted");
  ASSERT_TRUE(RunUntil([&] { return StaticCount("AdFinished(Interstitial, Watched)") == 1; }, 10));
  // Both lists were recorded from before the first frame, so equality covers content, number and
  // order. The loop after it makes sure that they are not equal merely by being empty.
  EXPECT_EQ(statics, events);
  for (const char* event :
       {"AdRequestResult(RewardedVideo, Fill)", "AdStarted(RewardedVideo)", "RewardedVideoFinished(coins, Watched)",
        "RewardedVideoWatchableStateChanged(True)", "InterstitialStartAttempted", "StartedToWaitForRewardedVideo",
        "StoppedToWaitForRewardedVideo", "AdFinished(Interstitial, Watched)"})
    EXPECT_GE(StaticCount(event), 1u) << event;

  // Only the controller component is destroyed. The wrapper lives on and still raises its event,
  // but nothing passes it on to the static ones any more.
  engine::Destroy(&controller);
  RunFrames(1);
  events.clear();
  statics.clear();
  wrapper->ToggleBannerVisibility(false);
  EXPECT_EQ(events, std::vector<std::string>{"BannerVisibilityStateChanged(False)"});
  EXPECT_TRUE(statics.empty());
}

}  // namespace
