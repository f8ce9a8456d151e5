#pragma once
// Object: the base of everything the world owns (game objects and components). Each object holds
// an id of the process-wide object pool (a slot index and a generation, see handle.h); the slot is
// freed when the object is deleted, so an id, and every Ref made from it, reads as absent from then on.

#include <cstdint>

#include "platform/core/handle.h"

namespace engine {

using ObjectId = SlotId;

class Object {
 public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  [[nodiscard]] ObjectId Id() const { return id_; }
  // A number unique among live objects, stable for the object's life.
  [[nodiscard]] std::uint64_t InstanceId() const {
    return (static_cast<std::uint64_t>(id_.generation) << 32) | id_.index;
  }

  // The live object behind an id, or nullptr once it has been deleted.
  [[nodiscard]] static Object* Resolve(ObjectId id);
  // Objects alive in the process (for leak checks in tests).
  [[nodiscard]] static std::uint32_t LiveCount();

 protected:
  Object();

 private:
  ObjectId id_;
};

}  // namespace engine
