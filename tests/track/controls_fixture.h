#pragma once
// A world on the manual clock with the game's controls laid out as the game UI lays them out: a
// screen canvas, the full-screen touch catcher with its InputController, the body-state panel
// (its first child the group of three buttons) above it, and the player's runner. Pointer input
// goes through the UI input module; keys are pushed through the fixture's TestBackend. Every
// process-wide piece of the controls is put back on the way in and out.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/coroutine_controller.h"
#include "foundation/tov_log.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/device/platform_event.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/setup/platform_modules.h"
#include "tests/support/ui_helpers.h"
#include "track/character_data.h"
#include "track/input_controller.h"
#include "track/level_behaviour.h"
#include "track/player_controller.h"
#include "track/system_cursor.h"
#include "track/transform_panel_behaviour.h"
#include "track/tutorial_behaviour.h"

#if RUNNER_CREATIVE_TOOLS
#include "track/creative_controller.h"
#endif

namespace controls_test {

using engine::Vector2;
using engine::Vector3;

inline constexpr Vector2 kScreen{1080, 1920};
inline constexpr std::array<CharacterState, 3> kStates{CharacterState::Skinny, CharacterState::Fit,
                                                        CharacterState::Fat};

// Everything a handler of InputController's events saw, in order.
struct InputJournal {
  std::vector<bool> pressed;
  std::vector<Vector2> pointerDown;
  std::vector<Vector3> dragBegin;
  std::vector<Vector2> dragging;  // positions
  std::vector<Vector3> scaled;
  std::vector<Vector3> worldDirections;
  std::vector<Vector3> screenDirections;
  int dragEnd = 0;
  int pointerUp = 0;
  // Every event by name, in order.
  std::vector<std::string> order;

  std::vector<engine::ScopedSubscription> subscriptions;

  InputJournal() {
    subscriptions.push_back(InputController::Pressed.Connect([this](bool on) {
      pressed.push_back(on);
      order.emplace_back("Pressed");
    }));
    subscriptions.push_back(InputController::PointerDown.Connect([this](Vector2 at) {
      pointerDown.push_back(at);
      order.emplace_back("PointerDown");
    }));
    subscriptions.push_back(InputController::DragBegin.Connect([this](Vector3 at) {
      dragBegin.push_back(at);
      order.emplace_back("DragBegin");
    }));
    subscriptions.push_back(InputController::Dragging.Connect([this](Vector2 at, Vector2) {
      dragging.push_back(at);
      order.emplace_back("Dragging");
    }));
    subscriptions.push_back(InputController::ScaledDragging.Connect([this](Vector3 at) {
      scaled.push_back(at);
      order.emplace_back("ScaledDragging");
    }));
    subscriptions.push_back(InputController::DragInProgress.Connect([this](Vector3 world, Vector3 screen) {
      worldDirections.push_back(world);
      screenDirections.push_back(screen);
      order.emplace_back("DragInProgress");
    }));
    subscriptions.push_back(InputController::DragEnd.Connect([this](const engine::PointerEventData&) {
      ++dragEnd;
      order.emplace_back("DragEnd");
    }));
    subscriptions.push_back(InputController::PointerUp.Connect([this] {
      ++pointerUp;
      order.emplace_back("PointerUp");
    }));
  }
};

class ControlsFixture : public testing_support::UiFixture {
 protected:
  struct Panel {
    TransformPanelBehaviour* panel = nullptr;
    engine::GameObject* group = nullptr;
    std::array<engine::Image*, 3> images{};  // Skinny, Fit, Fat
    std::array<engine::Button*, 3> buttons{};
    engine::Button& button(CharacterState s) const { return *buttons[static_cast<std::size_t>(s)]; }
    engine::Image& image(CharacterState s) const { return *images[static_cast<std::size_t>(s)]; }
  };

  ControlsFixture() {
    ResetProcessState();
    engine::AddPlatformModules(world());
  }
  ~ControlsFixture() override { ResetProcessState(); }

  engine::Canvas& canvas() {
    if (canvas_ == nullptr) canvas_ = &MakeCanvas();
    return *canvas_;
  }

  // The full-screen catcher: an image with the InputController on it, as the game UI has it.
  InputController& MakeInput(InputType type = InputType::LocalJoystick) {
    engine::AwakeBatch batch(world());
    engine::Image& catcher = MakeImage(canvas().transform(), "InputCatcher", {0, 0}, kScreen);
    auto& input = catcher.gameObject().AddComponent<InputController>();
    input.InputType = type;
    input._raycastCatcher = &catcher;
    return input;
  }

  // The panel above the catcher: its first child holds the three buttons side by side along the
  // bottom, each an image with a Button.
  Panel MakePanel() {
    engine::AwakeBatch batch(world());
    Panel p;
    engine::RectTransform& root = MakeRect(canvas().transform(), "TransformPanel", {0, 0}, {kScreen.x, 300});
    engine::RectTransform& group = MakeRect(root, "Buttons", {0, 0}, {kScreen.x, 300});
    p.group = &group.gameObject();
    const std::array<const char*, 3> names{"Skinny", "Fit", "Fat"};
    for (std::size_t i = 0; i < 3; ++i) {
      p.images[i] = &MakeImage(group, names[i], {360.0f * static_cast<float>(i), 0}, {360, 300});
      p.buttons[i] = &p.images[i]->gameObject().AddComponent<engine::Button>();
    }
    p.panel = &root.gameObject().AddComponent<TransformPanelBehaviour>();
    p.panel->_skinnyButtonImg = p.images[0];
    p.panel->_fitButtonImg = p.images[1];
    p.panel->_fatButtonImg = p.images[2];
    p.panel->_greenButtonImg = "ButtonGreen";
    p.panel->_blueButtonImg = "ButtonBlue";
    return p;
  }

  // The player's runner with a record per state (no mover: it stands where it is).
  PlayerController& MakePlayer(CharacterState state = CharacterState::Skinny) {
    engine::AwakeBatch batch(world());
    engine::GameObject& g = world().CreateGameObject("Player");
    g.SetTag("Player");
    auto& runner = g.AddComponent<PlayerController>();
    runner._characterDatas = {CharacterData{CharacterState::Skinny, 0, 0, 0.8f, 0.25f, 6},
                              CharacterData{CharacterState::Fit, 40, 20, 1.0f, 0.25f, 5},
                              CharacterData{CharacterState::Fat, 100, 60, 1.3f, 0.25f, 4}};
    runner._currentCharacterState = state;
    return runner;
  }

  // A trigger box of the track with a component of type T on it.
  template <class T>
  T& MakeTrackTrigger(const std::string& name, Vector3 at) {
    engine::AwakeBatch batch(world());
    engine::GameObject& g = world().CreateGameObject(name);
    g.transform().SetPosition(at);
    auto& box = g.AddComponent<engine::BoxCollider>();
    box.SetSize({4, 2, 1});
    box.SetIsTrigger(true);
    return g.AddComponent<T>();
  }
  // A kinematic ball appears inside the trigger; the physics reports the entry at the next
  // fixed step, which two frames always contain.
  void EnterTrigger(const engine::Component& trigger) {
    {
      engine::AwakeBatch batch(world());
      engine::GameObject& g = world().CreateGameObject("Visitor");
      g.transform().SetPosition(trigger.transform().position());
      g.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
      g.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
    }
    RunFrames(2);
  }

  // Pressed and released before the next frame, which sees it as pressed in that frame.
  void PressKey(engine::KeyCode key) {
    backend().Push(engine::PlatformEvent::KeyDown(key));
    backend().Push(engine::PlatformEvent::KeyUp(key));
    RunFrames(1);
  }

  // A display of the given dpi, so the drag threshold (dpi x 0.005 pixels) reads plainly.
  void SetDpi(float dpi) {
    backend().SetDisplay(engine::DisplayFacts{static_cast<int>(kScreen.x), static_cast<int>(kScreen.y), dpi, 60});
  }

  static void ResetProcessState() {
    TovanCoroutine::CoroutineController::ResetForTesting();
    TovanLog::TovLog::IsDebugModeOn = false;
    LevelBehaviour::ResetForTesting();
    TransformPanelBehaviour::ResetForTesting();
    InputController::ResetForTesting();
    TutorialBehaviour::ResetForTesting();
    SystemCursor::ResetForTesting();
#if RUNNER_CREATIVE_TOOLS
    CreativeController::ResetForTesting();
#endif
  }

 private:
  engine::Canvas* canvas_ = nullptr;
};

}  // namespace controls_test
