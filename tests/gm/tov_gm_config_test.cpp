/*
 * Checks the configuration of the tracking client and the values it keeps in PlayerPrefs between
 * runs. Creating a config marks the first run and stores the launch time, so a second Create in
 * the same test plays the part of the next run. Most values are read through static methods
 * straight from the store, which lets a test change them under a config that already exists. The
 * advertising id is the exception in timing: Create asks for it, and the answer needs a frame to
 * arrive.
 */
#include "gm/tov_gm_config.h"

#include <gtest/gtest.h>

#include <string>

#include "gm/date_text.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/gm_fixture.h"

namespace {

using engine::DateTime;
using engine::PlayerPrefs;
using TovanGM::TovGmConfig;

class TovGmConfigTest : public testing_support::GmFixture {};

TEST_F(TovGmConfigTest, FirstRunIsMarkedAndTheNextRunIsNot) {
  auto first = TovGmConfig::Create(kGameId, kSecret);
  EXPECT_TRUE(first->IsFirstSession());
  EXPECT_TRUE(PlayerPrefs::HasKey("gmIsFirstTime"));
  // The default of -1 tells a stored 0 apart from a missing value.
  EXPECT_EQ(PlayerPrefs::GetInt("gmIsFirstTime", -1), 0);
  EXPECT_EQ(PlayerPrefs::GetString("gmInitialLaunchTime"), TovanGM::FormatLongDate(DateTime::UtcNow()));
  EXPECT_EQ(first->UserAge(), 0);
  EXPECT_FALSE(first->DeviceId().empty());
  EXPECT_EQ(TovGmConfig::SavedDeviceId(), first->DeviceId());
  EXPECT_EQ(first->Language(), std::string(engine::ToString(engine::Application::systemLanguage())));
  EXPECT_EQ(first->PlatformId(), 2);
  EXPECT_EQ(first->Environment(), 3);

  // Both values are changed between the two runs, so the second config must read them back and not
  // stamp new ones. A launch ten days ago gives an age of 10.
  TovGmConfig::SetInitialLaunchTime(DateTime::UtcNow().AddDays(-10));
  TovGmConfig::SetSavedDeviceId("stored-device");
  auto second = TovGmConfig::Create(kGameId, kSecret);
  EXPECT_FALSE(second->IsFirstSession());
  EXPECT_EQ(second->UserAge(), 10);
  EXPECT_EQ(second->DeviceId(), "stored-device");
}

// A first launch stamped by a clock that ran ahead: the age is never negative (the tracker refuses
// a negative one, and the client would never initialize), and the skew is logged once.
TEST_F(TovGmConfigTest, ALaunchTimeAheadOfTheClockGivesAnAgeOfZeroAndOneWarning) {
  TovGmConfig::SetInitialLaunchTime(DateTime::UtcNow().AddDays(-3));
  auto config = TovGmConfig::Create(kGameId, kSecret);
  const struct {
    int daysAgo;
    int age;
  } cases[] = {{3, 3}, {0, 0}, {-1, 0}, {-400, 0}};
  // One config serves all the cases, so the age is worked out from the stored date on each call.
  // The last two cases both lie ahead of the clock, yet they may produce only one warning between
  // them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.daysAgo);
    TovGmConfig::SetInitialLaunchTime(DateTime::UtcNow().AddDays(-c.daysAgo));
    EXPECT_EQ(config->UserAge(), c.age);
  }
  EXPECT_EQ(log().CountContaining("day(s) ahead of the device's clock; UserAge reads as 0"), 1u)
      << testing::PrintToString(log().Messages());
}

TEST_F(TovGmConfigTest, StoredDatesKeepTheDayAndUnreadableOnesReadAsNow) {
  const auto date = DateTime::TryMake(2025, 12, 17, 13, 45, 10).value();
  EXPECT_EQ(TovanGM::FormatLongDate(date), "17 December 2025");
  EXPECT_EQ(TovanGM::FormatLongDate(DateTime::TryMake(2024, 1, 5).value()), "5 January 2024");
  TovGmConfig::SetLastActiveAt(date);
  // The stored text has no time of day, so 13:45:10 is lost and the date comes back as midnight.
  EXPECT_EQ(TovGmConfig::LastActiveAt(), DateTime::TryMake(2025, 12, 17).value());

  struct Case {
    const char* text;
    std::optional<DateTime> read;
  };
  // Blanks around the text and the case of the month name do not matter, and a date with slashes
  // is read as month, day, year. A day the month does not have, a misspelled month and a two-digit
  // year are refused and not corrected.
  const Case cases[] = {
      {"17 December 2025", DateTime::TryMake(2025, 12, 17)},
      {" 1 january 2024 ", DateTime::TryMake(2024, 1, 1)},
      {"12/17/2025 10:00:00", DateTime::TryMake(2025, 12, 17, 10)},
      {"2025-12-17", DateTime::TryMake(2025, 12, 17)},
      {"31 February 2025", std::nullopt},
      {"17 Decembre 2025", std::nullopt},
      {"17 December 25", std::nullopt},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TovanGM::ParseDateText(c.text), c.read);
    PlayerPrefs::SetString("gmInitialLaunchTime", c.text);
    // Taken before the read, so that a fallback to the current time cannot come out earlier than
    // this.
    const DateTime before = DateTime::UtcNow();
    const DateTime read = TovGmConfig::InitialLaunchTime();
    if (c.read) {
      EXPECT_EQ(read, *c.read);
    } else {
      EXPECT_GE(read, before);  // device UTC now
    }
  }
  PlayerPrefs::DeleteKey("gmLastActiveAt");
  EXPECT_LE((TovGmConfig::LastActiveAt() - DateTime::UtcNow()).TotalSeconds(), 1.0);
}

TEST_F(TovGmConfigTest, AdvertisingIdArrivesInALaterFrame) {
  int raised = 0;
  // The event is static and shared by every config in this test, so the one counter covers all
  // three.
  TovGmConfig::AdvertisingIdReceived.Subscribe([&] { ++raised; });

  // The desktop answer: the all-zero id.
  auto config = TovGmConfig::Create(kGameId, kSecret);
  EXPECT_FALSE(config->IsAdvertisingIdReceived());
  RunFrames(1);
  EXPECT_TRUE(config->IsAdvertisingIdReceived());
  // An answer has arrived, so the received flag is set, but it holds no usable id: nothing is
  // stored and the event is not raised.
  EXPECT_EQ(TovGmConfig::AdvertisingId(), "");
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(log().CountContaining("Advertising Id Received. Id: 00000000-0000-0000-0000-000000000000, TrackingEnabled: False"), 1u);

  // The new answer only reaches a config created after this, which is why a second one is made.
  backend().SetAdvertisingId({"3f2a-ad-id", true, ""});
  auto second = TovGmConfig::Create(kGameId, kSecret);
  RunFrames(1);
  EXPECT_EQ(TovGmConfig::AdvertisingId(), "3f2a-ad-id");
  EXPECT_EQ(raised, 1);

  // A config dropped before the answer is simply not updated.
  auto dropped = TovGmConfig::Create(kGameId, kSecret);
  // The answer is still on its way when the config is destroyed. The event count stays at 1 and
  // the log count at 2, so the late answer is ignored without touching the dead object.
  dropped.reset();
  RunFrames(1);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(log().CountContaining("Advertising Id Received."), 2u);
}

TEST_F(TovGmConfigTest, ClientVersionReadsTheApplicationVersionAsADecimal) {
  // Only the number at the start of the text counts: "0.1.0" gives 0.1 and "3.25-beta" gives 3.25.
  // A text that starts with no number gives 0.
  const std::pair<const char*, float> cases[] = {{"1.5", 1.5f}, {"2", 2.0f}, {"0.1.0", 0.1f}, {"3.25-beta", 3.25f}, {"abc", 0.0f}};
  auto config = TovGmConfig::Create(kGameId, kSecret);
  for (const auto& [version, expected] : cases) {
    engine::Application::SetVersion(version);
    EXPECT_FLOAT_EQ(config->ClientVersion(), expected) << version;
  }
  // The three are "0.1.0", "3.25-beta" and "abc". The first two still give a value, but they are
  // reported because something is left over after the number.
  EXPECT_EQ(log().CountContaining("is not a decimal number"), 3u);
  // The version belongs to the whole process, so it is set back for the tests that follow.
  engine::Application::SetVersion("0.1.0");
}

TEST_F(TovGmConfigTest, PersistedValues) {
  // A source never set and one set to an empty text read differently here, but
  // GetNonEmptyRefSource turns both into "Organic". Setting nullopt removes the key altogether.
  EXPECT_EQ(TovGmConfig::RefSource(), std::nullopt);
  EXPECT_EQ(TovGmConfig::GetNonEmptyRefSource(), "Organic");
  TovGmConfig::SetRefSource("");
  EXPECT_EQ(TovGmConfig::RefSource(), "");
  EXPECT_EQ(TovGmConfig::GetNonEmptyRefSource(), "Organic");
  TovGmConfig::SetRefSource("facebook_ads");
  EXPECT_EQ(TovGmConfig::GetNonEmptyRefSource(), "facebook_ads");
  TovGmConfig::SetRefSource(std::nullopt);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmRefSource"));

  // A stored boolean is true only when its integer is exactly 1.
  const std::pair<int, bool> flags[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (const auto& [stored, read] : flags) {
    PlayerPrefs::SetInt("gmIsPushTokenSent", stored);
    EXPECT_EQ(TovGmConfig::IsPushTokenSent(), read) << stored;
  }
  PlayerPrefs::SetString("gmAdvertisingIdUpdated", "1");  // the wrong type reads as the default
  EXPECT_FALSE(TovGmConfig::IsAdvertisingIdUpdated());
  TovGmConfig::SetIsAttributionUpdated(true);
  EXPECT_EQ(PlayerPrefs::GetInt("gmIsAttributionUpdated", 0), 1);
}

}  // namespace
