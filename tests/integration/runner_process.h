#pragma once
// RunnerProcess: one run of the `runner` program as a child process, for tests across processes.
//
//   integration::RunnerProcess runner({"--headless", "--fast", "--levels", "3", "--data-dir", dir});
//   const integration::RunnerProcess::Ended ended = runner.Wait(std::chrono::seconds(100));
//   ASSERT_TRUE(ended.exited) << ended.why;
//   EXPECT_EQ(ended.code, 0) << runner.stderrText();
//
// It is started with posix_spawn and an argv, never through a shell, with stdin on /dev/null and
// its stdout and stderr in files of a temporary folder of its own (removed with the object). The
// environment is the test's without the installation settings whose names start with "TOVAN_",
// so the secret key, the SDKs' ids and the attribution case come from the data folder and the
// settings files, never from whoever runs the tests. A run still going at its deadline, or at the
// object's end, is killed.
//
// The program's path comes from RUNNER_BINARY, set by the build for the test binary.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef RUNNER_BINARY
#error "RUNNER_BINARY must name the runner program"
#endif

extern char** environ;

namespace integration {

class RunnerProcess {
 public:
  struct Ended {
    bool exited = false;  // ended by itself (not killed at the deadline, not by a signal)
    int code = -1;        // its exit code when it exited
    std::string why;      // what went wrong otherwise
  };

  explicit RunnerProcess(const std::vector<std::string>& args) {
    char pattern[] = "/tmp/runner-process-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      error_ = "cannot make a temporary folder";
      return;
    }
    dir_ = pattern;
    std::vector<std::string> owned = {RUNNER_BINARY};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string_view(*e).rfind("TOVAN_", 0) != 0) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      error_ = std::string("cannot start ") + RUNNER_BINARY + ": " + std::generic_category().message(rc);
    }
  }

  ~RunnerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  // Started; error() says why not.
  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  // Waits until the program ends or the deadline passes (then kills it). A pidfd becomes readable
  // when the child ends, so nothing sleeps.
  Ended Wait(std::chrono::milliseconds limit) {
    Ended ended;
    if (pid_ <= 0) {
      ended.why = error_.empty() ? "waited for twice" : error_;
      return ended;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0) {
      ended.why = "pidfd_open failed: " + std::generic_category().message(errno);
      ::kill(pid_, SIGKILL);
      Reap();
      return ended;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool done = false;
    while (!done) {
      using std::chrono::milliseconds;
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd ready{pidfd, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
      if (polled > 0) done = true;
      if (polled < 0 && errno != EINTR) break;
    }
    ::close(pidfd);
    if (!done) {
      ended.why = "still running after " + std::to_string(limit.count()) + " ms; killed";
      ::kill(pid_, SIGKILL);
      Reap();
      return ended;
    }
    const int status = Reap();
    if (WIFEXITED(status)) {
      ended.exited = true;
      ended.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      ended.why = "ended by signal " + std::to_string(WTERMSIG(status));
    }
    return ended;
  }

  [[nodiscard]] std::string stdoutText() const { return ReadFile(stdoutPath()); }
  [[nodiscard]] std::string stderrText() const { return ReadFile(stderrPath()); }

 private:
  [[nodiscard]] std::string stdoutPath() const { return dir_ + "/stdout.txt"; }
  [[nodiscard]] std::string stderrPath() const { return dir_ + "/stderr.txt"; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  int Reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  std::string error_;
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace integration
