#pragma once
// RewardedButton: a button that asks the ad policy for a rewarded video and reports one result
// for each request on AdResulted (true: watched to the end). While a ready video is awaited the
// button is off; a video that has not started within "rewardedStartTimeout" seconds of real
// time (remote, 5 by default) counts as aborted, and the app being paused meanwhile counts as
// the video having started (a full-screen ad pauses the app). After a result the button is on
// again, except after a watched video when it is not reusable.
//
//   rewarded.AdResulted.Connect([](bool watched) { ... });
//   rewarded.StartRewarded();

#include <cstdint>
#include <memory>
#include <string>

#include "ads/ad_types.h"
#include "foundation/tov_log.h"
#include "gm/remote_variable.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/button.h"

class RewardedButton : public engine::Component {
 public:
  static constexpr const char* kStartTimeoutKey = "rewardedStartTimeout";
  static constexpr float kDefaultStartTimeout = 5;

  // Once per request: whether the video was watched to the end.
  engine::Event<bool> AdResulted;

  engine::Ref<engine::Button> _rewardedButton;
  // The placement handed to the ad policy.
  std::string _reason;
  // Whether the button stays usable after a watched video.
  bool _isReusable = false;

  TovanLog::TovLog _log{"RewardedButton", TovanLog::DebugLevels::Debug};

  void ToggleRewardedButton(bool toggle);
  [[nodiscard]] bool IsInteractable() const;
  void StartRewarded();

  // The start time-out in force, in seconds of real time.
  [[nodiscard]] float RewardedStartTimeout();
  // A request has been made and its result not yet reported.
  [[nodiscard]] bool IsWaitingForResult() const { return _pending; }
  [[nodiscard]] bool IsAdStarted() const { return _rewardedAdStarted; }

  static void DescribeTemplate(engine::ComponentFields<RewardedButton>& f) {
    f.Field("_rewardedButton", &RewardedButton::_rewardedButton)
        .Field("_reason", &RewardedButton::_reason)
        .Field("_isReusable", &RewardedButton::_isReusable);
  }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  void OnAdFinished(TovanAd::AdFormat format, TovanAd::AdUserResult result);
  void OnAdRequestResult(TovanAd::AdFormat format, TovanAd::AdNetworkResult result);
  void OnAdStarted(TovanAd::AdFormat format);
  void OnApplicationPaused(bool paused);
  // Runs the time-out's start check of one request.
  void CheckAdStarted(std::uint64_t request);
  void StopWaitingForStart();

  std::unique_ptr<TovanGM::RemoteFloat> _rewardedStartTimeout;
  bool _rewardedAdStarted = false;
  // Serial of the latest request: a start check of an earlier one has nothing left to check.
  std::uint64_t _request = 0;
  bool _pending = false;

  engine::ScopedSubscription _adFinished;
  engine::ScopedSubscription _adRequestResult;
  engine::ScopedSubscription _adStarted;
  engine::ScopedSubscription _pauseStateChanged;
};
