/*
 * Turns the UI's pointer callbacks into static events. OnBeginDrag starts a keyed wait, DragStep
 * sets _joystickEnabled once the pointer has moved far enough, and the end of the wait raises
 * DragBegin or, while inactive, stores the drag in _cachedEvent. A later DragStep that finds the
 * controller active raises the stored DragBegin before its own events. Toggle uses the same
 * records to resume a drag when input is turned on with the pointer held.
 */
#include "track/input_controller.h"

#include "foundation/coroutine_controller.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/device/screen.h"

using TovanCoroutine::CoroutineController;

// At 400 dpi this is 400 x 0.005 = 2 pixels.
float InputController::ThresholdPixels() { return engine::Screen::dpi() * InitialInputTreshold(); }

void InputController::Start() {
  _halfScreen = {static_cast<float>(engine::Screen::width()) * 0.5f, static_cast<float>(engine::Screen::height()) * 0.5f};
}

engine::Camera* InputController::MainCamera() {
  if (_mainCamera.Get() == nullptr) _mainCamera = engine::Camera::main();
  return _mainCamera.Get();
}

// Without a camera the yaw is 0, so drag directions are passed on unturned.
float InputController::CameraYaw() {
  const engine::Camera* camera = MainCamera();
  return camera != nullptr ? camera->transform().eulerAngles().y : 0.0f;
}

void InputController::OnPointerDown(const engine::PointerEventData& eventData) {
  if (_active) PointerDown.Invoke(eventData.position);
  // Set between the two events: a PointerDown handler still reads the old value, a Pressed handler
  // the new one.
  IsPressed = true;
  Pressed.Invoke(true);
}

void InputController::OnPointerUp(const engine::PointerEventData& /*eventData*/) {
  if (_active) PointerUp.Invoke();
  // Ends a wait still pending, so a press that never crossed the threshold leaves no routine
  // polling after its release.
  if (CoroutineController::IsCoroutineRunning(WaitJoystickCoroutineKey))
    CoroutineController::StopCoroutine(WaitJoystickCoroutineKey);
  IsPressed = false;
  Pressed.Invoke(false);
  _cachedEvent.reset();
}

void InputController::OnBeginDrag(const engine::PointerEventData& eventData) {
  _dragStart = eventData.position;
  currentDrag_ = eventData;
  // The routine and its callback may outlive this component: they reach it through a Ref.
  const engine::Ref<InputController> self(this);
  CoroutineController::StartCoroutine(WaitForJoystick(), WaitJoystickCoroutineKey, /*overrideIfExists=*/true,
                                      [self](bool aborted) {
                                        if (InputController* c = self.Get()) c->OnJoystickWaitFinished(aborted);
                                      });
}

engine::Routine InputController::WaitForJoystick() {
  const engine::Ref<InputController> self(this);
  for (;;) {
    const InputController* c = self.Get();
    if (c == nullptr || c->_joystickEnabled) co_return;
    co_yield engine::WaitForNextFrame{};
  }
}

void InputController::OnJoystickWaitFinished(bool aborted) {
  if (aborted) return;
  _idle = false;
  // Empty when OnEndDrag came first; there is then no press position to report.
  if (!currentDrag_) return;
  if (_active) {
    DragBegin.Invoke({currentDrag_->pressPosition.x, currentDrag_->pressPosition.y, 0});
    _lastBeginEvent = currentDrag_;
  } else {
    _cachedEvent = currentDrag_;
  }
}

void InputController::OnDrag(const engine::PointerEventData& eventData) {
  currentDrag_ = eventData;
  // Only the pointer that began the drag updates the replay record; another finger's moves leave
  // it alone.
  if (_lastBeginEvent && _lastBeginEvent->pointerId == eventData.pointerId) _lastBeginEvent = eventData;
  DragStep(eventData);
}

void InputController::DragStep(const engine::PointerEventData& eventData) {
  // Once set, the flag holds until the drag ends or Toggle runs, so moving back near the press
  // point does not interrupt the drag. With a threshold of 2 pixels, a move of exactly 2 is not
  // enough.
  if (!_joystickEnabled &&
      engine::Vector2::Distance(eventData.position, eventData.pressPosition) > ThresholdPixels())
    _joystickEnabled = true;
  if (InputType == ::InputType::ScaledScreenSpace) {
    const engine::Vector2 d = CalculateInputDirection(eventData);
    ScaledDragging.Invoke({d.x, d.y, 0});
    return;
  }
  if (InputType == ::InputType::LocalJoystick && !_joystickEnabled) return;
  const engine::Vector2 d = CalculateInputDirection(eventData);
  // Screen up becomes ground z: at yaw 0 a drag of (3, 4) gives (3, 0, 4).
  const engine::Vector3 world = engine::Quaternion::Euler(0, CameraYaw(), 0) * engine::Vector3(d.x, 0, d.y);
  if (!_active) return;
  // Raised ahead of Dragging so listeners get the beginning first; clearing the record keeps it to
  // one.
  if (_cachedEvent) {
    DragBegin.Invoke({eventData.pressPosition.x, eventData.pressPosition.y, 0});
    _cachedEvent.reset();
  }
  Dragging.Invoke(eventData.position, eventData.delta);
  DragInProgress.Invoke(world, {d.x, d.y, 0});
}

void InputController::OnEndDrag(const engine::PointerEventData& eventData) {
  // Cleared so the next drag has to cross the threshold again.
  _joystickEnabled = false;
  _idle = true;
  if (_active) {
    DragEnd.Invoke(eventData);
  } else {
    _cachedEvent.reset();
  }
  currentDrag_.reset();
}

// In LocalJoystick, a press at (200, 300) now at (230, 340) gives (30, 40). In ScreenSpace on a
// 1080 x 1920 screen, (640, 960) gives (100, 0), measured from the centre. In ScaledScreenSpace, x
// = 540 of 1080 gives 0.5.
engine::Vector2 InputController::CalculateInputDirection(const engine::PointerEventData& eventData) const {
  switch (InputType) {
    case ::InputType::LocalJoystick: return eventData.position - eventData.pressPosition;
    case ::InputType::ScreenSpace: return eventData.position - _halfScreen;
    case ::InputType::ScaledScreenSpace:
      return {eventData.position.x / static_cast<float>(engine::Screen::width()),
              eventData.position.y / static_cast<float>(engine::Screen::height())};
  }
  return eventData.position;
}

void InputController::Toggle(bool on) {
  _log.Info(on ? "on" : "off", "Toggle");
  _joystickEnabled = false;
  // Must precede the replay below, because DragStep raises no Dragging or DragInProgress while
  // this is false.
  _active = on;
  if (engine::Image* catcher = _raycastCatcher.Get()) catcher->gameObject().SetActive(on);
  if (on && IsPressed) {
    if (_lastBeginEvent) DragStep(*_lastBeginEvent);
    // Any record will do: the next drag step sees one and raises DragBegin first.
    _cachedEvent = engine::PointerEventData{};
  }
  if (CoroutineController::IsCoroutineRunning(WaitJoystickCoroutineKey))
    CoroutineController::StopCoroutine(WaitJoystickCoroutineKey);
}

void InputController::Reset() {
  IsPressed = false;
  // Raised even if nothing was held, so Pressed listeners end in the released state.
  Pressed.Invoke(false);
  Toggle(false);
}

void InputController::ResetForTesting() {
  IsPressed = false;
  Pressed.Clear();
  PointerDown.Clear();
  DragBegin.Clear();
  Dragging.Clear();
  ScaledDragging.Clear();
  DragInProgress.Clear();
  DragEnd.Clear();
  PointerUp.Clear();
}
