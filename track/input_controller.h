#pragma once
// InputController: the full-screen touch catcher. It sits on a UI image that takes every pointer
// event nothing above it takes, and turns presses, releases and drags into static events:
//
//   InputController::PointerDown.Connect([](engine::Vector2 at) { ... });   // pixels
//   InputController::DragInProgress.Connect([](engine::Vector3 world, engine::Vector3 screen) { ... });
//
// A drag raises nothing until the pointer has moved more than dpi x 0.005 pixels from where it
// went down (in LocalJoystick mode); the threshold is watched by a keyed routine
// ("WaitForJoystick") whose end raises DragBegin with the press position. While inactive
// (Toggle(false)) presses still set IsPressed and raise Pressed, and nothing else is raised.
// Positions are screen pixels, origin at the lower left, y up.

#include <optional>
#include <string>

#include "foundation/singleton_behaviour.h"
#include "foundation/tov_log.h"
#include "platform/camera/camera.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/routine/routine.h"
#include "platform/ui/image.h"
#include "platform/ui/pointer_handlers.h"
#include "track/input_type.h"

class InputController : public TovanUtils::SingletonBehaviour<InputController>,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IBeginDragHandler,
                        public engine::IDragHandler,
                        public engine::IEndDragHandler {
 public:
  static constexpr const char* WaitJoystickCoroutineKey = "WaitForJoystick";

  // Held down now (on the catcher, as the UI routes it).
  static inline bool IsPressed = false;
  // Every press (true) and release (false), active or not.
  static inline engine::Event<bool> Pressed;
  // The press position, pixels.
  static inline engine::Event<engine::Vector2> PointerDown;
  // The press position (pixels, z = 0), once a drag has passed the threshold.
  static inline engine::Event<engine::Vector3> DragBegin;
  // Position and movement since the last event, pixels.
  static inline engine::Event<engine::Vector2, engine::Vector2> Dragging;
  // ScaledScreenSpace only: the position as fractions of the screen (z = 0).
  static inline engine::Event<engine::Vector3> ScaledDragging;
  // The drag direction on the ground (x, 0, y turned by the main camera's yaw; world units as
  // pixels) and on the screen (pixels, z = 0).
  static inline engine::Event<engine::Vector3, engine::Vector3> DragInProgress;
  static inline engine::Event<const engine::PointerEventData&> DragEnd;
  static inline engine::Event<> PointerUp;

  // Fraction of the screen's dpi a pointer must move, in pixels, before a drag counts.
  [[nodiscard]] static float InitialInputTreshold() { return 0.005f; }
  // Pixels: dpi x InitialInputTreshold.
  [[nodiscard]] static float ThresholdPixels();

  // Events on or off; the catcher's object follows. Turning on while pressed replays the last
  // drag step and makes the next drag step raise DragBegin again.
  void Toggle(bool on);
  // Released and off.
  void Reset();
  // The drag as a direction for the InputType (pixels, or fractions of the screen).
  [[nodiscard]] engine::Vector2 CalculateInputDirection(const engine::PointerEventData& eventData) const;

  [[nodiscard]] bool Idle() const { return _idle; }
  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] bool joystickEnabled() const { return _joystickEnabled; }
  // The scene's main camera, taken on first use (null when there is none).
  [[nodiscard]] engine::Camera* MainCamera();

  void OnPointerDown(const engine::PointerEventData& eventData) override;
  void OnPointerUp(const engine::PointerEventData& eventData) override;
  void OnBeginDrag(const engine::PointerEventData& eventData) override;
  void OnDrag(const engine::PointerEventData& eventData) override;
  void OnEndDrag(const engine::PointerEventData& eventData) override;

  // IsPressed false and every static event without handlers (between test worlds).
  static void ResetForTesting();

  static void DescribeTemplate(engine::ComponentFields<InputController>& f) {
    f.Field("InputType", &InputController::InputType)
        .Field("_raycastCatcher", &InputController::_raycastCatcher)
        .Field("_mainCamera", &InputController::_mainCamera)
        .Field("_active", &InputController::_active);
  }

  ::InputType InputType = ::InputType::LocalJoystick;
  engine::Ref<engine::Image> _raycastCatcher;
  engine::Ref<engine::Camera> _mainCamera;
  bool _active = true;

 protected:
  void OnAwake() override {}
  void Start() override;

 private:
  // Waits a frame at a time until the drag has passed the threshold.
  engine::Routine WaitForJoystick();
  void OnJoystickWaitFinished(bool aborted);
  void DragStep(const engine::PointerEventData& eventData);
  [[nodiscard]] float CameraYaw();

  engine::Vector2 _dragStart;
  engine::Vector2 _halfScreen;
  bool _joystickEnabled = false;
  bool _idle = true;
  // Plain values here: the current drag's record is kept up to date with every move, so a
  // replay or a late DragBegin reads where the pointer is now.
  std::optional<engine::PointerEventData> _cachedEvent;
  std::optional<engine::PointerEventData> _lastBeginEvent;
  std::optional<engine::PointerEventData> currentDrag_;
  TovanLog::TovLog _log{"InputController", TovanLog::DebugLevels::Info};
};
