#include "platform/physics_bullet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "platform/log.h"
#include "platform/physics_bullet_mesh.h"
#include "platform/scene.h"

namespace pitlane::platform {
namespace {

// Set on the world and again on each body in `ApplyMassProperties`; the bodies opt out of world
// gravity, so the per-body value is the one that acts on them.
constexpr btScalar kGravity = -9.81f;
// `Raycast` clamps to this, so an infinite `maxDistance` still gives Bullet a finite end point.
constexpr float kMaxRayLength = 10000.0f;
// Floor for half extents and radii. A box of size 0 becomes 1e-4 thick on each side of its centre
// instead of degenerate, and its volume stays above zero for the mass shares.
constexpr float kSmallestExtent = 1e-4f;

// What the user pointer of a Bullet collision object points at (its user index).
constexpr int kBodyObject = 1;      // a BulletBody: the compound of a body's solid colliders
constexpr int kColliderObject = 2;  // a BulletCollider with its own object: static or trigger

btVector3 ToBullet(const Vec3& v) {
  return btVector3(v.x, v.y, v.z);
}
// Bullet's constructor takes w last, while `Quat` takes it first, as `FromBullet` below shows;
// swapping the two would silently give another rotation.
btQuaternion ToBullet(const Quat& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
Vec3 FromBullet(const btVector3& v) {
  return Vec3(v.x(), v.y(), v.z());
}
Quat FromBullet(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}

enum class ShapeKind { Box, Sphere, Capsule, Mesh };

// Everything a collider's Bullet shape is built from; any change rebuilds the shape.
struct ShapeKey {
  ShapeKind kind = ShapeKind::Box;
  Vec3 center{0.0f};
  Vec3 size{0.0f};
  float radius = 0.0f;
  float height = 0.0f;
  // 0, 1 or 2 for the x, y or z axis; it indexes `scale` in `BuildShape`, so `FieldsUsable` turns
  // away other values first.
  int direction = 0;
  Vec3 scale{1.0f};  // the collider object's lossy scale
  bool trigger = false;
  // A mesh enters the key by its element counts, which keeps the comparison cheap however large
  // the mesh is.
  std::size_t vertexCount = 0;
  std::size_t indexCount = 0;
  // Float fields compare exactly. A NaN never equals itself, so a key that holds one counts as
  // changed at each refresh and goes through `FieldsUsable` again.
  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

// How a collider is in the Bullet world right now.
enum class Presence { None, Own, Child };

// The 1 / (1 + drag·dt) scaling of common engines, applied after the forces of the step.
btScalar DragScale(float drag, btScalar seconds) {
  // With drag 0.5 and a step of 0.02 s this is 1 / 1.01, about 0.990. For drag of zero or more it
  // stays within (0, 1], so drag can slow a body but never reverse it.
  return btScalar(1) / (btScalar(1) + drag * seconds);
}

}  // namespace

struct BulletCollider {
  struct Link {
    // Not an owning pointer; `ChainIntact` may follow it only after the previous link has proved
    // the object alive.
    const GameObject* object;
    std::uint32_t version;
  };

  // What every step reads comes first, so that a collider nobody touched costs few cache
  // lines to look at.
  Collider* component = nullptr;
  ShapeKind kind = ShapeKind::Box;
  bool needsResolve = true;
  bool placementDirty = true;
  bool hasOwner = false;
  bool built = false;
  bool present = false;  // in the world as far as pairs and events are concerned
  Presence presence = Presence::None;
  Presence wanted = Presence::None;
  BulletBody* body = nullptr;  // the owner's state in this world; null while it has none
  ShapeKey key;

  // Attachment: the nearest Rigidbody at or above the object, and the objects from the
  // collider's own up to (not including) that body's object, or up to the root for static
  // colliders, with the placement versions they had. Any change there re-resolves.
  Ref<Rigidbody> owner;
  std::vector<Link> chain;
  BulletBody* compoundOwner = nullptr;  // the body whose compound holds the shape
  std::uint64_t serial = 0;             // registration order: the tie-break of every ordering

  // Shape. Declaration order is destruction order in reverse: the object uses the shape, the
  // mesh shape uses the arrays.
  bool warned = false;
  float volume = 0.0f;
  std::vector<btScalar> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::unique_ptr<btTriangleInfoMap> edgeInfo;
  std::unique_ptr<TriangleHulls> triangleHulls;  // on the mesh shape's user pointer
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<MeshRaySource> raySource;  // made for the rays' index, from `object`
  // Placement: relative to the owner's object frame when attached, else in the world.
  btTransform local = btTransform::getIdentity();
  std::unique_ptr<btCollisionObject> object;  // for static colliders and triggers
};

struct BulletBody {
  Rigidbody* component = nullptr;
  std::uint64_t serial = 0;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<BulletCollider*> children;  // compound child index → collider

  Vec3 com{0.0f};    // centre of mass in the object frame
  Vec3 scale{1.0f};  // the object's lossy scale when the children were placed
  // Whether the component was active and enabled at the last refresh; `inWorld` says whether
  // Bullet holds the body now.
  bool want = false;
  bool inWorld = false;
  // Until then the Transform is the only source of the pose, and `Rebuild` takes it from there.
  bool placed = false;  // the Bullet transform has been set at least once
  // Tells the last pass of `Refresh` to rebuild the compound, so several changed children cost a
  // single rebuild.
  bool shapeDirty = true;

  // Settings as applied to the Bullet body.
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool gravity = true;
  bool kinematic = false;
  btVector3 frozenVelocity{0, 0, 0};  // kept while kinematic, restored when dynamic again
  btVector3 frozenAngularVelocity{0, 0, 0};
  btTransform frozenAt = btTransform::getIdentity();  // where it was frozen

  std::uint32_t writtenVersion = 0;  // the object's placement version after our last write
  int movingIndex = -1;              // in the rays' list of moving bodies, while it is in the world
  int ownTriggers = 0;               // triggers riding on it, in the world

  // Snapshot before the step, for the relative velocity of new contacts.
  btVector3 stepVelocity{0, 0, 0};
  btVector3 stepAngularVelocity{0, 0, 0};
  btVector3 stepCenter{0, 0, 0};
};

namespace {

// The collider behind one side of a contact or a ray hit; `index` is the compound child for
// bodies and is ignored for colliders with their own object (for meshes it is the triangle).
BulletCollider* ColliderOf(const btCollisionObject* object, int index) {
  switch (object->getUserIndex()) {
    case kBodyObject: {
      auto* body = static_cast<BulletBody*>(object->getUserPointer());
      // Each compound child belongs to the collider at the same index in `children`, which
      // `Rebuild` fills in step with the compound.
      if (index >= 0 && index < static_cast<int>(body->children.size()))
        return body->children[index];
      // Without a usable index, such as -1, the answer is still clear for a body with one child.
      // With several it would be a guess, so callers get null and skip the hit.
      return body->children.size() == 1 ? body->children[0] : nullptr;
    }
    case kColliderObject:
      return static_cast<BulletCollider*>(object->getUserPointer());
    default:
      return nullptr;
  }
}

// Which pairs Bullet looks at: never two parts of one body, never two things that cannot move,
// and triggers against anything with a body (kinematic included) but for the solid parts of a
// body that carries a trigger of its own, which meet triggers of no body through that trigger
// alone: a car crossing a zone is told once, and the zone does not pay for working out how deep
// each of the car's solid parts lies in it at every step.
struct PairFilter final : btOverlapFilterCallback {
  struct Role {
    bool known = false;
    const BulletBody* body = nullptr;
    bool dynamic = false;
    bool trigger = false;
    bool solidParts = false;  // the compound of a body's solid colliders
  };
  static Role RoleOf(const btCollisionObject* object) {
    Role role;
    if (object->getUserIndex() == kBodyObject) {
      const auto* body = static_cast<const BulletBody*>(object->getUserPointer());
      role = {true, body, !body->kinematic, false, true};
    } else if (object->getUserIndex() == kColliderObject) {
      const auto* collider = static_cast<const BulletCollider*>(object->getUserPointer());
      role = {true, collider->body, false, collider->key.trigger, false};
    }
    return role;
  }
  static bool MeetsThroughOwnTrigger(const Role& zone, const Role& other) {
    return zone.trigger && zone.body == nullptr && other.solidParts && other.body->ownTriggers > 0;
  }
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0,
                               btBroadphaseProxy* proxy1) const override {
    const Role a = RoleOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
    const Role b = RoleOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
    if (!a.known || !b.known) return false;
    if (a.body != nullptr && a.body == b.body) return false;
    if (a.trigger || b.trigger) {
      if (MeetsThroughOwnTrigger(a, b) || MeetsThroughOwnTrigger(b, a)) return false;
      return a.body != nullptr || b.body != nullptr;
    }
    return a.dynamic || b.dynamic;
  }
};

// Runs for every contact point Bullet adds or refreshes: smooths the normals at the inner
// edges of triangle meshes (a convex-against-mesh manifold keeps the mesh second), and
// combines the two colliders' friction and restitution by their average.
bool OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int index0,
                    const btCollisionObjectWrapper* wrap1, int part1, int index1) {
  // The sides are passed swapped because the function expects the triangle side first. It leaves
  // the point alone when that side is not a triangle.
  btAdjustInternalEdgeContacts(point, wrap1, wrap0, part1, index1);
  const BulletCollider* a = ColliderOf(wrap0->getCollisionObject(), index0);
  const BulletCollider* b = ColliderOf(wrap1->getCollisionObject(), index1);
  if (a != nullptr && b != nullptr) {
    // Guards the solver against bad authored values: NaN, infinity and negative numbers all count
    // as 0.
    const auto valid = [](float value) {
      return std::isfinite(value) ? std::max(value, 0.0f) : 0.0f;
    };
    // Friction 0.6 against 0.2 gives 0.4. The fields are read from the components at each contact
    // point, so an edit acts without a refresh.
    point.m_combinedFriction =
        0.5f * (valid(a->component->friction) + valid(b->component->friction));
    point.m_combinedRestitution =
        0.5f * (valid(a->component->restitution) + valid(b->component->restitution));
  }
  return true;
}

bool LayerAdmitted(const BulletCollider& collider, LayerMask mask) {
  return mask.Contains(collider.component->gameObject().layer());
}

// Rays and box queries never report triggers. The trigger flag is the one Bullet was last built
// with, while the active state and the layer are read live.
bool ColliderAdmitted(const BulletCollider& collider, LayerMask mask) {
  return !collider.key.trigger && collider.component->isActiveAndEnabled() &&
         LayerAdmitted(collider, mask);
}

// Shared by rays and box queries: objects that can be reported at all. Colliders whose
// component went inactive since the last step count as gone. A body is looked at only when
// one of its children could be reported, which spares the shape tests of a car's own
// colliders for the rays it casts from inside them.
bool ObjectAdmitted(const btCollisionObject* object, LayerMask mask) {
  if (object->getUserIndex() == kBodyObject) {
    const auto* body = static_cast<const BulletBody*>(object->getUserPointer());
    // Covers a body switched off since the last refresh, whose shapes are still in Bullet.
    if (!body->component->isActiveAndEnabled()) return false;
    for (const BulletCollider* child : body->children)
      if (ColliderAdmitted(*child, mask)) return true;
    return false;
  }
  if (object->getUserIndex() == kColliderObject)
    return ColliderAdmitted(*static_cast<const BulletCollider*>(object->getUserPointer()), mask);
  return false;
}

// Finds the nearest admitted collider for `Raycast`. `needsCollision` filters whole objects and
// picks the ray test for each, and `addSingleResult` filters again by collider, since a compound
// may mix layers.
struct RayCallback final : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, LayerMask layerMask,
              const Rigidbody* ignoredBody)
      : ClosestRayResultCallback(from, to), mask(layerMask), ignore(ignoredBody) {
    // The default ray test against convex shapes is centimetres off on large boxes, enough to
    // make a wheel spring standing on a big box collider jitter. The convex-cast test is exact.
    m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // Leaves out the whole compound of the ignored body before any shape is tested.
    if (ignore != nullptr && object->getUserIndex() == kBodyObject &&
        static_cast<const BulletBody*>(object->getUserPointer())->component == ignore)
      return false;
    if (!ObjectAdmitted(object, mask)) return false;
    // Bullet asks this just before it tests the ray against the object. The exact test is only
    // worth its price on static geometry, where wheels rest on large boxes; the parts of bodies
    // (cars, about a unit long) are hit within a hair by the cheaper default test.
    auto& flags = const_cast<RayCallback*>(this)->m_flags;
    // The flag has to be set or cleared for each object, because the callback is shared by the
    // whole ray and would otherwise keep the choice made for the last one.
    if (object->getUserIndex() == kBodyObject)
      flags &= ~btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    else
      flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    return true;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                           bool normalInWorldSpace) override {
    // For compounds Bullet reports the child in the triangle index.
    const int index =
        result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
    BulletCollider* collider = ColliderOf(result.m_collisionObject, index);
    // Returning the present closest fraction leaves the search as it was, so a child on an
    // excluded layer neither counts as a hit nor hides what lies behind it.
    if (collider == nullptr || !ColliderAdmitted(*collider, mask)) return m_closestHitFraction;
    if (ignore != nullptr && collider->body != nullptr && collider->body->component == ignore)
      return m_closestHitFraction;
    // Bullet passes on only results nearer than the closest so far, so the collider stored last
    // belongs to the nearest hit.
    hit = collider;
    return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
  }
  LayerMask mask;
  const Rigidbody* ignore;
  BulletCollider* hit = nullptr;
};

// Gathers the colliders a query box touches. Each touching point appends its collider, so one may
// appear several times; `OverlapBox` sorts and removes the repeats.
struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
  OverlapCallback(const btCollisionObject* queryObject, LayerMask layerMask,
                  std::vector<BulletCollider*>& foundColliders)
      : query(queryObject), mask(layerMask), found(foundColliders) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ObjectAdmitted(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask);
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int,
                           int index0, const btCollisionObjectWrapper* wrap1, int,
                           int index1) override {
    // Bullet also reports points that are near but still apart. Those have a positive distance and
    // are not overlaps.
    if (point.getDistance() > 0) return 0;
    // Bullet may put the query box on either side, so the side has to be found before the other
    // one is looked up.
    const bool queryFirst = wrap0->getCollisionObject() == query;
    BulletCollider* collider = queryFirst ? ColliderOf(wrap1->getCollisionObject(), index1)
                                          : ColliderOf(wrap0->getCollisionObject(), index0);
    if (collider != nullptr && ColliderAdmitted(*collider, mask)) found.push_back(collider);
    return 0;
  }
  const btCollisionObject* query;
  LayerMask mask;
  std::vector<BulletCollider*>& found;
};

// Bullet keeps a proxy in its tree of objects at rest with the stage after the moving ones.
bool InRestingTree(const btCollisionObject& object) {
  const auto* proxy = static_cast<const btDbvtProxy*>(object.getBroadphaseHandle());
  return proxy->stage == btDbvtBroadphase::STAGECOUNT;
}

// Whether the ray from `from` to `to` stays, across the ground, within `reach` of the square at
// `column`, `row` (squares of side `square` counted from the world's origin), less a margin far
// wider than any rounding of the walk's box test.
bool WithinReach(const btVector3& from, const btVector3& to, int column, int row, float square,
                 float reach) {
  constexpr float kMargin = 0.01f;
  const float left = static_cast<float>(column) * square - reach + kMargin;
  const float right = static_cast<float>(column + 1) * square + reach - kMargin;
  const float near = static_cast<float>(row) * square - reach + kMargin;
  const float far = static_cast<float>(row + 1) * square + reach - kMargin;
  return std::min(from.x(), to.x()) >= left && std::max(from.x(), to.x()) <= right &&
         std::min(from.z(), to.z()) >= near && std::max(from.z(), to.z()) <= far;
}

// A flat index over Bullet's tree of objects at rest, for rays: for each square of the ground,
// the leaves that reach within `kReach` of it, in the order the tree walk meets leaves. A ray
// that stays within that reach of the square it starts in tests only these leaves with the
// walk's own box test: a leaf whose box the ray meets has ancestors whose boxes the ray meets
// too, so the walk would have reached exactly the same leaves in the same order. The index
// holds while the tree keeps its shape: the same root, leaf count and optimisation pass, no
// optimisation passes pending, and no static collider entered, left or moved since it was built.
//
// A static mesh's leaf carries, per square, the leaves of the mesh's own triangle tree that
// reach within the same distance of it, in that tree's order: the ray meets those triangles
// without walking the mesh's tree, by the same reasoning one level down.
class RestingIndex {
 public:
  static constexpr float kSquare = 1.0f;  // world units, counted from the world's origin
  static constexpr float kReach = 0.5f;
  // A hair more than the reach, so that rounding here can only add squares.
  static constexpr float kWider = kReach + 0.01f;

  struct Entry {
    const btDbvtNode* leaf;
    std::uint32_t layers;  // of the colliders the leaf could report
    // A static mesh's triangle leaves near the square, in its tree's order; null mesh: the leaf
    // is tested as Bullet's walk tests it.
    const MeshRaySource* mesh;
    const MeshRaySource::LeafIndex* firstTriangle;
    const MeshRaySource::LeafIndex* lastTriangle;
  };
  struct Leaf {
    std::uint32_t layers = 0;  // 0 leaves it out
    const MeshRaySource* mesh = nullptr;
  };
  struct Shape {
    const btDbvtNode* root = nullptr;
    int leaves = 0;
    unsigned optimisation = 0;
    std::uint64_t staticChanges = 0;
    std::uint64_t layerChanges = 0;
    friend bool operator==(const Shape&, const Shape&) = default;
  };

  static Shape ShapeOf(const btDbvt& tree, std::uint64_t staticChanges,
                       std::uint64_t layerChanges) {
    return {tree.m_root, tree.m_leaves, tree.m_opath, staticChanges, layerChanges};
  }
  bool Holds(const Shape& shape) const { return built_ && shape == shape_; }

  // `describe(proxy)`: what a ray could report of the leaf's object, and its triangles.
  template <class Describe>
  void Build(const btDbvt& tree, const Shape& shape, const Describe& describe) {
    shape_ = shape;
    built_ = true;
    entries_.clear();
    starts_.clear();
    columns_ = rows_ = 0;
    if (tree.m_root == nullptr) return;
    const btVector3 low = tree.m_root->volume.Mins();
    const btVector3 high = tree.m_root->volume.Maxs();
    column0_ = Column(low.x());
    row0_ = Column(low.z());
    columns_ = Column(high.x()) - column0_ + 1;
    rows_ = Column(high.z()) - row0_ + 1;
    if (static_cast<long long>(columns_) * rows_ > kMaxSquares) {
      columns_ = rows_ = 0;  // too large a world to index: every ray walks the tree
      return;
    }
    // The walk's order: last child pushed, first visited.
    struct Found {
      const btDbvtNode* node;
      Leaf leaf;
      int x0, x1, z0, z1;  // squares, clipped to the index
    };
    std::vector<Found> found;
    std::vector<const btDbvtNode*> stack{tree.m_root};
    while (!stack.empty()) {
      const btDbvtNode* node = stack.back();
      stack.pop_back();
      if (node->isinternal()) {
        stack.push_back(node->childs[0]);
        stack.push_back(node->childs[1]);
        continue;
      }
      const Leaf leaf = describe(static_cast<const btBroadphaseProxy*>(node->data));
      if (leaf.layers == 0) continue;
      const btVector3 min = node->volume.Mins();
      const btVector3 max = node->volume.Maxs();
      found.push_back({node, leaf, std::max(Column(min.x() - kWider), column0_),
                       std::min(Column(max.x() + kWider), column0_ + columns_ - 1),
                       std::max(Column(min.z() - kWider), row0_),
                       std::min(Column(max.z() + kWider), row0_ + rows_ - 1)});
    }
    const auto each = [&](const Found& leaf, const auto& call) {
      for (int z = leaf.z0; z <= leaf.z1; ++z)
        for (int x = leaf.x0; x <= leaf.x1; ++x)
          call(x, z, static_cast<std::size_t>(z - row0_) * columns_ + (x - column0_));
    };
    starts_.assign(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
    for (const Found& leaf : found)
      each(leaf, [&](int, int, std::size_t square) { ++starts_[square + 1]; });
    for (std::size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
    entries_.resize(starts_.back());
    std::vector<int> filled(starts_.begin(), starts_.end() - 1);
    for (const Found& leaf : found)
      each(leaf, [&](int x, int z, std::size_t square) {
        Entry& entry = entries_[filled[square]++];
        entry = {leaf.node, leaf.leaf.layers, leaf.leaf.mesh, nullptr, nullptr};
        if (leaf.leaf.mesh != nullptr)
          leaf.leaf.mesh->SquareLeaves(x, z, entry.firstTriangle, entry.lastTriangle);
      });
  }

  // The leaves to test for the ray from `from` to `to`, or false when the ray reaches beyond its
  // square's reach (or starts outside the index).
  bool Candidates(const btVector3& from, const btVector3& to, const Entry*& first,
                  const Entry*& last) const {
    if (columns_ == 0) return false;
    const int column = Column(from.x());
    const int row = Column(from.z());
    const int x = column - column0_;
    const int z = row - row0_;
    if (x < 0 || z < 0 || x >= columns_ || z >= rows_) return false;
    if (!WithinReach(from, to, column, row, kSquare, kReach)) return false;
    const std::size_t square = static_cast<std::size_t>(z) * columns_ + x;
    first = entries_.data() + starts_[square];
    last = entries_.data() + starts_[square + 1];
    return true;
  }

 private:
  static constexpr long long kMaxSquares = 1 << 20;

  static int Column(float x) { return static_cast<int>(std::floor(x / kSquare)); }

  Shape shape_;
  bool built_ = false;
  int column0_ = 0;  // the first square, in squares from the world's origin
  int row0_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<int> starts_;  // per square, into entries_; one more at the end
  std::vector<Entry> entries_;
};

// Bullet's broadphase, whose ray walk may leave out either of its two trees (0: objects that
// moved lately, 1: objects at rest), and may take the tree at rest from its index. A tree left
// out holds nothing the ray could report; otherwise the ray meets the leaves exactly as Bullet's
// walk does, so hits come in the same order.
// A body a ray may meet in Bullet's tree of moving objects.
struct MovingBody {
  const btDbvtProxy* proxy;
  const Rigidbody* component;
  std::uint32_t layers;  // of its parts
};

// The moving bodies by square of the ground, for rays: each square lists, in the bodies' order,
// those whose box in Bullet's tree, widened by `kReach` and a slack, reaches it. A ray that stays
// within that reach of the square it starts in can only meet the square's bodies. Squares wrap
// around every kWrap along each axis, so the map has one size however far the bodies spread
// (squares that share a slot share their lists: a body there is only looked at in vain). A body
// whose box has left its slack since the map was made makes the map stale; it is made again
// before the next ray, without allocating while the bodies stay as many.
class BodySquares {
 public:
  static constexpr float kSquare = 2.0f;  // world units, counted from the world's origin
  static constexpr float kReach = 1.3f;   // a ray of up to 1.29 units across fits any square
  static constexpr float kSlack = 0.5f;   // how far a box may move before the map is made anew

  void Forget() { stale_ = true; }
  bool stale() const { return stale_; }

  void Build(const std::vector<MovingBody>& bodies) {
    stale_ = false;
    usable_ = false;
    slack_.resize(bodies.size());
    members_.reserve(bodies.size() * kMostSquaresABody);
    starts_.assign(kWrap * kWrap + 1, 0);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const btDbvtVolume& volume = bodies[i].proxy->leaf->volume;
      const btVector3 widen(kSlack, 0, kSlack);
      slack_[i] = {volume.Mins() - widen, volume.Maxs() + widen};
      const Range range = RangeOf(slack_[i]);
      // A body spread over too many squares (flung, or huge): rays look at every body.
      if ((range.x1 - range.x0 + 1) * (range.z1 - range.z0 + 1) > kMostSquaresABody) return;
    }
    const auto each = [&](std::size_t i, const auto& call) {
      const Range range = RangeOf(slack_[i]);
      for (int z = range.z0; z <= range.z1; ++z)
        for (int x = range.x0; x <= range.x1; ++x) call(Slot(x, z));
    };
    for (std::size_t i = 0; i < bodies.size(); ++i)
      each(i, [&](std::size_t slot) { ++starts_[slot + 1]; });
    for (std::size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
    members_.resize(static_cast<std::size_t>(starts_.back()));
    filled_.assign(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < bodies.size(); ++i)
      each(i, [&](std::size_t slot) { members_[filled_[slot]++] = static_cast<int>(i); });
    usable_ = true;
  }

  // A body's box in Bullet's tree changed: the map holds while the box stays in its slack.
  void Moved(int body, const btDbvtVolume& volume) {
    if (stale_ || body < 0 || static_cast<std::size_t>(body) >= slack_.size()) return;
    const std::array<btVector3, 2>& slack = slack_[static_cast<std::size_t>(body)];
    const btVector3 low = volume.Mins();
    const btVector3 high = volume.Maxs();
    if (!(low.x() >= slack[0].x() && low.z() >= slack[0].z() && high.x() <= slack[1].x() &&
          high.z() <= slack[1].z()))
      stale_ = true;
  }

  // The bodies the ray from `from` to `to` could meet (indices into the bodies the map was made
  // of, ascending), or false when the ray reaches beyond its square's reach.
  bool Candidates(const btVector3& from, const btVector3& to, const int*& first,
                  const int*& last) const {
    if (!usable_) return false;
    const int column = Column(from.x());
    const int row = Column(from.z());
    if (!WithinReach(from, to, column, row, kSquare, kReach)) return false;
    const std::size_t slot = Slot(column, row);
    first = members_.data() + starts_[slot];
    last = members_.data() + starts_[slot + 1];
    return true;
  }

 private:
  static constexpr int kWrap = 64;
  static constexpr int kMostSquaresABody = 25;
  struct Range {
    int x0, x1, z0, z1;
  };
  static int Column(float x) {
    // Far out or not finite: one square for all, which no short ray fits.
    if (!(std::abs(x) < 1e6f)) return 0;
    return static_cast<int>(std::floor(x / kSquare));
  }
  static std::size_t Slot(int column, int row) {
    return static_cast<std::size_t>(row & (kWrap - 1)) * kWrap +
           static_cast<std::size_t>(column & (kWrap - 1));
  }
  static Range RangeOf(const std::array<btVector3, 2>& box) {
    return {Column(box[0].x() - kReach), Column(box[1].x() + kReach), Column(box[0].z() - kReach),
            Column(box[1].z() + kReach)};
  }

  bool stale_ = true;
  bool usable_ = false;
  std::vector<std::array<btVector3, 2>> slack_;  // per body: the box its squares were given for
  std::vector<int> starts_;                      // per slot, into members_; one more at the end
  std::vector<int> members_;
  std::vector<int> filled_;
};

struct RayBroadphase final : btDbvtBroadphase {
  std::array<bool, 2> walk{true, true};
  const RestingIndex* resting = nullptr;  // when it holds, for the next ray
  // When set, every object in the moving tree the next ray could report is one of these, and
  // `bodySquares` (made for them when not stale) maps them.
  const std::vector<MovingBody>* moving = nullptr;
  BodySquares bodySquares;
  const Rigidbody* ignore = nullptr;  // the next ray's body passed through
  std::uint32_t mask = 0;             // the next ray's layers
  // The next ray's result, for the static meshes the index lets it meet directly.
  btCollisionWorld::RayResultCallback* result = nullptr;

  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override {
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (object->getUserIndex() != kBodyObject) return;
    const auto* body = static_cast<const BulletBody*>(object->getUserPointer());
    bodySquares.Moved(body->movingIndex, static_cast<const btDbvtProxy*>(proxy)->leaf->volume);
  }

  void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin, const btVector3& aabbMax) override {
    struct Leaves final : btDbvt::ICollide {
      explicit Leaves(btBroadphaseRayCallback& rayCallback) : callback(rayCallback) {}
      void Process(const btDbvtNode* leaf) override {
        callback.process(static_cast<btBroadphaseProxy*>(leaf->data));
      }
      btBroadphaseRayCallback& callback;
    } leaves(callback);
    for (int tree = 0; tree < 2; ++tree) {
      if (!walk[tree]) continue;
      if (tree == 0 && moving != nullptr) {
        // The order in which the walk meets leaves only matters between two the ray could
        // report: with none or one of them in reach, the walk is not needed.
        const btDbvtNode* only = nullptr;
        int reached = 0;
        const int* near = nullptr;
        const int* nearEnd = nullptr;
        if (bodySquares.stale()) bodySquares.Build(*moving);
        const bool mapped = bodySquares.Candidates(from, to, near, nearEnd);
        const std::size_t count =
            mapped ? static_cast<std::size_t>(nearEnd - near) : moving->size();
        for (std::size_t i = 0; i < count; ++i) {
          const MovingBody& body = (*moving)[mapped ? static_cast<std::size_t>(near[i]) : i];
          if (body.component == ignore || (body.layers & mask) == 0 ||
              body.proxy->stage == STAGECOUNT)
            continue;
          const btDbvtNode* leaf = body.proxy->leaf;
          const btVector3 bounds[2] = {leaf->volume.Mins() - aabbMax,
                                       leaf->volume.Maxs() - aabbMin};
          btScalar tmin = 1.0f;
          if (!btRayAabb2(from, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin,
                          0.0f, callback.m_lambda_max))
            continue;
          only = leaf;
          if (++reached > 1) break;
        }
        if (reached == 1) leaves.Process(only);
        if (reached <= 1) continue;
      }
      const RestingIndex::Entry* first = nullptr;
      const RestingIndex::Entry* last = nullptr;
      if (tree == 1 && resting != nullptr && resting->Candidates(from, to, first, last)) {
        for (; first != last; ++first) {
          if ((first->layers & mask) == 0) continue;  // the ray's filter would refuse it
          // A mesh with no triangle near the square: its walk would meet none.
          if (first->mesh != nullptr &&
              (first->firstTriangle == first->lastTriangle || result == nullptr))
            continue;
          const btVector3 bounds[2] = {first->leaf->volume.Mins() - aabbMax,
                                       first->leaf->volume.Maxs() - aabbMin};
          btScalar tmin = 1.0f;
          if (!btRayAabb2(from, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin,
                          0.0f, callback.m_lambda_max))
            continue;
          if (first->mesh == nullptr) {
            leaves.Process(first->leaf);
            continue;
          }
          // What Bullet's ray callback does with a leaf, with the mesh's tree walk left to the
          // index: no more tests once a hit lies at the ray's start, the filter, then the mesh.
          const auto* proxy = static_cast<const btBroadphaseProxy*>(first->leaf->data);
          if (result->m_closestHitFraction == btScalar(0.f)) continue;
          auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
          if (!result->needsCollision(object->getBroadphaseHandle())) continue;
          first->mesh->Cast(from, to, first->firstTriangle, first->lastTriangle, *result);
        }
        continue;
      }
      m_sets[tree].rayTestInternal(m_sets[tree].m_root, from, to, callback.m_rayDirectionInverse,
                                   callback.m_signs, callback.m_lambda_max, aabbMin, aabbMax,
                                   m_rayTestStacks[0], leaves);
    }
  }
};

}  // namespace

// --- State ------------------------------------------------------------------------------------

// How far apart two colliders may be and still count as touching in Contacts: Bullet keeps a
// pair's points a little while they separate.
constexpr btScalar kTouchingDistance = 0.01f;

struct PhysicsWorld::State {
  enum class EventKind { TriggerEnter, TriggerExit, CollisionEnter };
  // One side of an event: who is told, and about whom.
  struct Side {
    // Serves only as an identity for `Remove` to compare with. It is not followed at delivery,
    // when the record may be gone.
    const BulletCollider* record = nullptr;
    // A Ref instead of a pointer, because events wait in the queue and the collider can be
    // destroyed before they are delivered.
    Ref<Collider> collider;
    Ref<GameObject> object;
    Ref<GameObject> bodyObject;  // the owning body's object when it is another one
  };
  struct Event {
    EventKind kind = EventKind::TriggerEnter;
    // Events are marked, not erased, because a callback can remove a collider while
    // `DeliverEvents` walks the queue by index.
    bool dead = false;
    Side a, b;
    Collision forA, forB;  // collision enters only
  };
  struct PairPoint {
    BulletCollider* a;  // the lower serial
    BulletCollider* b;
    btVector3 point;
    btVector3 normal;  // from b toward a
    btScalar distance;
    // std::sort does not keep equal elements in order, so this index makes the points of one pair
    // stay in manifold order.
    int sequence;
  };
  struct Pair {
    BulletCollider* a;
    BulletCollider* b;
    bool trigger;
    int firstPoint;  // into points (this step only)
    int pointCount;
  };
  // Orders pairs by the first serial, then by the second: (2, 9) comes before (3, 4), and (3, 4)
  // before (3, 7). The sorting, searching and merging in `CollectPairs` all rely on this one
  // order.
  static bool Before(const BulletCollider* a1, const BulletCollider* b1, const BulletCollider* a2,
                     const BulletCollider* b2) {
    return a1->serial != a2->serial ? a1->serial < a2->serial : b1->serial < b2->serial;
  }

  State();
  ~State();

  // Registration.
  void Add(Rigidbody& component);
  void Remove(Rigidbody& component);
  void Add(Collider& component);
  void Remove(Collider& component);

  // Bringing Bullet in line with the components.
  void EnsureCurrent() {
    if (dirty) Refresh();
  }
  void Refresh();
  void Resolve(BulletCollider& collider);
  bool ChainIntact(const BulletCollider& collider) const;
  bool Unchanged(const BulletCollider& collider, bool active) const;
  ShapeKey KeyOf(const BulletCollider& collider, const Vec3& scale) const;
  bool FieldsUsable(BulletCollider& collider, const ShapeKey& key);
  bool BuildShape(BulletCollider& collider, const ShapeKey& key);
  bool BuildMesh(BulletCollider& collider, const Vec3& scale);
  void Place(BulletCollider& collider);
  void AddOwnObject(BulletCollider& collider);
  void RemoveOwnObject(BulletCollider& collider);
  void CountOwnTrigger(BulletBody& body, int change);
  void Detach(BulletBody& body);
  void Rebuild(BulletBody& body);
  void SyncSettings(BulletBody& body);
  void ApplyMassProperties(BulletBody& body);
  void ApplyKinematic(BulletBody& body, bool kinematic);
  void ApplyCenterOfMass(BulletBody& body, const Vec3& local);
  btVector3 Inertia(const BulletBody& body) const;
  Vec3 AutomaticCenterOfMass(const BulletBody& body) const;

  // Body placement and motion.
  bool Synced(const BulletBody& body) const {
    // An unplaced body is never synced, even if the version numbers happen to match.
    return body.placed && body.component->transform().version() == body.writtenVersion;
  }
  void SyncFromTransform(BulletBody& body);
  void PlaceBody(BulletBody& body, const Vec3& position, const btMatrix3x3& basis);
  Vec3 ObjectPosition(const BulletBody& body) const;
  btTransform ObjectFrame(const BulletBody& body) const;
  void WriteBack(BulletBody& body);
  btVector3 LinearVelocity(const BulletBody& body) const {
    // Bullet's own velocity is held at zero while a body is kinematic, so the remembered one is
    // returned.
    return body.kinematic ? body.frozenVelocity : body.body->getLinearVelocity();
  }
  btVector3 AngularVelocity(const BulletBody& body) const {
    return body.kinematic ? body.frozenAngularVelocity : body.body->getAngularVelocity();
  }
  void SetVelocities(BulletBody& body, const btVector3& linear, const btVector3& angular);

  // Pairs and events.
  void Leave(BulletCollider& collider, bool announce);
  Side SideOf(const BulletCollider& collider) const;
  void QueueTriggerEvent(EventKind kind, const BulletCollider& a, const BulletCollider& b);
  void QueueCollision(const Pair& pair);
  void CollectPairs();
  // Static because Bullet takes a plain function pointer; the state comes back through the world's
  // user info.
  static void PreTick(btDynamicsWorld* world, btScalar seconds);

  void Warn(BulletCollider& collider, const std::string& problem) {
    if (collider.warned) return;
    collider.warned = true;
    Log::Warning(std::string(collider.component->TypeName()) + " on \"" +
                 collider.component->gameObject().Path() + "\": " + problem +
                 "; it stays out of the physics world");
  }

  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  std::unique_ptr<btCollisionAlgorithmCreateFunc> boxTriangleContacts =
      InstallTriangleHullContacts(dispatcher, configuration);
  RayBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  PairFilter filter;

  // In registration order, which is creation order for a loaded scene.
  std::vector<std::unique_ptr<BulletBody>> bodies;
  std::vector<std::unique_ptr<BulletCollider>> colliders;
  // One counter for bodies and colliders together; serials are not reused.
  std::uint64_t nextSerial = 1;
  bool dirty = false;  // something registered or left since the last refresh

  std::vector<PairPoint> points;
  // Used only inside `CollectPairs`; swapping it with `previous` keeps the memory of both for the
  // next step.
  std::vector<Pair> current;
  std::vector<Pair> previous;  // sorted by serials
  std::vector<Event> events;
  // A buffer kept between box queries, so that repeated ones need not allocate.
  std::vector<BulletCollider*> overlapFound;

  // The layers of the colliders a ray could report, per broadphase tree. Forgotten whenever
  // something may have changed trees, entered or left, and when any layer is set. The static
  // colliders' share is worked out again only when one of them entered, left or moved, or
  // while one has yet to settle into the tree of objects at rest (Bullet moves it there a few
  // steps after it last moved); the bodies' share every time, as they are few.
  std::array<std::uint32_t, 2> treeLayers{};
  std::array<std::uint32_t, 2> staticTreeLayers{};
  bool treeLayersKnown = false;
  bool staticsMoved = true;
  bool staticsSettling = false;
  std::uint64_t treeLayersAtChange = 0;  // GameObject::LayerChanges() when worked out
  std::vector<MovingBody> movingBodies;  // the bodies in the world, worked out alike
  void ForgetTreeLayers() { treeLayersKnown = false; }
  void ForgetStaticTreeLayers() {
    treeLayersKnown = false;
    staticsMoved = true;
    ++staticChanges;
  }
  // A trigger riding on a body joins, leaves or moves with the bodies (it is never a static
  // collider's share, and enters the tree at rest only the way bodies do); a static collider
  // changes the static share and the index of the tree at rest.
  void ForgetOwnObjectChange(const BulletCollider& collider) {
    if (collider.body != nullptr)
      ForgetTreeLayers();
    else
      ForgetStaticTreeLayers();
  }
  void WorkOutTreeLayers();

  // The index of the tree at rest, rebuilt once the tree has settled into a new shape.
  RestingIndex resting;
  std::uint64_t staticChanges = 0;
  const RestingIndex* RestingIndexForRays();
  RestingIndex::Leaf DescribeForRays(const btBroadphaseProxy& proxy);
};

PhysicsWorld::State::State() {
  world.setGravity(btVector3(0, kGravity, 0));
  // Together with `initializePolyhedralFeatures` in `BuildShape`, this turns on face clipping for
  // boxes.
  world.getDispatchInfo().m_enableSatConvex = true;
  // Bullet then refreshes the bounding boxes of active objects only, so a static collider that is
  // moved needs the explicit `updateSingleAabb` in `Refresh`.
  world.setForceUpdateAllAabbs(false);
  world.getPairCache()->setOverlapFilterCallback(&filter);
  // The last argument asks for the call before each internal step instead of after it, which
  // `PreTick` needs to scale the forces before the solver uses them.
  world.setInternalTickCallback(&State::PreTick, this, true);
  // This is a Bullet global, shared by all worlds in the process. The function keeps no state, so
  // setting it again for another world changes nothing.
  gContactAddedCallback = &OnContactAdded;
  points.reserve(256);
  current.reserve(64);
  previous.reserve(64);
  events.reserve(64);
}

// Takes the objects out of Bullet while the world still exists, then leaves each component able to
// live on: bodies get their last velocities back, and the back pointers are cleared so that
// another world can accept them.
PhysicsWorld::State::~State() {
  for (auto& collider : colliders) {
    if (collider->presence == Presence::Own) world.removeCollisionObject(collider->object.get());
    collider->component->world_ = nullptr;
    collider->component->collider_ = nullptr;
  }
  for (auto& body : bodies) {
    if (body->inWorld) world.removeRigidBody(body->body.get());
    Rigidbody& component = *body->component;
    component.velocity_ = FromBullet(LinearVelocity(*body));
    component.angularVelocity_ = FromBullet(AngularVelocity(*body));
    component.world_ = nullptr;
    component.body_ = nullptr;
  }
}

// --- Registration -----------------------------------------------------------------------------

void PhysicsWorld::State::Add(Rigidbody& component) {
  // Builds the record and a Bullet body with an empty compound, but leaves both out of the world.
  // The next refresh gathers the children, places the body and adds it.
  auto body = std::make_unique<BulletBody>();
  body->component = &component;
  body->serial = nextSerial++;
  body->compound = std::make_unique<btCompoundShape>(false, 4);
  const bool massUsable =
      component.Accept(std::isfinite(component.mass) && component.mass > 0, "mass");
  // An unusable mass falls back to 1, since mass properties are needed right away and a mass of 0
  // would mean immovable to Bullet.
  body->mass = massUsable ? component.mass : 1.0f;
  body->drag = std::isfinite(component.drag) ? std::max(component.drag, 0.0f) : 0.0f;
  body->angularDrag =
      std::isfinite(component.angularDrag) ? std::max(component.angularDrag, 0.0f) : 0.0f;
  body->gravity = component.useGravity;
  body->kinematic = component.isKinematic;
  body->scale = component.transform().lossyScale();

  // There is no motion state: poses are set by `PlaceBody` and read by `WriteBack`. The inertia is
  // a placeholder until `ApplyMassProperties`.
  btRigidBody::btRigidBodyConstructionInfo info(body->mass, nullptr, body->compound.get(),
                                                btVector3(1, 1, 1));
  info.m_linearDamping = 0;  // drag is applied by PreTick
  info.m_angularDamping = 0;
  body->body = std::make_unique<btRigidBody>(info);
  btRigidBody& rigid = *body->body;
  rigid.setUserIndex(kBodyObject);
  rigid.setUserPointer(body.get());
  // Without this flag `addRigidBody` would overwrite the body's gravity with the world's, and
  // `useGravity` would be lost.
  rigid.setFlags(rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  // Bullet calls `OnContactAdded` only for pairs in which at least one object has this flag.
  rigid.setCollisionFlags(rigid.getCollisionFlags() |
                          btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  // Bodies never fall asleep, so a force or a velocity set later acts without having to wake them.
  rigid.forceActivationState(DISABLE_DEACTIVATION);
  ApplyMassProperties(*body);
  const btVector3 velocity = ToBullet(component.velocity_);
  const btVector3 angular = ToBullet(component.angularVelocity_);
  // A body that starts kinematic keeps its velocity aside, to get it back if it becomes dynamic.
  if (body->kinematic) {
    body->frozenVelocity = velocity;
    body->frozenAngularVelocity = angular;
  } else {
    rigid.setLinearVelocity(velocity);
    rigid.setAngularVelocity(angular);
  }

  component.body_ = body.get();
  bodies.push_back(std::move(body));
  // The new body may now be the nearest one above any collider already registered, so all of them
  // look for their owner again.
  for (auto& collider : colliders) collider->needsResolve = true;
  dirty = true;
}

// Detaches the colliders first, then copies the state back to the component, and frees the record
// last, because the earlier steps still read it.
void PhysicsWorld::State::Remove(Rigidbody& component) {
  BulletBody* body = component.body_;
  for (auto& collider : colliders) {
    collider->needsResolve = true;
    if (collider->body != body) continue;
    if (collider->presence == Presence::Own) RemoveOwnObject(*collider);
    // Announces trigger exits. The colliders are still registered, so their partners can be told
    // about them.
    if (collider->present) Leave(*collider, true);
    collider->wanted = Presence::None;
    // The record is freed below, and a pointer kept here would dangle until the next resolve.
    collider->body = nullptr;
  }
  Detach(*body);
  component.velocity_ = FromBullet(LinearVelocity(*body));
  component.angularVelocity_ = FromBullet(AngularVelocity(*body));
  // An automatic centre is copied too, so the component holds the last value once the world no
  // longer answers for it.
  component.centerOfMass_ = component.explicitCenterOfMass_ ? component.centerOfMass_ : body->com;
  component.world_ = nullptr;
  component.body_ = nullptr;
  std::erase_if(bodies, [body](const auto& owned) { return owned.get() == body; });
  dirty = true;
}

void PhysicsWorld::State::Add(Collider& component) {
  auto collider = std::make_unique<BulletCollider>();
  collider->component = &component;
  collider->serial = nextSerial++;
  // What is neither box, sphere nor capsule is taken for a mesh, and `KeyOf` later casts by this
  // kind without another check. A new collider type needs its own branch here.
  if (dynamic_cast<BoxCollider*>(&component) != nullptr)
    collider->kind = ShapeKind::Box;
  else if (dynamic_cast<SphereCollider*>(&component) != nullptr)
    collider->kind = ShapeKind::Sphere;
  else if (dynamic_cast<CapsuleCollider*>(&component) != nullptr)
    collider->kind = ShapeKind::Capsule;
  else
    collider->kind = ShapeKind::Mesh;
  component.collider_ = collider.get();
  colliders.push_back(std::move(collider));
  dirty = true;
}

void PhysicsWorld::State::Remove(Collider& component) {
  BulletCollider* collider = component.collider_;
  // Its partners are not told: they would be handed a collider that is about to be gone.
  Leave(*collider, false);
  // Events already queued about this collider are dropped on both sides.
  for (Event& event : events)
    if (event.a.record == collider || event.b.record == collider) event.dead = true;
  if (collider->presence == Presence::Own) RemoveOwnObject(*collider);
  // Has to come before the `Rebuild` below, which takes in every collider still wanted as a child.
  collider->wanted = Presence::None;
  if (BulletBody* holder = collider->compoundOwner) {
    // The compound points at this collider's shape: take it out now.
    const bool wasIn = holder->inWorld;
    Detach(*holder);
    // Puts the body straight back with its other children; otherwise it would be missing from
    // Bullet until the next refresh.
    if (wasIn && holder->want) Rebuild(*holder);
  }
  component.world_ = nullptr;
  component.collider_ = nullptr;
  std::erase_if(colliders, [collider](const auto& owned) { return owned.get() == collider; });
  dirty = true;
}

// --- Refresh ----------------------------------------------------------------------------------

// Brings Bullet in line with the components: attachments, who is active, shapes, placement of
// static colliders, bodies moved by game code, and the bodies' authored settings. Allocates
// only when something changed.
void PhysicsWorld::State::Refresh() {
  dirty = false;

  for (auto& collider : colliders) {
    if (!collider->needsResolve &&
        ((collider->hasOwner && !collider->owner) || !ChainIntact(*collider)))
      collider->needsResolve = true;
    if (collider->needsResolve) Resolve(*collider);
  }

  for (auto& owned : bodies) {
    BulletBody& body = *owned;
    body.want = body.component->isActiveAndEnabled();
    if (!body.want || !body.placed) continue;
    const Transform& transform = body.component->transform();
    if (transform.version() == body.writtenVersion) continue;
    const Vec3 scale = transform.lossyScale();
    if (scale != body.scale) {
      body.scale = scale;
      for (auto& collider : colliders)
        if (collider->body == &body) collider->placementDirty = true;
    }
    SyncFromTransform(body);
  }

  for (auto& owned : colliders) {
    BulletCollider& collider = *owned;
    const bool active = collider.component->isActiveAndEnabled() &&
                        (!collider.hasOwner || (collider.body != nullptr && collider.body->want));
    if (Unchanged(collider, active)) continue;
    Presence wanted = Presence::None;
    bool shapeChanged = false;
    ShapeKey key;
    if (active) {
      key = KeyOf(collider, collider.placementDirty ? collider.component->transform().lossyScale()
                                                    : collider.key.scale);
      shapeChanged = !collider.built || !(key == collider.key);
      if (!shapeChanged || FieldsUsable(collider, key))
        wanted = collider.body != nullptr && !key.trigger ? Presence::Child : Presence::Own;
    }

    // Out of Bullet first, wherever something changes.
    if (collider.presence == Presence::Own && (wanted != Presence::Own || shapeChanged))
      RemoveOwnObject(collider);
    if (collider.presence == Presence::Child &&
        (wanted != Presence::Child || shapeChanged || collider.compoundOwner != collider.body ||
         collider.placementDirty))
      Detach(*collider.compoundOwner);

    if (wanted != Presence::None && shapeChanged) {
      collider.key = key;
      collider.placementDirty = true;
      if (!BuildShape(collider, key)) wanted = Presence::None;
    }
    if (wanted != Presence::None && collider.placementDirty) {
      Place(collider);
      collider.placementDirty = false;
      if (collider.presence == Presence::Own) {
        collider.object->setWorldTransform(collider.local);
        world.updateSingleAabb(collider.object.get());
        collider.raySource.reset();  // its squares are those of the old place
        ForgetOwnObjectChange(collider);
      }
    }
    if (wanted == Presence::Own && collider.presence != Presence::Own) AddOwnObject(collider);
    if (wanted == Presence::Child && collider.presence != Presence::Child)
      collider.body->shapeDirty = true;

    collider.wanted = wanted;
    if (collider.present && wanted == Presence::None) Leave(collider, true);
    collider.present = wanted != Presence::None;
  }

  for (auto& owned : bodies) {
    BulletBody& body = *owned;
    if (!body.want) {
      if (body.inWorld || !body.children.empty()) Detach(body);
      continue;
    }
    SyncSettings(body);
    if (!body.inWorld || body.shapeDirty) Rebuild(body);
  }
}

void PhysicsWorld::State::Resolve(BulletCollider& collider) {
  collider.needsResolve = false;
  collider.placementDirty = true;
  collider.chain.clear();
  Rigidbody* owner = nullptr;
  // With the Rigidbody on the grandparent, the chain holds the collider's object and its parent.
  // With one on the object itself it is empty, and without any it reaches the root.
  for (GameObject* object = &collider.component->gameObject(); object != nullptr;
       object = object->transform().parent()) {
    if ((owner = object->GetComponent<Rigidbody>()) != nullptr) break;
    collider.chain.push_back({object, object->transform().version()});
  }
  // An owner that is not registered leaves `body` null while `hasOwner` is true, and `Refresh`
  // reads that as inactive.
  BulletBody* body = owner != nullptr && owner->body_ != nullptr ? owner->body_ : nullptr;
  // A static object and a trigger on a body need different flags, which `AddOwnObject` chooses, so
  // the object goes out and in again when the body changes. A child of a compound is handled by
  // `Refresh`.
  if (body != collider.body && collider.presence == Presence::Own) RemoveOwnObject(collider);
  collider.owner = owner;
  collider.hasOwner = owner != nullptr;
  collider.body = body;
}

bool PhysicsWorld::State::ChainIntact(const BulletCollider& collider) const {
  // Each link is checked before the next is touched: a link whose parent is still the next
  // link proves that the next object is alive.
  const GameObject* end = collider.hasOwner ? &collider.owner->gameObject() : nullptr;
  for (std::size_t i = 0; i < collider.chain.size(); ++i) {
    const Transform& transform = collider.chain[i].object->transform();
    // The version is checked before the parent, and either difference is enough to resolve again.
    // A Rigidbody newly added to one of these objects shows in neither; `Add` covers that by
    // marking all colliders.
    if (transform.version() != collider.chain[i].version) return false;
    // The last link must lead to the owner's object, or to null for a static collider, so gaining
    // a new root above it is noticed as well.
    const GameObject* expected = i + 1 < collider.chain.size() ? collider.chain[i + 1].object : end;
    if (transform.parent() != expected) return false;
  }
  return true;
}

// The common case of a step, told apart cheaply: the collider is where it should be and its
// shape fields still read as its shape was built from, so the full pass below would change
// nothing. Fields compare exactly as the shape key does (a NaN never matches).
bool PhysicsWorld::State::Unchanged(const BulletCollider& collider, bool active) const {
  if (!active)
    return collider.presence == Presence::None && collider.wanted == Presence::None &&
           !collider.present;
  if (!collider.built || collider.placementDirty || !collider.present) return false;
  const ShapeKey& key = collider.key;
  const Presence wanted =
      collider.body != nullptr && !key.trigger ? Presence::Child : Presence::Own;
  if (collider.presence != wanted || collider.wanted != wanted) return false;
  if (wanted == Presence::Child && collider.compoundOwner != collider.body) return false;
  if (collider.component->isTrigger != key.trigger) return false;
  switch (collider.kind) {
    case ShapeKind::Box: {
      const auto& box = static_cast<const BoxCollider&>(*collider.component);
      return box.center == key.center && box.size == key.size;
    }
    case ShapeKind::Sphere: {
      const auto& sphere = static_cast<const SphereCollider&>(*collider.component);
      return sphere.center == key.center && sphere.radius == key.radius;
    }
    case ShapeKind::Capsule: {
      const auto& capsule = static_cast<const CapsuleCollider&>(*collider.component);
      return capsule.center == key.center && capsule.radius == key.radius &&
             capsule.height == key.height && capsule.direction == key.direction;
    }
    case ShapeKind::Mesh: {
      const auto& mesh = static_cast<const MeshCollider&>(*collider.component);
      return mesh.vertices.size() == key.vertexCount && mesh.triangles.size() == key.indexCount;
    }
  }
  return false;
}

// Fields that do not concern the kind keep their defaults and therefore compare equal.
ShapeKey PhysicsWorld::State::KeyOf(const BulletCollider& collider, const Vec3& scale) const {
  ShapeKey key;
  key.kind = collider.kind;
  key.scale = scale;
  // Part of the key because it decides the box features, the object's flags and whether the
  // collider may join a compound.
  key.trigger = collider.component->isTrigger;
  switch (collider.kind) {
    case ShapeKind::Box: {
      const auto& box = static_cast<const BoxCollider&>(*collider.component);
      key.center = box.center;
      key.size = box.size;
      break;
    }
    case ShapeKind::Sphere: {
      const auto& sphere = static_cast<const SphereCollider&>(*collider.component);
      key.center = sphere.center;
      key.radius = sphere.radius;
      break;
    }
    case ShapeKind::Capsule: {
      const auto& capsule = static_cast<const CapsuleCollider&>(*collider.component);
      key.center = capsule.center;
      key.radius = capsule.radius;
      key.height = capsule.height;
      key.direction = capsule.direction;
      break;
    }
    case ShapeKind::Mesh: {
      const auto& mesh = static_cast<const MeshCollider&>(*collider.component);
      key.vertexCount = mesh.vertices.size();
      key.indexCount = mesh.triangles.size();
      break;
    }
  }
  return key;
}

bool PhysicsWorld::State::FieldsUsable(BulletCollider& collider, const ShapeKey& key) {
  if (!IsFinite(key.center) || !IsFinite(key.size) || !IsFinite(key.radius) ||
      !IsFinite(key.height) || !IsFinite(key.scale)) {
    Warn(collider, "a size or placement is not finite");
    return false;
  }
  // `BuildShape` uses the direction as an index into the scale, so other values must not get
  // through.
  if (key.kind == ShapeKind::Capsule && (key.direction < 0 || key.direction > 2)) {
    Warn(collider, "direction " + std::to_string(key.direction) + " is not 0, 1 or 2");
    return false;
  }
  // Applies to trigger meshes as well, since only the body is looked at.
  if (key.kind == ShapeKind::Mesh && collider.body != nullptr) {
    Warn(collider, "mesh colliders are static only, and this one is under a Rigidbody");
    return false;
  }
  return true;
}

bool PhysicsWorld::State::BuildShape(BulletCollider& collider, const ShapeKey& key) {
  collider.built = false;
  collider.raySource.reset();
  collider.shape.reset();
  const Vec3 scale = glm::abs(key.scale);
  switch (key.kind) {
    case ShapeKind::Box: {
      const Vec3 half = glm::max(glm::abs(key.size) * scale * 0.5f, Vec3(kSmallestExtent));
      auto box = std::make_unique<btBoxShape>(ToBullet(half));
      // Face clipping against triangles (see the dispatcher's SAT switch) instead of one GJK
      // point per triangle and step: boxes then rest and slide on meshes without tumbling. A
      // trigger only needs to know that it overlaps, which plain GJK tells far more cheaply
      // (a car's trigger boxes sweep over road triangles all race long).
      if (!key.trigger) box->initializePolyhedralFeatures();
      collider.shape = std::move(box);
      collider.volume = 8.0f * half.x * half.y * half.z;
      break;
    }
    case ShapeKind::Sphere: {
      const float radius =
          std::max(std::abs(key.radius) * std::max({scale.x, scale.y, scale.z}), kSmallestExtent);
      collider.shape = std::make_unique<btSphereShape>(radius);
      collider.volume = 4.0f / 3.0f * SIMD_PI * radius * radius * radius;
      break;
    }
    case ShapeKind::Capsule: {
      const int axis = key.direction;
      const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      const float radius = std::max(std::abs(key.radius) * across, kSmallestExtent);
      const float cylinder = std::max(std::abs(key.height) * scale[axis] - 2.0f * radius, 0.0f);
      if (axis == 0)
        collider.shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
      else if (axis == 1)
        collider.shape = std::make_unique<btCapsuleShape>(radius, cylinder);
      else
        collider.shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
      collider.volume =
          SIMD_PI * radius * radius * cylinder + 4.0f / 3.0f * SIMD_PI * radius * radius * radius;
      break;
    }
    case ShapeKind::Mesh:
      if (!BuildMesh(collider, key.scale)) return false;
      collider.volume = 0.0f;
      break;
  }
  collider.built = true;
  return true;
}

bool PhysicsWorld::State::BuildMesh(BulletCollider& collider, const Vec3& scale) {
  const auto& mesh = static_cast<const MeshCollider&>(*collider.component);
  collider.meshVertices.clear();
  collider.meshIndices.clear();
  for (const Vec3& vertex : mesh.vertices) {
    if (!IsFinite(vertex)) {
      Warn(collider, "a vertex is not finite");
      return false;
    }
    const Vec3 scaled = vertex * scale;
    collider.meshVertices.insert(collider.meshVertices.end(), {scaled.x, scaled.y, scaled.z});
  }
  const int vertexCount = static_cast<int>(mesh.vertices.size());
  bool dropped = mesh.triangles.size() % 3 != 0;
  for (std::size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
    const int a = mesh.triangles[i], b = mesh.triangles[i + 1], c = mesh.triangles[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount) {
      dropped = true;
      continue;
    }
    collider.meshIndices.insert(collider.meshIndices.end(), {a, b, c});
  }
  if (dropped && !collider.warned) {
    collider.warned = true;
    Log::Warning("MeshCollider on \"" + collider.component->gameObject().Path() +
                 "\": triangles that do not name three of its " + std::to_string(vertexCount) +
                 " vertices are left out");
  }
  if (collider.meshIndices.empty()) {
    Warn(collider, "it has no triangles");
    return false;
  }
  collider.meshArray = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(collider.meshIndices.size() / 3), collider.meshIndices.data(),
      static_cast<int>(3 * sizeof(int)), vertexCount, collider.meshVertices.data(),
      static_cast<int>(3 * sizeof(btScalar)));
  auto shape = std::make_unique<btBvhTriangleMeshShape>(collider.meshArray.get(), true);
  collider.edgeInfo = std::make_unique<btTriangleInfoMap>();
  btGenerateInternalEdgeInfo(shape.get(), collider.edgeInfo.get());
  collider.triangleHulls =
      std::make_unique<TriangleHulls>(static_cast<int>(collider.meshIndices.size() / 3));
  shape->setUserPointer(collider.triangleHulls.get());
  collider.shape = std::move(shape);
  return true;
}

// The collider's frame: its object's placement with `center` (scaled) as origin, relative to
// the owner's object when attached, in the world otherwise.
void PhysicsWorld::State::Place(BulletCollider& collider) {
  const Transform& transform = collider.component->transform();
  Vec3 center{0.0f};
  switch (collider.kind) {
    case ShapeKind::Box:
      center = static_cast<const BoxCollider&>(*collider.component).center;
      break;
    case ShapeKind::Sphere:
      center = static_cast<const SphereCollider&>(*collider.component).center;
      break;
    case ShapeKind::Capsule:
      center = static_cast<const CapsuleCollider&>(*collider.component).center;
      break;
    case ShapeKind::Mesh:
      break;
  }
  // The object's scale is already in this point, so the frames below are rigid and carry none.
  const Vec3 point = transform.TransformPoint(center);
  const Quat rotation = transform.rotation();
  if (collider.hasOwner && collider.owner) {
    const Transform& ownerTransform = collider.owner->transform();
    // For an owner turned 90 degrees about y, a point 2 units along world x from it ends up at (0,
    // 0, 2) in the owner's frame. The owner's scale is not divided out, hence the new placement
    // when it changes.
    const Quat inverse = glm::inverse(ownerTransform.rotation());
    collider.local = btTransform(ToBullet(inverse * rotation),
                                 ToBullet(inverse * (point - ownerTransform.position())));
  } else {
    collider.local = btTransform(ToBullet(rotation), ToBullet(point));
  }
}

void PhysicsWorld::State::AddOwnObject(BulletCollider& collider) {
  if (!collider.object) {
    collider.object = std::make_unique<btCollisionObject>();
    collider.object->setUserIndex(kColliderObject);
    collider.object->setUserPointer(&collider);
  }
  btCollisionObject& object = *collider.object;
  object.setCollisionShape(collider.shape.get());
  int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (collider.key.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (collider.body != nullptr) {
    // A trigger riding on a body: moved before every step.
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    object.setWorldTransform(ObjectFrame(*collider.body) * collider.local);
    object.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    flags |= btCollisionObject::CF_STATIC_OBJECT;
    object.setWorldTransform(collider.local);
    object.forceActivationState(ISLAND_SLEEPING);  // never moves by itself: no AABB updates
  }
  object.setCollisionFlags(flags);
  world.addCollisionObject(&object, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  collider.presence = Presence::Own;
  ForgetOwnObjectChange(collider);
  if (collider.body != nullptr && collider.key.trigger) CountOwnTrigger(*collider.body, 1);
}

void PhysicsWorld::State::RemoveOwnObject(BulletCollider& collider) {
  world.removeCollisionObject(collider.object.get());
  collider.presence = Presence::None;
  ForgetOwnObjectChange(collider);
  if (collider.body != nullptr && collider.key.trigger) CountOwnTrigger(*collider.body, -1);
}

void PhysicsWorld::State::CountOwnTrigger(BulletBody& body, int change) {
  const bool had = body.ownTriggers > 0;
  body.ownTriggers += change;
  // Whether zones meet its solid parts changed: its pairs are found afresh under the new rule.
  if (had != (body.ownTriggers > 0) && body.inWorld) world.refreshBroadphaseProxy(body.body.get());
}

// Takes a body out of Bullet and empties its compound; Rebuild puts it back.
void PhysicsWorld::State::Detach(BulletBody& body) {
  if (body.inWorld) world.removeRigidBody(body.body.get());
  body.inWorld = false;
  ForgetTreeLayers();
  while (body.compound->getNumChildShapes() > 0)
    body.compound->removeChildShapeByIndex(body.compound->getNumChildShapes() - 1);
  for (BulletCollider* child : body.children) {
    if (child->compoundOwner != &body) continue;
    child->compoundOwner = nullptr;
    child->presence = Presence::None;
  }
  body.children.clear();
  body.shapeDirty = true;
}

void PhysicsWorld::State::Rebuild(BulletBody& body) {
  const Transform& transform = body.component->transform();
  Vec3 position = transform.position();
  btMatrix3x3 basis(ToBullet(transform.rotation()));
  const btVector3 velocity = LinearVelocity(body);
  const btVector3 angular = AngularVelocity(body);
  const btVector3 oldCenter = body.body->getWorldTransform().getOrigin();
  if (body.placed) {
    position = ObjectPosition(body);
    basis = body.body->getWorldTransform().getBasis();
  }
  Detach(body);

  for (auto& owned : colliders) {
    BulletCollider& collider = *owned;
    if (collider.wanted != Presence::Child || collider.body != &body) continue;
    body.children.push_back(&collider);
    collider.presence = Presence::Child;
    collider.compoundOwner = &body;
  }
  body.com = body.component->explicitCenterOfMass_ ? body.component->centerOfMass_
                                                   : AutomaticCenterOfMass(body);
  const btVector3 offset = ToBullet(body.com);
  for (BulletCollider* child : body.children)
    body.compound->addChildShape(
        btTransform(child->local.getBasis(), child->local.getOrigin() - offset),
        child->shape.get());
  ApplyMassProperties(body);

  const bool wasPlaced = body.placed;
  PlaceBody(body, position, basis);
  if (!wasPlaced) {
    body.writtenVersion = transform.version();
  } else {
    // The new centre keeps the velocity it had as a point of the body.
    const btVector3 newCenter = body.body->getWorldTransform().getOrigin();
    SetVelocities(body, velocity + angular.cross(newCenter - oldCenter), angular);
  }
  world.addRigidBody(body.body.get(), btBroadphaseProxy::DefaultFilter,
                     btBroadphaseProxy::AllFilter);
  body.inWorld = true;
  body.shapeDirty = false;
  ForgetTreeLayers();
}

// Compares the public fields with the values applied last and touches Bullet only on a difference.
// A value that is not accepted leaves the old one in force.
void PhysicsWorld::State::SyncSettings(BulletBody& body) {
  Rigidbody& component = *body.component;
  if (component.isKinematic != body.kinematic) ApplyKinematic(body, component.isKinematic);
  if (component.mass != body.mass &&
      component.Accept(std::isfinite(component.mass) && component.mass > 0, "mass")) {
    body.mass = component.mass;
    // A kinematic body has mass 0 in Bullet; the new mass is kept and applied when the body is let
    // go.
    if (!body.kinematic) ApplyMassProperties(body);
  }
  // Negative drag counts as 0. `PreTick` reads the stored value, so nothing has to be passed to
  // Bullet.
  if (component.drag != body.drag && component.Accept(std::isfinite(component.drag), "drag"))
    body.drag = std::max(component.drag, 0.0f);
  if (component.angularDrag != body.angularDrag &&
      component.Accept(std::isfinite(component.angularDrag), "angularDrag"))
    body.angularDrag = std::max(component.angularDrag, 0.0f);
  if (component.useGravity != body.gravity) {
    body.gravity = component.useGravity;
    if (!body.kinematic) ApplyMassProperties(body);
  }
}

void PhysicsWorld::State::ApplyMassProperties(BulletBody& body) {
  btRigidBody& rigid = *body.body;
  if (body.kinematic) {
    // A mass of 0 is how Bullet marks a body that no force or contact can move.
    rigid.setMassProps(0, btVector3(0, 0, 0));
    rigid.setCollisionFlags(rigid.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    rigid.setCollisionFlags(rigid.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    rigid.setMassProps(body.mass, Inertia(body));
    // Comes after `setMassProps`, because Bullet turns the acceleration into a force with the mass
    // it has at that moment.
    rigid.setGravity(body.gravity ? btVector3(0, kGravity, 0) : btVector3(0, 0, 0));
  }
  rigid.updateInertiaTensor();
}

void PhysicsWorld::State::ApplyKinematic(BulletBody& body, bool kinematic) {
  btRigidBody& rigid = *body.body;
  if (kinematic) {
    body.frozenVelocity = rigid.getLinearVelocity();
    body.frozenAngularVelocity = rigid.getAngularVelocity();
    rigid.setLinearVelocity(btVector3(0, 0, 0));
    rigid.setAngularVelocity(btVector3(0, 0, 0));
    rigid.clearForces();
  }
  body.kinematic = kinematic;
  if (kinematic) body.frozenAt = rigid.getWorldTransform();
  ApplyMassProperties(body);
  if (!kinematic) {
    rigid.setLinearVelocity(body.frozenVelocity);
    rigid.setAngularVelocity(body.frozenAngularVelocity);
  }
  ForgetTreeLayers();
  if (!body.inWorld || kinematic) return;
  // A body frozen where it stands keeps its place in the world, its pairs and their contacts,
  // so that letting it go again changes nothing else: taking it out and in again would reorder
  // Bullet's objects (and with them the order contacts are solved in) and report its touches
  // anew. The pair filter leaves out pairs of a frozen body with things that cannot move, so a
  // body that was moved while frozen is shown to the broadphase afresh for the pairs it missed;
  // one that joined the world frozen goes out and in again, into Bullet's list of moving bodies.
  const auto& moving = world.getNonStaticRigidBodies();
  if (moving.findLinearSearch(&rigid) == moving.size()) {
    world.removeRigidBody(&rigid);
    world.addRigidBody(&rigid, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  } else if (!(rigid.getWorldTransform() == body.frozenAt)) {
    world.refreshBroadphaseProxy(&rigid);
  }
}

// Moves the centre of mass while the object stays where it is. Unlike `Rebuild` it changes the
// children in place, so the body stays in the world with its pairs.
void PhysicsWorld::State::ApplyCenterOfMass(BulletBody& body, const Vec3& local) {
  // A pending move by game code is taken over first; otherwise the old pose would be read below
  // and placed again.
  SyncFromTransform(body);
  const Vec3 position = ObjectPosition(body);
  const btMatrix3x3 basis = body.body->getWorldTransform().getBasis();
  const btVector3 velocity = LinearVelocity(body);
  const btVector3 angular = AngularVelocity(body);
  const btVector3 oldCenter = body.body->getWorldTransform().getOrigin();
  body.com = local;
  const btVector3 offset = ToBullet(local);
  const int count = static_cast<int>(body.children.size());
  for (int i = 0; i < count; ++i) {
    const btTransform& childLocal = body.children[i]->local;
    // The last argument recomputes the compound's bounds, needed only once, after the last child
    // has moved.
    body.compound->updateChildTransform(
        i, btTransform(childLocal.getBasis(), childLocal.getOrigin() - offset), i + 1 == count);
  }
  // A kinematic body must keep its mass of 0, and gets the new inertia when it becomes dynamic.
  if (!body.kinematic) {
    body.body->setMassProps(body.mass, Inertia(body));
    body.body->updateInertiaTensor();
  }
  PlaceBody(body, position, basis);
  const btVector3 newCenter = body.body->getWorldTransform().getOrigin();
  SetVelocities(body, velocity + angular.cross(newCenter - oldCenter), angular);
}

// Box inertia of every solid child about its own centre, turned into the body's frame and
// moved to the centre of mass; mass shared by volume. Bullet's compound ignores the offsets.
btVector3 PhysicsWorld::State::Inertia(const BulletBody& body) const {
  // Without children the body is treated as a solid cube with edges of length 1: mass 12 gives 2
  // about each axis.
  if (body.children.empty()) return btVector3(1, 1, 1) * (body.mass / 6.0f);
  float totalVolume = 0.0f;
  for (const BulletCollider* child : body.children) totalVolume += child->volume;
  const btVector3 center = ToBullet(body.com);
  btVector3 inertia(0, 0, 0);
  for (const BulletCollider* child : body.children) {
    // Shares by volume: children of 1 and 3 units get a quarter and three quarters of the mass.
    const float share = totalVolume > 0 ? child->volume / totalVolume
                                        : 1.0f / static_cast<float>(body.children.size());
    const float mass = body.mass * share;
    btVector3 low, high;
    child->shape->getAabb(btTransform::getIdentity(), low, high);
    const btVector3 half = (high - low) * 0.5f;
    // A solid box about its centre, written with half extents, which is why the factor is a third
    // and not a twelfth.
    const btVector3 own(mass / 3.0f * (half.y() * half.y() + half.z() * half.z()),
                        mass / 3.0f * (half.x() * half.x() + half.z() * half.z()),
                        mass / 3.0f * (half.x() * half.x() + half.y() * half.y()));
    const btMatrix3x3& turn = child->local.getBasis();
    const btVector3 d = child->local.getOrigin() - center;
    for (int axis = 0; axis < 3; ++axis) {
      btScalar turned = 0;
      // The diagonal of R·I·Rᵀ. Bullet's inertia is a diagonal only, so the products of inertia
      // are left out.
      for (int k = 0; k < 3; ++k) turned += turn[axis][k] * turn[axis][k] * own[k];
      // The parallel axis term: a part of mass 3 at a distance of 2 along x adds nothing about x
      // and 12 about y and z.
      inertia[axis] += turned + mass * (d.length2() - d[axis] * d[axis]);
    }
  }
  // Keeps each component above zero, since Bullet reads a zero inertia as an axis that cannot
  // turn.
  const btScalar floor = body.mass * 1e-6f;
  return btVector3(std::max(inertia.x(), floor), std::max(inertia.y(), floor),
                   std::max(inertia.z(), floor));
}

// The volume-weighted mean of the child origins: volumes 1 and 3 at x = 0 and x = 4 give x = 3.
// Without any volume it is the object's origin.
Vec3 PhysicsWorld::State::AutomaticCenterOfMass(const BulletBody& body) const {
  float totalVolume = 0.0f;
  btVector3 sum(0, 0, 0);
  for (const BulletCollider* child : body.children) {
    totalVolume += child->volume;
    sum += child->local.getOrigin() * child->volume;
  }
  return totalVolume > 0 ? FromBullet(sum / totalVolume) : Vec3(0.0f);
}

// --- Body placement ---------------------------------------------------------------------------

// Game code moved the object since our last write: the body follows.
void PhysicsWorld::State::SyncFromTransform(BulletBody& body) {
  if (!body.placed || Synced(body)) return;
  const Transform& transform = body.component->transform();
  // Only the pose is replaced; the velocities go on as they were.
  PlaceBody(body, transform.position(), btMatrix3x3(ToBullet(transform.rotation())));
  body.writtenVersion = transform.version();
}

void PhysicsWorld::State::PlaceBody(BulletBody& body, const Vec3& position,
                                    const btMatrix3x3& basis) {
  const btTransform frame(basis, ToBullet(position) + basis * ToBullet(body.com));
  btRigidBody& rigid = *body.body;
  rigid.setWorldTransform(frame);
  rigid.setInterpolationWorldTransform(frame);  // a teleport: no sweep, no kinematic velocity
  rigid.updateInertiaTensor();
  if (body.inWorld) {
    // Only a body leaving the tree of objects at rest changes what the trees hold.
    if (InRestingTree(rigid)) ForgetTreeLayers();
    world.updateSingleAabb(&rigid);
  }
  body.placed = true;
}

Vec3 PhysicsWorld::State::ObjectPosition(const BulletBody& body) const {
  // In the synced case the Transform's own value is returned, which avoids the rounding of going
  // through the centre of mass and back.
  if (Synced(body) || !body.placed) return body.component->transform().position();
  const btTransform& frame = body.body->getWorldTransform();
  return FromBullet(frame.getOrigin() - frame.getBasis() * ToBullet(body.com));
}

btTransform PhysicsWorld::State::ObjectFrame(const BulletBody& body) const {
  const btTransform& frame = body.body->getWorldTransform();
  return btTransform(frame.getBasis(), frame.getOrigin() - frame.getBasis() * ToBullet(body.com));
}

void PhysicsWorld::State::WriteBack(BulletBody& body) {
  const btTransform& frame = body.body->getWorldTransform();
  const Vec3 position = FromBullet(frame.getOrigin() - frame.getBasis() * ToBullet(body.com));
  Transform& transform = body.component->transform();
  transform.SetPositionAndRotation(position, FromBullet(frame.getRotation()));
  // Read after the write, which changes the version; otherwise each step would look like a move by
  // game code to the next refresh.
  body.writtenVersion = transform.version();
}

void PhysicsWorld::State::SetVelocities(BulletBody& body, const btVector3& linear,
                                        const btVector3& angular) {
  // While kinematic, a new velocity is only remembered, and it takes effect when the body becomes
  // dynamic.
  if (body.kinematic) {
    body.frozenVelocity = linear;
    body.frozenAngularVelocity = angular;
  } else {
    body.body->setLinearVelocity(linear);
    body.body->setAngularVelocity(angular);
  }
}

// Drag, after the step's forces as common engines do: v ← (v + a·dt) / (1 + drag·dt). Bullet
// adds the forces in its solver, so velocity and accumulated force are scaled alike here.
void PhysicsWorld::State::PreTick(btDynamicsWorld* world, btScalar seconds) {
  auto* state = static_cast<State*>(world->getWorldUserInfo());
  for (auto& body : state->bodies) {
    // With both drags at 0 the two factors would be 1, so the body is skipped.
    if (!body->inWorld || body->kinematic || (body->drag == 0 && body->angularDrag == 0)) continue;
    btRigidBody& rigid = *body->body;
    const btScalar linear = DragScale(body->drag, seconds);
    const btScalar angular = DragScale(body->angularDrag, seconds);
    // Bullet has already added gravity to this total. With v = 10, a = 5, drag 1 and a step of
    // 0.02 the result is (10 + 0.1) / 1.02, about 9.90.
    const btVector3 force = rigid.getTotalForce() * linear;
    const btVector3 torque = rigid.getTotalTorque() * angular;
    // The totals can only be added to, so they are cleared before the scaled ones go in.
    rigid.clearForces();
    rigid.applyCentralForce(force);
    rigid.applyTorque(torque);
    rigid.setLinearVelocity(rigid.getLinearVelocity() * linear);
    rigid.setAngularVelocity(rigid.getAngularVelocity() * angular);
  }
}

void PhysicsWorld::State::WorkOutTreeLayers() {
  const auto layerBit = [](const BulletCollider& collider) {
    return 1u << collider.component->gameObject().layer();
  };
  const std::uint64_t layerChanges = GameObject::LayerChanges();
  if (staticsMoved || staticsSettling || layerChanges != treeLayersAtChange) {
    staticTreeLayers = {0, 0};
    staticsSettling = false;
    for (const auto& collider : colliders) {
      if (collider->presence != Presence::Own || collider->body != nullptr || collider->key.trigger)
        continue;
      const bool resting = InRestingTree(*collider->object);
      staticTreeLayers[resting ? 1 : 0] |= layerBit(*collider);
      staticsSettling = staticsSettling || !resting;
    }
    staticsMoved = false;
  }
  treeLayers = staticTreeLayers;
  // The rays' map of bodies by square holds while the list names the same bodies in the same
  // order.
  std::size_t count = 0;
  bool same = true;
  for (const auto& body : bodies) {
    body->movingIndex = -1;
    if (!body->inWorld) continue;
    std::uint32_t layers = 0;
    for (const BulletCollider* child : body->children) layers |= layerBit(*child);
    treeLayers[InRestingTree(*body->body) ? 1 : 0] |= layers;
    const MovingBody entry{static_cast<const btDbvtProxy*>(body->body->getBroadphaseHandle()),
                           body->component, layers};
    if (count < movingBodies.size()) {
      same = same && movingBodies[count].proxy == entry.proxy;
      movingBodies[count] = entry;
    } else {
      same = false;
      movingBodies.push_back(entry);
    }
    body->movingIndex = static_cast<int>(count++);
  }
  if (count != movingBodies.size()) same = false;
  movingBodies.resize(count);
  if (!same) broadphase.bodySquares.Forget();
  treeLayersKnown = true;
  treeLayersAtChange = layerChanges;
}

// The layers a ray could report the proxy's object on (a trigger never), and for a static mesh
// its triangles as rays see them.
RestingIndex::Leaf PhysicsWorld::State::DescribeForRays(const btBroadphaseProxy& proxy) {
  const auto* object = static_cast<const btCollisionObject*>(proxy.m_clientObject);
  if (object->getUserIndex() == kColliderObject) {
    auto& collider = *static_cast<BulletCollider*>(object->getUserPointer());
    if (collider.key.trigger) return {};
    RestingIndex::Leaf leaf{1u << collider.component->gameObject().layer(), nullptr};
    if (collider.kind == ShapeKind::Mesh && collider.presence == Presence::Own &&
        collider.shape != nullptr) {
      if (!collider.raySource)
        collider.raySource = std::make_unique<MeshRaySource>(
            *collider.object, static_cast<btBvhTriangleMeshShape&>(*collider.shape),
            RestingIndex::kSquare, RestingIndex::kWider);
      if (collider.raySource->usable()) leaf.mesh = collider.raySource.get();
    }
    return leaf;
  }
  // A body (at rest only when nothing updates it) is left to the ray's own filter.
  return {object->getUserIndex() == kBodyObject ? ~0u : 0u, nullptr};
}

const RestingIndex* PhysicsWorld::State::RestingIndexForRays() {
  // Optimisation passes still to run reshape the tree at every step.
  if (broadphase.m_fixedleft != 0) return nullptr;
  const RestingIndex::Shape shape =
      RestingIndex::ShapeOf(broadphase.m_sets[1], staticChanges, GameObject::LayerChanges());
  if (!resting.Holds(shape))
    resting.Build(broadphase.m_sets[1], shape,
                  [this](const btBroadphaseProxy* proxy) { return DescribeForRays(*proxy); });
  return &resting;
}

// --- Pairs and events -------------------------------------------------------------------------

// The collider no longer takes part: its pairs end. Trigger pairs are announced as exits when
// `announce` is set (delivered only if both colliders are still alive then).
void PhysicsWorld::State::Leave(BulletCollider& collider, bool announce) {
  // Erasing keeps the remaining pairs in order, which the binary search in `CollectPairs` relies
  // on. Pairs of solid colliders end without an event.
  std::erase_if(previous, [&](const Pair& pair) {
    if (pair.a != &collider && pair.b != &collider) return false;
    if (announce && pair.trigger) QueueTriggerEvent(EventKind::TriggerExit, *pair.a, *pair.b);
    return true;
  });
  collider.present = false;
}

PhysicsWorld::State::Side PhysicsWorld::State::SideOf(const BulletCollider& collider) const {
  Side side;
  side.record = &collider;
  side.collider = collider.component;
  side.object = &collider.component->gameObject();
  // Left empty when the body sits on the collider's own object, so that its components are not
  // told twice.
  if (collider.hasOwner && collider.owner && &collider.owner->gameObject() != side.object.get())
    side.bodyObject = &collider.owner->gameObject();
  return side;
}

void PhysicsWorld::State::QueueTriggerEvent(EventKind kind, const BulletCollider& a,
                                            const BulletCollider& b) {
  Event& event = events.emplace_back();
  event.kind = kind;
  event.a = SideOf(a);
  event.b = SideOf(b);
}

void PhysicsWorld::State::QueueCollision(const Pair& pair) {
  Event& event = events.emplace_back();
  event.kind = EventKind::CollisionEnter;
  event.a = SideOf(*pair.a);
  event.b = SideOf(*pair.b);

  // At most four points are passed on. There is at least one, because `CollectPairs` makes no pair
  // without points, so the division below is sound.
  const int count = std::min(pair.pointCount, 4);
  btVector3 average(0, 0, 0);
  for (int i = 0; i < count; ++i) average += points[pair.firstPoint + i].point;
  average /= static_cast<btScalar>(count);
  // The velocity before the step of the body's point at the average contact; a static collider
  // counts as at rest.
  const auto velocityAt = [&average](const BulletCollider& collider) {
    if (collider.body == nullptr) return btVector3(0, 0, 0);
    const BulletBody& body = *collider.body;
    return body.stepVelocity + body.stepAngularVelocity.cross(average - body.stepCenter);
  };
  const Vec3 relative = FromBullet(velocityAt(*pair.a) - velocityAt(*pair.b));

  // Both sides get the same contacts, seen from their own end. If a falls at (0, -3, 0) onto a
  // static b, a is told that velocity and a normal of (0, 1, 0), while b gets both with the sign
  // turned.
  const auto fill = [&](Collision& collision, const BulletCollider& other, float sign) {
    collision.collider = other.component;
    collision.rigidbody = other.body != nullptr ? other.body->component : nullptr;
    // For a collider under a Rigidbody this is the body's object, not the collider's own.
    collision.gameObject = other.body != nullptr ? &other.body->component->gameObject()
                                                 : &other.component->gameObject();
    collision.relativeVelocity = relative * sign;
    collision.contactCount = count;
    for (int i = 0; i < count; ++i) {
      const PairPoint& point = points[pair.firstPoint + i];
      collision.contacts[i] = {FromBullet(point.point), FromBullet(point.normal) * sign,
                               point.distance};
    }
  };
  fill(event.forA, *pair.b, 1.0f);
  fill(event.forB, *pair.a, -1.0f);
}

// Reads Bullet's manifolds after the step. A pair starts when one of its points reaches
// distance ≤ 0 and lasts while Bullet keeps points for it, so a resting contact that hovers
// around zero does not start again and again.
void PhysicsWorld::State::CollectPairs() {
  points.clear();
  const int manifoldCount = dispatcher.getNumManifolds();
  for (int m = 0; m < manifoldCount; ++m) {
    const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
    const int count = manifold->getNumContacts();
    for (int i = 0; i < count; ++i) {
      const btManifoldPoint& contact = manifold->getContactPoint(i);
      BulletCollider* first = ColliderOf(manifold->getBody0(), contact.m_index0);
      BulletCollider* second = ColliderOf(manifold->getBody1(), contact.m_index1);
      if (first == nullptr || second == nullptr || first == second) continue;
      // The lower serial goes first, whichever way round Bullet has the manifold, so a pair has
      // one form in all steps. Bullet's normal points toward its first side and is negated along
      // with the swap.
      const bool swap = second->serial < first->serial;
      points.push_back({swap ? second : first, swap ? first : second,
                        (contact.getPositionWorldOnA() + contact.getPositionWorldOnB()) * 0.5f,
                        swap ? -contact.m_normalWorldOnB : contact.m_normalWorldOnB,
                        contact.getDistance(), static_cast<int>(points.size())});
    }
  }
  // Brings the points of one pair together, even if they come from several manifolds, as with the
  // triangles of a mesh.
  std::sort(points.begin(), points.end(), [](const PairPoint& x, const PairPoint& y) {
    if (x.a != y.a || x.b != y.b) return Before(x.a, x.b, y.a, y.b);
    return x.sequence < y.sequence;
  });

  const auto inPrevious = [this](const BulletCollider* a, const BulletCollider* b) {
    // Needs `previous` sorted; it is, because it was built from sorted points.
    const auto it =
        std::partition_point(previous.begin(), previous.end(),
                             [a, b](const Pair& pair) { return Before(pair.a, pair.b, a, b); });
    return it != previous.end() && it->a == a && it->b == b;
  };
  current.clear();
  for (std::size_t i = 0; i < points.size();) {
    std::size_t end = i;
    bool touching = false;
    while (end < points.size() && points[end].a == points[i].a && points[end].b == points[i].b) {
      touching = touching || points[end].distance <= 0;
      ++end;
    }
    BulletCollider* a = points[i].a;
    BulletCollider* b = points[i].b;
    // At a distance of 0.01 a new pair is not started yet, but one from the last step goes on.
    if (touching || inPrevious(a, b))
      current.push_back(
          {a, b, a->key.trigger || b->key.trigger, static_cast<int>(i), static_cast<int>(end - i)});
    i = end;
  }

  // Exits first, so that a volume left and another entered in one step read in that order.
  std::size_t p = 0, c = 0;
  // Walks both sorted lists side by side. With (1,2), (1,5), (3,4) before and (1,5), (2,3) now, it
  // queues exits for (1,2) and (3,4), passes over the shared pair and leaves (2,3) to the loop
  // below. Only trigger pairs report an exit.
  while (p < previous.size()) {
    if (c < current.size() && !Before(previous[p].a, previous[p].b, current[c].a, current[c].b)) {
      if (!Before(current[c].a, current[c].b, previous[p].a, previous[p].b)) ++p;
      ++c;
      continue;
    }
    if (previous[p].trigger)
      QueueTriggerEvent(EventKind::TriggerExit, *previous[p].a, *previous[p].b);
    ++p;
  }
  for (const Pair& pair : current) {
    if (inPrevious(pair.a, pair.b)) continue;
    if (pair.trigger)
      QueueTriggerEvent(EventKind::TriggerEnter, *pair.a, *pair.b);
    else
      QueueCollision(pair);
  }
  // Comes last, since the loop above still asks `inPrevious` about the step before.
  previous.swap(current);
}

// --- PhysicsWorld -------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : state_(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete `State` to delete it.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Step(float seconds) {
  State& s = *state_;
  s.Refresh();
  for (auto& collider : s.colliders) {
    if (collider->presence != Presence::Own || collider->body == nullptr) continue;
    collider->object->setWorldTransform(s.ObjectFrame(*collider->body) * collider->local);
  }
  for (auto& body : s.bodies) {
    if (!body->inWorld) continue;
    body->stepVelocity = body->body->getLinearVelocity();
    body->stepAngularVelocity = body->body->getAngularVelocity();
    body->stepCenter = body->body->getWorldTransform().getOrigin();
  }
  s.world.stepSimulation(seconds, 0, seconds);
  s.ForgetTreeLayers();
  for (auto& body : s.bodies)
    if (body->inWorld && !body->kinematic) s.WriteBack(*body);
  s.CollectPairs();
}

void PhysicsWorld::DeliverEvents() {
  State& s = *state_;
  // Tells every active, enabled component of the side's objects. Callbacks may append events
  // and components: both lists are walked by index.
  const auto tell = [](const State::Side& side, const auto& call) {
    for (GameObject* object : {side.object.get(), side.bodyObject.get()}) {
      if (object == nullptr) continue;
      const auto& components = object->components();
      // The count is taken before the calls, so a component added by a callback does not get this
      // event; the second test covers a list that shrank.
      const std::size_t count = components.size();
      for (std::size_t i = 0; i < count && i < components.size(); ++i) {
        Component* component = components[i].get();
        if (component->isActiveAndEnabled()) call(*component);
      }
    }
  };
  // The size is read anew each time, so events queued by callbacks are delivered in this same
  // call.
  for (std::size_t i = 0; i < s.events.size(); ++i) {
    if (s.events[i].dead) continue;
    // A copy, because a callback that queues an event can make the vector reallocate under a
    // reference.
    const State::Event event = s.events[i];
    Collider* a = event.a.collider.get();
    Collider* b = event.b.collider.get();
    // If either collider was destroyed while the event waited, neither side is told.
    if (a == nullptr || b == nullptr) continue;
    switch (event.kind) {
      case State::EventKind::TriggerEnter:
        tell(event.a, [b](Component& component) { component.OnTriggerEnter(*b); });
        tell(event.b, [a](Component& component) { component.OnTriggerEnter(*a); });
        break;
      case State::EventKind::TriggerExit:
        tell(event.a, [b](Component& component) { component.OnTriggerExit(*b); });
        tell(event.b, [a](Component& component) { component.OnTriggerExit(*a); });
        break;
      case State::EventKind::CollisionEnter:
        tell(event.a, [&event](Component& component) { component.OnCollisionEnter(event.forA); });
        tell(event.b, [&event](Component& component) { component.OnCollisionEnter(event.forB); });
        break;
    }
  }
  s.events.clear();
}

void PhysicsWorld::Add(Rigidbody& body) {
  // A component belongs to at most one world; adding it again, here or elsewhere, does nothing.
  if (body.world_ != nullptr) return;
  state_->Add(body);
  body.world_ = this;
}

void PhysicsWorld::Remove(Rigidbody& body) {
  // `State::Remove` clears `world_`, so a second call has no effect.
  if (body.world_ == this) state_->Remove(body);
}

void PhysicsWorld::Add(Collider& collider) {
  if (collider.world_ != nullptr) return;
  state_->Add(collider);
  collider.world_ = this;
}

void PhysicsWorld::Remove(Collider& collider) {
  if (collider.world_ == this) state_->Remove(collider);
}

// Registers what is already in the loaded scenes and in the keep-alive scene. Colliders may come
// before their bodies, because owners are looked up at the next refresh.
void PhysicsWorld::AddExisting(Engine& engine) {
  std::vector<Scene*> scenes = engine.loadedScenes();
  scenes.push_back(&engine.keepAliveScene());
  for (Scene* scene : scenes)
    for (const auto& object : scene->objects())
      for (const auto& component : object->components()) {
        if (auto* body = dynamic_cast<Rigidbody*>(component.get()))
          Add(*body);
        else if (auto* collider = dynamic_cast<Collider*>(component.get()))
          Add(*collider);
      }
}

// Like the other accessors that take a Rigidbody, it expects a registered body, since `body_` is
// followed unchecked.
Vec3 PhysicsWorld::Velocity(const Rigidbody& body) {
  return FromBullet(state_->LinearVelocity(*body.body_));
}

void PhysicsWorld::SetVelocity(Rigidbody& body, const Vec3& velocity) {
  BulletBody& b = *body.body_;
  // Both velocities are always set together, so the present angular one is passed back in.
  state_->SetVelocities(b, ToBullet(velocity), state_->AngularVelocity(b));
}

Vec3 PhysicsWorld::AngularVelocity(const Rigidbody& body) {
  return FromBullet(state_->AngularVelocity(*body.body_));
}

void PhysicsWorld::SetAngularVelocity(Rigidbody& body, const Vec3& angularVelocity) {
  BulletBody& b = *body.body_;
  state_->SetVelocities(b, state_->LinearVelocity(b), ToBullet(angularVelocity));
}

Vec3 PhysicsWorld::PointVelocity(const Rigidbody& body, const Vec3& worldPoint) {
  const BulletBody& b = *body.body_;
  // v + ω × r from the centre of mass: a spin of (0, 3, 0) with an arm of (0, 0, 2) adds (6, 0,
  // 0).
  const btVector3 arm = ToBullet(worldPoint - WorldCenterOfMass(body));
  return FromBullet(state_->LinearVelocity(b) + state_->AngularVelocity(b).cross(arm));
}

Vec3 PhysicsWorld::Position(const Rigidbody& body) {
  return state_->ObjectPosition(*body.body_);
}

Quat PhysicsWorld::Rotation(const Rigidbody& body) {
  const BulletBody& b = *body.body_;
  // Same rule as in `ObjectPosition`: the Transform answers while it agrees with Bullet or before
  // the first placement.
  if (state_->Synced(b) || !b.placed) return body.transform().rotation();
  return FromBullet(b.body->getWorldTransform().getRotation());
}

void PhysicsWorld::MovePosition(Rigidbody& body, const Vec3& position) {
  State& s = *state_;
  s.EnsureCurrent();
  BulletBody& b = *body.body_;
  Transform& transform = body.transform();
  if (b.placed) {
    // Takes over a rotation set by game code before the move; otherwise the stale one in Bullet
    // would be kept and the change lost.
    s.SyncFromTransform(b);
    s.PlaceBody(b, position, b.body->getWorldTransform().getBasis());
  }
  transform.SetPosition(position);
  // Marks the write as the world's own. An unplaced body needs no mark, since `Rebuild` will read
  // the Transform anyway.
  if (b.placed) b.writtenVersion = transform.version();
}

void PhysicsWorld::MoveRotation(Rigidbody& body, const Quat& rotation) {
  State& s = *state_;
  s.EnsureCurrent();
  BulletBody& b = *body.body_;
  Transform& transform = body.transform();
  if (b.placed) {
    s.SyncFromTransform(b);
    // The object's origin stays put, so the centre of mass swings around it when it lies
    // elsewhere.
    s.PlaceBody(b, s.ObjectPosition(b), btMatrix3x3(ToBullet(rotation)));
  }
  transform.SetRotation(rotation);
  if (b.placed) b.writtenVersion = transform.version();
}

void PhysicsWorld::AddForce(Rigidbody& body, const Vec3& force, ForceMode mode) {
  state_->EnsureCurrent();
  BulletBody& b = *body.body_;
  // Forces on a body that is out of the world or kinematic are dropped, not saved for later.
  if (!b.inWorld || b.kinematic) return;
  btRigidBody& rigid = *b.body;
  const btVector3 f = ToBullet(force);
  switch (mode) {
    case ForceMode::Force:
      // Gathers until the next step, whereas the impulse and velocity modes below change the
      // velocity at once.
      rigid.applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      rigid.applyCentralForce(f * b.mass);
      break;
    case ForceMode::Impulse:
      // An impulse of 10 on a mass of 5 adds 2 to the velocity.
      rigid.setLinearVelocity(rigid.getLinearVelocity() + f / b.mass);
      break;
    case ForceMode::VelocityChange:
      rigid.setLinearVelocity(rigid.getLinearVelocity() + f);
      break;
  }
}

void PhysicsWorld::AddTorque(Rigidbody& body, const Vec3& torque, ForceMode mode) {
  state_->EnsureCurrent();
  BulletBody& b = *body.body_;
  if (!b.inWorld || b.kinematic) return;
  btRigidBody& rigid = *b.body;
  const btVector3 t = ToBullet(torque);
  switch (mode) {
    case ForceMode::Force:
      rigid.applyTorque(t);
      break;
    case ForceMode::Acceleration: {
      // An angular acceleration: the torque that gives it is I·a, in the body's axes.
      const btMatrix3x3& basis = rigid.getWorldTransform().getBasis();
      // Bullet keeps the inertia as a diagonal in body axes, so the vector is turned into them,
      // multiplied by it and turned back.
      rigid.applyTorque(basis * (rigid.getLocalInertia() * (basis.transpose() * t)));
      break;
    }
    case ForceMode::Impulse:
      rigid.setAngularVelocity(rigid.getAngularVelocity() + rigid.getInvInertiaTensorWorld() * t);
      break;
    case ForceMode::VelocityChange:
      rigid.setAngularVelocity(rigid.getAngularVelocity() + t);
      break;
  }
}

Vec3 PhysicsWorld::CenterOfMass(const Rigidbody& body) {
  state_->EnsureCurrent();
  const BulletBody& b = *body.body_;
  // `com` is first computed when the body is built; until then only a centre set explicitly is
  // known.
  if (!b.placed && body.explicitCenterOfMass_) return body.centerOfMass_;
  return b.com;
}

Vec3 PhysicsWorld::WorldCenterOfMass(const Rigidbody& body) {
  const BulletBody& b = *body.body_;
  // The origin of the Bullet transform is the centre of mass itself.
  if (b.placed) return FromBullet(b.body->getWorldTransform().getOrigin());
  return body.transform().position() + body.transform().rotation() * CenterOfMass(body);
}

void PhysicsWorld::SetCenterOfMass(Rigidbody& body, const Vec3& local) {
  State& s = *state_;
  s.EnsureCurrent();
  BulletBody& b = *body.body_;
  if (!b.placed || local == b.com) return;  // an unplaced body takes it when it is built
  // Takes effect at once, without waiting for a refresh.
  s.ApplyCenterOfMass(b, local);
}

void PhysicsWorld::SetKinematic(Rigidbody& body, bool kinematic) {
  state_->EnsureCurrent();
  BulletBody& b = *body.body_;
  if (b.kinematic != kinematic) state_->ApplyKinematic(b, kinematic);
}

void PhysicsWorld::SetMass(Rigidbody& body, float mass) {
  BulletBody& b = *body.body_;
  // Expects a finite mass above 0; it is not tested here, and `AddForce` divides by it.
  b.mass = mass;
  if (!b.kinematic) state_->ApplyMassProperties(b);
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           LayerMask mask, RaycastHit& hit, const Rigidbody* ignore) {
  State& s = *state_;
  s.EnsureCurrent();
  if (!IsFinite(origin) || !IsFinite(direction) || !(maxDistance > 0)) return false;
  const float length = glm::length(direction);
  if (!(length > 1e-20f) || !std::isfinite(length)) return false;
  const Vec3 unit = direction / length;
  const float distance = std::min(maxDistance, kMaxRayLength);
  const btVector3 from = ToBullet(origin);
  const btVector3 to = ToBullet(origin + unit * distance);
  RayCallback callback(from, to, mask, ignore);
  if (!s.treeLayersKnown || s.treeLayersAtChange != GameObject::LayerChanges())
    s.WorkOutTreeLayers();
  for (int tree = 0; tree < 2; ++tree)
    s.broadphase.walk[tree] = (s.treeLayers[tree] & mask.bits) != 0;
  s.broadphase.resting = s.broadphase.walk[1] ? s.RestingIndexForRays() : nullptr;
  // Static colliders yet to settle sit in the moving tree too: then it is walked.
  s.broadphase.moving = s.staticsSettling ? nullptr : &s.movingBodies;
  s.broadphase.ignore = ignore;
  s.broadphase.mask = mask.bits;
  s.broadphase.result = &callback;
  s.world.rayTest(from, to, callback);
  s.broadphase.result = nullptr;
  s.broadphase.walk = {true, true};
  s.broadphase.resting = nullptr;
  s.broadphase.moving = nullptr;
  if (!callback.hasHit() || callback.hit == nullptr) return false;
  hit.distance = callback.m_closestHitFraction * distance;
  hit.point = FromBullet(callback.m_hitPointWorld);
  Vec3 normal = SafeNormalize(FromBullet(callback.m_hitNormalWorld));
  if (glm::dot(normal, unit) > 0) normal = -normal;
  hit.normal = normal;
  hit.collider = callback.hit->component;
  hit.rigidbody = callback.hit->body != nullptr ? callback.hit->body->component : nullptr;
  return true;
}

int PhysicsWorld::OverlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                             LayerMask mask, std::vector<Collider*>& out) {
  State& s = *state_;
  s.EnsureCurrent();
  // Cleared before the checks, so bad input gives an empty list and not the last results.
  out.clear();
  if (!IsFinite(center) || !IsFinite(halfExtents) || !IsFinite(rotation)) return 0;
  btBoxShape box(ToBullet(glm::max(glm::abs(halfExtents), Vec3(kSmallestExtent))));
  // Lives on the stack and is never added to the world, so it takes part in no pairs and events.
  btCollisionObject query;
  query.setCollisionShape(&box);
  query.setWorldTransform(btTransform(ToBullet(glm::normalize(rotation)), ToBullet(center)));
  s.overlapFound.clear();
  OverlapCallback callback(&query, mask, s.overlapFound);
  s.world.contactTest(&query, callback);
  // Sorting by serial puts repeats side by side for `std::unique` and gives an order that does not
  // depend on Bullet.
  std::sort(s.overlapFound.begin(), s.overlapFound.end(),
            [](const BulletCollider* a, const BulletCollider* b) { return a->serial < b->serial; });
  s.overlapFound.erase(std::unique(s.overlapFound.begin(), s.overlapFound.end()),
                       s.overlapFound.end());
  for (BulletCollider* collider : s.overlapFound) out.push_back(collider->component);
  return static_cast<int>(out.size());
}

// The pairs of the latest step, and their points, stay as CollectPairs left them until the next.
int PhysicsWorld::Contacts(const Rigidbody& body, std::vector<BodyContact>& out) {
  State& s = *state_;
  out.clear();
  if (body.world_ != this || body.body_ == nullptr) return 0;
  const BulletBody* own = body.body_;
  const auto velocityAt = [](const BulletCollider& collider, const btVector3& point) {
    if (collider.body == nullptr || collider.body->body == nullptr) return btVector3(0, 0, 0);
    const btRigidBody& rigid = *collider.body->body;
    return rigid.getLinearVelocity() +
           rigid.getAngularVelocity().cross(point - rigid.getCenterOfMassPosition());
  };
  for (const State::Pair& pair : s.previous) {
    if (pair.trigger || pair.pointCount <= 0) continue;
    const bool first = pair.a->body == own;
    if (!first && pair.b->body != own) continue;
    const BulletCollider& other = first ? *pair.b : *pair.a;
    if (other.body == own || other.component == nullptr) continue;
    btVector3 point(0, 0, 0), normal(0, 0, 0);
    bool touching = false;
    for (int i = 0; i < pair.pointCount; ++i) {
      const State::PairPoint& at = s.points[static_cast<std::size_t>(pair.firstPoint + i)];
      point += at.point;
      normal += at.normal;
      touching = touching || at.distance <= kTouchingDistance;
    }
    if (!touching) continue;
    point /= static_cast<btScalar>(pair.pointCount);
    // The points' normals run from b toward a.
    if (!first) normal = -normal;
    const BulletCollider& mine = first ? *pair.a : *pair.b;
    BodyContact contact;
    contact.collider = other.component;
    contact.gameObject = other.body != nullptr ? &other.body->component->gameObject()
                                               : &other.component->gameObject();
    contact.point = FromBullet(point);
    contact.normal = SafeNormalize(FromBullet(normal));
    contact.relativeVelocity = FromBullet(velocityAt(mine, point) - velocityAt(other, point));
    out.push_back(contact);
  }
  return static_cast<int>(out.size());
}

// --- Installing -------------------------------------------------------------------------------

PhysicsWorld* World(Engine& engine) {
  PhysicsBackend* backend = engine.physics();
  return backend != nullptr ? backend->world() : nullptr;
}

void InstallPhysics(Engine& engine) {
  // The former world has to go first: its destructor clears `world_` on the components, and `Add`
  // passes over those that still have one.
  engine.SetPhysics(nullptr);
  auto world = std::make_unique<PhysicsWorld>();
  // Taken before the move below leaves `world` empty.
  PhysicsWorld& installed = *world;
  engine.SetPhysics(std::move(world));
  installed.AddExisting(engine);
}

}  // namespace pitlane::platform
