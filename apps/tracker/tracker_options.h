#pragma once
// Settings of the tracking server and the command line that fills them.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tracker {

// What the server sends when no file overrides it; members in the order the client declares them.
nlohmann::ordered_json DefaultGameSettings();
nlohmann::ordered_json DefaultRemoteSettings();

struct TrackerOptions {
  std::string bindAddress = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  std::string databasePath = "tracker.db";
  std::string tlsCertPath;  // HTTPS when both are set
  std::string tlsKeyPath;
  std::int64_t gameId = 0;
  std::string secretKey;  // never logged, never stored
  nlohmann::ordered_json remoteSettings = DefaultRemoteSettings();  // object, sent as the "settings" string
  nlohmann::ordered_json gameSettings = DefaultGameSettings();      // object, sent as the "gameSettings" string
  std::optional<int> qualitySetting;
  int abTestId = 1;  // 0: no test runs, the answer carries no assignment
  // A payment whose receipt contains this text is refused (code 4) and not stored; empty: every
  // well-formed payment is approved. Lets a test see a payment turned down. --refuse-receipt.
  std::string refusedReceiptText;
  bool enableControl = false;
  std::size_t maxBodyBytes = 1 << 20;  // a larger body is answered 413 unread
  // A connection that sends nothing for this long before a request begins (a new one, or one kept
  // alive after an answer) is closed. --read-timeout-ms.
  int idleTimeoutMs = 5000;
  int requestDeadlineMs = 10000;  // a request must arrive whole (headers and body) within this of its first byte
  int maxConnections = 4096;      // in all; when full, the longest idle keep-alive one makes room
  int maxConnectionsPerPeer = 256;  // from one address; more are closed at once
  // Threads serving connections. None is held by a connection, a slow client or a delayed answer:
  // they only parse, check and commit. --max-threads.
  int maxThreads = 4;
  // One line per request and the few start-up notes; stderr when empty. Called from many threads.
  std::function<void(const std::string&)> log;
};

// `tracker --print-reports`: reads the database and prints; no server, no secret.
struct PrintReportsOptions {
  std::string databasePath;
  std::string endpoint;  // empty: every endpoint
  int limit = 20;
};

// The command line with its files read: options, or the read-out, or help asked, or an error line.
struct ParsedArgs {
  std::optional<TrackerOptions> options;
  std::optional<PrintReportsOptions> printReports;
  bool help = false;
  std::string error;
};
ParsedArgs ParseTrackerArgs(const std::vector<std::string>& args);
const char* TrackerUsage();

[[nodiscard]] bool IsLoopbackAddress(const std::string& address);

}  // namespace tracker
