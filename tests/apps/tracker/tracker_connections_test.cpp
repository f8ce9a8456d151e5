// Clients that misbehave at the connection level (slow, many, idle) against the real server on
// loopback: none of them may keep a normal client from being answered.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "apps/tracker/tracker_server.h"
#include "tests/apps/tracker/raw_connection.h"
#include "tests/apps/tracker/tracker_test_support.h"

namespace {

using tracker_test::RawConnection;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The start of a progress report whose body never comes whole.
std::string HeadOf(std::size_t contentLength) {
  return "POST /tracker/updatePlayerProgress HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(contentLength) + "\r\n\r\n";
}

std::string PerformanceRequest() {
  const std::string body = tracker_test::PerformanceForm().UrlEncoded();
  return "POST /tracker/performance HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Waits (bounded) until the server holds `count` connections.
bool WaitForOpen(const tracker::TrackerServer& server, std::size_t count, milliseconds timeout = milliseconds(10000)) {
  const auto deadline = Clock::now() + timeout;
  while (server.connections().open != count && Clock::now() < deadline) std::this_thread::yield();
  return server.connections().open == count;
}

// The same for idle keep-alive connections: a client reads its answer a moment before the server
// has seen the write through.
bool WaitForIdle(const tracker::TrackerServer& server, std::size_t count) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (server.connections().idle != count && Clock::now() < deadline) std::this_thread::yield();
  return server.connections().idle == count;
}

class TrackerConnectionsTest : public tracker_test::ServerFixture {
 protected:
  void SetUp() override {}  // each test starts the server it needs
  void Start(const std::function<void(tracker::TrackerOptions&)>& adjust) {
    auto options = tracker_test::TestOptions(dir_);
    options.log = log_.Sink();
    adjust(options);
    StartServer(std::move(options));
  }
  // A normal client's report, answered and stored, whatever else goes on.
  void ExpectNormalClientServed(const std::string& what) {
    const std::int64_t before = server_->store().CountByEndpoint()["updatePlayerPushAttributes"];
    const auto answer = PostOk("updatePlayerPushAttributes", PlayerForm(player_).Add("pushToken", "t"));
    EXPECT_EQ(answer, nlohmann::json::parse(R"({"ServerReturnCode":0})")) << what;
    EXPECT_EQ(server_->store().CountByEndpoint()["updatePlayerPushAttributes"], before + 1) << what;
  }

  std::int64_t player_ = 0;
};

TEST_F(TrackerConnectionsTest, RequestMustArriveWholeWithinTheDeadline) {
  constexpr int kDeadlineMs = 600;
  Start([](tracker::TrackerOptions& o) { o.requestDeadlineMs = kDeadlineMs; });
  player_ = NewPlayer();
  const std::string request = PerformanceRequest();
  const struct {
    const char* what;
    std::string sentAtOnce;  // then the rest, a byte every 50 ms
    std::string trickled;
    bool answered;  // else closed by the deadline
  } cases[] = {
      {"headers trickled", "POST /tracker/performance HTTP/1.1\r\n", std::string(200, 'X'), false},
      {"body trickled", HeadOf(500), std::string(200, 'b'), false},
      {"slow but whole in time", request.substr(0, request.size() - 3), request.substr(request.size() - 3), true},
  };
  int closedByDeadline = 0;
  for (const auto& c : cases) {
    RawConnection slow(server_->port());
    ASSERT_TRUE(slow.ok()) << c.what;
    ASSERT_TRUE(slow.Send(c.sentAtOnce)) << c.what;
    const auto start = Clock::now();
    std::size_t sent = 0;
    // A byte whenever 50 ms pass without the server closing: the pace of the trickle.
    while (sent < c.trickled.size() && !slow.WaitClosed(milliseconds(50)) && Clock::now() - start < std::chrono::seconds(10)) {
      slow.Send(c.trickled.substr(sent++, 1));
      if (sent == 2) ExpectNormalClientServed(c.what);  // while the slow one trickles
    }
    if (c.answered) {
      const auto answer = slow.ReadAnswer(milliseconds(5000));
      ASSERT_TRUE(answer.has_value()) << c.what;
      EXPECT_EQ(answer->rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c.what << ": " << *answer;
      EXPECT_NE(answer->find(R"({"ServerReturnCode":0})"), std::string::npos) << c.what;
    } else {
      EXPECT_TRUE(slow.WaitClosed(milliseconds(5000))) << c.what;
      const auto took = Clock::now() - start;
      // Closed by the deadline, not earlier: the bytes kept coming well inside the idle time-out.
      EXPECT_GE(took, milliseconds(kDeadlineMs - 100)) << c.what;
      EXPECT_LT(took, milliseconds(kDeadlineMs * 4)) << c.what;
      EXPECT_EQ(slow.received(), "") << c.what;
      ++closedByDeadline;
    }
  }
  EXPECT_EQ(server_->connections().deadlineClosed, static_cast<std::uint64_t>(closedByDeadline));
  EXPECT_NE(log_.all().find("its request was not whole within 600 ms"), std::string::npos) << log_.all();
}

TEST_F(TrackerConnectionsTest, AThousandTricklingClientsDoNotStopANormalOne) {
  constexpr int kSlow = 1000;
  constexpr int kSources = 5;  // 127.0.0.2 .. 127.0.0.6, each under the per-peer cap
  const std::uint64_t files = tracker::RaiseOpenFileLimit();
  if (files < 2 * kSlow + 200) GTEST_SKIP() << "only " << files << " open files allowed";
  Start([](tracker::TrackerOptions& o) {
    o.maxConnectionsPerPeer = kSlow / kSources;
    // The deadline and the idle time-out have their own tests; here everyone must stay.
    o.requestDeadlineMs = 60000;
    o.idleTimeoutMs = 60000;
  });
  player_ = NewPlayer();  // the fixture's client, from 127.0.0.1 (it closes after each answer)
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server_->port(), "127.0.0." + std::to_string(2 + i % kSources)));
    ASSERT_TRUE(slow.back()->ok()) << "connection " << i;
    // Half stop inside their headers, half inside their body.
    ASSERT_TRUE(slow.back()->Send(i % 2 == 0 ? std::string("POST /tracker/updatePlayerProgress HTTP/1.1\r\nHo")
                                             : HeadOf(4000) + "clientApiVersion=1.2&"));
  }
  ASSERT_TRUE(WaitForOpen(*server_, kSlow)) << server_->connections().open;
  ExpectNormalClientServed("while a thousand connections wait mid-request");
  // A byte more on each, and the normal client is still served; none of the slow ones was closed.
  for (auto& connection : slow) ASSERT_TRUE(connection->Send("x"));
  ExpectNormalClientServed("while they trickle");
  EXPECT_EQ(server_->connections().refusedFull, 0u);
  ASSERT_TRUE(WaitForOpen(*server_, kSlow));  // and the normal client's connection has gone
  EXPECT_EQ(server_->connections().refusedPerPeer, 0u);
  EXPECT_EQ(server_->connections().deadlineClosed, 0u);
}

TEST_F(TrackerConnectionsTest, ConnectionsOverThePeerCapAreRefusedWhileOthersAreServed) {
  Start([](tracker::TrackerOptions& o) { o.maxConnectionsPerPeer = 3; });
  player_ = NewPlayer();
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(server_->port(), "127.0.0.2"));
    ASSERT_TRUE(held.back()->Send("POST /tracker/performance HTTP/1.1\r\n"));
  }
  ASSERT_TRUE(WaitForOpen(*server_, 3));
  RawConnection over(server_->port(), "127.0.0.2");
  ASSERT_TRUE(over.ok());
  EXPECT_TRUE(over.WaitClosed(milliseconds(5000)));
  EXPECT_EQ(server_->connections().refusedPerPeer, 1u);
  ExpectNormalClientServed("127.0.0.1 beside a peer at its cap");
  RawConnection other(server_->port(), "127.0.0.3");
  ASSERT_TRUE(other.Send(PerformanceRequest()));
  const auto answer = other.ReadAnswer(milliseconds(5000));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << *answer;
  // Once one of its connections goes, the capped peer may open another.
  held.pop_back();
  ASSERT_TRUE(WaitForOpen(*server_, 3));  // two held and `other`
  RawConnection again(server_->port(), "127.0.0.2");
  ASSERT_TRUE(again.Send(PerformanceRequest()));
  EXPECT_TRUE(again.ReadAnswer(milliseconds(5000)).has_value());
  EXPECT_NE(log_.all().find("refused a connection from 127.0.0.2: it has 3 open"), std::string::npos) << log_.all();
}

TEST_F(TrackerConnectionsTest, WhenFullAnIdleKeepAliveConnectionMakesRoom) {
  Start([](tracker::TrackerOptions& o) { o.maxConnections = 3; });
  client_.reset();  // the fixture's client would count too
  RawConnection idle(server_->port(), "127.0.0.2");
  ASSERT_TRUE(idle.Send(PerformanceRequest()));
  ASSERT_TRUE(idle.ReadAnswer(milliseconds(5000)).has_value());  // answered, now kept alive and idle
  ASSERT_TRUE(WaitForIdle(*server_, 1));
  RawConnection busy1(server_->port(), "127.0.0.3");
  RawConnection busy2(server_->port(), "127.0.0.4");
  ASSERT_TRUE(busy1.Send("POST /tracker/performance HTTP/1.1\r\n"));
  ASSERT_TRUE(busy2.Send(HeadOf(100)));
  ASSERT_TRUE(WaitForOpen(*server_, 3));

  // Full: the idle one goes and the new one is served.
  RawConnection fresh(server_->port(), "127.0.0.5");
  ASSERT_TRUE(fresh.Send(PerformanceRequest()));
  const auto answer = fresh.ReadAnswer(milliseconds(5000));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << *answer;
  EXPECT_TRUE(idle.WaitClosed(milliseconds(5000)));
  EXPECT_EQ(server_->connections().evictedIdle, 1u);
  EXPECT_FALSE(busy1.WaitClosed(milliseconds(0)));
  EXPECT_FALSE(busy2.WaitClosed(milliseconds(0)));
  ASSERT_TRUE(WaitForIdle(*server_, 1));

  // Full again, and the one idle connection is `fresh` itself: it goes for the next; with every
  // connection mid-request a newcomer is turned away.
  RawConnection third(server_->port(), "127.0.0.6");
  ASSERT_TRUE(third.Send("POST /tracker/performance HTTP/1.1\r\n"));
  EXPECT_TRUE(fresh.WaitClosed(milliseconds(5000)));
  ASSERT_TRUE(WaitForOpen(*server_, 3));
  RawConnection refused(server_->port(), "127.0.0.7");
  EXPECT_TRUE(refused.WaitClosed(milliseconds(5000)));
  EXPECT_EQ(server_->connections().refusedFull, 1u);
  EXPECT_FALSE(busy1.WaitClosed(milliseconds(0)));
}

// What other HTTP clients do: several requests in one write, asking leave to send the body, an
// HTTP/1.0 request, and bytes that are no HTTP at all.
TEST_F(TrackerConnectionsTest, RawClientsGetWhatHttpPromises) {
  Start([](tracker::TrackerOptions&) {});
  const std::string request = PerformanceRequest();
  const std::size_t headEnd = request.find("\r\n\r\n") + 4;
  std::string askFirst = request.substr(0, headEnd - 2) + "Expect: 100-continue\r\n\r\n";
  std::string oldHttp = request;
  oldHttp.replace(oldHttp.find("HTTP/1.1"), 8, "HTTP/1.0");
  const struct {
    const char* what;
    std::vector<std::string> sends;  // each after the answer before it (or the first at once)
    std::vector<std::string> answers;  // the start of each answer, in order
    bool closedAfter;
  } cases[] = {
      {"two requests in one write", {request + request}, {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK\r\n"}, false},
      {"leave to send the body", {askFirst, request.substr(headEnd)},
       {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\n"}, false},
      {"HTTP/1.0 without keep-alive", {oldHttp}, {"HTTP/1.1 200 OK\r\n"}, true},
      {"not HTTP", {"HELLO THERE\r\n\r\n"}, {"HTTP/1.1 400 Bad Request\r\n"}, true},
  };
  for (const auto& c : cases) {
    RawConnection raw(server_->port());
    ASSERT_TRUE(raw.ok()) << c.what;
    std::size_t sent = 0;
    for (const std::string& start : c.answers) {
      if (sent < c.sends.size()) {
        ASSERT_TRUE(raw.Send(c.sends[sent++])) << c.what;
      }
      const auto answer = raw.ReadAnswer(milliseconds(5000));
      ASSERT_TRUE(answer.has_value()) << c.what << ": " << raw.received();
      EXPECT_EQ(answer->rfind(start, 0), 0u) << c.what << ": " << *answer;
      if (start.find(" 400 ") != std::string::npos) {
        EXPECT_NE(answer->find(R"("ServerReturnCode":-1)"), std::string::npos) << c.what << ": " << *answer;
      }
    }
    EXPECT_EQ(raw.WaitClosed(milliseconds(c.closedAfter ? 5000 : 100)), c.closedAfter) << c.what;
  }
  EXPECT_EQ(server_->store().CountByEndpoint()["performance"], 4);
}

}  // namespace
