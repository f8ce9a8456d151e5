// PlayerPrefs: the shared store. Calls before Open land in memory, with one warning.

#include "platform/prefs/player_prefs.h"

#include <gtest/gtest.h>

#include "tests/platform/prefs/prefs_fixture.h"

namespace {

using engine::LogType;
using engine::PlayerPrefs;

// Drives the process-wide PlayerPrefs calls through three states: before Open, with a file open,
// and after Close. The store is shared by the whole process, so the fixture closes it on both
// sides of a test, and separate stores from OpenDb check what really reached the file. Counting
// the warning below shows whether calls ran without an open store.
const char* const kNotOpen = "Preferences: no store is open; values are kept in memory only";

class PlayerPrefsTest : public prefs_test::PrefsFixture {
 protected:
  void SetUp() override {
    PrefsFixture::SetUp();
    PlayerPrefs::Close();  // no store left over from another test
  }
  void TearDown() override {
    // Closed before the base class removes the folder that holds the database file.
    PlayerPrefs::Close();
    PrefsFixture::TearDown();
  }
};

TEST_F(PlayerPrefsTest, CallsBeforeOpenWarnOnceAndKeepValuesInMemory) {
  PlayerPrefs::SetInt("coins", 5);
  PlayerPrefs::SetFloat("volume", 0.5f);
  PlayerPrefs::SetString("name", "runner");
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 5);
  EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.5f);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "runner");
  EXPECT_TRUE(PlayerPrefs::HasKey("coins"));
  PlayerPrefs::DeleteKey("coins");
  EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
  PlayerPrefs::Save();
  EXPECT_FALSE(PlayerPrefs::Store().IsPersistent());
  // The first call warns and the later ones stay silent; the total of one entry also rules out
  // messages of other kinds, from Save for example.
  EXPECT_EQ(log_.Count(LogType::Warning, kNotOpen), 1u);
  EXPECT_EQ(log_.Entries().size(), 1u);
}

TEST_F(PlayerPrefsTest, OpenStoreKeepsValuesOnDiskAndDropsTheMemoryOnes) {
  PlayerPrefs::SetInt("before open", 1);
  PlayerPrefs::Open(DbPath());
  EXPECT_TRUE(PlayerPrefs::Store().IsPersistent());
  EXPECT_EQ(PlayerPrefs::Store().Path(), DbPath());
  EXPECT_FALSE(PlayerPrefs::HasKey("before open"));
  PlayerPrefs::SetInt("coins", 250);
  PlayerPrefs::SetString("name", "runner");
  PlayerPrefs::SetFloat("volume", 0.75f);
  PlayerPrefs::DeleteKey("volume");

  // Opening again closes the first connection; the values are read back from the file.
  PlayerPrefs::Open(DbPath());
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 250);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "runner");
  EXPECT_FALSE(PlayerPrefs::HasKey("volume"));
  PlayerPrefs::Close();

  // PlayerPrefs is closed by now, so 250 can only come from the file.
  EXPECT_EQ(OpenDb()->GetInt("coins"), 250);
  EXPECT_EQ(log_.Count(LogType::Warning, kNotOpen), 1u);  // only the call before Open
  EXPECT_TRUE(log_.Messages(LogType::Error).empty());
}

TEST_F(PlayerPrefsTest, AfterCloseCallsGoToMemoryAndWarnAgain) {
  PlayerPrefs::Open(DbPath());
  PlayerPrefs::SetInt("coins", 9);
  PlayerPrefs::DeleteAll();
  PlayerPrefs::SetInt("level", 3);
  PlayerPrefs::Close();
  // No call has run without a store yet, and Close itself does not warn.
  EXPECT_EQ(log_.Count(LogType::Warning, kNotOpen), 0u);

  // The 3 in the file is out of reach after Close, and this lookup is the call that warns.
  EXPECT_FALSE(PlayerPrefs::HasKey("level"));
  PlayerPrefs::SetInt("level", 4);  // memory only
  EXPECT_EQ(PlayerPrefs::GetInt("level"), 4);
  EXPECT_EQ(log_.Count(LogType::Warning, kNotOpen), 1u);

  auto file = OpenDb();
  // The 4 stayed in memory. DeleteAll took coins with it, but level was written afterwards and
  // survives.
  EXPECT_EQ(file->GetInt("level"), 3);
  EXPECT_FALSE(file->HasKey("coins"));
}

}  // namespace
