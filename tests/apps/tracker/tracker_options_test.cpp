/*
 * Runs tracker::ParseTrackerArgs on command lines and checks which outcome it gives: options for a
 * server, a request to print reports, help, or a one-line error. The fixture writes secret and
 * settings files into a temporary directory before each test, and its Parse helper puts the
 * required flags ahead of those under test. Error texts are compared whole, so rewording a message
 * means changing the tables here. A last test covers the check for loopback addresses on its own.
 */
#include "apps/tracker/tracker_options.h"

#include <gtest/gtest.h>

#include "tests/apps/tracker/tracker_test_support.h"

namespace {

using tracker_test::TempDir;

class TrackerArgs : public ::testing::Test {
 protected:
  // The files are chosen for what they should bring out: two that hold JSON objects, one that is
  // not JSON, one that is JSON but no object, and a secret with blanks around it.
  void SetUp() override {
    secret_ = dir_.Write("secret", "  key-with-blanks-around \n");
    // The keys are deliberately not in alphabetical order, so a parser that sorted them would be
    // noticed.
    remote_ = dir_.Write("remote.json", R"({"interstitialCooldown": 45, "zeta": 1, "alpha": 2})");
    game_ = dir_.Write("game.json", R"({"liveTuneEnabled": false, "appStoreId": "com.tovan.runner"})");
    notJson_ = dir_.Write("bad.json", "{ not json");
    array_ = dir_.Write("array.json", "[1, 2]");
    // Not zero bytes long, but nothing is left once the white space is trimmed.
    empty_ = dir_.Write("empty", " \n\t");
  }
  // The flags under test come after the required ones, so a case may give --game-id again: with
  // "7" first and then "0", the second value is checked too and gives the error. Pass false to
  // leave the required flags out.
  tracker::ParsedArgs Parse(std::vector<std::string> extra, bool withRequired = true) {
    std::vector<std::string> args;
    if (withRequired) args = {"--game-id", "7", "--secret-file", secret_};
    args.insert(args.end(), extra.begin(), extra.end());
    return tracker::ParseTrackerArgs(args);
  }

  // Googletest builds a new fixture for each test, so the tests do not share files. The strings
  // below are paths, not contents.
  TempDir dir_;
  std::string secret_, remote_, game_, notJson_, array_, empty_;
};

TEST_F(TrackerArgs, ReadsEveryFlag) {
  const auto parsed = Parse({"--port", "8080", "--bind", "127.0.0.2", "--db", "x.db", "--remote-settings", remote_,
                             "--game-settings", game_, "--quality-setting", "4", "--ab-test-id", "0", "--max-body",
                             "4096", "--read-timeout-ms", "250", "--max-threads", "16", "--request-deadline-ms",
                             "750", "--max-connections", "900", "--max-connections-per-peer", "30",
                             "--refuse-receipt", "declined", "--enable-control"});
  // Stops the test here on failure, because the next line dereferences the optional.
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  const tracker::TrackerOptions& o = *parsed.options;
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.bindAddress, "127.0.0.2");
  EXPECT_EQ(o.databasePath, "x.db");
  EXPECT_EQ(o.gameId, 7);
  // The blanks and the line break around the key in the file are gone.
  EXPECT_EQ(o.secretKey, "key-with-blanks-around");
  EXPECT_EQ(o.qualitySetting, 4);
  // 0 is a valid id here, while --quality-setting starts at 1.
  EXPECT_EQ(o.abTestId, 0);
  EXPECT_EQ(o.maxBodyBytes, 4096u);
  // The flag is called --read-timeout-ms, but the option it fills is the idle time-out.
  EXPECT_EQ(o.idleTimeoutMs, 250);
  EXPECT_EQ(o.maxThreads, 16);
  EXPECT_EQ(o.requestDeadlineMs, 750);
  EXPECT_EQ(o.maxConnections, 900);
  EXPECT_EQ(o.maxConnectionsPerPeer, 30);
  EXPECT_EQ(o.refusedReceiptText, "declined");
  EXPECT_TRUE(o.enableControl);
  // The remote settings file replaces the defaults and keeps its own order.
  EXPECT_EQ(o.remoteSettings.dump(), R"({"interstitialCooldown":45,"zeta":1,"alpha":2})");
  // The game settings file overrides members; the rest keep their defaults and their order.
  EXPECT_EQ(o.gameSettings["liveTuneEnabled"], false);
  EXPECT_EQ(o.gameSettings["appStoreId"], "com.tovan.runner");
  // Not in the file, so this is the default.
  EXPECT_EQ(o.gameSettings["trackProgress"], true);
  // The file does not name this key either. That it still comes first shows that the overrides
  // were merged into the defaults and not the other way round.
  EXPECT_EQ(o.gameSettings.begin().key(), "adjustFirstOpenEvent");
  // An equal size means that both members of the file replaced existing ones and neither was
  // added.
  EXPECT_EQ(o.gameSettings.size(), tracker::DefaultGameSettings().size());
}

TEST_F(TrackerArgs, DefaultsNeedOnlyGameAndSecret) {
  const auto parsed = Parse({});
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  // Port 0 lets the system pick a free port when a socket is bound.
  EXPECT_EQ(parsed.options->port, 0);
  EXPECT_EQ(parsed.options->bindAddress, "127.0.0.1");
  EXPECT_FALSE(parsed.options->enableControl);
  // Left unset, so "not given" can be told from a chosen value.
  EXPECT_FALSE(parsed.options->qualitySetting.has_value());
  EXPECT_EQ(parsed.options->remoteSettings, tracker::DefaultRemoteSettings());
  EXPECT_TRUE(parsed.options->refusedReceiptText.empty());
}

TEST_F(TrackerArgs, BadCommandLinesGiveOneClearLine) {
  // Numbers are tried just outside their range, such as 65536 for a limit of 65535, and with a
  // letter behind them: "80x" is refused whole, not read as 80. Other rows hold flags that are
  // valid alone but need, or rule out, another one.
  const struct {
    std::vector<std::string> args;
    // False for the rows on a missing required flag and for the --print-reports rows, where
    // --game-id and --secret-file would be extra flags.
    bool withRequired;
    std::string error;
  } cases[] = {
      {{"--frobnicate"}, true, "unknown option '--frobnicate'"},
      {{"--port"}, true, "--port needs a value"},
      {{"--port", "65536"}, true, "--port takes 0..65535, not '65536'"},
      {{"--port", "-1"}, true, "--port takes 0..65535, not '-1'"},
      {{"--port", "80x"}, true, "--port takes 0..65535, not '80x'"},
      {{"--bind", ""}, true, "--bind needs an address"},
      {{"--db", ""}, true, "--db needs a file name"},
      {{"--refuse-receipt", ""}, true, "--refuse-receipt needs a text"},
      {{"--game-id", "0"}, true, "--game-id takes a whole number 1..2147483647, not '0'"},
      {{"--game-id", "2147483648"}, true, "--game-id takes a whole number 1..2147483647, not '2147483648'"},
      {{"--quality-setting", "11"}, true, "--quality-setting takes 1..10, not '11'"},
      {{"--quality-setting", "0"}, true, "--quality-setting takes 1..10, not '0'"},
      {{"--ab-test-id", "-2"}, true, "--ab-test-id takes a whole number 0 or more, not '-2'"},
      {{"--max-body", "100"}, true, "--max-body takes a number of bytes, 1024 or more, not '100'"},
      {{"--read-timeout-ms", "0"}, true, "--read-timeout-ms takes a positive number, not '0'"},
      {{"--max-threads", "0"}, true, "--max-threads takes 1..256, not '0'"},
      {{"--max-threads", "257"}, true, "--max-threads takes 1..256, not '257'"},
      {{"--request-deadline-ms", "0"}, true, "--request-deadline-ms takes a positive number, not '0'"},
      {{"--max-connections", "0"}, true, "--max-connections takes 1..1000000, not '0'"},
      {{"--max-connections-per-peer", "x"}, true, "--max-connections-per-peer takes 1..1000000, not 'x'"},
      {{"--tls-cert", "c.pem"}, true, "--tls-cert and --tls-key go together"},
      {{"--enable-control", "--bind", "0.0.0.0"}, true, "--enable-control needs a loopback --bind, not '0.0.0.0'"},
      {{"--limit", "3"}, true, "--limit goes with --print-reports"},
      {{"--endpoint", "payment"}, true, "--endpoint goes with --print-reports"},
      {{"--tls-key", "k.pem"}, true, "--tls-cert and --tls-key go together"},
      {{"--secret-file", "s"}, false, "--game-id is required"},
      {{"--game-id", "7"}, false, "--secret-file is required"},
      {{"--game-id", "7", "--secret-file", "/nonexistent/secret"}, false,
       "--secret-file: cannot read '/nonexistent/secret'"},
      {{"--print-reports"}, false, "--print-reports needs --db"},
      {{"--print-reports", "--db", "t.db", "--port", "1"}, false,
       "--print-reports takes only --db, --endpoint and --limit, not --port"},
      {{"--print-reports", "--db", "t.db", "--limit", "0"}, false,
       "--limit takes a whole number 1 or more, not '0'"},
      {{"--print-reports", "--db", "t.db", "--endpoint", ""}, false, "--endpoint needs a name"},
      {{"--print-reports", "--db", "t.db", "--enable-control"}, false,
       "--print-reports takes only --db, --endpoint and --limit, not --enable-control"},
      // The first flag of the wrong run is the one named, whichever order they came in.
      {{"--print-reports", "--max-threads", "2", "--db", "t.db", "--port", "1"}, false,
       "--print-reports takes only --db, --endpoint and --limit, not --max-threads"},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.args, c.withRequired);
    // A failed parse must leave both results empty, so that a caller cannot go on with half-read
    // options.
    EXPECT_FALSE(parsed.options.has_value()) << c.error;
    EXPECT_FALSE(parsed.printReports.has_value()) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST_F(TrackerArgs, BadFilesAreNamedNotQuoted) {
  // The message gives the path and the kind of trouble, not the content. A list such as [1, 2] is
  // refused like broken JSON, since settings must be an object.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--remote-settings", notJson_}, "--remote-settings: '" + notJson_ + "' does not hold a JSON object"},
      {{"--game-settings", array_}, "--game-settings: '" + array_ + "' does not hold a JSON object"},
      {{"--game-settings", "/nonexistent.json"}, "--game-settings: cannot read '/nonexistent.json'"},
      {{"--tls-cert", "/nonexistent.pem", "--tls-key", secret_}, "cannot read '/nonexistent.pem'"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.args).error, c.error);
  // Calls the parser directly so that the blank file is the one secret file on the command line;
  // Parse would put the good one before it.
  const auto blank = tracker::ParseTrackerArgs({"--game-id", "7", "--secret-file", empty_});
  EXPECT_EQ(blank.error, "--secret-file: '" + empty_ + "' is empty");
}

TEST_F(TrackerArgs, HelpStopsTheParseWhereItStands) {
  // Help wins over everything after it, even over a missing --game-id; not over a bad flag before.
  for (const char* flag : {"--help", "-h"}) {
    // Required flags are left out and an unknown one follows the help flag. Neither gives an
    // error, because parsing ends at the help flag.
    const auto parsed = Parse({"--port", "1", flag, "--frobnicate"}, false);
    EXPECT_TRUE(parsed.help) << flag;
    EXPECT_TRUE(parsed.error.empty()) << flag;
    EXPECT_FALSE(parsed.options.has_value()) << flag;
    EXPECT_FALSE(parsed.printReports.has_value()) << flag;
  }
  // In the opposite order the unknown flag is met first, so its error stands and help stays false.
  const auto early = Parse({"--frobnicate", "--help"}, false);
  EXPECT_FALSE(early.help);
  EXPECT_EQ(early.error, "unknown option '--frobnicate'");
}

TEST_F(TrackerArgs, PrintReportsNeedsNoSecret) {
  // Neither --game-id nor --secret-file is given: reading stored reports asks for the database
  // alone.
  const auto parsed = Parse({"--print-reports", "--db", "t.db", "--endpoint", "payment", "--limit", "5"}, false);
  ASSERT_TRUE(parsed.printReports.has_value()) << parsed.error;
  EXPECT_EQ(parsed.printReports->databasePath, "t.db");
  EXPECT_EQ(parsed.printReports->endpoint, "payment");
  EXPECT_EQ(parsed.printReports->limit, 5);
  // The two kinds of run exclude each other, so server options stay empty when reports are to be
  // printed.
  EXPECT_FALSE(parsed.options.has_value());
}

TEST(TrackerLoopback, KnowsLoopbackAddresses) {
  for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1", "localhost"})
    EXPECT_TRUE(tracker::IsLoopbackAddress(address)) << address;
  for (const char* address : {"0.0.0.0", "10.0.0.1", "128.0.0.1", "::", "::ffff:10.0.0.1", "example.com", ""})
    EXPECT_FALSE(tracker::IsLoopbackAddress(address)) << address;
}

}  // namespace
