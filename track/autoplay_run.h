#pragma once
// AutoplayRun: one level played by the AutoplayBot in a world of the caller's, which owns the
// clock. Start instantiates the game's UI and the level "Levels/Level_" + name, starts the level
// (its tap tutorial) and adds the bot; each Step runs one frame and watches how the level goes,
// until the level raises Completed or the time-out passes.
//
//   engine::ManualClock clock;
//   engine::World world(clock);
//   engine::AddPlatformModules(world);
//   AutoplayRun run(world, {.level = "Meadow"});
//   std::string error;
//   if (!run.Start(error)) return fail(error);
//   while (!run.Done()) { clock.Advance(1.0 / 60); run.Step(); }
//   run.result().won ...
//
// What happened is watched from the outside, as a spectator would: a small watcher on each
// runner hears the triggers the runner enters and checks its body state at each state-testing
// area the way the area tests it (the areas themselves report nothing), and notes the finish,
// fall catcher or wall finale it reached. Templates are read with the registry Resources uses;
// the caller registers the platform's and the track's types in it first.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"
#include "track/autoplay_bot.h"

class CharController;
class LevelBehaviour;

enum class LevelEnding { Unfinished, FinishLine, Fall, WallFinale, Unknown };
[[nodiscard]] std::string_view ToString(LevelEnding ending);

// What one runner did.
struct RunnerTally {
  int areasPassed = 0;  // state-testing areas entered in the demanded state (each entry counts)
  int areasFailed = 0;  // entered in another state
  // For each failed entry, in order, the area as the level places it (see PlacedName).
  std::vector<std::string> failedAreas;
  bool reachedFinish = false;      // touched the finish line
  bool fell = false;               // touched a fall catcher
  bool reachedWallFinale = false;  // entered the wall finale
  float z = 0;                     // how far along the track it got, world units
};

struct AutoplayResult {
  bool finished = false;  // the level raised Completed
  bool won = false;
  LevelEnding ending = LevelEnding::Unfinished;
  double gameSeconds = 0;  // scaled seconds from the start of the race to the end (or the time-out)
  std::int64_t frames = 0;
  RunnerTally player;
  RunnerTally opponent;  // the first opponent; zeros when the level has none
  bool hasOpponent = false;
};

struct AutoplayRunSettings {
  std::string level;                           // "Levels/Level_" + level is loaded
  std::string uiTemplate = "Prefabs/GameUI";   // the game's UI (panel, input catcher, tutorials)
  AutoplayBotSettings bot;
  bool botPlays = true;                        // false: a person plays through the UI
  double timeoutSeconds = 300;                 // game seconds after which the run gives up
};

class AutoplayRun {
 public:
  AutoplayRun(engine::World& world, AutoplayRunSettings settings);
  ~AutoplayRun();
  AutoplayRun(const AutoplayRun&) = delete;
  AutoplayRun& operator=(const AutoplayRun&) = delete;

  // Builds the UI and the level and starts it. False with a line for the user (naming the file
  // and object when a template is broken); the world then holds nothing of this run.
  bool Start(std::string& error);
  // Watches (and with botPlays plays) a level someone else made and started, such as the game
  // flow's; the level and the UI stay theirs: the run removes only its watchers and bot.
  void Attach(LevelBehaviour& level);
  // Runs one frame (the caller advances the clock first) and takes note of what happened.
  void Step();
  [[nodiscard]] bool Done() const { return done_; }
  // The tap that starts the race has come.
  [[nodiscard]] bool RaceStarted() const { return raceStartedAt_ >= 0; }
  [[nodiscard]] const AutoplayResult& result() const { return result_; }
  [[nodiscard]] AutoplayBot* bot() const { return bot_.Get(); }
  [[nodiscard]] LevelBehaviour* level() const;

  // Lines of what happens as it happens (an area passed or failed, the end), with game time.
  void OnNote(std::function<void(const std::string&)> note) { note_ = std::move(note); }
  // Each state-testing area the player's runner enters: the state it demands and whether the
  // runner was in it.
  void OnPlayerArea(std::function<void(CharacterState needed, bool passed)> heard) { playerArea_ = std::move(heard); }
  // The player's runner entering the wall finale (which turns it Fat).
  void OnPlayerFinale(std::function<void()> heard) { playerFinale_ = std::move(heard); }

  // The name under which the level places the object a part belongs to: the ancestor two below
  // the level's root (root, lane, placed piece), "Jump at 20" for the trigger inside that jump;
  // the part's own name when it sits higher up or outside the level.
  [[nodiscard]] static std::string PlacedName(const engine::GameObject& part, const engine::GameObject* level);

 private:
  class Watcher;
  friend class Watcher;

  void Watch(LevelBehaviour& level);
  void AttachWatchers();
  void Finish(bool won);
  void Note(const std::string& line) const;
  [[nodiscard]] RunnerTally Tally(const CharController* runner) const;

  engine::World& world_;
  AutoplayRunSettings settings_;
  AutoplayResult result_;
  // Real seconds a run may last, per game second of the time-out, while game time is slowed.
  static constexpr double kRealTimeoutFactor = 10;

  std::vector<engine::Ref<engine::GameObject>> ui_;
  engine::Ref<engine::GameObject> levelObject_;
  engine::Ref<engine::GameObject> botObject_;
  engine::Ref<AutoplayBot> bot_;
  engine::Ref<CharController> player_;
  engine::Ref<CharController> opponent_;
  engine::ScopedSubscription completed_;
  engine::ScopedSubscription raceStarted_;
  double raceStartedAt_ = -1;  // game seconds; -1 until the tap
  double startedAt_ = 0;       // game seconds at Start
  double realStartedAt_ = 0;   // real seconds at Start
  bool started_ = false;
  bool ownsLevel_ = false;  // made by Start, so removed with the run
  bool done_ = false;
  std::function<void(const std::string&)> note_;
  std::function<void(CharacterState, bool)> playerArea_;
  std::function<void()> playerFinale_;
};
