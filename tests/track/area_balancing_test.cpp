// The balancing beam: shown only for the right state, lost for good on a wrong change, and the
// runner's gait and speed given back when it leaves.

#include <gtest/gtest.h>

#include <vector>

#include "tests/track/areas_fixture.h"
#include "track/character_balancing_area.h"

namespace areas_test {
namespace {

class BalancingBeam : public AreasFixture {
 protected:
  // The beam area from z 4 to 16 with two pieces, authored hidden.
  CharacterBalancingArea& Beam(CharacterState need) {
    auto& area = StateArea<CharacterBalancingArea>("Beam", 10, need, 12);
    for (int i = 0; i < 2; ++i) {
      engine::GameObject& piece = world().CreateGameObject("Piece");
      piece.SetActive(false);
      area._beamPieces.emplace_back(&piece);
      pieces.push_back(&piece);
    }
    return area;
  }
  [[nodiscard]] int Shown() const {
    int shown = 0;
    for (const engine::GameObject* piece : pieces) shown += piece->activeSelf() ? 1 : 0;
    return shown;
  }

  std::vector<engine::GameObject*> pieces;
};

TEST_F(BalancingBeam, TheRightStateShowsTheBeamAndWalksItSlowly) {
  Beam(CharacterState::Fit);
  auto& player = Player(0, CharacterState::Fit);
  StartRace();
  ASSERT_TRUE(RunTo(player, 5));
  EXPECT_EQ(Shown(), 2);
  EXPECT_EQ(Gait(player), AnimationController::IsCatwalkingHash);
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), 2.0f);
}

TEST_F(BalancingBeam, AWrongStateAtEntryLeavesItHiddenAndRunsOn) {
  Beam(CharacterState::Fit);
  auto& player = Player(0, CharacterState::Fat);
  StartRace();
  ASSERT_TRUE(RunTo(player, 5));
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(Gait(player), AnimationController::IsRunningHash);
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), kFatSpeed);
  EXPECT_TRUE(player._gameRunning);
}

TEST_F(BalancingBeam, AWrongChangeInsideHidesItForGood) {
  Beam(CharacterState::Skinny);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(RunTo(player, 5));
  ASSERT_EQ(Shown(), 2);
  player.ChangeState(CharacterState::Fat);
  EXPECT_EQ(Shown(), 0);
  player.ChangeState(CharacterState::Skinny);
  Step(5);
  EXPECT_EQ(Shown(), 0) << "changing back brought the beam back";
}

TEST_F(BalancingBeam, LeavingGivesBackTheRunAndTheCurrentStatesSpeed) {
  Beam(CharacterState::Skinny);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(RunTo(player, 5));
  player.ChangeState(CharacterState::Fit);  // inside: the beam goes, the speed is the Fit record's
  ASSERT_TRUE(RunTo(player, 17));
  Step();
  EXPECT_EQ(Gait(player), AnimationController::IsRunningHash);
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), kFitSpeed);
  EXPECT_EQ(player.StateChanged.Count(), 0u);
}

}  // namespace
}  // namespace areas_test
