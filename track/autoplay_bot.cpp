#include "track/autoplay_bot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/device/screen.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_input_module.h"
#include "track/char_controller.h"
#include "track/character_elevator_area.h"
#include "track/character_state_collision.h"
#include "track/input_controller.h"
#include "track/player_controller.h"
#include "track/tap_tutorial.h"
#include "track/transform_panel_behaviour.h"

namespace {

// Half the width and depth of a runner whose mover is switched off (mid-jump), in units.
constexpr float kRunnerHalfSize = 0.5f;

engine::geometry::Aabb RunnerBox(const CharController& runner) {
  if (const auto* mover = runner.gameObject().GetComponent<engine::CharacterController>();
      mover != nullptr && mover->isActiveAndEnabled()) {
    const engine::geometry::Aabb box = mover->bounds();
    if (box.min.x <= box.max.x) return box;
  }
  const engine::Vector3 p = runner.transform().position();
  return {{p.x - kRunnerHalfSize, p.y, p.z - kRunnerHalfSize}, {p.x + kRunnerHalfSize, p.y + 2, p.z + kRunnerHalfSize}};
}

// The area's volume as the physics places it; false when its trigger is not in play.
bool AreaBox(const CharacterStateCollision& area, engine::geometry::Aabb& box) {
  if (!area.isActiveAndEnabled()) return false;
  const auto* collider = area.gameObject().GetComponent<engine::Collider>();
  if (collider == nullptr || !collider->isActiveAndEnabled()) return false;
  box = collider->bounds();
  return box.min.x <= box.max.x;
}

bool SameLane(const engine::geometry::Aabb& runner, const engine::geometry::Aabb& area) {
  return runner.min.x <= area.max.x && runner.max.x >= area.min.x;
}


CharacterStateCollision* NearestAhead(const CharController& runner, float lookAhead,
                                      const std::vector<CharacterStateCollision*>& areas) {
  const engine::geometry::Aabb self = RunnerBox(runner);
  CharacterStateCollision* nearest = nullptr;
  float nearestGap = std::numeric_limits<float>::infinity();
  for (CharacterStateCollision* area : areas) {
    engine::geometry::Aabb box;
    if (!AreaBox(*area, box) || !SameLane(self, box)) continue;
    const float gap = box.min.z - self.max.z;
    if (gap <= 0 || gap > lookAhead || gap >= nearestGap) continue;
    nearest = area;
    nearestGap = gap;
  }
  return nearest;
}

bool OverlapsAny(const CharController& runner, const std::vector<CharacterStateCollision*>& areas) {
  const engine::geometry::Aabb self = RunnerBox(runner);
  for (CharacterStateCollision* area : areas) {
    engine::geometry::Aabb box;
    if (AreaBox(*area, box) && box.Overlaps(self)) return true;
  }
  return false;
}

}  // namespace

void AutoplayBot::Configure(const AutoplayBotSettings& settings) {
  settings_ = settings;
  const auto sound = [](float v, float fallback) { return std::isfinite(v) ? std::max(v, 0.0f) : fallback; };
  settings_.lookAheadDistance = sound(settings.lookAheadDistance, AutoplayBotSettings{}.lookAheadDistance);
  settings_.reactionTime = sound(settings.reactionTime, AutoplayBotSettings{}.reactionTime);
  settings_.tutorialReactionTime = sound(settings.tutorialReactionTime, AutoplayBotSettings{}.tutorialReactionTime);
  settings_.errorRate = std::isfinite(settings.errorRate) ? std::clamp(settings.errorRate, 0.0f, 1.0f) : 0.0f;
  random_.Seed(settings_.seed);
}

CharacterStateCollision* AutoplayBot::NextAreaAhead(const CharController& runner, float lookAhead) {
  return NearestAhead(runner, lookAhead, runner.world().FindObjectsOfType<CharacterStateCollision>());
}

bool AutoplayBot::InsideArea(const CharController& runner) {
  return OverlapsAny(runner, runner.world().FindObjectsOfType<CharacterStateCollision>());
}

// The areas of the scene, looked for again once a second (of real time): a level does not grow
// areas often, and searching every component every frame would cost more than the frame's play.
const std::vector<CharacterStateCollision*>& AutoplayBot::Areas() {
  const double now = world().time().UnscaledTime();
  if (areasFoundAt_ < 0 || now - areasFoundAt_ >= kAreaSearchSeconds) {
    areasFoundAt_ = now;
    areaRefs_.clear();
    for (CharacterStateCollision* area : world().FindObjectsOfType<CharacterStateCollision>())
      areaRefs_.emplace_back(area);
  }
  areas_.clear();
  for (const engine::Ref<CharacterStateCollision>& area : areaRefs_)
    if (CharacterStateCollision* a = area.Get()) areas_.push_back(a);
  return areas_;
}

void AutoplayBot::Update() {
  if (settings_.holdOff && settings_.holdOff()) return;
  PassTapTutorial();
  if (runner_.Get() == nullptr) runner_ = world().FindObjectOfType<PlayerController>();
  if (CharController* runner = runner_.Get()) Play(*runner);
}

// The hand of the tap tutorial asks for a touch anywhere: one tap where the full-screen catcher
// takes it, after the reaction time.
void AutoplayBot::PassTapTutorial() {
  if (tutorialTapped_) return;
  auto* tutorial = world().FindObjectOfType<TapTutorial>();
  auto* catcher = world().FindObjectOfType<InputController>();
  if (tutorial == nullptr || catcher == nullptr) {
    tutorialSeenAt_ = -1;
    return;
  }
  const double now = world().time().UnscaledTime();
  if (tutorialSeenAt_ < 0) tutorialSeenAt_ = now;
  if (now - tutorialSeenAt_ < settings_.tutorialReactionTime) return;
  const engine::Image* catcherImage = catcher->_raycastCatcher.Get();
  const engine::GameObject& catcherObject =
      catcherImage != nullptr ? catcherImage->gameObject() : catcher->gameObject();
  auto& input = world().Module<engine::UiInputModule>();
  // The screen's middle first, then a grid over it, for a hand or caption lying on the middle.
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  for (int i = 0; i < 25; ++i) {
    const int cell = (i + 12) % 25;
    const engine::Vector2 point{w * (0.1f + 0.2f * static_cast<float>(cell % 5)),
                                h * (0.1f + 0.2f * static_cast<float>(cell / 5))};
    const engine::Graphic* hit = input.Raycast(point);
    if (hit == nullptr || !IsWithin(hit->gameObject(), catcherObject)) continue;
    Tap(point);
    tutorialTapped_ = true;
    ++tutorialTaps_;
    return;
  }
}

void AutoplayBot::Play(CharController& runner) {
  const std::vector<CharacterStateCollision*>& areas = Areas();
  const double now = world().time().UnscaledTime();
  if (runner._isOnElevator && runner._currentElevator != nullptr) {
    HeldOnElevator(runner, *runner._currentElevator, now);
    return;
  }
  heldOn_.Reset();
  // Note when the runner is inside the area decided upon: if it comes out the way it went in (a
  // push-back), the area is ahead again and the bot decides once more, as a person who saw the
  // runner bounce off would.
  if (const CharacterStateCollision* decided = decided_.Get(); decided != nullptr && !enteredDecided_) {
    engine::geometry::Aabb box;
    if (AreaBox(*decided, box) && box.Overlaps(RunnerBox(runner))) enteredDecided_ = true;
  }
  CharacterStateCollision* ahead = NearestAhead(runner, settings_.lookAheadDistance, areas);
  if (ahead == nullptr) {
    // Whatever was seen is behind now: a decision not pressed in time is lost.
    seen_.Reset();
    pending_ = false;
    return;
  }
  if (seen_.Get() != ahead || (decided_.Get() == ahead && enteredDecided_)) {
    if (decided_.Get() == ahead && enteredDecided_) decided_.Reset();  // sent back out of it: decide again
    seen_ = ahead;
    seenAt_ = now;
    pending_ = false;
  }
  if (decided_.Get() != ahead) {
    if (now - seenAt_ < settings_.reactionTime) return;
    decided_ = ahead;
    enteredDecided_ = false;
    ++decisions_;
    pendingState_ = Decide(ahead->_needCharacterState, pendingWrong_);
    pending_ = pendingState_ != runner.GetCurrentState();
  }
  if (!pending_ || OverlapsAny(runner, areas)) return;
  if (PressButton(pendingState_, pendingWrong_)) pending_ = false;
}

// The elevator holds the runner until it takes the state the elevator demands. The runner stands
// still, so a press can drop it nowhere: after the reaction time the bot decides (and presses) as
// for an area ahead, and again every kHeldRetrySeconds while the runner is still held.
void AutoplayBot::HeldOnElevator(CharController& runner, CharacterElevatorArea& elevator, double now) {
  if (heldOn_.Get() != &elevator) {
    heldOn_ = &elevator;
    heldSince_ = now;
    heldDecidedAt_ = -1;
  }
  if (now - heldSince_ < settings_.reactionTime) return;
  if (heldDecidedAt_ >= 0 && now - heldDecidedAt_ < kHeldRetrySeconds) return;
  heldDecidedAt_ = now;
  ++decisions_;
  bool wrong = false;
  const CharacterState state = Decide(elevator.GetNeedState(), wrong);
  if (state != runner.GetCurrentState()) PressButton(state, wrong);
}

CharacterState AutoplayBot::Decide(CharacterState needed, bool& wrong) {
  // One draw per decision whatever the rate, so the same seed meets the same areas alike.
  const float draw = random_.Value();
  const int other = random_.Range(0, 2);
  wrong = settings_.errorRate >= 1.0f || draw < settings_.errorRate;
  if (!wrong) return needed;
  std::array<CharacterState, 2> others{};
  int n = 0;
  for (CharacterState s : {CharacterState::Skinny, CharacterState::Fit, CharacterState::Fat})
    if (s != needed) others[static_cast<std::size_t>(n++)] = s;
  return others[static_cast<std::size_t>(other)];
}

engine::Vector2 AutoplayBot::ScreenMiddle(const engine::RectTransform& rect) {
  const auto corners = rect.GetWorldCorners();
  return {(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
}

bool AutoplayBot::IsWithin(const engine::GameObject& object, const engine::GameObject& target) {
  for (const engine::Transform* t = &object.transform(); t != nullptr; t = t->parent())
    if (&t->gameObject() == &target) return true;
  return false;
}

engine::RectTransform* AutoplayBot::ButtonRect(const engine::World& world, CharacterState state) {
  return TransformPanelBehaviour::FindButtonRect(world, state);
}

void AutoplayBot::TapAt(engine::World& world, engine::Vector2 point,
                        const std::function<void(engine::Vector2)>& tap) {
  if (tap) {
    tap(point);
    return;
  }
  auto& input = world.Module<engine::UiInputModule>();
  input.QueuePointerDown(point);
  input.QueuePointerUp(point);
}

void AutoplayBot::Tap(engine::Vector2 point) { TapAt(world(), point, settings_.tap); }

bool AutoplayBot::PressButton(CharacterState state, bool wrong) {
  engine::RectTransform* rect = ButtonRect(world(), state);
  if (rect == nullptr || !rect->gameObject().activeInHierarchy()) return false;
  auto& input = world().Module<engine::UiInputModule>();
  const engine::Vector2 point = ScreenMiddle(*rect);
  const engine::Graphic* hit = input.Raycast(point);
  if (hit == nullptr || !IsWithin(hit->gameObject(), rect->gameObject())) return false;
  Tap(point);
  presses_.push_back(Press{world().time().FrameCount(), state, wrong, point});
  return true;
}
