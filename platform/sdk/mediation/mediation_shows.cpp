// The full-screen shows, the banner's visibility and refresh, impressions and what is on screen.

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/sdk/mediation/mediation_state.h"

namespace mediation {

using detail::AdUnit;
using detail::InitState;
using detail::LoadedAd;
using detail::Show;
using detail::State;

namespace {

// Rounds to the nearest whole second by adding a half and truncating, for log text only: 4.6 gives
// "5 s" and 0.4 gives "0 s".
std::string Seconds(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  return std::to_string(whole) + " s";
}

// The show still on screen with this id; null once it ended or another took its place.
Show* Current(std::uint64_t showId) {
  detail::SdkState& s = State();
  return s.show && s.show->id == showId ? &*s.show : nullptr;
}

// Only looks up and never makes a unit. The pointer refers into a std::map, so adding other units
// leaves it valid.
AdUnit* FindUnit(const std::string& id) {
  detail::SdkState& s = State();
  const auto it = s.units.find(id);
  return it == s.units.end() ? nullptr : &it->second;
}

// Builds the impression record and raises the event at once. Handlers run inside this call and may
// change the SDK's state, so callers pass a copy of the ad and not a reference into a unit or
// show.
void TrackImpression(Format format, const std::string& adUnitId, const std::string& adUnitName, const LoadedAd& ad) {
  detail::SdkState& s = State();
  ImpressionData data;
  data.adUnitId = adUnitId;
  data.adUnitName = adUnitName;
  data.adUnitFormat = std::string(ToString(format));
  // One counter serves every format and goes up before use, so the first impression is "imp-1".
  data.impressionId = "imp-" + std::to_string(++s.impressions);
  data.networkName = ad.network.ReportedName();
  data.adGroupType = ad.network.adGroupType;
  data.adGroupName = ad.network.name;
  data.adGroupPriority = ad.priority;
  data.publisherRevenue = ad.network.revenuePerImpression;
  // Tests whether a revenue is set, not its size: a configured 0 still counts as "estimated".
  data.precision = data.publisherRevenue ? "estimated" : "undisclosed";
  if (ad.network.impressionJson) {
    nlohmann::json json = {
        {"adunit_id", data.adUnitId},         {"adunit_name", data.adUnitName},
        {"adunit_format", data.adUnitFormat}, {"id", data.impressionId},
        {"currency", data.currency},          {"precision", data.precision},
        {"network_name", data.networkName},   {"adgroup_type", data.adGroupType},
        {"adgroup_name", data.adGroupName},   {"adgroup_priority", data.adGroupPriority},
    };
    // The key is written even without a revenue, as null, so readers of the JSON find the same
    // fields each time.
    json["publisher_revenue"] = data.publisherRevenue ? nlohmann::json(*data.publisherRevenue) : nlohmann::json(nullptr);
    data.jsonRepresentation = json.dump();
  }
  MediationSdk::ImpressionTracked.Invoke(adUnitId, data);
}

bool PausesApp() {
  const detail::SdkState& s = State();
  return s.settings && s.settings->pausesApp;
}

// Last step of a show, reached from CloseAd or from the timer set in EndCountdown. An id that is
// no longer current is ignored, so whichever comes second does nothing.
void EndShow(std::uint64_t showId) {
  detail::SdkState& s = State();
  if (Current(showId) == nullptr) return;
  // The show is taken out and its slot emptied before the handlers run, so a handler that asks for
  // the next show isn't refused with kAlreadyShowingError.
  const Show show = std::move(*s.show);
  s.show.reset();
  engine::Log::Info("MediationSdk: " + std::string(ToString(show.format)) + " from " + show.ad.network.name +
                    (show.countdownOver ? " closed" : " skipped"));
  // Undoes StartShow in reverse order: resume first, then focus. The dismissal event follows, so
  // its handlers find the app already active again.
  if (engine::World* world = s.calls.host()) {
    if (PausesApp()) world->SendApplicationPause(false);
    world->SendApplicationFocus(true);
  }
  if (show.format == Format::Interstitial)
    MediationSdk::InterstitialDismissed.Invoke(show.adUnitId);
  else
    MediationSdk::RewardedVideoClosed.Invoke(show.adUnitId);
}

// Runs when showSeconds have passed. If a skip was accepted just before, closing is already set
// and the reward isn't given.
void EndCountdown(std::uint64_t showId) {
  Show* show = Current(showId);
  if (show == nullptr || show->closing) return;
  // Set before the reward event, so from here on CanClose allows a plain close and Display reports
  // 0 seconds left.
  show->countdownOver = true;
  const double wait = State().settings ? State().settings->For(show->format).closeWaitSeconds : 0.0;
  if (show->format == Format::RewardedVideo && show->ad.network.grantsReward) {
    // Copied because a handler may drop the show, which would leave the pointer dangling; nothing
    // below the event reads it.
    const std::string id = show->adUnitId;
    const std::string label = show->ad.network.rewardLabel;
    const float amount = show->ad.network.rewardAmount;
    MediationSdk::RewardedVideoReceivedReward.Invoke(id, label, amount);
  }
  // Nobody may press the button (a headless run): the ad closes by itself after the wait.
  detail::Schedule(wait, [showId] {
    // Looked up again by id, since the player may have closed this ad during the wait and another
    // may be showing.
    Show* current = Current(showId);
    if (current == nullptr || current->closing) return;
    current->closing = true;
    EndShow(showId);
  });
}

// Puts the show accepted by ShowFullscreen on screen: focus and pause, then the shown event, the
// impression and the countdown. With the default 5 s of showing and 3 s of waiting, an untouched
// ad closes about 8 s after this.
void StartShow(std::uint64_t showId) {
  detail::SdkState& s = State();
  Show* show = Current(showId);
  if (show == nullptr) return;
  show->started = true;
  show->startedAt = detail::Now();
  // What the rest needs is copied out first: the world and the event handlers may drop the show,
  // and its impression is still tracked after that.
  const Format format = show->format;
  const std::string id = show->adUnitId;
  const LoadedAd ad = show->ad;
  const AdUnit* unit = FindUnit(id);
  const std::string unitName = unit != nullptr ? unit->settings.name : std::string();
  engine::Log::Info("MediationSdk: " + std::string(ToString(format)) + " from " + ad.network.name + " on screen for " +
                    Seconds(ad.network.showSeconds));
  if (engine::World* world = s.calls.host()) {
    world->SendApplicationFocus(false);
    if (PausesApp()) world->SendApplicationPause(true);
  }
  if (format == Format::Interstitial)
    MediationSdk::InterstitialShown.Invoke(id);
  else
    MediationSdk::RewardedVideoShown.Invoke(id);
  TrackImpression(format, id, unitName, ad);
  // The handlers above may have dropped the show, in which case no countdown is wanted.
  if (Current(showId) != nullptr)
    detail::Schedule(ad.network.showSeconds, [showId] { EndCountdown(showId); });
}

bool CanClose(const Show& show, double now, bool* isSkip) {
  *isSkip = false;
  // A show that is waiting to start, or whose end is already scheduled, can't be closed, so a
  // second press is refused.
  if (!show.started || show.closing) return false;
  if (show.countdownOver) return true;
  const std::optional<double> skip = show.ad.network.skippableAfterSeconds;
  // Applies to rewarded videos only. With skippableAfterSeconds at 2, a press at 1.9 s is refused,
  // one at 2 s is a skip, and one after the countdown is a normal close.
  if (show.format == Format::RewardedVideo && skip && now - show.startedAt >= *skip) {
    *isSkip = true;
    return true;
  }
  return false;
}

// The banner unit on screen, else one holding a hidden creative.
const AdUnit* DisplayedBanner() {
  const AdUnit* hidden = nullptr;
  for (const auto& [id, unit] : State().units) {
    // Units without an ad are passed over, so callers may read the result's ad without checking
    // it.
    if (unit.settings.format != Format::Banner || !unit.ad) continue;
    // The map is ordered by id, so with several visible banners the lowest id wins.
    if (unit.visible) return &unit;
    if (hidden == nullptr) hidden = &unit;
  }
  return hidden;
}

// Logs why a banner call can't act on this id, or returns the unit it acts on (made on first use).
AdUnit* BannerUnit(const std::string& id, std::string_view operation) {
  detail::SdkState& s = State();
  const std::string what = "MediationSdk: " + std::string(operation) + " for '" + id + "' ignored: ";
  if (!s.settings) {
    engine::Log::Error(what + "no ad settings are loaded");
    return nullptr;
  }
  const AdUnitSettings* settings = s.settings->FindAdUnit(id);
  if (settings == nullptr || settings->format != Format::Banner) {
    engine::Log::Error(what + (settings == nullptr ? "the ad unit id is not known" : "it is not a banner ad unit"));
    return nullptr;
  }
  auto it = s.units.find(id);
  if (it == s.units.end()) {
    // A unit made here holds no ad: ShowBanner still refuses it, but SetAutorefresh can record its
    // choice before the first load.
    AdUnit unit;
    unit.settings = *settings;
    it = s.units.emplace(id, std::move(unit)).first;
  }
  return &it->second;
}

}  // namespace

namespace detail {

// Checks the request, then moves the unit's ad into a Show and schedules StartShow. Both the
// failure and the shown event arrive in a later frame, never inside the caller's own call.
void ShowFullscreen(Format format, const std::string& adUnitId) {
  SdkState& s = State();
  auto fail = [&](std::string_view error) {
    engine::Log::Warning("MediationSdk: " + std::string(ToString(format)) + " '" + adUnitId +
                         "' can't be shown: " + std::string(error));
    // The message is copied into the call, which runs after this function has returned.
    Schedule(0, [format, adUnitId, text = std::string(error)] {
      if (format == Format::Interstitial)
        MediationSdk::InterstitialFailed.Invoke(adUnitId, text);
      else
        MediationSdk::RewardedVideoFailedToPlay.Invoke(adUnitId, text);
    });
  };
  if (!s.settings) return fail(MediationSdk::kNoSettingsError);
  const AdUnitSettings* settings = s.settings->FindAdUnit(adUnitId);
  if (settings == nullptr) return fail(MediationSdk::kUnknownAdUnitError);
  if (settings->format != format) return fail(MediationSdk::kWrongFormatError);
  if (s.init == InitState::None) return fail(MediationSdk::kNotInitializedError);
  // The slot is filled as soon as a show is accepted, so a second request is refused even before
  // the first is on screen.
  if (s.show) return fail(MediationSdk::kAlreadyShowingError);
  AdUnit* unit = FindUnit(adUnitId);
  if (unit == nullptr || !unit->ad) return fail(MediationSdk::kNotReadyError);

  Show show;
  show.id = s.nextShowId++;
  show.format = format;
  show.adUnitId = adUnitId;
  show.ad = std::move(*unit->ad);
  // Moving from an optional leaves it engaged, so it must be reset. One load serves one show: the
  // unit needs a new load before it can show again.
  unit->ad.reset();
  unit->load = AdUnit::Load::Idle;
  ++unit->generation;  // its expiry no longer applies
  // The ad is used up but the show slot stays empty, so no event is raised and other units can
  // still show.
  if (show.ad.network.neverAnswersShows) {
    LogAt(LogLevel::Debug, "MediationSdk: the " + std::string(ToString(format)) + " '" + adUnitId + "' from " +
                               show.ad.network.name + " never shows");
    return;
  }
  const std::uint64_t id = show.id;
  s.show = std::move(show);
  Schedule(0, [id] { StartShow(id); });
}

// Brings the refresh timer in line with the unit's state. Call it after changing visible,
// autorefresh, ad or load.
void UpdateRefresh(const std::string& adUnitId) {
  SdkState& s = State();
  AdUnit* unit = FindUnit(adUnitId);
  if (unit == nullptr || unit->settings.format != Format::Banner || !s.settings) return;
  const bool wanted = unit->visible && unit->autorefresh && unit->ad && unit->load != AdUnit::Load::Loading;
  // An unchanged answer leaves a running timer alone, so repeated calls don't put the refresh off.
  if (wanted == unit->refreshScheduled) return;
  unit->refreshScheduled = wanted;
  // Each switch on or off takes a new token, which disarms older timers. With a 30 s interval, a
  // banner shown at 0 s, hidden at 10 s and shown at 12 s has token 3: the timer of token 1 does
  // nothing at 30 s, and the refresh comes at 42 s.
  const std::uint64_t token = ++unit->refreshToken;
  if (!wanted) return;
  Schedule(s.settings->For(Format::Banner).refreshSeconds, [adUnitId, token] {
    AdUnit* u = FindUnit(adUnitId);
    if (u == nullptr || !u->refreshScheduled || u->refreshToken != token) return;
    // Cleared before the load, or the next UpdateRefresh would take the timer as still running and
    // set no new one.
    u->refreshScheduled = false;
    StartLoad(*u, /*refresh=*/true);
  });
}

void ScheduleBannerImpression(const std::string& adUnitId) {
  const AdUnit* unit = FindUnit(adUnitId);
  if (unit == nullptr) return;
  // Counted a frame later, if it is still on screen then: a banner hidden as it loads was never seen.
  Schedule(0, [adUnitId, generation = unit->generation] {
    AdUnit* u = FindUnit(adUnitId);
    // The generation rules out a creative replaced in the meantime. Hiding and showing again
    // within a frame schedules two calls, and the second finds the impression already counted.
    if (u == nullptr || u->generation != generation || !u->visible || !u->ad || u->ad->impressionCounted) return;
    u->ad->impressionCounted = true;
    const LoadedAd ad = *u->ad;
    TrackImpression(Format::Banner, adUnitId, u->settings.name, ad);
  });
}

// Removes the show without a closing event. Its pending timers find no show with their id and do
// nothing, as ids aren't reused.
void DropShows() {
  SdkState& s = State();
  // Only a started show has taken the focus, so only then is it owed back.
  if (s.show && s.show->started) {
    s.focusOwed = true;
    s.pauseOwed = PausesApp();
  }
  s.show.reset();
}

}  // namespace detail

void MediationSdk::ShowBanner(const std::string& adUnitId, bool show) {
  detail::EnsureHost();
  AdUnit* unit = BannerUnit(adUnitId, show ? "ShowBanner(true)" : "ShowBanner(false)");
  if (unit == nullptr) return;
  if (!unit->ad) {
    engine::Log::Warning("MediationSdk: ShowBanner for '" + adUnitId + "' ignored: no banner is loaded");
    return;
  }
  // Repeating the current state does nothing: no log line, no impression, no change to the
  // refresh.
  if (unit->visible == show) return;
  unit->visible = show;
  if (show) {
    engine::Log::Info("MediationSdk: banner from " + unit->ad->network.name + " on screen (" +
                      std::to_string(unit->ad->width) + " x " + std::to_string(unit->ad->height) + " points)");
    // A creative that was hidden and shown again counts once.
    if (!unit->ad->impressionCounted) detail::ScheduleBannerImpression(adUnitId);
  } else {
    engine::Log::Info("MediationSdk: banner hidden");
  }
  detail::UpdateRefresh(adUnitId);
}

// Turning it off disarms a waiting refresh; turning it on starts a full interval if a loaded
// banner is visible and not loading.
void MediationSdk::SetAutorefresh(const std::string& adUnitId, bool enabled) {
  detail::EnsureHost();
  AdUnit* unit = BannerUnit(adUnitId, "SetAutorefresh");
  if (unit == nullptr) return;
  unit->autorefresh = enabled;
  detail::UpdateRefresh(adUnitId);
}

AdDisplay MediationSdk::Display() {
  const detail::SdkState& s = State();
  AdDisplay display;
  // A show that is accepted but not yet started isn't reported.
  if (s.show && s.show->started) {
    const Show& show = *s.show;
    const double now = detail::Now();
    FullscreenAdView view;
    view.format = show.format;
    view.adUnitId = show.adUnitId;
    view.networkName = show.ad.network.name;
    // Kept at 0 or above, as a frame may fall between the due time and EndCountdown. With 5 s to
    // show and 2 s gone, 3 is left.
    view.secondsLeft = show.countdownOver ? 0.0 : std::max(0.0, show.ad.network.showSeconds - (now - show.startedAt));
    view.canClose = CanClose(show, now, &view.isSkip);
    display.fullscreen = std::move(view);
  }
  // A hidden banner is reported too, with visible false.
  if (const AdUnit* banner = DisplayedBanner()) {
    display.banner.visible = banner->visible;
    display.banner.adUnitId = banner->settings.id;
    display.banner.networkName = banner->ad->network.name;
    display.banner.width = banner->ad->width;
    display.banner.height = banner->ad->height;
    display.banner.position = banner->position;
  }
  return display;
}

// True means the end is scheduled, not that the ad is gone: the closing event comes in a later
// frame.
bool MediationSdk::CloseAd() {
  detail::EnsureHost();
  detail::SdkState& s = State();
  bool isSkip = false;
  if (!s.show || !CanClose(*s.show, detail::Now(), &isSkip)) return false;
  // Set at once, so a countdown ending before EndShow runs gives no reward for a skipped video.
  s.show->closing = true;
  const std::uint64_t id = s.show->id;
  detail::Schedule(0, [id] { EndShow(id); });
  return true;
}

// Only raises the click event, in a later frame; the show and its countdown carry on. A
// full-screen ad comes before a banner.
bool MediationSdk::ClickAd() {
  detail::EnsureHost();
  detail::SdkState& s = State();
  if (s.show && s.show->started && !s.show->closing) {
    const Format format = s.show->format;
    const std::string id = s.show->adUnitId;
    detail::Schedule(0, [format, id] {
      if (format == Format::Interstitial)
        InterstitialClicked.Invoke(id);
      else
        RewardedVideoClicked.Invoke(id);
    });
    return true;
  }
  const AdUnit* banner = DisplayedBanner();
  if (banner == nullptr || !banner->visible) return false;
  detail::Schedule(0, [id = banner->settings.id] { BannerClicked.Invoke(id); });
  return true;
}

}  // namespace mediation
