// The real HTTP client (libcurl, polled as the frame loop does) against the real tracker program.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/net/curl_transport.h"
#include "platform/net/http.h"
#include "tests/integration/tracker_process.h"
#include "tests/support/test_ca.h"

namespace {

using integration::TrackerProcess;

// The secret is random for each TrackerProcess, so it and the game id are read from the running
// tracker, never written into a test.
engine::Form CommonForm(const TrackerProcess& tracker) {
  engine::Form form;
  form.Add("clientApiVersion", "1.2").Add("secretKey", tracker.secretKey()).Add("gameId", std::to_string(tracker.gameId()));
  return form;
}

// Only the device id varies. RestartKeepsPlayersAndStopsCleanly relies on this: posting the same
// id twice must find the same player.
engine::Form InitializeForm(const TrackerProcess& tracker, const std::string& deviceId) {
  engine::Form form = CommonForm(tracker);
  form.Add("platform", "2")
      .Add("environment", "3")
      .Add("deviceId", deviceId)
      .Add("userAge", "3")
      .Add("lang", "English")
      .Add("deviceModel", "Desktop PC")
      .Add("deviceOs", "Linux")
      .Add("clientVersion", "1.5");
  return form;
}

engine::Form PerformanceForm(const TrackerProcess& tracker) {
  engine::Form form = CommonForm(tracker);
  form.Add("deviceModel", "Desktop PC")
      .Add("deviceOs", "Linux")
      .Add("qualitySetting", "8")
      .Add("initialFps", "44")
      .Add("finalFps", "59");
  return form;
}

// Posts and drives the transport the way a frame loop does, waiting on its sockets in between.
engine::HttpResult PostAndWait(engine::CurlTransport& transport, const std::string& url, const engine::Form& form,
                               double timeoutSeconds = 10) {
  // Two limits apply: the transport's own time-out (10 s by default) should end the call first,
  // and the 20 s deadline is a backstop that turns a call that never ends into a failure instead
  // of a hang.
  engine::HttpCallPtr call = transport.Post(url, form, {.timeoutSeconds = timeoutSeconds});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!call->done() && std::chrono::steady_clock::now() < deadline) {
    transport.WaitForSockets(100);
    transport.Poll();
  }
  // EXPECT, not ASSERT: a fatal gtest assertion returns without a value, which does not compile in
  // a function that returns a result.
  EXPECT_TRUE(call->done()) << url << " never ended";
  return call->result();
}

// Every test leaves the process-wide CA setting as it found it.
class TrackerClientTest : public ::testing::Test {
 protected:
  // gtest runs this even after a failed ASSERT, which only leaves the test body.
  void TearDown() override { engine::Http::SetCaBundle(""); }
};

TEST_F(TrackerClientTest, PlainPostRoundTrip) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  engine::CurlTransport transport;
  const engine::HttpResult result = PostAndWait(transport, tracker.baseUrl() + "/initialize", InitializeForm(tracker, "device-7"));
  ASSERT_EQ(result.status, 200) << result.error;
  EXPECT_TRUE(result.error.empty());
  // With exceptions off, a malformed body parses to a discarded value, so the next line fails and
  // prints the body instead of throwing.
  const auto answer = nlohmann::json::parse(result.body, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << result.body;
  EXPECT_EQ(answer["ServerReturnCode"], 0);
  // Fatal, because get<std::int64_t>() below throws when the value is not a number.
  ASSERT_TRUE(answer["playerId"].is_number_integer());

  const auto stored = tracker.StoredReports("initialize");
  // Fatal, because stored[0] is read next.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].playerId, answer["playerId"].get<std::int64_t>());
  const auto fields = nlohmann::json::parse(stored[0].fieldsJson);
  EXPECT_EQ(fields["deviceId"], "device-7");
  // Form values travel as text, so the stored age is the string "3", not the number 3.
  EXPECT_EQ(fields["userAge"], "3");
  // CommonForm did post the secret, so its absence here shows that the tracker leaves it out of
  // what it stores.
  EXPECT_FALSE(fields.contains("secretKey"));
}

// One tracker and one transport serve all the steps, so order matters: a fault with count 1 is
// used up by the post that follows it, leaving the next post to meet the next fault.
TEST_F(TrackerClientTest, InjectedFaultsAsTheClientSeesThem) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  engine::CurlTransport transport;
  const std::string url = tracker.baseUrl() + "/performance";

  // An answer later than the post's own time-out is the time-out error, with no status.
  ASSERT_TRUE(tracker.SetFault("performance", "delay", 1, 3000));
  // The tracker holds its answer for 3000 ms while this post gives up after 0.5 s, so the client's
  // limit is reached first.
  const auto timedOut = PostAndWait(transport, url, PerformanceForm(tracker), 0.5);
  EXPECT_EQ(timedOut.status, 0);
  EXPECT_EQ(timedOut.error, engine::HttpTimeoutError(0.5));

  ASSERT_TRUE(tracker.SetFault("performance", "status", 1, 0, 503));
  const auto status = PostAndWait(transport, url, PerformanceForm(tracker));
  EXPECT_EQ(status.status, 503);
  // An HTTP error status is still a completed exchange: the 503 is in status, and error stays
  // empty.
  EXPECT_TRUE(status.error.empty()) << status.error;
  // The fallback is 0, so an object without the field fails the comparison with -1 instead of
  // passing unnoticed.
  EXPECT_EQ(nlohmann::json::parse(status.body, nullptr, false).value("ServerReturnCode", 0), -1) << status.body;

  ASSERT_TRUE(tracker.SetFault("performance", "garbage", 1));
  const auto garbage = PostAndWait(transport, url, PerformanceForm(tracker));
  EXPECT_EQ(garbage.status, 200);
  EXPECT_TRUE(nlohmann::json::parse(garbage.body, nullptr, false).is_discarded()) << garbage.body;

  ASSERT_TRUE(tracker.SetFault("performance", "code", 1));
  const auto code = PostAndWait(transport, url, PerformanceForm(tracker));
  EXPECT_EQ(code.status, 200);
  // Here the failure shows only in the body, as the HTTP status is 200; the exact text is
  // compared.
  EXPECT_EQ(code.body, R"({"ServerReturnCode":-1})");

  // curl sends a request again, once, when a reused connection closes before any answer; so
  // one dropped connection is invisible to the client, a server that keeps dropping is not.
  ASSERT_TRUE(tracker.SetFault("performance", "drop"));
  // The fault was set without a count, which means 0, so it lasts until cleared and hits curl's
  // repeated request too.
  const auto dropped = PostAndWait(transport, url, PerformanceForm(tracker));
  EXPECT_EQ(dropped.status, 0);
  EXPECT_FALSE(dropped.error.empty());
  // Without this the lasting drop would also hit the normal post below.
  ASSERT_TRUE(tracker.ClearFaults());

  // Covers all five faulted posts, including the delayed one, so the single report counted at the
  // end can only come from the normal post.
  EXPECT_TRUE(tracker.Reports("performance").empty()) << "a faulted request was stored";
  const auto normal = PostAndWait(transport, url, PerformanceForm(tracker));
  EXPECT_EQ(normal.status, 200) << normal.error;
  EXPECT_EQ(tracker.Reports("performance").size(), 1u);
}

TEST_F(TrackerClientTest, HttpsWithTheTestCaSucceeds) {
  TrackerProcess tracker({.tls = true});
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(tracker.baseUrl().rfind("https://127.0.0.1:", 0), 0u) << tracker.baseUrl();
  engine::Http::SetCaBundle(tracker.caBundle());
  engine::CurlTransport transport;
  // The client checks the host in the URL against the certificate, so both names it was made for
  // are tried. The URL is built by hand because baseUrl() uses only 127.0.0.1.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const std::string url = "https://" + host + ":" + std::to_string(tracker.port()) + "/tracker/initialize";
    const auto result = PostAndWait(transport, url, InitializeForm(tracker, "device-tls"));
    EXPECT_EQ(result.status, 200) << host << ": " << result.error;
  }
  // Both posts carry the same device id, yet each is stored: reports are kept per request, not per
  // device.
  EXPECT_EQ(tracker.Reports("initialize").size(), 2u);
}

TEST_F(TrackerClientTest, HttpsRefusesACertificateForAnotherHost) {
  // Declared before the tracker, so it is destroyed after it and outlives the process using its
  // certificate files. As the test brings its own CA, tracker.caBundle() would be empty here.
  testing_support::TestCa ca;
  ASSERT_TRUE(ca.ok()) << ca.error();
  TrackerProcess tracker({.tls = true, .certFile = ca.otherHostCert(), .keyFile = ca.otherHostKey()});
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  engine::Http::SetCaBundle(ca.caCert());  // the chain is trusted; only the name is wrong
  engine::CurlTransport transport;
  const auto result = PostAndWait(transport, tracker.baseUrl() + "/initialize", InitializeForm(tracker, "d"));
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.error.empty());
  // With no endpoint named, reports of every endpoint are read, so nothing at all was stored.
  EXPECT_TRUE(tracker.Reports().empty());
}

TEST_F(TrackerClientTest, HttpsWithoutTheCaBundleIsRefused) {
  TrackerProcess tracker({.tls = true});
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  engine::Http::SetCaBundle("");  // the system's CAs know nothing of the test CA
  engine::CurlTransport transport;
  const auto result = PostAndWait(transport, tracker.baseUrl() + "/initialize", InitializeForm(tracker, "d"));
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(tracker.Reports().empty());
}

TEST_F(TrackerClientTest, RestartKeepsPlayersAndStopsCleanly) {
  TrackerProcess tracker({.gameSettingsJson = R"({"liveTuneEnabled": false})", .qualitySetting = 3});
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  engine::CurlTransport transport;
  const auto first = PostAndWait(transport, tracker.baseUrl() + "/initialize", InitializeForm(tracker, "device-r"));
  ASSERT_EQ(first.status, 200) << first.error;
  const auto firstAnswer = nlohmann::json::parse(first.body);
  EXPECT_EQ(firstAnswer["qualitySetting"], 3);
  // gameSettings is a string that itself holds JSON, hence the second parse.
  EXPECT_EQ(nlohmann::json::parse(firstAnswer["gameSettings"].get<std::string>())["liveTuneEnabled"], false);

  ASSERT_TRUE(tracker.Restart()) << tracker.error();
  // baseUrl() is read again because the restarted program may have a different port.
  const auto second = PostAndWait(transport, tracker.baseUrl() + "/initialize", InitializeForm(tracker, "device-r"));
  ASSERT_EQ(second.status, 200) << second.error;
  EXPECT_EQ(nlohmann::json::parse(second.body)["playerId"], firstAnswer["playerId"]);
  // One report from before the restart and one after it: the database was kept.
  EXPECT_EQ(tracker.Reports("initialize").size(), 2u);

  // Stop() is true only for a normal exit with code 0, so a tracker that had to be killed fails
  // here.
  EXPECT_TRUE(tracker.Stop()) << "tracker did not exit 0 on SIGTERM";
  EXPECT_NE(tracker.stderrText().find("tracker: stopped"), std::string::npos) << tracker.stderrText();
}

TEST_F(TrackerClientTest, ProgramLogsEachRequestWithoutTheSecretAndPrintsReports) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  engine::CurlTransport transport;
  const auto init = PostAndWait(transport, tracker.baseUrl() + "/initialize", InitializeForm(tracker, "device-log"));
  ASSERT_EQ(init.status, 200) << init.error;
  const std::int64_t player = nlohmann::json::parse(init.body)["playerId"];
  engine::Form progress = CommonForm(tracker);
  progress.Add("playerId", std::to_string(player))
      .Add("progress", R"([{"stepName":"L001","stepCount":1,"stepDuration":42,"status":1}])");
  EXPECT_EQ(PostAndWait(transport, tracker.baseUrl() + "/updatePlayerProgress", progress).status, 200);
  // A refused request carries the secret as well, so the log check below covers this path too.
  EXPECT_EQ(PostAndWait(transport, tracker.baseUrl() + "/payment", CommonForm(tracker).Add("x", "%")).status, 400);

  // While the server still runs, a second process reads the database.
  const auto printed = tracker.PrintReports({"--endpoint", "updatePlayerProgress"});
  ASSERT_TRUE(printed.has_value());
  EXPECT_NE(printed->find("updatePlayerProgress player=" + std::to_string(player)), std::string::npos) << *printed;
  // The posted step comes back as L001, stepCount 1 as x1, stepDuration 42 as 42s. The newline
  // ends the match, so status=10 would not pass.
  EXPECT_NE(printed->find("records=1: L001 x1 42s status=1\n"), std::string::npos) << *printed;

  // Stopping first means the log is complete when it is read.
  ASSERT_TRUE(tracker.Stop());
  const std::string log = tracker.stderrText();
  EXPECT_EQ(log.find(tracker.secretKey()), std::string::npos) << log;
  EXPECT_NE(log.find("endpoint=updatePlayerProgress status=200"), std::string::npos) << log;
  EXPECT_NE(log.find("player=" + std::to_string(player)), std::string::npos) << log;
}

TEST(TrackerProgram, RefusesToStartWithBadFlags) {
  // The constructor does not throw: without the start-up line it stops the process and puts the
  // program's stderr into error(), where the message is looked for.
  TrackerProcess tracker({.extraArgs = {"--quality-setting", "12"}});
  EXPECT_FALSE(tracker.ok());
  EXPECT_NE(tracker.error().find("--quality-setting takes 1..10, not '12'"), std::string::npos) << tracker.error();
}

}  // namespace
