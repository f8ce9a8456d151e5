// The runners' types for templates: the runners themselves, their animation drivers, the
// cameras' switches, the finish, checkpoints and markers, and the level's root.
#include "platform/resources/template_registry.h"
#include "track/animation_controller.h"
#include "track/camera_controller.h"
#include "track/char_controller.h"
#include "track/check_point_behaviour.h"
#include "track/enemy_controller.h"
#include "track/finish_line_behaviour.h"
#include "track/level_behaviour.h"
#include "track/material_changer.h"
#include "track/multiplier_area.h"
#include "track/obstacle_cam_end_behaviour.h"
#include "track/obstacle_cam_start_behaviour.h"
#include "track/player_controller.h"
#include "track/track_template_types.h"
#include "track/tube_transparency_behaviour.h"

// RegisterTrackTemplateTypes calls this as one of the track's groups. The string beside each type
// is the name that templates use: a C++ class can be renamed freely while its string stays, but
// changing the string means changing the templates that use it.
void RegisterTrackRunnerTypes(engine::TemplateRegistry& registry) {
  // A state is given in a template by one of these names. A state added to CharacterState needs
  // its own entry before templates can use it.
  registry.Enum<CharacterState>(
      {{"Skinny", CharacterState::Skinny}, {"Fit", CharacterState::Fit}, {"Fat", CharacterState::Fat}});
  // Registered as a component in its own right and also named as the base of the player and enemy
  // runners below, which share its fields.
  registry.Component<CharController>("CharController");
  registry.Component<PlayerController, CharController>("PlayerController");
  registry.Component<EnemyController, CharController>("EnemyController");
  // A component of its own rather than a kind of runner: timed_action::DriverOf looks for it on
  // the runner's object first, then asks the runner for the one it refers to.
  registry.Component<AnimationController>("AnimationController");

  registry.Component<CameraController>("CameraController");
  registry.Component<ObstacleCamStartBehaviour>("ObstacleCamStartBehaviour");
  registry.Component<ObstacleCamEndBehaviour>("ObstacleCamEndBehaviour");
  // Not a camera switch itself: it fades a tube's material while a collider tagged Player is
  // inside.
  registry.Component<TubeTransparencyBehaviour>("TubeTransparencyBehaviour");

  registry.Component<LevelBehaviour>("LevelBehaviour");
  registry.Component<FinishLineBehaviour>("FinishLineBehaviour");
  registry.Component<CheckPointBehaviour>("CheckPointBehaviour");
  registry.Component<MultiplierArea>("MultiplierArea");

#if RUNNER_CREATIVE_TOOLS
  // A key by its name in a template ("_keyCode": "F5").
  registry.Enum<engine::KeyCode>({{"None", engine::KeyCode::None},       {"LeftArrow", engine::KeyCode::LeftArrow},
                                  {"RightArrow", engine::KeyCode::RightArrow}, {"UpArrow", engine::KeyCode::UpArrow},
                                  {"DownArrow", engine::KeyCode::DownArrow}, {"Alpha1", engine::KeyCode::Alpha1},
                                  {"Alpha2", engine::KeyCode::Alpha2},     {"Alpha3", engine::KeyCode::Alpha3},
                                  {"Space", engine::KeyCode::Space},       {"Escape", engine::KeyCode::Escape},
                                  {"Return", engine::KeyCode::Return},     {"A", engine::KeyCode::A},
                                  {"D", engine::KeyCode::D},               {"S", engine::KeyCode::S},
                                  {"W", engine::KeyCode::W},               {"P", engine::KeyCode::P},
                                  {"C", engine::KeyCode::C},               {"K", engine::KeyCode::K},
                                  {"L", engine::KeyCode::L},               {"F5", engine::KeyCode::F5},
                                  {"F6", engine::KeyCode::F6},             {"F7", engine::KeyCode::F7}});
  // Registered only in creative builds, like the key names above, so a template meant for other
  // builds can't rely on this function for either.
  registry.Component<MaterialChanger>("MaterialChanger");
#endif
}
