/*
 * Checks which pictures LevelPictures asks for and when, on made-up times without a running game.
 * Most of the checks go through Play, which steps a Timeline frame by frame, reports the events of
 * that frame and then drains Due until it has no more names. Events have to be reported before Due
 * is asked, or a picture would be judged on the frame before. The finale, and the list of missing
 * pictures, are checked by calling the object directly.
 */
#include "apps/runner/level_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runner::LevelPictures;

// Frames of 1/60 s from t = 0, with the events of the level at their times; the names in the
// order they became due, with the frame's time.
struct Timeline {
  double levelStart = 0;
  std::vector<std::pair<double, CharacterState>> passes;  // areas passed
  std::vector<std::pair<double, CharacterState>> fails;   // areas failed
  // Far beyond the end of any run here, so by default the level never ends; gameOver does the same
  // for its panel.
  double levelEnd = 1e9;
  double gameOver = 1e9;  // the game-over panel opens
};

std::vector<std::pair<std::string, double>> Play(const Timeline& t, double until = 30) {
  LevelPictures pictures;
  std::vector<std::pair<std::string, double>> taken;
  // The time is worked out from the frame number and not summed up, so rounding errors don't pile
  // up over the frames.
  for (int frame = 0; frame * (1.0 / 60) < until; ++frame) {
    const double now = frame * (1.0 / 60);
    // Reported again on every frame from the start on, as is the game-over panel below. The first
    // call has to fix the moment: if later calls moved it, the delay would never run out.
    if (now >= t.levelStart) pictures.LevelStarted(now);
    // A window one frame long, so that each area is reported on a single frame.
    for (const auto& [at, state] : t.passes)
      if (now >= at && now < at + 1.0 / 60) pictures.AreaEntered(state, true, now);
    for (const auto& [at, state] : t.fails)
      if (now >= at && now < at + 1.0 / 60) pictures.AreaEntered(state, false, now);
    if (now >= t.gameOver) pictures.GameOverOpened(now);
    while (const auto name = pictures.Due(now, now >= t.levelEnd)) taken.emplace_back(*name, now);
  }
  return taken;
}

// Fat and Skinny are each passed twice, at 6 and 10 s and at 8 and 12 s, but only the first pass
// counts; the Fit area gives no picture.
TEST(LevelPictures, EachPictureComesOnceAfterItsMoment) {
  Timeline t;
  t.passes = {{4, CharacterState::Fit}, {6, CharacterState::Fat}, {8, CharacterState::Skinny},
              {10, CharacterState::Fat}, {12, CharacterState::Skinny}};
  t.levelEnd = 20;
  t.gameOver = 21;
  const auto taken = Play(t);
  ASSERT_EQ(taken.size(), 5u);
  const struct {
    const char* name;
    double after;
  } expected[] = {{"level_start", LevelPictures::kStartDelay},
                  {"level_fat", 6 + LevelPictures::kInsideDelay},
                  {"level_skinny", 8 + LevelPictures::kInsideDelay},
                  {"level_end", 20 + LevelPictures::kEndDelay},
                  {"game_over", 21 + LevelPictures::kGameOverDelay}};
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].first, expected[i].name);
    // Within one frame after its moment, never before.
    EXPECT_GE(taken[i].second, expected[i].after - 1e-9) << expected[i].name;
    EXPECT_LT(taken[i].second, expected[i].after + 1.0 / 60 + 1e-9) << expected[i].name;
  }
}

TEST(LevelPictures, AFailedAreaIsNoPictureAndAMissingMomentIsReported) {
  Timeline t;
  t.passes = {{5, CharacterState::Fat}};
  t.fails = {{3, CharacterState::Skinny}, {4, CharacterState::Fat}};
  t.levelEnd = 9;
  LevelPictures pictures;
  const auto taken = Play(t);
  std::vector<std::string> names;
  for (const auto& [name, at] : taken) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"level_start", "level_fat", "level_end"}));
  // The Fat picture is of the area passed at 5 s, not the one failed at 4 s.
  EXPECT_GE(taken[1].second, 5 + LevelPictures::kInsideDelay - 1e-9);

  // A fresh object that is told of a start, one Fat area and the level's end, but of no Skinny
  // area and no game-over panel.
  pictures.LevelStarted(0);
  pictures.AreaEntered(CharacterState::Fat, true, 1);
  for (const double now : {3.0, 5.0})
    while (pictures.Due(now, true)) {
    }
  EXPECT_FALSE(pictures.Complete());
  EXPECT_EQ(pictures.Missing(), (std::vector<std::string>{"level_skinny", "game_over"}));
}

TEST(LevelPictures, TheFinaleIsTheFatPictureWhenNoAreaWasPassedFatBeforeIt) {
  LevelPictures pictures;
  pictures.LevelStarted(0);
  pictures.FinaleEntered(10);
  pictures.AreaEntered(CharacterState::Fat, true, 10.1);  // the finale came first
  // Due hands out one name per call. Taking the start picture first leaves the finale as the only
  // one waiting for the checks below.
  EXPECT_EQ(pictures.Due(10 + LevelPictures::kStartDelay, false), "level_start");
  EXPECT_EQ(pictures.Due(10 + LevelPictures::kFinaleDelay - 0.01, false), std::nullopt);
  EXPECT_EQ(pictures.Due(10 + LevelPictures::kFinaleDelay, false), "level_fat");
  // The Fat picture is already taken, so the area passed just after the finale must not bring a
  // second one.
  EXPECT_EQ(pictures.Due(10.1 + LevelPictures::kInsideDelay, false), std::nullopt);

  // The other way round: the area passed at 3 s sets the moment, and the later finale doesn't move
  // it.
  LevelPictures earlier;
  earlier.AreaEntered(CharacterState::Fat, true, 3);
  earlier.FinaleEntered(10);
  EXPECT_EQ(earlier.Due(3 + LevelPictures::kInsideDelay, false), "level_fat");
}

}  // namespace
