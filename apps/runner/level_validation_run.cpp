/*
 * Plays one run of a level on simulated time, and lists a level's areas for the counters of such
 * runs. Both functions build a fresh world on a manual clock that stands in as the process clock
 * for the length of the call. The list from ListLevelAreas is meant to go into PlayValidationRun,
 * whose failure counters follow its order. Because both touch process-wide state, calls within one
 * process must not overlap.
 */
#include "apps/runner/level_validation_run.h"

#include <algorithm>
#include <map>
#include <utility>

#include "apps/runner/game_reset.h"
#include "platform/core/clock.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/prefs/player_prefs.h"
#include "platform/setup/platform_modules.h"
#include "track/autoplay_run.h"
#include "track/character_state_collision.h"
#include "track/enemy_controller.h"
#include "track/level_behaviour.h"
#include "track/level_loading.h"

namespace runner {
namespace {

// The clock moves by this fixed step per frame, so the length of a run in game time does not
// depend on how fast the machine plays it.
constexpr double kFrameSeconds = 1.0 / 60.0;

std::string LevelTemplate(const std::string& level) { return "Levels/Level_" + level; }

}  // namespace

// On failure returns false with the reason in error and areas left empty.
bool ListLevelAreas(const std::string& level, std::vector<std::string>& areas, std::string& error) {
  areas.clear();
  const engine::LogCapture quiet;  // the error is the caller's line, not the log's too
  engine::ManualClock clock;
  const engine::ScopedProcessClock processClock(clock);
  engine::World world(clock);
  engine::AddPlatformModules(world);
  const std::string path = LevelTemplate(level);
  const LevelLoadResult made = InstantiateLevel(path, &world);
  if (made.level == nullptr) {
    error = made.error;
    return false;
  }
  const engine::GameObject* root = &made.level->gameObject();
  // Where each placed area starts along the track: the front of its nearest trigger.
  std::map<std::string, float> starts;
  for (const CharacterStateCollision* area : world.FindObjectsOfType<CharacterStateCollision>(true)) {
    const std::string name = AutoplayRun::PlacedName(area->gameObject(), root);
    const float z = area->transform().position().z;
    // Triggers sharing a placed name become one area at their smallest z: 40 and then 35 are kept
    // as 35.
    const auto [it, added] = starts.emplace(name, z);
    if (!added) it->second = std::min(it->second, z);
  }
  std::vector<std::pair<float, std::string>> ordered;
  // Putting z first makes the sort follow the track; equal positions fall back to the name, so the
  // order is the same at each call.
  for (const auto& [name, z] : starts) ordered.emplace_back(z, name);
  std::sort(ordered.begin(), ordered.end());
  for (auto& [z, name] : ordered) areas.push_back(std::move(name));
  LevelBehaviour::ResetForTesting();
  return true;
}

ValidationOutcome PlayValidationRun(const ValidationRun& run, const std::string& level,
                                    const std::vector<std::string>& areas, double timeoutSeconds,
                                    const std::function<void(std::int64_t frames)>& everyFrame) {
  ValidationOutcome outcome;
  outcome.failed.assign(areas.size(), 0);
  // Nothing of the runs before reaches this one: not the game's singletons and static events,
  // nor the first-win preference (it hides tutorials).
  ResetGameState();
  engine::PlayerPrefs::DeleteAll();
  engine::ManualClock clock;
  // Declared after the clock and thus destroyed before it, so the process clock does not outlive
  // the object it refers to.
  const engine::ScopedProcessClock processClock(clock);
  engine::World world(clock);
  engine::AddPlatformModules(world);
  // Seeded before the level starts, so that random draws made while starting it follow the run's
  // seed too.
  engine::Random::InitState(run.gameSeed);
  {
    AutoplayRunSettings settings;
    settings.level = level;
    settings.bot.seed = run.botSeed;
    settings.bot.errorRate = static_cast<float>(run.errorRate);
    settings.timeoutSeconds = timeoutSeconds;
    AutoplayRun play(world, settings);
    // The outcome goes back with started false and the error set; Summarize leaves such a run out.
    if (!play.Start(outcome.error)) return outcome;
    outcome.started = true;
    // Before the first frame, so long before the tap that starts the race.
    for (EnemyController* opponent : world.FindObjectsOfType<EnemyController>(true))
      opponent->_IQ = static_cast<float>(run.iq);
    while (!play.Done()) {
      // Time moves before the step, so the first frame already sees 1/60 s gone by.
      clock.Advance(kFrameSeconds);
      play.Step();
      if (everyFrame) everyFrame(play.result().frames);
    }
    const AutoplayResult& result = play.result();
    // Stays false when the loop stopped without the level finishing, which the report counts as
    // stuck.
    outcome.ended = result.finished;
    outcome.won = result.won;
    outcome.opponentFinished =
        result.hasOpponent && (result.opponent.reachedFinish || result.opponent.reachedWallFinale);
    outcome.gameSeconds = result.gameSeconds;
    outcome.frames = result.frames;
    for (const std::string& name : result.player.failedAreas) {
      // Repeated names count each time: with areas A and B, failures B, B, C give counters 0 and 2
      // and one failure elsewhere.
      const auto it = std::find(areas.begin(), areas.end(), name);
      if (it == areas.end()) {
        ++outcome.failedElsewhere;
      } else {
        ++outcome.failed[static_cast<std::size_t>(it - areas.begin())];
      }
    }
  }
  LevelBehaviour::ResetForTesting();
  return outcome;
}

}  // namespace runner
