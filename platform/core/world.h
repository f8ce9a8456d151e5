#pragma once
// World: owns the game objects of the running scenes and runs the frame.
//
// Order within one frame (Step):
//   1. input (modules)
//   2. fixed steps from the scaled time accumulated: FixedUpdate, physics (modules), routines
//      waiting for a fixed step (modules)
//   3. pending Starts
//   4. Update
//   5. routines waiting for a frame, for seconds or for a condition (modules)
//   6. tweens (modules)
//   7. LateUpdate
//   8. render (modules)
//   9. routines waiting for the end of the frame (modules)
//  10. destroys, then a scene load that was asked for during the frame
// Hooks that throw are written to the log as exception entries; the frame goes on.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/time.h"

namespace engine {

enum class Phase { Input, Physics, FixedRoutines, Routines, Tweens, Render, EndOfFrame };

class World;

// A platform service that lives with one world and takes part in its frame (routines, physics,
// tweens, input, rendering). Made on first use through World::Module<T>(), destroyed after every
// object of the world.
class WorldModule {
 public:
  virtual ~WorldModule() = default;
  virtual void OnPhase(Phase /*phase*/) {}
  // The component's object is no longer active in the hierarchy.
  virtual void OnComponentDeactivated(Component& /*component*/) {}
  // The component is about to be deleted (its OnDestroy follows).
  virtual void OnComponentDestroyed(Component& /*component*/) {}
};

class World {
 public:
  // Built on the process clock unless given another one; the newest world becomes current.
  World();
  explicit World(Clock& clock);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world that static services (singletons, the routine host) use; the newest live one
  // unless set otherwise.
  [[nodiscard]] static World* Current();
  static void SetCurrent(World* world);

  [[nodiscard]] Time& time() { return time_; }
  [[nodiscard]] const Time& time() const { return time_; }
  [[nodiscard]] Clock& clock() const { return *clock_; }

  // Runs one frame.
  void Step();
  [[nodiscard]] bool InFrame() const { return stepping_; }

  // A new active root object in the active scene, with a Transform, or with a subtype of
  // Transform given as TransformT (the UI's rect transform).
  template <class TransformT = Transform>
  GameObject& CreateGameObject(std::string name = "GameObject") {
    static_assert(std::is_base_of_v<Transform, TransformT>, "the transform type must derive from Transform");
    return AddObject(std::make_unique<GameObject>(GameObject::Key{}, *this, std::move(name),
                                                  std::make_unique<TransformT>()));
  }
  // The same with a transform made by the caller (templates choose the type at run time).
  GameObject& CreateGameObject(std::string name, std::unique_ptr<Transform> transform) {
    if (transform == nullptr) transform = std::make_unique<Transform>();
    return AddObject(std::make_unique<GameObject>(GameObject::Key{}, *this, std::move(name), std::move(transform)));
  }

  // While a batch is open, components added to active objects wait for their Awake and OnEnable
  // until the outermost batch closes; then they get them in the order they were added. This is
  // how a whole tree is built before any of its components runs, so that one component's Awake
  // can find the others. Use AwakeBatch rather than the pair.
  void BeginAwakeBatch() { ++awakeBatchDepth_; }
  void EndAwakeBatch();

  // Takes effect at the end of the frame (or of the next frame, when called between frames).
  // Destroying an object destroys its children. A transform can't be destroyed on its own.
  void Destroy(Object* object);
  // Destroys at once, hooks included. Not for use inside the object's own hooks.
  void DestroyImmediate(Object* object);
  // The root object survives scene loads.
  void DontDestroyOnLoad(GameObject& object);

  // Components on objects active in the hierarchy (enabled or not), in the order they were
  // added; includeInactive widens the search to every object. Components being destroyed are
  // left out.
  template <class T>
  [[nodiscard]] T* FindObjectOfType(bool includeInactive = false) const {
    for (Component* c : components_)
      if (c != nullptr && Matches(*c, includeInactive))
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  template <class T>
  [[nodiscard]] std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Component* c : components_)
      if (c != nullptr && Matches(*c, includeInactive))
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  // Active objects only.
  [[nodiscard]] GameObject* FindWithTag(std::string_view tag) const;
  [[nodiscard]] std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  [[nodiscard]] GameObject* Find(std::string_view name) const;
  [[nodiscard]] std::vector<GameObject*> RootObjects() const;
  [[nodiscard]] std::size_t ObjectCount() const { return liveObjects_; }

  // Scenes: a scene is built by a function registered under its name. Loading destroys every
  // object that is not persistent and builds the scene; during a frame it happens at its end.
  void RegisterScene(std::string name, std::function<void(World&)> build);
  // False (with an error entry) for a scene that is not registered.
  bool LoadScene(std::string_view name);
  [[nodiscard]] const std::string& ActiveSceneName() const { return activeScene_; }

  // Application events, delivered at once to the components of active objects.
  void SendApplicationPause(bool paused);
  void SendApplicationFocus(bool focused);
  void SendApplicationQuit();
  [[nodiscard]] bool QuitRequested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }

  template <class T>
  T& Module() {
    const std::size_t id = ModuleId<T>();
    if (id >= modulesById_.size()) modulesById_.resize(id + 1, nullptr);
    if (modulesById_[id] == nullptr) {
      auto module = std::make_unique<T>(*this);
      modulesById_[id] = module.get();
      modules_.push_back(std::move(module));
    }
    return *static_cast<T*>(modulesById_[id]);
  }
  template <class T>
  [[nodiscard]] T* FindModule() const {
    const std::size_t id = ModuleId<T>();
    return id < modulesById_.size() ? static_cast<T*>(modulesById_[id]) : nullptr;
  }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;

  GameObject& AddObject(std::unique_ptr<GameObject> object);
  static bool Matches(const Component& c, bool includeInactive);
  static std::size_t NextModuleId();
  template <class T>
  static std::size_t ModuleId() {
    static const std::size_t id = NextModuleId();
    return id;
  }

  void Register(Component& component);
  void QueueStart(Component& component);
  void RunPhase(Phase phase);
  void RunFixedSteps();
  void RunPendingStarts();
  void RunDestroys();
  void DestroyNow(Object& object);
  void DestroyObjectNow(GameObject& object);
  void DestroyComponentNow(Component& component);
  void LoadSceneNow(const std::string& name);
  void Compact();

  // Hook delivery with exceptions written to the log.
  template <class F>
  static void Call(F&& f);
  void DeliverEnable(Component& c);
  void DeliverDisable(Component& c);
  void DeliverAwake(Component& c);

  Clock* clock_;
  Time time_;
  World* previousCurrent_;
  std::vector<std::unique_ptr<GameObject>> objects_;  // creation order; nulls until compaction
  std::vector<Component*> components_;                // creation order; nulls until compaction
  std::size_t liveObjects_ = 0;
  std::vector<ObjectId> pendingStarts_;
  std::vector<ObjectId> destroyQueue_;
  std::vector<std::unique_ptr<WorldModule>> modules_;
  std::vector<WorldModule*> modulesById_;
  std::map<std::string, std::function<void(World&)>, std::less<>> scenes_;
  std::string activeScene_;
  std::string pendingScene_;
  bool scenePending_ = false;
  bool stepping_ = false;
  bool quitRequested_ = false;
  bool needsCompaction_ = false;
  int awakeBatchDepth_ = 0;
  std::vector<ObjectId> pendingAwakes_;
};

class AwakeBatch {
 public:
  explicit AwakeBatch(World& world) : world_(world) { world_.BeginAwakeBatch(); }
  ~AwakeBatch() { world_.EndAwakeBatch(); }
  AwakeBatch(const AwakeBatch&) = delete;
  AwakeBatch& operator=(const AwakeBatch&) = delete;

 private:
  World& world_;
};

// Shorthands for the world an object lives in.
void Destroy(Object* object);
void Destroy(Object& object);

}  // namespace engine
