/*
 * Follows the game flow by its start and end events and keeps one record per level attempt. A
 * start tells the previous record, opens a new one and attaches an AutoplayRun to the level; an
 * end fills in the result. Step drives the frame through that run, or through the world when there
 * is none, then notes the offered score and checks for a stall. The start and end handlers can
 * fire inside that frame, which decides how runs are replaced and destroyed.
 */
#include "apps/runner/game_play.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ads/ad_types.h"
#include "ads/tov_ad_controller.h"
#include "apps/runner/panel_bot.h"
#include "game/flow/game_content_types.h"
#include "game/flow/in_game_controller.h"
#include "game/player_data.h"
#include "navigation/nav.h"
#include "navigation/panel_manager.h"
#include "platform/core/game_object.h"
#include "screens/game_over_panel.h"
#include "track/level_behaviour.h"

namespace runner {

std::string ToLine(const LevelRecord& r) {
  std::string ads;
  for (const std::string& ad : r.ads) ads += (ads.empty() ? "" : ", ") + ad;
  // snprintf cuts an overlong line, such as one with many ads, to 511 characters instead of
  // overrunning the buffer.
  char line[512];
  if (!r.finished) {
    std::snprintf(line, sizeof line, "level %d: %s, unfinished, ads: %s, %.1f s", r.number, r.levelTemplate.c_str(),
                  ads.empty() ? "none" : ads.c_str(), r.seconds);
  } else {
    std::snprintf(line, sizeof line, "level %d: %s, %s, %d coins (score %d x%d), ads: %s, %.1f s", r.number,
                  r.levelTemplate.c_str(), r.won ? "won" : "lost", r.coins, r.score, r.multiplier,
                  ads.empty() ? "none" : ads.c_str(), r.seconds);
  }
  return line;
}

GamePlay::GamePlay(engine::World& world, GamePlaySettings settings, Say say)
    : world_(world), settings_(std::move(settings)), say_(std::move(say)) {
  gameStarted_ = InGameController::GameStarted.Connect([this] { OnGameStarted(); });
  gameEnded_ = InGameController::GameEnded.Connect([this](bool success) { OnGameEnded(success); });
  adStarted_ = TovanAd::TovAdController::AdStarted.Connect([this](TovanAd::AdFormat format) {
    if (!records_.empty()) records_.back().ads.push_back(TovanAd::ToString(format));
  });
  if (settings_.botPlays) {
    auto& object = world_.CreateGameObject("PanelBot");
    auto& bot = object.AddComponent<PanelBot>();
    // The XOR gives the panel bot a seed that differs from the configured one, yet the same
    // setting repeats the same game.
    bot.Configure({.seed = settings_.seed ^ 0x5bd1e995u,
                   .reactionTime = settings_.panelReactionTime,
                   .tap = settings_.tap,
                   .holdOff = settings_.holdOff});
    panelBot_ = &bot;
  }
}

GamePlay::~GamePlay() {
  // The runs go first, while the world and the bot's object still exist. The world must outlive
  // this object.
  run_.reset();
  finishedRun_.reset();
  if (PanelBot* bot = panelBot_.Get()) world_.DestroyImmediate(&bot->gameObject());
}

void GamePlay::Step() {
  // OnGameStarted may replace a run while that run's own Step is on the stack, so the old one is
  // parked and freed here, a frame later.
  finishedRun_.reset();
  if (run_ && !run_->Done()) {
    run_->Step();
    // `run_` is tested again because the step may have started a new attempt and left it null. A
    // run that is done without a finished result has timed out.
    if (run_ && run_->Done() && !run_->result().finished && !stuck_) {
      stuck_ = true;
      say_("runner: level " + std::to_string(records_.back().number) + " is still going after its time-out");
    }
  } else {
    world_.Step();
  }
  NoteOfferedScore();
  // The bot's game always moves on: an attempt starts or ends within minutes. One that does not
  // (something on screen the bot cannot get past) stops the run rather than spinning for ever.
  const double now = world_.time().UnscaledTime();
  // The negative start value means unset, so the stall time counts from the first step and not
  // from construction.
  if (lastProgressAt_ < 0) lastProgressAt_ = now;
  if (settings_.botPlays && !stuck_ && now - lastProgressAt_ > StallSeconds()) {
    stuck_ = true;
    say_("runner: the game made no progress for " + std::to_string(static_cast<int>(StallSeconds())) + " s" +
         (records_.empty() ? std::string(" (no level started)")
                           : " (level " + std::to_string(records_.back().number) + ")"));
  }
}

// Twice the level time-out, but at least 600 s: a time-out of 300 s gives 600, one of 400 s gives
// 800. A level's own time-out thus comes first.
double GamePlay::StallSeconds() const { return std::max(600.0, 2 * settings_.levelTimeoutSeconds); }

void GamePlay::NoteOfferedScore() {
  // Seen in the frame the panel opens, before any claim can multiply it.
  TovanNavigation::PanelManager* panels = TovanNavigation::Nav::Panel();
  auto* panel = panels != nullptr ? dynamic_cast<GameOverPanel*>(panels->ActiveView.Get()) : nullptr;
  // Each panel opening has its own parameters, so comparing them with the remembered ones takes
  // the score once per opening. The weak pointer keeps no closed panel's parameters alive, and
  // once expired it matches no new ones.
  if (panel == nullptr || panel->GameOverParams() == nullptr || panel->GameOverParams() == seenPanelParams_.lock() ||
      records_.empty())
    return;
  seenPanelParams_ = panel->GameOverParams();
  records_.back().score = panel->GameOverParams()->Score;
}

void GamePlay::OnGameStarted() {
  // The last attempt's ad (after its panel) has had its chance to start by now.
  if (!records_.empty()) Tell(records_.size() - 1);
  InGameController* inGame = InGameController::Instance();
  LevelRecord record;
  record.number = PlayerData::Instance().PlayerLevel();
  record.levelTemplate = inGame != nullptr ? inGame->GetLevelToLoad(record.number) : std::string();
  records_.push_back(std::move(record));
  ++levelsStarted_;
  lastProgressAt_ = world_.time().UnscaledTime();
  // A game that plays for hours keeps only its recent records.
  while (records_.size() > kKeptRecords && told_ > 0) {
    records_.pop_front();
    --told_;
  }
  coinsAtStart_ = PlayerData::Instance().CurrencyAmount();
  startedAt_ = world_.time().UnscaledTime();

  // Parks the old run even when no level follows; `run_` is then null and Step steps the world
  // itself.
  finishedRun_ = std::move(run_);
  LevelBehaviour* level = inGame != nullptr ? inGame->CurrentLevel() : nullptr;
  if (level == nullptr) return;
  AutoplayRunSettings settings;
  settings.botPlays = settings_.botPlays;
  // The count was already raised above, so seed 7 gives 8 for the first attempt and 9 for the
  // second.
  settings.bot.seed = settings_.seed + static_cast<std::uint32_t>(levelsStarted_);
  settings.bot.tap = settings_.tap;
  settings.bot.holdOff = settings_.holdOff;
  settings.bot.tutorialReactionTime = settings_.tutorialReactionTime;
  settings.bot.errorRate = settings_.errorRate;
  settings.timeoutSeconds = settings_.levelTimeoutSeconds;
  run_ = std::make_unique<AutoplayRun>(world_, settings);
  run_->Attach(*level);
  if (runStarted_) runStarted_(*run_);
}

void GamePlay::OnGameEnded(bool success) {
  if (records_.empty()) return;
  LevelRecord& record = records_.back();
  record.finished = true;
  record.won = success;
  record.coins = PlayerData::Instance().CurrencyAmount() - coinsAtStart_;
  // Integer division: an offer of 50 and a gain of 150 give 3. An offer of zero, or one never
  // noted, gives 0 and avoids dividing by zero.
  record.multiplier = record.score > 0 ? record.coins / record.score : 0;
  record.seconds = world_.time().UnscaledTime() - startedAt_;
  lastProgressAt_ = world_.time().UnscaledTime();
  ++levelsEnded_;
  if (success) ++levelsWon_;
}

void GamePlay::Finish() {
  // An attempt that is merely under way at the end (the player left on its tap screen) is no result.
  for (std::size_t i = told_; i < records_.size(); ++i)
    if (records_[i].finished || stuck_) Tell(i);
}

void GamePlay::Tell(std::size_t index) {
  if (index < told_ || index >= records_.size()) return;
  LevelRecord& record = records_[index];
  // `startedAt_` belongs to the newest attempt, so an unfinished record gets its time so far; a
  // finished one keeps the time set at its end.
  if (!record.finished) record.seconds = world_.time().UnscaledTime() - startedAt_;
  say_(ToLine(record));
  told_ = index + 1;
}

}  // namespace runner
