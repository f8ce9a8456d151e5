#include "apps/tracker/endpoints.h"

#include <gtest/gtest.h>

namespace {

TEST(Endpoints, ElevenByNameEachKnowingWhetherItCarriesAPlayer) {
  const struct {
    const char* name;
    bool needsPlayer;
  } cases[] = {
      {"initialize", false},
      {"updatePlayerProgress", true},
      {"updateSession", true},
      {"updateSessionData", true},
      {"updateSessionDataSuccess", false},
      {"payment", true},
      {"updatePlayerAppsFlyerAttributes", true},
      {"updatePlayerPushAttributes", true},
      {"updatePlayerAbTestAttributes", true},
      {"updatePlayerAdvertiserId", true},
      {"performance", false},
  };
  EXPECT_EQ(tracker::AllEndpoints().size(), std::size(cases));
  for (const auto& c : cases) {
    const tracker::EndpointInfo* endpoint = tracker::FindEndpoint(c.name);
    ASSERT_NE(endpoint, nullptr) << c.name;
    EXPECT_EQ(endpoint->needsPlayer, c.needsPlayer) << c.name;
    EXPECT_EQ(&tracker::Info(endpoint->id), endpoint) << c.name;
  }
  EXPECT_EQ(tracker::FindEndpoint("Initialize"), nullptr);
  EXPECT_EQ(tracker::FindEndpoint(""), nullptr);
}

TEST(Endpoints, StoredFieldsLeaveOutTheSecretAndHoldJsonFieldsParsed) {
  std::string error;
  const auto form = tracker::FormFields::Parse(
      "clientApiVersion=1.2&secretKey=abc&gameId=3&playerId=9&progress="
      "%5B%7B%22stepName%22%3A%22L001%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A12%2C%22status%22%3A1%7D%5D",
      error);
  ASSERT_TRUE(form.has_value()) << error;
  const auto checked = tracker::CheckFields(*tracker::FindEndpoint("updatePlayerProgress"), *form);
  ASSERT_TRUE(checked.error.empty()) << checked.error;
  EXPECT_EQ(checked.playerId, 9);
  EXPECT_FALSE(checked.stored.contains("secretKey"));
  EXPECT_EQ(checked.stored["gameId"], "3");
  EXPECT_EQ(checked.stored["progress"][0]["stepName"], "L001");
  EXPECT_EQ(checked.stored["progress"][0]["stepDuration"], 12);
}

TEST(Endpoints, AttributionRefsFromConversionData) {
  const struct {
    const char* conversionData;
    const char* refs;
  } cases[] = {
      {R"({"af_status":"Non-organic","media_source":"adnet","campaign":"spring","adgroup":"g1","creative":"c7"})",
       R"({"refSource":"adnet","refCampaign":"spring","refAdGroup":"g1","refCreative":"c7"})"},
      // The ad set and ad names stand in when the group and creative are missing.
      {R"({"af_status":"Non-organic","media_source":"adnet","af_adset":"set2","af_ad":"ad3"})",
       R"({"refSource":"adnet","refAdGroup":"set2","refCreative":"ad3"})"},
      {R"({"af_status":"Organic","media_source":"adnet","campaign":"spring"})", R"({"refSource":"Organic"})"},
      {R"({"af_status":"Non-organic"})", R"({"refSource":"Organic"})"},
      {R"({})", R"({"refSource":"Organic"})"},
      // Members that are not non-empty strings are left out.
      {R"({"media_source":"adnet","campaign":"","adgroup":5,"creative":null})", R"({"refSource":"adnet"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tracker::AttributionRefs(nlohmann::json::parse(c.conversionData)).dump(), c.refs) << c.conversionData;
}

TEST(Endpoints, DumpNeverThrowsOnBytesThatAreNotUtf8) {
  const nlohmann::json value{{"lang", std::string("caf\xE9")}};
  EXPECT_EQ(tracker::DumpJson(value), "{\"lang\":\"caf\xEF\xBF\xBD\"}");
}

}  // namespace
