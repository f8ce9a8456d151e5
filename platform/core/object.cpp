#include "platform/core/object.h"

#include <vector>

namespace engine {
namespace {

// Objects are made and deleted on the main thread only.
struct Registry {
  SlotPool pool;
  std::vector<Object*> objects;  // indexed by slot
};

Registry& Slots() {
  static Registry registry;
  return registry;
}

}  // namespace

Object::Object() {
  Registry& r = Slots();
  id_ = r.pool.Acquire();
  if (id_.index >= r.objects.size()) r.objects.resize(id_.index + 1, nullptr);
  r.objects[id_.index] = this;
}

Object::~Object() {
  Registry& r = Slots();
  r.objects[id_.index] = nullptr;
  r.pool.ReleaseIndex(id_.index);
}

Object* Object::Resolve(ObjectId id) {
  const Registry& r = Slots();
  return r.pool.Alive(id) ? r.objects[id.index] : nullptr;
}

std::uint32_t Object::LiveCount() { return Slots().pool.LiveCount(); }

}  // namespace engine
