#pragma once
// MediationSdk: the stand-in for the closed ad mediation SDK. One SDK per process, as a closed SDK
// is: every operation and callback is static. It serves banners, interstitials and rewarded videos
// from a settings file (data/ads.json) that says, per format and per mediated network, how long a
// load takes, how often it fills, which error texts it fails with, when a ready ad expires, how long
// a show lasts, whether a reward is granted and what an impression earns. A seed makes the fills
// repeatable, so a test or a designer can make any sequence happen.
//
//   mediation::MediationSdk::LoadSettings("data/ads.json");
//   mediation::MediationSdk::RewardedVideoLoaded.Subscribe([](const std::string& id) { ... });
//   mediation::MediationSdk::InitializeSdk({.adUnitId = bannerId});
//   mediation::MediationSdk::LoadRewardedVideoPlugins({rewardedId});
//   mediation::MediationSdk::RequestRewardedVideo(rewardedId, {}, keyword, "", 99999, 99999, "");
//
// How it ticks: every operation makes a MediationSdkModule in the current world (as engine::Http
// does); that module delivers the callbacks at the input phase of each frame, after the backend's
// events. A callback is never raised inside the call that caused it: it comes in a later frame than
// that call, once its delay has passed on real time (the world clock's monotonic seconds), so a
// paused game (time scale 0) still gets its ads; tests step a manual clock. Callbacks raised from a
// callback wait for the next frame too.
//
// Rules the stand-in keeps (what a real SDK does, written down once):
// - Without good settings it serves no ads: InitializeSdk writes an error line and never raises
//   SdkInitialized, and every request fails with kNoSettingsError. An ad unit id the settings do not
//   know makes InitializeSdk fail the same way (an error line, no SdkInitialized); a request with
//   such an id fails with kUnknownAdUnitError.
// - Requests need an initialization that was asked for; one made while it is still going on starts
//   loading when it completes. Requests without it fail with kNotInitializedError. A format's
//   plug-ins must be loaded for the ad unit first, or the request fails with kPluginsNotLoadedError.
// - A load walks the format's networks in their order (a waterfall): each one, after its load delay,
//   fills with its fill rate; the first that fills serves the ad. When none fills the request fails
//   with an error text drawn from the last network's list ("No ads found", "Network timeout", ...).
// - A request for an ad unit that is loading is ignored with a warning (the load in flight answers);
//   one for an ad unit that is ready answers loaded again.
// - A banner shows itself when it loads, and when a request finds it loaded and answers loaded
//   again (each request makes a banner view; the wrapper hides it when it is not wanted). Each
//   creative reports one impression, a frame after it first goes on screen and only if it is still
//   visible then (a banner hidden in its load callback was never seen). Auto-refresh is on unless turned off; a visible banner with
//   refresh on loads a new creative every refresh interval of its settings. A failed refresh keeps
//   the old creative on screen and raises BannerFailed.
// - A full-screen show (interstitial or rewarded) raises Shown, reports its impression, and takes
//   the app's focus for its length: the world's components see OnApplicationFocus(false) as it
//   starts and OnApplicationFocus(true) as it ends, before Dismissed or Closed. Pause is sent too
//   only when the settings' "pausesApp" is true (a phone that leaves the game's activity for the ad);
//   then pause comes after the focus loss and the resume before the focus gain.
// - A full-screen ad counts down its show duration; then a rewarded video grants its reward (when
//   its settings grant one), the close button appears, and the ad closes by itself after the
//   settings' close wait (nobody presses the button in a headless run). CloseAd is the button: an
//   interstitial may be closed once its count-down is over; a rewarded video only when its settings
//   let it be skipped, after its skip delay, and a rewarded video closed before its end gets no
//   reward.
// - Showing an ad unit that is not ready, or while another full-screen ad is on screen, fails:
//   rewarded with RewardedVideoFailedToPlay, interstitial with InterstitialFailed (the wrapper then
//   requests again), each with an error text.
// - A ready interstitial or rewarded video expires after its settings' expiry time (0: never):
//   Expired is raised and the ad unit is no longer ready.
// - A network whose settings say it never calls back leaves a request (or a show) unanswered for
//   ever: no callback, nothing on screen, no focus change. The ad unit may be requested again.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"

namespace engine {
class World;
}

namespace mediation {

enum class BannerPosition { TopLeft, TopCenter, TopRight, Centered, BottomLeft, BottomCenter, BottomRight };

// In points (the banner's size on a phone's screen; the window scales it).
struct MaxAdSize {
  int width = 0;
  int height = 0;
};

enum class LogLevel { None, Info, Debug };

// One mediated network as the app configures it; its options go to the network's adapter.
struct NetworkConfiguration {
  std::string name;
  std::map<std::string, std::string> options;
};

struct SdkConfiguration {
  std::string adUnitId;  // any one of the app's ad unit ids
  std::vector<NetworkConfiguration> mediatedNetworks;
  bool allowLegitimateInterest = false;
  LogLevel logLevel = LogLevel::None;
};

enum class Format { Banner, Interstitial, RewardedVideo };

// "Banner", "Interstitial", "Rewarded Video": the ad unit format impressions report.
[[nodiscard]] std::string_view ToString(Format format);

// What one impression earned and where it came from.
struct ImpressionData {
  std::string adUnitId;
  std::string adUnitName;    // the ad unit's name in the settings ("Runner Android Banner")
  std::string adUnitFormat;  // ToString(Format)
  std::string impressionId;  // unique within the process
  std::string networkName;   // the network that served it; may be empty when its settings say so
  std::string adGroupType;   // "network" or "marketplace" as the settings say; may be empty
  std::string adGroupName;
  int adGroupPriority = 0;   // the network's place in the waterfall, from 1
  std::string currency = "USD";
  std::string precision;     // "estimated" with a revenue, "undisclosed" without
  std::optional<double> publisherRevenue;  // dollars for this one impression; absent when unknown
  // The same fields as a JSON object; absent when the network's settings drop it.
  std::optional<std::string> jsonRepresentation;
};

// One request as the SDK received it, for tests of the code that asks for ads.
struct RequestRecord {
  Format format = Format::Banner;
  std::string adUnitId;
  std::string keywords;
  std::string userDataKeywords;
  BannerPosition position = BannerPosition::BottomCenter;  // banners only
  MaxAdSize maxSize;                                       // banners only
  double latitude = 0;                                     // rewarded only
  double longitude = 0;
  std::string customerId;
};

// The full-screen ad on screen now.
struct FullscreenAdView {
  Format format = Format::Interstitial;
  std::string adUnitId;
  std::string networkName;
  double secondsLeft = 0;  // of the count-down; 0 once it is over
  bool canClose = false;   // the close (or skip) button is on screen: CloseAd acts now
  bool isSkip = false;     // the button skips a rewarded video before its end (no reward)
};

// The banner of the app (one at a time, as the wrapper uses it).
struct BannerView {
  bool visible = false;
  std::string adUnitId;
  std::string networkName;
  int width = 0;  // points
  int height = 0;
  BannerPosition position = BannerPosition::BottomCenter;
};

struct AdDisplay {
  std::optional<FullscreenAdView> fullscreen;
  BannerView banner;  // visible is false when no banner is loaded or it is hidden
};

class MediationSdk {
 public:
  // Error texts of the stand-in itself (network errors come from the settings).
  static constexpr std::string_view kNoSettingsError = "No ad settings loaded";
  static constexpr std::string_view kNotInitializedError = "SDK is not initialized";
  static constexpr std::string_view kUnknownAdUnitError = "Ad unit id is not known";
  static constexpr std::string_view kWrongFormatError = "Ad unit id is of another format";
  static constexpr std::string_view kPluginsNotLoadedError = "Plug-ins are not loaded for the ad unit";
  static constexpr std::string_view kNotReadyError = "Ad is not ready to show";
  static constexpr std::string_view kAlreadyShowingError = "Another ad is already on screen";

  // --- Settings ---------------------------------------------------------------------------------
  // Replaces the settings. False, with one error line on the engine log naming the file and the
  // fault, when the file is missing, is not JSON or names an unknown format or field value; then
  // the SDK has no settings and serves no ads. Either way the ads loaded or on screen and the
  // callbacks still to come are dropped (an ad on screen gives the focus back at the next frame);
  // the initialization and the plug-ins stay, as they are the app's set-up.
  static bool LoadSettings(const std::string& path);
  static bool LoadSettingsText(std::string_view text, std::string_view origin = "ad settings");
  [[nodiscard]] static bool HasSettings();

  // --- Initialization ---------------------------------------------------------------------------
  // True once SdkInitialized has been raised in this process.
  [[nodiscard]] static bool IsSdkInitialized();
  static void InitializeSdk(const SdkConfiguration& configuration);
  static void EnableLocationSupport(bool enabled);
  // Prepares a format for the listed ad units; ids of another format or unknown are refused with
  // an error line.
  static void LoadBannerPlugins(const std::vector<std::string>& adUnitIds);
  static void LoadInterstitialPlugins(const std::vector<std::string>& adUnitIds);
  static void LoadRewardedVideoPlugins(const std::vector<std::string>& adUnitIds);

  // --- Banner -------------------------------------------------------------------------------------
  static void RequestBanner(const std::string& adUnitId, BannerPosition position, MaxAdSize maxSize,
                            const std::string& keywords = "", const std::string& userDataKeywords = "");
  static void ShowBanner(const std::string& adUnitId, bool show);
  static void SetAutorefresh(const std::string& adUnitId, bool enabled);

  // --- Interstitial -------------------------------------------------------------------------------
  static void RequestInterstitialAd(const std::string& adUnitId, const std::string& keywords = "",
                                    const std::string& userDataKeywords = "");
  static void ShowInterstitialAd(const std::string& adUnitId);

  // --- Rewarded video ---------------------------------------------------------------------------
  // mediationSettings: per-network extras; the stand-in takes none and ignores them.
  static void RequestRewardedVideo(const std::string& adUnitId, const std::vector<std::string>& mediationSettings,
                                   const std::string& keywords, const std::string& userDataKeywords, double latitude,
                                   double longitude, const std::string& customerId);
  static void ShowRewardedVideo(const std::string& adUnitId, const std::string& customData = "");

  // True while the ad unit holds a loaded ad that was not shown and has not expired.
  [[nodiscard]] static bool IsAdReady(const std::string& adUnitId);

  // --- What the player sees, and the player's hand ----------------------------------------------
  [[nodiscard]] static AdDisplay Display();
  // The close or skip button of the full-screen ad; false (nothing happens) when it is not on
  // screen. A rewarded video skipped before its end is closed without a reward.
  static bool CloseAd();
  // A click on the full-screen ad, else on the visible banner; false when neither is on screen.
  static bool ClickAd();

  // --- Callbacks (raised on the main thread from the world's frame) ------------------------------
  static inline engine::Event<const std::string&> SdkInitialized;  // ad unit id of the initialization

  static inline engine::Event<const std::string&, float> BannerLoaded;  // ad unit id, height in points
  static inline engine::Event<const std::string&, const std::string&> BannerFailed;  // ad unit id, error
  static inline engine::Event<const std::string&> BannerClicked;

  static inline engine::Event<const std::string&> InterstitialLoaded;
  static inline engine::Event<const std::string&, const std::string&> InterstitialFailed;  // ad unit id, error
  static inline engine::Event<const std::string&> InterstitialShown;
  static inline engine::Event<const std::string&> InterstitialDismissed;
  static inline engine::Event<const std::string&> InterstitialExpired;
  static inline engine::Event<const std::string&> InterstitialClicked;

  static inline engine::Event<const std::string&> RewardedVideoLoaded;
  static inline engine::Event<const std::string&, const std::string&> RewardedVideoFailed;
  static inline engine::Event<const std::string&, const std::string&> RewardedVideoFailedToPlay;
  static inline engine::Event<const std::string&> RewardedVideoShown;
  static inline engine::Event<const std::string&> RewardedVideoClosed;
  static inline engine::Event<const std::string&> RewardedVideoExpired;
  static inline engine::Event<const std::string&> RewardedVideoClicked;
  // ad unit id, reward label, amount
  static inline engine::Event<const std::string&, const std::string&, float> RewardedVideoReceivedReward;

  static inline engine::Event<const std::string&, const ImpressionData&> ImpressionTracked;

  // --- For tests of the code that drives the SDK --------------------------------------------------
  // The last configuration InitializeSdk was given, and whether location support is on.
  [[nodiscard]] static std::optional<SdkConfiguration> LastConfiguration();
  [[nodiscard]] static bool LocationSupportEnabled();
  // The requests received since the last reset, oldest first (the recent ones: see
  // platform/sdk/common/recent_records.h).
  [[nodiscard]] static const std::vector<RequestRecord>& Requests();
  // Callbacks and timers (expiry, refresh, count-down) still to run; a request or show that never
  // calls back leaves nothing here.
  [[nodiscard]] static std::size_t PendingCallbacks();
  // Back to no SDK: not initialized, no settings, no ads, no plug-ins, no requests recorded, every
  // callback unsubscribed, nothing pending.
  static void ResetForTesting();

 private:
  friend class MediationSdkModule;
  static void Tick(engine::World& world);
  static void ForgetWorld(const engine::World& world);
};

}  // namespace mediation
