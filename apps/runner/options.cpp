#include "apps/runner/options.h"

#include <charconv>
#include <cmath>

namespace runner {
namespace {

bool ParseDouble(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

bool ParseUnsigned(const std::string& text, unsigned& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

}  // namespace

const char* Usage() {
  return "usage: runner [--data-dir DIR] [--settings FILE] [--tracker-url URL] [--seconds N] [--seed N]\n"
         "              [--debug-logs] [--help]\n"
         "       runner --autoplay [--level NAME] [--fast] [--level-timeout N] [--seed N] [--settings FILE]\n"
         "  --data-dir DIR  folder for the preference store and device files (default: .)\n"
         "  --settings FILE game id and tracker address (default: data/settings.json)\n"
         "  --tracker-url URL  the tracking server, ending in /tracker (default: the settings file's)\n"
         "                  the secret key comes from TOVAN_GM_SECRET_KEY or DIR/secret_key\n"
         "  --seconds N     simulated seconds to run the headless world (default: 5, at most 3600)\n"
         "  --seed N        seed of the random source (default: from the system)\n"
         "  --debug-logs    print the SDK's log lines\n"
         "  --autoplay      a bot plays one level headless and the result is printed\n"
         "  --level NAME    the level to play, a name of the settings file's level list (default: its first)\n"
         "  --fast          simulate the level as fast as the machine can instead of in real time\n"
         "  --level-timeout N  game seconds before the level counts as unfinished (default: 300, at most 3600)\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  bool levelFlag = false;  // a flag that means something only to a level run
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--debug-logs") {
      options.debugLogs = true;
    } else if (arg == "--data-dir") {
      if (!value(text)) return std::nullopt;
      if (text.empty()) {
        error = "--data-dir needs a folder";
        return std::nullopt;
      }
      options.dataDir = text;
    } else if (arg == "--settings") {
      if (!value(text)) return std::nullopt;
      if (text.empty()) {
        error = "--settings needs a file";
        return std::nullopt;
      }
      options.settingsPath = text;
    } else if (arg == "--tracker-url") {
      if (!value(text)) return std::nullopt;
      if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) {
        error = "--tracker-url takes an http or https address, not '" + text + "'";
        return std::nullopt;
      }
      options.trackerUrl = text;
    } else if (arg == "--seconds") {
      if (!value(text)) return std::nullopt;
      if (!ParseDouble(text, options.seconds) || options.seconds <= 0 || options.seconds > 3600) {
        error = "--seconds takes a number of seconds above 0 and at most 3600, not '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--autoplay") {
      options.autoplay = true;
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--level") {
      if (!value(text)) return std::nullopt;
      if (text.empty()) {
        error = "--level needs the name of a level";
        return std::nullopt;
      }
      options.level = text;
    } else if (arg == "--level-timeout") {
      if (!value(text)) return std::nullopt;
      if (!ParseDouble(text, options.levelTimeoutSeconds) || options.levelTimeoutSeconds <= 0 ||
          options.levelTimeoutSeconds > 3600) {
        error = "--level-timeout takes a number of seconds above 0 and at most 3600, not '" + text + "'";
        return std::nullopt;
      }
      levelFlag = true;
    } else if (arg == "--seed") {
      if (!value(text)) return std::nullopt;
      unsigned seed = 0;
      if (!ParseUnsigned(text, seed)) {
        error = "--seed takes a whole number, not '" + text + "'";
        return std::nullopt;
      }
      options.seed = seed;
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  // Headless, nobody would press the buttons: a level is played only by the bot.
  if (!options.autoplay && (levelFlag || options.fast || !options.level.empty())) {
    error = "--level, --fast and --level-timeout go with --autoplay";
    return std::nullopt;
  }
  return options;
}

}  // namespace runner
