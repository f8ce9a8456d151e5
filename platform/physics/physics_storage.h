#pragma once
// PhysicsModule::Storage: what the physics of one world keeps, and the work done on it. Private to
// platform/physics: the module, the colliders, bodies and movers include it; no public header does.
// physics_module.h tells how the module works; the work is spread by stage:
//   physics_registration.cpp  colliders and bodies coming and going
//   physics_sync.cpp          placing colliders where their transforms are (nodes, stamps, the tree)
//   physics_queries.cpp       raycasts and what a mover may run into
//   physics_step.cpp          the fixed step and the dynamic bodies' moves and contacts
//   physics_contacts.cpp      trigger contacts and the comparison with the last step
//   physics_delivery.cpp      the events of a step, and mover hits, to the components

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/object.h"
#include "platform/physics/bvh.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/geometry.h"
#include "platform/physics/physics_module.h"

namespace engine {

class CharacterController;
class Rigidbody;

struct PhysicsModule::Storage {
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
    // Of a collision enter: the point (world units), the normal, the velocity of a against b
    // (units per second).
    Vector3 point, normal, relativeVelocity;
  };
  // By proxy slot, apart from the proxies so that the check of every step reads little.
  struct Placing {
    int node = -1;             // its transform's node; -1: a free slot
    std::uint64_t placed = 0;  // the stamp its shape was computed at
  };
  struct SolidPair {
    int p, q;          // p is on a dynamic body
    Rigidbody* other;  // q's body when it is dynamic too
  };

  explicit Storage(PhysicsModule& owner) : owner_(owner) {}

  // The key of a pair of collider serials, lower first.
  [[nodiscard]] static std::uint64_t KeyOf(std::uint32_t s1, std::uint32_t s2) {
    const std::uint32_t lo = std::min(s1, s2), hi = std::max(s1, s2);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
  }

  // Registration (collider and body hooks).
  void Add(Collider& collider);
  void Remove(Collider& collider);
  void TriggerChanged(Collider& collider);
  // Cancels the enter (and stays) of the pair not yet delivered in this step; true if an enter was.
  bool CancelUndelivered(ObjectId a, ObjectId b);
  void ShapeChanged(Collider& collider);
  void AddBody(Rigidbody& body);
  void RemoveBody(Rigidbody& body);
  // The module goes: colliders and bodies still registered forget it.
  void Detach();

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
  void TransformDestroyed(const Transform& transform);
  [[nodiscard]] bool Excluded(const Proxy& p, const Proxy& q) const;
  [[nodiscard]] Pair MakePair(int a, int b) const;

  // Queries and movers.
  bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit* hit,
               TriggerQuery triggers);
  void CollectSolids(int self, const geometry::Aabb& area, std::vector<int>& out);
  void MoverPlaced(int slot, const geometry::Shape& shape);
  void DeliverHit(CharacterController& mover, ObjectId collider, const ControllerColliderHit& hit);

  // The step (dt in seconds).
  void Simulate(float dt);
  void FindNeighbours(int slot);
  void FindMovingPairs();
  void StepBodies(float dt);
  void StartBodies(float dt);  // gravity, forces and drag, and the move they make
  void FindSolidPairs();
  void SolvePasses();
  void PlaceBodies();
  void MoveBody(Rigidbody& body, Vector3 delta);  // delta in world units
  void SolveFixed(Rigidbody& body, int p, int q);
  void SolveBodies(Rigidbody& a, int p, Rigidbody& b, int q);
  void RecordTouch(int p, int q, const geometry::Contact& c, Vector3 relativeVelocity);
  void FindTriggers();
  void CompareContacts();

  // Delivery.
  void Deliver(std::vector<Event>& events, bool stepBatch);
  void DeliverOne(const Event& e);
  template <class Call>
  void Send(Collider& self, ObjectId other, Call&& call);
  void ColliderDestroyed(const Collider& collider);

  PhysicsModule& owner_;
  Vector3 gravity_{0, -9.81f, 0};  // units per second squared
  std::vector<Proxy> proxies_;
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
