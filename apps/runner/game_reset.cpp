/*
 * Clears static state class by class, from the top layer down: the game's stores and controllers,
 * the track and screens, the publisher's controllers, then the foundation, the platform SDKs and
 * the app-load record. Each class clears its own state through a static call without arguments, so
 * nothing passes between the steps except through that state. The order matters where one class
 * still uses another while it is being cleared.
 */
#include "apps/runner/game_reset.h"

#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "attribution/tov_facebook_controller.h"
#include "attribution/tov_gm_appsflyer_controller.h"
#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "game/confetti_behaviour.h"
#include "game/crossfade_behaviour.h"
#include "game/flow/game_controller.h"
#include "game/flow/in_game_controller.h"
#include "game/player_data.h"
#include "game/player_stats.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_idfa_controller.h"
#include "gm/tov_gm_reporting.h"
#include "navigation/nav.h"
#include "platform/core/app_load.h"
#include "platform/sdk/appsflyer/appsflyer_sdk.h"
#include "platform/sdk/facebook/facebook_sdk.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "screens/game_over_panel.h"
#include "screens/templates/ad_ui_controller.h"
#include "screens/templates/common_ui_controller.h"
#include "track/input_controller.h"
#include "track/level_behaviour.h"
#include "track/transform_panel_behaviour.h"
#include "track/tutorial_behaviour.h"

namespace runner {

// A class that gains process-wide state needs its own line here, placed before the classes it
// still uses while resetting. Otherwise its old state carries over into the next game made in this
// process.
void ResetGameState() {
  // The game's own first: its statistics store stops its save routine before the routines go.
  ZanStats::PlayerStats::ResetForTesting();
  PlayerData::ResetForTesting();
  GameController::ResetForTesting();
  InGameController::ResetForTesting();
  LevelBehaviour::ResetForTesting();
  ConfettiBehaviour::ResetForTesting();
  CrossfadeBehaviour::ResetForTesting();
  GameOverPanel::ResetForTesting();
  InputController::ResetForTesting();
  TransformPanelBehaviour::ResetForTesting();
  TutorialBehaviour::ResetForTesting();
  TovanTemplates::CommonUiController::ResetForTesting();
  TovanTemplates::AdUiController::ResetForTesting();
  TovanFacebook::TovFacebookController::ResetForTesting();
  TovanGMAppsFlyer::TovGMAppsFlyerController::ResetForTesting();
  TovanAd::TovAdController::ResetForTesting();
  TovanAd::TovAd::ResetForTesting();
  TovanGM::TovGmIDFAController::ResetForTesting();
  TovanGM::TovGmReporting::ResetForTesting();
  TovanGM::TovGmControllerBase::ResetForTesting();
  TovanGM::TovGm::ResetForTesting();
  TovanNavigation::Nav::ResetForTesting();
  TovanUtils::InternetConnectionController::ResetForTesting();
  // Must stay below PlayerStats, whose reset still stops a routine held here.
  TovanCoroutine::CoroutineController::ResetForTesting();
  facebook::FacebookSdk::ResetForTesting();
  appsflyer::AppsFlyerSdk::ResetForTesting();
  mediation::MediationSdk::ResetForTesting();
  // GameSession::Start calls AppLoad::Run for each game, so this has to be back as at process
  // start before another session starts.
  engine::AppLoad::ResetForTesting();
}

}  // namespace runner
