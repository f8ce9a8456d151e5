#pragma once
// PlayerProgress: one measured step of play ("GameStart", a level "L001"). Its JSON form has the
// members stepName, stepCount, stepDuration and status; the stopwatch is not stored.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "gm/stopwatch.h"

namespace TovanGM {

class PlayerProgress {
 public:
  // Empty, stopwatch stopped (as restored records are).
  PlayerProgress() = default;
  // Named; the stopwatch runs from now.
  explicit PlayerProgress(std::string name);

  std::string stepName;
  std::int32_t stepCount = 0;     // 0 while running, 1 when stopped, summed when records merge
  std::int32_t stepDuration = 0;  // whole seconds, never below 0
  std::int32_t status = 0;        // the outcome given at stop

  // stepName followed by status: L001 with status 1 is "L0011".
  [[nodiscard]] std::string Key() const { return stepName + std::to_string(status); }

  void Pause() { _stopwatch.Stop(); }
  void Resume() { _stopwatch.Start(); }
  // Adds the stopwatch's time, rounded to whole seconds (halves to even), and resets it.
  void SaveDuration();
  void Finalize(std::int32_t targetStatus);

  [[nodiscard]] bool IsRunning() const { return _stopwatch.IsRunning(); }

 private:
  Stopwatch _stopwatch;
};

// Appends the record's JSON object, members in the order above; what to_json gives, written
// straight into text (stored backlogs hold thousands of records).
void AppendRecordJson(std::string& out, const PlayerProgress& progress);

// Missing members read as empty and 0, a negative stepDuration as 0; members of the wrong type
// throw nlohmann::json::exception.
void to_json(nlohmann::json& j, const PlayerProgress& progress);
void from_json(const nlohmann::json& j, PlayerProgress& progress);

}  // namespace TovanGM
