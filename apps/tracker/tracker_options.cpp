#include "apps/tracker/tracker_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace tracker {
namespace {

template <typename T>
bool ParseWhole(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  out = text.str();
  return true;
}

// Settings files must hold one JSON object; the message names the file, never its content.
bool ReadJsonObject(const std::string& flag, const std::string& path, nlohmann::ordered_json& out,
                    std::string& error) {
  std::string text;
  if (!ReadFile(path, text)) {
    error = flag + ": cannot read '" + path + "'";
    return false;
  }
  nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    error = flag + ": '" + path + "' does not hold a JSON object";
    return false;
  }
  out = std::move(parsed);
  return true;
}

}  // namespace

nlohmann::ordered_json DefaultGameSettings() {
  // No store id: the client keeps the one it has when the member is null. The event tokens are
  // only carried by the client; these make them visible in a test.
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  settings["adjustFirstOpenEvent"] = "fo0001";
  settings["adjustFirstLevelCompletedEvent"] = "lc0001";
  settings["adjustInterstitialAttemptEvent"] = "ia0001";
  settings["adjustInterstitialShowEvent"] = "is0001";
  settings["adjustRewardedShowEvent"] = "rs0001";
  settings["adjustPaymentInitEvent"] = "pi0001";
  settings["adjustGiftEvent"] = "gf0001";
  settings["minClientVersion"] = 0;
  settings["appStoreId"] = nullptr;
  settings["trackProgress"] = true;
  settings["pushEnabled"] = false;
  settings["subscriptionEnabled"] = false;
  settings["leaderboardEnabled"] = false;
  settings["liveTuneEnabled"] = true;
  settings["legacyMarketingEnabled"] = false;
  return settings;
}

nlohmann::ordered_json DefaultRemoteSettings() {
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  settings["interstitialCooldown"] = 30;
  settings["postponeInterstitialsOnFirstSession"] = 120;
  settings["rewardedStartTimeout"] = 5;
  settings["idfaAuthenticationOnInitialize"] = true;
  settings["idfaAuthorizationInterval"] = 3;
  settings["idfaAuthorizationInitialThreshold"] = 1;
  settings["idfaAuthorizationEnabled"] = true;
  settings["idfaAuthorizationWithCustomUi"] = false;
  return settings;
}

const char* TrackerUsage() {
  return "usage: tracker --game-id N --secret-file FILE [options]\n"
         "       tracker --print-reports --db FILE [--endpoint NAME] [--limit N]\n"
         "  --port N               port to listen on, 0 picks a free one (default 0)\n"
         "  --bind ADDR            address to listen on (default 127.0.0.1)\n"
         "  --db FILE              SQLite database of the stored reports (default tracker.db)\n"
         "  --tls-cert FILE        PEM certificate chain; with --tls-key the server speaks HTTPS\n"
         "  --tls-key FILE         PEM private key of that certificate\n"
         "  --game-id N            the one game id accepted\n"
         "  --secret-file FILE     file holding the game's secret key (surrounding blanks ignored)\n"
         "  --remote-settings FILE JSON object sent as the \"settings\" string (replaces the defaults)\n"
         "  --game-settings FILE   JSON object whose members override the default game settings\n"
         "  --quality-setting N    quality level 1..10 sent as \"qualitySetting\"\n"
         "  --ab-test-id N         A/B test handed out on initialize, 0 for none (default 1)\n"
         "  --max-body BYTES       largest request body accepted, larger ones get 413 (default 1048576)\n"
         "  --request-deadline-ms N\n"
         "                         a request must arrive whole (headers and body) within N ms of\n"
         "                         its first byte, or its connection is closed (default 10000)\n"
         "  --read-timeout-ms N    close a connection silent this long before a request begins,\n"
         "                         new or kept alive (default 5000)\n"
         "  --max-connections N    open connections in all; when full, the longest idle one is\n"
         "                         closed for a new one (default 4096)\n"
         "  --max-connections-per-peer N\n"
         "                         open connections from one address; more are closed (default 256)\n"
         "  --max-threads N        threads serving connections; none waits on a client (default 4)\n"
         "  --enable-control       serve /control (fault injection) to loopback peers;\n"
         "                         needs a loopback --bind\n"
         "  --print-reports        print the latest stored reports of --db and exit\n"
         "  --endpoint NAME        with --print-reports: only this endpoint's reports\n"
         "  --limit N              with --print-reports: how many (default 20)\n";
}

bool IsLoopbackAddress(const std::string& address) {
  in_addr v4{};
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address == "localhost";
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

namespace {

bool IsFlagWithValue(const std::string& arg) {
  static const char* const kWithValue[] = {"--port",          "--bind",          "--db",           "--tls-cert",
                                           "--tls-key",       "--game-id",       "--secret-file",  "--remote-settings",
                                           "--game-settings", "--quality-setting", "--ab-test-id", "--max-body",
                                           "--read-timeout-ms", "--max-threads", "--endpoint",     "--limit",
                                           "--request-deadline-ms", "--max-connections", "--max-connections-per-peer"};
  for (const char* flag : kWithValue)
    if (arg == flag) return true;
  return false;
}

ParsedArgs Fail(std::string message) {
  ParsedArgs result;
  result.error = std::move(message);
  return result;
}

}  // namespace

ParsedArgs ParseTrackerArgs(const std::vector<std::string>& args) {
  ParsedArgs result;
  TrackerOptions options;
  PrintReportsOptions print;
  bool printMode = false;
  bool gameIdGiven = false;
  bool dbGiven = false;
  std::vector<std::string> serverOnly;  // flags given that the read-out does not take
  std::vector<std::string> printOnly;   // and the other way round
  std::string secretPath;
  std::string remotePath;
  std::string gamePath;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      return result;
    }
    if (arg == "--enable-control") {
      options.enableControl = true;
      serverOnly.push_back(arg);
      continue;
    }
    if (arg == "--print-reports") {
      printMode = true;
      continue;
    }
    if (!IsFlagWithValue(arg)) return Fail("unknown option '" + arg + "'");
    if (i + 1 >= args.size()) return Fail(arg + " needs a value");
    const std::string& value = args[++i];

    if (arg == "--endpoint" || arg == "--limit") {
      printOnly.push_back(arg);
    } else if (arg != "--db") {
      serverOnly.push_back(arg);
    }
    if (arg == "--port") {
      if (!ParseWhole(value, options.port) || options.port < 0 || options.port > 65535)
        return Fail("--port takes 0..65535, not '" + value + "'");
    } else if (arg == "--bind") {
      if (value.empty()) return Fail("--bind needs an address");
      options.bindAddress = value;
    } else if (arg == "--db") {
      if (value.empty()) return Fail("--db needs a file name");
      options.databasePath = value;
      print.databasePath = value;
      dbGiven = true;
    } else if (arg == "--tls-cert") {
      options.tlsCertPath = value;
    } else if (arg == "--tls-key") {
      options.tlsKeyPath = value;
    } else if (arg == "--game-id") {
      // The client holds the id in 32 bits and 0 means "not set" there.
      if (!ParseWhole(value, options.gameId) || options.gameId <= 0 ||
          options.gameId > std::numeric_limits<std::int32_t>::max())
        return Fail("--game-id takes a whole number 1..2147483647, not '" + value + "'");
      gameIdGiven = true;
    } else if (arg == "--secret-file") {
      secretPath = value;
    } else if (arg == "--remote-settings") {
      remotePath = value;
    } else if (arg == "--game-settings") {
      gamePath = value;
    } else if (arg == "--quality-setting") {
      int level = 0;
      if (!ParseWhole(value, level) || level < 1 || level > 10)
        return Fail("--quality-setting takes 1..10, not '" + value + "'");
      options.qualitySetting = level;
    } else if (arg == "--ab-test-id") {
      if (!ParseWhole(value, options.abTestId) || options.abTestId < 0)
        return Fail("--ab-test-id takes a whole number 0 or more, not '" + value + "'");
    } else if (arg == "--max-body") {
      if (!ParseWhole(value, options.maxBodyBytes) || options.maxBodyBytes < 1024)
        return Fail("--max-body takes a number of bytes, 1024 or more, not '" + value + "'");
    } else if (arg == "--read-timeout-ms") {
      if (!ParseWhole(value, options.idleTimeoutMs) || options.idleTimeoutMs < 1)
        return Fail("--read-timeout-ms takes a positive number, not '" + value + "'");
    } else if (arg == "--request-deadline-ms") {
      if (!ParseWhole(value, options.requestDeadlineMs) || options.requestDeadlineMs < 1)
        return Fail("--request-deadline-ms takes a positive number, not '" + value + "'");
    } else if (arg == "--max-connections") {
      if (!ParseWhole(value, options.maxConnections) || options.maxConnections < 1 || options.maxConnections > 1000000)
        return Fail("--max-connections takes 1..1000000, not '" + value + "'");
    } else if (arg == "--max-connections-per-peer") {
      if (!ParseWhole(value, options.maxConnectionsPerPeer) || options.maxConnectionsPerPeer < 1 ||
          options.maxConnectionsPerPeer > 1000000)
        return Fail("--max-connections-per-peer takes 1..1000000, not '" + value + "'");
    } else if (arg == "--max-threads") {
      if (!ParseWhole(value, options.maxThreads) || options.maxThreads < 1 || options.maxThreads > 256)
        return Fail("--max-threads takes 1..256, not '" + value + "'");
    } else if (arg == "--endpoint") {
      if (value.empty()) return Fail("--endpoint needs a name");
      print.endpoint = value;
    } else if (arg == "--limit") {
      if (!ParseWhole(value, print.limit) || print.limit < 1)
        return Fail("--limit takes a whole number 1 or more, not '" + value + "'");
    }
  }

  if (printMode) {
    if (!serverOnly.empty()) return Fail("--print-reports takes only --db, --endpoint and --limit, not " + serverOnly[0]);
    if (!dbGiven) return Fail("--print-reports needs --db");
    result.printReports = std::move(print);
    return result;
  }
  if (!printOnly.empty()) return Fail(printOnly[0] + " goes with --print-reports");
  if (!gameIdGiven) return Fail("--game-id is required");
  if (secretPath.empty()) return Fail("--secret-file is required");
  if (options.tlsCertPath.empty() != options.tlsKeyPath.empty()) return Fail("--tls-cert and --tls-key go together");
  if (options.enableControl && !IsLoopbackAddress(options.bindAddress))
    return Fail("--enable-control needs a loopback --bind, not '" + options.bindAddress + "'");

  std::string secret;
  if (!ReadFile(secretPath, secret)) return Fail("--secret-file: cannot read '" + secretPath + "'");
  const auto first = secret.find_first_not_of(" \t\r\n");
  const auto last = secret.find_last_not_of(" \t\r\n");
  if (first == std::string::npos) return Fail("--secret-file: '" + secretPath + "' is empty");
  options.secretKey = secret.substr(first, last - first + 1);

  if (!remotePath.empty() && !ReadJsonObject("--remote-settings", remotePath, options.remoteSettings, result.error))
    return result;
  if (!gamePath.empty()) {
    nlohmann::ordered_json overrides;
    if (!ReadJsonObject("--game-settings", gamePath, overrides, result.error)) return result;
    // Members the file leaves out keep their defaults; a member set to null is sent as null.
    for (auto& [name, value] : overrides.items()) options.gameSettings[name] = value;
  }
  for (const std::string* path : {&options.tlsCertPath, &options.tlsKeyPath}) {
    std::string ignored;
    if (!path->empty() && !ReadFile(*path, ignored)) return Fail("cannot read '" + *path + "'");
  }
  result.options = std::move(options);
  return result;
}

}  // namespace tracker
