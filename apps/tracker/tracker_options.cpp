/*
 * Turns the command line into a ParsedArgs: a call for help, the server's options, a print-reports
 * request or one error line. ParseTrackerArgs walks the arguments once and gathers what they say
 * in an ArgState, with the kValueFlags table checking and storing each flag that takes a value.
 * Rules that involve several flags wait for FinishPrint or FinishServer, so flags may come in any
 * order. The secret, settings and certificate files are opened only in FinishServer, after those
 * rules hold. The default settings, the usage text and the loopback test live here too.
 */
#include "apps/tracker/tracker_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace tracker {
namespace {

// Accepts the text only when all of it is one number that fits T: "80x" fails because ptr stops
// before the end, and "", " 80" and "+80" fail in from_chars. On false, `out` may already have
// changed: "80x" leaves 80 in it.
template <typename T>
bool ParseWhole(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// Changes `out` only on success. An empty file counts as read and gives an empty text, so callers
// judge that themselves: ReadJsonObject finds no object in it, and FinishServer refuses an empty
// secret.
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
  // The false turns exceptions off: bad JSON comes back as a discarded value and ends in the error
  // line below.
  nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    error = flag + ": '" + path + "' does not hold a JSON object";
    return false;
  }
  // Reached only with a valid object, so a failed read leaves the caller's settings as they were.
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
  // Stores a JSON null, so the member is still present in the object, unlike one that was never
  // set.
  settings["appStoreId"] = nullptr;
  settings["trackProgress"] = true;
  settings["pushEnabled"] = false;
  settings["subscriptionEnabled"] = false;
  settings["leaderboardEnabled"] = false;
  settings["liveTuneEnabled"] = true;
  settings["legacyMarketingEnabled"] = false;
  return settings;
}

// A --remote-settings file takes the place of the whole object, not member by member as
// --game-settings does, so such a file has to name every setting it wants sent.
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

// The ranges written here are repeated in the readers of kValueFlags, and nothing ties the two
// together: a change to one, such as 1..10 for --quality-setting, has to be made in both.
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
         "  --refuse-receipt TEXT  refuse (ServerReturnCode 4) each payment whose receipt contains TEXT\n"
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

// Judges the text alone and looks up no name: "localhost" is the one name accepted, and another
// name gives false even if it would resolve to a loopback address.
bool IsLoopbackAddress(const std::string& address) {
  in_addr v4{};
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address == "localhost";
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

namespace {

ParsedArgs Fail(std::string message) {
  ParsedArgs result;
  result.error = std::move(message);
  return result;
}

// What the command line has said so far.
struct ArgState {
  // Both kinds of run are filled side by side, because --print-reports may come after the flags it
  // affects; only one of them ends up in the result.
  TrackerOptions options;
  PrintReportsOptions print;
  bool printMode = false;
  bool gameIdGiven = false;
  bool dbGiven = false;
  std::vector<std::string> serverOnly;  // flags given that the read-out does not take
  std::vector<std::string> printOnly;   // and the other way round
  // The three paths are only noted while parsing. An empty one means the flag was not given, so an
  // empty value has the same effect as leaving the flag out.
  std::string secretPath;
  std::string remotePath;
  std::string gamePath;
};

// The run a flag belongs to: the server, the read-out (--print-reports), or either.
enum class Mode { Server, Print, Either };

// A flag followed by a value. `read` takes the value into the state and gives "", or gives the
// error line.
struct ValueFlag {
  const char* name;
  Mode mode;
  // A plain function pointer, so the lambdas in the table cannot capture anything and reach the
  // options only through `state`.
  std::string (*read)(const std::string& value, ArgState& state);
};

// Both bounds are included. An out-of-range number is already in `out` when this returns false, so
// the caller must report an error and not go on: for --port, "70000" is stored and then refused.
template <typename T>
bool ParseWithin(const std::string& text, T& out, T low, T high) {
  return ParseWhole(text, out) && out >= low && out <= high;
}

// Joins the rule and the value given, as in "--port takes 0..65535, not '70000'".
std::string Refused(const char* what, const std::string& value) { return std::string(what) + ", not '" + value + "'"; }

constexpr int kIntMax = std::numeric_limits<int>::max();

// Holds the flags that take a value; --help, --enable-control and --print-reports take none and
// are handled in ParseTrackerArgs. When a flag is repeated its reader runs again, so the last
// value wins. A new flag needs its Mode set correctly, since that alone decides which run refuses
// it, and a line in TrackerUsage.
const ValueFlag kValueFlags[] = {
    {"--port", Mode::Server,
     [](const std::string& v, ArgState& s) {
       return ParseWithin(v, s.options.port, 0, 65535) ? std::string() : Refused("--port takes 0..65535", v);
     }},
    {"--bind", Mode::Server,
     [](const std::string& v, ArgState& s) {
       // Only an empty value is refused at this point. The form of the address is examined in this
       // code just for --enable-control, in FinishServer.
       if (v.empty()) return std::string("--bind needs an address");
       s.options.bindAddress = v;
       return std::string();
     }},
    {"--db", Mode::Either,
     [](const std::string& v, ArgState& s) {
       if (v.empty()) return std::string("--db needs a file name");
       s.options.databasePath = v;
       // Written to both runs, since the mode may not be known yet. dbGiven lets FinishPrint tell
       // a named file from the default.
       s.print.databasePath = v;
       s.dbGiven = true;
       return std::string();
     }},
    {"--tls-cert", Mode::Server,
     [](const std::string& v, ArgState& s) {
       s.options.tlsCertPath = v;
       return std::string();
     }},
    {"--tls-key", Mode::Server,
     [](const std::string& v, ArgState& s) {
       s.options.tlsKeyPath = v;
       return std::string();
     }},
    {"--game-id", Mode::Server,
     [](const std::string& v, ArgState& s) {
       // The client holds the id in 32 bits and 0 means "not set" there.
       if (!ParseWithin<std::int64_t>(v, s.options.gameId, 1, std::numeric_limits<std::int32_t>::max()))
         return Refused("--game-id takes a whole number 1..2147483647", v);
       // FinishServer checks this flag, not the value, to insist that an id was given.
       s.gameIdGiven = true;
       return std::string();
     }},
    {"--secret-file", Mode::Server,
     [](const std::string& v, ArgState& s) {
       s.secretPath = v;
       return std::string();
     }},
    {"--remote-settings", Mode::Server,
     [](const std::string& v, ArgState& s) {
       s.remotePath = v;
       return std::string();
     }},
    {"--game-settings", Mode::Server,
     [](const std::string& v, ArgState& s) {
       s.gamePath = v;
       return std::string();
     }},
    {"--quality-setting", Mode::Server,
     [](const std::string& v, ArgState& s) {
       int level = 0;
       // Parsed into a local first, so the option is set only by a level within 1..10.
       if (!ParseWithin(v, level, 1, 10)) return Refused("--quality-setting takes 1..10", v);
       s.options.qualitySetting = level;
       return std::string();
     }},
    {"--ab-test-id", Mode::Server,
     [](const std::string& v, ArgState& s) {
       return ParseWithin(v, s.options.abTestId, 0, kIntMax)
                  ? std::string()
                  : Refused("--ab-test-id takes a whole number 0 or more", v);
     }},
    {"--refuse-receipt", Mode::Server,
     [](const std::string& v, ArgState& s) {
       // Every text contains the empty one, so an empty value could not single out any receipt.
       if (v.empty()) return std::string("--refuse-receipt needs a text");
       s.options.refusedReceiptText = v;
       return std::string();
     }},
    {"--max-body", Mode::Server,
     [](const std::string& v, ArgState& s) {
       // T is named because the bounds have different types and could not be deduced. As T is
       // unsigned, from_chars takes no minus sign, so "-1" is refused and does not wrap round to a
       // huge limit.
       return ParseWithin<std::size_t>(v, s.options.maxBodyBytes, 1024, std::numeric_limits<std::size_t>::max())
                  ? std::string()
                  : Refused("--max-body takes a number of bytes, 1024 or more", v);
     }},
    {"--read-timeout-ms", Mode::Server,
     [](const std::string& v, ArgState& s) {
       // This flag sets idleTimeoutMs, the silence allowed before a request begins; a request that
       // arrives slowly falls under --request-deadline-ms.
       return ParseWithin(v, s.options.idleTimeoutMs, 1, kIntMax)
                  ? std::string()
                  : Refused("--read-timeout-ms takes a positive number", v);
     }},
    {"--request-deadline-ms", Mode::Server,
     [](const std::string& v, ArgState& s) {
       // Starts at 1, so 0 cannot be given to mean no deadline.
       return ParseWithin(v, s.options.requestDeadlineMs, 1, kIntMax)
                  ? std::string()
                  : Refused("--request-deadline-ms takes a positive number", v);
     }},
    {"--max-connections", Mode::Server,
     [](const std::string& v, ArgState& s) {
       return ParseWithin(v, s.options.maxConnections, 1, 1000000) ? std::string()
                                                                   : Refused("--max-connections takes 1..1000000", v);
     }},
    {"--max-connections-per-peer", Mode::Server,
     [](const std::string& v, ArgState& s) {
       // Not compared with --max-connections: a number above that total is accepted.
       return ParseWithin(v, s.options.maxConnectionsPerPeer, 1, 1000000)
                  ? std::string()
                  : Refused("--max-connections-per-peer takes 1..1000000", v);
     }},
    {"--max-threads", Mode::Server,
     [](const std::string& v, ArgState& s) {
       return ParseWithin(v, s.options.maxThreads, 1, 256) ? std::string() : Refused("--max-threads takes 1..256", v);
     }},
    {"--endpoint", Mode::Print,
     [](const std::string& v, ArgState& s) {
       if (v.empty()) return std::string("--endpoint needs a name");
       // The name is not checked against the known endpoints.
       s.print.endpoint = v;
       return std::string();
     }},
    {"--limit", Mode::Print,
     [](const std::string& v, ArgState& s) {
       return ParseWithin(v, s.print.limit, 1, kIntMax) ? std::string()
                                                        : Refused("--limit takes a whole number 1 or more", v);
     }},
};

// Matches the whole argument, so "--port=80" is not found and ends as an unknown option; the value
// has to be the next argument. The pointer refers to the static table and stays valid.
const ValueFlag* FindValueFlag(const std::string& arg) {
  for (const ValueFlag& flag : kValueFlags)
    if (arg == flag.name) return &flag;
  return nullptr;
}

// Moves the print options out of the state, which is not to be used afterwards. The error names
// the first server flag given: "--print-reports --port 80" is refused because of --port.
ParsedArgs FinishPrint(ArgState& s) {
  if (!s.serverOnly.empty())
    return Fail("--print-reports takes only --db, --endpoint and --limit, not " + s.serverOnly[0]);
  // The server may fall back on a default file name, but the read-out has to be told which file to
  // open.
  if (!s.dbGiven) return Fail("--print-reports needs --db");
  ParsedArgs result;
  result.printReports = std::move(s.print);
  return result;
}

// The server's checks once every flag is read, then the files the flags name.
ParsedArgs FinishServer(ArgState& s) {
  TrackerOptions& options = s.options;
  if (!s.printOnly.empty()) return Fail(s.printOnly[0] + " goes with --print-reports");
  if (!s.gameIdGiven) return Fail("--game-id is required");
  if (s.secretPath.empty()) return Fail("--secret-file is required");
  // True when just one of the two paths is empty. Both empty means plain HTTP, both set means
  // HTTPS.
  if (options.tlsCertPath.empty() != options.tlsKeyPath.empty()) return Fail("--tls-cert and --tls-key go together");
  // Runs after all flags are read, so it sees the final address wherever --bind stood on the line.
  if (options.enableControl && !IsLoopbackAddress(options.bindAddress))
    return Fail("--enable-control needs a loopback --bind, not '" + options.bindAddress + "'");

  std::string secret;
  if (!ReadFile(s.secretPath, secret)) return Fail("--secret-file: cannot read '" + s.secretPath + "'");
  const auto first = secret.find_first_not_of(" \t\r\n");
  const auto last = secret.find_last_not_of(" \t\r\n");
  // Has to come before substr, which throws when it starts at npos. When `first` is found, `last`
  // is too. For "  abc\n" they are 2 and 4, so substr(2, 3) gives "abc"; blanks inside the secret
  // are kept.
  if (first == std::string::npos) return Fail("--secret-file: '" + s.secretPath + "' is empty");
  options.secretKey = secret.substr(first, last - first + 1);

  ParsedArgs result;
  // ReadJsonObject writes its message straight into result.error, so returning the result as it
  // stands reports the failure. The options are moved in only at the end.
  if (!s.remotePath.empty() && !ReadJsonObject("--remote-settings", s.remotePath, options.remoteSettings, result.error))
    return result;
  if (!s.gamePath.empty()) {
    nlohmann::ordered_json overrides;
    if (!ReadJsonObject("--game-settings", s.gamePath, overrides, result.error)) return result;
    // Members the file leaves out keep their defaults; a member set to null is sent as null.
    for (auto& [name, value] : overrides.items()) options.gameSettings[name] = value;
  }
  // Reads each file just to find an unreadable path at start-up. The content is dropped, and
  // whether it is valid PEM is not checked here.
  for (const std::string* path : {&options.tlsCertPath, &options.tlsKeyPath}) {
    std::string ignored;
    if (!path->empty() && !ReadFile(*path, ignored)) return Fail("cannot read '" + *path + "'");
  }
  result.options = std::move(options);
  return result;
}

}  // namespace

// Expects the arguments without the program's name, which would be taken for an unknown option.
// Parsing stops at the first error.
ParsedArgs ParseTrackerArgs(const std::vector<std::string>& args) {
  ArgState state;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Returns at once, so nothing after --help is looked at, but an error in an earlier argument
    // is reported instead.
    if (arg == "--help" || arg == "-h") {
      ParsedArgs result;
      result.help = true;
      return result;
    }
    if (arg == "--enable-control") {
      state.options.enableControl = true;
      state.serverOnly.push_back(arg);
      continue;
    }
    if (arg == "--print-reports") {
      state.printMode = true;
      continue;
    }
    const ValueFlag* flag = FindValueFlag(arg);
    if (flag == nullptr) return Fail("unknown option '" + arg + "'");
    if (i + 1 >= args.size()) return Fail(arg + " needs a value");
    // Takes the next argument whatever it looks like, so a value may begin with dashes; in "--db
    // --port", "--port" becomes the file name.
    const std::string& value = args[++i];
    // Only noted here, because --print-reports may still follow. A flag of Mode::Either goes in
    // neither list and is accepted by both runs.
    if (flag->mode == Mode::Print) state.printOnly.push_back(arg);
    if (flag->mode == Mode::Server) state.serverOnly.push_back(arg);
    if (std::string error = flag->read(value, state); !error.empty()) return Fail(std::move(error));
  }
  return state.printMode ? FinishPrint(state) : FinishServer(state);
}

}  // namespace tracker
