// Impressions: every one with a JSON text is raised to the reporters and, when it names a network
// or an ad group, goes to the back-end client's session reporting with its revenue.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ads/tov_ad.h"
#include "tests/ads/ads_fixture.h"

namespace {

using mediation::MediationSdk;
using TovanAd::TovAd;

using TovAdImpressionTest = testing_support::AdsFixture;

// Follows one banner from its load to its impression. The listener joins the ad unit id and the
// network name into one string, so comparing the whole vector checks both values and also that
// nothing else was raised by then.
TEST_F(TovAdImpressionTest, AShownBannerIsReportedWithItsNetworkAndRevenue) {
  LoadSdk();
  GoOnline();
  TovAd& ad = MakeWrapper();
  std::vector<std::string> tracked;
  // Subscribed before the ads are switched on, so that no impression can come before the listener
  // is there.
  TovAd::ImpressionTracked.Subscribe([&](const std::string& id, const mediation::ImpressionData& data) {
    tracked.push_back(id + " " + data.networkName);
  });
  ad.ToggleAds(true, false, false);
  ad.StartBannerAd();
  ASSERT_TRUE(RunUntil([&] { return !tracked.empty(); }, 4));
  EXPECT_EQ(tracked, std::vector<std::string>{"and-banner Meadowlark"});
  // Records are looked up by network name and ad format. The result is a pointer, so the null
  // check has to end the test before the fields are read.
  const TovanGM::ImpressionData* record = Impression("Meadowlark", "Banner");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->AdGroupType, "network");
  EXPECT_EQ(record->WatchCount, 1);
  EXPECT_FLOAT_EQ(record->AdRevenue, 5.0f);  // 0.0005 dollars, times 10000
  EXPECT_EQ(record->MopubSdkVersion, "5.16.4");
  EXPECT_EQ(log().CountContaining("[TovAd] [OnImpressionTrackedEvent]: AD Unit ID: and-banner"), 1u);
  EXPECT_EQ(log().CountContaining("[TovAd] : Network Name: Meadowlark,\nFormat: Banner\nAdRevenue: 0.0005"), 1u);
  // The load itself is counted by format.
  EXPECT_NE(Impression("NaN", "Banner"), nullptr);
}

// Raises the SDK's impression event by hand, so each case sets the fields itself and no video has
// to be shown. Being raised to the listeners and being reported to the session are checked
// separately, because a case can have the first without the second.
TEST_F(TovAdImpressionTest, WhatAnImpressionCarriesDecidesWhatIsRaisedAndReported) {
  struct Case {
    const char* name;
    // No value differs from a blank text: the missing one logs two errors, the blank one only the
    // second of them. Neither is raised nor reported.
    std::optional<std::string> json;
    std::string network;
    std::string group;
    // An impression without revenue is still reported, with a revenue of 0.
    std::optional<double> revenue;
    bool throwing;  // a reporter's listener fails
    bool tracked;
    bool reported;
    // The revenue times 10000, so 0.25 becomes 2500. It is compared only when reported is true.
    float reportedRevenue;
    // Whole error messages, each expected exactly once. An empty list means that the case may log
    // no error at all.
    std::vector<const char*> errors;
    // Parts of messages, each of which has to be found in exactly one log entry.
    std::vector<const char*> debugLines;
  };
  // Each case names its own network, so no two records merge.
  const Case cases[] = {
      {"full", "{\"id\":1}", "Heron", "network", 0.25, false, true, true, 2500, {}, {}},
      {"no revenue", "{\"id\":1}", "Ibis", "marketplace", std::nullopt, false, true, true, 0, {}, {"AdRevenue: 0"}},
      {"no JSON",
       std::nullopt,
       "Crane",
       "network",
       0.25,
       false,
       false,
       false,
       0,
       {"[TovAd] : impressionData.JsonRepresentation is NULL!!", "[TovAd] : JSON Representation is empty!!!"},
       {}},
      {"blank JSON",
       " \t\n",
       "Stork",
       "network",
       0.25,
       false,
       false,
       false,
       0,
       {"[TovAd] : JSON Representation is empty!!!"},
       {}},
      {"no network nor group", "{\"id\":1}", "", "", 0.25, false, true, false, 0, {}, {}},
      {"group only",
       "{\"id\":1}",
       "",
       "marketplace",
       0.25,
       false,
       true,
       true,
       2500,
       {},
       {"[TovAd] : Empty network name: ", "[TovAd] : Empty network AdGroupType: marketplace"}},
      {"failing listener",
       "{\"id\":1}",
       "Egret",
       "network",
       0.25,
       true,
       true,
       false,
       0,
       {"[TovAd] : impressionData json error: reporter failed"},
       {}},
  };
  LoadSdk();
  TovAd& ad = MakeWrapper();
  GoOnline();
  ad.ToggleAds(false, false, true);  // subscribes to the SDK's impressions
  RunFrames(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts below are per case, so lines logged by an earlier case must be gone.
    log().Clear();
    // Drops the previous case's listener, which refers to a local variable of that pass.
    TovAd::ImpressionTracked.Clear();
    bool tracked = false;
    TovAd::ImpressionTracked.Subscribe([&](const std::string&, const mediation::ImpressionData&) {
      tracked = true;
      // The flag is set before the throw, so the failing case counts as tracked. Its exception
      // ends the handling before the session report, and its text turns up in the logged error.
      if (c.throwing) throw std::runtime_error("reporter failed");
    });
    // The collection keeps growing from case to case, so only the difference to this size says
    // whether the case added a record.
    const std::size_t before = session().ImpressionDataCollection().size();
    mediation::ImpressionData data;
    data.adUnitFormat = "Rewarded Video";
    data.networkName = c.network;
    data.adGroupType = c.group;
    data.publisherRevenue = c.revenue;
    data.jsonRepresentation = c.json;
    MediationSdk::ImpressionTracked.Invoke(kRewarded, data);
    EXPECT_EQ(tracked, c.tracked);
    // For the case with only a group this looks for a record under an empty network name, which is
    // how such an impression is stored.
    const TovanGM::ImpressionData* record = Impression(c.network, "Rewarded Video");
    if (c.reported) {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->AdGroupType, c.group);
      EXPECT_FLOAT_EQ(record->AdRevenue, c.reportedRevenue);
      EXPECT_EQ(session().ImpressionDataCollection().size(), before + 1);
    } else {
      EXPECT_EQ(session().ImpressionDataCollection().size(), before);
    }
    for (const char* line : c.errors) EXPECT_EQ(log().Count(engine::LogType::Error, line), 1u) << line;
    for (const char* line : c.debugLines) EXPECT_EQ(log().CountContaining(line), 1u) << line;
    if (c.errors.empty()) {
      EXPECT_TRUE(log().Messages(engine::LogType::Error).empty());
    }
  }
}

}  // namespace
