/*
 * Keeps the app's facts in one process-wide state and answers from it, turning to the installed
 * backend for reachability and, when no language was set, for the locale. Backend functions are
 * fetched first and then called here, with a fallback when there is none. A locale name becomes a
 * language by cutting it into lower-case parts and looking up the first in a table; Chinese is
 * settled by the later parts instead.
 */
#include "platform/device/application.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/world.h"
#include "platform/device/backend_install.h"

namespace engine {
namespace {

struct ApplicationState {
  std::string persistentDataPath;
  std::string identifier = "com.tovan.runner";
  std::string version = "0.1.0";
  RuntimePlatform platform = RuntimePlatform::Android;
  // Empty until set; a value here outranks the backend's locale.
  std::optional<SystemLanguage> language;
  bool quitRequested = false;
};

// Built on the first call, so it is ready even for code that runs during static initialization.
// The getters' references point into this object, so a later setter or Reset changes the text
// behind them.
ApplicationState& State() {
  static ApplicationState state;
  return state;
}

}  // namespace

NetworkReachability Application::internetReachability() {
  const auto source = BackendInstall::Reachability();
  return source ? source() : NetworkReachability::NotReachable;
}

const std::string& Application::persistentDataPath() { return State().persistentDataPath; }

void Application::SetPersistentDataPath(std::string path) { State().persistentDataPath = std::move(path); }

const std::string& Application::identifier() { return State().identifier; }

void Application::SetIdentifier(std::string identifier) { State().identifier = std::move(identifier); }

const std::string& Application::version() { return State().version; }

void Application::SetVersion(std::string version) { State().version = std::move(version); }

RuntimePlatform Application::platform() { return State().platform; }

void Application::SetPlatform(RuntimePlatform platform) { State().platform = platform; }

SystemLanguage Application::systemLanguage() {
  if (const auto& set = State().language) return *set;
  const auto locale = BackendInstall::Device().locale;
  const std::string name = locale ? locale() : std::string();
  return name.empty() ? SystemLanguage::English : SystemLanguageFromLocale(name);  // empty: the C locale
}

void Application::SetSystemLanguage(std::optional<SystemLanguage> language) { State().language = language; }

// The world is asked before the check for a repeat, so a world that became current after the first
// request still gets its flag. The app-wide flag is set before the event is raised: a listener
// that calls Quit again returns early instead of raising it in a loop.
void Application::Quit() {
  if (World* world = World::Current()) world->RequestQuit();
  ApplicationState& state = State();
  if (state.quitRequested) return;
  state.quitRequested = true;
  QuitRequested.Invoke();
}

bool Application::isQuitRequested() { return State().quitRequested; }

// Assigning a fresh state also covers fields added later. Listeners of QuitRequested stay, since
// the event lives outside the state.
void Application::Reset() { State() = ApplicationState{}; }

std::string_view ToString(RuntimePlatform platform) {
  switch (platform) {
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IOS: return "IOS";
    case RuntimePlatform::Linux: return "Linux";
    case RuntimePlatform::Windows: return "Windows";
    case RuntimePlatform::MacOS: return "MacOS";
  }
  // Reached only by a value outside the enum, such as a bad cast.
  return "Unknown";
}

namespace {

// Indexed by the enum's value, so the names must keep the order of SystemLanguage, with Unknown
// last because it sets the size. A name too many fails to compile; one too few leaves an empty
// string at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(SystemLanguage::Unknown) + 1> kLanguageNames = {
    "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "ChineseSimplified",
    "ChineseTraditional", "Czech", "Danish", "Dutch", "English", "Estonian", "Faroese", "Finnish", "French",
    "German", "Greek", "Hebrew", "Hungarian", "Icelandic", "Indonesian", "Italian", "Japanese", "Korean",
    "Latvian", "Lithuanian", "Norwegian", "Polish", "Portuguese", "Romanian", "Russian", "SerboCroatian",
    "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese", "Unknown",
};

struct CodeLanguage {
  std::string_view code;  // ISO 639-1, with the older codes some systems still use
  SystemLanguage language;
};

// Codes must be lower case, like the parts they are compared with. Chinese is absent because "zh"
// is settled before this table is searched.
constexpr CodeLanguage kCodes[] = {
    {"af", SystemLanguage::Afrikaans},  {"ar", SystemLanguage::Arabic},     {"eu", SystemLanguage::Basque},
    {"be", SystemLanguage::Belarusian}, {"bg", SystemLanguage::Bulgarian},  {"ca", SystemLanguage::Catalan},
    {"cs", SystemLanguage::Czech},      {"da", SystemLanguage::Danish},     {"nl", SystemLanguage::Dutch},
    {"en", SystemLanguage::English},    {"et", SystemLanguage::Estonian},   {"fo", SystemLanguage::Faroese},
    {"fi", SystemLanguage::Finnish},    {"fr", SystemLanguage::French},     {"de", SystemLanguage::German},
    {"el", SystemLanguage::Greek},      {"he", SystemLanguage::Hebrew},     {"iw", SystemLanguage::Hebrew},
    {"hu", SystemLanguage::Hungarian},  {"is", SystemLanguage::Icelandic},  {"id", SystemLanguage::Indonesian},
    {"in", SystemLanguage::Indonesian}, {"it", SystemLanguage::Italian},    {"ja", SystemLanguage::Japanese},
    {"ko", SystemLanguage::Korean},     {"lv", SystemLanguage::Latvian},    {"lt", SystemLanguage::Lithuanian},
    {"nb", SystemLanguage::Norwegian},  {"nn", SystemLanguage::Norwegian},  {"no", SystemLanguage::Norwegian},
    {"pl", SystemLanguage::Polish},     {"pt", SystemLanguage::Portuguese}, {"ro", SystemLanguage::Romanian},
    {"ru", SystemLanguage::Russian},    {"sr", SystemLanguage::SerboCroatian}, {"hr", SystemLanguage::SerboCroatian},
    {"bs", SystemLanguage::SerboCroatian}, {"sh", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak},
    {"sl", SystemLanguage::Slovenian},  {"es", SystemLanguage::Spanish},    {"sv", SystemLanguage::Swedish},
    {"th", SystemLanguage::Thai},       {"tr", SystemLanguage::Turkish},    {"uk", SystemLanguage::Ukrainian},
    {"vi", SystemLanguage::Vietnamese},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string_view ToString(SystemLanguage language) {
  const auto index = static_cast<std::size_t>(language);
  return index < kLanguageNames.size() ? kLanguageNames[index] : "Unknown";
}

// For example, "de_DE.UTF-8" is cut to "de_DE", split into "de" and "de", and the first part gives
// German.
SystemLanguage SystemLanguageFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]; BCP 47 tags use '-' and may carry a script.
  locale = locale.substr(0, locale.find_first_of(".@"));
  // Compared before lower-casing, so only these exact spellings count as English here.
  if (locale == "C" || locale == "POSIX") return SystemLanguage::English;
  std::vector<std::string> parts;
  // With <=, an empty text still gives one empty part, so parts.front() below is valid. At the
  // last part end equals the size, and start then steps past it and ends the loop.
  for (std::size_t start = 0; start <= locale.size();) {
    const std::size_t end = std::min(locale.find_first_of("_-", start), locale.size());
    parts.push_back(Lower(locale.substr(start, end - start)));
    start = end + 1;
  }
  const std::string& code = parts.front();
  if (code == "zh") {
    // The first part that decides wins: "zh-Hant-CN" is Traditional, as the script comes before
    // the territory. Plain "zh" falls through to Chinese.
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const std::string& p = parts[i];
      if (p == "hans" || p == "cn" || p == "sg") return SystemLanguage::ChineseSimplified;
      if (p == "hant" || p == "tw" || p == "hk" || p == "mo") return SystemLanguage::ChineseTraditional;
    }
    return SystemLanguage::Chinese;
  }
  for (const CodeLanguage& entry : kCodes)
    if (entry.code == code) return entry.language;
  return SystemLanguage::Unknown;
}

}  // namespace engine
