/*
 * Serves ads from settings instead of real networks: a request is checked, its outcome is drawn at
 * once, and the answer is queued to arrive after the simulated delay. Request leads to StartLoad,
 * RunWaterfall picks the network, and FinishLoad stores the ad in its unit and raises the event.
 * All of it shares detail::State(), whose queue Tick runs at the input phase. A request needs
 * loaded settings, a begun initialization and the unit's plug-ins, in that order of checking. A
 * generation number in each unit lets queued calls notice that they are out of date.
 */
#include "platform/sdk/mediation/mediation_sdk.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/sdk/common/recent_records.h"
#include "platform/sdk/mediation/mediation_sdk_module.h"
#include "platform/sdk/mediation/mediation_state.h"

namespace mediation {

using detail::AdUnit;
using detail::InitState;
using detail::LoadedAd;
using detail::State;

namespace detail {

SdkState& State() {
  static SdkState state;
  return state;
}

void EnsureHost() {
  engine::World* world = engine::World::Current();
  if (world == nullptr) return;  // delivered once a call finds a world
  // The module's OnPhase is what drives Tick, so without it in this world the queued calls would
  // not run.
  world->Module<MediationSdkModule>();
  State().calls.Host(world);
}

double Now() { return State().calls.Now(); }

void Schedule(double delaySeconds, std::function<void()> call) { State().calls.Schedule(delaySeconds, std::move(call)); }

void LogAt(LogLevel level, std::string_view message) {
  const SdkState& s = State();
  // Silent until InitializeSdk has stored a configuration. A message passes when the configured
  // level's value is at least its own, and it is written as Info whatever its level.
  if (s.configuration && static_cast<int>(s.configuration->logLevel) >= static_cast<int>(level))
    engine::Log::Info(message);
}

}  // namespace detail

namespace {

// Index into the state's random and plugins arrays. LoadSettingsText seeds entries 0 to 2, so the
// enum values must stay in that range.
constexpr int Index(Format format) { return static_cast<int>(format); }

void RaiseLoadFailed(Format format, const std::string& id, const std::string& error) {
  switch (format) {
    case Format::Banner: MediationSdk::BannerFailed.Invoke(id, error); break;
    case Format::Interstitial: MediationSdk::InterstitialFailed.Invoke(id, error); break;
    case Format::RewardedVideo: MediationSdk::RewardedVideoFailed.Invoke(id, error); break;
  }
}

// Logs now but raises the event from the queue, so a subscriber isn't called back while still
// inside its own request. The strings are captured by value because the caller's may be gone by
// then.
void FailLater(Format format, const std::string& id, std::string error) {
  detail::LogAt(LogLevel::Info, "MediationSdk: " + std::string(ToString(format)) + " request for '" + id +
                                    "' fails: " + error);
  detail::Schedule(0, [format, id, error = std::move(error)] { RaiseLoadFailed(format, id, error); });
}

// Why a request or show for this id can't be served, or nullopt.
std::optional<std::string> RefusalFor(const std::string& id, Format format) {
  const detail::SdkState& s = State();
  // The order matters: the settings are needed to find the unit, and the unit to compare its
  // format. With several faults, the first in this order is reported.
  if (!s.settings) return std::string(MediationSdk::kNoSettingsError);
  const AdUnitSettings* unit = s.settings->FindAdUnit(id);
  if (unit == nullptr) return std::string(MediationSdk::kUnknownAdUnitError);
  if (unit->format != format) return std::string(MediationSdk::kWrongFormatError);
  // Only an SDK that was never told to initialize is refused. While it is initializing, requests
  // are accepted and StartLoad puts off their answer.
  if (s.init == InitState::None) return std::string(MediationSdk::kNotInitializedError);
  return std::nullopt;
}

// Finds the unit's state, creating it at the first request with a copy of its settings. It
// dereferences the settings and the found ad unit unchecked, so RefusalFor must have returned
// nullopt for this id first.
AdUnit& UnitFor(const std::string& id) {
  detail::SdkState& s = State();
  auto it = s.units.find(id);
  if (it == s.units.end()) {
    AdUnit unit;
    unit.settings = *s.settings->FindAdUnit(id);
    it = s.units.emplace(id, std::move(unit)).first;
  }
  return it->second;
}

// The outcome of asking the networks in order. filled is the index of the one that delivered,
// seconds adds up the delays of those asked, and error is what the last refusing network said; its
// initial text stands when the list is empty.
struct Waterfall {
  bool hangs = false;
  std::optional<std::size_t> filled;
  double seconds = 0;
  std::string error = "No ads found";
};

// Decided at the request, so the draws follow the order of the requests.
Waterfall RunWaterfall(Format format) {
  detail::SdkState& s = State();
  const FormatSettings& settings = s.settings->For(format);
  engine::RandomSource& random = s.random[Index(format)];
  Waterfall out;
  for (std::size_t i = 0; i < settings.networks.size(); ++i) {
    const NetworkSettings& network = settings.networks[i];
    if (network.neverAnswersRequests) {
      // The networks after this one aren't asked, and the delays added so far no longer matter,
      // since StartLoad queues no answer.
      out.hangs = true;
      return out;
    }
    out.seconds += network.loadDelaySeconds;
    const float draw = random.Value();
    // Example: the first network takes 0.5 seconds with fillRate 0.3, the second 1 second with
    // fillRate 1. A draw of 0.6 fails the first and an error is picked; the second fills whatever
    // its draw, giving filled 1 and seconds 1.5.
    if (network.fillRate >= 1 || draw < network.fillRate) {
      out.filled = i;
      return out;
    }
    // The upper bound is the list's size, so this relies on Range leaving that bound out and on
    // each network having at least one error.
    out.error = network.errors[static_cast<std::size_t>(random.Range(0, static_cast<int>(network.errors.size())))];
  }
  return out;
}

LoadedAd MakeAd(const AdUnit& unit, const NetworkSettings& network, std::size_t index) {
  LoadedAd ad;
  ad.network = network;
  // Counted from 1: the first network in the list gives priority 1.
  ad.priority = static_cast<int>(index) + 1;
  if (unit.settings.format == Format::Banner) {
    // A maximum of 0 means no limit in that direction. A 320 x 50 banner with a maximum of 300 x 0
    // becomes 300 x 50.
    ad.width = unit.maxSize.width > 0 ? std::min(network.bannerWidth, unit.maxSize.width) : network.bannerWidth;
    ad.height = unit.maxSize.height > 0 ? std::min(network.bannerHeight, unit.maxSize.height) : network.bannerHeight;
  }
  return ad;
}

// Runs from the queue when the simulated delay is over. The unit is looked up again by id, because
// it may have been dropped since the load began.
void FinishLoad(const std::string& id, std::uint64_t generation, bool refresh, const Waterfall& outcome) {
  detail::SdkState& s = State();
  const auto it = s.units.find(id);
  // A different generation means that a newer load or an expiry has overtaken this one; it then
  // ends without an event.
  if (it == s.units.end() || it->second.generation != generation || !s.settings) return;
  AdUnit& unit = it->second;
  const Format format = unit.settings.format;
  if (!outcome.filled) {
    unit.load = unit.ad ? AdUnit::Load::Ready : AdUnit::Load::Idle;  // a failed refresh keeps its creative
    detail::LogAt(LogLevel::Info, "MediationSdk: " + std::string(ToString(format)) + " '" + id + "' failed: " + outcome.error);
    if (format == Format::Banner) detail::UpdateRefresh(id);
    // Raised last, when the unit's state is settled, so a handler that requests again at once
    // isn't turned away as still loading.
    RaiseLoadFailed(format, id, outcome.error);
    return;
  }
  // The index was drawn from these same settings: loading others clears the units and the queue,
  // so an old outcome isn't applied to a new list.
  const NetworkSettings& network = s.settings->For(format).networks[*outcome.filled];
  unit.ad = MakeAd(unit, network, *outcome.filled);
  unit.load = AdUnit::Load::Ready;
  detail::LogAt(LogLevel::Info, "MediationSdk: " + std::string(ToString(format)) + " '" + id + "' loaded from " + network.name);
  switch (format) {
    case Format::Banner: {
      const float height = static_cast<float>(unit.ad->height);
      if (!refresh) unit.visible = true;  // a new banner view shows itself
      if (unit.visible) {
        engine::Log::Info("MediationSdk: banner from " + network.name + " on screen (" + std::to_string(unit.ad->width) +
                          " x " + std::to_string(unit.ad->height) + " points)");
        // Only for a banner on screen. One that was hidden during a refresh gets its new creative
        // but stays hidden and starts no impression.
        detail::ScheduleBannerImpression(id);
      }
      detail::UpdateRefresh(id);
      MediationSdk::BannerLoaded.Invoke(id, height);
      return;
    }
    case Format::Interstitial:
    case Format::RewardedVideo: {
      // With 0, no expiry is queued and the ad is kept until something else removes it.
      if (network.expirySeconds > 0) {
        detail::Schedule(network.expirySeconds, [id, generation, format] {
          detail::SdkState& st = State();
          const auto u = st.units.find(id);
          // The generation ties this call to the ad it was queued for, so an ad loaded later under
          // the same id isn't expired early.
          if (u == st.units.end() || u->second.generation != generation || !u->second.ad) return;
          u->second.ad.reset();
          u->second.load = AdUnit::Load::Idle;
          // Makes calls still queued for the expired ad out of date. The unit is emptied before
          // the event, so a handler can request a new ad right away.
          ++u->second.generation;
          engine::Log::Info("MediationSdk: " + std::string(ToString(format)) + " '" + id + "' expired");
          if (format == Format::Interstitial)
            MediationSdk::InterstitialExpired.Invoke(id);
          else
            MediationSdk::RewardedVideoExpired.Invoke(id);
        });
      }
      if (format == Format::Interstitial)
        MediationSdk::InterstitialLoaded.Invoke(id);
      else
        MediationSdk::RewardedVideoLoaded.Invoke(id);
      return;
    }
  }
}

// Answers a request for an ad unit that already holds an ad: loaded once more.
void AnswerReadyAgain(Format format, const std::string& id) {
  detail::Schedule(0, [format, id] {
    detail::SdkState& s = State();
    const auto it = s.units.find(id);
    if (it == s.units.end() || !it->second.ad) return;  // used or expired meanwhile
    switch (format) {
      case Format::Banner: {
        // A banner request makes a banner view, and a new view shows itself even with the old creative.
        AdUnit& unit = it->second;
        const float height = static_cast<float>(unit.ad->height);
        // A banner already on screen only gets its loaded event again; nothing about its view or
        // refresh changes.
        if (!unit.visible) {
          unit.visible = true;
          engine::Log::Info("MediationSdk: banner from " + unit.ad->network.name + " on screen again");
          // Counted once for each creative: hiding and requesting it again doesn't start a second
          // impression.
          if (!unit.ad->impressionCounted) detail::ScheduleBannerImpression(id);
          detail::UpdateRefresh(id);
        }
        MediationSdk::BannerLoaded.Invoke(id, height);
        break;
      }
      case Format::Interstitial: MediationSdk::InterstitialLoaded.Invoke(id); break;
      case Format::RewardedVideo: MediationSdk::RewardedVideoLoaded.Invoke(id); break;
    }
  });
}

// Shared by the three formats. Each refusal ends in a failed event in a later frame, and an ad
// already held is announced again instead of being replaced.
void Request(Format format, const std::string& id) {
  if (const std::optional<std::string> refusal = RefusalFor(id, format)) return FailLater(format, id, *refusal);
  detail::SdkState& s = State();
  // Tested after RefusalFor, so an id missing from the settings is reported as unknown and not as
  // lacking its plug-ins.
  if (!s.plugins[Index(format)].contains(id))
    return FailLater(format, id, std::string(MediationSdk::kPluginsNotLoadedError));
  AdUnit& unit = UnitFor(id);
  // Ignored without an event, since the load under way will answer. A refresh counts as loading
  // too.
  if (unit.load == AdUnit::Load::Loading) {
    engine::Log::Warning("MediationSdk: the " + std::string(ToString(format)) + " '" + id +
                         "' is already loading; the request is ignored");
    return;
  }
  if (unit.ad) return AnswerReadyAgain(format, id);
  detail::StartLoad(unit, /*refresh=*/false);
}

void CompleteInitialization(const std::string& id) {
  detail::SdkState& s = State();
  // Set before the event, so handlers already see IsSdkInitialized return true.
  s.init = InitState::Initialized;
  engine::Log::Info("MediationSdk: initialized with ad unit '" + id + "'");
  MediationSdk::SdkInitialized.Invoke(id);
}

void ScheduleInitialization(const std::string& id) {
  detail::SdkState& s = State();
  // initDue is a point in time, so queuing this again keeps the original moment. With initDue 10,
  // a call at 9.6 waits 0.4 seconds and one at 10.5 waits 0.
  detail::Schedule(std::max(0.0, s.initDue - detail::Now()), [id] { CompleteInitialization(id); });
}

// Drops everything the old settings served; the initialization and the plug-ins stay.
void DropAds() {
  detail::SdkState& s = State();
  // Shows go first, while the units and settings they belong to still exist.
  detail::DropShows();
  s.units.clear();
  s.calls.Clear();
  // Clear has also removed the pending completion. Without queuing it again, the SDK would stay in
  // Initializing.
  if (s.init == InitState::Initializing && s.configuration) ScheduleInitialization(s.configuration->adUnitId);
}

// A bad id is logged and skipped, and the rest of the list still loads. No initialization is
// needed, only settings that know the id with this format.
void LoadPlugins(Format format, const std::vector<std::string>& ids) {
  detail::EnsureHost();
  detail::SdkState& s = State();
  for (const std::string& id : ids) {
    if (!s.settings) {
      engine::Log::Error("MediationSdk: can't load " + std::string(ToString(format)) + " plug-ins for '" + id +
                         "': no ad settings are loaded");
      continue;
    }
    const AdUnitSettings* unit = s.settings->FindAdUnit(id);
    if (unit == nullptr) {
      engine::Log::Error("MediationSdk: can't load " + std::string(ToString(format)) + " plug-ins: the ad unit id '" +
                         id + "' is not known to the ad settings");
    } else if (unit->format != format) {
      engine::Log::Error("MediationSdk: can't load " + std::string(ToString(format)) + " plug-ins for '" + id +
                         "': it is a " + std::string(ToString(unit->format)) + " ad unit");
    } else {
      s.plugins[Index(format)].insert(id);
    }
  }
}

}  // namespace

namespace detail {

void StartLoad(AdUnit& unit, bool refresh) {
  SdkState& s = State();
  const std::string id = unit.settings.id;
  const Format format = unit.settings.format;
  unit.load = AdUnit::Load::Loading;
  // Raised at every load, so a queued FinishLoad or expiry from before no longer matches and does
  // nothing.
  const std::uint64_t generation = ++unit.generation;
  const Waterfall outcome = RunWaterfall(format);
  if (outcome.hangs) {
    // Nothing will ever answer; the unit takes a new request as if this one never happened.
    unit.load = unit.ad ? AdUnit::Load::Ready : AdUnit::Load::Idle;
    LogAt(LogLevel::Debug, "MediationSdk: the " + std::string(ToString(format)) + " request for '" + id +
                               "' went to a network that never answers");
    return;
  }
  // Loads asked for while the SDK initializes begin once it is done.
  const double start = s.init == InitState::Initializing ? std::max(0.0, s.initDue - Now()) : 0.0;
  // With initialization due in 0.5 seconds and 1.5 seconds spent on the networks, the answer falls
  // due after 2. The call captures the id and not the unit, which may be gone by then.
  Schedule(start + outcome.seconds, [id, generation, refresh, outcome] { FinishLoad(id, generation, refresh, outcome); });
}

}  // namespace detail

std::string_view ToString(Format format) {
  switch (format) {
    case Format::Banner: return "Banner";
    case Format::Interstitial: return "Interstitial";
    case Format::RewardedVideo: return "Rewarded Video";
  }
  return "Banner";
}

bool MediationSdk::LoadSettings(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || file.bad()) {
    // Done before the settings are reset, because dropping shows still needs them.
    DropAds();
    State().settings.reset();
    engine::Log::Error("MediationSdk: the ad settings file '" + path + "' can't be read; no ads will be served");
    return false;
  }
  return LoadSettingsText(text.str(), path);
}

bool MediationSdk::LoadSettingsText(std::string_view text, std::string_view origin) {
  detail::SdkState& s = State();
  // Parsed before anything is dropped, but a faulty text still costs the old ads and settings: the
  // SDK then serves nothing.
  MediationSettingsResult result = ParseMediationSettings(text, origin);
  DropAds();  // with the old settings still in place: a dropped show gives back what it took
  if (!result.settings) {
    s.settings.reset();
    engine::Log::Error("MediationSdk: " + result.error + "; no ads will be served");
    return false;
  }
  s.settings = std::move(result.settings);
  // Each format gets its own random stream, so extra banner requests don't shift the interstitial
  // draws. The unsigned product wraps at 32 bits, which is well defined: for i = 1 it is
  // 0x3C6EF372. Loading the same settings again restarts the same draws.
  for (int i = 0; i < 3; ++i) s.random[i].Seed(s.settings->seed ^ (0x9E3779B9u * static_cast<std::uint32_t>(i + 1)));
  engine::Log::Info("MediationSdk: ad settings from " + std::string(origin) + ": " +
                    std::to_string(s.settings->adUnits.size()) + " ad units");
  return true;
}

bool MediationSdk::HasSettings() { return State().settings.has_value(); }

bool MediationSdk::IsSdkInitialized() { return State().init == InitState::Initialized; }

void MediationSdk::InitializeSdk(const SdkConfiguration& configuration) {
  detail::EnsureHost();
  detail::SdkState& s = State();
  // Stored before the checks, so LastConfiguration and the log level follow even a call that is
  // refused below. A refused call leaves init as it was and raises no event, so it can be repeated
  // once good settings are loaded.
  s.configuration = configuration;
  const std::string& id = configuration.adUnitId;
  if (!s.settings) {
    engine::Log::Error("MediationSdk: can't initialize with ad unit '" + id + "': no ad settings are loaded");
    return;
  }
  if (s.settings->FindAdUnit(id) == nullptr) {
    engine::Log::Error("MediationSdk: can't initialize: the ad unit id '" + id + "' is not known to the ad settings");
    return;
  }
  switch (s.init) {
    case InitState::Initializing:
      engine::Log::Warning("MediationSdk: already initializing; InitializeSdk with '" + id + "' is ignored");
      return;
    case InitState::Initialized:
      // Nothing is initialized again; the event is repeated in a later frame with this call's id.
      // The id refers to the caller's configuration, and the capture copies it.
      detail::Schedule(0, [id] { SdkInitialized.Invoke(id); });
      return;
    case InitState::None:
      s.init = InitState::Initializing;
      // Set before ScheduleInitialization, which works out its delay from it. StartLoad uses it
      // too, to hold back loads asked for meanwhile.
      s.initDue = detail::Now() + s.settings->initializeSeconds;
      ScheduleInitialization(id);
      return;
  }
}

void MediationSdk::EnableLocationSupport(bool enabled) { State().locationSupport = enabled; }

void MediationSdk::LoadBannerPlugins(const std::vector<std::string>& adUnitIds) {
  LoadPlugins(Format::Banner, adUnitIds);
}
void MediationSdk::LoadInterstitialPlugins(const std::vector<std::string>& adUnitIds) {
  LoadPlugins(Format::Interstitial, adUnitIds);
}
void MediationSdk::LoadRewardedVideoPlugins(const std::vector<std::string>& adUnitIds) {
  LoadPlugins(Format::RewardedVideo, adUnitIds);
}

void MediationSdk::RequestBanner(const std::string& adUnitId, BannerPosition position, MaxAdSize maxSize,
                                 const std::string& keywords, const std::string& userDataKeywords) {
  detail::EnsureHost();
  detail::SdkState& s = State();
  // Recorded before any check, so Requests() also shows the requests that were refused.
  sdk::KeepRecent(s.requests, RequestRecord{Format::Banner, adUnitId, keywords, userDataKeywords, position, maxSize, 0, 0, {}});
  detail::LogAt(LogLevel::Debug, "MediationSdk: request banner '" + adUnitId + "'");
  // Tested here as well as in Request because UnitFor needs a known id. The size is stored even
  // when a load is under way, and MakeAd reads it at the end, so the latest request's limit
  // applies to that load.
  if (!RefusalFor(adUnitId, Format::Banner)) {
    AdUnit& unit = UnitFor(adUnitId);
    unit.position = position;
    unit.maxSize = maxSize;
  }
  Request(Format::Banner, adUnitId);
}

void MediationSdk::RequestInterstitialAd(const std::string& adUnitId, const std::string& keywords,
                                         const std::string& userDataKeywords) {
  detail::EnsureHost();
  sdk::KeepRecent(State().requests, RequestRecord{Format::Interstitial, adUnitId, keywords, userDataKeywords,
                                                  BannerPosition::BottomCenter, {}, 0, 0, {}});
  detail::LogAt(LogLevel::Debug, "MediationSdk: request interstitial '" + adUnitId + "' with keywords '" + keywords + "'");
  Request(Format::Interstitial, adUnitId);
}

void MediationSdk::RequestRewardedVideo(const std::string& adUnitId, const std::vector<std::string>& /*mediationSettings*/,
                                        const std::string& keywords, const std::string& userDataKeywords,
                                        double latitude, double longitude, const std::string& customerId) {
  detail::EnsureHost();
  sdk::KeepRecent(State().requests, RequestRecord{Format::RewardedVideo, adUnitId, keywords, userDataKeywords,
                                           BannerPosition::BottomCenter, {}, latitude, longitude, customerId});
  detail::LogAt(LogLevel::Debug, "MediationSdk: request rewarded video '" + adUnitId + "' with keywords '" + keywords + "'");
  Request(Format::RewardedVideo, adUnitId);
}

void MediationSdk::ShowInterstitialAd(const std::string& adUnitId) {
  detail::EnsureHost();
  detail::ShowFullscreen(Format::Interstitial, adUnitId);
}

void MediationSdk::ShowRewardedVideo(const std::string& adUnitId, const std::string& /*customData*/) {
  detail::EnsureHost();
  detail::ShowFullscreen(Format::RewardedVideo, adUnitId);
}

// Asks whether an ad is held, not whether a load is idle: a unit refreshing with its old creative
// still counts as ready. An id that was never requested gives false.
bool MediationSdk::IsAdReady(const std::string& adUnitId) {
  const detail::SdkState& s = State();
  const auto it = s.units.find(adUnitId);
  return it != s.units.end() && it->second.ad.has_value();
}

std::optional<SdkConfiguration> MediationSdk::LastConfiguration() { return State().configuration; }
bool MediationSdk::LocationSupportEnabled() { return State().locationSupport; }
const std::vector<RequestRecord>& MediationSdk::Requests() { return State().requests; }
std::size_t MediationSdk::PendingCallbacks() { return State().calls.size(); }

void MediationSdk::ResetForTesting() {
  // Also discards the queued callbacks. The events are static members outside this state and must
  // be cleared one by one, so an event added to the class needs its line below.
  State() = detail::SdkState();
  SdkInitialized.Clear();
  BannerLoaded.Clear();
  BannerFailed.Clear();
  BannerClicked.Clear();
  InterstitialLoaded.Clear();
  InterstitialFailed.Clear();
  InterstitialShown.Clear();
  InterstitialDismissed.Clear();
  InterstitialExpired.Clear();
  InterstitialClicked.Clear();
  RewardedVideoLoaded.Clear();
  RewardedVideoFailed.Clear();
  RewardedVideoFailedToPlay.Clear();
  RewardedVideoShown.Clear();
  RewardedVideoClosed.Clear();
  RewardedVideoExpired.Clear();
  RewardedVideoClicked.Clear();
  RewardedVideoReceivedReward.Clear();
  ImpressionTracked.Clear();
}

void MediationSdk::Tick(engine::World& world) {
  detail::SdkState& s = State();
  if (!s.calls.Claim(world)) return;  // calls made before any world wait for the first one
  if (s.focusOwed) {
    // Both flags are cleared before the world is told, so a handler that leads back here doesn't
    // send the signals twice. The end of the pause goes out before the focus, and only when a
    // pause was owed.
    const bool pause = std::exchange(s.pauseOwed, false);
    s.focusOwed = false;
    if (pause) world.SendApplicationPause(false);
    world.SendApplicationFocus(true);
  }
  // Comes after the focus signals, so callbacks due in this frame run when the game has been told
  // it is in front again.
  sdk::LaterCalls::RunDue(world, [] () -> sdk::LaterCalls& { return State().calls; });
}

void MediationSdk::ForgetWorld(const engine::World& world) {
  State().calls.Forget(world);
}

// A world going away takes its module with it, and the shared queue must not keep referring to
// that world.
MediationSdkModule::~MediationSdkModule() { MediationSdk::ForgetWorld(world_); }

void MediationSdkModule::OnPhase(engine::Phase phase) {
  if (phase == engine::Phase::Input) MediationSdk::Tick(world_);
}

}  // namespace mediation
