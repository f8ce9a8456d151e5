// Application: reachability from the installed backend and the app facts set at startup.

#include "platform/device/application.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/world.h"
#include "platform/device/platform_backend.h"
#include "tests/support/locale_environment.h"

namespace {

using engine::Application;
using engine::NetworkReachability;
using engine::RuntimePlatform;
using engine::SystemLanguage;

// Application state is process-wide: the platform is reset and the environment put back after
// each test.
class ApplicationTest : public ::testing::Test {
 protected:
  // Also drops an installed backend, whose function may refer to locals of a test that has already
  // ended.
  ~ApplicationTest() override { engine::ResetPlatformForTesting(); }

  // Sets the three locale variables for this test; nullptr unsets one.
  void SetLocale(const char* all, const char* messages, const char* lang) { locale_.Set(all, messages, lang); }

 private:
  // Destroyed after the body of the destructor above, so the platform is reset first and the
  // environment is put back second.
  testing_support::LocaleEnvironment locale_;
};

TEST_F(ApplicationTest, DefaultsBeforeTheAppSetsAnything) {
  // No backend is installed at this point, and that counts as offline. The defaults checked here
  // depend on earlier tests having reset the shared state.
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  EXPECT_EQ(Application::identifier(), "com.tovan.runner");
  EXPECT_EQ(Application::persistentDataPath(), "");
  EXPECT_EQ(Application::version(), "0.1.0");
  EXPECT_EQ(Application::platform(), RuntimePlatform::Android);  // the desktop build stands in for the phone
  EXPECT_EQ(engine::ToString(Application::platform()), "Android");
  EXPECT_FALSE(Application::isQuitRequested());
}

// A backend whose reachability always answers `value`.
engine::PlatformBackend AnsweringReachability(NetworkReachability value) {
  engine::PlatformBackend backend;
  // Captured by copy, because the backend goes on using the function after this helper has
  // returned.
  backend.reachability = [value] { return value; };
  return backend;
}

TEST_F(ApplicationTest, ReachabilityComesFromTheInstalledBackendOnEveryRead) {
  int calls = 0;
  NetworkReachability answer = NetworkReachability::ReachableViaCarrierDataNetwork;
  engine::PlatformBackend asking;
  // Captures by reference, so that the test can change the answer and count the reads. The backend
  // is replaced before these locals go out of scope.
  asking.reachability = [&] {
    ++calls;
    return answer;
  };
  engine::InstallPlatformBackend(std::move(asking));
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  answer = NetworkReachability::ReachableViaLocalAreaNetwork;  // the network changed
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  // Two reads made two calls, so the answer is not cached between them.
  EXPECT_EQ(calls, 2);

  // Another backend replaces it: the old one is no longer asked.
  engine::InstallPlatformBackend(AnsweringReachability(NetworkReachability::NotReachable));
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  engine::InstallPlatformBackend(AnsweringReachability(NetworkReachability::ReachableViaCarrierDataNetwork));
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  // Still 2: neither of the reads after the replacement reached the first backend.
  EXPECT_EQ(calls, 2);

  // A backend without a reachability, like the reset platform, is offline.
  engine::InstallPlatformBackend({});
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
}

TEST_F(ApplicationTest, ReachabilityMayInstallAnotherBackendWhileAnswering) {
  engine::PlatformBackend replacing;
  replacing.reachability = [] {
    // Replaces the backend whose function is still running, so the reader must keep that function
    // alive until it returns. The read in progress ends with the old answer, and only the next one
    // asks the new backend.
    engine::InstallPlatformBackend(AnsweringReachability(NetworkReachability::ReachableViaLocalAreaNetwork));
    return NetworkReachability::ReachableViaCarrierDataNetwork;
  };
  engine::InstallPlatformBackend(std::move(replacing));
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST_F(ApplicationTest, PathIdentifierVersionAndPlatformKeepWhatTheAppSets) {
  Application::SetPersistentDataPath("/var/lib/runner");
  Application::SetIdentifier("com.tovan.runner.beta");
  Application::SetVersion("1.5");
  // The platform is a stored value like the other three, so a test can take on another platform
  // without a different build.
  Application::SetPlatform(RuntimePlatform::IOS);
  EXPECT_EQ(Application::persistentDataPath(), "/var/lib/runner");
  EXPECT_EQ(Application::identifier(), "com.tovan.runner.beta");
  EXPECT_EQ(Application::version(), "1.5");
  EXPECT_EQ(Application::platform(), RuntimePlatform::IOS);
}

TEST_F(ApplicationTest, LanguageOfALocaleName) {
  struct Case {
    const char* locale;
    SystemLanguage language;
    const char* name;
  };
  // The language part decides, whatever its letter case, with '-' or '_' after it and any encoding
  // or modifier ignored. Chinese also needs the script or region: CN gives simplified, Hant or TW
  // traditional, and a bare "zh" neither. The old code "iw" still means Hebrew, "C" and "POSIX"
  // count as English, and an unlisted or empty name is Unknown.
  const Case cases[] = {
      {"de_DE.UTF-8", SystemLanguage::German, "German"},
      {"en_US", SystemLanguage::English, "English"},
      {"pt-BR", SystemLanguage::Portuguese, "Portuguese"},
      {"fr_CA.ISO-8859-1@euro", SystemLanguage::French, "French"},
      {"TR_tr", SystemLanguage::Turkish, "Turkish"},
      {"nb_NO.UTF-8", SystemLanguage::Norwegian, "Norwegian"},
      {"iw_IL", SystemLanguage::Hebrew, "Hebrew"},
      {"sr_RS@latin", SystemLanguage::SerboCroatian, "SerboCroatian"},
      {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified, "ChineseSimplified"},
      {"zh-Hant-HK", SystemLanguage::ChineseTraditional, "ChineseTraditional"},
      {"zh_TW", SystemLanguage::ChineseTraditional, "ChineseTraditional"},
      {"zh", SystemLanguage::Chinese, "Chinese"},
      {"C", SystemLanguage::English, "English"},
      {"C.UTF-8", SystemLanguage::English, "English"},
      {"POSIX", SystemLanguage::English, "English"},
      {"xx_YY", SystemLanguage::Unknown, "Unknown"},
      {"", SystemLanguage::Unknown, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(engine::SystemLanguageFromLocale(c.locale), c.language);
    EXPECT_EQ(engine::ToString(c.language), c.name);
  }
}

TEST_F(ApplicationTest, SystemLanguageFollowsTheEnvironmentUnlessSet) {
  // The next steps each add a stronger variable while the weaker ones stay set, which pins the
  // order: the first argument beats the second, and the second beats the third.
  SetLocale(nullptr, nullptr, "de_DE.UTF-8");
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::German);
  SetLocale(nullptr, "ja_JP.UTF-8", "de_DE.UTF-8");
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::Japanese);
  SetLocale("es_ES.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8");
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::Spanish);
  SetLocale("", nullptr, "it_IT");  // an empty variable counts as unset
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::Italian);
  // With no variable set the answer is English, whereas an empty name handed straight to
  // SystemLanguageFromLocale gives Unknown.
  SetLocale(nullptr, nullptr, nullptr);
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::English);

  // A language set by the app wins over the environment, even when the environment changes
  // afterwards.
  Application::SetSystemLanguage(SystemLanguage::Korean);
  SetLocale(nullptr, nullptr, "de_DE.UTF-8");
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::Korean);
  // An empty optional removes the app's choice, and the next read follows the environment again.
  Application::SetSystemLanguage(std::nullopt);
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::German);
}

TEST_F(ApplicationTest, QuitSetsTheFlagAsksTheWorldAndTellsListenersOnce) {
  engine::ManualClock clock;
  // Quit takes no world as an argument; it reaches this one because the newest live world is the
  // current one.
  engine::World world(clock);
  int told = 0;
  const engine::Subscription token = Application::QuitRequested.Subscribe([&] {
    ++told;
    // Fixes the order inside Quit: the flag is set before the listeners are called.
    EXPECT_TRUE(Application::isQuitRequested());  // listeners already see the request
  });
  Application::Quit();
  // A repeated request must not tell the listeners again, which is why `told` ends at 1.
  Application::Quit();
  // QuitRequested outlives this test and the listener refers to `told`, so the subscription has to
  // end before the local does.
  Application::QuitRequested.Unsubscribe(token);
  EXPECT_TRUE(Application::isQuitRequested());
  EXPECT_TRUE(world.QuitRequested());
  EXPECT_EQ(told, 1);
}

}  // namespace
