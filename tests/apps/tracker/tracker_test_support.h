/*
 * Runs a tracker server inside the test process and talks to it over HTTP. SetUp points the
 * options at a database in the fixture's own folder, redirects the log to LogLines, starts the
 * server and connects a client to the port the server reports. Requests start from Common, gain
 * the fields of their endpoint and go through Post or the stricter PostOk. The server's log
 * callback points into log_ and its database lies in dir_, so both are declared before server_ and
 * destroyed after it.
 */
#pragma once
// Helpers of the tracker tests: a temporary folder, a server on a loopback port with a fresh
// database, the forms the client sends and a client to send them.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apps/tracker/tracker_server.h"
#include "platform/net/form.h"

namespace tracker_test {

inline constexpr const char* kSecret = "s3cret-Key-0123456789";
inline constexpr std::int64_t kGameId = 4242;

// Owns one folder for its lifetime. Copying is deleted because a second owner would remove the
// folder while the first still uses it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tracker-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array. On
    // failure path_ stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    // With an error_code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& content) const {
    // The temporary stream is closed at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(File(name), std::ios::binary) << content;
    return File(name);
  }

 private:
  std::string path_;
};

// Every log line the server wrote, kept for the test to read.
class LogLines {
 public:
  std::function<void(const std::string&)> Sink() {
    // The callback keeps a pointer to this object, which must therefore outlive whatever holds the
    // callback.
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  [[nodiscard]] std::string all() const {
    std::string text;
    // lines() takes the lock and returns a copy. Locking here as well would deadlock, since
    // std::mutex is not recursive.
    for (const std::string& line : lines()) text += line + "\n";
    return text;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline tracker::TrackerOptions TestOptions(const TempDir& dir) {
  tracker::TrackerOptions options;
  options.databasePath = dir.File("tracker.db");
  options.gameId = kGameId;
  options.secretKey = kSecret;
  options.log = [](const std::string&) {};
  return options;
}

// The three fields that begin every request.
inline engine::Form Common(const std::string& secret = kSecret, const std::string& gameId = std::to_string(kGameId)) {
  engine::Form form;
  form.Add("clientApiVersion", "1.2").Add("secretKey", secret).Add("gameId", gameId);
  return form;
}

inline engine::Form InitializeForm(const std::string& deviceId) {
  engine::Form form = Common();
  form.Add("platform", "2")
      .Add("environment", "3")
      .Add("deviceId", deviceId)
      .Add("userAge", "0")
      .Add("lang", "English")
      .Add("deviceModel", "Desktop PC")
      .Add("deviceOs", "Linux 6.1")
      .Add("clientVersion", "1.5")
      .Add("advertiserId", "5c1e0a8e-7f6b-4b0c-9a57-1f0c1a2b3c4d");
  return form;
}

// A "performance" report: an endpoint with no player, so any server takes it at once.
inline engine::Form PerformanceForm() {
  return Common()
      .Add("deviceModel", "m")
      .Add("deviceOs", "o")
      .Add("qualitySetting", "5")
      .Add("initialFps", "30")
      .Add("finalFps", "55");
}

// A running server and a keep-alive client of it.
class ServerFixture : public ::testing::Test {
 protected:
  void StartServer(tracker::TrackerOptions options) {
    server_ = std::make_unique<tracker::TrackerServer>(std::move(options));
    std::string error;
    // A failed ASSERT leaves only this function, so the caller goes on with client_ not set by
    // this call.
    ASSERT_TRUE(server_->Start(error)) << error;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_read_timeout(5, 0);
  }
  void SetUp() override {
    auto options = TestOptions(dir_);
    options.log = log_.Sink();
    StartServer(std::move(options));
  }
  void TearDown() override {
    client_.reset();
    if (server_ != nullptr) server_->Stop();
  }

  httplib::Result Post(const std::string& endpoint, const engine::Form& form) {
    return client_->Post(("/tracker/" + endpoint).c_str(), form.UrlEncoded(), "application/x-www-form-urlencoded");
  }
  // The answer of a successful post, parsed; fails the test otherwise.
  nlohmann::json PostOk(const std::string& endpoint, const engine::Form& form) {
    const auto result = Post(endpoint, form);
    if (!result) {
      ADD_FAILURE() << endpoint << ": no answer, " << httplib::to_string(result.error());
      // This becomes a JSON null, so a caller's is_object() check is false.
      return nullptr;
    }
    EXPECT_EQ(result->status, 200) << endpoint << ": " << result->body;
    // With exceptions off, malformed text gives a discarded value, which is not an object and
    // fails the next check.
    const auto answer = nlohmann::json::parse(result->body, nullptr, false);
    EXPECT_TRUE(answer.is_object()) << result->body;
    if (answer.is_object()) {
      // The default 99 makes an answer without the code fail. value() throws on a non-object,
      // hence the guard.
      EXPECT_EQ(answer.value("ServerReturnCode", 99), 0) << result->body;
    }
    return answer;
  }
  std::int64_t NewPlayer(const std::string& deviceId = "device-1") {
    const auto answer = PostOk("initialize", InitializeForm(deviceId));
    // Returns 0 when the answer is no object or has no playerId.
    return answer.is_object() ? answer.value("playerId", std::int64_t{0}) : 0;
  }
  engine::Form PlayerForm(std::int64_t playerId) {
    engine::Form form = Common();
    form.Add("playerId", std::to_string(playerId));
    return form;
  }

  TempDir dir_;
  LogLines log_;
  std::unique_ptr<tracker::TrackerServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace tracker_test
