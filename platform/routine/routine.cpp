#include "platform/routine/routine.h"

#include "platform/core/log.h"

#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

// Poisons pooled frame memory that no frame uses, so that the address sanitizer still reports a
// use of a freed frame; no-ops in other builds.
#include <sanitizer/asan_interface.h>

namespace engine {

bool Routine::MoveNext() {
  if (handle_ == nullptr || handle_.done()) return false;
  promise_type& p = handle_.promise();
  p.current.Clear();  // the wait is over; a step that waits one frame leaves it so
  handle_.resume();
  if (p.current.kind() == WaitKind::Failed) {
    // Ends the routine for good; the exception goes to whoever steps it.
    std::exception_ptr error = p.current.TakeError();
    Reset();
    std::rethrow_exception(error);
  }
  return !handle_.done();
}

void Instruction::ClearHeld() noexcept {
  if (kind_ == WaitKind::Routine && payload_ != 0) Routine::Handle::from_address(Frame()).destroy();
  if (kind_ == WaitKind::Condition && box_ != nullptr) detail::ReleaseConditionBox(box_);
  if (kind_ == WaitKind::Failed) error_.~exception_ptr();
  payload_ = 0;
  kind_ = WaitKind::NextFrame;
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

namespace {

constexpr std::size_t kFrameGrain = 16;  // the default new alignment, which frames may rely on
constexpr std::size_t kPooledFrameBytes = 1024;
constexpr std::size_t kFrameClasses = kPooledFrameBytes / kFrameGrain;
constexpr std::size_t kFrameBlockBytes = 16 * 1024;  // sixteen frames of the largest pooled size

struct FreeFrameEntry {
  FreeFrameEntry* next;
};

// Main thread only, like everything about routines. Each size carves its own blocks, which are
// aligned to a cache line, so that frames of 64 bytes fill one line each. Blocks are kept for the
// life of the process: after warm-up, starting a routine costs no heap call.
struct FramePool {
  FreeFrameEntry* free[kFrameClasses] = {};
  char* cursor[kFrameClasses] = {};
  char* end[kFrameClasses] = {};
  std::vector<void*> blocks;
};

FramePool& Frames() {
  static FramePool* pool = new FramePool;  // never freed: frames may outlive static destruction
  return *pool;
}

}  // namespace

void* AllocateFrame(std::size_t bytes) {
  if (bytes == 0 || bytes > kPooledFrameBytes) return ::operator new(bytes);
  const std::size_t size = (bytes + kFrameGrain - 1) / kFrameGrain * kFrameGrain;
  const std::size_t c = size / kFrameGrain - 1;
  FramePool& pool = Frames();
  if (FreeFrameEntry* frame = pool.free[c]) {
    ASAN_UNPOISON_MEMORY_REGION(frame, size);
    pool.free[c] = frame->next;
    return frame;
  }
  if (static_cast<std::size_t>(pool.end[c] - pool.cursor[c]) < size) {
    char* block = static_cast<char*>(::operator new(kFrameBlockBytes, std::align_val_t{64}));
    pool.blocks.push_back(block);
    ASAN_POISON_MEMORY_REGION(block, kFrameBlockBytes);
    pool.cursor[c] = block;
    pool.end[c] = block + kFrameBlockBytes;
  }
  void* frame = pool.cursor[c];
  pool.cursor[c] += size;
  ASAN_UNPOISON_MEMORY_REGION(frame, size);
  return frame;
}

void FreeFrame(void* frame, std::size_t bytes) noexcept {
  if (bytes == 0 || bytes > kPooledFrameBytes) {
    ::operator delete(frame);
    return;
  }
  const std::size_t c = (bytes + kFrameGrain - 1) / kFrameGrain - 1;
  FramePool& pool = Frames();
  auto* entry = static_cast<FreeFrameEntry*>(frame);
  entry->next = pool.free[c];
  pool.free[c] = entry;
  ASAN_POISON_MEMORY_REGION(frame, (c + 1) * kFrameGrain);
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
