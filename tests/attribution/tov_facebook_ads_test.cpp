/*
 * Raises the ad controller's and ad layer's events and checks what the reporter hands to the
 * Facebook SDK for them. The constructor brings the reporter to its activated state, so an event
 * raised by a test reaches the SDK record at once, without running frames. That record already
 * starts with the first open, which AdEvents strips and the other checks allow for by comparing
 * sizes or reading the last entry. Impressions enter as JSON text, and the invalid ones must leave
 * one log line and no event.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ads/ad_types.h"
#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "attribution/tov_facebook_controller.h"
#include "platform/core/log.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "tests/attribution/tov_facebook_fixture.h"

namespace attribution_test {
namespace {

using engine::LogType;
using facebook::EnumValue;
using facebook::Parameters;
using Strings = std::vector<std::string>;
using TovanAd::AdFormat;
using TovanAd::AdNetworkResult;
using TovanAd::AdUserResult;
using TovanAd::TovAdController;

class TovFacebookAdsTest : public TovFacebookFixture {
 protected:
  // The fixture's base constructor has already reset the shared state. The ASSERT inside
  // StartActivated could not stand here directly, because it returns a value-like expression that
  // a constructor does not allow.
  TovFacebookAdsTest() { StartActivated(); }

  // What the SDK took after the first open.
  static Strings AdEvents() {
    Strings names = Sent();
    // Only a leading first open is removed, so a repeated one would stay in the list and fail the
    // comparison.
    if (!names.empty() && names.front() == "FB_FirstOpen") names.erase(names.begin());
    return names;
  }

  // nullopt stands for an impression with no JSON at all, as distinct from an empty text.
  static void Impression(std::optional<std::string> json) {
    mediation::ImpressionData data;
    data.jsonRepresentation = std::move(json);
    TovanAd::TovAd::ImpressionTracked.Invoke("unit-1", data);
  }
};

TEST_F(TovFacebookAdsTest, AdEventsBecomeTheirFacebookEvents) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*raise)();
    const char* sent;  // nullptr: nothing
  };
  const Case cases[] = {
      {"attempt", [] { TovAdController::InterstitialStartAttempted.Invoke(); }, "FB_InterstitialAttempt"},
      {"interstitial shown", [] { TovAdController::AdStarted.Invoke(AdFormat::Interstitial); }, "FB_InterstitialShow"},
      {"rewarded shown", [] { TovAdController::AdStarted.Invoke(AdFormat::RewardedVideo); }, "FB_RewardedShow"},
      {"banner shown", [] { TovAdController::AdStarted.Invoke(AdFormat::Banner); }, nullptr},
      {"banner fill", [] { TovAdController::AdRequestResult.Invoke(AdFormat::Banner, AdNetworkResult::Fill); },
       "FB_BannerWatched"},
      {"banner no fill", [] { TovAdController::AdRequestResult.Invoke(AdFormat::Banner, AdNetworkResult::NoFill); },
       nullptr},
      {"interstitial fill",
       [] { TovAdController::AdRequestResult.Invoke(AdFormat::Interstitial, AdNetworkResult::Fill); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = FacebookSdk::LoggedEvents().size();
    c.raise();
    const auto& events = FacebookSdk::LoggedEvents();
    // The exact size covers both kinds of row: one more event where a name is given, none where it
    // is nullptr. It also guards the back() below.
    ASSERT_EQ(events.size(), before + (c.sent ? 1 : 0));
    if (c.sent) {
      EXPECT_EQ(events.back().eventName, c.sent);
      EXPECT_FALSE(events.back().valueToSum.has_value());
      EXPECT_TRUE(events.back().parameters.empty());
    }
  }
  EXPECT_TRUE(HasDebug("Reported InterstitialShow"));
  EXPECT_TRUE(HasDebug("Reported RewardedShow"));
}

TEST_F(TovFacebookAdsTest, RewardedDetailsCarryReasonAndResultAndAnEmptyReasonSendsNothing) {
  TovAdController::RewardedVideoFinished.Invoke("Revive", AdUserResult::Aborted);
  ASSERT_EQ(AdEvents(), Strings{"RewardedVideoDetails"});
  // The result travels as an enum value with both its name and its number, here Aborted and 1.
  EXPECT_EQ(Last().parameters, (Parameters{{"Reason", "Revive"}, {"Result", EnumValue{"Aborted", 1}}}));
  EXPECT_FALSE(Last().valueToSum.has_value());
  EXPECT_TRUE(HasDebug("Video Source: Revive"));

  TovAdController::RewardedVideoFinished.Invoke("", AdUserResult::Watched);
  // The list still holds only the event of the first call, so the empty reason added nothing.
  EXPECT_EQ(AdEvents(), Strings{"RewardedVideoDetails"});
  EXPECT_TRUE(log().Has(LogType::Warning, Line("Video Source is EMPTY!")));
}

TEST_F(TovFacebookAdsTest, ValidImpressionsAreSentAsContentViewsWithTheirRevenue) {
  struct Case {
    const char* json;
    float valueToSum;
    const char* contentType;
  };
  // The value sent is the revenue times 10000: 0.0015 gives 15 and 0.02 gives 200. A null or
  // absent revenue is valid and gives 0.
  const Case cases[] = {
      {R"({"adunit_format":"Fullscreen","currency":"USD","publisher_revenue":0.0015})", 15.0f, "Interstitial"},
      {R"({"adunit_format":"Banner","currency":"EUR","publisher_revenue":null})", 0.0f, "Banner"},
      {R"({"adunit_format":"Rewarded Video","currency":"USD"})", 0.0f, "Rewarded Video"},
      {R"({"adunit_format":"fullscreen","currency":"USD","publisher_revenue":0.02,"extra":[1]})", 200.0f,
       "fullscreen"},  // only the exact name is renamed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Impression(c.json);
    ASSERT_EQ(Last().eventName, "fb_mobile_content_view");
    EXPECT_EQ(Last().valueToSum, std::optional<float>(c.valueToSum));
    // The currency passes through unchanged and is read back from the input. The content type has
    // its own column because "Fullscreen" is sent as "Interstitial".
    const auto json = nlohmann::json::parse(c.json);
    EXPECT_EQ(Last().parameters, (Parameters{{"fb_content_type", c.contentType},
                                             {"fb_currency", json["currency"].get<std::string>()}}));
  }
  EXPECT_TRUE(HasDebug("Publisher Revenue: 0.0015", "OnImpressionTracked"));
  EXPECT_TRUE(HasDebug("Impression Price: 0.0015", "OnImpressionTracked"));
  EXPECT_TRUE(HasDebug("Publisher Revenue: ", "OnImpressionTracked"));  // none given
  // Last() alone would not notice an impression sent twice; the total shows one event for each
  // row.
  EXPECT_EQ(AdEvents().size(), std::size(cases));
}

TEST_F(TovFacebookAdsTest, InvalidImpressionsAreLoggedAndDropped) {
  // 200 nested arrays are well-formed JSON, but hold no object with the expected fields.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The object rows each spoil one field: an empty, missing or non-string currency, an empty
  // format, or a revenue that is text, negative or too large for a float (1e300). The rest are not
  // objects, do not parse, or have no text.
  const std::optional<std::string> cases[] = {
      R"({"adunit_format":"Banner","currency":"","publisher_revenue":0.1})",
      R"({"adunit_format":"Banner","publisher_revenue":0.1})",
      R"({"adunit_format":"","currency":"USD"})",
      R"({"adunit_format":"Banner","currency":5})",
      R"({"adunit_format":"Banner","currency":"USD","publisher_revenue":"0.1"})",
      R"({"adunit_format":"Banner","currency":"USD","publisher_revenue":-0.1})",
      R"({"adunit_format":"Banner","currency":"USD","publisher_revenue":1e300})",
      R"(["Banner","USD"])",
      "{{ not json",
      "",
      std::nullopt,
      deep,
  };
  for (const auto& json : cases) {
    SCOPED_TRACE(json.value_or("(no JSON text)").substr(0, 80));
    // Cleared for each row, so the count of 1 below cannot include a line from an earlier row.
    log().Clear();
    Impression(json);
    const std::string line = Line("ImpressionData is invalid. JSON: ", "OnImpressionTrackedEvent");
    // Only the first 100 characters are compared, because long texts are cut in the log. For an
    // empty or missing text the line's fixed part is matched alone.
    EXPECT_EQ(log().CountContaining(line + json.value_or("").substr(0, 100)), 1u);
  }
  EXPECT_TRUE(AdEvents().empty());
}

TEST_F(TovFacebookAdsTest, AHugeImpressionTextIsCutInTheLog) {
  // The padding is 1,048,576 characters and the last piece closes the string and the object, so
  // the text is well-formed. The empty currency is what makes it invalid.
  const std::string huge = R"({"adunit_format":"Banner","currency":"","pad":")" + std::string(1 << 20, 'x') + "\"}";
  Impression(huge);
  const auto errors = log().Messages(LogType::Error);
  ASSERT_EQ(errors.size(), 1u);
  // The bound covers the whole line, prefix included, and is far below the size of the input.
  EXPECT_LT(errors[0].size(), 4096u);
  EXPECT_TRUE(AdEvents().empty());
}

}  // namespace
}  // namespace attribution_test
