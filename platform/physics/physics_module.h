#pragma once
// PhysicsModule: the physics of one world, stepped at the world's physics phase (in every fixed
// step, after FixedUpdate). See physics.h for what the physics does; this is how it is kept.
//
// Each registered collider has a proxy: its shape in world space and its bounds. Each transform a
// collider hangs from (its own and every one above it) has a node holding a copy of its local
// position, rotation and scale, shared by all the colliders below it. At each step every node is
// compared with its transform once; a change gets a fresh stamp, and a collider is placed again
// only when a node on its way to the root carries a stamp newer than its own placing. A level
// that stands still costs a comparison per transform. Colliders without a
// body that are not movers sit in a bounding-volume tree (they rarely move); bodies and movers are
// kept in a short list and tried against the tree and against each other.
//
// A step: place what moved; move the dynamic bodies (gravity, forces, drag) and push them out of
// what they overlap, a few passes; find the trigger contacts; compare them and the touching
// bodies with the last step's; then deliver the events of the step, once each, in this order:
// exits of colliders switched off since the last step, trigger exits, trigger enters, trigger
// stays, collision enters. Nothing is delivered while the step is working out contacts, so a
// hook may move, switch off or destroy anything.

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/physics/bvh.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/geometry.h"

namespace engine {

class CharacterController;
class Rigidbody;

// Whether a query reports trigger colliders.
enum class TriggerQuery { Include, Ignore };

class PhysicsModule final : public WorldModule {
 public:
  explicit PhysicsModule(World& world);
  ~PhysicsModule() override;
  PhysicsModule(const PhysicsModule&) = delete;
  PhysicsModule& operator=(const PhysicsModule&) = delete;

  // Acceleration of dynamic bodies that use gravity (units per second squared).
  [[nodiscard]] Vector3 gravity() const { return gravity_; }
  void SetGravity(Vector3 gravity);  // refused (warning) when not finite

  // The nearest collider the ray enters within maxDistance whose object's layer is in the mask.
  // See Physics::Raycast.
  bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit* hit,
               TriggerQuery triggers);
  // Places every collider where its transform is now (a step does this by itself).
  void SyncTransforms();
  // One fixed step of dt seconds, events included. The physics phase calls it with the world's
  // fixed step.
  void Simulate(float dt);

  void OnPhase(Phase phase) override;
  void OnComponentDestroyed(Component& component) override;

  [[nodiscard]] std::size_t ColliderCount() const { return liveProxies_; }
  [[nodiscard]] std::size_t StaticCount() const { return tree_.Size(); }

  // The nearest enabled body on the collider's object or above it.
  [[nodiscard]] static Rigidbody* FindBody(const Collider& collider);

 private:
  friend class Collider;
  friend class Rigidbody;
  friend class CharacterController;

  struct Node {
    const Transform* transform = nullptr;  // null once the transform is destroyed
    int parent = -1;                       // the node of its parent transform
    int refs = 0;                          // proxies on it and child nodes
    std::uint32_t version = 0;    // the transform's local version when last seen
    std::uint64_t stamp = 0;      // when a change of it was last seen
    std::uint64_t effective = 0;  // the newest stamp on its way to the root, as of `checked`
    std::uint64_t checked = 0;    // the round that computed `effective`
  };
  struct Proxy {
    // What raycasts and contact tests read come first.
    Collider* collider = nullptr;  // null: a free slot
    bool valid = false;
    bool trigger = false;
    bool moving = false;  // a mover or on a body: in the short list, not in the tree
    bool warned = false;
    std::uint32_t serial = 0;
    geometry::Shape shape;
    geometry::Aabb box;                    // tight bounds; empty while the shape is not finite
    CharacterController* mover = nullptr;  // the collider, when it is a mover
    Rigidbody* body = nullptr;             // the body it moves with
    // Static colliders near a moving one, found in `searched` (a box around it) while the tree
    // was at `searchedVersion`; kept while it stays inside that box and the tree is unchanged.
    std::vector<int> neighbours;
    geometry::Aabb searched;
    std::uint64_t searchedVersion = 0;
  };
  struct Pair {
    std::uint64_t key;  // the two serials, lower first
    int a, b;           // proxy slots; for a trigger pair, a is the trigger when only one is
  };
  struct Touch {
    Pair pair;  // a is the dynamic body's collider
    Vector3 point, normal, relativeVelocity;
  };
  enum class EventKind : std::uint8_t { None, TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };
  struct Event {
    EventKind kind;
    ObjectId a, b;  // colliders
    Vector3 point, normal, relativeVelocity;
  };

  // Registration (collider and body hooks).
  void Add(Collider& collider);
  void Remove(Collider& collider);
  void TriggerChanged(Collider& collider);
  // Cancels the enter (and stays) of the pair not yet delivered in this step; true if an enter was.
  bool CancelUndelivered(ObjectId a, ObjectId b);
  void ShapeChanged(Collider& collider);
  void AddBody(Rigidbody& body);
  void RemoveBody(Rigidbody& body);

  // Upkeep.
  void EnsureLists();
  int Acquire(const Transform* transform);
  void Release(int node);
  std::uint64_t Effective(int node);
  void Order();
  void Touched(int node);  // its transform was moved by the physics itself
  void Sync(int slot);     // places the collider again if a transform above it changed
  void RefreshShape(int slot);
  void PlaceInTree(int slot);
  void SyncAll();
  [[nodiscard]] bool Excluded(const Proxy& p, const Proxy& q) const;
  [[nodiscard]] Pair MakePair(int a, int b) const;

  // Movers.
  void CollectSolids(int self, const geometry::Aabb& area, std::vector<int>& out);
  void MoverPlaced(int slot, const geometry::Shape& shape);
  void DeliverHit(CharacterController& mover, ObjectId collider, const ControllerColliderHit& hit);

  // The step.
  void FindNeighbours(int slot);
  void FindMovingPairs();
  void StepBodies(float dt);
  void MoveBody(Rigidbody& body, Vector3 delta);
  void SolveFixed(Rigidbody& body, int p, int q);
  void SolveBodies(Rigidbody& a, int p, Rigidbody& b, int q);
  void RecordTouch(int p, int q, const geometry::Contact& c, Vector3 relativeVelocity);
  void FindTriggers();
  void CompareContacts();
  void Deliver(std::vector<Event>& events, bool stepBatch);
  void DeliverOne(const Event& e);
  template <class Call>
  void Send(Collider& self, ObjectId other, Call&& call);

  World& world_;
  Vector3 gravity_{0, -9.81f, 0};
  std::vector<Proxy> proxies_;
  // By proxy slot, apart from the proxies so that the check of every step reads little.
  struct Placing {
    int node = -1;             // its transform's node; -1: a free slot
    std::uint64_t placed = 0;  // the stamp its shape was computed at
  };
  std::vector<Placing> placing_;
  std::vector<int> freeProxies_;
  std::size_t liveProxies_ = 0;
  std::uint32_t nextSerial_ = 0;
  std::vector<Rigidbody*> bodies_;  // by body slot; null: free
  std::vector<int> freeBodies_;
  bool listsDirty_ = true;
  geometry::Bvh tree_;
  std::vector<geometry::Bvh::Item> treeItems_;
  std::vector<int> moving_;  // proxy slots of movers and body colliders

  // Per step.
  std::vector<Rigidbody*> active_;  // dynamic bodies
  std::vector<Vector3> activeMoved_;
  struct SolidPair {
    int p, q;  // p is on a dynamic body
    Rigidbody* other;  // q's body when it is dynamic too
  };
  std::vector<SolidPair> solidPairs_;
  std::vector<geometry::Aabb> movingBoxes_;            // by place in moving_
  std::vector<std::pair<int, int>> movingPairs_;       // moving proxies whose bounds meet
  bool pairsStale_ = false;                            // a body was pushed far since they were found
  std::vector<float> pushed_;                // by active body: how far the solver moved it
  std::vector<int> movedBy_, movedNow_;      // by active body: the pair that moved it in a pass
  std::vector<Pair> triggerPairs_;  // sorted by key: last step's
  std::vector<Pair> currentTriggers_;
  std::vector<std::uint64_t> touching_;  // sorted keys of the last step's touching pairs
  std::vector<Touch> touches_;
  std::vector<Event> events_;
  std::vector<Event> enters_, stays_;
  std::vector<Event> pendingExits_;  // from colliders switched off since the last step
  std::vector<Node> nodes_;
  std::vector<int> freeNodes_;
  std::unordered_map<const Transform*, int> nodeOf_;
  std::vector<int> order_;  // live nodes, parents before children
  std::vector<int> depth_;
  bool orderDirty_ = false;
  std::uint64_t tick_ = 0;   // change stamps
  std::uint64_t round_ = 0;  // comparison rounds
  // The step's events while they are delivered, and the one being delivered: a contact that ends
  // before its enter is delivered is not reported at all.
  std::vector<Event>* stepBatch_ = nullptr;
  std::size_t stepCurrent_ = 0;
};

}  // namespace engine
