// What a store does when its file is damaged, cannot be used, or stops taking writes:
// it keeps working, reports it on the log, and loses nothing it already had.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/platform/prefs/prefs_fixture.h"

namespace {

using engine::LogType;
using engine::PrefsStore;

// Damages database files, opens unusable paths and makes writes fail, then checks the log lines,
// the values still readable and what another store finds on disk. Scoped helpers change the time
// zone and the file size limit of the process and put them back, while the fixture supplies real
// database bytes to cut and parses the damage report. Stamps run from year to second at fixed
// width, so comparing them as strings compares them in time. The log is cleared between phases so
// that each count covers one phase.
std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
  return stamp;
}

// Local time five hours off UTC while alive, so a local time stamp cannot pass for UTC.
class OffsetTimeZone {
 public:
  // In a POSIX TZ value the number is what is added to local time to get UTC, so -5 means five
  // hours ahead: 12:00 UTC reads as 17:00. The C library takes up the change at tzset.
  OffsetTimeZone() {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    ::setenv("TZ", "XYZ-5", 1);
    ::tzset();
  }
  ~OffsetTimeZone() {
    if (had_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Tells a TZ that was unset from one that was set but empty; the destructor removes the variable
  // in the first case and sets it again in the second.
  bool had_ = false;
  std::string old_;
};

// Writes to regular files past `bytes` fail with EFBIG while alive; works for root too.
class FileSizeLimit {
 public:
  // Lowers only the soft limit. The hard limit stays as it was, so the destructor can raise the
  // soft one again without privileges. The limit holds for the whole process, not just for the
  // store under test.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    // By default SIGXFSZ ends the process; with it ignored, the write returns an error that the
    // store can handle. The destructor restores the limit before the handler, so the default
    // action is never in force while the limit is still low.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  // Tests assert this first: if the limit was not set, the writes meant to fail would go through.
  [[nodiscard]] bool Ok() const { return ok_; }

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
  bool ok_ = false;
};

// A failed ASSERT returns from this helper only, so the calling test carries on after the failure
// is recorded.
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
}

class PrefsRecoveryTest : public prefs_test::PrefsFixture {
 protected:
  // The bytes of a real store of many rows, closed cleanly so it is one self-contained file.
  std::string RealDatabaseBytes() {
    // A name of its own keeps this file clear of prefs.db and of the clean-up by that prefix.
    const std::string path = PathIn("real.db");
    {
      auto store = PrefsStore::Open(path);
      for (int i = 0; i < 2000; ++i) store->SetString("key " + std::to_string(i), std::string(200, 'v'));
    }
    // The last close folds the log into the database. If a log were left, the bytes read next
    // could lack rows.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    return ReadFile(path);
  }

  // The single error line about damage, split into its reason and the new path.
  void ExpectDamageLine(const std::string& expectedReason, std::string& movedTo) {
    // The new path comes back through movedTo because ASSERT macros need a function that returns
    // void. It is left unchanged if an assertion here fails.
    const std::vector<std::string> errors = log_.Messages(LogType::Error);
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors.front());
    const std::regex line("Preferences: the database (.+) is damaged \\((.+)\\); it was moved to (.+) "
                          "and a fresh store is used");
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(errors.front(), fields, line)) << errors.front();
    EXPECT_EQ(fields[1].str(), DbPath());
    if (!expectedReason.empty()) {
      EXPECT_EQ(fields[2].str(), expectedReason);
    }
    movedTo = fields[3].str();
  }
};

TEST_F(PrefsRecoveryTest, DamagedFileIsMovedAsideAndAFreshStoreIsUsed) {
  const std::string real = RealDatabaseBytes();
  // The 2000 values of 200 bytes make 400,000 bytes even without keys, so a much smaller file
  // would mean that rows are missing.
  ASSERT_GT(real.size(), 100000u);
  struct DamageCase {
    const char* name;
    std::string bytes;
    std::string wal;  // written as <path>-wal when not empty
    const char* reason;  // empty: any reason
  };
  // An SQLite header is 100 bytes long. The two cut files still start with a genuine one, unlike
  // the garbage, and the reason given for them is left open.
  const std::vector<DamageCase> cases = {
      {"garbage", std::string(5000, '\x5a') + "not a database at all", "", "file is not a database"},
      {"garbage with a write-ahead log", std::string(64, '\x01'), std::string(3000, '\x02'), "file is not a database"},
      {"truncated in the middle", real.substr(0, real.size() / 2), "", ""},
      {"header only", real.substr(0, 100), "", ""},
  };
  OffsetTimeZone localTimeIsNotUtc;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The prefix covers the database, its side files and the copies moved aside by the previous
    // case.
    for (const std::string& name : NamesStartingWith("prefs.db")) std::filesystem::remove(PathIn(name));
    log_.Clear();
    WriteFile(DbPath(), c.bytes);
    if (!c.wal.empty()) WriteFile(DbPath() + "-wal", c.wal);

    // The two stamps bracket the opening. A name stamped in local time would be five hours off and
    // fall outside them.
    const std::string before = UtcStamp();
    auto store = OpenDb();
    const std::string after = UtcStamp();

    std::string movedTo;
    ExpectDamageLine(c.reason, movedTo);
    // The path is escaped before it goes into the pattern: prefs.db becomes prefs\.db, so its dot
    // matches only a dot.
    const std::regex name(std::regex_replace(DbPath(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                          "\\.damaged-(\\d{8}T\\d{6})");
    std::smatch stamp;
    ASSERT_TRUE(std::regex_match(movedTo, stamp, name)) << movedTo;
    EXPECT_GE(stamp[1].str(), before);
    EXPECT_LE(stamp[1].str(), after);
    EXPECT_EQ(ReadFile(movedTo), c.bytes);
    if (!c.wal.empty()) {
      EXPECT_EQ(ReadFile(movedTo + "-wal"), c.wal);
    }

    ASSERT_TRUE(store->IsPersistent());
    EXPECT_FALSE(store->HasKey("key 1"));
    store->SetInt("fresh", 42);
    // Closing first makes the next store read 42 from the file.
    store.reset();
    log_.Clear();
    EXPECT_EQ(OpenDb()->GetInt("fresh"), 42);
    EXPECT_TRUE(log_.Messages(LogType::Error).empty());
  }
}

TEST_F(PrefsRecoveryTest, SecondDamageKeepsTheFirstDamagedFile) {
  WriteFile(DbPath(), "first damage, long enough to be read as a header..........................................");
  // Opening alone moves the damaged file aside; no read or write of a value is needed.
  OpenDb().reset();
  WriteFile(DbPath(), "second damage, long enough to be read as a header.........................................");
  OpenDb().reset();
  // Both openings can fall within the same second, so the time stamp alone may not keep the names
  // apart. Two files must exist all the same.
  const std::vector<std::string> moved = NamesStartingWith("prefs.db.damaged-");
  ASSERT_EQ(moved.size(), 2u);
  std::vector<std::string> contents = {ReadFile(PathIn(moved[0])).substr(0, 6), ReadFile(PathIn(moved[1])).substr(0, 6)};
  // Sorted because nothing here fixes which of the two names sorts first.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first ", "second"}));
}

TEST_F(PrefsRecoveryTest, DamageFoundAfterOpenKeepsEveryValue) {
  auto store = OpenDb();
  store->SetInt("coins", 500);
  store->SetString("name", "runner");
  {
    // Another writer points the table at a page that does not exist.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &other), SQLITE_OK);
    Exec(other, "PRAGMA writable_schema=ON");
    // The file holds only a few small rows, so page 9999 lies far beyond its end.
    Exec(other, "UPDATE sqlite_schema SET rootpage = 9999 WHERE name = 'prefs'");
    // A changed schema version makes the connection already open in the store reload the schema.
    // Without it, that connection could go on using the root page it has cached.
    Exec(other, "PRAGMA schema_version = 1000");
    sqlite3_close(other);
  }
  log_.Clear();
  // This write runs into the damage. The old file is moved away, yet the fresh one must hold the
  // earlier coins and name as well as the new level.
  store->SetInt("level", 7);

  std::string movedTo;
  ExpectDamageLine("", movedTo);
  EXPECT_TRUE(std::filesystem::exists(movedTo));
  ASSERT_TRUE(store->IsPersistent());
  EXPECT_EQ(store->GetInt("coins"), 500);
  EXPECT_EQ(store->GetInt("level"), 7);

  store.reset();
  log_.Clear();
  auto reopened = OpenDb();
  EXPECT_EQ(reopened->GetInt("coins"), 500);
  EXPECT_EQ(reopened->GetString("name"), "runner");
  EXPECT_EQ(reopened->GetInt("level"), 7);
  EXPECT_TRUE(log_.Messages(LogType::Error).empty());
}

TEST_F(PrefsRecoveryTest, UnusablePathFallsBackToMemory) {
  struct UnusableCase {
    const char* name;
    std::function<std::string()> make;  // gives the path; empty to skip the case
  };
  const std::vector<UnusableCase> cases = {
      {"the path is a directory",
       [&] {
         std::filesystem::create_directory(PathIn("a directory"));
         return PathIn("a directory");
       }},
      {"the folder does not exist", [&] { return PathIn("missing/folder/prefs.db"); }},
      {"the folder is read-only",
       [&]() -> std::string {
         if (::geteuid() == 0) return "";  // root writes anyway
         std::filesystem::create_directory(PathIn("read-only"));
         ::chmod(PathIn("read-only").c_str(), 0555);
         return PathIn("read-only/prefs.db");
       }},
  };
  for (const UnusableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Run inside the loop, so each path is prepared just before it is opened.
    const std::string path = c.make();
    if (path.empty()) continue;
    log_.Clear();
    auto store = PrefsStore::Open(path);
    const std::vector<std::string> errors = log_.Messages(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    const std::regex line("Preferences: the store (.+) cannot be used \\((.+)\\); "
                          "values are kept in memory for this process only");
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(errors.front(), fields, line)) << errors.front();
    EXPECT_EQ(fields[1].str(), path);

    EXPECT_FALSE(store->IsPersistent());
    // The path asked for is still reported, although nothing is stored there.
    EXPECT_EQ(store->Path(), path);
    store->SetInt("coins", 3);
    store->SetString("name", "x");
    store->Save();
    EXPECT_EQ(store->GetInt("coins"), 3);
    EXPECT_EQ(store->GetString("name"), "x");
    EXPECT_EQ(log_.Messages(LogType::Error).size(), 1u);  // writes in memory do not complain
  }
  // A directory must not be treated as a damaged database: it stays in place, stays empty and gets
  // no renamed sibling.
  EXPECT_TRUE(std::filesystem::is_directory(PathIn("a directory")));
  EXPECT_TRUE(std::filesystem::is_empty(PathIn("a directory")));
  EXPECT_TRUE(NamesStartingWith("a directory.").empty());
}

TEST_F(PrefsRecoveryTest, FailedWriteStaysReadableAndIsWrittenLater) {
  auto store = OpenDb();
  store->SetInt("coins", 10);
  store->SetString("kept", "from before");
  log_.Clear();
  {
    // With a limit of zero no regular file can take a write at any offset, so the database and its
    // log are both refused.
    FileSizeLimit full(0);
    ASSERT_TRUE(full.Ok());
    store->SetInt("coins", 99);
    store->SetString("new", "written while full");
    store->DeleteKey("kept");
    store->SetFloat("volume", 0.5f);
    store->DeleteKey("volume");  // never reached the file: deleting it writes nothing, so it succeeds
    store->Save();               // still full: fails again and says so
  }
  const std::vector<std::string> errors = log_.Messages(LogType::Error);
  // Six calls give five errors: four failed changes and the Save. Deleting volume adds none.
  ASSERT_EQ(errors.size(), 5u) << ::testing::PrintToString(errors);
  const char* failed[] = {"the key 'coins'", "the key 'new'", "the key 'kept'", "the key 'volume'",
                          "the changes that failed earlier"};
  for (int i = 0; i < 5; ++i) {
    const std::string expected = std::string("Preferences: could not save ") + failed[i] + " to " + DbPath() +
                                 " (disk I/O error); the change is kept in memory and retried with the next write";
    EXPECT_EQ(errors[i], expected);
  }
  EXPECT_EQ(store->GetInt("coins"), 99);
  EXPECT_EQ(store->GetString("new"), "written while full");
  EXPECT_FALSE(store->HasKey("kept"));
  EXPECT_FALSE(store->HasKey("volume"));

  // The file still holds what it had before the failures.
  {
    // A second store sees only what is in the file, whereas the first one answers with its unsaved
    // changes.
    auto other = PrefsStore::Open(DbPath());
    EXPECT_EQ(other->GetInt("coins"), 10);
    EXPECT_EQ(other->GetString("kept"), "from before");
    EXPECT_FALSE(other->HasKey("new"));
  }

  // The next write that goes through brings the file up to date.
  log_.Clear();
  // Writing an unrelated key is enough to carry all the pending changes along, the delete of kept
  // included.
  store->SetInt("after", 1);
  EXPECT_TRUE(log_.Messages(LogType::Error).empty());
  {
    auto other = PrefsStore::Open(DbPath());
    EXPECT_EQ(other->GetInt("coins"), 99);
    EXPECT_EQ(other->GetString("new"), "written while full");
    EXPECT_FALSE(other->HasKey("kept"));
    EXPECT_FALSE(other->HasKey("volume"));
    EXPECT_EQ(other->GetInt("after"), 1);
  }

  // A delete-all that failed reaches the file before what is written after it.
  {
    FileSizeLimit full(0);
    ASSERT_TRUE(full.Ok());
    store->DeleteAll();
  }
  // The pending delete-all has to go first. In the other order it would wipe the 5 that is written
  // here.
  store->SetInt("coins", 5);
  // Save writes what failed, too.
  {
    FileSizeLimit full(0);
    ASSERT_TRUE(full.Ok());
    store->SetInt("level", 8);
  }
  // One error for the delete-all and one for level; the write of coins between them went through.
  EXPECT_EQ(log_.Messages(LogType::Error).size(), 2u);
  log_.Clear();
  store->Save();
  EXPECT_TRUE(log_.Messages(LogType::Error).empty());
  auto other = PrefsStore::Open(DbPath());
  EXPECT_EQ(other->GetInt("coins"), 5);
  EXPECT_EQ(other->GetInt("level"), 8);
  // The missing keys show that the delete-all reached the file, and coins at 5 shows that it came
  // before the later write.
  EXPECT_FALSE(other->HasKey("new"));
  EXPECT_FALSE(other->HasKey("after"));
}

}  // namespace
