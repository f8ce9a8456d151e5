// TovLog: line composition, thresholds, the severity each level goes out with, and the master
// switch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tov_log.h"
#include "platform/core/log.h"

namespace TovanLog {
// Hands any level straight to ShowLog. The tests need it for Exception, Special and numbers
// outside the enum, which no public writer sends.
struct TovLogProbe {
  static void Show(const TovLog& log, const char* text, DebugLevels level, const char* prefix) {
    log.ShowLog(text, level, prefix);
  }
};
}  // namespace TovanLog

namespace {

using engine::LogType;
using TovanLog::DebugLevels;
using TovanLog::TovLog;

// The master switch is static and shared by all loggers, so the fixture turns it on for each test
// and off again afterwards, whatever the test did with it.
class TovLogTest : public ::testing::Test {
 protected:
  TovLogTest() { TovLog::IsDebugModeOn = true; }
  ~TovLogTest() override { TovLog::IsDebugModeOn = false; }
  engine::LogCapture capture;
};

TEST_F(TovLogTest, LinesAndTheirSeverities) {
  struct Case {
    const char* name;
    // A pointer to the writer under test, so that a row can name the method along with its
    // arguments.
    void (TovLog::*write)(TovanUtils::StringArg, TovanUtils::StringArg) const;
    const char* message;
    const char* prefix;
    LogType type;
    std::string line;
  };
  // A line is built as "[name] ", then "[prefix]", then ": " and the message. An empty or null
  // name or prefix drops out together with its brackets, which is why "[TovAd] : z" has a space
  // before the colon and "[P]: m" has none. Debug goes out with the severity of a warning and is
  // told apart by the "[DEBUG] " in front.
  const Case cases[] = {
      {"TovAd", &TovLog::Info, "Banner loaded", "", LogType::Info, "[TovAd] : Banner loaded"},
      {"TovAd", &TovLog::Warning, "x", "Cache", LogType::Warning, "[TovAd] [Cache]: x"},
      {"TovAd", &TovLog::Debug, "y", "", LogType::Warning, "[DEBUG] [TovAd] : y"},
      {"TovAd", &TovLog::Error, "z", nullptr, LogType::Error, "[TovAd] : z"},
      {"", &TovLog::Info, "m", "", LogType::Info, ": m"},
      {nullptr, &TovLog::Info, "m", "P", LogType::Info, "[P]: m"},
      {"A", &TovLog::Error, nullptr, "", LogType::Error, "[A] : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    capture.Clear();
    // A threshold of None lets every row through, whatever its level.
    const TovLog log(c.name, DebugLevels::None);
    (log.*c.write)(c.message, c.prefix);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, c.type);
    EXPECT_EQ(capture.Entries()[0].message, c.line);
  }
}

TEST_F(TovLogTest, ThresholdLetsThroughOnlyLevelsAtOrAboveIt) {
  struct Case {
    DebugLevels threshold;
    std::vector<std::string> printed;  // of Debug, Info, Warning, Error in that order
  };
  // None and Debug hide nothing. Exception already stops warnings but still passes Error, and
  // Special lies above all four public writers, so it silences them.
  const Case cases[] = {
      {DebugLevels::None, {"[DEBUG] [L] : d", "[L] : i", "[L] : w", "[L] : e"}},
      {DebugLevels::Debug, {"[DEBUG] [L] : d", "[L] : i", "[L] : w", "[L] : e"}},
      {DebugLevels::Info, {"[L] : i", "[L] : w", "[L] : e"}},
      {DebugLevels::Warning, {"[L] : w", "[L] : e"}},
      {DebugLevels::Exception, {"[L] : e"}},
      {DebugLevels::Error, {"[L] : e"}},
      {DebugLevels::Special, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.threshold));
    capture.Clear();
    const TovLog log("L", c.threshold);
    log.Debug("d");
    log.Info("i");
    log.Warning("w");
    log.Error("e");
    EXPECT_EQ(capture.Messages(), c.printed);
  }
}

TEST_F(TovLogTest, ThresholdCanChangeAfterConstruction) {
  TovLog log("L", DebugLevels::Special);
  log.Error("hidden");
  // The threshold is looked at on each write, so a change counts from the next line on; what was
  // held back before is not printed later.
  log.DebugLevel = DebugLevels::Info;
  log.Info("shown");
  EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"[L] : shown"}));
}

TEST_F(TovLogTest, MasterSwitchSilencesEveryLevel) {
  TovLog::IsDebugModeOn = false;
  // With None as threshold nothing is filtered by level, so the silence can only come from the
  // switch. The probe calls show that ShowLog obeys it as well.
  const TovLog log("L", DebugLevels::None);
  log.Debug("d");
  log.Info("i");
  log.Warning("w");
  log.Error("e");
  TovanLog::TovLogProbe::Show(log, "x", DebugLevels::Exception, "");
  TovanLog::TovLogProbe::Show(log, "x", DebugLevels::Special, "");
  EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(TovLogTest, LevelsWithoutAPublicWriterStillHaveAnOutput) {
  const TovLog log("L", DebugLevels::None);
  TovanLog::TovLogProbe::Show(log, "boom", DebugLevels::Exception, "Op");
  TovanLog::TovLogProbe::Show(log, "special", DebugLevels::Special, "");
  // None is a threshold, not a level to write at, and 7 is no named level. Neither gives a line,
  // so four calls leave two entries.
  TovanLog::TovLogProbe::Show(log, "none", DebugLevels::None, "");
  TovanLog::TovLogProbe::Show(log, "odd", static_cast<DebugLevels>(7), "");
  ASSERT_EQ(capture.Entries().size(), 2u);
  EXPECT_EQ(capture.Entries()[0].type, LogType::Exception);
  EXPECT_EQ(capture.Entries()[0].message, "[L] [Op]: boom");
  // Special has no severity of its own and goes out as an error.
  EXPECT_EQ(capture.Entries()[1].type, LogType::Error);
  EXPECT_EQ(capture.Entries()[1].message, "[L] : special");
}

TEST_F(TovLogTest, ComponentNameReadsDecoratedAndStoresBare) {
  // The setter takes the bare name, and the getter returns it the way it starts a line, with
  // brackets and a trailing space. A null or empty name reads as an empty string, not as "[] ".
  TovLog log("TovGm", DebugLevels::Info);
  EXPECT_EQ(log.ComponentName(), "[TovGm] ");
  log.SetComponentName("Other");
  EXPECT_EQ(log.ComponentName(), "[Other] ");
  log.SetComponentName(nullptr);
  EXPECT_EQ(log.ComponentName(), "");
  log.SetComponentName("");
  EXPECT_EQ(log.ComponentName(), "");
}

}  // namespace
