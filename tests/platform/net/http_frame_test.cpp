// Http inside a world: a routine posts and waits, the world's HttpModule moves the request on each
// frame, and the routine resumes in the frame whose poll brought the answer, not before.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/net/curl_transport.h"
#include "platform/net/http.h"
#include "platform/routine/scheduler.h"
#include "tests/platform/net/loopback_server.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Form;
using engine::HttpCallPtr;
using engine::Routine;

class Host : public engine::Component {};

class HttpFrameTest : public testing_support::WorldFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  // Runs a frame, then lets the network progress before the next, until `done` or the deadline.
  template <class Done>
  bool RunFramesUntil(Done done, double seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      RunFrames(1);
      if (done()) return true;
      engine::Http::WaitForSockets(20);
    }
    return false;
  }

  net_test::LoopbackServer server;
  engine::ScopedHttpTransport transport{std::make_unique<engine::CurlTransport>()};
  Host* host = &world().CreateGameObject("host").AddComponent<Host>();
};

TEST_F(HttpFrameTest, RoutineResumesInTheFrameThatBroughtTheAnswer) {
  HttpCallPtr call;
  bool resumed = false;
  engine::HttpResult seen;
  auto routine = [&]() -> Routine {
    call = engine::Http::Post(server.Url("/hold"), Form().Add("k", "v"), {.timeoutSeconds = 5});
    co_yield engine::WaitForHttp(call);
    resumed = true;
    seen = call->result();
  };
  ASSERT_TRUE(engine::StartRoutine(*host, routine()).IsRunning());
  ASSERT_NE(call, nullptr);
  ASSERT_NE(world().FindModule<engine::HttpModule>(), nullptr) << "posting in a world makes it poll";

  // The server holds the answer: frames go by, the request is in flight, the routine waits.
  ASSERT_TRUE(RunFramesUntil([&] { return server.held() == 1; }));
  RunFrames(10);
  EXPECT_FALSE(call->done());
  EXPECT_FALSE(resumed);

  server.Release();
  // Polled at the frame's start, resumed later in the same frame: never one without the other.
  const bool answered = RunFramesUntil([&] {
    EXPECT_EQ(resumed, call->done());
    return resumed;
  });
  ASSERT_TRUE(answered);
  EXPECT_EQ(seen.status, 200);
  EXPECT_EQ(seen.body, "late");
  EXPECT_EQ(seen.error, "");
}

TEST_F(HttpFrameTest, RoutinesWaitingOnSeveralCallsEachGetTheirOwn) {
  int finished = 0;
  std::string bodies[3];
  auto routine = [&](int i) -> Routine {
    auto call = engine::Http::Post(server.Url("/form"), Form().Add("n", std::to_string(i)), {.timeoutSeconds = 5});
    co_yield engine::WaitForHttp(call);
    bodies[i] = call->result().body;
    ++finished;
  };
  for (int i = 0; i < 3; ++i) engine::StartRoutine(*host, routine(i));
  ASSERT_TRUE(RunFramesUntil([&] { return finished == 3; }));
  EXPECT_EQ(bodies[0], "answer-0");
  EXPECT_EQ(bodies[1], "answer-1");
  EXPECT_EQ(bodies[2], "answer-2");
}

TEST_F(HttpFrameTest, RefusedUrlResumesTheRoutineAtTheNextFrame) {
  bool resumed = false;
  std::string error;
  auto routine = [&]() -> Routine {
    auto call = engine::Http::Post("ftp://127.0.0.1/record", Form().Add("k", "v"));
    co_yield engine::WaitForHttp(call);
    resumed = true;
    error = call->result().error;
  };
  engine::StartRoutine(*host, routine());
  EXPECT_FALSE(resumed);
  RunFrames(1);
  EXPECT_TRUE(resumed);
  EXPECT_EQ(error, engine::kHttpUrlRefusedError);
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
