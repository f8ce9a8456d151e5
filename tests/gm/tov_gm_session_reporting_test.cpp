// Session and impression reporting: impressions merged and stored, the impression-based entries
// with their sends, retries and acknowledgements, the interval routine on the manual clock, the
// legacy reports, and a kill after any preference write losing nothing and counting nothing twice.

#include "gm/tov_gm_session_reporting.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/coroutine_controller.h"
#include "gm/impression_data.h"
#include "gm/tov_gm_reporting.h"
#include "platform/core/game_object.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/gm_fixture.h"

namespace {

using engine::PlayerPrefs;
using testing_support::ScriptedAnswer;
using TovanAd::AdFormat;
using TovanGM::ImpressionData;
using TovanGM::SentSessionData;
using TovanGM::TovGm;
using TovanGM::TovGmSessionReporting;
using Request = testing_support::ScriptedTransport::Request;
using Pairs = testing_support::ScriptedTransport::Pairs;

// Default body of Answer(post, status). It goes out with any status a test passes without a text
// of its own, so the retry tests that answer 503 also check that the client doesn't take this body
// alone for success.
constexpr const char* kAccepted = R"({"ServerReturnCode":0})";

// Every key the reporter stores, including where unreadable texts are kept.
const std::vector<std::string> kSessionKeys = {
    TovGmSessionReporting::kRawImpressionDataKey,
    TovGmSessionReporting::kSentSessionDataKey,
    TovGmSessionReporting::kUpdatedSessionDataKeysKey,
    TovGmSessionReporting::kDurationKey,
    TovGmSessionReporting::kLastKeyTimeKey,
    TovGmSessionReporting::kRewardedCountKey,
    TovGmSessionReporting::kInterstitialCountKey,
    TovGmSessionReporting::kBannerCountKey,
    std::string(TovGmSessionReporting::kRawImpressionDataKey) + TovGmSessionReporting::kDamagedSuffix,
    std::string(TovGmSessionReporting::kSentSessionDataKey) + TovGmSessionReporting::kDamagedSuffix,
};

// A missing or unreadable sessionData field is reported as a non-fatal failure and gives an empty
// list, so the test runs on. Callers that index the result need a post that carries at least one
// entry.
std::vector<SentSessionData> Entries(const Request& post) {
  const auto container = TovanGM::ParseSentSessionDataContainer(post.field("sessionData").value_or(""));
  EXPECT_TRUE(container.has_value()) << post.field("sessionData").value_or("(none)");
  return container ? container->SentImpressionDataList : std::vector<SentSessionData>{};
}

std::vector<std::string> Keys(const std::vector<SentSessionData>& entries) {
  std::vector<std::string> keys;
  for (const SentSessionData& entry : entries) keys.push_back(entry.Key);
  return keys;
}

// Keeps the order in which the fields were posted, so comparing the result with a vector checks
// the order as well as the names.
std::vector<std::string> Names(const Request& post) {
  std::vector<std::string> names;
  for (const auto& [name, value] : post.fields()) names.push_back(name);
  return names;
}

// Splits the comma-joined list of keys. For "42_1,42_2" the first comma is at 4, so "42_1" is
// taken and start becomes 5; no further comma is found, the rest "42_2" is taken and the loop
// breaks. An empty text gives no keys rather than one empty key, which matters where the kill test
// expects each stored key to be known to the server.
std::vector<std::string> SplitKeys(const std::string& text) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const std::size_t comma = text.find(',', start);
    keys.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return keys;
}

// Impressions in an entry's "i" text, summed over its records.
int ImpressionCount(const SentSessionData& entry) {
  // An entry made of seconds alone carries "{}" here. That has to parse as a container without
  // records and counts as 0.
  const auto container = TovanGM::ParseImpressionDataContainer(entry.ImpressionData);
  EXPECT_TRUE(container.has_value()) << entry.ImpressionData;
  int count = 0;
  if (container)
    for (const ImpressionData& record : container->impressionDataList) count += record.WatchCount;
  return count;
}

// One watched ad, hence the fixed count of 1. The arguments don't follow the member order: the
// group is the second member but the fourth argument, so that tests which don't care about it can
// leave it out.
ImpressionData Impression(const char* network, const char* format, float revenue, const char* group = "group",
                          const char* version = "5.0") {
  return ImpressionData{network, group, format, 1, revenue, version};
}

// The tracking server as far as sessions go: one entry per key, whatever is sent again.
struct SessionServer {
  std::map<std::string, SentSessionData> entries;
  std::set<std::string> acknowledged;
  // Legacy reports carry no key, so these totals can't recognise a repeated report. Each post
  // handed to TakeLegacy is added, and tests must hand over just those the server is meant to have
  // accepted.
  int legacySeconds = 0;
  int legacyRewarded = 0;
  int legacyInterstitial = 0;
  int legacyBanner = 0;

  void Take(const Request& post) {
    // try_emplace leaves the first copy of a key in place. An entry of 3 seconds that is sent
    // again after a lost answer therefore still adds 3 to Seconds(), not 6.
    for (const SentSessionData& entry : Entries(post)) entries.try_emplace(entry.Key, entry);
  }
  void Acknowledge(const Request& post) {
    for (const std::string& key : SplitKeys(post.field("keys").value_or(""))) acknowledged.insert(key);
  }
  void TakeLegacy(const Request& post) {
    legacySeconds += std::stoi(post.field("duration").value_or("0"));
    legacyRewarded += std::stoi(post.field("rewardedWatched").value_or("0"));
    legacyInterstitial += std::stoi(post.field("interstitialWatched").value_or("0"));
    legacyBanner += std::stoi(post.field("bannerWatched").value_or("0"));
  }
  // Summed from the stored entries instead of counted on arrival, so a resent entry can't raise
  // the total.
  [[nodiscard]] int Seconds() const {
    int seconds = 0;
    for (const auto& [key, entry] : entries) seconds += entry.Duration;
    return seconds;
  }
  [[nodiscard]] int Impressions() const {
    int count = 0;
    for (const auto& [key, entry] : entries) count += ImpressionCount(entry);
    return count;
  }
};

// Fixture for both reporting modes. A typical test calls Start, produces seconds or impressions
// with Play, Report or SaveAdWatched, then answers the posts found by sends, acks or legacySends
// and looks at the preferences. Nothing is answered by itself: a post stays out until the test
// calls Answer, which is how the tests place events while a request is under way.
class SessionReportingTest : public testing_support::GmFixture {
 protected:
  // gameSettings is a string that holds JSON, not a nested object, so the flag has to be written
  // into the text. The legacy flag is the sole difference between the two modes.
  static nlohmann::json ModeAnswer(bool legacy) {
    nlohmann::json answer = GmFixture::Answer();
    answer["gameSettings"] = std::string(R"({"trackProgress":true,"liveTuneEnabled":true,"minClientVersion":0.5,)") +
                             (legacy ? R"("legacyMarketingEnabled":true})" : R"("legacyMarketingEnabled":false})");
    return answer;
  }
  // Initialization may need some frames after its answer, so up to five are run, stopping at the
  // first in which the client is ready. The assertion leaves this helper and not the calling test.
  void Start(bool legacy = false) {
    InitializeOnline(ModeAnswer(legacy));
    for (int frame = 0; frame < 5 && !TovGm::IsInitialized(); ++frame) RunFrames(1);
    ASSERT_TRUE(TovGm::IsInitialized());
  }
  // A restart of the app: the client state goes, the store stays.
  void Restart() {
    // The coroutines are cleared as well, since a routine of the old client, such as a waiting
    // retry, would otherwise run on into the new one. SetUpClient doesn't initialize the client: a
    // test that needs posts calls Start afterwards. The transport stays too, with its old
    // requests, so tests that count posts from zero assign a fresh one.
    TovGm::ResetForTesting();
    TovanCoroutine::CoroutineController::Coroutines().clear();
    config.reset();
    SetUpClient();
  }

  // Looked up on each call, so that after Restart the tests reach the reporter of the new client.
  TovGmSessionReporting& session() { return TovGm::Reporting()->SessionReporting(); }
  // The three session paths begin alike. The counts in these tests depend on To not mistaking
  // "/updateSession" for the beginning of one of the longer paths.
  std::vector<const Request*> sends() { return http->To("/updateSessionData"); }
  std::vector<const Request*> acks() { return http->To("/updateSessionDataSuccess"); }
  std::vector<const Request*> legacySends() { return http->To("/updateSession"); }
  // Pointer difference from the first request: the pointer must refer to an element of
  // http->requests() itself, not to a copy. Tests fetch it again after further posts, because a
  // growing list may move its elements.
  std::size_t IndexOf(const Request* request) { return static_cast<std::size_t>(request - &http->requests().front()); }
  // Answers the post and runs the frame in which its routine reads the answer, and those in which
  // a routine that answer started takes its first step (a keyed routine starts a frame late).
  void Answer(const Request* post, const ScriptedAnswer& answer) {
    ASSERT_NE(post, nullptr);
    http->Answer(IndexOf(post), answer);
    RunFrames(3);
  }
  void Answer(const Request* post, long status, const std::string& body = kAccepted) {
    Answer(post, ScriptedAnswer::Response(status, body));
  }

  // The app in the foreground for `seconds` of real time, then in the background: one report,
  // posted in the next frame, once its entry is committed.
  void Play(double seconds) {
    // False starts the stopwatch; true stops it and reports. Time that a test runs between two
    // calls of Play is thus not counted: after Play(5) and a wait of ten seconds the retried entry
    // still holds 5.
    session().HandleTimerAndReportSession(false);
    RunSeconds(seconds);
    session().HandleTimerAndReportSession(true);
    RunFrames(1);
  }
  // Goes past the stopwatch. With updateDuration true the seconds are added to the stored ones and
  // 0 is refused; with false and 0 it sends what is pending or collected, if there is anything.
  void Report(std::int32_t duration, bool updateDuration) {
    session().ReportSession(duration, updateDuration);
    RunFrames(1);
  }

  // Builds the complete log line for exact matches with Count. CountContaining needs just a part
  // of the message.
  std::string Line(const char* tag, const std::string& message) {
    return std::string("[TovGmSessionReporting] [") + tag + "]: " + message;
  }
  static std::string Stored(const char* key) { return PlayerPrefs::GetString(key); }
  // An unreadable list gives a marker instead of an empty vector, so damaged text can't pass for
  // "nothing pending" in a comparison.
  static std::vector<std::string> PendingKeys() {
    const auto stored = TovanGM::ParseSentSessionDataContainer(TovGmSessionReporting::SentSessionDataText());
    return stored ? Keys(stored->SentImpressionDataList) : std::vector<std::string>{"(unreadable)"};
  }
};

// SetUpClient without Start is enough here: impressions are collected and stored before the client
// is initialized.
TEST_F(SessionReportingTest, ImpressionsMergeByNetworkAndFormatAndTheContainerIsStoredEachTime) {
  SetUpClient();
  session().SaveAdWatched(Impression("NetA", "Banner", 0.5f, "first group", "1.0"));
  EXPECT_EQ(TovGmSessionReporting::RawImpressionData(),
            R"({"impressionDataList":[{"n":"NetA","g":"first group","f":"Banner","c":1,"r":0.5,"v":"1.0"}]})");
  // Group and version differ from the first record, yet it merges, because the key is made of
  // network and format alone. The revenues used here are exact binary fractions, so 0.5 + 0.25 can
  // be compared with 0.75 without a tolerance.
  session().SaveAdWatched(Impression("NetA", "Banner", 0.25f, "second group", "2.0"));
  session().SaveAdWatched(Impression("NetA", "Fullscreen", 1.0f));
  session().SaveAdWatched(Impression("NetB", "Banner", 0.0f));

  const auto& collection = session().ImpressionDataCollection();
  ASSERT_EQ(collection.size(), 3u);
  // The first record's other members stay; count and revenue add up.
  EXPECT_EQ(collection[0], (ImpressionData{"NetA", "first group", "Banner", 2, 0.75f, "1.0"}));
  EXPECT_EQ(collection[1].Key(), "NetA_Fullscreen");
  EXPECT_EQ(collection[2].Key(), "NetB_Banner");
  EXPECT_EQ(TovGmSessionReporting::RawImpressionData(), TovanGM::ToJson(TovanGM::ImpressionDataContainer{collection}));

  // A revenue that is no number would make the stored text unreadable: it counts as none.
  session().SaveAdWatched(Impression("NetB", "Banner", std::nanf("")));
  // The watch itself still counts, 1 + 1 = 2. Just its revenue is replaced, so the sum stays 0 + 0
  // and doesn't turn into a NaN that would swallow later revenues.
  EXPECT_EQ(session().ImpressionDataCollection()[2].WatchCount, 2);
  EXPECT_EQ(session().ImpressionDataCollection()[2].AdRevenue, 0.0f);
  EXPECT_EQ(log().CountContaining("The revenue of an impression of NetB_Banner is not a number; it counts as 0"), 1u);
  EXPECT_TRUE(TovanGM::ParseImpressionDataContainer(TovGmSessionReporting::RawImpressionData()).has_value());
}

// An ad known by format alone is stored under the network text "NaN", with empty group and version
// and no revenue. It goes through the same merge as other impressions and also raises the counter
// of its format.
TEST_F(SessionReportingTest, AdsCountedByFormatBecomeNaNImpressionsAndOtherFormatsAreRefused) {
  SetUpClient();
  struct Case {
    AdFormat format;
    const char* formatName;  // the impression's "f"; null when refused
    const char* refusedName;
  };
  const Case cases[] = {
      {AdFormat::Banner, "Banner", nullptr},
      {AdFormat::RewardedVideo, "Rewarded Video", nullptr},
      {AdFormat::Interstitial, "Fullscreen", nullptr},
      {AdFormat::None, nullptr, "None"},
      {AdFormat::Native, nullptr, "Native"},
      {static_cast<AdFormat>(9), nullptr, "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formatName != nullptr ? c.formatName : c.refusedName);
    log().Clear();
    const std::string before = TovGmSessionReporting::RawImpressionData();
    session().SaveAdWatched(c.format);
    // The second call has to merge into the record the first one made, which is why a count of 2
    // is expected below. For a refused format both calls must log and neither may store.
    session().SaveAdWatched(c.format);
    if (c.formatName == nullptr) {
      const std::string refused = std::string("Enter a valid AdFormat! Current AdFormat: ") + c.refusedName;
      // A value outside the enum, like the 9 in the table, is logged as its number.
      EXPECT_EQ(log().Count(engine::LogType::Error, Line("SaveAdWatched", refused)), 2u);
      EXPECT_EQ(TovGmSessionReporting::RawImpressionData(), before);
      continue;
    }
    EXPECT_EQ(log().CountContaining("Ad Watch is count"), 2u);
    const auto& collection = session().ImpressionDataCollection();
    ASSERT_FALSE(collection.empty());
    // back() is the record of this case because each accepted format appears once in the table and
    // opens a new record at the end.
    EXPECT_EQ(collection.back(), (ImpressionData{"NaN", "", c.formatName, 2, 0.0f, ""}));
  }
  // Each accepted format was counted twice and the refused ones touched no counter. The preference
  // copies are compared too, as they are what a restart reads.
  EXPECT_EQ(session().BannerCountInCurrentSession(), 2);
  EXPECT_EQ(session().RewardedCountInCurrentSession(), 2);
  EXPECT_EQ(session().InterstitialCountInCurrentSession(), 2);
  EXPECT_EQ(PlayerPrefs::GetInt(TovGmSessionReporting::kBannerCountKey), 2);
  EXPECT_EQ(PlayerPrefs::GetInt(TovGmSessionReporting::kRewardedCountKey), 2);
  EXPECT_EQ(PlayerPrefs::GetInt(TovGmSessionReporting::kInterstitialCountKey), 2);
}

TEST_F(SessionReportingTest, ImpressionsOfAnEarlierRunAreMergedOnAndAnUnreadableStoreIsKeptAside) {
  SetUpClient();
  session().SaveAdWatched(Impression("NetA", "Banner", 0.5f));
  session().SaveAdWatched(AdFormat::Banner);
  Restart();
  ASSERT_EQ(session().ImpressionDataCollection().size(), 2u);
  // One and not two: the impression saved with network data leaves the counters alone, and just
  // the call with an AdFormat raises them. The two records also stay apart, as NetA_Banner and
  // NaN_Banner.
  EXPECT_EQ(session().BannerCountInCurrentSession(), 1);
  session().SaveAdWatched(Impression("NetA", "Banner", 0.25f));
  const auto stored = TovanGM::ParseImpressionDataContainer(TovGmSessionReporting::RawImpressionData());
  ASSERT_TRUE(stored.has_value());
  ASSERT_EQ(stored->impressionDataList.size(), 2u);
  EXPECT_EQ(stored->impressionDataList[0].WatchCount, 2);
  EXPECT_EQ(stored->impressionDataList[0].AdRevenue, 0.75f);

  const std::string damaged = R"({"impressionDataList":[{"n":"NetA","c":"two"}]})";
  // Written behind the running client's back; it is the Restart that reads it. The record is valid
  // JSON whose count is text, so the reading must check types as well as syntax.
  PlayerPrefs::SetString(TovGmSessionReporting::kRawImpressionDataKey, damaged);
  Restart();
  EXPECT_TRUE(session().ImpressionDataCollection().empty());
  EXPECT_EQ(TovGmSessionReporting::RawImpressionData(), "{}");
  // The literal name pins the key under which the text is kept: a change to the constants that
  // alters the stored name fails here.
  EXPECT_EQ(Stored("gmRawImpressionDataDamaged"), damaged);
  EXPECT_EQ(log().CountContaining("The stored gmRawImpressionData cannot be read (record 0: \"c\" is not a 32-bit "
                                  "whole number); it is kept under gmRawImpressionDataDamaged and not sent"),
            1u);
}

TEST_F(SessionReportingTest, AnEntryTakesTheSecondsAndImpressionsAndItsKeyIsAcknowledgedOnceTaken) {
  Start();
  session().SaveAdWatched(AdFormat::Banner);
  // Taken before the report, since the report moves the impressions into its entry and leaves "{}"
  // behind.
  const std::string raw = TovGmSessionReporting::RawImpressionData();
  log().Clear();
  Play(12);
  ASSERT_EQ(sends().size(), 1u);
  const Request& post = *sends().back();
  EXPECT_EQ(Names(post),
            (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "playerId", "sessionData"}));
  EXPECT_EQ(post.field("playerId"), "42");
  EXPECT_EQ(post.options.timeoutSeconds, 10);
  EXPECT_FALSE(post.options.expect100);
  const std::vector<SentSessionData> entries = Entries(post);
  ASSERT_EQ(entries.size(), 1u);
  const std::string key = entries[0].Key;
  // A key is the player id, an underscore and a time in Unix seconds. Eight of its ten digits are
  // compared, which leaves room for the seconds the test itself runs.
  EXPECT_EQ(key.rfind("42_17659656", 0), 0u) << key;  // the player and the server's Unix seconds
  EXPECT_EQ(entries[0].Duration, 12);
  EXPECT_EQ(entries[0].ImpressionData, raw);
  EXPECT_EQ(log().CountContaining("NewSessionData: Duration: 12, ImpressionData: " + raw + " "), 1u);
  EXPECT_EQ(log().CountContaining("Sending Session Data:\n" + *post.field("sessionData")), 1u);
  // Stored before the post went out; the seconds, impressions and counts left with it.
  EXPECT_EQ(TovGmSessionReporting::SentSessionDataText(), *post.field("sessionData"));
  EXPECT_EQ(TovGmSessionReporting::RawImpressionData(), "{}");
  EXPECT_EQ(TovGmSessionReporting::Duration(), 0);
  EXPECT_EQ(session().BannerCountInCurrentSession(), 0);
  EXPECT_TRUE(session().IsSessionDataUpdateInProgress());
  // The report has stopped the interval routine that ran since Start. The successful answer below
  // starts it again; after a failure it stays off and a retry timer takes its place.
  EXPECT_FALSE(TovGmSessionReporting::IsSendSessionDataInIntervalRunning());

  Answer(sends().back(), 200);
  EXPECT_FALSE(session().IsSessionDataUpdateInProgress());
  EXPECT_EQ(TovGmSessionReporting::SentSessionDataText(), "{}");
  // The answer moves the key from the pending list to the list of keys to acknowledge. It leaves
  // that list when the acknowledgement is answered with 200, so at each point one of the two lists
  // still knows of the entry.
  EXPECT_EQ(TovGmSessionReporting::UpdatedSessionDataKeyString(), key);
  EXPECT_TRUE(TovGmSessionReporting::IsSendSessionDataInIntervalRunning());
  ASSERT_EQ(acks().size(), 1u);
  EXPECT_EQ(Names(*acks().back()), (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "keys"}));
  EXPECT_EQ(acks().back()->field("keys"), key);
  EXPECT_EQ(log().CountContaining("Sending UpdateSessionDataSuccess with: " + key), 1u);
  Answer(acks().back(), 200);
  EXPECT_EQ(TovGmSessionReporting::UpdatedSessionDataKeyString(), "");
  EXPECT_EQ(log().CountContaining("UpdateSessionDataSuccess successful"), 1u);
}

// What a kill would leave of a key: the value in the database file as another reader sees it.
std::optional<std::string> InFile(const std::string& path, const std::string& key) {
  // A connection of its own sees just what has been committed, not what the store still holds in
  // memory. A file that can't be opened or a key that isn't there gives no value, which differs
  // from an empty text. Finalizing a null statement does nothing, and the handle is closed even
  // when opening failed, as SQLite asks.
  sqlite3* db = nullptr;
  std::optional<std::string> value;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &read, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(read, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      // The text belongs to the statement and becomes invalid when it is finalized, so it is
      // copied into the string first.
      if (sqlite3_step(read) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
    }
    sqlite3_finalize(read);
  }
  sqlite3_close(db);
  return value;
}

// On disk a new entry and the keys that replace it are committed on the store's writer thread;
// each post waits for its commit, so the file always holds what went out: a kill before the
// commit finds the seconds and impressions where they were, and nothing was sent.
TEST_F(SessionReportingTest, WithTheStoreOnDiskEachPostGoesOutOnlyOnceTheFileHoldsWhatItSends) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/session-file-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string path = dir + "/prefs.db";
  // Opened before Start, so that the client created there works on the file from its first read.
  PlayerPrefs::Open(path);
  struct AtPost {
    bool batchInBackground;
    std::optional<std::string> entries;
    std::optional<std::string> keys;
  };
  std::vector<AtPost> seen;
  // Runs at the moment of each post and records what the file holds then. Looking at the file
  // after the frame would also pass if the commit had come after the post.
  http->SetOnPost([&](const Request& post) {
    if (!post.EndsWith("/updateSessionData") && !post.EndsWith("/updateSessionDataSuccess")) return;
    seen.push_back({PlayerPrefs::Store().HasBatchInBackground(),
                    InFile(path, TovGmSessionReporting::kSentSessionDataKey),
                    InFile(path, TovGmSessionReporting::kUpdatedSessionDataKeysKey)});
  });
  Start();
  session().SaveAdWatched(AdFormat::RewardedVideo);
  Play(7);
  ASSERT_EQ(sends().size(), 1u);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].batchInBackground);
  EXPECT_EQ(seen[0].entries, sends().back()->field("sessionData"));
  const std::string key = Entries(*sends().back())[0].Key;

  Answer(sends().back(), 200);
  ASSERT_EQ(acks().size(), 1u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1].batchInBackground);
  // When the acknowledgement goes out, the file already shows both halves of the change: the entry
  // gone and its key stored. A commit of just one half would lose the key or send the entry again.
  EXPECT_EQ(seen[1].entries, "{}");
  EXPECT_EQ(seen[1].keys, key);
  Answer(acks().back(), 200);
  EXPECT_EQ(InFile(path, TovGmSessionReporting::kUpdatedSessionDataKeysKey), "");

  // The callback refers to seen and path on this stack, so it is removed first. The store is
  // closed before its directory is deleted.
  http->SetOnPost(nullptr);
  PlayerPrefs::Close();
  std::filesystem::remove_all(dir);
}

TEST_F(SessionReportingTest, AReportWithoutSecondsSendsWhatIsPendingAndAddsNoEntryOfItsOwn) {
  // Spelled exactly as the reporter writes it, because the post is compared with this text byte
  // for byte.
  const std::string earlier = R"({"impressionDataList":[{"k":"42_100","d":7,"i":"{}"}]})";
  PlayerPrefs::SetString(TovGmSessionReporting::kSentSessionDataKey, earlier);
  SetUpClient();
  Start();  // sends what the earlier run left
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(sends().back()->field("sessionData"), earlier);
  Answer(sends().back(), 200);
  Answer(acks().back(), 200);

  // Nothing pending: nothing sent.
  Report(0, false);
  EXPECT_EQ(sends().size(), 1u);
  // Seconds that should be there and are not: refused.
  Report(0, true);
  EXPECT_EQ(
      log().Count(engine::LogType::Error, Line("ReportSessionForNewMarketing", "Duration can NOT be lower than 1!")),
      1u);
  EXPECT_EQ(sends().size(), 1u);
  // Impressions alone make an entry of zero seconds.
  session().SaveAdWatched(AdFormat::Interstitial);
  Report(0, false);
  ASSERT_EQ(sends().size(), 2u);
  const auto entries = Entries(*sends().back());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Duration, 0);
  EXPECT_EQ(ImpressionCount(entries[0]), 1);
}

TEST_F(SessionReportingTest, AFailedSendIsRetriedTenSecondsLaterWithWhatCameMeanwhileAndNoSecondsOfItsOwn) {
  Start();
  Play(5);
  ASSERT_EQ(sends().size(), 1u);
  const std::string firstKey = Entries(*sends().back())[0].Key;
  log().Clear();
  Answer(sends().back(), 500, R"({"error":"db"})");
  EXPECT_EQ(log().Count(engine::LogType::Error,
                        Line("ReportSessionForNewMarketing", "ReportSessionForNewMarketing FAILED!\nresponseCode: 500\n"
                                                             "error: \ntext: {\"error\":\"db\"}")),
            1u);
  EXPECT_EQ(PendingKeys(), std::vector<std::string>{firstKey});
  EXPECT_FALSE(TovGmSessionReporting::IsSendSessionDataInIntervalRunning());
  EXPECT_FALSE(session().IsSessionDataUpdateInProgress());

  // The wait is ten seconds from the frame in which the failure was read, and Answer has already
  // run some frames past it. Checking at 9.8 and again at 10.2 leaves room for that.
  RunSeconds(9.8);
  EXPECT_EQ(sends().size(), 1u);
  RunSeconds(0.4);
  ASSERT_EQ(sends().size(), 2u);
  const auto retried = Entries(*sends().back());
  ASSERT_EQ(retried.size(), 1u);
  EXPECT_EQ(retried[0].Key, firstKey);
  EXPECT_EQ(retried[0].Duration, 5);
  // The retry goes out without seconds of its own, so it makes no second entry and the store still
  // holds none.
  EXPECT_EQ(TovGmSessionReporting::Duration(), 0);

  // A report while this one is out is refused; its seconds wait in the store.
  Play(3);
  EXPECT_EQ(log().Count(engine::LogType::Error, Line("ReportSession", "Task Is Already Running!")), 1u);
  EXPECT_EQ(TovGmSessionReporting::Duration(), 3);
  EXPECT_EQ(sends().size(), 2u);
  // Collected while the retry is out. It joins the 3 waiting seconds in the next entry and doesn't
  // change the entry already sent.
  session().SaveAdWatched(AdFormat::RewardedVideo);
  // No HTTP response at all: the log shows code 0 and the transport's error text, and the retry
  // works as it does after a status of 500.
  Answer(sends().back(), ScriptedAnswer::Failure("Could not connect to server"));
  EXPECT_EQ(log().CountContaining("ReportSessionForNewMarketing FAILED!\nresponseCode: 0\nerror: Could not connect to "
                                  "server\ntext: "),
            1u);

  RunSeconds(10.2);
  ASSERT_EQ(sends().size(), 3u);
  const auto both = Entries(*sends().back());
  ASSERT_EQ(both.size(), 2u);
  // A pending entry is resent unchanged, with the same key, seconds and impressions. The server
  // depends on this to recognise it; new data goes into an entry of its own behind it.
  EXPECT_EQ(both[0], retried[0]);
  EXPECT_EQ(both[1].Duration, 3);
  EXPECT_EQ(ImpressionCount(both[1]), 1);
  Answer(sends().back(), 200);
  EXPECT_EQ(TovGmSessionReporting::SentSessionDataText(), "{}");
  EXPECT_EQ(TovGmSessionReporting::UpdatedSessionDataKeyString(), firstKey + "," + both[1].Key);
  EXPECT_TRUE(TovGmSessionReporting::IsSendSessionDataInIntervalRunning());
}

TEST_F(SessionReportingTest, FailuresWhileARetryIsPendingStartNoSecondRetry) {
  Start();
  Play(5);
  Answer(sends().back(), 503);  // the retry is due 10 seconds from here
  const double retryDue = clock().MonotonicSeconds() + 10;
  // A waiting retry doesn't block a report, as no request is out at this point. The report carries
  // the failed entry along with the new one.
  Play(2);                      // a new entry; both go out at once
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(Entries(*sends().back()).size(), 2u);
  Answer(sends().back(), 503);
  // The second failure must neither move the timer nor add another. Two seconds of the ten have
  // been used by Play, so this waits for what is left, less a margin of 0.2.
  RunSeconds(retryDue - clock().MonotonicSeconds() - 0.2);
  EXPECT_EQ(sends().size(), 2u);
  RunSeconds(0.4);
  ASSERT_EQ(sends().size(), 3u);  // the first timer, once
  // The first timer has fired by now, so this failure may start a new one, counted from here.
  Answer(sends().back(), 503);
  RunSeconds(9.8);
  EXPECT_EQ(sends().size(), 3u);
  RunSeconds(0.4);
  ASSERT_EQ(sends().size(), 4u);
  Answer(sends().back(), 200);
  // Long enough for any leftover ten-second timer to show itself, yet short of the thirty seconds
  // after which the interval routine would report.
  RunSeconds(20);
  EXPECT_EQ(sends().size(), 4u);
  EXPECT_EQ(TovGmSessionReporting::SentSessionDataText(), "{}");
}

TEST_F(SessionReportingTest, KeysTakenWhileAnAcknowledgementIsOutAreAppendedAndAcknowledgedNext) {
  Start();
  Play(2);
  Answer(sends().back(), 200);
  const std::string first = TovGmSessionReporting::UpdatedSessionDataKeyString();
  ASSERT_EQ(acks().size(), 1u);
  // The first acknowledgement is still unanswered. The session post isn't held back by it; the two
  // kinds of request run independently of each other.
  Play(3);
  Answer(sends().back(), 200);
  const std::string second = Keys(Entries(*sends().back()))[0];
  EXPECT_EQ(TovGmSessionReporting::UpdatedSessionDataKeyString(), first + "," + second);
  EXPECT_EQ(acks().size(), 1u);  // one acknowledgement at a time

  Answer(acks()[0], 200);  // speaks for the first key only
  // Just the keys that the answered request carried are removed. Clearing the whole list would
  // lose the second key, which the server hasn't been told about. What remains is sent at once,
  // without waiting for another report.
  EXPECT_EQ(TovGmSessionReporting::UpdatedSessionDataKeyString(), second);
  ASSERT_EQ(acks().size(), 2u);
  EXPECT_EQ(acks().back()->field("keys"), second);
  log().Clear();
  // A failed acknowledgement keeps its keys and has a ten-second retry of its own, separate from
  // the one for session posts.
  Answer(acks().back(), 503, "busy");
  EXPECT_EQ(log().Count(engine::LogType::Error,
                        Line("NotifyServer", "NotifyServer FAILED!\nresponseCode: 503\nerror: \ntext: busy")),
            1u);
  EXPECT_EQ(TovGmSessionReporting::UpdatedSessionDataKeyString(), second);
  RunSeconds(9.8);
  EXPECT_EQ(acks().size(), 2u);
  RunSeconds(0.4);
  ASSERT_EQ(acks().size(), 3u);
  EXPECT_EQ(acks().back()->field("keys"), second);
  Answer(acks().back(), 200);
  EXPECT_EQ(TovGmSessionReporting::UpdatedSessionDataKeyString(), "");
  RunSeconds(10.2);
  EXPECT_EQ(acks().size(), 3u);
}

TEST_F(SessionReportingTest, KeysLeftUnacknowledgedByAnEarlierRunGoWithTheNextAcknowledgement) {
  // The earlier run's last entry was taken, but the answer was lost: it is sent again and its key
  // is not stored twice.
  PlayerPrefs::SetString(TovGmSessionReporting::kUpdatedSessionDataKeysKey, "42_1,42_2");
  SetUpClient();
  Start();
  // Stored keys alone cause no request at startup. They wait until the next session post is taken
  // and then go with its keys.
  RunFrames(3);
  EXPECT_TRUE(sends().empty());
  EXPECT_TRUE(acks().empty());
  EXPECT_EQ(log().CountContaining("No keys to notify server!"), 0u);
  // Written after Start, so the report has to read the pending list from the store when it adds
  // its entry, and not rely on a copy made at startup.
  PlayerPrefs::SetString(TovGmSessionReporting::kSentSessionDataKey,
                         R"({"impressionDataList":[{"k":"42_2","d":4,"i":"{}"}]})");
  Play(4);
  ASSERT_EQ(sends().size(), 1u);
  const auto entries = Entries(*sends().back());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Key, "42_2");
  Answer(sends().back(), 200);
  ASSERT_EQ(acks().size(), 1u);
  // 42_2 was already stored and has now been taken a second time, yet it appears once. Known keys
  // keep their place and the new one is appended.
  EXPECT_EQ(acks().back()->field("keys"), "42_1,42_2," + entries[1].Key);
}

TEST_F(SessionReportingTest, TheIntervalRoutineReportsEveryThirtySecondsOfScaledTime) {
  Start();
  session().HandleTimerAndReportSession(false);
  RunSeconds(29.5);
  EXPECT_TRUE(sends().empty());
  RunSeconds(1);
  EXPECT_EQ(log().CountContaining("Interval arrived. Send Session Data!"), 1u);
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(Entries(*sends().back())[0].Duration, 30);
  Answer(sends().back(), 200);
  Answer(acks().back(), 200);

  // Half speed: the routine waits 30 game seconds, the entry holds the 60 real ones.
  SetTimeScale(0.5);
  // 58.5 real seconds at half speed are 29.25 game seconds, just short of the interval.
  RunSeconds(58.5);
  EXPECT_EQ(sends().size(), 1u);
  // Goes on frame by frame up to the send. The limit of 120 ends the loop if none comes, and the
  // assertion below then reports it.
  for (int frame = 0; frame < 120 && sends().size() < 2; ++frame) RunFrames(1);
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(Entries(*sends().back())[0].Duration, 60);
  Answer(sends().back(), 200);
  Answer(acks().back(), 200);
  SetTimeScale(1);

  // In the background the stopwatch stays stopped: the interval finds no seconds, takes none of
  // those already reported, and does not start it.
  RunSeconds(5);
  session().HandleTimerAndReportSession(true);
  RunFrames(1);
  ASSERT_EQ(sends().size(), 3u);
  EXPECT_EQ(Entries(*sends().back())[0].Duration, 5);
  Answer(sends().back(), 200);
  Answer(acks().back(), 200);
  log().Clear();
  // The interval routine runs on in the background. It expires without seconds, so the report is
  // refused, and the Play below shows that later reports still work.
  RunSeconds(30.5);
  EXPECT_EQ(sends().size(), 3u);
  EXPECT_EQ(log().CountContaining("Duration can NOT be lower than 1!"), 1u);
  EXPECT_FALSE(session().SessionStopwatch().IsRunning());
  Play(2);
  ASSERT_EQ(sends().size(), 4u);
  EXPECT_EQ(Entries(*sends().back())[0].Duration, 2);
  Answer(sends().back(), 200);

  // Starting it again replaces the running one.
  session().StartSendSessionDataInInterval();
  session().StartSendSessionDataInInterval();
  // The stopwatch was left stopped by Play and has to run here, or the interval would find no
  // seconds and be refused as above.
  session().HandleTimerAndReportSession(false);
  RunSeconds(30.2);
  EXPECT_EQ(sends().size(), 5u);
}

TEST_F(SessionReportingTest, EntriesMadeInTheSameSecondOrAfterTheClockWentBackGetKeysOfTheirOwn) {
  Start();
  Play(2);
  Answer(sends().back(), 200);
  session().SaveAdWatched(AdFormat::Banner);
  // The impression saved before gives this report something to send without seconds. Its time may
  // equal that of the last key, in which case one more than the last time is used.
  Report(0, false);  // within the same second
  ASSERT_EQ(sends().size(), 2u);
  const std::string first = Entries(*sends()[0])[0].Key;
  const std::string second = Entries(*sends()[1])[0].Key;
  EXPECT_NE(first, second);
  // substr(3) skips the "42_" of the player. The next number is expected whether the clock still
  // shows the same second or has just moved on by one.
  EXPECT_EQ(std::stoll(second.substr(3)), std::stoll(first.substr(3)) + 1);
  Answer(sends().back(), 200);

  // A restart whose clock is behind the last key.
  PlayerPrefs::SetString(TovGmSessionReporting::kLastKeyTimeKey, "1900000000");
  // Stored seconds make the client report by itself once it is initialized, so no Play is needed
  // after the restart.
  PlayerPrefs::SetInt(TovGmSessionReporting::kDurationKey, 3);
  Restart();
  *http = testing_support::ScriptedTransport();
  // The transport was replaced after the restart, so sends() counts just the posts of the new run.
  Start();
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(Entries(*sends().back())[0].Key, "42_1900000001");
  EXPECT_EQ(Entries(*sends().back())[0].Duration, 3);
}

TEST_F(SessionReportingTest, AnUnreadablePendingListIsKeptAsideAndNewEntriesStillGo) {
  const std::string damaged = R"({"impressionDataList":[{"k":"42_1","d":"five"}]})";
  PlayerPrefs::SetString(TovGmSessionReporting::kSentSessionDataKey, damaged);
  SetUpClient();
  Start();
  EXPECT_TRUE(sends().empty());
  EXPECT_EQ(Stored("gmSentImpressionDataDamaged"), damaged);
  EXPECT_EQ(TovGmSessionReporting::SentSessionDataText(), "{}");
  // The unreadable text was set aside and not merged, so the new entry goes out alone.
  Play(3);
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(Entries(*sends().back()).size(), 1u);
}

TEST_F(SessionReportingTest, LegacyReportsAwaitTheAnswerAndKeepWhatWasNotTaken) {
  Start(/*legacy=*/true);
  // Legacy mode has no interval routine: reports come from the background switch or a direct call.
  EXPECT_FALSE(TovGmSessionReporting::IsSendSessionDataInIntervalRunning());
  for (AdFormat format : {AdFormat::RewardedVideo, AdFormat::RewardedVideo, AdFormat::Interstitial, AdFormat::Banner,
                          AdFormat::Banner, AdFormat::Banner})
    session().SaveAdWatched(format);
  Play(20);
  ASSERT_EQ(legacySends().size(), 1u);
  EXPECT_TRUE(sends().empty());
  const Request& post = *legacySends().back();
  EXPECT_EQ(post.fields(), (Pairs{{"clientApiVersion", "1.2"},
                                  {"secretKey", kSecret},
                                  {"gameId", "7"},
                                  {"playerId", "42"},
                                  {"duration", "20"},
                                  {"rewardedWatched", "2"},
                                  {"interstitialWatched", "1"},
                                  {"bannerWatched", "3"}}));
  EXPECT_EQ(post.options.timeoutSeconds, 10);
  EXPECT_FALSE(post.options.expect100);
  EXPECT_EQ(TovGmSessionReporting::RawImpressionData(), "{}");  // impressions go to no legacy report
  EXPECT_TRUE(session().ImpressionDataCollection().empty());

  // Collected while the report is out: stays for the next one.
  session().SaveAdWatched(AdFormat::RewardedVideo);
  Play(4);
  EXPECT_EQ(log().Count(engine::LogType::Error, Line("ReportSession", "Task Is Already Running!")), 1u);
  EXPECT_EQ(legacySends().size(), 1u);
  Answer(legacySends().back(), 200);
  // The answer takes away what the report carried and no more. Seconds: 20 were sent and the 4
  // played meanwhile stay. Rewarded ads: 3 counted less 2 sent leaves 1. Interstitials and banners
  // were sent in full and fall to 0.
  EXPECT_EQ(TovGmSessionReporting::Duration(), 4);
  EXPECT_EQ(session().RewardedCountInCurrentSession(), 1);
  EXPECT_EQ(session().InterstitialCountInCurrentSession(), 0);
  EXPECT_EQ(session().BannerCountInCurrentSession(), 0);
  EXPECT_EQ(PlayerPrefs::GetInt(TovGmSessionReporting::kRewardedCountKey), 1);
  EXPECT_EQ(PlayerPrefs::GetInt(TovGmSessionReporting::kBannerCountKey), 0);

  // A failed report keeps everything, also over a restart; no timer retries it.
  Play(1);
  ASSERT_EQ(legacySends().size(), 2u);
  // The 4 seconds that waited and the 1 just played.
  EXPECT_EQ(legacySends().back()->field("duration"), "5");
  log().Clear();
  Answer(legacySends().back(), 500, "down");
  EXPECT_EQ(log().Count(engine::LogType::Error,
                        Line("ReportSession", "ReportSession FAILED!\nresponseCode: 500\nerror: \ntext: down")),
            1u);
  RunSeconds(20);
  EXPECT_EQ(legacySends().size(), 2u);
  Restart();
  *http = testing_support::ScriptedTransport();
  Start(/*legacy=*/true);
  EXPECT_EQ(session().RewardedCountInCurrentSession(), 1);
  Play(2);
  ASSERT_EQ(legacySends().size(), 1u);
  // The 5 seconds of the failed report survived the restart, and 2 were played since.
  EXPECT_EQ(legacySends().back()->field("duration"), "7");
  EXPECT_EQ(legacySends().back()->field("rewardedWatched"), "1");
  Answer(legacySends().back(), 200);
  EXPECT_EQ(TovGmSessionReporting::Duration(), 0);
  EXPECT_EQ(session().RewardedCountInCurrentSession(), 0);

  // The same refusal as in the other mode, but logged under the tag ReportSession.
  Report(0, true);
  EXPECT_EQ(log().Count(engine::LogType::Error, Line("ReportSession", "Duration can NOT be lower than 1!")), 1u);
}

TEST_F(SessionReportingTest, SecondsWaitInTheStoreUntilTheClientIsInitialized) {
  SetUpClient();
  // Before initialization a report adds its seconds to the store and posts nothing.
  Report(6, true);
  session().SaveAdWatched(AdFormat::Banner);
  EXPECT_EQ(TovGmSessionReporting::Duration(), 6);
  GoOnline();
  TovGm::Initialize(config);
  RunFrames(1);
  EXPECT_TRUE(sends().empty());
  AnswerInitialize(ModeAnswer(false));
  // Becoming initialized is enough to report what waited: the seconds and the impression leave
  // together in one entry, without a call from the test.
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  const auto entries = Entries(*sends().back());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Duration, 6);
  EXPECT_EQ(ImpressionCount(entries[0]), 1);
}

// The boot component's pause and focus events and the tracking dialog drive the stopwatch.
TEST_F(SessionReportingTest, PauseFocusAndTheTrackingDialogStopAndStartTheStopwatch) {
  // Here the boot component initializes the client instead of Start, because it is the connection
  // between these events and the stopwatch that is tested.
  GoOnline();
  {
    engine::AwakeBatch batch(world());
    auto& boot = world().CreateGameObject("TovGm").AddComponent<TovanGames::TovGmController>();
    boot._gameId = kGameId;
    boot._secretKey = kSecret;
  }
  RunFrames(2);
  AnswerInitialize(ModeAnswer(false));
  RunSeconds(0.05);
  ASSERT_TRUE(TovanGM::TovGmControllerBase::IsInitialized());
  ASSERT_TRUE(session().SessionStopwatch().IsRunning());
  // Takes the last entry of the last post, as new entries are appended behind those still pending.
  const auto lastDuration = [this] { return Entries(*sends().back()).back().Duration; };

  RunSeconds(4);
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(true);
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(lastDuration(), 4);
  Answer(sends().back(), 200);
  RunSeconds(10);  // paused: not counted
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(false);
  EXPECT_TRUE(session().SessionStopwatch().IsRunning());
  RunSeconds(3);
  TovanGM::TovGmControllerBase::FocusStateChanged.Invoke(false);
  RunFrames(1);
  ASSERT_EQ(sends().size(), 2u);
  // 3 and not 13: the ten paused seconds were not measured, and the 4 before the pause had left
  // with the first report.
  EXPECT_EQ(lastDuration(), 3);
  Answer(sends().back(), 200);
  TovanGM::TovGmControllerBase::FocusStateChanged.Invoke(true);
  RunSeconds(2);
  // The dialog shown later reports; at start it only stops the stopwatch.
  TovanGM::TovGmIDFAController::IDFANativeUiAuthorizationInitiated.Invoke(false, false, 1);
  RunFrames(1);
  ASSERT_EQ(sends().size(), 3u);
  EXPECT_EQ(lastDuration(), 2);
  Answer(sends().back(), 200);
  // A denied authorization also starts the stopwatch again, so counting sessions doesn't depend on
  // the user's consent.
  TovanGM::TovGmIDFAController::AuthorizationStatusChanged.Invoke(TovanGM::IDFAAuthorizationStatus::Denied);
  EXPECT_TRUE(session().SessionStopwatch().IsRunning());
  RunSeconds(1);
  TovanGM::TovGmIDFAController::IDFANativeUiAuthorizationInitiated.Invoke(true, true, 1);
  EXPECT_FALSE(session().SessionStopwatch().IsRunning());
  EXPECT_EQ(sends().size(), 3u);
}

// A kill right after any preference write: a new process starts from what was stored then, while
// the server holds what it had taken then, and delivers the rest. Every second and impression
// stored reaches the server exactly once, and every key it took is acknowledged or still stored.
class SessionKillTest : public SessionReportingTest {
 protected:
  // One moment at which the app could be killed: the preferences, the server as it stood, and the
  // totals that the server must reach once the stored rest has been delivered.
  struct Snapshot {
    std::map<std::string, std::variant<int, std::string>> keys;
    SessionServer server;
    int seconds;      // stored by the client so far
    int impressions;
  };

  void TakeSnapshot() {
    // A write happens in the middle of a call, before the totals are raised, so the amount of the
    // running call is added. With 5 seconds done and PlayCounted(3) under way, each snapshot
    // expects 8.
    Snapshot s{{}, server, seconds + inCall.seconds, impressions + inCall.impressions};
    for (const std::string& key : kSessionKeys) {
      // A key that doesn't exist is left out, so that Restore leaves it missing instead of storing
      // an empty value.
      if (!PlayerPrefs::HasKey(key)) continue;
      // Preferences must be read back with the type they were stored in. Integers are told by
      // name: the duration and the keys that contain "Count". The last key time is text, and a new
      // integer key with another name would have to be added here.
      if (key == TovGmSessionReporting::kDurationKey || key.find("Count") != std::string::npos) {
        s.keys[key] = PlayerPrefs::GetInt(key);
      } else {
        s.keys[key] = PlayerPrefs::GetString(key);
      }
    }
    snapshots.push_back(std::move(s));
  }
  void Restore(const Snapshot& s) {
    // Removes what later writes created, as the snapshot lists just the keys that existed at its
    // time.
    for (const std::string& key : kSessionKeys) PlayerPrefs::DeleteKey(key);
    for (const auto& [key, value] : s.keys) {
      if (const int* n = std::get_if<int>(&value)) {
        PlayerPrefs::SetInt(key, *n);
      } else {
        PlayerPrefs::SetString(key, std::get<std::string>(value));
      }
    }
    server = s.server;
  }

  // Each call stores its seconds or impression with its first write.
  void PlayCounted(int secondsPlayed) {
    // Set before the call and cleared after the total is raised, so no write sees the amount
    // missing or counted twice. This relies on the first write of the call already holding the
    // seconds.
    inCall = {secondsPlayed, 0};
    Play(secondsPlayed);
    seconds += secondsPlayed;
    inCall = {};
  }
  void SaveCounted(const ImpressionData& data) {
    inCall = {0, 1};
    session().SaveAdWatched(data);
    impressions += 1;
    inCall = {};
  }
  void SaveCounted(AdFormat format) {
    inCall = {0, 1};
    session().SaveAdWatched(format);
    impressions += 1;
    inCall = {};
  }
  // The server takes the last session post; `answer` is what reaches the client.
  void ServerTakes(const ScriptedAnswer& answer) {
    // The server takes the post before the client hears of it. Writes made while the client
    // handles the answer are thus recorded against a server that already holds the entries, which
    // is the order in which a kill could lead to double counting.
    server.Take(*sends().back());
    Answer(sends().back(), answer);
  }
  void ServerAcknowledges(long status) {
    // A failed acknowledgement leaves no trace on the server, so its keys must still be found in
    // the client's store.
    if (status == 200) server.Acknowledge(*acks().back());
    Answer(acks().back(), status);
  }
  void ServerTakesLegacy(long status) {
    if (status == 200) server.TakeLegacy(*legacySends().back());
    Answer(legacySends().back(), status);
  }

  SessionServer server;
  // Totals of the finished calls; inCall holds the share of the one under way.
  int seconds = 0;
  int impressions = 0;
  struct {
    int seconds = 0;
    int impressions = 0;
  } inCall;
  std::vector<Snapshot> snapshots;
};

TEST_F(SessionKillTest, AKillAfterAnyWriteLosesNoEntryOrKeyAndCountsNothingTwice) {
  Start();
  TovanLog::TovLog::IsDebugModeOn = false;
  prefs().SetWriteObserverForTesting([this](std::string_view) { TakeSnapshot(); });
  // The state before the first write is a moment for a kill too. It becomes number 0 in the loop
  // below.
  TakeSnapshot();

  SaveCounted(Impression("NetA", "Banner", 0.5f));
  SaveCounted(AdFormat::Banner);
  PlayCounted(5);
  ServerTakes(ScriptedAnswer::Response(200, kAccepted));
  ServerAcknowledges(200);
  PlayCounted(3);
  ServerTakes(ScriptedAnswer::Failure("Connection reset"));  // taken, but the answer is lost
  SaveCounted(AdFormat::RewardedVideo);
  PlayCounted(2);  // a new entry; the lost one goes again with it
  ASSERT_EQ(Entries(*sends().back()).size(), 2u);
  ServerTakes(ScriptedAnswer::Response(200, kAccepted));
  // Both keys stay stored after this failure, so the snapshots that follow hold keys the server
  // hasn't had acknowledged.
  ServerAcknowledges(503);
  PlayCounted(4);
  PlayCounted(1);  // refused while the send is out: the second waits in the store
  SaveCounted(Impression("NetB", "Fullscreen", 0.1f));
  ServerTakes(ScriptedAnswer::Response(200, kAccepted));
  ServerAcknowledges(200);
  RunSeconds(10.2);  // the session retry takes what waited
  // Four reports went out directly and the retry is the fifth; the refused report posted nothing.
  ASSERT_EQ(sends().size(), 5u);
  ServerTakes(ScriptedAnswer::Response(200, kAccepted));
  ServerAcknowledges(200);
  RunSeconds(10.2);
  // Removed before the replay, because Restore writes preferences as well. New snapshots would
  // grow the vector being walked and invalidate the reference to the current one.
  prefs().SetWriteObserverForTesting(nullptr);

  // 5 + 3 + 2 + 4 + 1 seconds, with the entry of 3 sent twice and counted once.
  ASSERT_EQ(server.Seconds(), 15);
  ASSERT_EQ(server.Impressions(), 4);
  ASSERT_EQ(TovGmSessionReporting::UpdatedSessionDataKeyString(), "");
  for (const auto& [key, entry] : server.entries) EXPECT_TRUE(server.acknowledged.contains(key)) << key;
  // Without snapshots the loop below would pass without checking anything.
  ASSERT_GE(snapshots.size(), 15u);

  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    const Snapshot& snapshot = snapshots[i];
    SCOPED_TRACE("killed after write " + std::to_string(i));
    // Comes before Restart, since the new client reads the preferences while it is set up.
    Restore(snapshot);
    *http = testing_support::ScriptedTransport();
    Restart();
    Start();
    // Each round answers what is out, and the frames in between let the next request start.
    // pending() keeps a post from being answered twice, and ten rounds leave room for resent
    // entries, the report of stored seconds and their acknowledgements.
    for (int round = 0; round < 10; ++round) {
      if (!sends().empty() && sends().back()->pending()) ServerTakes(ScriptedAnswer::Response(200, kAccepted));
      if (!acks().empty() && acks().back()->pending()) ServerAcknowledges(200);
      RunFrames(1);
    }
    // Equality checks both directions: a smaller sum means seconds were lost between two writes, a
    // larger one that they were stored as an entry and as waiting seconds at once.
    EXPECT_EQ(server.Seconds(), snapshot.seconds);
    EXPECT_EQ(server.Impressions(), snapshot.impressions);
    EXPECT_EQ(TovGmSessionReporting::SentSessionDataText(), "{}");
    EXPECT_EQ(TovGmSessionReporting::RawImpressionData(), "{}");
    EXPECT_EQ(TovGmSessionReporting::Duration(), 0);
    const std::vector<std::string> unacknowledged = SplitKeys(TovGmSessionReporting::UpdatedSessionDataKeyString());
    for (const auto& [key, entry] : server.entries) {
      EXPECT_TRUE(server.acknowledged.contains(key) ||
                  std::find(unacknowledged.begin(), unacknowledged.end(), key) != unacknowledged.end())
          << key;
    }
    // The reverse check: a stored key must belong to an entry the server has, or the client would
    // acknowledge something that was never taken.
    for (const std::string& key : unacknowledged) EXPECT_TRUE(server.entries.contains(key)) << key;
  }
}

TEST_F(SessionKillTest, LegacyCountsAndSecondsSurviveAKillAfterAnyWrite) {
  Start(/*legacy=*/true);
  TovanLog::TovLog::IsDebugModeOn = false;
  prefs().SetWriteObserverForTesting([this](std::string_view) { TakeSnapshot(); });
  TakeSnapshot();

  SaveCounted(AdFormat::RewardedVideo);
  SaveCounted(AdFormat::Banner);
  PlayCounted(5);
  SaveCounted(AdFormat::Interstitial);  // while the report is out
  PlayCounted(2);                       // refused: waits in the store
  ServerTakesLegacy(200);
  PlayCounted(1);
  // Not taken: the 2 seconds that waited and the 1 just played stay stored and go with the next
  // report, 4 in all.
  ServerTakesLegacy(500);
  PlayCounted(1);
  ServerTakesLegacy(200);
  prefs().SetWriteObserverForTesting(nullptr);
  // 5 seconds in the first accepted report and 4 in the last.
  ASSERT_EQ(server.legacySeconds, 9);
  ASSERT_EQ(server.legacyRewarded + server.legacyInterstitial + server.legacyBanner, 3);

  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    const Snapshot& snapshot = snapshots[i];
    SCOPED_TRACE("killed after write " + std::to_string(i));
    Restore(snapshot);
    *http = testing_support::ScriptedTransport();
    Restart();
    Start(/*legacy=*/true);
    Play(1);  // one more second, so that a report goes out
    // Start doesn't send stored seconds by itself in legacy mode, so a single report carries them
    // together with the extra one.
    ASSERT_EQ(legacySends().size(), 1u);
    ServerTakesLegacy(200);
    // For a kill after the first write that follows an accepted report, this and the next check
    // hold just if that write lowered the seconds and all three counts together. Spread over
    // several writes, part of what the server already had would be sent again.
    EXPECT_EQ(server.legacySeconds, snapshot.seconds + 1);
    EXPECT_EQ(server.legacyRewarded + server.legacyInterstitial + server.legacyBanner, snapshot.impressions);
    EXPECT_EQ(TovGmSessionReporting::Duration(), 0);
  }
}

}  // namespace
