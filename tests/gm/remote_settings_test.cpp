/*
 * Checks how settings that arrive as JSON text in the handshake answer reach typed lookups and
 * remote variables, and what the client starts from when that text is absent or unusable. A usable
 * text updates the variables at once and is stored in the preferences under "settings", which an
 * offline or failed start then reads. The fixture records two separate events, received and
 * initialized; the second follows a fixed step later, so tests run 0.05 seconds before checking
 * it. Stored copies and early subscriptions have to be in place before the client starts.
 */
#include "gm/tov_gm_remote_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gm/remote_variable.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/gm_fixture.h"

namespace {

using engine::PlayerPrefs;
using TovanGM::RemoteBool;
using TovanGM::RemoteFloat;
using TovanGM::RemoteInt;
using TovanGM::RemoteString;
using TovanGM::TovGm;

// `f` and `b` hold a number and a bool as text, `n` is text that is no number, and `big` is
// 10,000,000,000, above the 2,147,483,647 a 32-bit int can hold.
constexpr const char* kSettings =
    R"({"i":5,"f":"2.5","b":"TRUE","s":"text","n":"abc","o":{"x":1},"a":[1,"x",3],"e":[],"big":1e10,"neg":-4})";

class RemoteSettingsTest : public testing_support::GmFixture {
 protected:
  // Subscribed before a test body runs, so no event of the start is missed. The lists keep order
  // and count: expecting {true} also rules out a second event.
  RemoteSettingsTest() {
    TovGm::RemoteSettings().Initialized.Subscribe([this](bool success) { initialized.push_back(success); });
    TovGm::RemoteSettings().RemoteSettingsReceived.Subscribe([this](bool success) { received.push_back(success); });
  }
  // The settings travel as a string inside the answer, not as a nested object, which is why the
  // stored text can be compared character for character.
  void Deliver(const std::string& settings = kSettings) {
    auto answer = Answer();
    answer["settings"] = settings;
    InitializeOnline(answer);
  }
  TovanGM::TovRemoteSettingsProvider& store() { return TovGm::RemoteSettings(); }
  std::vector<bool> initialized;
  std::vector<bool> received;
};

TEST_F(RemoteSettingsTest, OnlineStartDeliversStoresAndInitializesOneFixedStepLater) {
  // Made before the delivery, so it first holds its default 1 and turns to 5 through the received
  // event.
  RemoteInt count("i", 1);
  int updates = 0;
  count.ValueUpdated.Subscribe([&] { ++updates; });
  EXPECT_EQ(static_cast<int>(count), 1);
  Deliver();
  EXPECT_EQ(received, std::vector<bool>{true});
  EXPECT_EQ(static_cast<int>(count), 5);
  EXPECT_TRUE(count.IsUpdated());
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(PlayerPrefs::GetString("settings"), kSettings);  // the text as received
  EXPECT_FALSE(store().IsInitialized());
  RunSeconds(0.05);
  EXPECT_TRUE(store().IsInitialized());
  EXPECT_EQ(initialized, std::vector<bool>{true});
}

TEST_F(RemoteSettingsTest, TypedLookups) {
  Deliver();
  auto& s = store();
  EXPECT_EQ(s.GetInt("i", 9), 5);
  EXPECT_EQ(s.GetInt("n", 9), 0);   // present but no number: 0, not the default
  EXPECT_EQ(s.GetInt("missing", 9), 9);
  // The text "2.5" is no whole number, so the result is 0, not 2; GetFloat reads the same text as
  // 2.5.
  EXPECT_EQ(s.GetInt("f", 9), 0);
  EXPECT_EQ(s.GetInt("big", 9), 0);  // out of the 32-bit range
  EXPECT_EQ(s.GetInt("neg", 9), -4);
  EXPECT_FLOAT_EQ(s.GetFloat("f", 9), 2.5f);
  EXPECT_FLOAT_EQ(s.GetFloat("i", 9), 5.0f);
  EXPECT_FLOAT_EQ(s.GetFloat("n", 9), 0.0f);
  EXPECT_FLOAT_EQ(s.GetFloat("missing", 9), 9.0f);
  EXPECT_TRUE(s.GetBool("b", false));
  // A present value that does not read as true gives false; the default true would need a missing
  // key.
  EXPECT_FALSE(s.GetBool("s", true));
  EXPECT_TRUE(s.GetBool("missing", true));
  EXPECT_EQ(s.GetString("i", "d"), "5");
  EXPECT_EQ(s.GetString("s", "d"), "text");
  EXPECT_EQ(s.GetString("missing", "d"), "d");
  EXPECT_EQ(s.GetObject("o", {{"d", 1}}), (nlohmann::json{{"x", 1}}));
  EXPECT_EQ(s.GetObject("s", {{"d", 1}}), (nlohmann::json{{"d", 1}}));
  // Elements of another type are skipped: "x" drops out and 1 and 3 keep their order. An empty
  // array gives the default instead.
  EXPECT_EQ(s.GetArray<int>("a", {7}), (std::vector<int>{1, 3}));
  EXPECT_EQ(s.GetArray<int>("e", {7}), (std::vector<int>{7}));
  // Numbers in an array are not turned into text, although GetString turns the single value 5 into
  // "5".
  EXPECT_EQ(s.GetArray<std::string>("a", {"d"}), (std::vector<std::string>{"x"}));
  EXPECT_EQ(log().CountContaining("Incoming object is NOT list!!!!"), 0u);
  // A value that is no array gives the default and logs once; the mixed and empty arrays above
  // logged nothing.
  EXPECT_EQ(s.GetArray<int>("s", {7}), (std::vector<int>{7}));
  EXPECT_EQ(log().CountContaining("Incoming object is NOT list!!!!"), 1u);
  EXPECT_TRUE(s.HasKey("o"));
  EXPECT_FALSE(s.HasKey("missing"));
}

TEST_F(RemoteSettingsTest, LookupsBeforeAnyDeliveryGiveDefaults) {
  auto& s = store();
  EXPECT_EQ(s.GetInt("i", 9), 9);
  EXPECT_EQ(s.GetString("s", "d"), "d");
  EXPECT_EQ(s.GetArray<int>("a", {7}), (std::vector<int>{7}));
  // One error for each of the three lookups.
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovRemoteSettingsProvider] : ZanRemoteSettings did NOT received!"), 3u);
}

TEST_F(RemoteSettingsTest, OfflineStartUsesTheStoredCopyAndALaterHandshakeDeliversAgain) {
  PlayerPrefs::SetString("settings", R"({"i":11})");
  RemoteInt count("i", 1);
  int actions = 0;
  // Runs at the first initialization and not again: the count is still 1 after the later handshake
  // raises Initialized a second time.
  store().DoAfterInitialized([&] { ++actions; });
  SetUpClient();
  TovGm::Initialize(config);  // offline
  EXPECT_EQ(static_cast<int>(count), 11);
  RunSeconds(0.05);
  EXPECT_EQ(initialized, std::vector<bool>{true});
  EXPECT_EQ(actions, 1);

  GoOnline();
  RunFrames(1);
  AnswerInitialize([] {
    auto a = Answer();
    a["settings"] = R"({"i":12})";
    return a;
  }());
  RunSeconds(0.05);
  EXPECT_EQ(static_cast<int>(count), 12);
  EXPECT_EQ(received, (std::vector<bool>{true, true}));
  EXPECT_EQ(initialized, (std::vector<bool>{true, true}));
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(PlayerPrefs::GetString("settings"), R"({"i":12})");
}

TEST_F(RemoteSettingsTest, WithoutAStoredCopyTheStoreStillInitializesSoTheGameStarts) {
  RemoteString text("s", "fallback");
  SetUpClient();
  TovGm::Initialize(config);
  RunSeconds(0.05);
  // The event tells whether settings were found, while IsInitialized tells that the start is over,
  // so false and true belong together here.
  EXPECT_EQ(initialized, std::vector<bool>{false});
  EXPECT_TRUE(store().IsInitialized());
  EXPECT_FALSE(store().IsRemoteSettingsReceived());
  EXPECT_EQ(text.Value(), "fallback");
  EXPECT_FALSE(text.IsUpdated());
}

TEST_F(RemoteSettingsTest, AFailedFirstAttemptStartsFromTheStoredCopy) {
  PlayerPrefs::SetString("settings", R"({"i":3})");
  http->Queue("/initialize", testing_support::ScriptedAnswer::Failure("Could not connect"));
  InitializeOnlineAttempt();
  EXPECT_EQ(received, std::vector<bool>{true});
  EXPECT_EQ(store().GetInt("i", 0), 3);
}

TEST_F(RemoteSettingsTest, AnswersWithoutUsableSettingsFallBackToTheStoredCopy) {
  // Deep nesting would overflow the stack wherever the settings are copied or printed, and, once
  // stored, at every later offline start: neither used nor stored.
  const std::string deep = R"({"i":1,"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  // A null pointer means the key is erased from the answer. The table keeps a pointer into `deep`,
  // which therefore has to outlive the loop.
  const std::pair<const char*, const char*> cases[] = {
      {"missing", nullptr}, {"not JSON", "{oops"}, {"array", "[1,2]"}, {"nested too deep", deep.c_str()}};
  for (const auto& [name, settings] : cases) {
    SCOPED_TRACE(name);
    TovGm::ResetForTesting();
    config.reset();
    initialized.clear();
    received.clear();
    // Has to follow the reset, which drops the constructor's subscription; were that still alive,
    // each start would record two entries and the {true} below would fail.
    TovGm::RemoteSettings().Initialized.Subscribe([this](bool success) { initialized.push_back(success); });
    PlayerPrefs::SetString("settings", R"({"i":8})");
    auto answer = Answer();
    if (settings == nullptr) {
      answer.erase("settings");
    } else {
      answer["settings"] = settings;
    }
    InitializeOnline(answer);
    RunSeconds(0.05);
    EXPECT_TRUE(TovGm::IsInitialized());
    EXPECT_EQ(initialized, std::vector<bool>{true});
    // The deep text carries 1 for `i`, so 8 can come from the stored copy alone.
    EXPECT_EQ(store().GetInt("i", 0), 8);
    EXPECT_EQ(PlayerPrefs::GetString("settings"), R"({"i":8})");  // a bad text never replaces the copy
  }
}

TEST_F(RemoteSettingsTest, AStoredCopyNestedTooDeepIsNotUsed) {
  // The 65 arrays alone exceed the limit of 64, whether or not the object around them counts as a
  // level.
  PlayerPrefs::SetString("settings", R"({"i":1,"x":)" + std::string(65, '[') + std::string(65, ']') + "}");
  SetUpClient();
  TovGm::Initialize(config);  // offline
  RunSeconds(0.05);
  EXPECT_EQ(initialized, std::vector<bool>{false});
  EXPECT_EQ(log().Count(engine::LogType::Error,
                        "[TovRemoteSettingsProvider] : The stored RemoteSettings nest deeper than 64 levels; starting "
                        "without them"),
            1u);
}

TEST_F(RemoteSettingsTest, VariablesMadeLaterReadAtOnceAndMissingKeysKeepTheirValue) {
  Deliver();
  RemoteFloat timeout("f", 5);
  RemoteBool flag("b", false);
  RemoteString missing("nope", "keep");
  EXPECT_FLOAT_EQ(static_cast<float>(timeout), 2.5f);
  EXPECT_TRUE(timeout.IsUpdated());
  EXPECT_TRUE(static_cast<bool>(flag));
  EXPECT_EQ(flag.ToString(), "True");
  EXPECT_EQ(timeout.ToString(), "2.5");
  EXPECT_EQ(missing.Value(), "keep");
  EXPECT_FALSE(missing.IsUpdated());
  EXPECT_EQ(log().Count(engine::LogType::Error, "[RemoteVariable] : Key: 'nope' does not exist in ZanRemoteSettings."), 1u);

  RemoteInt empty("", 4);  // no key: the default for good, nothing subscribed
  EXPECT_EQ(static_cast<int>(empty), 4);
  {
    // Destroyed before the next delivery, so its handler must be unsubscribed by then, or the
    // event would call into a dead object.
    RemoteInt gone("i", 0);
  }
  // A later delivery reaches only the live variables.
  store().RemoteSettingsReceived.Invoke(true);
  // The first error came when `missing` was made, the second from this delivery: a variable whose
  // key was absent stays subscribed and looks again.
  EXPECT_EQ(log().Count(engine::LogType::Error, "[RemoteVariable] : Key: 'nope' does not exist in ZanRemoteSettings."), 2u);
}

}  // namespace
