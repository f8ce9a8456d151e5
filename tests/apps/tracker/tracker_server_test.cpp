/*
 * Drives a real tracker server over HTTP on loopback and checks each answer together with what
 * reached the report store. Fixture tests send forms through a shared client, then read the rows
 * back through the server's own store; tests that need special options build their own server on a
 * temporary directory. Expected error texts and return codes are compared exactly, so a change of
 * wording in the server shows up here. Later tests switch on the control endpoints to inject
 * faults, and time how delays and shutdown behave.
 */
#include "apps/tracker/tracker_server.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "apps/tracker/print_reports.h"
#include "tests/apps/tracker/tracker_test_support.h"

namespace {

using tracker_test::Common;
using tracker_test::InitializeForm;
using tracker_test::PerformanceForm;
using tracker_test::kSecret;
using Clock = std::chrono::steady_clock;

// Asks the store for one row of the endpoint and parses its field text. With no row the result is
// a JSON null, so a caller can tell "nothing stored" from "stored without this field" by testing
// is_object() first.
nlohmann::json StoredFields(tracker::TrackerServer& server, const std::string& endpoint) {
  const auto latest = server.store().Latest(endpoint, 1);
  if (latest.empty()) return nullptr;
  return nlohmann::json::parse(latest[0].fieldsJson);
}

// Sums the rows of all endpoints. Tests compare the total before and after bad requests, which
// also catches a report filed under an unexpected endpoint.
std::int64_t StoredCount(tracker::TrackerServer& server) {
  std::int64_t total = 0;
  for (const auto& [endpoint, count] : server.store().CountByEndpoint()) total += count;
  return total;
}

// A JSON array, since the server refuses a progress field of any other JSON type. The same text
// serves as the value sent and, once parsed, as the value expected in the store.
const char* kProgress = R"([{"stepName":"L012","stepCount":1,"stepDuration":73,"status":1}])";
// The member "i" is a string that itself holds escaped JSON. The server is expected to parse only
// the outer level: the stored value must equal one parse of this text, in which "i" is still a
// string.
const char* kSessionData =
    R"({"impressionDataList":[{"k":"77_1734430000","d":30,"i":"{\"impressionDataList\":[{\"n\":\"NaN\",\"g\":\"\",\"f\":\"Banner\",\"c\":1,\"r\":0.0,\"v\":\"\"}]}"}]})";

class TrackerServerTest : public tracker_test::ServerFixture {};

TEST_F(TrackerServerTest, InitializeAnswersEverythingTheClientReads) {
  // Taken before the request, so that the server's clock reading must fall between this moment and
  // the one read at the end of the test.
  const auto before = std::chrono::system_clock::now();
  const nlohmann::json answer = PostOk("initialize", InitializeForm("device-1"));
  ASSERT_TRUE(answer.is_object());
  ASSERT_TRUE(answer["playerId"].is_number_integer());
  EXPECT_GT(answer["playerId"].get<std::int64_t>(), 0);
  EXPECT_EQ(answer["abTestId"], 1);
  // Either group is accepted, because the test does not fix which one a device is put in.
  EXPECT_TRUE(answer["abTestGroup"] == 1 || answer["abTestGroup"] == 2) << answer["abTestGroup"];

  // The settings travel as a string containing JSON, not as a nested object, hence the type check
  // here and the second parse below.
  ASSERT_TRUE(answer["gameSettings"].is_string());
  // ordered_json keeps the members in the order they were sent, while plain json would sort them
  // by name. The comparison below therefore checks the order of the settings as well as their
  // names.
  const auto gameSettings = nlohmann::ordered_json::parse(answer["gameSettings"].get<std::string>());
  std::vector<std::string> members;
  for (const auto& [name, value] : gameSettings.items()) members.push_back(name);
  const std::vector<std::string> expected = {
      "adjustFirstOpenEvent",   "adjustFirstLevelCompletedEvent", "adjustInterstitialAttemptEvent",
      "adjustInterstitialShowEvent", "adjustRewardedShowEvent",  "adjustPaymentInitEvent",
      "adjustGiftEvent",        "minClientVersion",               "appStoreId",
      "trackProgress",          "pushEnabled",                    "subscriptionEnabled",
      "leaderboardEnabled",     "liveTuneEnabled",                "legacyMarketingEnabled"};
  EXPECT_EQ(members, expected);

  ASSERT_TRUE(answer["settings"].is_string());
  // Both sides are plain json here, so only names and values count and the order of the members
  // does not.
  EXPECT_EQ(nlohmann::json::parse(answer["settings"].get<std::string>()), nlohmann::json(tracker::DefaultRemoteSettings()));

  ASSERT_TRUE(answer["serverTime"].is_number_integer());
  const auto serverTime = std::chrono::system_clock::time_point(std::chrono::milliseconds(answer["serverTime"]));
  // serverTime has whole milliseconds, so the start time must be cut down to them too. If the test
  // began at 1000.7 ms and the server answered 1000, the uncut comparison would fail although no
  // clock went backwards.
  EXPECT_GE(serverTime, std::chrono::time_point_cast<std::chrono::milliseconds>(before));
  EXPECT_LE(serverTime, std::chrono::system_clock::now());
  // The member is left out altogether when the options don't set it; the next options test sets 6
  // and expects to see it.
  EXPECT_FALSE(answer.contains("qualitySetting"));
}

// Three initialize calls with two device ids must leave two players: the repeated "device-1" gets
// its first id back and adds no player.
TEST_F(TrackerServerTest, InitializeGivesEachDeviceItsOwnStablePlayer) {
  const std::int64_t first = NewPlayer("device-1");
  EXPECT_EQ(NewPlayer("device-1"), first);
  EXPECT_NE(NewPlayer("device-2"), first);
  EXPECT_EQ(server_->store().PlayerCount(), 2);
}

// Builds its own server because the options have to be in place before construction. It covers the
// values the fixture's defaults do not show: a set quality level, a switched-off A/B test and
// replaced settings.
TEST(TrackerServerOptions, QualitySettingAndAbTestFollowTheOptions) {
  tracker_test::TempDir dir;
  auto options = tracker_test::TestOptions(dir);
  options.qualitySetting = 6;
  // Zero turns the test off, and then both abTestId and abTestGroup must be missing from the
  // answer rather than sent as 0.
  options.abTestId = 0;
  options.remoteSettings = nlohmann::ordered_json{{"interstitialCooldown", 99}};
  options.gameSettings["liveTuneEnabled"] = false;
  tracker::TrackerServer server(options);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  httplib::Client client("127.0.0.1", server.port());
  const auto result =
      client.Post("/tracker/initialize", InitializeForm("d").UrlEncoded(), "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  const auto answer = nlohmann::json::parse(result->body);
  EXPECT_EQ(answer["qualitySetting"], 6);
  EXPECT_FALSE(answer.contains("abTestId"));
  EXPECT_FALSE(answer.contains("abTestGroup"));
  // Compares the raw string, so the replacement settings must be sent as compact JSON and must not
  // be merged with the defaults.
  EXPECT_EQ(answer["settings"], R"({"interstitialCooldown":99})");
  EXPECT_EQ(nlohmann::json::parse(answer["gameSettings"].get<std::string>())["liveTuneEnabled"], false);
}

// Sends one valid report to each endpoint in the table and reads it back. Numbers sent in form
// fields stay text in the store ("95", not 95), while fields that carry JSON are stored parsed, so
// the expected value for progress is an array and not a string.
TEST_F(TrackerServerTest, EveryReportEndpointStoresItsFields) {
  const std::int64_t player = NewPlayer();
  const struct {
    const char* endpoint;
    std::vector<std::pair<std::string, std::string>> fields;
    bool withPlayer;
    const char* checkedField;    // a field to find in the stored report
    nlohmann::json storedValue;  // as stored: JSON-valued fields parsed
  } cases[] = {
      {"updatePlayerProgress", {{"progress", kProgress}}, true, "progress", nlohmann::json::parse(kProgress)},
      {"updateSession",
       {{"duration", "95"}, {"rewardedWatched", "1"}, {"interstitialWatched", "2"}, {"bannerWatched", "3"}},
       true, "duration", "95"},
      {"updateSessionData", {{"sessionData", kSessionData}}, true, "sessionData", nlohmann::json::parse(kSessionData)},
      {"updateSessionDataSuccess", {{"keys", "77_1734430000,77_1734430030"}}, false, "keys",
       "77_1734430000,77_1734430030"},
      {"payment",
       {{"isSubscription", "0"}, {"receipt", "receipt-text"}, {"price", "4.99"}, {"currency", "EUR"},
        {"userInitiated", "1"}},
       true, "price", "4.99"},
      {"updatePlayerAppsFlyerAttributes", {{"conversionData", R"({"af_status":"Organic"})"}}, true, "conversionData",
       nlohmann::json{{"af_status", "Organic"}}},
      {"updatePlayerPushAttributes", {{"pushToken", "push-token-1"}}, true, "pushToken", "push-token-1"},
      {"updatePlayerAbTestAttributes", {{"abTestId", "3"}, {"abTestGroup", "2"}}, true, "abTestGroup", "2"},
      {"updatePlayerAdvertiserId", {{"advertiserId", "ad-id-1"}}, true, "advertiserId", "ad-id-1"},
      {"performance",
       {{"deviceModel", "PC"}, {"deviceOs", "Linux"}, {"qualitySetting", "7"}, {"initialFps", "41"},
        {"finalFps", "58"}},
       false, "finalFps", "58"},
  };
  for (const auto& c : cases) {
    // Common() has the credentials and API version but no playerId. Endpoints marked false must
    // accept that form, and their row must then have no player.
    engine::Form form = c.withPlayer ? PlayerForm(player) : Common();
    for (const auto& [name, value] : c.fields) form.Add(name, value);
    const nlohmann::json answer = PostOk(c.endpoint, form);
    const nlohmann::json stored = StoredFields(*server_, c.endpoint);
    ASSERT_TRUE(stored.is_object()) << c.endpoint;
    EXPECT_EQ(stored[c.checkedField], c.storedValue) << c.endpoint;
    // Each form carried the secret to get past the credential check, so its absence here shows
    // that it is removed before the report is written.
    EXPECT_FALSE(stored.contains("secretKey")) << c.endpoint;
    // at(0) cannot throw at this point: the is_object() assertion above has already failed the
    // test if the endpoint had no row.
    const auto row = server_->store().Latest(c.endpoint, 1).at(0);
    EXPECT_EQ(row.playerId.has_value(), c.withPlayer) << c.endpoint;
    if (c.withPlayer) {
      EXPECT_EQ(*row.playerId, player) << c.endpoint;
    }
  }
}

// Price and currency may be missing from a payment. The stored report must then lack the price
// instead of holding an empty or made-up one.
TEST_F(TrackerServerTest, PaymentWithoutTheOptionalFieldsIsAccepted) {
  engine::Form form = PlayerForm(NewPlayer());
  form.Add("isSubscription", "1").Add("receipt", "r").Add("userInitiated", "0");
  PostOk("payment", form);
  EXPECT_FALSE(StoredFields(*server_, "payment").contains("price"));
}

// The answer is derived from the conversion data: media_source becomes refSource and campaign
// becomes refCampaign. The input names no ad group, so refAdGroup must be absent and not null or
// empty.
TEST_F(TrackerServerTest, AttributionAnswersTheReferral) {
  engine::Form form = PlayerForm(NewPlayer());
  form.Add("conversionData", R"({"af_status":"Non-organic","media_source":"adnet","campaign":"spring"})");
  const nlohmann::json answer = PostOk("updatePlayerAppsFlyerAttributes", form);
  EXPECT_EQ(answer["refSource"], "adnet");
  EXPECT_EQ(answer["refCampaign"], "spring");
  EXPECT_FALSE(answer.contains("refAdGroup"));
}

// A bad gameId gives 403 and a bad secretKey 401, both with return code 2. The secret must match
// over its whole length: one byte more, a five-byte prefix and an empty value are each refused.
// The last case also lacks clientApiVersion, yet the answer names the secret.
TEST_F(TrackerServerTest, WrongCredentialsAreRefusedBeforeAnythingElse) {
  const std::string secret = kSecret;
  const struct {
    const char* what;
    std::string body;
    int status;
    const char* error;
  } cases[] = {
      {"wrong game id", Common(secret, "4243").UrlEncoded(), 403, "unknown gameId"},
      {"game id not a number", Common(secret, "42x").UrlEncoded(), 403, "unknown gameId"},
      {"missing game id", "clientApiVersion=1.2&secretKey=" + secret, 403, "missing gameId"},
      {"wrong secret", Common("not-the-secret").UrlEncoded(), 401, "wrong secretKey"},
      {"secret with a byte more", Common(secret + "x").UrlEncoded(), 401, "wrong secretKey"},
      {"secret's prefix", Common(secret.substr(0, 5)).UrlEncoded(), 401, "wrong secretKey"},
      {"empty secret", Common("").UrlEncoded(), 401, "wrong secretKey"},
      {"missing secret", "clientApiVersion=1.2&gameId=4242", 401, "missing secretKey"},
      // Credentials come first: nothing else of the request is looked at.
      {"missing secret, unknown endpoint", "gameId=4242", 401, "missing secretKey"},
  };
  for (const auto& c : cases) {
    const auto result = client_->Post("/tracker/initialize", c.body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what;
    const auto answer = nlohmann::json::parse(result->body, nullptr, false);
    EXPECT_EQ(answer["ServerReturnCode"], 2) << c.what;
    EXPECT_EQ(answer["error"], c.error) << c.what;
  }
  // This test registers no player, so the store starts empty and the total must still be exactly
  // 0.
  EXPECT_EQ(StoredCount(*server_), 0);
}

// Each case breaks one rule and expects the one message that names it, with status 400 and return
// code 1. The fields around the broken one are kept valid, so that no other check can answer
// first.
TEST_F(TrackerServerTest, MalformedRequestsGet400AndStoreNothing) {
  const std::int64_t player = NewPlayer();
  // Builds a form that is complete except for the one field under test, with a player who exists,
  // so the refusal can only come from that field.
  const auto withPlayer = [&](const char* name, const std::string& value) {
    return PlayerForm(player).Add(name, value).UrlEncoded();
  };
  // Kept as encoded text so that cases can append raw pieces. The broken escape %zz and the second
  // gameId reach the server exactly as written.
  const std::string common = Common().UrlEncoded();
  // The JSON case carries no usable credentials and still gets 400, not 401 or 403: the content
  // type is judged first, since the credentials are themselves form fields. Cases after it use
  // valid credentials to get as far as the check they aim at.
  const struct {
    const char* what;
    const char* endpoint;
    std::string body;
    const char* contentType;
    const char* error;
  } cases[] = {
      {"JSON body", "payment", R"({"gameId":4242})", "application/json",
       "the body is not application/x-www-form-urlencoded"},
      {"bad escape", "payment", common + "&x=%zz", "application/x-www-form-urlencoded",
       "malformed percent escape in the form"},
      {"field twice", "payment", common + "&gameId=4242", "application/x-www-form-urlencoded",
       "a field name appears more than once"},
      {"unknown endpoint", "updateEverything", common, "application/x-www-form-urlencoded", "unknown endpoint"},
      {"empty endpoint", "", common, "application/x-www-form-urlencoded", "unknown endpoint"},
      {"no api version", "performance", "secretKey=" + std::string(kSecret) + "&gameId=4242",
       "application/x-www-form-urlencoded", "missing field 'clientApiVersion'"},
      {"initialize without device", "initialize", common + "&platform=2&environment=3",
       "application/x-www-form-urlencoded", "missing field 'deviceId'"},
      {"player id zero", "updatePlayerPushAttributes", Common().Add("playerId", "0").Add("pushToken", "t").UrlEncoded(),
       "application/x-www-form-urlencoded", "field 'playerId' is not a positive player id"},
      {"player id text", "updatePlayerPushAttributes", Common().Add("playerId", "me").Add("pushToken", "t").UrlEncoded(),
       "application/x-www-form-urlencoded", "field 'playerId' is not a positive player id"},
      {"progress not JSON", "updatePlayerProgress", withPlayer("progress", "[{\"stepName\":"),
       "application/x-www-form-urlencoded", "field 'progress' is not JSON"},
      {"progress not a list", "updatePlayerProgress", withPlayer("progress", R"({"ProgressList":[]})"),
       "application/x-www-form-urlencoded", "field 'progress' is not a JSON array"},
      {"session data not JSON", "updateSessionData", withPlayer("sessionData", "{"),
       "application/x-www-form-urlencoded", "field 'sessionData' is not JSON"},
      {"session data without list", "updateSessionData", withPlayer("sessionData", "{}"),
       "application/x-www-form-urlencoded", "field 'sessionData' has no impressionDataList array"},
      {"session data not an object", "updateSessionData", withPlayer("sessionData", "[]"),
       "application/x-www-form-urlencoded", "field 'sessionData' is not a JSON object"},
      {"conversion data not an object", "updatePlayerAppsFlyerAttributes", withPlayer("conversionData", "[]"),
       "application/x-www-form-urlencoded", "field 'conversionData' is not a JSON object"},
      {"subscription flag", "payment",
       PlayerForm(player).Add("isSubscription", "yes").Add("receipt", "r").Add("userInitiated", "1").UrlEncoded(),
       "application/x-www-form-urlencoded", "field 'isSubscription' is not 0 or 1"},
      {"empty receipt", "payment",
       PlayerForm(player).Add("isSubscription", "0").Add("receipt", "").Add("userInitiated", "1").UrlEncoded(),
       "application/x-www-form-urlencoded", "field 'receipt' is empty"},
      {"price not decimal", "payment",
       PlayerForm(player)
           .Add("isSubscription", "0")
           .Add("receipt", "r")
           .Add("price", "4,99")
           .Add("userInitiated", "1")
           .UrlEncoded(),
       "application/x-www-form-urlencoded", "field 'price' is not a decimal number"},
      {"quality out of range", "performance",
       Common()
           .Add("deviceModel", "m")
           .Add("deviceOs", "o")
           .Add("qualitySetting", "11")
           .Add("initialFps", "1")
           .Add("finalFps", "1")
           .UrlEncoded(),
       "application/x-www-form-urlencoded", "field 'qualitySetting' is not a quality level 1..10"},
      {"empty key", "updateSessionDataSuccess", Common().Add("keys", "a,,b").UrlEncoded(),
       "application/x-www-form-urlencoded", "field 'keys' holds an empty key"},
      {"negative duration", "updateSession",
       withPlayer("duration", "-5") + "&rewardedWatched=0&interstitialWatched=0&bannerWatched=0",
       "application/x-www-form-urlencoded", "field 'duration' is not a whole number of 0 or more"},
  };
  // Read after NewPlayer(), because initialize stores a report of its own. The baseline is
  // therefore not 0, and only a difference from it counts.
  const std::int64_t storedBefore = StoredCount(*server_);
  for (const auto& c : cases) {
    // The empty endpoint gives the path "/tracker/", which must still be answered as an unknown
    // endpoint and not as an unknown path.
    const auto result = client_->Post((std::string("/tracker/") + c.endpoint).c_str(), c.body, c.contentType);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, 400) << c.what;
    // With exceptions off, a body that is not JSON becomes a discarded value. The is_object()
    // assertion then fails and prints the body, where a throwing parse would hide it.
    const auto answer = nlohmann::json::parse(result->body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << c.what << ": " << result->body;
    EXPECT_EQ(answer["ServerReturnCode"], 1) << c.what;
    EXPECT_EQ(answer["error"], c.error) << c.what;
  }
  EXPECT_EQ(StoredCount(*server_), storedBefore);
}

// Only one player exists here, so the id after it belongs to nobody. The form itself is well
// formed, and the answer says so by using return code 3 in place of the 1 given for malformed
// requests.
TEST_F(TrackerServerTest, UnknownPlayerIsRefused) {
  const std::int64_t player = NewPlayer();
  const auto result = Post("updatePlayerPushAttributes", PlayerForm(player + 1).Add("pushToken", "t"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 400);
  EXPECT_EQ(nlohmann::json::parse(result->body)["ServerReturnCode"], 3);
  EXPECT_TRUE(server_->store().Latest("updatePlayerPushAttributes", 1).empty());
}

// Requests that no endpoint handles must still get a JSON body, not a bare HTTP error page. A
// known path with the wrong method gives 405, a path outside /tracker/ gives 404.
TEST_F(TrackerServerTest, OtherPathsAndMethodsGetJsonErrors) {
  const auto get = client_->Get("/tracker/initialize");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(nlohmann::json::parse(get->body)["ServerReturnCode"], 1);
  const auto elsewhere = client_->Post("/other", "a=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 404);
  EXPECT_EQ(nlohmann::json::parse(elsewhere->body)["error"], "no such path");
}

// Any body up to the limit is read and judged; one over it is not read at all, so the answer
// says "try again" (-1) and never "bad request" (1), on which a client would delete its reports.
TEST(TrackerServerLimits, BodiesUpToTheLimitAreTakenAndLargerOnesGet413) {
  tracker_test::TempDir dir;
  auto options = tracker_test::TestOptions(dir);
  // 300 << 10 is 307200, the number spelled out in the expected 413 message below. The two must be
  // changed together.
  constexpr std::size_t kLimit = 300 << 10;
  options.maxBodyBytes = kLimit;
  tracker::TrackerServer server(options);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(10, 0);
  const auto init = client.Post("/tracker/initialize", InitializeForm("d").UrlEncoded(), "application/x-www-form-urlencoded");
  ASSERT_TRUE(init && init->status == 200);
  // Form fields are text, so the id is converted once here and reused by each body.
  const std::string player = std::to_string(nlohmann::json::parse(init->body)["playerId"].get<std::int64_t>());

  // A progress batch of `records` records, padded with an extra field to exactly `size` bytes.
  const auto body = [&](int records, std::size_t size) {
    nlohmann::json progress = nlohmann::json::array();
    for (int i = 0; i < records; ++i)
      progress.push_back({{"stepName", "L" + std::to_string(i)}, {"stepCount", 1}, {"stepDuration", 70}, {"status", 1}});
    // The padding is added after encoding, so each 'p' is exactly one byte on the wire and the
    // size can be met to the byte.
    std::string text = Common().Add("playerId", player).Add("progress", progress.dump()).UrlEncoded() + "&pad=";
    // Guards the table: too many records for the wanted size would make the text longer than
    // asked.
    EXPECT_LE(text.size(), size);
    // The sizes are unsigned. Without this test a text already too long would make the subtraction
    // wrap round to a huge count.
    if (text.size() < size) text.append(size - text.size(), 'p');
    return text;
  };
  // The limit is tested on both sides, at 307200 and 307201 bytes. The chunked cases matter
  // separately: such a request announces no length, so the server can find out that it is too
  // large only by counting what arrives.
  const struct {
    const char* what;
    int records;
    std::size_t size;
    bool chunked;
    int status;
  } cases[] = {
      {"200 KB", 1900, 200 << 10, false, 200},
      {"200 KB, chunked", 1900, 200 << 10, true, 200},
      {"at the limit", 10, kLimit, false, 200},
      {"a byte over", 10, kLimit + 1, false, 413},
      {"a byte over, chunked", 10, kLimit + 1, true, 413},
      {"4 MB", 10, 4 << 20, false, 413},
  };
  std::int64_t stored = 0;
  for (const auto& c : cases) {
    const std::string text = body(c.records, c.size);
    ASSERT_EQ(text.size(), c.size) << c.what;
    // httplib sends a body from a provider without a stated length as chunked transfer, and a
    // plain string with a Content-Length header.
    httplib::Result result = c.chunked ? client.Post(
                                             "/tracker/updatePlayerProgress",
                                             [&](std::size_t offset, httplib::DataSink& sink) {
                                               // In pieces, as a streaming client sends them.
                                               const std::size_t piece = std::min<std::size_t>(16 << 10, text.size() - offset);
                                               // The provider is called again with a growing
                                               // offset. For 204800 bytes it sends 12 pieces of
                                               // 16384 and a last one of 8192.
                                               sink.write(text.data() + offset, piece);
                                               // Ends the chunked body. Without it httplib would go
                                               // on asking for data past the end of the text.
                                               if (offset + piece == text.size()) sink.done();
                                               return true;
                                             },
                                             "application/x-www-form-urlencoded")
                                       : client.Post("/tracker/updatePlayerProgress", text,
                                                     "application/x-www-form-urlencoded");
    // A refused upload must still produce a readable HTTP answer. A connection cut while the
    // client is sending would leave no result and fail here.
    ASSERT_TRUE(result) << c.what << ": " << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
    const auto answer = nlohmann::json::parse(result->body, nullptr, false);
    if (c.status == 200) {
      // Compares the whole object, so an extra member such as "rejected" would fail too.
      EXPECT_EQ(answer, nlohmann::json::parse(R"({"ServerReturnCode":0})")) << c.what;
      ++stored;
      const auto latest = server.store().Latest("updatePlayerProgress", 1);
      ASSERT_EQ(latest.size(), 1u);
      // Counting the stored records shows that a large body was kept whole and not cut off
      // somewhere below the limit.
      EXPECT_EQ(nlohmann::json::parse(latest[0].fieldsJson)["progress"].size(), static_cast<std::size_t>(c.records))
          << c.what;
    } else {
      // 413 comes with -1, and the message gives the limit in bytes rather than the size of the
      // refused body.
      EXPECT_EQ(answer, (nlohmann::json{{"ServerReturnCode", -1}, {"error", "body larger than 307200 bytes"}}))
          << c.what;
    }
    // Checked after refused bodies as well: the running count must not move for them.
    EXPECT_EQ(server.store().CountByEndpoint()["updatePlayerProgress"], stored) << c.what;
  }
  // A header too large is refused the same way.
  const auto big = client.Post("/tracker/updatePlayerProgress", {{"X-Padding", std::string(20000, 'h')}},
                               body(1, 2000), "application/x-www-form-urlencoded");
  // The body of this request is only 2000 bytes, far below the limit, so the 20000-byte header
  // alone must be the cause of the 431.
  ASSERT_TRUE(big) << httplib::to_string(big.error());
  EXPECT_EQ(big->status, 431);
  EXPECT_EQ(nlohmann::json::parse(big->body, nullptr, false)["ServerReturnCode"], -1);
}

// Records are judged one by one. In a batch of good, bad, good the answer names index 1, its
// zero-based place in the list as sent, and the other two are stored together in one row. A batch
// with no valid record succeeds but adds no row.
TEST_F(TrackerServerTest, ProgressAnswersNameRefusedRecordsAndRepeatedBatches) {
  const std::int64_t player = NewPlayer();
  const std::string good = R"({"stepName":"L1","stepCount":1,"stepDuration":9,"status":1})";
  const std::string bad = R"({"stepName":"","stepCount":1,"stepDuration":9,"status":1})";
  const std::string negative = R"({"stepName":"L2","stepCount":1,"stepDuration":-2,"status":1})";
  // The order of the cases matters: "batch-7" is new the first time and a repeat in the two after
  // it. The last one has different records under the same id and still counts as a duplicate, so
  // the id decides and not the content; its bad record is reported all the same.
  const struct {
    const char* what;
    std::string progress;
    const char* batchId;  // null: none sent
    nlohmann::json answer;
    std::size_t storedRecords;  // in the new row; 0: no row added
  } cases[] = {
      {"clean", "[" + good + "]", nullptr, {{"ServerReturnCode", 0}}, 1},
      {"one bad of three", "[" + good + "," + bad + "," + good + "]", nullptr,
       {{"ServerReturnCode", 0}, {"rejected", {{{"index", 1}, {"error", "has no stepName"}}}}}, 2},
      {"none valid", "[" + bad + ",7," + negative + "]", nullptr,
       {{"ServerReturnCode", 0},
        {"rejected",
         {{{"index", 0}, {"error", "has no stepName"}},
          {{"index", 1}, {"error", "is not an object"}},
          {{"index", 2}, {"error", "has no whole stepDuration of 0 or more"}}}}},
       0},
      {"empty", "[]", nullptr, {{"ServerReturnCode", 0}}, 0},
      {"new batch", "[" + good + "]", "batch-7", {{"ServerReturnCode", 0}}, 1},
      {"the same batch again", "[" + good + "]", "batch-7", {{"ServerReturnCode", 0}, {"duplicate", true}}, 0},
      {"again, with a bad record", "[" + good + "," + bad + "]", "batch-7",
       {{"ServerReturnCode", 0}, {"rejected", {{{"index", 1}, {"error", "has no stepName"}}}}, {"duplicate", true}}, 0},
  };
  for (const auto& c : cases) {
    // Before the first case the endpoint has no rows, and the lookup by name then gives 0.
    const std::int64_t before = server_->store().CountByEndpoint()["updatePlayerProgress"];
    engine::Form form = PlayerForm(player).Add("progress", c.progress);
    if (c.batchId != nullptr) form.Add("batchId", c.batchId);
    EXPECT_EQ(PostOk("updatePlayerProgress", form), c.answer) << c.what;
    const std::int64_t after = server_->store().CountByEndpoint()["updatePlayerProgress"];
    // However many records a batch holds, it adds one row at most.
    EXPECT_EQ(after - before, c.storedRecords > 0 ? 1 : 0) << c.what;
    if (c.storedRecords > 0) {
      // Only meaningful when a row was added; otherwise the newest row would belong to an earlier
      // case.
      EXPECT_EQ(StoredFields(*server_, "updatePlayerProgress")["progress"].size(), c.storedRecords) << c.what;
    }
  }
}

// Without enableControl the control paths must look like any unknown path. The fault sent here
// would drop requests to every endpoint, so the successful NewPlayer() after it shows that it was
// not taken.
TEST_F(TrackerServerTest, ControlIsAbsentUnlessEnabled) {
  const auto set = client_->Post("/control/fault", R"({"endpoint":"*","kind":"drop"})", "application/json");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 404);
  NewPlayer();  // not dropped
  const auto counts = client_->Get("/control/counts");
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->status, 404);
}

// Puts the secret, a wrong secret and a push token into requests that succeed and requests that
// fail in different ways, then searches the whole log for them. Error paths matter most, as a
// message that quotes the offending input would leak it.
TEST_F(TrackerServerTest, LogHasOneLineForEachRequestAndNeverTheSecretOrBody) {
  const std::int64_t player = NewPlayer();
  Post("updatePlayerPushAttributes", PlayerForm(player).Add("pushToken", "push-token-value"));
  Post("initialize", Common("wrong-secret-value"));
  // Here the repeated field is the secret itself, so the refusal must not quote its value.
  client_->Post("/tracker/payment", "secretKey=" + std::string(kSecret) + "&secretKey=" + kSecret,
                "application/x-www-form-urlencoded");
  // The whole body is the secret, which makes it a field name without a value.
  client_->Post("/tracker/payment", std::string(kSecret), "application/x-www-form-urlencoded");
  client_->Post("/tracker/nosuch", Common().UrlEncoded(), "application/x-www-form-urlencoded");
  // The secret is again a field name, this time in front of a broken escape that the server has to
  // report.
  client_->Post("/tracker/payment", Common().UrlEncoded() + "&" + kSecret + "=%zz", "application/x-www-form-urlencoded");
  client_.reset();
  // The log is read only after the stop, when no request is left in progress that could still add
  // a line.
  server_->Stop();

  const std::string log = log_.all();
  EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
  EXPECT_EQ(log.find("wrong-secret-value"), std::string::npos) << log;
  EXPECT_EQ(log.find("push-token-value"), std::string::npos) << log;
  std::vector<std::string> requests;
  // rfind with position 0 matches only at the start of the line, so it works as a prefix test and
  // skips lines that are not about requests.
  for (const std::string& line : log_.lines())
    if (line.rfind("tracker: POST ", 0) == 0) requests.push_back(line);
  // Six requests are sent above, and NewPlayer() makes the seventh. Its initialize is requests[0],
  // so the push token report is [1] and the wrong secret is [2].
  ASSERT_EQ(requests.size(), 7u) << log;
  EXPECT_NE(requests[1].find("endpoint=updatePlayerPushAttributes status=200"), std::string::npos) << requests[1];
  EXPECT_NE(requests[1].find(" ms="), std::string::npos) << requests[1];
  EXPECT_NE(requests[1].find("player=" + std::to_string(player)), std::string::npos) << requests[1];
  EXPECT_NE(requests[2].find("status=401"), std::string::npos) << requests[2];
}

// PrintReports opens the database file by path while the server still has it open, and must
// succeed without the server being stopped.
TEST_F(TrackerServerTest, PrintReportsReadsWhileTheServerRuns) {
  const std::int64_t player = NewPlayer();
  PostOk("updatePlayerPushAttributes", PlayerForm(player).Add("pushToken", "push-token-1"));
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(tracker::PrintReports({dir_.File("tracker.db"), "updatePlayerPushAttributes", 5}, out, err), 0)
      << err.str();
  const std::string text = out.str();
  // The token is printed as its length and the start of a hash, never as text: "push-token-1" has
  // 12 characters, hence "12 bytes".
  EXPECT_NE(text.find(" updatePlayerPushAttributes player=" + std::to_string(player) +
                      " pushToken=<12 bytes sha256:2d38d7e01a6b>\n"),
            std::string::npos)
      << text;
  // The store also holds the initialize report of NewPlayer(). Neither its name nor a second line
  // may appear, which shows that the endpoint filter works.
  EXPECT_EQ(text.find("initialize"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// The input is milliseconds since 1970. In 1734430000123 the last three digits become .123, and
// the remaining seconds lie 36400 after midnight, which is 10:06:40. Zero shows that the fraction
// is padded to three digits.
TEST(PrintReports, TimeIsUtcWithMilliseconds) {
  EXPECT_EQ(tracker::UtcTimeText(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(tracker::UtcTimeText(1734430000123), "2024-12-17T10:06:40.123Z");
}

// A server with control on; faults set through the control endpoints themselves.
class TrackerFaultTest : public tracker_test::ServerFixture {
 protected:
  // Replaces the fixture's own start-up: control has to be enabled in the options before the
  // server starts. The log sink is set as well, since fault tests read the log.
  void SetUp() override {
    auto options = tracker_test::TestOptions(dir_);
    options.enableControl = true;
    options.log = log_.Sink();
    StartServer(std::move(options));
  }
  // Goes through the control endpoint, so each fault test also exercises its parsing. A refused
  // fault fails here with the server's reason.
  void SetFault(const nlohmann::json& fault) {
    const auto result = client_->Post("/control/fault", fault.dump(), "application/json");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
  }
};

// Sets each kind for exactly one request and compares what the client receives. The fault always
// names status 503, but only "status" and "nocode" use it; "garbage" and "code" still answer 200.
TEST_F(TrackerFaultTest, EachFaultKindAsTheClientSeesIt) {
  const struct {
    const char* kind;
    int status;         // 0: no answer at all
    const char* body;   // exact body, or null for any
    bool bodyIsJson;
  } cases[] = {
      {"status", 503, R"({"ServerReturnCode":-1,"error":"injected fault"})", true},
      {"garbage", 200, nullptr, false},
      {"code", 200, R"({"ServerReturnCode":-1})", true},
      {"nocode", 503, R"({"error":"injected fault"})", true},
      {"drop", 0, nullptr, false},
  };
  for (const auto& c : cases) {
    // A count of 1 lets the fault use itself up, so nothing is left over for the next kind.
    SetFault({{"endpoint", "performance"}, {"kind", c.kind}, {"status", 503}, {"count", 1}});
    const auto result = Post("performance", PerformanceForm());
    if (c.status == 0) {
      // A dropped request has no HTTP answer, which httplib reports as an empty result and not as
      // a status.
      EXPECT_FALSE(result) << c.kind;
    } else {
      ASSERT_TRUE(result) << c.kind << ": " << httplib::to_string(result.error());
      EXPECT_EQ(result->status, c.status) << c.kind;
      if (c.body != nullptr) {
        EXPECT_EQ(result->body, c.body) << c.kind;
      }
      // is_discarded() is true when the body does not parse. For "garbage" that is required, for
      // the other kinds it is forbidden.
      EXPECT_EQ(nlohmann::json::parse(result->body, nullptr, false).is_discarded(), !c.bodyIsJson) << c.kind;
    }
    EXPECT_TRUE(server_->store().Latest("performance", 1).empty()) << c.kind << ": a faulted request was stored";
  }
  PostOk("performance", PerformanceForm());  // the counted faults are used up
  // A dropped request gets no status, but it must still leave its line in the log.
  const std::string log = log_.all();
  EXPECT_NE(log.find("endpoint=performance status=dropped"), std::string::npos) << log;
}

// Only a lower bound is checked, because a slow machine may add any amount to the 300 ms. Asking
// for up to five rows would reveal a report stored twice.
TEST_F(TrackerFaultTest, DelayAnswersLaterAndStores) {
  SetFault({{"endpoint", "*"}, {"kind", "delay"}, {"delayMs", 300}, {"count", 1}});
  const auto start = Clock::now();
  PostOk("performance", PerformanceForm());
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(server_->store().Latest("performance", 5).size(), 1u);
}

TEST_F(TrackerFaultTest, LateStoresAtOnceAndAnswersAfterTheDelay) {
  constexpr int kDelayMs = 400;
  SetFault({{"endpoint", "performance"}, {"kind", "late"}, {"delayMs", kDelayMs}, {"count", 1}});
  std::atomic<bool> answered{false};
  std::optional<httplib::Result> result;
  const auto start = Clock::now();
  // Post blocks until the answer arrives, so it runs on a second thread with its own client while
  // this one watches the store.
  std::thread client([&] {
    httplib::Client other("127.0.0.1", server_->port());
    // Must be longer than the injected delay, or the client would give up before the answer it is
    // meant to see.
    other.set_read_timeout(10, 0);
    result.emplace(
        other.Post("/tracker/performance", PerformanceForm().UrlEncoded(), "application/x-www-form-urlencoded"));
    answered = true;
  });
  // Stored before the answer: a client that gave up meanwhile finds its report in the database.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (server_->store().Latest("performance", 1).empty() && Clock::now() < deadline) std::this_thread::yield();
  // Has to be read as soon as the row appears. After join() the flag is true in any case and would
  // say nothing about the order.
  const bool answeredWhenStored = answered;
  client.join();
  // The wait above also ends at its ten-second deadline; this tells that apart from a stored
  // report.
  EXPECT_FALSE(server_->store().Latest("performance", 1).empty());
  EXPECT_FALSE(answeredWhenStored);
  // The result is written by the other thread and read only after join(), so it needs no lock.
  ASSERT_TRUE(result.has_value() && *result) << httplib::to_string(result->error());
  EXPECT_EQ((*result)->body, R"({"ServerReturnCode":0})");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kDelayMs));
  EXPECT_NE(log_.all().find("endpoint=performance status=200"), std::string::npos) << log_.all();
}

// A fault without a count does not wear off: three requests in a row are hit, and a fourth
// succeeds only after the clear.
TEST_F(TrackerFaultTest, FaultLastsUntilClearedAndOnlyForItsEndpoint) {
  SetFault({{"endpoint", "performance"}, {"kind", "code"}});
  for (int i = 0; i < 3; ++i) {
    const auto result = Post("performance", PerformanceForm());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, R"({"ServerReturnCode":-1})");
  }
  NewPlayer();  // another endpoint: untouched
  const auto cleared = client_->Post("/control/clear", "", "application/json");
  ASSERT_TRUE(cleared);
  // The clear request answers with the faults that remain, so an empty list confirms it.
  EXPECT_EQ(nlohmann::json::parse(cleared->body)["faults"], nlohmann::json::array());
  PostOk("performance", PerformanceForm());
}

// Refused faults get 400 with a reason. The second half uses the same control interface to read
// reports and counts back as JSON.
TEST_F(TrackerFaultTest, ControlRefusesBadFaultsAndReadsTheStore) {
  const auto bad = client_->Post("/control/fault", R"({"endpoint":"*","kind":"melt"})", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(nlohmann::json::parse(bad->body)["error"], R"("kind" must be delay, status, garbage, code, drop, nocode or late)");
  const auto notJson = client_->Post("/control/fault", "{", "application/json");
  ASSERT_TRUE(notJson);
  EXPECT_EQ(notJson->status, 400);
  // The brackets are balanced, so this is well-formed JSON and only its 100 levels of nesting lead
  // to the message expected below.
  const auto deep = client_->Post("/control/fault", std::string(100, '[') + std::string(100, ']'), "application/json");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->status, 400);
  EXPECT_EQ(nlohmann::json::parse(deep->body)["error"], "the body is nested too deeply");

  const std::int64_t player = NewPlayer();
  const auto reports = client_->Get("/control/reports?endpoint=initialize&limit=5");
  ASSERT_TRUE(reports);
  const auto list = nlohmann::json::parse(reports->body)["reports"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["playerId"], player);
  EXPECT_EQ(list[0]["fields"]["deviceId"], "device-1");
  const auto counts = client_->Get("/control/counts");
  ASSERT_TRUE(counts);
  // Whole-object comparison: the refused faults and the control reads themselves must not appear
  // among the counted reports.
  EXPECT_EQ(nlohmann::json::parse(counts->body), (nlohmann::json{{"players", 1}, {"reports", {{"initialize", 1}}}}));
}

TEST_F(TrackerFaultTest, ManyDelayedRequestsWaitTogetherOnOneThread) {
  // A delayed answer is a timer, not a waiting thread: one serving thread holds them all.
  TearDown();
  // SetUp() has already started a server with the usual threads, so that one is taken down and
  // another started with maxThreads set to 1.
  auto options = tracker_test::TestOptions(dir_);
  options.enableControl = true;
  options.maxThreads = 1;
  StartServer(std::move(options));
  constexpr int kClients = 24;
  constexpr int kDelayMs = 400;
  // No count is given, so each of the 24 requests takes the delay.
  SetFault({{"endpoint", "performance"}, {"kind", "delay"}, {"delayMs", kDelayMs}});
  std::atomic<int> answered{0};
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // Each thread has its own client and so its own connection, which makes all the requests wait
    // at the same time.
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", server_->port());
      client.set_read_timeout(10, 0);
      const auto result = client.Post("/tracker/performance", PerformanceForm().UrlEncoded(),
                                      "application/x-www-form-urlencoded");
      if (result && result->status == 200) ++answered;
    });
  }
  for (auto& thread : clients) thread.join();
  // If all the delays run together the test takes little more than 400 ms. The bound of six
  // delays, 2.4 s, leaves room for a slow machine and is still far below the serial time.
  EXPECT_EQ(answered, kClients);
  // One after another would take kClients * kDelayMs = 9.6 s.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kDelayMs * 6));
}

// Stopping the server must cut a pending delay short and still deliver the answer. Both kinds are
// tried, each on a fresh server, since Stop() ends the one before.
TEST(TrackerFaultStop, SendsDelayedAnswersEarly) {
  for (const char* kind : {"delay", "late"}) {
    tracker_test::TempDir dir;
    auto options = tracker_test::TestOptions(dir);
    options.enableControl = true;
    tracker::TrackerServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // A one-minute delay, used once. It is so long that a stop which waited for it could not be
    // mistaken for a quick one.
    server.faults().Set("*", {kind == std::string("delay") ? tracker::FaultKind::Delay : tracker::FaultKind::Late,
                              60000, 500, 1});
    std::optional<httplib::Result> result;
    std::thread client([&] {
      httplib::Client other("127.0.0.1", server.port());
      // Longer than the delay, so that the client never gives up first and any answer it lacks is
      // due to the server.
      other.set_read_timeout(70, 0);
      const std::string body = PerformanceForm().UrlEncoded();
      result.emplace(other.Post("/tracker/performance", body, "application/x-www-form-urlencoded"));
    });
    // The counted fault disappears from the plan once the request has taken it.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!server.faults().Describe().empty() && Clock::now() < deadline) std::this_thread::yield();
    // The timing starts only once the request holds its fault. Stopping earlier could shut the
    // server before the request arrived, and nothing would be pending.
    const auto start = Clock::now();
    server.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << kind;
    client.join();
    // Answered, not dropped: the report is stored and the client hears so.
    ASSERT_TRUE(result.has_value() && *result) << kind << ": " << httplib::to_string(result->error());
    EXPECT_EQ((*result)->body, R"({"ServerReturnCode":0})") << kind;
    // The store can still be read after Stop(), and must hold the report exactly once.
    EXPECT_EQ(server.store().Latest("performance", 5).size(), 1u) << kind;
  }
}

// The peer is checked on every control request, not only through the bind address.
TEST(TrackerControl, RefusesPeersFromOtherAddresses) {
  // Looks for an IPv4 address of this machine that is not loopback. A client connecting to such an
  // address also has it as its own source address, so the server sees a peer that is not loopback
  // without needing a second machine.
  std::string external;
  ifaddrs* addresses = nullptr;
  if (::getifaddrs(&addresses) == 0) {
    for (ifaddrs* a = addresses; a != nullptr && external.empty(); a = a->ifa_next) {
      // An interface can be listed without an address, so the pointer is tested before its family
      // is read.
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
      // Copies the text into a string, which stays valid after the list is freed below. The first
      // match ends the loop.
      if (!tracker::IsLoopbackAddress(text)) external = text;
    }
    ::freeifaddrs(addresses);
  }
  // On a machine with loopback only, the refusal can't be provoked, so the test is skipped and not
  // passed.
  if (external.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  tracker_test::TempDir dir;
  auto options = tracker_test::TestOptions(dir);
  options.enableControl = true;
  // The server must listen on that address for the request to arrive at all; the refusal then has
  // to come from the check of the peer.
  options.bindAddress = external;
  tracker::TrackerServer server(options);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  httplib::Client client(external, server.port());
  const auto result = client.Post("/control/fault", R"({"endpoint":"*","kind":"drop"})", "application/json");
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  // 403 and not 404: control is enabled here, and this peer may not use it. The empty plan below
  // shows that the fault was refused before it took effect.
  EXPECT_EQ(result->status, 403);
  EXPECT_TRUE(server.faults().Describe().empty());
}

}  // namespace

namespace {

// After the answer the client keeps its connection open and idle. Stop() must close it at once:
// the bound of 2 s lies below the 5 s keep-alive time-out, so waiting for that to run out would
// fail the test.
TEST(TrackerServerStop, DoesNotWaitForIdleKeepAliveClients) {
  tracker_test::TempDir dir;
  tracker::TrackerServer server(tracker_test::TestOptions(dir));  // keep-alive time-out: 5 s
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  httplib::Client client("127.0.0.1", server.port());
  // Without keep-alive the connection would end with the answer, and no idle client would be left
  // for Stop() to deal with.
  client.set_keep_alive(true);
  const auto result =
      client.Post("/tracker/initialize", InitializeForm("d").UrlEncoded(), "application/x-www-form-urlencoded");
  ASSERT_TRUE(result && result->status == 200);
  const auto start = Clock::now();
  server.Stop();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
