// The in-level prompts: a runner in the wrong state slows the game and sees a pulsing
// instruction until the demanded button is pressed; the right state removes the prompt; a won
// level hides them for good; without the instruction text only the slow motion remains.

#include <gtest/gtest.h>

#include "platform/prefs/player_prefs.h"
#include "tests/track/controls_fixture.h"
#include "track/tutorial_behaviour.h"

namespace controls_test {
namespace {

class TutorialPromptTest : public ControlsFixture {
 protected:
  // The button panel is built for every test, but the instruction text is not: the last test
  // relies on its absence.
  TutorialPromptTest() { panel = MakePanel(); }

  engine::Text& MakeInstruction() {
    engine::Text& text =
        MakeRect(canvas().transform(), "Instruction", {0, 1400}, {1080, 200}).gameObject().AddComponent<engine::Text>();
    // MakePrompt hands the prompt no pointer to this text, so the tag is what connects the two.
    text.gameObject().SetTag(TutorialBehaviour::kTutorialTextTag);
    // Keeps the text from catching clicks meant for the panel's buttons.
    text.SetRaycastTarget(false);
    return text;
  }
  TutorialBehaviour& MakePrompt(CharacterState need = CharacterState::Fat, float z = 20) {
    auto& prompt = MakeTrackTrigger<TutorialBehaviour>("Prompt", {0, 1, z});
    prompt._needCharacterState = need;
    prompt._timeScale = 0.2f;
    prompt._text = "Press FAT!";
    return prompt;
  }
  // EXPECT_FLOAT_EQ compares floats, so the clock's value is narrowed here once for all the tests.
  float TimeScale() { return static_cast<float>(world().time().TimeScale()); }

  Panel panel;
};

TEST_F(TutorialPromptTest, SlowsTheGameUntilTheDemandedButtonIsPressed) {
  engine::Text& instruction = MakeInstruction();
  PlayerController& runner = MakePlayer(CharacterState::Skinny);
  TutorialBehaviour& prompt = MakePrompt(CharacterState::Fat);
  RunFrames(1);

  EnterTrigger(prompt);
  EXPECT_FLOAT_EQ(TimeScale(), 0.2);
  EXPECT_EQ(instruction.text(), "Press FAT!");
  // At a time scale of 0.2 these 0.25 seconds are just 0.05 seconds of game time, so a pulse
  // driven by the game clock would have advanced by a fifth as much.
  RunSeconds(0.25);  // real time: the pulse goes on in the slowed game
  EXPECT_GT(instruction.transform().localScale().x, 1.05f);

  ASSERT_TRUE(Click(panel.button(CharacterState::Fit)));
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fit);
  EXPECT_FLOAT_EQ(TimeScale(), 0.2) << "another button keeps the slow motion";
  EXPECT_EQ(instruction.text(), "Press FAT!");
  EXPECT_TRUE(prompt.gameObject().activeSelf());

  ASSERT_TRUE(Click(panel.button(CharacterState::Fat)));
  EXPECT_FLOAT_EQ(TimeScale(), 1);
  EXPECT_EQ(instruction.text(), "");
  EXPECT_FALSE(prompt.gameObject().activeSelf());

  // A value that is neither 1 nor 0.2 serves as a marker: a prompt still listening to the button
  // would set the scale back to 1.
  SetTimeScale(0.5);
  ASSERT_TRUE(Click(panel.button(CharacterState::Fat)));
  EXPECT_FLOAT_EQ(TimeScale(), 0.5) << "a removed prompt listens no more";
}

TEST_F(TutorialPromptTest, ArrivingInTheDemandedStateShowsNothingAndRemovesThePrompt) {
  engine::Text& instruction = MakeInstruction();
  // Starting from stale text shows that the prompt clears it; a blank text would pass even if
  // nothing had been done.
  instruction.SetText("left over");
  MakePlayer(CharacterState::Fat);
  TutorialBehaviour& prompt = MakePrompt(CharacterState::Fat);
  RunFrames(1);

  EnterTrigger(prompt);
  EXPECT_FLOAT_EQ(TimeScale(), 1);
  EXPECT_EQ(instruction.text(), "");
  EXPECT_FALSE(prompt.gameObject().activeSelf());
}

TEST_F(TutorialPromptTest, PromptsShowOnlyUntilALevelHasBeenWon) {
  struct Case {
    int playedGame;
    bool shows;
  };
  engine::Text& instruction = MakeInstruction();
  MakePlayer(CharacterState::Skinny);
  float z = 20;
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.playedGame);
    // Set before the prompt is made, because the check after one frame already expects it to be
    // inactive when the value is 1, before anyone has entered.
    engine::PlayerPrefs::SetInt("PlayedGame", c.playedGame);
    // Apart from the last one, whose visitor is still there.
    TutorialBehaviour& prompt = MakePrompt(CharacterState::Fat, z += 10);
    RunFrames(1);
    EXPECT_EQ(prompt.gameObject().activeSelf(), c.shows);

    EnterTrigger(prompt);
    EXPECT_FLOAT_EQ(TimeScale(), c.shows ? 0.2f : 1.0f);
    EXPECT_EQ(instruction.text(), c.shows ? "Press FAT!" : "");

    // Pressing Fat ends the prompt of the first case. Skinny then puts the runner back in the
    // wrong state; without it the second case would arrive as Fat and show nothing for that
    // reason, whatever PlayedGame says.
    ASSERT_TRUE(Click(panel.button(CharacterState::Fat)));
    ASSERT_TRUE(Click(panel.button(CharacterState::Skinny)));
    engine::Destroy(&prompt.gameObject());
    RunFrames(1);
  }
}

TEST_F(TutorialPromptTest, WithoutTheInstructionTextOnlyTheSlowMotionRemains) {
  MakePlayer(CharacterState::Skinny);
  TutorialBehaviour& prompt = MakePrompt(CharacterState::Fat);
  RunFrames(1);

  EnterTrigger(prompt);
  // The missing text is reported when the prompt tries to show its instruction, and the slow
  // motion must set in all the same.
  EXPECT_EQ(log().Count(engine::LogType::Error, "Tutorial Text Null"), 1u);
  EXPECT_FLOAT_EQ(TimeScale(), 0.2);

  ASSERT_TRUE(Click(panel.button(CharacterState::Fat)));
  EXPECT_FLOAT_EQ(TimeScale(), 1);
  EXPECT_FALSE(prompt.gameObject().activeSelf());
  // The count covers the whole test: one error from entering and one from the press that removes
  // the prompt.
  EXPECT_EQ(log().Count(engine::LogType::Error, "Tutorial Text Null"), 2u) << "clearing it finds none either";
}

}  // namespace
}  // namespace controls_test
