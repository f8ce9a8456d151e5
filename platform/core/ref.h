#pragma once
// Ref<T>: a handle to a world object that reads as absent (nullptr, false) once the object has
// been destroyed. Holding a Ref never keeps an object alive.

#include <cstddef>
#include <type_traits>

#include "platform/core/object.h"

namespace engine {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Ref(T* object) : id_(object != nullptr ? static_cast<const Object*>(object)->Id() : ObjectId{}) {}  // NOLINT
  Ref(T& object) : id_(static_cast<const Object&>(object).Id()) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}  // NOLINT

  [[nodiscard]] T* Get() const {
    Object* object = Object::Resolve(id_);
    return object != nullptr ? static_cast<T*>(object) : nullptr;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  [[nodiscard]] explicit operator bool() const { return Get() != nullptr; }
  [[nodiscard]] ObjectId Id() const { return id_; }
  void Reset() { id_ = {}; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }
  friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

 private:
  ObjectId id_;
};

}  // namespace engine
