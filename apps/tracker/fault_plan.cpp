/*
 * Turns JSON descriptions into faults, keeps at most one per endpoint name, and hands them out
 * request by request while using up their counts. ParseFault checks the input and yields the name
 * and fault that Set takes. Take then returns copies, and Describe lists what is left through
 * FaultToJson. The map is touched only under the mutex, so these calls may come from several
 * threads.
 */
#include "apps/tracker/fault_plan.h"

#include "apps/tracker/endpoints.h"

namespace tracker {
namespace {

struct KindName {
  FaultKind kind;
  const char* name;
};
// Read in both directions, by ParseFault and by FaultToJson. A kind without a row here could not
// be parsed and would be written out as "delay".
constexpr KindName kKinds[] = {{FaultKind::Delay, "delay"},
                               {FaultKind::Status, "status"},
                               {FaultKind::Garbage, "garbage"},
                               {FaultKind::Code, "code"},
                               {FaultKind::Drop, "drop"},
                               {FaultKind::NoCode, "nocode"},
                               {FaultKind::Late, "late"}};

// An absent field succeeds and leaves `out` as it was, so the caller's default stands. The range
// is checked as long long before narrowing: 4294967296 is refused instead of wrapping to 0.
bool ReadInt(const nlohmann::json& request, const char* name, int minimum, int maximum, int& out,
             std::string& error) {
  const auto it = request.find(name);
  if (it == request.end()) return true;
  if (!it->is_number_integer() || it->get<long long>() < minimum || it->get<long long>() > maximum) {
    error = std::string("\"") + name + "\" must be a whole number " + std::to_string(minimum) + ".." +
            std::to_string(maximum);
    return false;
  }
  out = it->get<int>();
  return true;
}

}  // namespace

std::optional<std::pair<std::string, Fault>> ParseFault(const nlohmann::json& request, std::string& error) {
  if (!request.is_object()) {
    error = "a fault is a JSON object";
    return std::nullopt;
  }
  const auto endpoint = request.find("endpoint");
  if (endpoint == request.end() || !endpoint->is_string() ||
      (endpoint->get_ref<const std::string&>() != "*" && FindEndpoint(endpoint->get_ref<const std::string&>()) == nullptr)) {
    error = "\"endpoint\" must name a tracking endpoint or be \"*\"";
    return std::nullopt;
  }
  Fault fault;
  const auto kind = request.find("kind");
  bool known = false;
  if (kind != request.end() && kind->is_string()) {
    for (const KindName& k : kKinds) {
      if (kind->get_ref<const std::string&>() == k.name) {
        fault.kind = k.kind;
        known = true;
      }
    }
  }
  if (!known) {
    error = "\"kind\" must be delay, status, garbage, code, drop, nocode or late";
    return std::nullopt;
  }
  // A server that is down answers 503 without any body of ours; other failures are plain 500s.
  fault.status = fault.kind == FaultKind::NoCode ? 503 : 500;
  int count = 0;
  if (!ReadInt(request, "delayMs", 0, 600000, fault.delayMs, error) ||
      !ReadInt(request, "status", 200, 599, fault.status, error) || !ReadInt(request, "count", 0, 1000000, count, error))
    return std::nullopt;
  // An absent count and an explicit 0 both become -1, so a parsed fault never starts with 0 left.
  fault.remaining = count == 0 ? -1 : count;
  return std::make_pair(endpoint->get<std::string>(), fault);
}

nlohmann::json FaultToJson(const std::string& endpoint, const Fault& fault) {
  const char* kind = "delay";
  for (const KindName& k : kKinds)
    if (k.kind == fault.kind) kind = k.name;
  nlohmann::json out{{"endpoint", endpoint}, {"kind", kind}, {"delayMs", fault.delayMs}};
  if (fault.kind == FaultKind::Status || fault.kind == FaultKind::NoCode) out["status"] = fault.status;
  out["remaining"] = fault.remaining;  // -1: until cleared
  return out;
}

void FaultPlan::Set(const std::string& endpoint, const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_[endpoint] = fault;
}

void FaultPlan::Clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

bool FaultPlan::Clear(const std::string& endpoint) {
  std::lock_guard lock(mutex_);
  return faults_.erase(endpoint) == 1;
}

// With 2 remaining, the first call returns a copy showing 2 and leaves 1; the second returns 1 and
// erases the entry. A "*" entry has one count, shared by the endpoints that fall back to it.
std::optional<Fault> FaultPlan::Take(const std::string& endpoint) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(endpoint);
  if (it == faults_.end()) it = faults_.find("*");
  if (it == faults_.end()) return std::nullopt;
  const Fault fault = it->second;
  // The copy above is made first because erasing invalidates the iterator. A remaining of -1 fails
  // the first test and is never counted down.
  if (it->second.remaining > 0 && --it->second.remaining == 0) faults_.erase(it);
  return fault;
}

nlohmann::json FaultPlan::Describe() {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [endpoint, fault] : faults_) list.push_back(FaultToJson(endpoint, fault));
  return list;
}

}  // namespace tracker
