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

// "540x960": two whole numbers from 1 to 16384.
bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto w = std::from_chars(begin, begin + x, width);
  const auto h = std::from_chars(begin + x + 1, end, height);
  return w.ec == std::errc() && w.ptr == begin + x && h.ec == std::errc() && h.ptr == end && width >= 1 &&
         width <= 16384 && height >= 1 && height <= 16384;
}

bool ParseUnsigned(const std::string& text, unsigned& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

}  // namespace

const char* Usage() {
  return "usage: runner [--autoplay] [--fast] [--levels N] [--level NAME] [--window WxH] [--fullscreen]\n"
         "              [--screenshots DIR]\n"
         "       runner --headless [--levels N] [--level NAME] [--fast] [--level-timeout N] [--bot-errors R]\n"
         "  common: [--data-dir DIR] [--settings FILE] [--tracker-url URL] [--seed N] [--debug-logs] [--help]\n"
         "\n"
         "The game: behind the loading panel until the tracking client is ready (or offline, from its\n"
         "stored settings), then level after level: a won level leads to the next, a lost one is played\n"
         "again; after each the coins are counted and an ad may show. In the window, tap to start a level\n"
         "and click the three body-state buttons (or press 1, 2, 3); Esc is the back button. With no display\n"
         "to open a window on, the bot plays headless instead. A line is printed for each level.\n"
         "  --autoplay      the bot plays instead of you (always so with --headless)\n"
         "  --levels N      stop after N levels (default: play on until the window closes or Ctrl-C)\n"
         "  --bot-errors R  the share (0 to 1) of the bot's decisions that press a wrong button (default 0)\n"
         "  --level NAME    start at the first level number that plays NAME (a name of the settings\n"
         "                  file's level list); the player's stored level number changes\n"
         "  --fast          the bot plays, a frame 1/60 s of game time, as fast as the machine goes\n"
         "  --level-timeout N  game seconds before a level counts as stuck (default: 300, at most 3600)\n"
         "  --window WxH    the window's size (default: a phone's shape fitted to the desktop)\n"
         "  --fullscreen    start in full screen\n"
         "  --screenshots DIR  write level_start.png, level_fat.png, level_skinny.png, level_end.png and\n"
         "                  game_over.png of the first level into DIR, then stop\n"
         "  --headless      no window: the bot plays\n"
         "  --data-dir DIR  folder for the preference store and device files (default: .)\n"
         "  --settings FILE game id, tracker address and level list (default: data/settings.json)\n"
         "  --tracker-url URL  the tracking server, ending in /tracker (default: the settings file's)\n"
         "                  the secret key comes from TOVAN_GM_SECRET_KEY or DIR/secret_key\n"
         "  --seed N        seed of the random source (default: from the system)\n"
         "  --debug-logs    print the SDK's log lines\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  bool windowFlag = false;  // a flag that means something only to the window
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
    } else if (arg == "--bot-errors") {
      if (!value(text)) return std::nullopt;
      if (!ParseDouble(text, options.botErrorRate) || options.botErrorRate < 0 || options.botErrorRate > 1) {
        error = "--bot-errors takes a share from 0 to 1, not '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--levels") {
      if (!value(text)) return std::nullopt;
      unsigned levels = 0;
      if (!ParseUnsigned(text, levels) || levels == 0 || levels > 1000000) {
        error = "--levels takes a number of levels from 1 to 1000000, not '" + text + "'";
        return std::nullopt;
      }
      options.levels = static_cast<int>(levels);
    } else if (arg == "--autoplay") {
      options.autoplay = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--fullscreen") {
      options.fullScreen = true;
      windowFlag = true;
    } else if (arg == "--window") {
      if (!value(text)) return std::nullopt;
      if (!ParseSize(text, options.windowWidth, options.windowHeight)) {
        error = "--window takes a size such as 540x960, not '" + text + "'";
        return std::nullopt;
      }
      windowFlag = true;
    } else if (arg == "--screenshots") {
      if (!value(text)) return std::nullopt;
      if (text.empty()) {
        error = "--screenshots needs a folder";
        return std::nullopt;
      }
      options.screenshotDir = text;
      windowFlag = true;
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
  if (options.headless && windowFlag) {
    error = "--window, --fullscreen and --screenshots need the window, not --headless";
    return std::nullopt;
  }
  // Headless, nobody could press the buttons: the bot plays.
  if (options.headless) options.autoplay = true;
  // A person can't play at the speed of the machine: the bot does.
  if (options.fast) options.autoplay = true;
  return options;
}

}  // namespace runner
