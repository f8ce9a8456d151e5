#pragma once
// FacebookFixture: a world on the manual clock with the stand-in Facebook SDK reset before and
// after, small settings a test edits as JSON before loading, and the events file read back.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/resources/resources.h"
#include "platform/sdk/facebook/facebook_sdk.h"
#include "tests/support/world_fixture.h"

namespace facebook_test {

using facebook::FacebookSdk;

class FacebookFixture : public testing_support::WorldFixture {
 protected:
  FacebookFixture() : previousRoot_(engine::Resources::Root()) {
    FacebookSdk::ResetForTesting();
    // No settings file unless a test writes one: the resources root is the test's own folder.
    engine::Resources::SetRoot(dataDir());
  }
  ~FacebookFixture() override {
    FacebookSdk::ResetForTesting();
    engine::Resources::SetRoot(previousRoot_);
  }

  // Initializes after 0.5 s; the app id in a variable no other test sets.
  static nlohmann::json BaseSettings() {
    return {{"appIdVariable", "TOVAN_FACEBOOK_TEST_APP_ID"}, {"initializeSeconds", 0.5}};
  }
  static void Load(const nlohmann::json& settings = BaseSettings()) {
    ASSERT_TRUE(FacebookSdk::LoadSettingsText(settings.dump(), "facebook.json"));
  }

  // Init, and the frames until its callback has run; how many times it ran.
  int InitAndWait(double seconds = 0.6) {
    int completed = 0;
    FacebookSdk::Init([&completed] { ++completed; }, nullptr);
    RunSeconds(seconds);
    return completed;
  }

  // The events file, one parsed object per line.
  std::vector<nlohmann::json> FileLines() const {
    std::vector<nlohmann::json> lines;
    std::ifstream file(FacebookSdk::EventsFilePath());
    std::string line;
    while (std::getline(file, line)) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

 private:
  std::string previousRoot_;
};

}  // namespace facebook_test
