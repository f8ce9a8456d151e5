#pragma once
// ProgressFixture: the client of GmFixture with helpers for the progress reporter: its posts, what
// they carried, answering them, restarting the app, and what is still pending in all its parts.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gm/tov_gm_player_progress.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/gm_fixture.h"

namespace testing_support {

inline constexpr const char* kAccepted = R"({"ServerReturnCode":0})";
inline constexpr const char* kRejected = R"({"ServerReturnCode":-1})";

// A finished record as the reporter keeps it (its stopwatch stopped).
inline TovanGM::PlayerProgress ProgressRecord(const std::string& name, int count, int duration, int status = 1) {
  TovanGM::PlayerProgress p;
  p.stepName = name;
  p.stepCount = count;
  p.stepDuration = duration;
  p.status = status;
  return p;
}

// A text nested `levels` deep: arrays around a record, valid JSON.
inline std::string DeepArrays(std::size_t levels, const std::string& inner = "0") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

class ProgressFixture : public GmFixture {
 protected:
  using Request = ScriptedTransport::Request;

  TovanGM::TovGmPlayerProgress& progress() { return *TovanGM::TovGm::PlayerProgress(); }
  std::vector<const Request*> sends() { return http->To("/updatePlayerProgress"); }
  std::size_t IndexOf(const Request* request) {
    return static_cast<std::size_t>(request - &http->requests().front());
  }
  static nlohmann::json Records(const Request& post) { return nlohmann::json::parse(*post.field("progress")); }
  nlohmann::json LastSent() { return Records(*sends().back()); }
  static std::vector<std::string> StepNames(const nlohmann::json& records) {
    std::vector<std::string> names;
    for (const auto& r : records) names.push_back(r.at("stepName").get<std::string>());
    return names;
  }
  // Answers the last progress post and runs the frame in which the send routine reads it.
  void AnswerProgress(long status, const std::string& body) { AnswerLast("/updatePlayerProgress", status, body); }
  void AnswerProgress(const ScriptedAnswer& answer) {
    ASSERT_FALSE(sends().empty());
    http->Answer(IndexOf(sends().back()), answer);
    RunFrames(1);
  }
  // A restart of the app: the client state goes, the store stays.
  void Restart(bool persistent = false) {
    TovanGM::TovGm::ResetForTesting();
    TovanCoroutine::CoroutineController::Coroutines().clear();
    config.reset();
    SetUpClient(persistent);
  }
  void Finish(const std::string& name, int status = 1) {
    progress().StartProgress(name);
    progress().StopProgress(name, status);
  }

  // Every finished record not yet taken, from the batch, the finished steps and the waiting list,
  // by merge key: (count, duration).
  std::map<std::string, std::pair<int, int>> Pending() {
    std::map<std::string, std::pair<int, int>> out;
    const auto add = [&out](const TovanGM::PlayerProgress& p) {
      auto& [count, duration] = out[p.Key()];
      count += p.stepCount;
      duration += p.stepDuration;
    };
    if (const auto& batch = progress().OutstandingBatch())
      for (const auto& p : batch->records) add(p);
    for (const auto& [key, p] : progress().FinalizedProgress()) add(p);
    for (const auto& p : progress().WaitingToBeSent()) add(p);
    return out;
  }
};

}  // namespace testing_support
