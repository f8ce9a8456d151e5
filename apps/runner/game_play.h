#pragma once
// GamePlay: the runner program's view of the game flow, and with the bot its player. For each
// level attempt the flow starts (InGameController::GameStarted) it watches the level (and lets the
// bot play it); on the game-over panel the bot claims: after a win it watches the rewarded video
// for the multiplier or declines, after a loss it retries. Each attempt becomes a record: number,
// template, result, coins, multiplier, ads shown and time, told as one line once the next attempt
// has started (so the ad after a level counts with it) or when the run ends.
//
//   runner::GamePlay play(world, {.botPlays = true, .seed = 7}, say);
//   while (play.levelsEnded() < 3) { clock.Advance(1.0 / 60); play.Step(); }
//   play.Finish();  // the last record's line

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"
#include "track/autoplay_run.h"

namespace runner {

class PanelBot;

struct LevelRecord {
  int number = 0;            // the player's level number of the attempt
  std::string levelTemplate; // "Levels/Level_" + name
  bool finished = false;     // the level ended (won or lost) and the player finished with its panel
  bool won = false;
  int score = 0;             // the coins the game-over panel offered
  int coins = 0;             // what the balance grew by
  int multiplier = 0;        // coins / score (1 when declined or lost)
  std::vector<std::string> ads;  // full-screen ads and banners that started, in order
  double seconds = 0;        // from the level's start to the end of its panel, seconds of the world's real time
};

[[nodiscard]] std::string ToLine(const LevelRecord& record);

struct GamePlaySettings {
  bool botPlays = false;
  std::uint32_t seed = 1;
  // How the bot's taps reach the game (the window's event queue); empty: the UI's pointer queue.
  std::function<void(engine::Vector2)> tap;
  // While it answers true (a full-screen ad on screen) the bot does nothing.
  std::function<bool()> holdOff;
  double levelTimeoutSeconds = 300;
  float panelReactionTime = 0.6f;     // real seconds before the bot claims on the game-over panel
  float tutorialReactionTime = 0.3f;  // real seconds before the bot taps to start a level
  float errorRate = 0;                // the share of the bot's decisions on the track that are wrong
};

class GamePlay {
 public:
  using Say = std::function<void(const std::string&)>;

  GamePlay(engine::World& world, GamePlaySettings settings, Say say);
  ~GamePlay();
  GamePlay(const GamePlay&) = delete;
  GamePlay& operator=(const GamePlay&) = delete;

  // One frame of the world (through the level's run while one is watched).
  void Step();
  // Tells the record still open, if any.
  void Finish();

  [[nodiscard]] int levelsStarted() const { return levelsStarted_; }
  // Attempts whose game-over panel the player has finished with.
  [[nodiscard]] int levelsEnded() const { return levelsEnded_; }
  [[nodiscard]] int levelsWon() const { return levelsWon_; }
  // The recent attempts, oldest first: the last kKeptRecords once their lines are told.
  [[nodiscard]] const std::deque<LevelRecord>& records() const { return records_; }
  static constexpr std::size_t kKeptRecords = 100;
  // The attempt being played; null between attempts.
  [[nodiscard]] AutoplayRun* run() const { return run_.get(); }
  // A level still going at its time-out, or with the bot no attempt starting or ending for
  // StallSeconds of the world's real time: the game cannot go on by itself.
  [[nodiscard]] bool Stuck() const { return stuck_; }
  [[nodiscard]] double StallSeconds() const;

  // Each attempt's run as it starts, for callers that follow the level (pictures, tuning).
  void OnRunStarted(std::function<void(AutoplayRun&)> heard) { runStarted_ = std::move(heard); }

 private:
  void OnGameStarted();
  void OnGameEnded(bool success);
  void Tell(std::size_t index);
  void NoteOfferedScore();

  engine::World& world_;
  GamePlaySettings settings_;
  Say say_;
  std::deque<LevelRecord> records_;
  std::size_t told_ = 0;  // of records_, those told
  int levelsStarted_ = 0;
  int levelsEnded_ = 0;
  int levelsWon_ = 0;
  int coinsAtStart_ = 0;
  double startedAt_ = 0;
  double lastProgressAt_ = -1;  // real seconds of the world at the last start or end of an attempt
  bool stuck_ = false;
  std::weak_ptr<const void> seenPanelParams_;  // the game-over panel opening whose score was noted
  std::unique_ptr<AutoplayRun> run_;
  std::unique_ptr<AutoplayRun> finishedRun_;  // removed outside the world's frame
  engine::Ref<PanelBot> panelBot_;
  std::function<void(AutoplayRun&)> runStarted_;
  engine::ScopedSubscription gameStarted_;
  engine::ScopedSubscription gameEnded_;
  engine::ScopedSubscription adStarted_;
  engine::ScopedSubscription panelOpening_;
};

}  // namespace runner
