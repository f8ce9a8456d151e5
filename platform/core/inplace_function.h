/*
 * Erases a callable's type by pairing a raw buffer with a pointer to a static table of three
 * functions: invoke, move and destroy. The converting constructor picks the table for inline or
 * heap storage, and every later call, move or reset goes through it without knowing the type. A
 * null table pointer means empty, and then the buffer's bytes mean nothing.
 */
#pragma once
// InplaceFunction<R(Args...), N>: a move-only callable that keeps callables of up to N bytes
// inside itself and only larger ones on the heap. Used where a callable is stored on a hot path
// (a routine's wait condition) and must not allocate.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

template <class Signature, std::size_t Capacity = 48>
class InplaceFunction;

template <class R, class... Args, std::size_t Capacity>
class InplaceFunction<R(Args...), Capacity> {
 public:
  InplaceFunction() noexcept = default;
  InplaceFunction(std::nullptr_t) noexcept {}

  // Excluding InplaceFunction itself leaves moves to the move constructor instead of wrapping one
  // wrapper in another.
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InplaceFunction> && std::is_invocable_r_v<R, D&, Args...>>>
  InplaceFunction(F&& f) {  // NOLINT(google-explicit-constructor)
    // Null function and member pointers give an empty wrapper. Other callables aren't checked, so
    // an empty std::function is stored and this tests true.
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D>) {
      if (f == nullptr) return;
    }
    // A type whose move may throw goes to the heap, because Move is noexcept. With 48 bytes, a
    // lambda capturing six 8-byte pointers fits inline; seven do not.
    if constexpr (sizeof(D) <= Capacity && alignof(D) <= alignof(std::max_align_t) &&
                  std::is_nothrow_move_constructible_v<D>) {
      ::new (static_cast<void*>(buffer_)) D(std::forward<F>(f));
      ops_ = &InlineOps<D>::table;
    } else {
      *reinterpret_cast<D**>(buffer_) = new D(std::forward<F>(f));
      ops_ = &HeapOps<D>::table;
    }
  }

  InplaceFunction(InplaceFunction&& other) noexcept { MoveFrom(other); }
  InplaceFunction& operator=(InplaceFunction&& other) noexcept {
    if (this != &other) {
      Reset();
      MoveFrom(other);
    }
    return *this;
  }
  InplaceFunction& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }
  InplaceFunction(const InplaceFunction&) = delete;
  InplaceFunction& operator=(const InplaceFunction&) = delete;
  ~InplaceFunction() { Reset(); }

  [[nodiscard]] explicit operator bool() const noexcept { return ops_ != nullptr; }

  // Must not be called while empty: ops_ is dereferenced unchecked.
  R operator()(Args... args) { return ops_->invoke(buffer_, std::forward<Args>(args)...); }

  void Reset() noexcept {
    if (ops_ != nullptr) {
      ops_->destroy(buffer_);
      ops_ = nullptr;
    }
  }

 private:
  struct Ops {
    R (*invoke)(void*, Args&&...);
    void (*move)(void* from, void* to) noexcept;
    void (*destroy)(void*) noexcept;
  };

  template <class D>
  struct InlineOps {
    static R Invoke(void* p, Args&&... args) { return (*static_cast<D*>(p))(std::forward<Args>(args)...); }
    // Ends the source object's life too, so MoveFrom must clear the source's ops_ or it would be
    // destroyed twice.
    static void Move(void* from, void* to) noexcept {
      ::new (to) D(std::move(*static_cast<D*>(from)));
      static_cast<D*>(from)->~D();
    }
    static void Destroy(void* p) noexcept { static_cast<D*>(p)->~D(); }
    static constexpr Ops table{&Invoke, &Move, &Destroy};
  };

  template <class D>
  struct HeapOps {
    static R Invoke(void* p, Args&&... args) { return (**static_cast<D**>(p))(std::forward<Args>(args)...); }
    // Only the pointer changes hands; the callable stays at its address.
    static void Move(void* from, void* to) noexcept { *static_cast<D**>(to) = *static_cast<D**>(from); }
    static void Destroy(void* p) noexcept { delete *static_cast<D**>(p); }
    static constexpr Ops table{&Invoke, &Move, &Destroy};
  };

  // Expects this wrapper to be empty, since it overwrites the buffer without destroying anything.
  void MoveFrom(InplaceFunction& other) noexcept {
    if (other.ops_ != nullptr) {
      other.ops_->move(other.buffer_, buffer_);
      ops_ = std::exchange(other.ops_, nullptr);
    }
  }

  alignas(std::max_align_t) unsigned char buffer_[Capacity];
  const Ops* ops_ = nullptr;
};

}  // namespace engine
