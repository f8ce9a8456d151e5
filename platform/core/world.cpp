/*
 * Owns the game objects, delivers their component hooks and runs the frame loop. A new component
 * passes through Awake, OnEnable and a queued Start before it gets updates. Destroy requests and
 * scene loads made during a frame wait until its end, while DestroyImmediate acts at once. The
 * queues hold ids rather than pointers, so an entry whose object has gone resolves to null and is
 * skipped. Destruction leaves null slots in objects_ and components_, which Compact closes up
 * between frames.
 */
#include "platform/core/world.h"

#include <algorithm>
#include <exception>

#include "platform/core/log.h"

namespace engine {
namespace {

World* g_current = nullptr;

}  // namespace

// Logs and swallows whatever a hook throws, so one failing hook neither skips the others nor
// leaves a frame half done with stepping_ still set.
template <class F>
void World::Call(F&& f) {
  try {
    f();
  } catch (...) {
    Log::Exception(std::current_exception());
  }
}

World::World() : World(Clock::Process()) {}

// Worlds nest: the previous current world is remembered before this one takes its place, and the
// destructor puts it back if this one is still current.
World::World(Clock& clock) : clock_(&clock), time_(clock), previousCurrent_(g_current) { g_current = this; }

World::~World() {
  // Every object goes, with its hooks, before the modules that serve them. Hooks may make new
  // objects; they go too, for a bounded number of rounds.
  for (int round = 0; round < 8 && liveObjects_ > 0; ++round) {
    // Indexed, because hooks may add objects and reallocate the vector. Only roots are picked, as
    // each takes its subtree with it.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      GameObject* object = objects_[i].get();
      if (object != nullptr && object->transform().parent() == nullptr && !object->destroying_)
        DestroyObjectNow(*object);
    }
    // Compact does nothing while stepping_ is set.
    stepping_ = false;
    Compact();
  }
  // Objects left after the last round are freed here without hooks, while the modules still exist.
  objects_.clear();
  components_.clear();
  modules_.clear();
  if (g_current == this) g_current = previousCurrent_;
}

World* World::Current() { return g_current; }
void World::SetCurrent(World* world) { g_current = world; }

std::size_t World::NextModuleId() {
  // Shared by all worlds, so ids don't restart in each one.
  static std::size_t next = 0;
  return next++;
}

// Looks at the game object's activity only; a disabled component on an active object still
// matches.
bool World::Matches(const Component& c, bool includeInactive) {
  return !c.destroying_ && (includeInactive || c.gameObject_->activeInHierarchy());
}

GameObject& World::AddObject(std::unique_ptr<GameObject> object) {
  GameObject& g = *object;
  // worldIndex_ must equal the slot in objects_, because destruction finds the owning pointer
  // through it.
  g.worldIndex_ = objects_.size();
  objects_.push_back(std::move(object));
  ++liveObjects_;
  // The transform is registered before its hooks run, and Awake comes first because DeliverEnable
  // ignores a component that hasn't awoken.
  Register(g.transform());
  DeliverAwake(g.transform());
  DeliverEnable(g.transform());
  return g;
}

void World::Register(Component& component) {
  component.worldIndex_ = components_.size();
  components_.push_back(&component);
}

void World::DeliverAwake(Component& c) {
  if (c.awoken_ || c.destroying_) return;
  // While a batch is open, Awake is only queued, once per component, and EndAwakeBatch delivers
  // it.
  if (awakeBatchDepth_ > 0) {
    if (!c.awakeQueued_) {
      c.awakeQueued_ = true;
      pendingAwakes_.push_back(c.Id());
    }
    return;
  }
  // Set before the call, so that a nested delivery from inside Awake does nothing.
  c.awoken_ = true;
  Call([&] { c.Awake(); });
}

void World::EndAwakeBatch() {
  // Batches nest: at depth 2 the first end only lowers the count and the second delivers. An end
  // with no open batch is ignored.
  if (awakeBatchDepth_ == 0 || --awakeBatchDepth_ > 0) return;
  // Awakes may add components; they are served at once, since no batch is open any more.
  std::vector<ObjectId> pending;
  // Swapped out because an Awake may open a batch of its own and append to pendingAwakes_ during
  // the loop.
  pending.swap(pendingAwakes_);
  for (ObjectId id : pending) {
    auto* c = static_cast<Component*>(Object::Resolve(id));
    if (c == nullptr) continue;
    c->awakeQueued_ = false;
    if (c->destroying_ || !c->gameObject_->activeInHierarchy()) continue;  // served on activation
    DeliverAwake(*c);
    // Checked again, since Awake may have disabled the component or deactivated its object.
    if (c->enabled_ && c->gameObject_->activeInHierarchy()) DeliverEnable(*c);
  }
}

void World::DeliverEnable(Component& c) {
  if (c.onEnableDelivered_ || c.destroying_ || !c.awoken_) return;
  c.onEnableDelivered_ = true;
  Call([&] { c.OnEnable(); });
  // Start is queued only until it has run once; enabling the component again later doesn't repeat
  // it.
  if (!c.started_ && !c.startQueued_) QueueStart(c);
}

void World::DeliverDisable(Component& c) {
  // OnDisable is delivered only to a component that has had a matching OnEnable.
  if (!c.onEnableDelivered_) return;
  c.onEnableDelivered_ = false;
  Call([&] { c.OnDisable(); });
}

void World::QueueStart(Component& component) {
  component.startQueued_ = true;
  pendingStarts_.push_back(component.Id());
}

void World::Step() {
  if (stepping_) {
    Log::Error("World: Step was called during a frame; the call is ignored");
    return;
  }
  stepping_ = true;

  const double now = clock_->MonotonicSeconds();
  // A clock that reads earlier than last frame counts as no time passed.
  const double raw = std::max(0.0, now - time_.lastFrameSeconds_);
  time_.lastFrameSeconds_ = now;
  time_.unscaledDeltaTime_ = raw;
  time_.unscaledTime_ += raw;
  // The cap applies before the scale: a raw 0.5 s with a cap of 1/3 and a scale of 2 gives about
  // 0.667, while the unscaled delta stays 0.5.
  time_.deltaTime_ = std::min(raw, time_.maximumDeltaTime_) * time_.timeScale_;
  time_.time_ += time_.deltaTime_;
  ++time_.frameCount_;

  RunPhase(Phase::Input);
  RunFixedSteps();
  RunPendingStarts();
  // Indexed, since hooks may append components, and null slots are those destroyed this frame. One
  // added here hasn't started, so its first Update comes next frame.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c != nullptr && !c->noUpdate_ && c->started_ && c->isActiveAndEnabled()) Call([&] { c->Update(); });
  }
  RunPhase(Phase::Routines);
  RunPhase(Phase::Tweens);
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c != nullptr && !c->noLateUpdate_ && c->started_ && c->isActiveAndEnabled()) Call([&] { c->LateUpdate(); });
  }
  RunPhase(Phase::Render);
  RunPhase(Phase::EndOfFrame);
  RunDestroys();
  if (scenePending_) {
    // Cleared before loading. stepping_ is still set, so a LoadScene call from the scene's own
    // build waits for the end of the next frame.
    scenePending_ = false;
    LoadSceneNow(pendingScene_);
  }
  stepping_ = false;
  Compact();
}

void World::RunPhase(Phase phase) {
  // Indexed: a module may be made while another one runs.
  for (std::size_t i = 0; i < modules_.size(); ++i) modules_[i]->OnPhase(phase);
}

void World::RunFixedSteps() {
  // Read once, so a change made by a FixedUpdate alters the step size from the next frame on.
  const double step = time_.fixedDeltaTime_;
  // A little slack, so that frames summing to a whole step do not miss it by rounding.
  while (time_.fixedTime_ + step <= time_.time_ + 1e-9) {
    // With a step of 0.02 and frames of 0.05, the first frame runs steps at 0.02 and 0.04, and the
    // second at 0.06, 0.08 and 0.10. At time scale 0, time_ stands still and no new steps come
    // due.
    time_.fixedTime_ += step;
    // Makes DeltaTime and Now report the step's values while hooks and physics run.
    time_.inFixedStep_ = true;
    for (std::size_t i = 0; i < components_.size(); ++i) {
      Component* c = components_[i];
      if (c != nullptr && !c->noFixedUpdate_ && c->started_ && c->isActiveAndEnabled()) Call([&] { c->FixedUpdate(); });
    }
    RunPhase(Phase::Physics);
    RunPhase(Phase::FixedRoutines);
    time_.inFixedStep_ = false;
  }
}

void World::RunPendingStarts() {
  // Starts may enable more components; they start in this same pass.
  while (!pendingStarts_.empty()) {
    std::vector<ObjectId> batch;
    batch.swap(pendingStarts_);
    for (ObjectId id : batch) {
      auto* c = static_cast<Component*>(Object::Resolve(id));
      if (c == nullptr || c->started_) continue;
      // Cleared even when the component is inactive, otherwise DeliverEnable would not queue it
      // again.
      c->startQueued_ = false;
      if (!c->isActiveAndEnabled()) continue;  // queued again when it is next enabled
      c->started_ = true;
      Call([&] { c->Start(); });
    }
  }
}

void World::Destroy(Object* object) {
  if (object == nullptr) return;
  if (auto* g = dynamic_cast<GameObject*>(object)) {
    // A repeated request is dropped, so an object is queued at most once.
    if (g->destroyQueued_ || g->destroying_) return;
    g->destroyQueued_ = true;
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    if (dynamic_cast<Transform*>(c) != nullptr) {
      Log::Error("World: a Transform can't be destroyed on its own; destroy its game object ('" + c->name() + "')");
      return;
    }
    if (c->destroyQueued_ || c->destroying_) return;
    c->destroyQueued_ = true;
  }
  destroyQueue_.push_back(object->Id());
}

void World::DestroyImmediate(Object* object) {
  if (object == nullptr) return;
  if (auto* c = dynamic_cast<Component*>(object); c != nullptr && dynamic_cast<Transform*>(c) != nullptr) {
    Log::Error("World: a Transform can't be destroyed on its own; destroy its game object ('" + c->name() + "')");
    return;
  }
  // Runs the hooks and frees the object before returning, so the caller's pointer is dangling
  // afterwards.
  DestroyNow(*object);
  Compact();  // only between frames; during one the end of the frame compacts
}

void World::RunDestroys() {
  // Destroys asked for by OnDestroy hooks are carried out in this same pass.
  while (!destroyQueue_.empty()) {
    std::vector<ObjectId> batch;
    // Hooks append to destroyQueue_, so the loop works on a separate batch. A component whose
    // object went earlier in the batch no longer resolves.
    batch.swap(destroyQueue_);
    for (ObjectId id : batch)
      if (Object* object = Object::Resolve(id)) DestroyNow(*object);
  }
}

void World::DestroyNow(Object& object) {
  if (auto* g = dynamic_cast<GameObject*>(&object)) {
    if (!g->destroying_) DestroyObjectNow(*g);
  } else if (auto* c = dynamic_cast<Component*>(&object)) {
    if (!c->destroying_) DestroyComponentNow(*c);
  }
}

void World::DestroyObjectNow(GameObject& root) {
  // The subtree, parents before children.
  std::vector<GameObject*> subtree;
  root.VisitSubtree(true, [&](const GameObject& g) {
    subtree.push_back(const_cast<GameObject*>(&g));
    return true;
  });
  // The whole subtree is marked before any hook runs, so a hook that destroys one of these objects
  // again has no effect.
  for (GameObject* g : subtree) g->destroying_ = true;
  for (GameObject* g : subtree)
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      // OnDisable reaches the whole subtree before the first OnDestroy, and modules hear of each
      // component while it still exists.
      DeliverDisable(c);
      c.destroying_ = true;
      for (std::size_t m = 0; m < modules_.size(); ++m) modules_[m]->OnComponentDestroyed(c);
    }
  for (GameObject* g : subtree) {
    g->activeInHierarchy_ = false;
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      // A component that never awoke gets no OnDestroy either.
      if (c.awoken_) Call([&] { c.OnDestroy(); });
    }
  }
  // Components added by OnDestroy hooks are marked too, and go with the rest.
  for (GameObject* g : subtree)
    for (auto& c : g->components_) c->destroying_ = true;

  // Only the root needs unlinking from a surviving parent; links inside the subtree go with it.
  if (Transform* parent = root.transform().parent()) {
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &root.transform()), siblings.end());
    root.transform().parent_ = nullptr;
  }
  // Children first, so nothing points at a deleted parent.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    GameObject* g = *it;
    // Slots are emptied before the components are freed, so loops over components_ meet null
    // rather than a dangling pointer.
    for (auto& c : g->components_) components_[c->worldIndex_] = nullptr;
    g->components_.clear();
    // Moved out first, so the slot in objects_ is already null while the object's destructor runs.
    std::unique_ptr<GameObject> owned = std::move(objects_[g->worldIndex_]);
    --liveObjects_;
    owned.reset();
  }
  needsCompaction_ = true;
}

void World::DestroyComponentNow(Component& c) {
  GameObject& g = *c.gameObject_;
  DeliverDisable(c);
  c.destroying_ = true;
  for (std::size_t m = 0; m < modules_.size(); ++m) modules_[m]->OnComponentDestroyed(c);
  if (c.awoken_) Call([&] { c.OnDestroy(); });
  // Must come before the erase below, which frees the component and leaves c dangling.
  components_[c.worldIndex_] = nullptr;
  auto it = std::find_if(g.components_.begin(), g.components_.end(), [&](const auto& p) { return p.get() == &c; });
  if (it != g.components_.end()) g.components_.erase(it);
  needsCompaction_ = true;
}

void World::Compact() {
  // Frame loops walk these vectors by index, so slots must not move during a frame.
  if (!needsCompaction_ || stepping_) return;
  needsCompaction_ = false;
  std::size_t out = 0;
  for (std::size_t i = 0; i < components_.size(); ++i)
    if (components_[i] != nullptr) {
      // Order is kept and indices follow: A, null, C becomes A, C, and C's worldIndex_ goes from 2
      // to 1.
      components_[i]->worldIndex_ = out;
      components_[out++] = components_[i];
    }
  components_.resize(out);
  out = 0;
  for (std::size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i] != nullptr) {
      objects_[i]->worldIndex_ = out;
      objects_[out++] = std::move(objects_[i]);
    }
  objects_.resize(out);
}

void World::DontDestroyOnLoad(GameObject& object) {
  if (object.transform().parent() != nullptr) {
    Log::Warning("World: DontDestroyOnLoad only works for root objects; '" + object.name() + "' has a parent");
    return;
  }
  // LoadSceneNow reads this flag on roots only; children stay or go with their root.
  object.persistent_ = true;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  // Searches in creation order, which compaction preserves, so the oldest active match wins.
  for (const auto& g : objects_)
    if (g != nullptr && !g->destroying_ && g->activeInHierarchy_ && g->tag_ == tag) return g.get();
  return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (const auto& g : objects_)
    if (g != nullptr && !g->destroying_ && g->activeInHierarchy_ && g->tag_ == tag) out.push_back(g.get());
  return out;
}

GameObject* World::Find(std::string_view name) const {
  for (const auto& g : objects_)
    if (g != nullptr && !g->destroying_ && g->activeInHierarchy_ && g->name_ == name) return g.get();
  return nullptr;
}

std::vector<GameObject*> World::RootObjects() const {
  std::vector<GameObject*> out;
  for (const auto& g : objects_)
    if (g != nullptr && !g->destroying_ && g->transform().parent() == nullptr) out.push_back(g.get());
  return out;
}

void World::RegisterScene(std::string name, std::function<void(World&)> build) {
  // Registering a name again replaces its earlier build function.
  scenes_[std::move(name)] = std::move(build);
}

bool World::LoadScene(std::string_view name) {
  const auto it = scenes_.find(name);
  if (it == scenes_.end()) {
    Log::Error("World: scene '" + std::string(name) + "' is not registered; nothing was loaded");
    return false;
  }
  if (stepping_) {
    // During a frame only the name is kept, so a later request in the same frame replaces this
    // one. The true result then means accepted, not loaded.
    pendingScene_ = it->first;
    scenePending_ = true;
  } else {
    LoadSceneNow(it->first);
  }
  return true;
}

void World::LoadSceneNow(const std::string& name) {
  // Ids, because the hooks of one root may destroy another before its turn.
  std::vector<ObjectId> roots;
  for (GameObject* root : RootObjects())
    if (!root->persistent_) roots.push_back(root->Id());
  for (ObjectId id : roots)
    if (auto* root = static_cast<GameObject*>(Object::Resolve(id)); root != nullptr && !root->destroying_)
      DestroyObjectNow(*root);
  // Carries out destroys already queued, including those from the hooks just run, before the new
  // scene is built.
  RunDestroys();
  Compact();
  // Set before the build runs, so the build already sees the new scene as active.
  activeScene_ = name;
  const auto it = scenes_.find(name);
  if (it != scenes_.end()) Call([&] { it->second(*this); });
}

namespace {
template <class Hook>
void SendToActive(const std::vector<Component*>& components, Hook hook) {
  // Snapshot: hooks may add or destroy components.
  std::vector<ObjectId> ids;
  ids.reserve(components.size());
  for (Component* c : components)
    if (c != nullptr) ids.push_back(c->Id());
  // Activity is tested just before each hook, so a component disabled by an earlier hook is
  // skipped.
  for (ObjectId id : ids)
    if (auto* c = static_cast<Component*>(Object::Resolve(id)); c != nullptr && c->isActiveAndEnabled()) hook(*c);
}
}  // namespace

void World::SendApplicationPause(bool paused) {
  SendToActive(components_, [&](Component& c) { Call([&] { c.OnApplicationPause(paused); }); });
}

void World::SendApplicationFocus(bool focused) {
  SendToActive(components_, [&](Component& c) { Call([&] { c.OnApplicationFocus(focused); }); });
}

void World::SendApplicationQuit() {
  // Set before the hooks, so they can already see that a quit is under way.
  quitRequested_ = true;
  SendToActive(components_, [&](Component& c) { Call([&] { c.OnApplicationQuit(); }); });
}

// Routes the request to the world that owns the object, which need not be the current one.
void Destroy(Object* object) {
  if (object == nullptr) return;
  if (auto* g = dynamic_cast<GameObject*>(object)) {
    g->world().Destroy(g);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    c->world().Destroy(c);
  }
}

void Destroy(Object& object) { Destroy(&object); }

}  // namespace engine
