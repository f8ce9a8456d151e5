// The praise word: a word of the list grows in, stays a second and shrinks away, calling back
// when it starts to grow and once it is gone; a new word cuts the previous one short.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/random.h"
#include "platform/ui/text.h"
#include "screens/success_words_element.h"
#include "tests/support/world_fixture.h"

namespace {

// Drives one SuccessWordsElement through time and reads back its text, active state, horizontal
// scale and callbacks. The constructor wires a text object to the element and runs a frame, so
// each test begins with a started element. The timing tests then call ShootRandomWord and advance
// in steps of 0.1 s, which places each check in a known phase of the word's life.
class SuccessWordsElementTest : public testing_support::WorldFixture {
 protected:
  SuccessWordsElementTest() {
    element = &world().CreateGameObject("Praise").AddComponent<SuccessWordsElement>();
    word = &world().CreateGameObject("Word").AddComponent<engine::Text>();
    word->transform().SetParent(&element->transform(), false);
    element->_successWord = word;
    RunFrames(1);  // the element starts
  }
  float Scale() const { return word->transform().localScale().x; }

  SuccessWordsElement* element = nullptr;
  engine::Text* word = nullptr;
};

TEST_F(SuccessWordsElementTest, AWordGrowsStaysAndShrinksAwayCallingBackAtItsStartAndEnd) {
  EXPECT_FALSE(word->gameObject().activeSelf()) << "hidden from the start";
  // The fixed seed makes the pick repeat from run to run, while the check below accepts any word
  // of the list.
  engine::Random::InitState(99);
  std::vector<std::string> calls;
  element->ShootRandomWord([&] { calls.push_back("start"); }, [&] { calls.push_back("complete"); });
  const std::vector<std::string> words{"Great", "Excellent", "Perfect", "Amazing", "VeryGood"};
  EXPECT_NE(std::find(words.begin(), words.end(), word->text()), words.end()) << word->text();
  EXPECT_TRUE(word->gameObject().activeSelf());
  EXPECT_EQ(Scale(), 0);

  RunFrames(1, 0.1);
  EXPECT_EQ(calls, std::vector<std::string>{"start"});
  RunFrames(2, 0.1);
  // 0.3 s after the shot the scale is past 1, and by 0.5 s it has settled back to 1.
  EXPECT_GT(Scale(), 1) << "the back ease overshoots";
  RunFrames(2, 0.1);
  EXPECT_NEAR(Scale(), 1, 1e-4);
  RunSeconds(1.0, 0.1);
  EXPECT_NEAR(Scale(), 1, 1e-4) << "it stays a second";
  // The waits now add up to about 2.05 s: 0.5 s growing, 1 s staying, and the rest for shrinking.
  RunSeconds(0.55, 0.1);
  EXPECT_EQ(Scale(), 0);
  EXPECT_FALSE(word->gameObject().activeSelf());
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "complete"}));
}

TEST_F(SuccessWordsElementTest, ANewWordCutsThePreviousOneShortWithoutItsEnd) {
  int firstEnded = 0, secondEnded = 0;
  element->ShootRandomWord({}, [&] { ++firstEnded; });
  RunSeconds(1.0, 0.1);  // grown, waiting to shrink
  element->ShootRandomWord({}, [&] { ++secondEnded; });
  EXPECT_EQ(Scale(), 0);
  RunSeconds(1.2, 0.1);
  // This is 2.2 s after the first shot, when the first word would already be gone, so a shrink
  // left running would show here as a smaller scale.
  EXPECT_NEAR(Scale(), 1, 1e-4) << "the first word's shrink was stopped";
  RunSeconds(1.0, 0.1);
  EXPECT_EQ(firstEnded, 0);
  EXPECT_EQ(secondEnded, 1);
}

TEST_F(SuccessWordsElementTest, AnEmptyListShowsNothingAndSaysSo) {
  element->_successWords.clear();
  bool called = false;
  element->ShootRandomWord([&] { called = true; }, [&] { called = true; });
  // Longer than a whole word takes, so a late callback would be caught too.
  RunSeconds(3);
  EXPECT_FALSE(called);
  EXPECT_FALSE(word->gameObject().activeSelf());
  EXPECT_EQ(log().CountContaining("there is no word to show"), 1u);
}

}  // namespace
