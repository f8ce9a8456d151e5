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
using TovanGM::StoredBatch;
using TovanGM::StoredProgress;
using TovanGM::TovGmPlayerProgress;

using testing_support::ProgressRecord;

// Keeps the order and the duplicates, so a comparison with a list also checks the sequence of the
// records.
std::vector<std::string> Names(const std::vector<PlayerProgress>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.stepName);
  return names;
}

// A complete record that the deep texts below are wrapped around, to show that it can still be dug
// out.
constexpr const char* kRecordA = R"({"stepName":"A","stepCount":1,"stepDuration":2,"status":1})";

TEST(StoredProgress, TheBatchKeyNamesTheHeadOfItsGenerationAndThePlainReaderSeesEveryRecord) {
  const ProgressBatch batch{TovanGM::NewBatchId(), {ProgressRecord("A", 1, 2), ProgressRecord("B", 1, 1, 0)}};
  ProgressQueue pending;
  // A merge key is the step name followed by the status, so this record and the batch's A both
  // have "A1". They must stay apart all the same: the batch keeps its A with a count of 1, and the
  // pending A keeps its 2.
  pending.Merge(ProgressRecord("A", 2, 5));  // the same merge key as a batch record
  pending.Merge(ProgressRecord("C", 1, 4));
  // C comes here a second time, so reading has to add the two: count 1 + 1 = 2, duration 4 + 1 =
  // 5. The last name holds quotes and a line break, which must survive the escaping.
  const std::vector<PlayerProgress> unmerged = {ProgressRecord("C", 1, 1), ProgressRecord("D", 1, 3), ProgressRecord("\"odd\"\n", 1, 1)};
  const std::string text = StoredProgress::Text(&batch, pending, unmerged, /*generation=*/7);
  // The key carries no records, only the batch id, how many records at the head of the text belong
  // to the batch, and the generation of the text it was written for. Here that is the first two
  // records of generation 7.
  const StoredBatch key{batch.batchId, batch.records.size(), 7};
  const auto keyAgain = StoredBatch::Parse(key.Text());
  ASSERT_TRUE(keyAgain.has_value());
  EXPECT_EQ(keyAgain->batchId, key.batchId);
  EXPECT_EQ(keyAgain->count, 2u);
  EXPECT_EQ(keyAgain->generation, 7);

  std::string error;
  const auto stored = StoredProgress::Parse(text, &error, &*keyAgain);
  ASSERT_TRUE(stored.has_value()) << error;
  EXPECT_EQ(stored->generation, 7);
  EXPECT_EQ(stored->keyFit, StoredProgress::KeyFit::Fits);
  ASSERT_TRUE(stored->batch.has_value());
  EXPECT_EQ(stored->batch->batchId, batch.batchId);
  EXPECT_EQ(Names(stored->batch->records), (std::vector<std::string>{"A", "B"}));
  // B is missing here because it belongs to the batch alone. D and the odd name come from the
  // unmerged list and end up pending like the others.
  EXPECT_EQ(stored->pending.Keys(), (std::vector<std::string>{"A1", "C1", "D1", "\"odd\"\n1"}));
  EXPECT_EQ(stored->pending.Find("A1")->stepCount, 2);
  EXPECT_EQ(stored->pending.Find("C1")->stepCount, 2);
  EXPECT_EQ(stored->pending.Find("C1")->stepDuration, 5);
  EXPECT_FALSE(stored->exact);  // C came twice

  // A key of another generation, or one naming more records than there are, names nothing: every
  // record is pending.
  const std::pair<StoredBatch, StoredProgress::KeyFit> misfits[] = {
      {StoredBatch{batch.batchId, 2, 6}, StoredProgress::KeyFit::OtherGeneration},
      {StoredBatch{batch.batchId, 8, 7}, StoredProgress::KeyFit::TooManyRecords},
  };
  for (const auto& [misfit, fit] : misfits) {
    // The same text is read with a key that does not fit. Generation 6 is not the text's 7, and a
    // count of 8 is more than the 7 records it holds. Parsing still succeeds, and keyFit gives the
    // reason the key was not used.
    const auto all = StoredProgress::Parse(text, &error, &misfit);
    ASSERT_TRUE(all.has_value()) << error;
    EXPECT_EQ(all->keyFit, fit);
    EXPECT_FALSE(all->batch.has_value());
    // With no batch set apart, its A (1) merges with the pending A (2) to make 3. B joins as a key
    // of its own, so the keys are A, B, C, D and the odd name: 5.
    EXPECT_EQ(all->pending.Find("A1")->stepCount, 3);
    EXPECT_EQ(all->pending.Count(), 5u);
  }

  // A reader that knows only the plain dictionary still finds every record.
  const auto plain = TovGmPlayerProgress::ParseStoredDictionary(text, &error);
  ASSERT_TRUE(plain.has_value()) << error;
  // Two batch records, two pending ones and three unmerged ones make 7. The repeated A and C are
  // still listed separately, and the counts add up to 1 + 1 + 2 + 1 + 1 + 1 + 1 = 8.
  EXPECT_EQ(plain->Count(), 7u);
  int total = 0;
  for (const auto& [k, record] : *plain) total += record.stepCount;
  EXPECT_EQ(total, 8);

  // Without a batch nor repeated keys the text lists the pending records exactly.
  const auto none = StoredProgress::Parse(StoredProgress::Text(nullptr, pending), &error);
  ASSERT_TRUE(none.has_value()) << error;
  EXPECT_FALSE(none->batch.has_value());
  EXPECT_EQ(none->pending.Count(), 2u);
  EXPECT_TRUE(none->exact);
}

TEST(StoredProgress, UnreadableTextsAreRefusedWithTheReason) {
  // A well-formed batch id, so that the key cases using it get past the id check and fail on the
  // count or the generation instead.
  const std::string id(32, 'a');
  // The large generation is 2^62 + 1, one past the highest value accepted. The count of 1e20 is a
  // number but fits no integer field, so it is refused like a text. In the case with "x" the
  // enclosing object counts towards the depth as well, which takes 64 arrays over the limit.
  const std::pair<std::string, std::string> cases[] = {
      {"{", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"m_keys":["a"],"m_values":[]})", "differ in length"},
      {R"({"m_keys":["a"]})", "\"m_values\" is not an array"},
      {R"({"m_keys":[1],"m_values":[{}]})", "a key is not a text"},
      {R"({"m_keys":["a"],"m_values":[{"stepCount":"x"}]})", "not a progress record"},
      {R"({"m_keys":["a"],"m_values":[{"stepCount":1e20}]})", "not a progress record"},
      {R"({"m_keys":["a"],"m_values":[3]})", "not a progress record"},
      {R"({"m_keys":[],"m_values":[],"generation":-1})", "generation is damaged"},
      {R"({"m_keys":[],"m_values":[],"generation":"2"})", "generation is damaged"},
      {R"({"m_keys":[],"m_values":[],"generation":1.5})", "generation is damaged"},
      {R"({"m_keys":[],"m_values":[],"generation":4611686018427387905})", "generation is damaged"},
      {R"({"m_keys":[],"m_values":[],"x":)" + DeepArrays(64) + "}", "nested deeper than 64 levels"},
      {DeepArrays(200'000), "nested deeper than 64 levels"},
  };
  for (const auto& [text, reason] : cases) {
    // The deep texts run to hundreds of thousands of characters, so the trace shows only the
    // beginning.
    SCOPED_TRACE(text.substr(0, 120));
    std::string error;
    EXPECT_FALSE(StoredProgress::Parse(text, &error).has_value());
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  // The key has its own reader with its own reasons. A batch of no records is refused, so the
  // count starts at 1, while a generation of 0 is valid. A missing member gets the same message as
  // one out of range.
  const std::pair<std::string, std::string> keys[] = {
      {"{", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"count":1,"generation":0})", "\"batchId\" is not a batch id"},
      {R"({"batchId":"x","count":1,"generation":0})", "\"batchId\" is not a batch id"},
      {R"({"batchId":")" + id + R"(","count":0,"generation":0})", "\"count\" is not a whole number of at least 1"},
      {R"({"batchId":")" + id + R"(","count":"1","generation":0})", "\"count\" is not a whole number of at least 1"},
      {R"({"batchId":")" + id + R"(","count":1})", "\"generation\" is not a whole number from 0 to 2^62"},
      {R"({"batchId":")" + id + R"(","count":1,"generation":-2})", "\"generation\" is not a whole number from 0 to 2^62"},
      {R"({"batchId":")" + id + R"(","count":1,"generation":1e30})", "\"generation\" is not a whole number from 0 to 2^62"},
      {R"({"batchId":")" + id + R"(","count":1,"generation":4611686018427387905})",
       "\"generation\" is not a whole number from 0 to 2^62"},
      {DeepArrays(100'000), "nested deeper than 64 levels"},
  };
  for (const auto& [text, reason] : keys) {
    SCOPED_TRACE(text.substr(0, 120));
    std::string error;
    EXPECT_FALSE(StoredBatch::Parse(text, &error).has_value());
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  // The dictionary reader of the running steps refuses deep text too, before parsing it.
  std::string error;
  // This goes through the plain reader, which has to apply the same limit on its own.
  EXPECT_FALSE(TovGmPlayerProgress::ParseStoredDictionary(DeepArrays(100'000), &error).has_value());
  EXPECT_EQ(error, "nested deeper than 64 levels");
}

TEST(StoredProgress, SalvageTakesEveryWellFormedRecordItCanFind) {
  ProgressQueue pending;
  for (const char* name : {"L001", "L002", "L003"}) pending.Merge(ProgressRecord(name, 1, 3));
  const std::string whole = StoredProgress::Text(nullptr, pending);
  // Cuts the text inside the third record, just before its name. The search includes the text that
  // follows the name, so it finds the record and not the entry in the key list, which reads
  // "L0031". Two whole records remain, followed by an unclosed string.
  const std::string cut = whole.substr(0, whole.find("L003\",\"stepCount"));

  // Salvage looks for complete records anywhere in the text and does not need the text around them
  // to be valid. Braces inside a name must not end a record early, as "x{y}" shows, and the depth
  // limit of Parse does not apply: a record below 100,000 arrays or 300,000 open braces is still
  // found. An empty list, not an error, is the answer when nothing fits.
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
  // The names alone would not show whether the other members came through, so the second record is
  // checked in detail. Its key is "L002" followed by status 1.
  const auto records = StoredProgress::Salvage(cut);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Key(), "L0021");
  EXPECT_EQ(records[1].stepDuration, 3);
}

using DamagedProgressTest = testing_support::ProgressFixture;

TEST_F(DamagedProgressTest, ADamagedStoreIsKeptAsideAndItsReadableRecordsAreSent) {
  ProgressQueue pending;
  pending.Merge(ProgressRecord("L001", 1, 3));
  pending.Merge(ProgressRecord("L002", 2, 8));
  pending.Merge(ProgressRecord("L003", 1, 1));
  const std::string whole = StoredProgress::Text(nullptr, pending);
  // The same cut as in the salvage test, with a control character and stray text added, so that
  // L001 and L002 are complete and L003 is lost.
  const std::string damaged = whole.substr(0, whole.find("L003\",\"stepCount")) + "\x07garbage";
  PlayerPrefs::SetInt("gmProgressGameStart", 1);
  // This has to be stored before SetUpClient, because the client reads the store and salvages it
  // while it is being set up.
  PlayerPrefs::SetString("gmPlayerProgress", damaged);

  SetUpClient();
  EXPECT_EQ(log().CountContaining("Stored finished progress can NOT be read (not JSON); it is kept under "
                                  "\"gmPlayerProgressDamaged\""),
            1u);
  EXPECT_EQ(log().CountContaining("Salvaged 2 readable records from the damaged progress"), 1u);
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged"), damaged);
  // The salvaged records have already replaced the damaged text under the usual key, before
  // anything is sent. If the app ended at this point, the next start would find a readable store.
  ASSERT_TRUE(StoredProgress::Parse(PlayerPrefs::GetString("gmPlayerProgress")).has_value());

  InitializeOnline();
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  // Only the two whole records go out, with their counts and durations unchanged.
  EXPECT_EQ(LastSent(), nlohmann::json::parse(R"([{"stepName":"L001","stepCount":1,"stepDuration":3,"status":1},)"
                                              R"({"stepName":"L002","stepCount":2,"stepDuration":8,"status":1}])"));
  AnswerProgress(200, kAccepted);
  // The usual key goes away once the server has accepted the records, while the damaged copy
  // stays.
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged"), damaged);  // kept for good
}

TEST_F(DamagedProgressTest, AKeptCopyIsNeverOverwritten) {
  // An unclosed object without a single record in it: there is something to keep aside but nothing
  // to salvage.
  PlayerPrefs::SetString("gmPlayerProgress", "{first");
  SetUpClient();
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged"), "{first");
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));  // nothing readable was in it

  // The same text again (the app was killed before the salvage was written): kept once.
  PlayerPrefs::SetString("gmPlayerProgress", "{first");
  Restart();
  // The text is compared with the copy already kept, so an identical one does not take up a second
  // key.
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgressDamaged2"));

  // Another damaged text goes beside the first.
  PlayerPrefs::SetString("gmPlayerProgress", "{second");
  Restart();
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged"), "{first");
  // A different text gets the next free key, made by adding a number to the name, and the first
  // copy stays as it was.
  EXPECT_EQ(PlayerPrefs::GetString("gmPlayerProgressDamaged2"), "{second");
  EXPECT_EQ(log().CountContaining("it is kept under \"gmPlayerProgressDamaged2\""), 1u);
}

TEST_F(DamagedProgressTest, DeeplyNestedStoredProgressIsRefusedUnreadKeptAndSalvaged) {
  // The finished and the running steps are stored under separate keys, and each store is refused,
  // kept and salvaged on its own. One holds the finished step A, the other the running step R.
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
  // The running steps were written back in a form that the plain reader accepts, so the next start
  // does not meet the deep text again.
  EXPECT_TRUE(TovGmPlayerProgress::ParseStoredDictionary(PlayerPrefs::GetString("gmNonFinalizedPlayerProgress")));
  // The map gives count and duration by merge key. R is not in it, since a running step is not
  // pending until it is finished.
  EXPECT_EQ(Pending(), (std::map<std::string, std::pair<int, int>>{{"A1", {1, 2}}}));
}

// What a start makes of the stored batch key: the batch it names is sent under its id; a key that
// names no records of the text beside it is deleted before anything is sent, and those records go
// as a new batch.
TEST_F(DamagedProgressTest, ABatchKeyIsTrustedOnlyWhereItNamesTheHeadOfItsGeneration) {
  // This id is used in the stored keys only, so finding it in a request shows that the stored
  // batch was taken up. A new batch gets a different one.
  const std::string id(32, 'e');
  const std::string text = R"({"m_keys":["A1","B1"],"m_values":[{"stepName":"A","stepCount":1,"stepDuration":2,"status":1},)"
                           R"({"stepName":"B","stepCount":1,"stepDuration":1,"status":1}],"generation":4})";
  // Builds the stored key for this id. The text above is generation 4 and holds two records, so a
  // key fits only with generation 4 and a count of 1 or 2.
  const auto key = [&id](std::size_t count, int generation) { return StoredBatch{id, count, generation}.Text(); };
  struct Case {
    const char* name;
    std::string text;
    std::string key;  // empty: none stored
    bool sentUnderTheKey;
    std::vector<std::string> firstBatch;
    const char* errorLine;  // empty: none
  };
  // The fitting key names just the first of the two records, so A goes alone under the stored id
  // and B has to follow in a second batch. In the other cases no record belongs to a batch, so A
  // and B go together under a new id. A key of an earlier generation is dropped with no error line
  // expected, while the other two misfits are logged.
  const Case cases[] = {
      {"a fitting key", text, key(1, 4), true, {"A"}, ""},
      {"a key of an earlier generation", text, key(1, 3), false, {"A", "B"}, ""},
      {"a key naming too many records", text, key(3, 4), false, {"A", "B"},
       "The stored progress batch names 3 records and the stored progress has fewer"},
      {"a damaged key", text, R"({"batchId":")" + id + R"(","count":1)", false, {"A", "B"},
       "The stored progress batch can NOT be read (not JSON); it is kept under \"gmPlayerProgressBatchDamaged\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The values of the case before must go, the kept copy included, or a damaged key could be
    // compared with an older copy.
    for (const char* k : {"gmPlayerProgress", "gmPlayerProgressBatch", "gmPlayerProgressBatchDamaged"})
      PlayerPrefs::DeleteKey(k);
    PlayerPrefs::SetInt("gmProgressGameStart", 1);
    PlayerPrefs::SetString("gmPlayerProgress", c.text);
    if (!c.key.empty()) PlayerPrefs::SetString("gmPlayerProgressBatch", c.key);
    *http = testing_support::ScriptedTransport();
    // Cleared before the restart, so that the count of 1 below covers this start only.
    log().Clear();
    Restart();
    if (*c.errorLine != '\0') {
      EXPECT_EQ(log().CountContaining(c.errorLine), 1u);
    }
    // Before anything is sent the store says what this start believes.
    ASSERT_EQ(progress().OutstandingBatch().has_value(), c.sentUnderTheKey);
    // A batch taken up keeps its key in the store, so that another restart before the answer would
    // send it under the same id again.
    if (c.sentUnderTheKey) {
      const auto stored = StoredBatch::Parse(PlayerPrefs::GetString("gmPlayerProgressBatch"));
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->batchId, id);
    } else {
      EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgressBatch"));
    }
    InitializeOnline();
    RunFrames(1);
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(StepNames(LastSent()), c.firstBatch);
    // Compares two truth values: the stored id must appear in the request when the key fits, and
    // must not appear when it does not.
    EXPECT_EQ(sends().back()->field("batchId") == id, c.sentUnderTheKey);
    AnswerProgress(200, kAccepted);
    RunFrames(3);
    // Only the fitting key leaves a record behind. B waits until the batch with A has been
    // accepted and is then sent without a further call.
    if (c.firstBatch.size() == 1) {
      ASSERT_EQ(sends().size(), 2u);
      EXPECT_EQ(StepNames(LastSent()), std::vector<std::string>{"B"});
      AnswerProgress(200, kAccepted);
    }
    EXPECT_FALSE(progress().HasPendingProgress());
    EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
    EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgressBatch"));
  }

  // A key with no text beside it (killed after the last records were taken out) is deleted.
  PlayerPrefs::SetString("gmPlayerProgressBatch", key(2, 9));
  Restart();
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgressBatch"));
  EXPECT_FALSE(progress().HasPendingProgress());
}

}  // namespace
