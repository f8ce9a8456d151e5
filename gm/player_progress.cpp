/*
 * Times a step of play and carries its record to and from JSON. A named record starts its
 * stopwatch at once, and Finalize closes it by setting the outcome and folding the measured time
 * into stepDuration. Reading throws nlohmann exceptions for wrong types, so callers must be ready
 * to catch them.
 */
#include "gm/player_progress.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "gm/value_text.h"

namespace TovanGM {

PlayerProgress::PlayerProgress(std::string name) : stepName(std::move(name)) { _stopwatch.Start(); }

void PlayerProgress::SaveDuration() {
  _stopwatch.Stop();
  // Added as doubles so that the sum cannot overflow before it is clamped. With 10 seconds stored
  // and 2.5 measured, the half rounds to 2 and the total is 12.
  const double total = static_cast<double>(stepDuration) + RoundHalfEven(_stopwatch.ElapsedSeconds());
  // A duration past the 32-bit range stays at its top instead of wrapping around; one below zero
  // (a clock that went back, a damaged record) counts as none: the server refuses negative ones.
  stepDuration = total >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                 : total > 0                                        ? static_cast<std::int32_t>(total)
                                                                    : 0;
  // Without the reset, a later call would add the same seconds again.
  _stopwatch.Reset();
}

// The status is part of Key(), so the key changes here: L001 goes from "L0010" to "L0011" with
// status 1. Take the key only afterwards.
void PlayerProgress::Finalize(std::int32_t targetStatus) {
  stepCount = 1;
  status = targetStatus;
  SaveDuration();
}

namespace {

// Whole numbers in the 32-bit range only: a stored record with anything else is refused whole.
std::int32_t ReadInt32(const nlohmann::json& value, const char* member) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto v = value.get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return static_cast<std::int32_t>(v);
    } else {
      const auto v = value.get<std::int64_t>();
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(v);
    }
  }
  // Uses the library's exception type, so a number out of range reaches callers the same way as a
  // wrong type.
  throw nlohmann::json::type_error::create(302, std::string(member) + " is not a 32-bit whole number", &value);
}

}  // namespace

void AppendRecordJson(std::string& out, const PlayerProgress& p) {
  const auto number = [&out](std::int32_t value) {
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  out += "{\"stepName\":";
  AppendJsonString(out, p.stepName);
  out += ",\"stepCount\":";
  number(p.stepCount);
  out += ",\"stepDuration\":";
  number(p.stepDuration);
  out += ",\"status\":";
  number(p.status);
  out.push_back('}');
}

// The default json object sorts its members, so dumping this gives the same content as
// AppendRecordJson in a different order.
void to_json(nlohmann::json& j, const PlayerProgress& p) {
  j = nlohmann::json{{"stepName", p.stepName}, {"stepCount", p.stepCount}, {"stepDuration", p.stepDuration},
                     {"status", p.status}};
}

void from_json(const nlohmann::json& j, PlayerProgress& p) {
  // Starts from a fresh record so that absent members read as defaults, not as what p held before.
  // A throw further down leaves p partly filled.
  p = PlayerProgress();
  if (!j.is_object()) throw nlohmann::json::type_error::create(302, "a progress record is an object", &j);
  if (const auto it = j.find("stepName"); it != j.end() && !it->is_null()) p.stepName = it->get<std::string>();
  if (const auto it = j.find("stepCount"); it != j.end()) p.stepCount = ReadInt32(*it, "stepCount");
  if (const auto it = j.find("stepDuration"); it != j.end())
    p.stepDuration = std::max<std::int32_t>(0, ReadInt32(*it, "stepDuration"));
  if (const auto it = j.find("status"); it != j.end()) p.status = ReadInt32(*it, "status");
}

}  // namespace TovanGM
