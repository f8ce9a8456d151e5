/*
 * Plays one level in a world until it ends or runs out of time, and gathers how the player and one
 * opponent fared. A run begins either by loading the UI and a level or by attaching to a level
 * already there; both ways put a listener on the runners, connect to the level signals and, if
 * asked, create the bot. The caller then steps the run frame by frame. Trigger entries add to the
 * tallies on the listeners, which are copied into the result once, when the level completes or a
 * time limit is hit.
 */
#include "track/autoplay_run.h"

#include <cstdio>
#include <utility>

#include "platform/physics/collider.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"
#include "track/char_controller.h"
#include "track/character_state_collision.h"
#include "track/enemy_controller.h"
#include "track/finish_line_behaviour.h"
#include "track/level_behaviour.h"
#include "track/level_loading.h"
#include "track/player_controller.h"
#include "track/wall_destruct_area.h"

std::string_view ToString(LevelEnding ending) {
  switch (ending) {
    case LevelEnding::Unfinished: return "unfinished";
    case LevelEnding::FinishLine: return "finish line";
    case LevelEnding::Fall: return "fall";
    case LevelEnding::WallFinale: return "wall finale";
    // Leaves the switch to share the final return with values outside the enum.
    case LevelEnding::Unknown: break;
  }
  return "unknown";
}

namespace {

// An area as the level names it: a prefab's part under the name of its placed instance.
std::string PlaceName(const engine::GameObject& object) {
  const engine::Transform* parent = object.transform().parent();
  return parent != nullptr ? parent->gameObject().name() + "/" + object.name() : object.name();
}

}  // namespace

// Climbs from the part until the grandparent is the level, so the name returned is that of the
// object two steps below it. With level > Areas > Gate > Trigger, the Trigger part first sees
// Areas as grandparent, moves up to Gate, and yields "Gate". If the parents run out first, or
// `level` is null, the part's own name is returned.
std::string AutoplayRun::PlacedName(const engine::GameObject& part, const engine::GameObject* level) {
  const engine::Transform* at = &part.transform();
  while (true) {
    const engine::Transform* parent = at->parent();
    const engine::Transform* grandparent = parent != nullptr ? parent->parent() : nullptr;
    if (grandparent == nullptr) return part.name();
    if (level != nullptr && &grandparent->gameObject() == level) return at->gameObject().name();
    at = parent;
  }
}

// Rides on a runner and hears the triggers it enters, as the areas do. A state-testing area is
// judged here the way the area judges it: the runner's state at entry against the demanded one.
class AutoplayRun::Watcher : public engine::Component {
 public:
  // Null until set after the component is added; entries heard before that are ignored.
  AutoplayRun* run = nullptr;
  RunnerTally tally;
  const char* who = "runner";
  bool isPlayer = false;

 protected:
  void OnTriggerEnter(engine::Collider& other) override {
    auto* runner = gameObject().GetComponent<CharController>();
    // Once the run is done its result has been copied, so later entries no longer count.
    if (run == nullptr || runner == nullptr || run->done_) return;
    engine::GameObject& object = other.gameObject();
    if (const auto* area = object.GetComponent<CharacterStateCollision>()) {
      const CharacterState state = runner->GetCurrentState();
      const bool passed = state == area->_needCharacterState;
      // Counts entries, not areas: a runner pushed back and entering again is judged and tallied
      // again.
      ++(passed ? tally.areasPassed : tally.areasFailed);
      if (!passed) tally.failedAreas.push_back(PlacedName(object, run->levelObject_.Get()));
      run->Note(std::string(who) + (passed ? " passed " : " failed ") + PlaceName(object) + " (needs " +
                std::string(ToString(area->_needCharacterState)) + ", was " + std::string(ToString(state)) + ")");
      if (isPlayer && run->playerArea_) run->playerArea_(area->_needCharacterState, passed);
    }
    // Not an else branch: one object may carry more than one of these components, and each is
    // checked on its own.
    if (const auto* finish = object.GetComponent<FinishLineBehaviour>()) {
      if (finish->_isFall) {
        if (!tally.fell) run->Note(std::string(who) + " fell off the track");
        tally.fell = true;
      } else {
        if (!tally.reachedFinish) run->Note(std::string(who) + " reached the finish line");
        tally.reachedFinish = true;
      }
    }
    // GetComponentInParent looks at the object itself first: the area's trigger or a wall of it.
    if (object.GetComponentInParent<WallDestructArea>() != nullptr) {
      // Several walls can report in turn; only the first entry is noted and calls back.
      if (!tally.reachedWallFinale) {
        run->Note(std::string(who) + " reached the wall finale");
        if (isPlayer && run->playerFinale_) run->playerFinale_();
      }
      tally.reachedWallFinale = true;
    }
  }
};

AutoplayRun::AutoplayRun(engine::World& world, AutoplayRunSettings settings)
    : world_(world), settings_(std::move(settings)) {}

AutoplayRun::~AutoplayRun() {
  // Both handlers capture this run, so they are disconnected before destroying objects could raise
  // a signal.
  completed_.Reset();
  raceStarted_.Reset();
  // Nothing of the run stays behind to call back into it.
  if (engine::GameObject* o = botObject_.Get()) world_.DestroyImmediate(o);
  if (engine::GameObject* o = levelObject_.Get(); o != nullptr && ownsLevel_) world_.DestroyImmediate(o);
  // An attached level stays in the world, so only the watchers come off its runners; they hold a
  // raw pointer to this run.
  if (!ownsLevel_) {
    for (engine::Ref<CharController>* runner : {&player_, &opponent_})
      if (CharController* r = runner->Get())
        if (auto* watcher = r->gameObject().GetComponent<Watcher>()) world_.DestroyImmediate(watcher);
  }
  for (engine::Ref<engine::GameObject>& root : ui_)
    if (engine::GameObject* o = root.Get()) world_.DestroyImmediate(o);
}

LevelBehaviour* AutoplayRun::level() const {
  engine::GameObject* object = levelObject_.Get();
  return object != nullptr ? object->GetComponent<LevelBehaviour>() : nullptr;
}

// On failure the UI already created is removed and `started_` stays false, so the call can be
// repeated.
bool AutoplayRun::Start(std::string& error) {
  if (started_) {
    error = "the run has already started";
    return false;
  }
  const engine::Resources::LoadResult ui = engine::Resources::TryLoad(settings_.uiTemplate);
  if (ui.value == nullptr) {
    error = ui.error;
    return false;
  }
  for (engine::GameObject* root : engine::InstantiateAll(*ui.value, nullptr, &world_)) ui_.emplace_back(root);
  const LevelLoadResult made = InstantiateLevel("Levels/Level_" + settings_.level, &world_);
  LevelBehaviour* level = made.level;
  if (level == nullptr) {
    error = made.error;
    for (engine::Ref<engine::GameObject>& root : ui_)
      if (engine::GameObject* o = root.Get()) world_.DestroyImmediate(o);
    ui_.clear();
    return false;
  }
  ownsLevel_ = true;
  // Connected before the level is initialised, so signals raised during that call are heard.
  Watch(*level);
  level->Initialize(nullptr);
  return true;
}

// Neither initialises the level nor takes ownership of it; does nothing once a run has started.
void AutoplayRun::Attach(LevelBehaviour& level) {
  if (started_) return;
  Watch(level);
}

void AutoplayRun::Watch(LevelBehaviour& level) {
  started_ = true;
  levelObject_ = &level.gameObject();
  AttachWatchers();
  completed_ = LevelBehaviour::Completed.Connect([this](bool won) { Finish(won); });
  raceStarted_ = LevelBehaviour::RaceStarted.Connect([this] {
    // Only the first race start sets the clock's origin.
    if (raceStartedAt_ < 0) raceStartedAt_ = world_.time().Now();
  });
  if (settings_.botPlays) {
    auto& botObject = world_.CreateGameObject("AutoplayBot");
    botObject_ = &botObject;
    auto& bot = botObject.AddComponent<AutoplayBot>();
    bot.Configure(settings_.bot);
    bot_ = &bot;
  }
  startedAt_ = world_.time().Now();
  realStartedAt_ = world_.time().UnscaledTime();
}

void AutoplayRun::AttachWatchers() {
  const auto watch = [this](CharController* runner, const char* who) -> RunnerTally* {
    if (runner == nullptr) return nullptr;
    auto& watcher = runner->gameObject().AddComponent<Watcher>();
    watcher.run = this;
    watcher.who = who;
    watcher.isPlayer = runner == player_.Get();
    return &watcher.tally;
  };
  auto* player = world_.FindObjectOfType<PlayerController>();
  // Must be set before `watch`, which compares against it to mark the player's watcher.
  player_ = player;
  watch(player, "player");
  const auto opponents = world_.FindObjectsOfType<EnemyController>();
  if (!opponents.empty()) {
    opponent_ = opponents.front();
    result_.hasOpponent = true;
    watch(opponents.front(), "opponent");
  }
}

// A runner that is gone gives an empty tally; one without a watcher still gets its position.
RunnerTally AutoplayRun::Tally(const CharController* runner) const {
  if (runner == nullptr) return {};
  RunnerTally tally;
  if (const auto* watcher = runner->gameObject().GetComponent<Watcher>()) tally = watcher->tally;
  tally.z = runner->transform().position().z;
  return tally;
}

void AutoplayRun::Step() {
  if (!started_ || done_) return;
  world_.Step();
  ++result_.frames;
  // The step may have completed the level through `Finish`; the time limit must not then overwrite
  // that result.
  if (done_) return;
  // Game time can be slowed or stopped (prompts, slow motion); real time bounds the run too.
  const double game = world_.time().Now() - (raceStartedAt_ >= 0 ? raceStartedAt_ : startedAt_);
  const double real = world_.time().UnscaledTime() - realStartedAt_;
  // Game time restarts when the race does: a run started at 2 s with a race from 5 s has used 7 s
  // at 12 s. Real time keeps counting from the run's start.
  if (game >= settings_.timeoutSeconds || real >= settings_.timeoutSeconds * kRealTimeoutFactor) {
    result_.gameSeconds = game;
    result_.player = Tally(player_.Get());
    result_.opponent = Tally(opponent_.Get());
    done_ = true;
    Note("unfinished after " + std::to_string(static_cast<int>(game)) + " s of game time");
  }
}

void AutoplayRun::Finish(bool won) {
  // The first ending stands; a completion after a timeout is ignored.
  if (done_) return;
  done_ = true;
  result_.finished = true;
  result_.won = won;
  result_.gameSeconds = world_.time().Now() - (raceStartedAt_ >= 0 ? raceStartedAt_ : startedAt_);
  result_.player = Tally(player_.Get());
  result_.opponent = Tally(opponent_.Get());
  const RunnerTally& p = result_.player;
  const RunnerTally& o = result_.opponent;
  // The order decides when several flags are set: the wall finale outranks a fall, and a fall
  // outranks the finish line. If the player falls while the opponent finishes, the ending is a
  // fall; an opponent's fall alone decides nothing.
  if (p.reachedWallFinale || o.reachedWallFinale) {
    result_.ending = LevelEnding::WallFinale;
  } else if (p.fell) {
    result_.ending = LevelEnding::Fall;
  } else if (p.reachedFinish || o.reachedFinish) {
    result_.ending = LevelEnding::FinishLine;
  } else {
    result_.ending = LevelEnding::Unknown;
  }
  Note(std::string(won ? "won" : "lost") + " by " + std::string(ToString(result_.ending)));
}

void AutoplayRun::Note(const std::string& line) const {
  if (!note_) return;
  char stamp[32];
  // Stamps count from the run's start until the race begins, then from the race start, so they can
  // drop back once.
  const double since = world_.time().Now() - (raceStartedAt_ >= 0 ? raceStartedAt_ : startedAt_);
  std::snprintf(stamp, sizeof stamp, "[%7.2f s] ", since);
  note_(stamp + line);
}
