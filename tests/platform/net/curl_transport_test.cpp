// CurlTransport against a real server on loopback: what goes on the wire, what comes back to the
// caller for every way a request can end, and how calls in flight end with the transport.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/application.h"
#include "platform/net/curl_transport.h"
#include "tests/platform/net/loopback_server.h"

namespace {

using engine::CurlTransport;
using engine::Form;
using engine::HttpCallPtr;
using engine::HttpPostOptions;
using net_test::DriveUntil;
using net_test::DriveUntilDone;
using testing::HasSubstr;

// The header is compared with this whole text, so even a charset parameter after the type would
// fail the test.
constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

// GoogleTest builds a new fixture for each test, so every test starts with its own server and
// transport, and request counts start from zero. Nothing here polls in the background: a test
// moves its requests along by driving the transport.
class CurlTransportTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test posts to a server
  // that did not start.
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  // Posts and drives the transport until the answer is in; the call is done unless the test failed.
  HttpCallPtr PostAndWait(std::string_view path, const Form& form = {}, const HttpPostOptions& options = {}) {
    HttpCallPtr call = transport->Post(server.Url(path), form, options);
    // ASSERT_TRUE can't be used in a function that returns a value, so a missing answer is
    // recorded here and the caller's test runs on with a call that isn't done.
    EXPECT_TRUE(DriveUntilDone(*transport, call)) << "no answer from " << path;
    return call;
  }

  // Declared first, so it outlives the client and its open connections.
  net_test::LoopbackServer server;
  // Held by pointer so that a test can swap in a transport with a smaller body limit, or destroy
  // it while calls are still open.
  std::unique_ptr<CurlTransport> transport = std::make_unique<CurlTransport>();
};

TEST_F(CurlTransportTest, BodyGoesOutAsTheServerExpectsIt) {
  // 1048576 + 4096 = 1052672 bytes, and the "blob=" in front makes a body of 1052677.
  const std::string big((1 << 20) + 4096, 'b');  // past 1 MiB, where curl would add Expect on its own
  struct Case {
    const char* what;
    Form form;
    std::string body;  // as it must arrive
    HttpPostOptions options;
    bool chunked;
    bool expect;
  };
  const Case cases[] = {
      {"empty form", Form(), "", {}, false, false},
      {"small form", Form().Add("gameId", "7").Add("name", "a b&c"), "gameId=7&name=a+b%26c", {}, false, false},
      {"body over 1 MiB", Form().Add("blob", big), "blob=" + big, {}, false, false},
      {"chunked when asked", Form().Add("gameId", "7"), "gameId=7", {.chunked = true}, true, false},
      {"large chunked", Form().Add("blob", big), "blob=" + big, {.chunked = true}, true, false},
      {"100-continue when asked", Form().Add("blob", big), "blob=" + big, {.expect100 = true}, false, true},
  };
  // All cases go through one transport, so options must not carry over from one call to the next:
  // the last case follows two chunked ones and must again arrive with a Content-Length.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The server's record grows over the whole loop, so each case checks for one request more than
    // before.
    const std::size_t before = server.requestCount();
    HttpCallPtr call = transport->Post(server.Url("/record"), c.form, c.options);
    EXPECT_FALSE(call->done()) << "answers come through Poll, never from Post";
    ASSERT_TRUE(DriveUntilDone(*transport, call));
    EXPECT_EQ(call->result().status, 200);
    EXPECT_EQ(call->result().body, "ok");
    EXPECT_EQ(call->result().error, "");

    const auto received = server.requests();
    // Fatal on purpose: back() on an empty list would be undefined, and with a wrong count it
    // could be another case's request.
    ASSERT_EQ(received.size(), before + 1);
    const net_test::ReceivedRequest& r = received.back();
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and the first 64 bytes rather
    // than two bodies of a mebibyte each.
    EXPECT_TRUE(r.body == c.body) << "body of " << r.body.size() << " bytes: " << r.body.substr(0, 64);
    EXPECT_EQ(r.Header("Content-Type"), kFormType);
    EXPECT_EQ(r.Header("User-Agent"), engine::Application::identifier() + "/" + engine::Application::version());
    // A request carries one of the two framings, never both. The empty form takes the other branch
    // and must still announce a Content-Length of "0".
    if (c.chunked) {
      EXPECT_EQ(r.Header("Transfer-Encoding"), "chunked");
      EXPECT_FALSE(r.Has("Content-Length"));
    } else {
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
      EXPECT_FALSE(r.Has("Transfer-Encoding"));
    }
    if (c.expect)
      EXPECT_EQ(r.Header("Expect"), "100-continue");
    else
      EXPECT_FALSE(r.Has("Expect")) << r.Header("Expect");
  }
}

TEST_F(CurlTransportTest, AnyStatusReachesTheCallerWithItsBodyAndNoError) {
  // An error status is still an answer: the error text stays empty, so callers must look at the
  // status to tell a 404 or 503 from success.
  for (const int status : {201, 400, 404, 429, 500, 503}) {
    SCOPED_TRACE(status);
    HttpCallPtr call = PostAndWait("/status/" + std::to_string(status), Form().Add("k", "v"));
    EXPECT_EQ(call->result().status, status);
    EXPECT_EQ(call->result().body, "body of " + std::to_string(status));
    EXPECT_EQ(call->result().error, "");
  }
}

TEST_F(CurlTransportTest, RedirectsAreHandedBackNotFollowed) {
  HttpCallPtr call = PostAndWait("/redirect", Form().Add("k", "v"));
  EXPECT_EQ(call->result().status, 302);
  EXPECT_EQ(call->result().error, "");
  const auto received = server.requests();
  // Fatal because received[0] is read next. A followed redirect to this server would show up here
  // as a second request.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "/redirect");
}

TEST_F(CurlTransportTest, RefusedUrlsComeBackDoneAndNothingIsSent) {
  const std::string port = std::to_string(server.port());
  const std::string host = "127.0.0.1:" + port;
  // Other schemes, no scheme, no host, then spaces and control bytes, down to a zero byte in the
  // middle. Most entries name the live server, so one that slipped through could really arrive
  // there and be counted.
  const std::string refused[] = {
      "",
      "ftp://" + host + "/record",
      "file:///etc/hostname",
      "gopher://" + host + "/record",
      "httpx://" + host + "/record",
      host + "/record",
      "//" + host + "/record",
      "http:/" + host + "/record",
      "http://",
      "https://",
      "http:///record",
      "http://?record",
      "http://" + host + "/rec ord",
      " http://" + host + "/record",
      "http://" + host + "/record\n",
      "http://" + host + "/\trecord",
      std::string("http://") + host + "/rec" + std::string(1, '\0') + "ord",
  };
  for (const std::string& url : refused) {
    SCOPED_TRACE(testing::PrintToString(url));
    HttpCallPtr call = transport->Post(url, Form().Add("k", "v"), {});
    // A refused URL still gives a call object, already done without any Poll, so callers handle it
    // like any other ended call.
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(call->done());
    EXPECT_EQ(call->result().status, 0);
    EXPECT_EQ(call->result().error, engine::kHttpUrlRefusedError);
    EXPECT_EQ(call->result().body, "");
    EXPECT_EQ(transport->InFlight(), 0u);
  }
  // The scheme is matched in any letter case; this one is sent, and is the only request seen.
  HttpCallPtr upper = transport->Post("HTTP://" + host + "/record", Form().Add("k", "v"), {});
  ASSERT_TRUE(DriveUntilDone(*transport, upper));
  EXPECT_EQ(upper->result().status, 200);
  // This count also covers the loop above: a refused URL that had reached the server would make it
  // more than one.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(CurlTransportTest, TimeOutEndsTheCallWithTheTimeOutText) {
  // Taken before Post, so the measured time covers the whole life of the call.
  const auto start = std::chrono::steady_clock::now();
  HttpCallPtr call = transport->Post(server.Url("/hold"), Form().Add("k", "v"), {.timeoutSeconds = 0.2});
  ASSERT_TRUE(DriveUntilDone(*transport, call, 3));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(call->result().error, engine::HttpTimeoutError(0.2));
  // Spelled out as well as built by the helper, so that a change in the helper's wording or number
  // format is noticed.
  EXPECT_EQ(call->result().error, "Request timed out after 0.2 s");
  EXPECT_EQ(call->result().status, 0);
  EXPECT_EQ(call->result().body, "");
  // The lower bound allows 10 ms for timer rounding. The upper one leaves room for a slow machine,
  // yet still shows that the call's own 0.2 s ended it.
  EXPECT_GE(elapsed, 0.19);
  EXPECT_LT(elapsed, 1.5);
  EXPECT_EQ(transport->InFlight(), 0u);
}

TEST_F(CurlTransportTest, ConnectionRefusedGivesATransportError) {
  // A bound socket that never listens: connecting to its port is refused, and no other process
  // can take the port while the test holds it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The zeroed port makes bind pick a free one, and getsockname below reads back which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  HttpCallPtr call = transport->Post("http://127.0.0.1:" + port + "/record", Form().Add("k", "v"), {.timeoutSeconds = 5});
  // Kept in a variable so the socket is closed before ASSERT_TRUE, which would return early and
  // leak it.
  const bool done = DriveUntilDone(*transport, call, 3);
  ::close(fd);
  ASSERT_TRUE(done);
  EXPECT_EQ(call->result().status, 0);
  EXPECT_EQ(call->result().body, "");
  EXPECT_THAT(call->result().error, HasSubstr("port " + port));
  // The same 5 as in the post, so this would match if the refusal had been reported as a time-out.
  EXPECT_NE(call->result().error, engine::HttpTimeoutError(5));
}

TEST_F(CurlTransportTest, BodyOverTheLimitIsAnErrorWithNothingKept) {
  // Replaces the fixture's transport with one that takes at most 1000 bytes of response body.
  transport = std::make_unique<CurlTransport>(1000);
  ASSERT_EQ(transport->maxBodyBytes(), 1000u);
  struct Case {
    std::string path;
    bool fits;
  };
  const Case cases[] = {
      {"/bytes/1000", true},            // exactly the limit
      {"/bytes/1001", false},           // announced by Content-Length
      {"/chunked-bytes/1000", true},
      {"/chunked-bytes/1001", false},   // no length: noticed while it arrives
      {"/chunked-bytes/50000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpCallPtr call = PostAndWait(c.path);
    if (c.fits) {
      EXPECT_EQ(call->result().status, 200);
      EXPECT_EQ(call->result().error, "");
      EXPECT_EQ(call->result().body, std::string(1000, 'x'));
    } else {
      // The status is 0 and the body empty even if part of the answer had already come in, so a
      // cut-off body can't be mistaken for a whole one.
      EXPECT_EQ(call->result().status, 0);
      EXPECT_EQ(call->result().error, "Response body larger than 1000 bytes");
      EXPECT_EQ(call->result().body, "");
    }
  }
  EXPECT_EQ(transport->InFlight(), 0u);
}

TEST_F(CurlTransportTest, CancelEndsTheCallAtOnceAndTheNextPollDropsTheTransfer) {
  HttpCallPtr call = transport->Post(server.Url("/hold"), Form().Add("k", "v"), {});
  // Waits until the server holds the request, so the cancel meets a transfer that is truly under
  // way.
  ASSERT_TRUE(DriveUntil(*transport, [&] { return server.held() == 1; }));

  call->Cancel();
  EXPECT_TRUE(call->done());
  EXPECT_TRUE(call->cancelled());
  EXPECT_EQ(call->result().error, engine::kHttpCancelledError);
  EXPECT_EQ(call->result().status, 0);
  // Cancel settles only the call. The transport still counts the transfer until its next Poll
  // removes it.
  EXPECT_EQ(transport->InFlight(), 1u);
  transport->Poll();
  EXPECT_EQ(transport->InFlight(), 0u);

  // The server answering after all changes nothing.
  server.Release();
  // Driving another request gives the late answer a chance to come in, which makes the checks on
  // the cancelled call below worth something.
  HttpCallPtr after = PostAndWait("/record");
  EXPECT_EQ(after->result().status, 200);
  EXPECT_EQ(call->result().error, engine::kHttpCancelledError);
  EXPECT_EQ(call->result().body, "");
}

TEST_F(CurlTransportTest, CancelBeforeTheFirstPollSendsNothing) {
  HttpCallPtr call = transport->Post(server.Url("/hold"), Form().Add("k", "v"), {});
  call->Cancel();
  transport->Poll();
  EXPECT_EQ(transport->InFlight(), 0u);
  EXPECT_EQ(call->result().error, engine::kHttpCancelledError);

  // This round trip gives a wrongly sent first request time to show up, so the single entry in the
  // record means something.
  HttpCallPtr other = PostAndWait("/record");
  EXPECT_EQ(other->result().status, 200);
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "/record");
}

TEST_F(CurlTransportTest, CancelAfterTheAnswerChangesNothing) {
  HttpCallPtr call = PostAndWait("/status/404");
  call->Cancel();
  // The first ending wins: a call that already has its answer is not marked cancelled and keeps
  // its result.
  EXPECT_FALSE(call->cancelled());
  EXPECT_EQ(call->result().status, 404);
  EXPECT_EQ(call->result().body, "body of 404");
  EXPECT_EQ(call->result().error, "");
}

TEST_F(CurlTransportTest, DestroyingTheTransportEndsCallsInFlight) {
  HttpCallPtr waiting = transport->Post(server.Url("/hold"), Form().Add("k", "1"), {});
  HttpCallPtr alsoWaiting = transport->Post(server.Url("/hold"), Form().Add("k", "2"), {});
  ASSERT_TRUE(DriveUntil(*transport, [&] { return server.held() == 2; }));
  // Posted after the last drive, so this call is still waiting for its first Poll when the
  // transport goes.
  HttpCallPtr neverPolled = transport->Post(server.Url("/hold"), Form().Add("k", "3"), {});
  HttpCallPtr cancelled = transport->Post(server.Url("/hold"), Form().Add("k", "4"), {});
  cancelled->Cancel();

  // The calls are held by the test too, so their results can still be read once the transport is
  // gone.
  transport.reset();
  for (const HttpCallPtr& call : {waiting, alsoWaiting, neverPolled}) {
    EXPECT_TRUE(call->done());
    EXPECT_EQ(call->result().status, 0);
    EXPECT_EQ(call->result().error, engine::kHttpTransportClosedError);
  }
  // It was cancelled but not yet dropped by a Poll, and closing must not overwrite the error it
  // already has.
  EXPECT_EQ(cancelled->result().error, engine::kHttpCancelledError);
}

TEST_F(CurlTransportTest, ManyConcurrentPostsEachGetTheirOwnAnswer) {
  constexpr int kCalls = 50;
  std::vector<HttpCallPtr> calls;
  for (int i = 0; i < kCalls; ++i) calls.push_back(transport->Post(server.Url("/form"), Form().Add("n", std::to_string(i)), {}));
  // Calls count as in flight from Post on, before any Poll.
  EXPECT_EQ(transport->InFlight(), static_cast<std::size_t>(kCalls));

  auto allDone = [&] {
    for (const HttpCallPtr& c : calls)
      if (!c->done()) return false;
    return true;
  };
  ASSERT_TRUE(DriveUntil(*transport, allDone));
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(calls[i]->result().error, "") << i;
    EXPECT_EQ(calls[i]->result().status, 200) << i;
    // The server builds its answer from the field n, so an answer handed to the wrong call shows
    // up as a wrong number.
    EXPECT_EQ(calls[i]->result().body, "answer-" + std::to_string(i)) << i;
  }
  EXPECT_EQ(transport->InFlight(), 0u);
  EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(kCalls));
}

TEST_F(CurlTransportTest, WaitForSocketsReturnsAtOnceWithNothingInFlight) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(transport->WaitForSockets(5000), 0);
  PostAndWait("/record");
  // Asked again after a finished request, since libcurl may keep that connection open for reuse
  // and an idle connection must not cause a wait.
  EXPECT_EQ(transport->WaitForSockets(5000), 0);
  // If either wait ran its full 5000, this limit would be passed.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

}  // namespace
