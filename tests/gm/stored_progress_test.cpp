// The stored form of pending progress: what it keeps, who can read it, and what becomes of a
// damaged one.

#include "gm/stored_progress.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gm/tov_gm_player_progress.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/progress_fixture.h"

namespace {

using engine::PlayerPrefs;
using testing_support::DeepArrays;
using testing_support::kAccepted;
using TovanGM::PlayerProgress;
using TovanGM::ProgressBatch;
using TovanGM::ProgressQueue;
using TovanGM::StoredProgress;
using TovanGM::TovGmPlayerProgress;

PlayerProgress Record(const std::string& name, int count, int duration, int status = 1) {
  PlayerProgress p;
  p.stepName = name;
  p.stepCount = count;
  p.stepDuration = duration;
  p.status = status;
  return p;
}

std::vector<std::string> Names(const std::vector<PlayerProgress>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.stepName);
  return names;
}

constexpr const char* kRecordA = R"({"stepName":"A","stepCount":1,"stepDuration":2,"status":1})";

TEST(StoredProgress, KeepsTheBatchApartAndThePreviousReaderStillSeesEveryRecord) {
  const ProgressBatch batch{TovanGM::NewBatchId(), {Record("A", 1, 2), Record("B", 1, 1, 0)}};
  ProgressQueue pending;
  pending.Merge(Record("A", 2, 5));  // the same merge key as a batch record
  pending.Merge(Record("C", 1, 4));
  const std::vector<PlayerProgress> unmerged = {Record("C", 1, 1), Record("D", 1, 3), Record("\"odd\"\n", 1, 1)};
  const std::string text = StoredProgress::Text(&batch, pending, unmerged);

  std::string error;
  const auto stored = StoredProgress::Parse(text, &error);
  ASSERT_TRUE(stored.has_value()) << error;
  ASSERT_TRUE(stored->batch.has_value());
  EXPECT_EQ(stored->batch->batchId, batch.batchId);
  EXPECT_EQ(Names(stored->batch->records), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(stored->pending.Keys(), (std::vector<std::string>{"A1", "C1", "D1", "\"odd\"\n1"}));
  EXPECT_EQ(stored->pending.Find("A1")->stepCount, 2);
  EXPECT_EQ(stored->pending.Find("C1")->stepCount, 2);
  EXPECT_EQ(stored->pending.Find("C1")->stepDuration, 5);

  // The previous version read this key as a plain dictionary: every record must still be there.
  const auto plain = TovGmPlayerProgress::ParseStoredDictionary(text, &error);
  ASSERT_TRUE(plain.has_value()) << error;
  EXPECT_EQ(plain->Count(), 7u);
  int total = 0;
  for (const auto& [key, record] : *plain) total += record.stepCount;
  EXPECT_EQ(total, 8);

  // Without a batch the text is exactly that plain dictionary.
  const auto none = StoredProgress::Parse(StoredProgress::Text(nullptr, pending), &error);
  ASSERT_TRUE(none.has_value()) << error;
  EXPECT_FALSE(none->batch.has_value());
  EXPECT_EQ(none->pending.Count(), 2u);
}

TEST(StoredProgress, UnreadableTextsAreRefusedWithTheReason) {
  const std::string id(32, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {"{", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"m_keys":["a"],"m_values":[]})", "differ in length"},
      {R"({"m_keys":["a"]})", "\"m_values\" is not an array"},
      {R"({"m_keys":[1],"m_values":[{}]})", "a key is not a text"},
      {R"({"m_keys":["a"],"m_values":[{"stepCount":"x"}]})", "not a progress record"},
      {R"({"m_keys":["a"],"m_values":[{"stepCount":1e20}]})", "not a progress record"},
      {R"({"m_keys":["a"],"m_values":[3]})", "not a progress record"},
      {R"({"m_keys":[],"m_values":[],"outstandingBatch":{"batchId":"x","count":0}})", "batch is damaged"},
      {R"({"m_keys":[],"m_values":[],"outstandingBatch":{"batchId":")" + id + R"(","count":1}})", "batch is damaged"},
      {R"({"m_keys":[],"m_values":[],"outstandingBatch":{"batchId":")" + id + R"(","count":-1}})", "batch is damaged"},
      {R"({"m_keys":[],"m_values":[],"outstandingBatch":[]})", "batch is damaged"},
      {R"({"m_keys":[],"m_values":[],"x":)" + DeepArrays(64) + "}", "nested deeper than 64 levels"},
      {DeepArrays(200'000), "nested deeper than 64 levels"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text.substr(0, 120));
    std::string error;
    EXPECT_FALSE(StoredProgress::Parse(text, &error).has_value());
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  // The dictionary reader of the running steps refuses deep text too, before parsing it.
  std::string error;
  EXPECT_FALSE(TovGmPlayerProgress::ParseStoredDictionary(DeepArrays(100'000), &error).has_value());
  EXPECT_EQ(error, "nested deeper than 64 levels");
}

TEST(StoredProgress, SalvageTakesEveryWellFormedRecordItCanFind) {
  ProgressQueue pending;
  for (const char* name : {"L001", "L002", "L003"}) pending.Merge(Record(name, 1, 3));
  const std::string whole = StoredProgress::Text(nullptr, pending);
  const std::string cut = whole.substr(0, whole.find("L003\",\"stepCount"));

  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {whole, {"L001", "L002", "L003"}},
      {cut, {"L001", "L002"}},
      // A lost quote turns what follows inside out for a reader that honours strings.
      {R"({"m_values":[{"stepName":"A,"stepCount":1},{"stepName":"B","stepCount":1,"stepDuration":3,"status":1}]})", {"B"}},
      {R"([{"stepName":"x{y}","stepCount":1,"stepDuration":1,"status":1}])", {"x{y}"}},
      {DeepArrays(100'000, kRecordA), {"A"}},
      {std::string(300'000, '{') + kRecordA + std::string(300'000, '}'), {"A"}},
      // Not records: no name, an empty one, members of the wrong type, no object at all.
      {R"([{"stepCount":1},{"stepName":"","stepCount":1},{"stepName":"N","stepCount":"one"},{"stepName":7}])", {}},
      {"\x01\xff garbage \"{", {}},
  };
  for (const auto& [text, names] : cases) {
    SCOPED_TRACE(text.substr(0, 120));
    EXPECT_EQ(Names(StoredProgress::Salvage(text)), names);
  }
  const auto records = StoredProgress::Salvage(cut);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Key(), "L0021");
  EXPECT_EQ(records[1].stepDuration, 3);
}

using DamagedProgressTest = testing_support::ProgressFixture;

TEST_F(DamagedProgressTest, ADamagedStoreIsKeptAsideAndItsReadableRecordsAreSent) {
  ProgressQueue pending;
  pending.Merge(Record("L001", 1, 3));
  pending.Merge(Record("L002", 2, 8));
  pending.Merge(Record("L003", 1, 1));
  const std::string whole = StoredProgress::Text(nullptr, pending);
  const std::string damaged = whole.substr(0, whole.find("L003\",\"stepCount")) + "\x07garbage";
  PlayerPrefs::SetInt("gmProgressGameStart", 1);
  PlayerPrefs::SetString("gmPlayerProgress", damaged);

  SetUpClient();
  EXPECT_EQ(log().CountContaining("Stored finished progress can NOT be read (not JSON); it is kept under "
                                  "\"gmPlayerProgressDamaged\""),
            1u);
  EXPECT_EQ(log().CountContaining("Salvaged 2 readable records from the damaged progress"), 1u);
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged"), damaged);
  ASSERT_TRUE(StoredProgress::Parse(PlayerPrefs::GetString("gmPlayerProgress")).has_value());

  InitializeOnline();
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(LastSent(), nlohmann::json::parse(R"([{"stepName":"L001","stepCount":1,"stepDuration":3,"status":1},)"
                                              R"({"stepName":"L002","stepCount":2,"stepDuration":8,"status":1}])"));
  AnswerProgress(200, kAccepted);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged"), damaged);  // kept for good
}

TEST_F(DamagedProgressTest, AKeptCopyIsNeverOverwritten) {
  PlayerPrefs::SetString("gmPlayerProgress", "{first");
  SetUpClient();
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged"), "{first");
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));  // nothing readable was in it

  // The same text again (the app was killed before the salvage was written): kept once.
  PlayerPrefs::SetString("gmPlayerProgress", "{first");
  Restart();
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgressDamaged2"));

  // Another damaged text goes beside the first.
  PlayerPrefs::SetString("gmPlayerProgress", "{second");
  Restart();
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged"), "{first");
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged2"), "{second");
  EXPECT_EQ(log().CountContaining("it is kept under \"gmPlayerProgressDamaged2\""), 1u);
}

TEST_F(DamagedProgressTest, DeeplyNestedStoredProgressIsRefusedUnreadKeptAndSalvaged) {
  const std::string deepFinished = DeepArrays(100'000, kRecordA);
  const std::string deepRunning = DeepArrays(100'000, R"({"stepName":"R","stepCount":0,"stepDuration":4,"status":0})");
  PlayerPrefs::SetInt("gmProgressGameStart", 1);
  PlayerPrefs::SetString("gmPlayerProgress", deepFinished);
  PlayerPrefs::SetString("gmNonFinalizedPlayerProgress", deepRunning);
  SetUpClient(/*persistent=*/true);
  EXPECT_EQ(log().CountContaining("Stored finished progress can NOT be read (nested deeper than 64 levels)"), 1u);
  EXPECT_EQ(log().CountContaining("Stored running progress can NOT be read (nested deeper than 64 levels); it is "
                                  "kept under \"gmNonFinalizedPlayerProgressDamaged\""),
            1u);
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged"), deepFinished);
  EXPECT_EQ(PlayerPrefs::GetString("gmNonFinalizedPlayerProgressDamaged"), deepRunning);
  ASSERT_TRUE(progress().NonFinalizedProgress().ContainsKey("R"));
  EXPECT_EQ(progress().NonFinalizedProgress().Find("R")->stepDuration, 4);
  EXPECT_TRUE(TovGmPlayerProgress::ParseStoredDictionary(PlayerPrefs::GetString("gmNonFinalizedPlayerProgress")));
  EXPECT_EQ(Pending(), (std::map<std::string, std::pair<int, int>>{{"A1", {1, 2}}}));
}

}  // namespace
