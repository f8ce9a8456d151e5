#pragma once
// AnimModule: moves the world's enabled animators and particle systems once a frame, in the tween
// phase: after Update and the routines, so what they set this frame shows at once, and before
// LateUpdate, so cameras and late logic see the new poses. Made on first use by the components.

#include <cstddef>
#include <vector>

#include "platform/core/world.h"

namespace engine {

class Animator;
class ParticleSystem;

class AnimModule final : public WorldModule {
 public:
  explicit AnimModule(World& world) : world_(world) {}
  void OnPhase(Phase phase) override;

 private:
  friend class Animator;
  friend class ParticleSystem;

  // Lists of the enabled ones; each component keeps its slot so removal is constant time.
  template <class T>
  static void Add(std::vector<T*>& list, T& item) {
    item.moduleSlot_ = list.size();
    list.push_back(&item);
  }
  template <class T>
  static void Remove(std::vector<T*>& list, T& item) {
    const std::size_t slot = item.moduleSlot_;
    if (slot >= list.size() || list[slot] != &item) return;
    list[slot] = list.back();
    list[slot]->moduleSlot_ = slot;
    list.pop_back();
    item.moduleSlot_ = static_cast<std::size_t>(-1);
  }

  World& world_;
  std::vector<Animator*> animators_;
  std::vector<ParticleSystem*> particleSystems_;
};

}  // namespace engine
