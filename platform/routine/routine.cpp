#include "platform/routine/routine.h"

#include "platform/core/log.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

bool Routine::MoveNext() {
  if (handle_ == nullptr || handle_.done()) return false;
  handle_.resume();
  promise_type& p = handle_.promise();
  if (p.error) {
    // Ends the routine for good; the exception goes to whoever steps it.
    std::exception_ptr error = std::exchange(p.error, nullptr);
    p.current.Clear();
    Reset();
    std::rethrow_exception(error);
  }
  return !handle_.done();
}

Instruction& Routine::Current() {
  static thread_local Instruction none;
  if (handle_ == nullptr) {
    none.Clear();
    return none;
  }
  return handle_.promise().current;
}

namespace detail {
namespace {

// Main thread only, like everything about routines. Boxes are made in blocks and kept for the
// life of the process; the blocks stay reachable from here.
struct BoxPool {
  std::vector<std::unique_ptr<ConditionBox[]>> blocks;
  ConditionBox* free = nullptr;
};

BoxPool& Pool() {
  static BoxPool pool;
  return pool;
}

}  // namespace

ConditionBox* AcquireConditionBox() {
  BoxPool& pool = Pool();
  if (pool.free == nullptr) {
    constexpr std::size_t kBlock = 64;
    auto block = std::make_unique<ConditionBox[]>(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) block[i].nextFree = i + 1 < kBlock ? &block[i + 1] : nullptr;
    pool.free = &block[0];
    pool.blocks.push_back(std::move(block));
  }
  ConditionBox* box = pool.free;
  pool.free = box->nextFree;
  box->nextFree = nullptr;
  return box;
}

void ReleaseConditionBox(ConditionBox* box) noexcept {
  box->condition.Reset();
  box->negated = false;
  BoxPool& pool = Pool();
  box->nextFree = pool.free;
  pool.free = box;
}

}  // namespace detail

namespace {

bool IsOpen(char c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
bool IsClose(char c) { return c == ')' || c == '>' || c == ']' || c == '}'; }

// Splits at "::" outside of brackets.
std::vector<std::string_view> SplitScopes(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsOpen(c)) ++depth;
    else if (IsClose(c) && depth > 0) --depth;
    else if (depth == 0 && c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      parts.push_back(text.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A scope component without its argument list or trailing qualifiers: "Bar(int) const" -> "Bar".
std::string CleanComponent(std::string_view part) {
  if (part.rfind("<lambda", 0) == 0) return "<lambda>";
  int depth = 0;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '(' && depth == 0) return std::string(part.substr(0, i));
    if (IsOpen(c)) ++depth;
    else if (IsClose(c) && depth > 0) --depth;
  }
  return std::string(part);
}

}  // namespace

ProcedureName ParseProcedureSignature(std::string_view signature) {
  // Drop a template argument note: "... [with T = int]".
  if (const auto with = signature.find(" [with "); with != std::string_view::npos) signature = signature.substr(0, with);
  // The qualified name starts after the last space outside brackets before the first '(' outside
  // brackets: what precedes it is the return type and specifiers.
  int depth = 0;
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    const char c = signature[i];
    if (depth == 0 && c == '(') break;
    if (IsOpen(c)) ++depth;
    else if (IsClose(c) && depth > 0) --depth;
    else if (depth == 0 && c == ' ') nameStart = i + 1;
  }
  const std::vector<std::string_view> parts = SplitScopes(signature.substr(nameStart));
  ProcedureName name;
  name.procedure = CleanComponent(parts.back());
  if (parts.size() >= 2) name.scope = CleanComponent(parts[parts.size() - 2]);
  return name;
}

std::string DescribeProcedure(const char* signature) {
  const ProcedureName name = ParseProcedureSignature(signature != nullptr ? signature : "");
  return name.scope.empty() ? name.procedure : name.scope + "::" + name.procedure;
}

void LogRoutineException(const char* signature, std::exception_ptr error) {
  Log::Write(LogType::Exception, "Routine " + DescribeProcedure(signature) + " threw: " + ExceptionText(error));
}

const ProcedureName& Routine::Name() const {
  // Signatures are static texts, one per procedure, so the parse is kept by address.
  static std::mutex mutex;
  static std::unordered_map<const char*, ProcedureName> names;
  static const ProcedureName none;
  if (handle_ == nullptr) return none;
  const char* signature = handle_.promise().signature;
  std::lock_guard lock(mutex);
  auto it = names.find(signature);
  if (it == names.end()) it = names.emplace(signature, ParseProcedureSignature(signature)).first;
  return it->second;
}

}  // namespace engine
