// A write is on disk once the call returns: a process killed right after it, with no destructor
// and no Save, leaves the values for the next start.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/platform/prefs/prefs_fixture.h"

namespace {

using engine::PrefsOptions;
using engine::PrefsStore;

// Seeds a database, forks a child that overwrites, adds and deletes keys, ends the child without
// running destructors, and reopens the file in the parent to compare the values. Two pipes order
// the kill by the parent: the child reports on one that its writes have returned, then blocks on
// the other until SIGKILL arrives. The cases differ in how the child ends and in whether the
// power-loss option is on.
enum class Ending { ExitWithoutCleanup, KillsItself, KilledByParent };

struct KillCase {
  const char* name;
  Ending ending;
  bool durableAgainstPowerLoss;
};

using PrefsDurabilityTest = prefs_test::PrefsFixture;

TEST_F(PrefsDurabilityTest, CommittedWritesSurviveTheEndOfTheProcess) {
  const KillCase cases[] = {
      {"_exit", Ending::ExitWithoutCleanup, false},
      {"raise SIGKILL", Ending::KillsItself, false},
      {"SIGKILL from the parent", Ending::KilledByParent, false},
      {"SIGKILL from the parent, power-loss durability", Ending::KilledByParent, true},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A log left by the previous case must go along with its database, or old values could leak
    // into this one.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(DbPath() + suffix);
    const PrefsOptions options{c.durableAgainstPowerLoss};
    {
      // The scope closes this store before the fork, because an SQLite connection must not be
      // carried into a child process.
      auto seed = OpenDb(options);
      seed->SetInt("coins", 1);
      seed->SetString("gone", "deleted by the child");
    }

    int written[2];
    int hold[2];
    ASSERT_EQ(::pipe(written), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto store = PrefsStore::Open(DbPath(), options);
      for (int i = 0; i < 200; ++i) store->SetInt("level " + std::to_string(i), i * 3);
      store->SetFloat("volume", 0.25f);
      store->SetString("name", "runner");
      store->DeleteKey("gone");
      store->SetInt("coins", 1234);  // the last write before the end
      switch (c.ending) {
        case Ending::ExitWithoutCleanup: ::_exit(0);
        // SIGKILL cannot be caught, so the break is reached only if raise fails; exit code 4 then
        // fails the status check.
        case Ending::KillsItself: ::raise(SIGKILL); break;
        case Ending::KilledByParent: {
          char byte = 'w';
          // Sent only after the last SetInt has returned, so the kill cannot land in the middle of
          // a write.
          if (::write(written[1], &byte, 1) != 1) ::_exit(3);
          ::read(hold[0], &byte, 1);  // blocks until killed: the parent never writes
          break;
        }
      }
      ::_exit(4);
    }
    ::close(written[1]);
    ::close(hold[0]);
    if (c.ending == Ending::KilledByParent) {
      char byte = 0;
      // The parent has closed its own writing end, so if the child dies early this read returns 0
      // and fails instead of blocking forever.
      ASSERT_EQ(::read(written[0], &byte, 1), 1);
      ASSERT_EQ(::kill(child, SIGKILL), 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(written[0]);
    ::close(hold[1]);
    if (c.ending == Ending::ExitWithoutCleanup) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    // No clean close happened: the writes are still in the write-ahead log, not folded in.
    ASSERT_TRUE(std::filesystem::exists(DbPath() + "-wal"));
    EXPECT_GT(std::filesystem::file_size(DbPath() + "-wal"), 0u);

    auto store = OpenDb(options);
    EXPECT_EQ(store->GetInt("coins"), 1234);
    // Level 0 was stored as 0, so the fallback of -1 tells a stored zero from a missing key. Level
    // 199 holds 199 * 3 = 597.
    EXPECT_EQ(store->GetInt("level 0", -1), 0);
    EXPECT_EQ(store->GetInt("level 199"), 597);
    EXPECT_EQ(store->GetFloat("volume"), 0.25f);
    EXPECT_EQ(store->GetString("name"), "runner");
    EXPECT_FALSE(store->HasKey("gone"));
  }
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
}

}  // namespace
