/*
 * Reads the command line into one Options in a single pass from left to right, then checks how the
 * flags go together. The small parsers at the top answer only yes or no and accept a text only
 * when the whole of it was used; ParseOptions turns a no into the line for the user. While it
 * loops it notes which mode a flag belongs to, and the clashes are judged after the loop, so the
 * order of the flags on the command line doesn't matter there. The first error ends the parse, and
 * the half-filled Options is dropped with it.
 */
#include "apps/runner/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace runner {
namespace {

// Rejects trailing text by comparing where the reading stopped with the end: "0.5x" stops at the x
// and fails. The finite test is needed because from_chars also reads "inf" and "nan". On failure
// `out` may already have been changed, as it is with "0.5x".
bool ParseDouble(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// "540x960": two whole numbers from 1 to 16384.
bool ParseSize(const std::string& text, int& width, int& height) {
  // Splits at the first x only. "540x960" gives 540 and 960, while in "540x960x2" the second
  // number stops at the next x, short of the end, and the text is refused.
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto w = std::from_chars(begin, begin + x, width);
  const auto h = std::from_chars(begin + x + 1, end, height);
  // Both numbers must fill their side of the x exactly, so "x960" and "540x" fail for want of
  // digits. A minus sign does parse into an int, which leaves it to the range test to refuse
  // "-5x960".
  return w.ec == std::errc() && w.ptr == begin + x && h.ec == std::errc() && h.ptr == end && width >= 1 &&
         width <= 16384 && height >= 1 && height <= 16384;
}

// For an unsigned target from_chars takes no minus sign, so "-1" fails instead of wrapping to a
// huge number. A number too large for the type comes back as an error in `ec`.
bool ParseUnsigned(const std::string& text, unsigned& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// "a,b,c": at least one item, none empty, each read by `item`, no two alike.
template <class T, class Item>
bool ParseList(const std::string& text, std::vector<T>& out, Item item) {
  std::vector<T> values;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    // For "0,50" the first round takes one character from 0 and the second takes the rest from 2.
    // After a trailing comma, as in "0,", `from` equals the length; substr allows that and returns
    // an empty part, which the next test refuses.
    const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    T value{};
    // Duplicates are looked for among the parsed values, not the texts, so "0.1,0.10" is refused
    // as well.
    if (part.empty() || !item(part, value) || std::find(values.begin(), values.end(), value) != values.end())
      return false;
    values.push_back(value);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // Written only once the whole list has passed, replacing what `out` held: a given list takes the
  // place of the defaults and isn't added to them.
  out = std::move(values);
  return true;
}

// The range is tested while the number is still unsigned, so the cast to int can't overflow.
bool ParseIq(const std::string& text, int& out) {
  unsigned iq = 0;
  if (!ParseUnsigned(text, iq) || iq > 100) return false;
  out = static_cast<int>(iq);
  return true;
}

// "-0" gets through the range test because -0.0 < 0 is false. Adding 0.0 turns it into plain zero
// and leaves every other value as it was.
bool ParseShare(const std::string& text, double& out) {
  if (!ParseDouble(text, out) || out < 0 || out > 1) return false;
  out += 0.0;  // -0 is 0
  return true;
}

}  // namespace

// The defaults and limits in this text are written out by hand. They repeat the initial values in
// Options and the range tests in ParseOptions, so a change to one of those has to be made here
// too.
const char* Usage() {
  return "usage: runner [--autoplay] [--fast] [--levels N] [--level NAME] [--window WxH] [--fullscreen]\n"
         "              [--screenshots DIR]\n"
         "       runner --headless [--levels N] [--level NAME] [--fast] [--level-timeout N] [--bot-errors R]\n"
         "       runner --validate-levels [--runs N] [--iq LIST] [--error-rates LIST] [--jobs J] [--out DIR]\n"
         "              [--level-timeout N]\n"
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
         "  --validate-levels  play every level of the list headless, as fast as the machine goes, N times\n"
         "                  for each opponent IQ and bot error rate; print a table per level (the player's\n"
         "                  win rate, the opponent's finish rate, the median time, the area failed most)\n"
         "                  and write validation.csv and win_rate.svg into DIR; the same --seed gives the same\n"
         "                  table, whatever the number of workers\n"
         "  --runs N        runs per level, IQ and error rate (default 20)\n"
         "  --iq LIST       the opponent's IQs, 0 to 100, separated by commas (default 0,50,80,100)\n"
         "  --error-rates LIST  the bot's error rates, 0 to 1, separated by commas (default 0,0.1,0.3)\n"
         "  --jobs J        worker processes (default: one per core, at most one per run)\n"
         "  --out DIR       folder of the CSV file and the picture (default: validation in the --data-dir folder)\n"
         "  --data-dir DIR  folder for the preference store and device files (default: .)\n"
         "  --settings FILE game id, tracker address and level list (default: data/settings.json)\n"
         "  --tracker-url URL  the tracking server, ending in /tracker (default: the settings file's)\n"
         "                  the secret key comes from TOVAN_GM_SECRET_KEY or DIR/secret_key\n"
         "  --seed N        seed of the random source (default: from the system; 1 with --validate-levels)\n"
         "  --debug-logs    print the SDK's log lines\n";
}

// Takes the arguments without the program's name. When a flag that takes a value is repeated, the
// last value wins. --help doesn't cut the parse short: a bad flag before or after it still gives
// an error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  bool windowFlag = false;      // a flag that means something only to the window
  bool validationFlag = false;  // a flag that means something only to --validate-levels
  bool gameFlag = false;        // a flag that means something only to the game
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves the loop's own index on, so the value isn't read as a flag in the next round. The next
    // argument is taken whatever it looks like: "--data-dir --fast" names a folder "--fast". `arg`
    // stays bound to the flag, which keeps the flag's name in the message.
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
      // rfind with position 0 can match only at the start, which makes it a prefix test. It is
      // case-sensitive, and it also refuses an empty value, which main would take as no override.
      if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) {
        error = "--tracker-url takes an http or https address, not '" + text + "'";
        return std::nullopt;
      }
      options.trackerUrl = text;
    } else if (arg == "--bot-errors") {
      if (!value(text)) return std::nullopt;
      // Parses straight into the options, since a refused value discards them all.
      if (!ParseDouble(text, options.botErrorRate) || options.botErrorRate < 0 || options.botErrorRate > 1) {
        error = "--bot-errors takes a share from 0 to 1, not '" + text + "'";
        return std::nullopt;
      }
      gameFlag = true;
    } else if (arg == "--levels") {
      if (!value(text)) return std::nullopt;
      unsigned levels = 0;
      // Zero is refused because Options uses 0 for playing on without end; leaving the flag out is
      // the way to ask for that. The upper limit also keeps the cast to int below in range.
      if (!ParseUnsigned(text, levels) || levels == 0 || levels > 1000000) {
        error = "--levels takes a number of levels from 1 to 1000000, not '" + text + "'";
        return std::nullopt;
      }
      options.levels = static_cast<int>(levels);
      gameFlag = true;
    } else if (arg == "--autoplay") {
      // Sets none of the three mode marks, so it is accepted together with --headless or
      // --validate-levels. The same goes for --fast.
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
      // An empty folder name in Options means that no pictures are wanted, so an empty value would
      // silently do nothing if it were let through.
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
      // Empty is how Options says to start at the stored level, so an empty name can't be told
      // from a missing flag and is refused.
      if (text.empty()) {
        error = "--level needs the name of a level";
        return std::nullopt;
      }
      options.level = text;
      gameFlag = true;
    } else if (arg == "--validate-levels") {
      options.validateLevels = true;
    } else if (arg == "--runs") {
      if (!value(text)) return std::nullopt;
      unsigned runs = 0;
      if (!ParseUnsigned(text, runs) || runs == 0 || runs > 10000) {
        error = "--runs takes a number of runs from 1 to 10000, not '" + text + "'";
        return std::nullopt;
      }
      options.validationRuns = static_cast<int>(runs);
      validationFlag = true;
    } else if (arg == "--iq") {
      if (!value(text)) return std::nullopt;
      if (!ParseList(text, options.validationIqs, ParseIq)) {
        error =
            "--iq takes IQs from 0 to 100, each once, separated by commas (such as 0,50,80,100), not '" + text + "'";
        return std::nullopt;
      }
      validationFlag = true;
    } else if (arg == "--error-rates") {
      if (!value(text)) return std::nullopt;
      if (!ParseList(text, options.validationErrorRates, ParseShare)) {
        error = "--error-rates takes shares from 0 to 1, each once, separated by commas (such as 0,0.1,0.3), not '" +
                text + "'";
        return std::nullopt;
      }
      validationFlag = true;
    } else if (arg == "--jobs") {
      if (!value(text)) return std::nullopt;
      unsigned jobs = 0;
      // As with --levels, 0 has a meaning of its own in Options, one worker per core, and is
      // reached only by leaving the flag out.
      if (!ParseUnsigned(text, jobs) || jobs == 0 || jobs > 1024) {
        error = "--jobs takes a number of workers from 1 to 1024, not '" + text + "'";
        return std::nullopt;
      }
      options.validationJobs = static_cast<int>(jobs);
      validationFlag = true;
    } else if (arg == "--out") {
      if (!value(text)) return std::nullopt;
      if (text.empty()) {
        error = "--out needs a folder";
        return std::nullopt;
      }
      options.validationOut = text;
      validationFlag = true;
    } else if (arg == "--level-timeout") {
      if (!value(text)) return std::nullopt;
      // Carries no mode mark because both the game and the validation take a time-out. Zero is
      // excluded, while a fraction such as 0.5 is fine.
      if (!ParseDouble(text, options.levelTimeoutSeconds) || options.levelTimeoutSeconds <= 0 ||
          options.levelTimeoutSeconds > 3600) {
        error = "--level-timeout takes a number of seconds above 0 and at most 3600, not '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--seed") {
      if (!value(text)) return std::nullopt;
      unsigned seed = 0;
      // 0 is a valid seed. The field is an optional, so a seed of 0 stays distinct from no seed
      // given.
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
  // Judged before the headless check below, so --validate-levels with --window gets this message
  // even when --headless is there too.
  if (options.validateLevels && (windowFlag || gameFlag)) {
    error =
        "--validate-levels plays the whole level list headless: not with --level, --levels, --bot-errors, "
        "--window, --fullscreen or --screenshots";
    return std::nullopt;
  }
  // Without this check a line such as "--runs 5" alone would start the ordinary game and ignore
  // the number.
  if (validationFlag && !options.validateLevels) {
    error = "--runs, --iq, --error-rates, --jobs and --out need --validate-levels";
    return std::nullopt;
  }
  // --headless beside --validate-levels passes, as neither sets a window mark.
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
