#pragma once
// AutoplayBot: plays a level the way a person at the screen would. It looks down the player's
// lane for the next state-testing area (the nearest CharacterStateCollision whose volume starts
// in front of the runner, within the look-ahead), waits its reaction time, and presses the
// body-state button of the state that area demands, by a pointer press and release at the
// button's rectangle on screen, queued to the UI's pointer routing. It never calls the runner or
// the panel. While the tap tutorial shows it taps the screen once, which starts the run.
//
//   AutoplayBotSettings settings;
//   settings.seed = 7;
//   settings.errorRate = 1;  // "contrary": every decision presses a wrong button
//   auto& bot = world.CreateGameObject("AutoplayBot").AddComponent<AutoplayBot>();
//   bot.Configure(settings);
//   ...  // run frames; bot.presses() tells what it pressed and when
//
// One decision per approach: a wrong or late press is corrected only when the area shows the
// mistake, as a person would see it: an area that sends the runner back out (a push-back) is
// decided again once it is ahead again, and a runner held on an elevator gets a decision after
// the reaction time and another every two seconds while it is held (each one may err again). The
// bot does not press while its runner is inside an area (a change there can halt the runner or
// drop it off a beam), except on a holding elevator, so an area that comes into view then waits
// until the runner is clear of the one it is in. With a fixed seed and the same frames, the bot
// presses the same buttons at the same frames.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/core/ref.h"
#include "track/character_state.h"

class CharController;
class CharacterElevatorArea;
class CharacterStateCollision;

namespace engine {
class GameObject;
class RectTransform;
class World;
}  // namespace engine

struct AutoplayBotSettings {
  float lookAheadDistance = 14.0f;  // units along +Z from the runner's front to an area's start
  float reactionTime = 0.3f;        // seconds of real time from seeing an area to pressing
  float tutorialReactionTime = 0.3f;  // seconds of real time from the tap tutorial showing to the tap
  float errorRate = 0.0f;           // 0..1: the chance that a decision presses a wrong button
  std::uint32_t seed = 1;           // the bot's own generator; the game's draws are not touched
  // How a tap reaches the game: a press and a release at a screen point (pixels). Empty: queued
  // to the UI's pointer routing. The desktop window hands them to its own event queue instead,
  // so the bot's taps travel the path a person's clicks take.
  std::function<void(engine::Vector2 screenPoint)> tap;
  // While it answers true (something covers the game, such as a full-screen ad) the bot neither
  // looks nor presses.
  std::function<bool()> holdOff;
};

class AutoplayBot : public engine::Component {
 public:
  // One press of a body-state button.
  struct Press {
    std::int64_t frame = 0;      // the frame whose update queued it (delivered at the next frame)
    CharacterState state = CharacterState::Skinny;
    bool wrong = false;          // chosen as an error, not the state the area demands
    engine::Vector2 position;    // screen pixels where it pressed
  };

  // Settings are clamped: distances and times at least 0, the error rate to 0..1. Reseeds.
  void Configure(const AutoplayBotSettings& settings);
  [[nodiscard]] const AutoplayBotSettings& settings() const { return settings_; }

  [[nodiscard]] const std::vector<Press>& presses() const { return presses_; }
  // Taps given to pass the tap tutorial.
  [[nodiscard]] int tutorialTaps() const { return tutorialTaps_; }
  // Decisions made (one per area seen); some need no press (the runner is already right).
  [[nodiscard]] int decisions() const { return decisions_; }

  // The next area ahead of the runner in its lane within `lookAhead` units, or null: the one
  // whose volume starts nearest in front of the runner's front along +Z, among those whose
  // volume spans the runner's x across.
  [[nodiscard]] static CharacterStateCollision* NextAreaAhead(const CharController& runner, float lookAhead);
  // Whether the runner's volume overlaps any state-testing area now.
  [[nodiscard]] static bool InsideArea(const CharController& runner);
  // A press and release at a screen point through `tap`, or, when it is empty, queued to the
  // world's UI pointer routing.
  static void TapAt(engine::World& world, engine::Vector2 point, const std::function<void(engine::Vector2)>& tap);
  // Where a tap on a UI element lands: the middle of its rectangle, in screen pixels.
  [[nodiscard]] static engine::Vector2 ScreenMiddle(const engine::RectTransform& rect);
  // The object is `target` or lies under it (a raycast's hit belongs to the element tapped).
  [[nodiscard]] static bool IsWithin(const engine::GameObject& object, const engine::GameObject& target);
  // The rectangle of the body-state panel's button for the state, or null when there is none.
  [[nodiscard]] static engine::RectTransform* ButtonRect(const engine::World& world, CharacterState state);

 protected:
  void Update() override;

 private:
  static constexpr double kAreaSearchSeconds = 1.0;  // real seconds between searches for areas
  static constexpr double kHeldRetrySeconds = 2.0;   // real seconds between decisions while held

  const std::vector<CharacterStateCollision*>& Areas();
  void PassTapTutorial();
  void Play(CharController& runner);
  void HeldOnElevator(CharController& runner, CharacterElevatorArea& elevator, double now);
  [[nodiscard]] CharacterState Decide(CharacterState needed, bool& wrong);
  // Queues a press and release at the middle of the state's button; false when that button is
  // not on screen or something else is on top of it.
  bool PressButton(CharacterState state, bool wrong);
  void Tap(engine::Vector2 point);

  AutoplayBotSettings settings_;
  engine::RandomSource random_;
  std::vector<Press> presses_;
  int tutorialTaps_ = 0;
  int decisions_ = 0;
  bool tutorialTapped_ = false;
  double tutorialSeenAt_ = -1;                    // real seconds when the tap tutorial showed
  engine::Ref<CharController> runner_;             // the player's runner
  std::vector<engine::Ref<CharacterStateCollision>> areaRefs_;
  std::vector<CharacterStateCollision*> areas_;    // the live ones of areaRefs_, this frame
  double areasFoundAt_ = -1;                       // real seconds of the last search
  engine::Ref<CharacterStateCollision> seen_;     // the area being reacted to
  engine::Ref<CharacterStateCollision> decided_;  // the last area decided upon
  double seenAt_ = 0;                             // real seconds when `seen_` came into view
  bool pending_ = false;                          // a decision on `seen_` waits for the press
  CharacterState pendingState_ = CharacterState::Skinny;
  bool pendingWrong_ = false;
  bool enteredDecided_ = false;  // the runner has been inside `decided_` since deciding
  engine::Ref<CharacterElevatorArea> heldOn_;  // the elevator holding the runner
  double heldSince_ = 0;                        // real seconds when the hold began
  double heldDecidedAt_ = -1;                   // real seconds of the last decision while held
};
