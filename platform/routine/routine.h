#pragma once
// Routine: a procedure that runs a step at a time and waits in between, written as a C++20
// coroutine that hands back wait instructions with co_yield:
//
//   engine::Routine Blink(Light& light) {
//     for (;;) {
//       light.Toggle();
//       co_yield engine::WaitForSeconds(0.5);   // seconds of scaled game time
//     }
//   }
//
// Waits: nullptr or WaitForNextFrame{} (one frame), WaitForSeconds (seconds of scaled time),
// WaitForSecondsRealtime (seconds of real time), WaitForFixedUpdate{} (after the next fixed step),
// WaitForEndOfFrame{}, WaitUntil / WaitWhile (a condition tested once a frame), a custom wait
// derived from CustomYieldInstruction, another Routine (run to its end first, its first step at
// once) or the RoutineHandle of a started routine (until it ends).
//
// A Routine owns its coroutine frame. It does nothing until stepped: by the scheduler once started
// on a host (see scheduler.h), or by hand with MoveNext, which is what wrappers that drive another
// routine do. Yielding never allocates; frames come from a pool by size (detail::AllocateFrame).

#include <bit>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#if __has_include(<source_location>)
#include <source_location>
#endif

#include "platform/core/handle.h"
#include "platform/core/inplace_function.h"

namespace engine {

struct WaitForNextFrame {};
struct WaitForSeconds {
  explicit WaitForSeconds(double s) : seconds(s) {}
  double seconds;  // of scaled game time (stands still at time scale 0)
};
struct WaitForSecondsRealtime {
  explicit WaitForSecondsRealtime(double s) : seconds(s) {}
  double seconds;  // of real time
};
struct WaitForFixedUpdate {};
struct WaitForEndOfFrame {};

using WaitCondition = InplaceFunction<bool(), 48>;

// Resumes once the condition is true; tested once per frame, first on the frame after the yield.
// The condition lives in a pooled box outside the routine's frame; it may capture up to 48 bytes.
struct WaitUntil {
  explicit WaitUntil(WaitCondition c) : condition(std::move(c)) {}
  WaitCondition condition;
};
// Resumes once the condition is false.
struct WaitWhile {
  explicit WaitWhile(WaitCondition c) : condition(std::move(c)) {}
  WaitCondition condition;
};

// A wait object of its own: the routine waits while keepWaiting() is true (tested once a frame).
class CustomYieldInstruction {
 public:
  virtual ~CustomYieldInstruction() = default;
  [[nodiscard]] virtual bool keepWaiting() = 0;
};

// Identifies a started routine; reads as not running once it ended, for whatever reason, even
// after its slot in the scheduler's task table went to a newer routine.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  [[nodiscard]] bool IsRunning() const;
  [[nodiscard]] explicit operator bool() const { return IsRunning(); }
  friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;

 private:
  friend class RoutineScheduler;
  friend class Instruction;
  explicit RoutineHandle(SlotId id) : id_(id) {}
  SlotId id_;  // the task's slot in the scheduler's table
};
static_assert(sizeof(RoutineHandle) == sizeof(SlotId), "a routine handle is one slot id");

// The declaring scope and the name of a routine's procedure, read from the compiler's signature.
struct ProcedureName {
  std::string scope;      // the class (or enclosing function) that declares it; may be empty
  std::string procedure;  // the procedure itself
};
[[nodiscard]] ProcedureName ParseProcedureSignature(std::string_view signature);
// "Scope::Procedure" (or just the procedure), for log lines.
[[nodiscard]] std::string DescribeProcedure(const char* signature);
// Writes the exception entry of a routine that threw: "Routine <name> threw: <what>".
void LogRoutineException(const char* signature, std::exception_ptr error);

enum class WaitKind : std::uint8_t {
  NextFrame,
  Seconds,
  RealtimeSeconds,
  FixedUpdate,
  EndOfFrame,
  Condition,
  Routine,
  Handle,
  // The last step threw. Only whoever resumed the frame sees it: it takes the exception at once
  // (MoveNext rethrows it, the scheduler logs it), and the routine has ended.
  Failed,
};

class Instruction;

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  Routine() noexcept = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  // False for the none routine.
  [[nodiscard]] explicit operator bool() const noexcept { return handle_ != nullptr; }
  [[nodiscard]] bool Done() const noexcept;

  // Runs the procedure up to its next wait. False once it has ended (also for the none routine).
  // An exception the procedure throws comes out of this call, and the routine counts as ended.
  bool MoveNext();
  // What the last step handed back: the wait to honour before the next step. The next MoveNext
  // frees what it holds.
  [[nodiscard]] Instruction& Current();

  // The compiler's signature of the procedure: one text per procedure, shared by all its routines.
  [[nodiscard]] const char* Signature() const noexcept;
  [[nodiscard]] const ProcedureName& Name() const;

  void Reset() noexcept;

 private:
  friend class RoutineScheduler;
  friend class Instruction;
  explicit Routine(Handle h) noexcept : handle_(h) {}
  Handle handle_ = nullptr;
};

namespace detail {
// Storage for a wait condition, outside the routine's frame so that frames stay small (the
// scheduler walks every waiting frame each frame). Boxes come from a free list: after warm-up a
// condition wait allocates nothing.
struct ConditionBox {
  WaitCondition condition;
  bool negated = false;
  ConditionBox* nextFree = nullptr;
};
ConditionBox* AcquireConditionBox();
void ReleaseConditionBox(ConditionBox* box) noexcept;

// Memory for routine frames, `bytes` long. Frames up to a kilobyte come from free lists by size,
// packed without heap headers, so that frames sit close and a small frame takes one cache line.
[[nodiscard]] void* AllocateFrame(std::size_t bytes);
void FreeFrame(void* frame, std::size_t bytes) noexcept;
}  // namespace detail

// One wait, as a routine hands it back: 16 bytes that own what the wait needs (a nested
// routine, a condition) or the exception of a step that threw. Move-only.
class Instruction {
 public:
  Instruction() noexcept {}  // one frame
  Instruction(std::nullptr_t) noexcept {}  // NOLINT: one frame
  Instruction(WaitForNextFrame) noexcept {}  // NOLINT
  Instruction(WaitForSeconds w) noexcept : kind_(WaitKind::Seconds), payload_(std::bit_cast<std::uint64_t>(w.seconds)) {}  // NOLINT
  Instruction(WaitForSecondsRealtime w) noexcept
      : kind_(WaitKind::RealtimeSeconds), payload_(std::bit_cast<std::uint64_t>(w.seconds)) {}  // NOLINT
  Instruction(WaitForFixedUpdate) noexcept : kind_(WaitKind::FixedUpdate) {}  // NOLINT
  Instruction(WaitForEndOfFrame) noexcept : kind_(WaitKind::EndOfFrame) {}  // NOLINT
  Instruction(WaitUntil w) : Instruction(std::move(w.condition), false) {}  // NOLINT
  Instruction(WaitWhile w) : Instruction(std::move(w.condition), true) {}  // NOLINT
  Instruction(Routine r) noexcept  // NOLINT
      : kind_(WaitKind::Routine), payload_(reinterpret_cast<std::uintptr_t>(std::exchange(r.handle_, nullptr).address())) {}
  Instruction(RoutineHandle h) noexcept  // NOLINT
      : kind_(WaitKind::Handle), payload_(std::bit_cast<std::uint64_t>(h.id_)) {}
  template <class W, class D = std::decay_t<W>,
            class = std::enable_if_t<std::is_base_of_v<CustomYieldInstruction, D>>>
  Instruction(W&& wait)  // NOLINT: a custom wait, kept by value
      : Instruction(WaitCondition([w = D(std::forward<W>(wait))]() mutable { return !w.keepWaiting(); }), false) {}
  template <class D, class = std::enable_if_t<std::is_base_of_v<CustomYieldInstruction, D>>>
  Instruction(std::shared_ptr<D> wait)  // NOLINT: a custom wait the caller keeps an eye on
      : Instruction(WaitCondition([w = std::move(wait)] { return w == nullptr || !w->keepWaiting(); }), false) {}

  Instruction(Instruction&& other) noexcept { Take(other); }
  Instruction& operator=(Instruction&& other) noexcept {
    if (this != &other) {
      Clear();
      Take(other);
    }
    return *this;
  }
  Instruction(const Instruction&) = delete;
  Instruction& operator=(const Instruction&) = delete;
  ~Instruction() { Clear(); }

  [[nodiscard]] WaitKind kind() const noexcept { return kind_; }
  // Seconds of scaled time (Seconds) or of real time (RealtimeSeconds); 0 for other kinds.
  [[nodiscard]] double seconds() const noexcept {
    return kind_ == WaitKind::Seconds || kind_ == WaitKind::RealtimeSeconds ? std::bit_cast<double>(payload_) : 0.0;
  }
  [[nodiscard]] RoutineHandle handle() const noexcept {
    if (kind_ != WaitKind::Handle) return {};
    return RoutineHandle(std::bit_cast<SlotId>(payload_));
  }
  // For a condition wait: whether it lets the routine go on now. A missing condition does.
  [[nodiscard]] bool ConditionMet() {
    if (kind_ != WaitKind::Condition || box_ == nullptr || !box_->condition) return true;
    return box_->condition() != box_->negated;
  }
  // For a nested-routine wait: the nested routine's frame, still owned by this instruction.
  [[nodiscard]] Routine::Handle NestedFrame() const noexcept {
    return kind_ == WaitKind::Routine ? Routine::Handle::from_address(Frame()) : Routine::Handle{};
  }

  // Back to one frame, freeing whatever the instruction held. Inline, since a wait of one frame,
  // the common one, holds nothing and costs one test.
  void Clear() noexcept {
    if (kind_ != WaitKind::NextFrame) [[unlikely]]
      ClearHeld();
  }

 private:
  friend struct Routine::promise_type;
  friend class Routine;
  friend class RoutineScheduler;

  [[nodiscard]] void* Frame() const noexcept { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(payload_)); }
  Instruction(WaitCondition condition, bool negated) : kind_(WaitKind::Condition) {
    box_ = detail::AcquireConditionBox();
    box_->condition = std::move(condition);
    box_->negated = negated;
  }
  // Moves `other` here, leaving it one frame that holds nothing; this one holds nothing before.
  void Take(Instruction& other) noexcept {
    kind_ = std::exchange(other.kind_, WaitKind::NextFrame);
    if (kind_ == WaitKind::Failed) {
      new (&error_) std::exception_ptr(std::move(other.error_));
      other.error_.~exception_ptr();
    } else if (kind_ == WaitKind::Condition) {
      box_ = other.box_;
    } else {
      payload_ = other.payload_;
    }
    other.payload_ = 0;
  }
  void ClearHeld() noexcept;
  // For the promise: the step threw `error`.
  void Fail(std::exception_ptr error) noexcept {
    Clear();
    new (&error_) std::exception_ptr(std::move(error));
    kind_ = WaitKind::Failed;
  }
  // For whoever resumed a Failed frame: the exception, leaving one frame that holds nothing.
  [[nodiscard]] std::exception_ptr TakeError() noexcept {
    std::exception_ptr error = std::move(error_);
    Clear();
    return error;
  }

  WaitKind kind_ = WaitKind::NextFrame;
  // What the wait holds, by kind; one word, so that the promise and the frame stay small.
  union {
    // Seconds (a double's bits), a handle, or a nested frame's address. Always 0 for NextFrame,
    // so that a frame wait holds nothing to free.
    std::uint64_t payload_ = 0;
    detail::ConditionBox* box_;  // Condition
    std::exception_ptr error_;   // Failed
  };
};
static_assert(sizeof(std::exception_ptr) == sizeof(std::uint64_t), "an exception shares the payload's word");
static_assert(sizeof(Instruction) == 16, "an instruction is a kind and one word of what it holds");

struct Routine::promise_type {
#if defined(__cpp_lib_source_location) && !defined(__clang__)
  explicit promise_type(std::source_location where = std::source_location::current()) noexcept
      : signature(where.function_name()) {}
#else
  explicit promise_type(const char* function = __builtin_FUNCTION()) noexcept : signature(function) {}
#endif

  static void* operator new(std::size_t bytes) { return detail::AllocateFrame(bytes); }
  static void operator delete(void* frame, std::size_t bytes) noexcept { detail::FreeFrame(frame, bytes); }

  Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void unhandled_exception() noexcept { current.Fail(std::current_exception()); }

  // Whoever resumes a frame clears its last wait first, so the wait of one frame, the common
  // one, writes nothing here.
  std::suspend_always yield_value(std::nullptr_t) noexcept { return {}; }
  std::suspend_always yield_value(WaitForNextFrame) noexcept { return {}; }
  template <class W>
  std::suspend_always yield_value(W&& wait) {
    current = Instruction(std::forward<W>(wait));
    return {};
  }

  // Kept small on purpose: the frame's resume pointers and this promise (all the scheduler reads
  // and writes for a step) fit one cache line.
  Instruction current;
  const char* signature;

 private:
  friend class RoutineScheduler;
  // The scheduler's record of a frame it runs, kept here so that a step touches nothing but the
  // frame: the slot of its task in the scheduler's table, and where it is.
  std::uint32_t task_ = 0;
  std::uint32_t schedule_ = 0;  // see RoutineScheduler::Schedule
};
static_assert(sizeof(Routine::promise_type) + 2 * sizeof(void*) <= 64,
              "a frame's resume pointers and its promise fit one cache line");

inline bool Routine::Done() const noexcept { return handle_ == nullptr || handle_.done(); }

inline void Routine::Reset() noexcept {
  if (handle_ != nullptr) std::exchange(handle_, nullptr).destroy();
}

inline const char* Routine::Signature() const noexcept {
  return handle_ != nullptr ? handle_.promise().signature : "";
}

}  // namespace engine
