#pragma once
// Application: facts about the running app that game and SDK code read without knowing the
// platform: internet reachability, the folder for its files, its package identifier, version,
// runtime platform and system language, and the request to quit.
// Reachability and the system language come from the installed platform backend (see
// platform_backend.h); the app sets the other facts at startup.
//
//   if (engine::Application::internetReachability() != engine::NetworkReachability::NotReachable) Send();

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/event.h"
#include "platform/device/reachability.h"

namespace engine {

enum class RuntimePlatform { Android, IOS, Linux, Windows, MacOS };

[[nodiscard]] std::string_view ToString(RuntimePlatform platform);

enum class SystemLanguage {
  Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, ChineseSimplified,
  ChineseTraditional, Czech, Danish, Dutch, English, Estonian, Faroese, Finnish, French, German,
  Greek, Hebrew, Hungarian, Icelandic, Indonesian, Italian, Japanese, Korean, Latvian, Lithuanian,
  Norwegian, Polish, Portuguese, Romanian, Russian, SerboCroatian, Slovak, Slovenian, Spanish,
  Swedish, Thai, Turkish, Ukrainian, Vietnamese, Unknown,
};

// The name as the SDK reports it: "German", "ChineseSimplified", "Unknown".
[[nodiscard]] std::string_view ToString(SystemLanguage language);

// The language of a POSIX locale name such as "de_DE.UTF-8", "pt-BR" or "zh_TW". The C and
// POSIX locales are English; a language this list does not know is Unknown.
[[nodiscard]] SystemLanguage SystemLanguageFromLocale(std::string_view locale);

class Application {
 public:
  // Asks the installed backend, on every call; safe from any thread. Until an app installs a
  // backend the answer is NotReachable, so nothing goes online by accident in tests and tools.
  [[nodiscard]] static NetworkReachability internetReachability();
  // The desktop detector, read fresh on every call (see ReachabilityFromInterfaces); the
  // headless backend's reachability.
  [[nodiscard]] static NetworkReachability DetectDesktopReachability();

  // The folder where the app keeps its files; empty means the current directory.
  // Set these two before other threads read them: the references point at the stored text.
  [[nodiscard]] static const std::string& persistentDataPath();
  static void SetPersistentDataPath(std::string path);

  // The package identifier, "com.tovan.runner" unless set.
  [[nodiscard]] static const std::string& identifier();
  static void SetIdentifier(std::string identifier);

  // The app's version, "0.1.0" unless set.
  [[nodiscard]] static const std::string& version();
  static void SetVersion(std::string version);

  // Where game and SDK code branch on the platform, this desktop build behaves as the phone it
  // stands in for: it reports Android unless a test sets another platform.
  [[nodiscard]] static RuntimePlatform platform();
  static void SetPlatform(RuntimePlatform platform);

  // The one set with SetSystemLanguage, else the language of the backend's locale, asked on
  // every call (the headless backend reads LC_ALL, then LC_MESSAGES, then LANG; none set is the
  // C locale). nullopt goes back to the backend's locale.
  [[nodiscard]] static SystemLanguage systemLanguage();
  static void SetSystemLanguage(std::optional<SystemLanguage> language);

  // Asks the app to quit: sets the flag the app loop reads, asks the current world to quit and,
  // on the first request, raises QuitRequested. The app ends the loop at the end of its frame.
  static void Quit();
  [[nodiscard]] static bool isQuitRequested();
  static inline Event<> QuitRequested;

 private:
  // Every fact and the quit flag back as at process start; only the platform reset does it.
  friend struct BackendInstall;
  static void Reset();
};

}  // namespace engine
