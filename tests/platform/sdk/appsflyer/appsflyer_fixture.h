#pragma once
// AppsFlyerFixture: a world on the manual clock with the stand-in AppsFlyer SDK reset before and
// after, small settings a test edits as JSON before loading, a listener that records every
// callback, and the events file read back.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/sdk/appsflyer/appsflyer_listener.h"
#include "platform/sdk/appsflyer/appsflyer_sdk.h"
#include "tests/support/world_fixture.h"

namespace appsflyer_test {

using appsflyer::AppsFlyerSdk;

// Every callback as "<callback> <text>", in the order received.
class RecordingListener final : public appsflyer::IAppsFlyerConversionData {
 public:
  void onConversionDataSuccess(const std::string& data) override { calls.push_back("success " + data); }
  void onConversionDataFail(const std::string& error) override { calls.push_back("fail " + error); }
  void onAppOpenAttribution(const std::string& data) override { calls.push_back("appOpen " + data); }
  void onAppOpenAttributionFailure(const std::string& error) override { calls.push_back("appOpenFail " + error); }

  std::vector<std::string> calls;
};

// Sets an environment variable for the scope of a test, and removes it after.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedVariable() { unsetenv(name_.c_str()); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
};

class AppsFlyerFixture : public testing_support::WorldFixture {
 protected:
  static constexpr const char* kDevKeyVariable = "TOVAN_APPSFLYER_TEST_DEV_KEY";
  static constexpr const char* kCaseVariable = "TOVAN_APPSFLYER_TEST_CASE";

  AppsFlyerFixture() : previousRoot_(engine::Resources::Root()) {
    AppsFlyerSdk::ResetForTesting();
    // No settings file unless a test writes one: the resources root is the test's own folder.
    engine::Resources::SetRoot(dataDir());
  }
  ~AppsFlyerFixture() override {
    AppsFlyerSdk::ResetForTesting();
    engine::Resources::SetRoot(previousRoot_);
  }

  // Conversion data after 0.5 s; the key and the case variable are names no other test sets.
  static nlohmann::json BaseSettings() {
    return {{"devKeyVariable", kDevKeyVariable},
            {"conversionCaseVariable", kCaseVariable},
            {"conversionSeconds", 0.5},
            {"conversionCase", "organic"},
            {"cases",
             {{"organic", {{"conversionData", {{"af_status", "Organic"}, {"install_time", "2025-12-17"}}}}},
              {"nonOrganic",
               {{"conversionData", {{"af_status", "Non-organic"}, {"campaign", "winter"}}},
                {"deepLink", {{"deep_link_value", "level_5"}}}}},
              {"error", {{"conversionError", "timeout"}, {"deepLinkError", "no link"}}},
              {"broken", {{"conversionDataText", "not json"}}},
              {"explicitFlag", {{"conversionData", {{"is_first_launch", "yes"}}}}}}}};
  }
  static void Load(const nlohmann::json& settings = BaseSettings()) {
    ASSERT_TRUE(AppsFlyerSdk::LoadSettingsText(settings.dump(), "appsflyer.json"));
  }
  static nlohmann::json WithCase(const std::string& name) {
    nlohmann::json settings = BaseSettings();
    settings["conversionCase"] = name;
    return settings;
  }

  // Init with this listener and start; then the frames until the answers are in.
  void StartAndWait(const std::string& devKey = "dev-key", double seconds = 0.6) {
    AppsFlyerSdk::InitSdk(devKey, "com.tovan.runner", &listener);
    AppsFlyerSdk::StartSdk();
    RunSeconds(seconds);
  }
  // A new run of the app on this device: the SDK's process state goes, the data folder stays.
  void Restart(const nlohmann::json& settings = BaseSettings()) {
    AppsFlyerSdk::ResetForTesting();
    listener.calls.clear();
    Load(settings);
  }

  // The conversion data of a success call as JSON.
  static nlohmann::json SuccessData(const std::string& call) {
    EXPECT_EQ(call.rfind("success ", 0), 0u) << call;
    return nlohmann::json::parse(call.substr(8), nullptr, /*allow_exceptions=*/false);
  }

  // The events file, one parsed object per line (members in the order written).
  std::vector<nlohmann::ordered_json> FileLines() const {
    std::vector<nlohmann::ordered_json> lines;
    std::ifstream file(AppsFlyerSdk::EventsFilePath());
    std::string line;
    while (std::getline(file, line)) lines.push_back(nlohmann::ordered_json::parse(line));
    return lines;
  }

  RecordingListener listener;

 private:
  std::string previousRoot_;
};

// The repository's data folder.
inline std::string RepositoryData() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().parent_path() /
          "data")
      .string();
}

}  // namespace appsflyer_test
