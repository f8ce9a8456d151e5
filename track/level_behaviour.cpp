/*
 * Brackets a level with static events, so listeners need no pointer to the level. Control passes
 * from Initialize to the tutorial's tap callback, and from Complete to a delayed callback.
 */
#include "track/level_behaviour.h"

#include <optional>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "game/confetti_behaviour.h"
#include "platform/device/render_settings.h"
#include "platform/prefs/player_prefs.h"
#include "track/camera_controller.h"
#include "track/transform_panel_behaviour.h"
#include "track/tutorial_controller.h"
#include "track/tutorial_type.h"
#include "track/ui_skinny_fat_bar.h"

void LevelBehaviour::Initialize(std::function<void()> onInitialized) {
  Started.Invoke();
  engine::RenderSettings::SetSkybox(_skybox);
  if (UISkinnyFatBar* bar = UISkinnyFatBar::Instance()) bar->SetDefault();
  // Without the tutorial controller the tap never comes and the race never starts.
  if (TutorialController* tutorials = TutorialController::Instance()) {
    // The callback captures nothing and looks the panel up at the tap, so the panel need not exist
    // yet when the level is initialized.
    tutorials->Play(
        TutorialType::Tap,
        [] {
          RaceStarted.Invoke();
          if (TransformPanelBehaviour* panel = TransformPanelBehaviour::Instance()) panel->ShowContent();
        },
        "", 1);
  }
  // Called once Play returns, without waiting for the tap itself.
  if (onInitialized) onInitialized();
}

// The delayed callback copies isSuccess and does not use this component, so it can run after this
// method has returned.
void LevelBehaviour::Complete(bool isSuccess, float delayTime) {
  if (CameraController* cameras = CameraController::Instance()) cameras->PrioritizeEndingCam();
  if (isSuccess) {
    if (engine::PlayerPrefs::GetInt(kPlayedGameKey, 0) == 0) engine::PlayerPrefs::SetInt(kPlayedGameKey, 1);
    ConfettiBehaviour::Launch();
  }
  // Real time: the end event comes even while the game is slowed or paused.
  TovanCoroutine::CoroutineController::DoAfterGivenTime(
      delayTime, [isSuccess] { Completed.Invoke(isSuccess); }, std::nullopt, false, true);
}

void LevelBehaviour::ResetForTesting() {
  Started.Clear();
  RaceStarted.Clear();
  Completed.Clear();
}
