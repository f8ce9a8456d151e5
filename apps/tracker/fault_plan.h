#pragma once
// Faults injected on purpose, per endpoint, for the next N requests or until cleared.

#include <nlohmann/json.hpp>

#include <map>
#include <utility>
#include <mutex>
#include <optional>
#include <string>

namespace tracker {

enum class FaultKind {
  Delay,    // answer normally, only later
  Status,   // answer with this HTTP status and a JSON error
  Garbage,  // status 200 and a body that is not JSON
  Code,     // status 200 and {"ServerReturnCode": -1}
  Drop,     // close the connection without an answer
  NoCode,   // this HTTP status and a JSON object without "ServerReturnCode"
  Late,     // checked and stored as usual, the answer sent only after the delay
};

struct Fault {
  FaultKind kind = FaultKind::Delay;
  int delayMs = 0;  // waited before any kind acts; for Late, between storing and answering
  int status = 500;  // 200..599, for Status (default 500) and NoCode (default 503)
  int remaining = -1;  // requests left; -1 until cleared
};

// Reads {"endpoint": name or "*", "kind": "delay"|"status"|"garbage"|"code"|"drop"|"nocode"|"late",
// "delayMs": N, "status": N, "count": N}; nullopt and a reason for anything else.
std::optional<std::pair<std::string, Fault>> ParseFault(const nlohmann::json& request, std::string& error);
nlohmann::json FaultToJson(const std::string& endpoint, const Fault& fault);

class FaultPlan {
 public:
  void Set(const std::string& endpoint, const Fault& fault);
  void Clear();
  // Only the fault set for this endpoint (or "*"); false when there was none.
  bool Clear(const std::string& endpoint);
  // The fault for this request, counted as used; an endpoint's own fault before one set for "*".
  std::optional<Fault> Take(const std::string& endpoint);
  [[nodiscard]] nlohmann::json Describe();

 private:
  std::mutex mutex_;
  std::map<std::string, Fault> faults_;
};

}  // namespace tracker
