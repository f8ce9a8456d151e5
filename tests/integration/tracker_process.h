#pragma once
// TrackerProcess: the real `tracker` program as a child process, for tests across processes.
//
//   integration::TrackerProcess tracker;                 // HTTP on a free loopback port
//   ASSERT_TRUE(tracker.ok()) << tracker.error();
//   post to tracker.baseUrl() + "/initialize" with tracker.secretKey() and tracker.gameId()
//   tracker.SetFault("updatePlayerProgress", "code", 2);  // the next two answers say -1
//   EXPECT_EQ(tracker.Reports("updatePlayerProgress").size(), 1u);
//
// It runs in a temporary folder of its own (removed with the object) holding a freshly generated
// secret file, the settings files, the database and the program's stderr (stderrText()). It is
// started with posix_spawn and an argv, never through a shell, on port 0; the port comes from
// the one line the program prints. The destructor stops it with SIGTERM and waits for it.
//
// With Options::tls the server speaks HTTPS with certFile/keyFile, or, when those are empty,
// with a server certificate for localhost and 127.0.0.1 from a test CA made for it; trust that
// CA with engine::Http::SetCaBundle(tracker.caBundle()).
//
// The program's path comes from RUNNER_TRACKER_BINARY, set by the build for the test binary.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/rand.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apps/tracker/report_store.h"
#include "tests/support/test_ca.h"

#ifndef RUNNER_TRACKER_BINARY
#error "RUNNER_TRACKER_BINARY must name the tracker program"
#endif

extern char** environ;

namespace integration {

// What to start the program with; every member has a usable default.
struct TrackerProcessOptions {
  bool tls = false;
  std::string certFile;  // with tls: PEM chain and key; both empty: a test CA's localhost pair
  std::string keyFile;
  bool enableControl = true;
  std::string remoteSettingsJson;  // a JSON object replacing the default remote settings; empty: defaults
  std::string gameSettingsJson;    // a JSON object whose members override the default game settings
  std::optional<int> qualitySetting;
  std::string dbPath;  // empty: tracker.db in the process's folder
  std::int64_t gameId = 4711;
  std::vector<std::string> extraArgs;  // more flags, as given
};

class TrackerProcess {
 public:
  using Options = TrackerProcessOptions;

  explicit TrackerProcess(Options options = {}) : options_(std::move(options)) {
    char pattern[] = "/tmp/tracker-process-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      error_ = "cannot make a temporary folder";
      return;
    }
    dir_ = pattern;
    dbPath_ = options_.dbPath.empty() ? dir_ + "/tracker.db" : options_.dbPath;
    secretKey_ = RandomSecret();
    if (secretKey_.empty() || !WriteFile(dir_ + "/secret", secretKey_ + "\n")) {
      error_ = "cannot write the secret file";
      return;
    }
    if (options_.tls && options_.certFile.empty()) {
      ca_ = std::make_unique<testing_support::TestCa>();
      if (!ca_->ok()) {
        error_ = "cannot make the test CA: " + ca_->error();
        return;
      }
      options_.certFile = ca_->serverCert();
      options_.keyFile = ca_->serverKey();
    }
    Start(0);
  }

  ~TrackerProcess() {
    Stop();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  TrackerProcess(const TrackerProcess&) = delete;
  TrackerProcess& operator=(const TrackerProcess&) = delete;

  // True while the program runs and answered its start-up line; error() says why not.
  [[nodiscard]] bool ok() const { return pid_ > 0 && error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  // "http://127.0.0.1:PORT/tracker" (https with tls): endpoint URLs are baseUrl() + "/" + name.
  [[nodiscard]] const std::string& baseUrl() const { return baseUrl_; }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] const std::string& secretKey() const { return secretKey_; }
  [[nodiscard]] std::int64_t gameId() const { return options_.gameId; }
  [[nodiscard]] const std::string& dbPath() const { return dbPath_; }
  [[nodiscard]] const std::string& dir() const { return dir_; }
  // The CA to trust with tls and no certificate of the test's own; empty otherwise.
  [[nodiscard]] std::string caBundle() const { return ca_ != nullptr ? ca_->caCert() : std::string(); }

  // Faults through the control endpoints (see apps/tracker/README.md). kind: "delay", "status",
  // "garbage", "code", "nocode", "late" or "drop"; endpoint: a name or "*"; count 0 lasts until cleared.
  // libcurl sends a request once more when a reused connection closes before any answer, so a
  // "drop" with count 1 is usually invisible to the client: use 2, or 0 and ClearFaults().
  bool SetFault(const std::string& endpoint, const std::string& kind, int count = 0, int delayMs = 0,
                int status = 500) {
    const nlohmann::json fault{
        {"endpoint", endpoint}, {"kind", kind}, {"count", count}, {"delayMs", delayMs}, {"status", status}};
    return Control("/control/fault", fault.dump());
  }
  bool ClearFaults() { return Control("/control/clear", ""); }
  // The faults still in force (a fault with a count goes once it has hit that many requests);
  // nullopt when the control endpoint does not answer.
  [[nodiscard]] std::optional<nlohmann::json> ActiveFaults() const {
    if (!ok()) return std::nullopt;
    const auto result = ControlClient()->Get("/control/faults");
    if (!result || result->status != 200) return std::nullopt;
    nlohmann::json body = nlohmann::json::parse(result->body, nullptr, false);
    if (!body.is_object() || !body.contains("faults")) return std::nullopt;
    return body["faults"];
  }

  // The fields of the stored reports of one endpoint (every endpoint when empty), oldest first,
  // read from the database while the program runs. The secret key is never among them.
  [[nodiscard]] std::vector<nlohmann::json> Reports(const std::string& endpoint = "") const {
    std::vector<nlohmann::json> reports;
    for (const tracker::StoredReport& report : StoredReports(endpoint))
      reports.push_back(nlohmann::json::parse(report.fieldsJson, nullptr, false));
    return reports;
  }
  // The same with their player ids and times.
  [[nodiscard]] std::vector<tracker::StoredReport> StoredReports(const std::string& endpoint = "") const {
    std::string error;
    const auto store = tracker::ReportStore::OpenForReading(dbPath_, error);
    if (store == nullptr) {
      ADD_FAILURE() << error;
      return {};
    }
    return store->Latest(endpoint, 1000000);
  }

  // Stops the program and starts it again with the same database and secret, on the same port
  // when it is still free (baseUrl() tells).
  bool Restart() {
    const int previous = port_;
    Stop();
    error_.clear();
    Start(previous);
    if (!ok()) {
      error_.clear();
      Start(0);
    }
    return ok();
  }

  // SIGTERM, then waits up to 10 s (then SIGKILL). True when the program had run and exited 0.
  bool Stop() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGTERM);
    const int status = Wait(pid_, 10000);
    pid_ = -1;
    if (stdout_ >= 0) ::close(stdout_);
    stdout_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Everything the program wrote to stderr so far (a line per request, start and stop notes).
  [[nodiscard]] std::string stderrText() const { return ReadFile(dir_ + "/stderr.txt"); }

  // Runs `tracker --print-reports --db <db>` with more arguments; its stdout, or nullopt when it
  // did not exit 0.
  [[nodiscard]] std::optional<std::string> PrintReports(std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"--print-reports", "--db", dbPath_};
    args.insert(args.end(), more.begin(), more.end());
    const std::string out = dir_ + "/print.txt";
    const pid_t pid = Spawn(args, out, dir_ + "/print-stderr.txt", nullptr);
    if (pid <= 0) return std::nullopt;
    const int status = Wait(pid, 10000);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return ReadFile(out);
  }

 private:
  static std::string RandomSecret() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bytes) text += {kHex[b >> 4], kHex[b & 15]};
    return text;
  }
  static bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Starts the program with its stdout on a pipe (when stdoutPipe is given) or in a file.
  static pid_t Spawn(const std::vector<std::string>& args, const std::string& stdoutFile,
                     const std::string& stderrFile, int* stdoutPipe) {
    std::vector<std::string> owned = {RUNNER_TRACKER_BINARY};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (stdoutPipe != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutPipe != nullptr) {
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (stdoutPipe != nullptr) {
      ::close(pipeFds[1]);
      if (rc != 0) {
        ::close(pipeFds[0]);
        return -1;
      }
      *stdoutPipe = pipeFds[0];
    }
    return rc == 0 ? pid : -1;
  }

  // waitpid with a deadline: a pidfd becomes readable when the child ends, so nothing sleeps.
  static int Wait(pid_t pid, int timeoutMs) {
    int status = 0;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
      pollfd ready{pidfd, POLLIN, 0};
      if (::poll(&ready, 1, timeoutMs) == 0) {
        ADD_FAILURE() << "tracker did not stop within " << timeoutMs << " ms; killing it";
        ::kill(pid, SIGKILL);
      }
      ::close(pidfd);
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  void Start(int port) {
    std::vector<std::string> args = {"--game-id", std::to_string(options_.gameId), "--secret-file", dir_ + "/secret",
                                     "--db",      dbPath_,                         "--port",        std::to_string(port)};
    if (options_.enableControl) args.push_back("--enable-control");
    if (options_.tls) args.insert(args.end(), {"--tls-cert", options_.certFile, "--tls-key", options_.keyFile});
    if (!options_.remoteSettingsJson.empty()) {
      WriteFile(dir_ + "/remote.json", options_.remoteSettingsJson);
      args.insert(args.end(), {"--remote-settings", dir_ + "/remote.json"});
    }
    if (!options_.gameSettingsJson.empty()) {
      WriteFile(dir_ + "/game.json", options_.gameSettingsJson);
      args.insert(args.end(), {"--game-settings", dir_ + "/game.json"});
    }
    if (options_.qualitySetting) args.insert(args.end(), {"--quality-setting", std::to_string(*options_.qualitySetting)});
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());

    pid_ = Spawn(args, {}, dir_ + "/stderr.txt", &stdout_);
    if (pid_ <= 0) {
      error_ = std::string("cannot start ") + RUNNER_TRACKER_BINARY;
      return;
    }
    // The one start-up line; a program that fails to start closes stdout and exits instead.
    std::string line;
    char c = 0;
    while (line.size() < 512) {
      pollfd readable{stdout_, POLLIN, 0};
      if (::poll(&readable, 1, 15000) <= 0 || ::read(stdout_, &c, 1) != 1 || c == '\n') break;
      line.push_back(c);
    }
    const std::string prefix = "tracker listening on ";
    if (line.rfind(prefix, 0) != 0) {
      Stop();
      error_ = "tracker did not start: '" + line + "'; stderr: " + stderrText();
      return;
    }
    baseUrl_ = line.substr(prefix.size());
    const auto colon = baseUrl_.rfind(':');
    port_ = colon == std::string::npos ? 0 : std::atoi(baseUrl_.c_str() + colon + 1);
  }

  [[nodiscard]] std::unique_ptr<httplib::ClientImpl> ControlClient() const {
    if (options_.tls) {
      auto secure = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
      secure->enable_server_certificate_verification(false);  // loopback harness traffic only
      return secure;
    }
    return std::make_unique<httplib::ClientImpl>("127.0.0.1", port_);
  }

  bool Control(const std::string& path, const std::string& body) {
    if (!ok()) return false;
    const auto result = ControlClient()->Post(path.c_str(), body, "application/json");
    if (!result || result->status != 200) {
      ADD_FAILURE() << "control " << path << " failed: "
                    << (result ? std::to_string(result->status) + " " + result->body : httplib::to_string(result.error()));
      return false;
    }
    return true;
  }

  Options options_;
  std::unique_ptr<testing_support::TestCa> ca_;
  std::string error_;
  std::string dir_;
  std::string dbPath_;
  std::string secretKey_;
  std::string baseUrl_;
  int port_ = 0;
  pid_t pid_ = -1;
  int stdout_ = -1;
};

}  // namespace integration
