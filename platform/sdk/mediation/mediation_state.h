#pragma once
// Private to platform/sdk/mediation: the process-wide state of the stand-in SDK and the helpers
// its two halves share (requests and loads in mediation_sdk.cpp; shows, the banner's visibility,
// impressions and the display in mediation_shows.cpp).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/random.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "platform/sdk/mediation/mediation_settings.h"

namespace engine {
class World;
}

#include "platform/sdk/common/later_calls.h"

namespace mediation::detail {

// An ad that a network served.
struct LoadedAd {
  NetworkSettings network;
  int priority = 1;  // the network's place in the waterfall, from 1
  int width = 0;     // banners, points
  int height = 0;
  bool impressionCounted = false;  // banners: one impression per creative
};

struct AdUnit {
  AdUnitSettings settings;
  enum class Load { Idle, Loading, Ready } load = Load::Idle;
  std::uint64_t generation = 0;  // moves on at each load and each use, so stale timers do nothing
  std::optional<LoadedAd> ad;    // while Ready (banners: the creative on screen or hidden)
  // Banners only.
  bool visible = false;
  bool autorefresh = true;
  bool refreshScheduled = false;
  std::uint64_t refreshToken = 0;
  BannerPosition position = BannerPosition::BottomCenter;
  MaxAdSize maxSize{320, 50};
};

struct Show {
  std::uint64_t id = 0;
  Format format = Format::Interstitial;
  std::string adUnitId;
  LoadedAd ad;
  bool started = false;        // Shown was raised: the ad is on screen
  double startedAt = 0;        // host clock
  bool countdownOver = false;  // a rewarded video has earned its reward by then
  bool closing = false;        // the end is scheduled
};

enum class InitState { None, Initializing, Initialized };

struct SdkState {
  std::optional<MediationSettings> settings;
  InitState init = InitState::None;
  double initDue = 0;
  std::optional<SdkConfiguration> configuration;
  bool locationSupport = false;
  std::set<std::string, std::less<>> plugins[3];  // ad unit ids by Format
  std::map<std::string, AdUnit, std::less<>> units;
  std::optional<Show> show;
  bool focusOwed = false;  // a dropped show took the focus; the next frame gives it back
  bool pauseOwed = false;
  sdk::LaterCalls calls;  // the callbacks and timers, delivered by the host world's frames
  std::uint64_t nextShowId = 1;
  std::uint64_t impressions = 0;
  std::vector<RequestRecord> requests;
  engine::RandomSource random[3];  // one per format, so one format's traffic never moves another's fills
};

SdkState& State();

// Makes the delivering module in the current world and makes that world the host.
void EnsureHost();
// Host clock, in seconds; the process clock without a host.
[[nodiscard]] double Now();
// Runs `call` in a later frame, `delaySeconds` of real time from now.
void Schedule(double delaySeconds, std::function<void()> call);
// Writes an info line when the SDK's log level is at least `level`.
void LogAt(LogLevel level, std::string_view message);

// The full-screen show and the banner's visibility (mediation_shows.cpp).
void ShowFullscreen(Format format, const std::string& adUnitId);
void UpdateRefresh(const std::string& adUnitId);
void ScheduleBannerImpression(const std::string& adUnitId);
void DropShows();
// Starts a banner load (from a request or a refresh); mediation_sdk.cpp.
void StartLoad(AdUnit& unit, bool refresh);

}  // namespace mediation::detail
