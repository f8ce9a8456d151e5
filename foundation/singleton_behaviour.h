#pragma once
// SingletonBehaviour<T>: base of the scene components of which exactly one may exist. Instance
// finds the one in the scene on first use and runs its one-time OnAwake; a second one destroys
// its own object when it is created.

#include <string>

#include "platform/core/log.h"
#include "platform/core/ref.h"
#include "platform/core/type_name.h"
#include "platform/core/world.h"

namespace TovanUtils {

template <class T>
class SingletonBehaviour : public engine::Component {
 public:
  // The single instance, searched for (and set up) when none is stored or the stored one was
  // destroyed. Null, with an error entry, when the scene has none.
  [[nodiscard]] static T* Instance() {
    if (_instance.Get() == nullptr) {
      T* found = Search();
      _instance = found;
      if (found != nullptr) {
        static_cast<SingletonBehaviour*>(found)->OnAwake();
      } else {
        ReportMissing();
      }
    }
    return _instance.Get();
  }
  // Replaces the stored instance, nothing more.
  static void SetInstance(T* instance) { _instance = instance; }

 protected:
  // The subclass's one-time set-up, run once for the instance that becomes the single one.
  virtual void OnAwake() = 0;

  void Awake() final {
    T* instance = Instance();
    if (instance == nullptr) {
      T* found = Search();
      _instance = found;
      if (found != nullptr) {
        OnAwake();
      } else {
        ReportMissing();
      }
      return;
    }
    if (instance != static_cast<T*>(this)) engine::Destroy(&gameObject());
  }

 private:
  static T* Search() {
    engine::World* world = engine::World::Current();
    return world != nullptr ? world->FindObjectOfType<T>() : nullptr;
  }
  static void ReportMissing() {
    engine::Log::Error("An instance of " + engine::TypeName<T>() + " is needed in the scene, but there is none.");
  }

  static inline engine::Ref<T> _instance;
};

}  // namespace TovanUtils
