// Answers the client decides by: session entries stored once per key, payments turned down.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "apps/tracker/tracker_server.h"
#include "tests/apps/tracker/tracker_test_support.h"

namespace {

// One session entry before it is turned into JSON: key becomes "k" and duration, in seconds,
// becomes "d".
struct Entry {
  std::string key;
  int duration;
};

// A "sessionData" field as the client posts it: each entry with one banner impression.
std::string SessionData(const std::vector<Entry>& entries) {
  // Made an array from the start, because a default json value with nothing pushed into it would
  // dump as null. The "no entries" post needs an empty list.
  nlohmann::json list = nlohmann::json::array();
  // The impressions under "i" are JSON text inside a string, not a nested object, so dump()
  // escapes them a second time.
  for (const Entry& e : entries)
    list.push_back({{"k", e.key},
                    {"d", e.duration},
                    {"i", R"({"impressionDataList":[{"n":"NaN","g":"","f":"Banner","c":1,"r":0.0,"v":""}]})"}});
  return nlohmann::json{{"impressionDataList", list}}.dump();
}

// Adds a reader of the store to the shared server fixture, so that the tests compare what was kept
// as well as what was answered.
class TrackerAnswersTest : public tracker_test::ServerFixture {
 protected:
  // Every stored entry of the player, key: seconds, in the order stored.
  std::vector<std::pair<std::string, int>> StoredEntries(std::int64_t player) {
    std::vector<std::pair<std::string, int>> entries;
    // The limit of 1000 is far above the few rows these tests store, so nothing is cut off.
    for (const auto& report : server_->store().Latest("updateSessionData", 1000)) {
      // The store hands back reports of this endpoint for whichever player sent them, so the
      // others are dropped here.
      if (report.playerId != player) continue;
      // The row holds "sessionData" as parsed JSON, not as the text that was posted. at() throws
      // if a member is missing, which fails the test instead of giving a short list.
      const auto fields = nlohmann::json::parse(report.fieldsJson);
      for (const auto& entry : fields.at("sessionData").at("impressionDataList"))
        entries.emplace_back(entry.at("k").get<std::string>(), entry.at("d").get<int>());
    }
    return entries;
  }
};

TEST_F(TrackerAnswersTest, SessionEntriesAreStoredOncePerPlayerByKey) {
  const std::int64_t a = NewPlayer("device-a");
  const std::int64_t b = NewPlayer("device-b");
  // The posts run in this order against one server, and later ones rely on keys stored by earlier
  // ones. For instance, a_130 is known from the first post, so the third reports it as a duplicate
  // and stores just a_160. Moving a row changes the expected answers.
  const struct {
    const char* what;
    std::int64_t player;
    std::vector<Entry> entries;
    nlohmann::json answer;
  } posts[] = {
      {"two new", a, {{"a_100", 30}, {"a_130", 30}}, {{"ServerReturnCode", 0}}},
      {"a resend", a, {{"a_100", 30}, {"a_130", 30}}, {{"ServerReturnCode", 0}, {"duplicateKeys", {"a_100", "a_130"}}}},
      {"one known, one new",
       a,
       {{"a_130", 30}, {"a_160", 12}},
       {{"ServerReturnCode", 0}, {"duplicateKeys", {"a_130"}}}},
      {"the same key twice in one post",
       a,
       {{"a_200", 5}, {"a_200", 5}},
       {{"ServerReturnCode", 0}, {"duplicateKeys", {"a_200"}}}},
      {"another player's key", b, {{"a_100", 7}}, {{"ServerReturnCode", 0}}},
      {"no entries", a, {}, {{"ServerReturnCode", 0}}},
  };
  // Six posts leave four rows: the resend and the empty post store nothing, and the other four add
  // one row apiece.
  for (const auto& p : posts) {
    EXPECT_EQ(PostOk("updateSessionData", PlayerForm(p.player).Add("sessionData", SessionData(p.entries))), p.answer)
        << p.what;
  }
  using Stored = std::vector<std::pair<std::string, int>>;
  // a_200 came twice in one post and stands here once: the first is stored and the second is
  // answered as a duplicate.
  EXPECT_EQ(StoredEntries(a), (Stored{{"a_100", 30}, {"a_130", 30}, {"a_160", 12}, {"a_200", 5}}));
  // Player b has a_100 although player a stored that key first, since keys are compared within one
  // player.
  EXPECT_EQ(StoredEntries(b), (Stored{{"a_100", 7}}));
  // A post of nothing new adds no row.
  EXPECT_EQ(server_->store().CountByEndpoint()["updateSessionData"], 4);

  // The server keeps the keys across a restart.
  server_->Stop();
  // The same dir_ is used again, so the new server finds what the old one left on disk. Without
  // that it could not know a_160.
  StartServer(tracker_test::TestOptions(dir_));
  EXPECT_EQ(PostOk("updateSessionData", PlayerForm(a).Add("sessionData", SessionData({{"a_160", 12}, {"a_300", 1}}))),
            (nlohmann::json{{"ServerReturnCode", 0}, {"duplicateKeys", {"a_160"}}}));
  EXPECT_EQ(StoredEntries(a).back(), (std::pair<std::string, int>{"a_300", 1}));
  // Four entries from before the restart and a_300; a_160 was not stored a second time.
  EXPECT_EQ(StoredEntries(a).size(), 5u);
}

// A client sends every pending entry each time: one it got wrong must not hold back the others
// for ever, so entries are judged one by one.
TEST_F(TrackerAnswersTest, MalformedSessionEntriesAreRefusedOneByOne) {
  const std::int64_t a = NewPlayer();
  const std::string good = R"({"k":"a_1","d":30,"i":"{}"})";
  // A hundred arrays inside one another, correctly closed, so the entry built from it is refused
  // for its depth and not for its syntax.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  // Each entry breaks one rule. An empty key counts as no key, 1.5 is not a whole duration, and
  // "[]" is valid JSON but no object.
  const struct {
    const char* entry;
    const char* error;
  } bad[] = {
      {R"(7)", "is not an object"},
      {R"({"d":1,"i":"{}"})", "has no key k"},
      {R"({"k":"","d":1,"i":"{}"})", "has no key k"},
      {R"({"k":"x","d":-1,"i":"{}"})", "has no whole duration d of 0 or more"},
      {R"({"k":"x","d":1.5,"i":"{}"})", "has no whole duration d of 0 or more"},
      {R"({"k":"x","d":1})", "has no impression text i"},
      {R"({"k":"x","d":1,"i":"{oops"})", "has impression text i that is not a JSON object"},
      {R"({"k":"x","d":1,"i":"[]"})", "has impression text i that is not a JSON object"},
  };
  // The list is joined as text so that the entries arrive exactly as written in the table. The
  // good entry takes index 0, which is why bad[i] is expected at index i + 1.
  std::string list = good;
  nlohmann::json rejected = nlohmann::json::array();
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    list += std::string(",") + bad[i].entry;
    rejected.push_back({{"index", i + 1}, {"error", bad[i].error}});
  }
  // This entry goes through dump() because the quotes inside its text must be escaped. It comes
  // after the good one and the eight of the table, at index 9.
  list += "," + nlohmann::json{{"k", "x"}, {"d", 1}, {"i", "{\"a\":" + deep + "}"}}.dump();
  rejected.push_back({{"index", std::size(bad) + 1}, {"error", "has impression text i nested too deeply"}});
  const std::string data = R"({"impressionDataList":[)" + list + "]}";
  // The request as a whole succeeds with code 0 although nine entries are refused. Several of them
  // share the key "x", yet the answer has no duplicateKeys: a refused entry does not claim its
  // key.
  EXPECT_EQ(PostOk("updateSessionData", PlayerForm(a).Add("sessionData", data)),
            (nlohmann::json{{"ServerReturnCode", 0}, {"rejected", rejected}}));
  EXPECT_EQ(StoredEntries(a), (std::vector<std::pair<std::string, int>>{{"a_1", 30}}));

  // Nothing well-formed: nothing stored, the refusals named all the same.
  EXPECT_EQ(PostOk("updateSessionData",
                   PlayerForm(a).Add("sessionData", std::string(R"({"impressionDataList":[)") + bad[0].entry + "]}")),
            (nlohmann::json{{"ServerReturnCode", 0}, {"rejected", {{{"index", 0}, {"error", "is not an object"}}}}}));
  // Still the one row of the first post.
  EXPECT_EQ(server_->store().CountByEndpoint()["updateSessionData"], 1);
}

TEST_F(TrackerAnswersTest, SessionEntriesOfAnUnknownPlayerAreRefusedAndHoldNoKey) {
  const std::int64_t a = NewPlayer();
  // One player has been made, so the id after it belongs to nobody.
  const auto refused = Post("updateSessionData", PlayerForm(a + 1).Add("sessionData", SessionData({{"k", 1}})));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(nlohmann::json::parse(refused->body)["ServerReturnCode"], 3);
  // The answer has no duplicateKeys, so the entry counts as new for the known player.
  EXPECT_EQ(PostOk("updateSessionData", PlayerForm(a).Add("sessionData", SessionData({{"k", 1}}))),
            (nlohmann::json{{"ServerReturnCode", 0}}));
}

TEST(TrackerPayments, AReceiptHoldingTheRefusedTextIsTurnedDownAndNotStored) {
  // The directory and the log are declared before the server and so are destroyed after it; the
  // server writes to both while it lives.
  tracker_test::TempDir dir;
  tracker_test::LogLines log;
  auto options = tracker_test::TestOptions(dir);
  // Set before the server is built from these options, which is why this test makes its own server
  // and does not use the fixture.
  options.refusedReceiptText = "DECLINE";
  options.log = log.Sink();
  tracker::TrackerServer server(options);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  httplib::Client client("127.0.0.1", server.port());
  const auto post = [&](const std::string& endpoint, const engine::Form& form) {
    return client.Post(("/tracker/" + endpoint).c_str(), form.UrlEncoded(), "application/x-www-form-urlencoded");
  };
  const auto init = post("initialize", tracker_test::InitializeForm("device-1"));
  ASSERT_TRUE(init);
  const std::string player = std::to_string(nlohmann::json::parse(init->body).at("playerId").get<std::int64_t>());
  // Builds a payment that is well-formed apart from what the receipt may cause. It returns the
  // form, so a caller can add a field to it.
  const auto payment = [&](const std::string& receipt) {
    return tracker_test::Common()
        .Add("playerId", player)
        .Add("isSubscription", "0")
        .Add("receipt", receipt)
        .Add("userInitiated", "1");
  };

  // The refused text sits in the middle of this receipt: a part that matches is enough.
  const auto refused = post("payment", payment(R"({"Store":"test","Payload":"DECLINE-42"})"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 200);  // a checked request, turned down: the client reads the code
  EXPECT_EQ(nlohmann::json::parse(refused->body),
            (nlohmann::json{{"ServerReturnCode", 4}, {"error", "the receipt is refused"}}));
  EXPECT_TRUE(server.store().Latest("payment", 1).empty());

  // Only a well-formed payment gets that far; the others are refused as malformed first.
  const auto malformed = post("payment", payment("DECLINE").Add("price", "1,5"));
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 400);

  const auto approved = post("payment", payment(R"({"Store":"test","Payload":"ok-43"})"));
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->body, R"({"ServerReturnCode":0})");
  // One row after three payments: neither the refused nor the malformed one was stored.
  EXPECT_EQ(server.store().Latest("payment", 5).size(), 1u);
  server.Stop();
  const std::string text = log.all();
  EXPECT_NE(text.find("endpoint=payment status=200 "), std::string::npos) << text;
  EXPECT_NE(text.find("error=\"receipt refused\""), std::string::npos) << text;
  // The log gives the reason for the refusal but must not repeat the receipt's own text.
  EXPECT_EQ(text.find("DECLINE-42"), std::string::npos) << text;
}

}  // namespace
