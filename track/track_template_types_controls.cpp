// The controls' and tutorials' types for templates: the body-state panel and bar, the touch
// catcher, the slow-motion trigger, the screen tutorials and their controller, the in-level
// prompts, and in creative builds the recording tools.
#include "platform/resources/template_registry.h"
#include "track/drag_tutorial.h"
#include "track/input_controller.h"
#include "track/input_type.h"
#include "track/tap_tutorial.h"
#include "track/time_scale_changer.h"
#include "track/track_template_types.h"
#include "track/transform_panel_behaviour.h"
#include "track/tutorial_base.h"
#include "track/tutorial_behaviour.h"
#include "track/tutorial_controller.h"
#include "track/tutorial_type.h"
#include "track/ui_skinny_fat_bar.h"

#if RUNNER_CREATIVE_TOOLS
#include "track/creative_controller.h"
#include "track/fake_cursor.h"
#endif

void RegisterTrackControlsTypes(engine::TemplateRegistry& registry) {
  registry.Enum<InputType>({{"LocalJoystick", InputType::LocalJoystick},
                            {"ScreenSpace", InputType::ScreenSpace},
                            {"ScaledScreenSpace", InputType::ScaledScreenSpace}});
  registry.Enum<TutorialType>({{"Tap", TutorialType::Tap}, {"Drag", TutorialType::Drag}});

  registry.Component<TransformPanelBehaviour>("TransformPanelBehaviour");
  registry.Component<UISkinnyFatBar>("UISkinnyFatBar");
  registry.Component<InputController>("InputController");
  registry.Component<TimeScaleChanger>("TimeScaleChanger");

  registry.Abstract<TutorialBase>("TutorialBase");
  registry.Component<TapTutorial, TutorialBase>("TapTutorial");
  registry.Component<DragTutorial, TutorialBase>("DragTutorial");
  registry.Component<TutorialController>("TutorialController");
  registry.Component<TutorialBehaviour>("TutorialBehaviour");

#if RUNNER_CREATIVE_TOOLS
  registry.Component<CreativeController>("CreativeController");
  registry.Component<FakeCursor>("FakeCursor");
#endif
}
