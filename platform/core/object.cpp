#include "platform/core/object.h"

#include <vector>

namespace engine {
namespace {

struct Slot {
  Object* object = nullptr;
  std::uint32_t generation = 1;
};

// Slot 0 is never handed out, so a zero id is always none. Objects are made and deleted on the
// main thread only.
struct Registry {
  std::vector<Slot> slots{Slot{}};
  std::vector<std::uint32_t> free;
  std::uint32_t live = 0;
};

Registry& Slots() {
  static Registry registry;
  return registry;
}

}  // namespace

Object::Object() {
  Registry& r = Slots();
  std::uint32_t index;
  if (!r.free.empty()) {
    index = r.free.back();
    r.free.pop_back();
  } else {
    index = static_cast<std::uint32_t>(r.slots.size());
    r.slots.push_back(Slot{});
  }
  r.slots[index].object = this;
  id_ = ObjectId{index, r.slots[index].generation};
  ++r.live;
}

Object::~Object() {
  Registry& r = Slots();
  Slot& slot = r.slots[id_.index];
  slot.object = nullptr;
  if (++slot.generation == 0) slot.generation = 1;
  r.free.push_back(id_.index);
  --r.live;
}

Object* Object::Resolve(ObjectId id) {
  const Registry& r = Slots();
  if (id.index == 0 || id.index >= r.slots.size()) return nullptr;
  const Slot& slot = r.slots[id.index];
  return slot.generation == id.generation ? slot.object : nullptr;
}

std::uint32_t Object::LiveCount() { return Slots().live; }

}  // namespace engine
