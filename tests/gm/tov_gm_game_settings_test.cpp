/*
 * Checks how the game settings are read from JSON, written back as text and merged with a second
 * copy. FromJson gives an empty optional for text that is no object or nests too deep, while a
 * known field of the wrong type only stays unset. What ToJsonText writes can be read by FromJson
 * again. CopyFrom merges by field kind: null strings and numbers near zero leave the target alone,
 * booleans overwrite it, and PersistentProgressEnabled is left out of the merge.
 */
#include "gm/tov_gm_game_settings.h"

#include <gtest/gtest.h>

#include <limits>

#include "foundation/tov_log.h"
#include "platform/core/log.h"

namespace {

using TovanGM::TovGmGameSettings;

TEST(TovGmGameSettings, ReadsTheServerObjectAndWritesItBackInFieldOrder) {
  // The key "unknown" must not make the read fail. adjustRewardedShowEvent and the subscription
  // flag are left out on purpose, to show that an absent string reads as null and an absent flag
  // as false.
  const auto settings = TovGmGameSettings::FromJson(
      R"({"adjustFirstOpenEvent":"a1","adjustGiftEvent":"g7","minClientVersion":1.25,"appStoreId":"id9",)"
      R"("trackProgress":true,"pushEnabled":true,"liveTuneEnabled":true,"legacyMarketingEnabled":true,"unknown":1})");
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->AdjustFirstOpenEventToken(), "a1");
  EXPECT_EQ(settings->AdjustGiftEventToken(), "g7");
  EXPECT_EQ(settings->AdjustRewardedShowEvent(), std::nullopt);
  EXPECT_FLOAT_EQ(settings->MinClientVersion(), 1.25f);
  EXPECT_EQ(settings->AppStoreId(), "id9");
  EXPECT_TRUE(settings->TrackProgress());
  EXPECT_TRUE(settings->PushEnabled());
  EXPECT_FALSE(settings->SubscriptionEnabled());
  EXPECT_TRUE(settings->LegacyMarketingEnabled());

  const std::string text = settings->ToJsonText();
  EXPECT_LT(text.find("adjustFirstOpenEvent"), text.find("adjustGiftEvent"));
  EXPECT_LT(text.find("adjustGiftEvent"), text.find("minClientVersion"));
  EXPECT_LT(text.find("legacyMarketingEnabled"), text.find("PersistentProgressEnabled"));
  const auto again = TovGmGameSettings::FromJson(text);
  ASSERT_TRUE(again.has_value());
  // Comparing whole texts after a second pass shows that writing is stable: what was read back
  // produces the same fields in the same order.
  EXPECT_EQ(again->ToJsonText(), text);
}

TEST(TovGmGameSettings, WrongTypesReadAsUnsetWithAWarningAndNonObjectsAreRefused) {
  engine::LogCapture log;
  TovanLog::TovLog::IsDebugModeOn = true;
  const auto settings = TovGmGameSettings::FromJson(R"({"appStoreId":5,"trackProgress":"yes","minClientVersion":"2"})");
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->AppStoreId(), std::nullopt);
  EXPECT_FALSE(settings->TrackProgress());
  EXPECT_EQ(settings->MinClientVersion(), 0.0f);
  // One warning for each mistyped field. Nothing is converted: the number 5 does not become "5",
  // and the text "2" does not become 2.
  EXPECT_EQ(log.Messages(engine::LogType::Warning).size(), 3u);
  TovanLog::TovLog::IsDebugModeOn = false;

  // "null" and the quoted "{}" are valid JSON, yet neither is an object, so they are refused just
  // like the broken texts.
  for (const char* text : {"", "[]", "\"{}\"", "{", "null"}) {
    EXPECT_FALSE(TovGmGameSettings::FromJson(text).has_value()) << text;
  }
}

TEST(TovGmGameSettings, DeeplyNestedSettingsAreRefusedUnread) {
  engine::LogCapture log;
  TovanLog::TovLog::IsDebugModeOn = true;
  const auto nested = [](std::size_t levels) {
    // The settings object is itself one level, so nested(63) is 64 deep and passes, while
    // nested(64) is 65 deep and fails.
    return R"({"trackProgress":true,"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  EXPECT_TRUE(TovGmGameSettings::FromJson(nested(63)).has_value());
  EXPECT_FALSE(TovGmGameSettings::FromJson(nested(64)).has_value());
  EXPECT_FALSE(TovGmGameSettings::FromJson(nested(100'000)).has_value());
  const auto lines = log.Messages(engine::LogType::Error);
  // Three reads but two lines: the accepted one logs no error.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("[TovGmGameSettings] [FromJson]: Game settings nest deeper than 64 levels; they are not read: ", 0),
            0u);
  TovanLog::TovLog::IsDebugModeOn = false;
}

TEST(TovGmGameSettings, CopyFromMergesFieldByField) {
  TovGmGameSettings mine("com.tovan.runner", /*legacyMarketingEnabled=*/true, /*subscriptionEnabled=*/true,
                         /*persistentProgressEnabled=*/true);
  mine.adjustFirstOpenEvent = "keep";
  mine.minClientVersion = 1.5f;
  mine.pushEnabled = true;

  TovGmGameSettings server;  // strings null, numbers 0, booleans false
  server.adjustGiftEvent = "gift";
  server.trackProgress = true;
  server.PersistentProgressEnabled = false;
  mine.CopyFrom(server);

  EXPECT_EQ(mine.AdjustFirstOpenEventToken(), "keep");  // null does not copy
  EXPECT_EQ(mine.AdjustGiftEventToken(), "gift");
  EXPECT_EQ(mine.AppStoreId(), "com.tovan.runner");
  EXPECT_FLOAT_EQ(mine.MinClientVersion(), 1.5f);  // 0 does not copy
  EXPECT_TRUE(mine.TrackProgress());
  EXPECT_FALSE(mine.PushEnabled());              // booleans always copy
  EXPECT_FALSE(mine.LegacyMarketingEnabled());
  EXPECT_FALSE(mine.SubscriptionEnabled());
  EXPECT_TRUE(mine.PersistentProgressEnabled);   // never copies

  // The smallest positive float is not 0, but the merge takes a number this close to zero as
  // unset, so 1.5 stays. The test is not for a positive value, though: -2 below does copy.
  server.minClientVersion = std::numeric_limits<float>::denorm_min();
  mine.CopyFrom(server);
  EXPECT_FLOAT_EQ(mine.MinClientVersion(), 1.5f);
  server.minClientVersion = -2.0f;
  mine.CopyFrom(server);
  EXPECT_FLOAT_EQ(mine.MinClientVersion(), -2.0f);
  server.appStoreId = "";
  mine.CopyFrom(server);
  EXPECT_EQ(mine.AppStoreId(), "");  // empty is not null
}

}  // namespace
