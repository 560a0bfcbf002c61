/*
 * Handles two jobs for triangle meshes: contacts between boxes and single triangles, and rays
 * against a whole mesh. For contacts, a create function registered with the dispatcher makes a
 * small algorithm per box-triangle pair, which takes the triangle's hull from a cache hung on the
 * mesh shape's user pointer and clips its face against the box. For rays, the leaves of the mesh's
 * quantized tree are copied once and sorted into a grid of world x/z squares. A caller looks up
 * the leaves of a square and passes that range on to be cast against. The two jobs share no state.
 */
#include "platform/physics_bullet_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/NarrowPhaseCollision/btPolyhedralContactClipping.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btAabbUtil2.h>

namespace pitlane::platform {

// --- Triangle hulls -----------------------------------------------------------------------------

TriangleHulls::TriangleHulls(int triangleCount)
    : entries_(static_cast<std::size_t>(triangleCount > 0 ? triangleCount : 0)) {}

TriangleHulls::~TriangleHulls() = default;

// Works on the triangle's own frame and fills `hull` from nothing, so the same hull object can be
// built again for other corners. Hull uses it for cached entries, the box-triangle algorithm for
// its scratch hull.
void TriangleHulls::Build(const btVector3 (&corners)[3], btConvexPolyhedron& hull) {
  // Step for step the hull Bullet's convex-convex algorithm makes of a triangle shape (two faces
  // back to back, three edges), so that every figure of it comes out bit for bit the same.
  btVector3 edges[3] = {corners[1] - corners[0], corners[2] - corners[1], corners[0] - corners[2]};
  edges[0].normalize();
  edges[1].normalize();
  edges[2].normalize();

  // Without this, a rebuild would append to the previous triangle's data. Shrinking a Bullet array
  // keeps its storage.
  hull.m_vertices.resize(0);
  hull.m_faces.resize(0);
  hull.m_uniqueEdges.resize(0);
  // The order is corner 2, 0, 1, a rotation of 0, 1, 2, so a face listing vertices 0, 1, 2 still
  // winds the same way round.
  hull.m_vertices.push_back(corners[2]);
  hull.m_vertices.push_back(corners[0]);
  hull.m_vertices.push_back(corners[1]);

  const auto addFace = [&](int first, int second, int third, btVector3 normal) {
    btFace face;
    face.m_indices.push_back(first);
    face.m_indices.push_back(second);
    face.m_indices.push_back(third);
    normal.normalize();
    // The lowest plane offset over the face's indices, read as corners of the triangle (not as
    // the hull's reordered vertices), as Bullet does.
    btScalar plane = 1e30f;
    // The three offsets differ only by rounding. For a triangle lying in y = 2 with normal (0, 1,
    // 0) each is 2, so the fourth plane figure is -2 and normal.dot(p) - 2 is zero on the face;
    // the back face, normal (0, -1, 0), gets +2.
    for (int v = 0; v < face.m_indices.size(); ++v) {
      const btScalar offset = corners[face.m_indices[v]].dot(normal);
      if (plane > offset) plane = offset;
    }
    face.m_plane[0] = normal[0];
    face.m_plane[1] = normal[1];
    face.m_plane[2] = normal[2];
    face.m_plane[3] = -plane;
    hull.m_faces.push_back(face);
  };
  // Corners (0,0,0), (0,0,1), (1,0,0) give a front normal along +y. In the second call the minus
  // applies to the whole cross product, and the swapped indices reverse the winding to match.
  addFace(0, 1, 2, edges[0].cross(edges[1]));
  addFace(0, 2, 1, -edges[0].cross(edges[1]));

  hull.m_uniqueEdges.push_back(edges[0]);
  hull.m_uniqueEdges.push_back(edges[1]);
  hull.m_uniqueEdges.push_back(edges[2]);
  // Derives the hull's centre and extents from its vertices and faces, so it has to come after
  // both are filled.
  hull.initialize2();
}

// Looks a hull up by triangle index, which must lie below the count given to the constructor. The
// corners are compared exactly, and any difference rebuilds the entry in place, so a reference
// returned earlier for that index then shows the new hull.
const btConvexPolyhedron& TriangleHulls::Hull(int index, const btVector3 (&corners)[3]) {
  std::unique_ptr<Entry>& entry = entries_[static_cast<std::size_t>(index)];
  if (!entry || !(entry->corners[0] == corners[0]) || !(entry->corners[1] == corners[1]) ||
      !(entry->corners[2] == corners[2])) {
    if (!entry) entry = std::make_unique<Entry>();
    for (int i = 0; i < 3; ++i) entry->corners[i] = corners[i];
    Build(corners, entry->hull);
  }
  return entry->hull;
}

// Counts the triangles that have been asked for at least once. A rebuild reuses its entry and does
// not raise the figure.
int TriangleHulls::built() const {
  int count = 0;
  for (const auto& entry : entries_) count += entry ? 1 : 0;
  return count;
}

// --- Rays against a mesh ------------------------------------------------------------------------

namespace {

// How Bullet's ray test of a concave shape reports a triangle hit: the normal turned into the
// world, the triangle in the shape info.
struct MeshRayReport final : btTriangleRaycastCallback {
  // `from` and `to` are in the mesh's frame, while `objectFrame` leads back to the world. The
  // result's flags go to the base class, so options such as back-face culling apply here too.
  MeshRayReport(const btVector3& from, const btVector3& to,
                btCollisionWorld::RayResultCallback& rayResult, const btCollisionObject* hitObject,
                const btTransform& objectFrame)
      : btTriangleRaycastCallback(from, to, rayResult.m_flags),
        result(rayResult),
        object(hitObject),
        frame(objectFrame) {}
  // The base class calls this for a hit nearer than its current fraction and takes the return
  // value as the new limit. After a closest-hit result accepts 0.4, a triangle at 0.6 is no longer
  // reported. The shape info lives on the stack, so the result must not keep its address.
  btScalar reportHit(const btVector3& hitNormalLocal, btScalar hitFraction, int partId,
                     int triangleIndex) override {
    btCollisionWorld::LocalShapeInfo shapeInfo;
    shapeInfo.m_shapePart = partId;
    shapeInfo.m_triangleIndex = triangleIndex;
    const btVector3 hitNormalWorld = frame.getBasis() * hitNormalLocal;
    btCollisionWorld::LocalRayResult rayResult(object, &shapeInfo, hitNormalWorld, hitFraction);
    // `true` tells the result that the normal is already in world space.
    return result.addSingleResult(rayResult, true);
  }
  btCollisionWorld::RayResultCallback& result;
  const btCollisionObject* object;
  btTransform frame;
};

}  // namespace

// Stops early, before copying any leaf, unless the shape has a quantized tree over a single mesh
// part with float vertices and integer indices. The object, tree and mesh are only pointed to, so
// they must outlive this source.
MeshRaySource::MeshRaySource(const btCollisionObject& object, btBvhTriangleMeshShape& shape,
                             float square, float reach)
    : object_(&object) {
  btOptimizedBvh* tree = shape.getOptimizedBvh();
  const btStridingMeshInterface* mesh = shape.getMeshInterface();
  if (tree == nullptr || !tree->isQuantized() || mesh == nullptr || mesh->getNumSubParts() != 1)
    return;
  int vertexCount = 0, triangleCount = 0;
  PHY_ScalarType vertexType, indexType;
  // These pointers are kept past the unlock and Cast reads through them, so the mesh's arrays must
  // stay where they are.
  mesh->getLockedReadOnlyVertexIndexBase(&vertices_, vertexCount, vertexType, vertexStride_,
                                         &indices_, indexStride_, triangleCount, indexType, 0);
  mesh->unLockReadOnlyVertexBase(0);
  // Squares store positions in `leaves_` as LeafIndex, so a mesh with more triangles than that
  // type can number is turned down.
  if (vertexType != PHY_FLOAT || indexType != PHY_INTEGER ||
      triangleCount > std::numeric_limits<LeafIndex>::max())
    return;
  scaling_ = mesh->getScaling();
  tree_ = tree;
  // The walk meets leaves in the order of the node array; the array has one unused node at its
  // end, so the leaves are the first `triangleCount` found.
  const auto& nodes = tree->getQuantizedNodeArray();
  leaves_.reserve(static_cast<std::size_t>(triangleCount));
  for (int i = 0; i < nodes.size() && static_cast<int>(leaves_.size()) < triangleCount; ++i) {
    const btQuantizedBvhNode& node = nodes[i];
    // Inner nodes only let a tree walk skip whole branches; the leaves alone carry triangles.
    if (!node.isLeafNode()) continue;
    Leaf& leaf = leaves_.emplace_back();
    for (int axis = 0; axis < 3; ++axis) {
      // Bounds stay quantized, so Cast can run the same integer overlap test as the tree before it
      // unpacks them.
      leaf.low[axis] = node.m_quantizedAabbMin[axis];
      leaf.high[axis] = node.m_quantizedAabbMax[axis];
    }
    leaf.triangle = node.getTriangleIndex();
  }
  // Every triangle must have its leaf, or rays would miss some. An empty mesh is refused as well,
  // since MapSquares needs at least one leaf to get a sensible range.
  usable_ = static_cast<int>(leaves_.size()) == triangleCount && triangleCount > 0;
  if (!usable_) {
    leaves_.clear();
    return;
  }
  MapSquares(square, reach);
}

// Lists each leaf in every square its world bounds touch once widened by `reach`. With `square` 10
// and `reach` 2, a leaf from x = 7 to 9 widens to 5 to 11 and falls in columns 0 and 1. `square`
// must be above zero. The map holds for the object's placement at this moment, while Cast reads
// the current one, so the object has to stay put.
void MeshRaySource::MapSquares(float square, float reach) {
  struct Range {
    int x0, x1, z0, z1;
  };
  // Floor rather than a plain cast: with `square` 10, x = -3 belongs to column -1, where
  // truncation would merge it into column 0.
  const auto column = [square](float x) { return static_cast<int>(std::floor(x / square)); };
  std::vector<Range> ranges;
  ranges.reserve(leaves_.size());
  // Starts inside out, so the first leaf sets all four limits.
  Range all{std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
            std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  for (const Leaf& leaf : leaves_) {
    btVector3 low, high;
    WorldBounds(leaf, low, high);
    const Range range{column(low.x() - reach), column(high.x() + reach), column(low.z() - reach),
                      column(high.z() + reach)};
    ranges.push_back(range);
    all = {std::min(all.x0, range.x0), std::max(all.x1, range.x1), std::min(all.z0, range.z0),
           std::max(all.z1, range.z1)};
  }
  column0_ = all.x0;
  row0_ = all.z0;
  // Both ends are included: columns -1 to 2 make 4.
  columns_ = all.x1 - all.x0 + 1;
  rows_ = all.z1 - all.z0 + 1;
  // Counted, then filled leaf by leaf, so each square keeps the tree's order.
  squareStarts_.assign(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
  // Squares are numbered row by row. With 4 columns starting at -1 and rows starting at 0, column
  // 1 of row 2 is 2 * 4 + 2 = 10.
  const auto each = [&](const Range& range, const auto& call) {
    for (int z = range.z0; z <= range.z1; ++z)
      for (int x = range.x0; x <= range.x1; ++x)
        call(static_cast<std::size_t>(z - row0_) * columns_ + (x - column0_));
  };
  // Counting one place further on lets the running sum turn counts into starts. Counts 2, 0, 3 are
  // stored as 0, 2, 0, 3 and become 0, 2, 2, 5: square 1 is empty and square 2 owns entries 2 to
  // 4.
  for (const Range& range : ranges) each(range, [&](std::size_t at) { ++squareStarts_[at + 1]; });
  for (std::size_t i = 1; i < squareStarts_.size(); ++i) squareStarts_[i] += squareStarts_[i - 1];
  squareLeaves_.resize(squareStarts_.back());
  // A write position per square, copied so that `squareStarts_` itself stays intact.
  std::vector<std::uint32_t> filled(squareStarts_.begin(), squareStarts_.end() - 1);
  for (std::size_t leaf = 0; leaf < ranges.size(); ++leaf)
    each(ranges[leaf],
         [&](std::size_t at) { squareLeaves_[filled[at]++] = static_cast<LeafIndex>(leaf); });
}

// Takes world column and row numbers, counted as in MapSquares, and gives a half-open range.
// Outside the map both ends are null, which Cast treats as no leaves.
void MeshRaySource::SquareLeaves(int column, int row, const LeafIndex*& first,
                                 const LeafIndex*& last) const {
  const int x = column - column0_;
  const int z = row - row0_;
  if (x < 0 || z < 0 || x >= columns_ || z >= rows_) {
    first = last = nullptr;
    return;
  }
  const std::size_t at = static_cast<std::size_t>(z) * columns_ + x;
  first = squareLeaves_.data() + squareStarts_[at];
  last = squareLeaves_.data() + squareStarts_[at + 1];
}

// All eight corners are turned into the world, because under a rotation any of them may be the
// outermost.
void MeshRaySource::WorldBounds(const Leaf& node, btVector3& low, btVector3& high) const {
  const btVector3 localLow = tree_->unQuantize(node.low);
  const btVector3 localHigh = tree_->unQuantize(node.high);
  const btTransform& frame = object_->getWorldTransform();
  low = high = frame * localLow;
  for (int corner = 1; corner < 8; ++corner) {
    // Each bit picks the high side of one axis: corner 5 is high x, low y, high z. Corner 0 has
    // already seeded the bounds.
    const btVector3 local((corner & 1) ? localHigh.x() : localLow.x(),
                          (corner & 2) ? localHigh.y() : localLow.y(),
                          (corner & 4) ? localHigh.z() : localLow.z());
    const btVector3 world = frame * local;
    low.setMin(world);
    high.setMax(world);
  }
}

// Tests only the leaves in the given range. A range from SquareLeaves therefore covers a ray only
// while its x and z stay within that square widened by the map's `reach`.
void MeshRaySource::Cast(const btVector3& from, const btVector3& to, const LeafIndex* first,
                         const LeafIndex* last, btCollisionWorld::RayResultCallback& result) const {
  // Into the mesh's frame, as Bullet's ray test of a concave shape does.
  const btTransform& frame = object_->getWorldTransform();
  const btTransform worldToMesh = frame.inverse();
  const btVector3 source = worldToMesh * from;
  const btVector3 target = worldToMesh * to;
  MeshRayReport report(source, target, result, object_, frame);
  // Starting from the result's present fraction drops triangles behind a hit that an earlier cast
  // has already found.
  report.m_hitFraction = result.m_closestHitFraction;

  // The set-up of the tree's ray walk, figure for figure.
  btVector3 direction = target - source;
  direction.safeNormalize();
  const btScalar lambdaMax = direction.dot(target - source);
  for (int axis = 0; axis < 3; ++axis)
    direction[axis] = direction[axis] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT)
                                                       : btScalar(1.0) / direction[axis];
  const unsigned int sign[3] = {direction[0] < 0.0, direction[1] < 0.0, direction[2] < 0.0};
  const btVector3 noExtent(0, 0, 0);
  btVector3 rayLow = source;
  btVector3 rayHigh = source;
  rayLow.setMin(target);
  rayHigh.setMax(target);
  rayLow += noExtent;
  rayHigh += noExtent;
  unsigned short quantizedLow[3];
  unsigned short quantizedHigh[3];
  // The low end rounds down and the high end up, so the quantized box still encloses the ray. Both
  // are clamped to the tree's bounds, so a ray outside them may pass the integer test and is left
  // to the exact one.
  tree_->quantizeWithClamp(quantizedLow, rayLow, 0);
  tree_->quantizeWithClamp(quantizedHigh, rayHigh, 1);

  for (const LeafIndex* index = first; index != last; ++index) {
    const Leaf& leaf = leaves_[*index];
    if (!testQuantizedAabbAgainstQuantizedAabb(quantizedLow, quantizedHigh, leaf.low, leaf.high))
      continue;
    btVector3 bounds[2] = {tree_->unQuantize(leaf.low), tree_->unQuantize(leaf.high)};
    bounds[0] -= noExtent;
    bounds[1] -= noExtent;
    btScalar param = 1.0;
    // Uses the full ray length even after a hit; farther triangles are dropped later, by the
    // report's shrinking fraction.
    if (!btRayAabb2(source, direction, sign, bounds, param, 0.0f, lambdaMax)) continue;
    // The triangle as the mesh's node callback reads it, last corner first.
    btVector3 corners[3];
    // Strides are in bytes, so the offset is added before the cast.
    const auto* triangle =
        reinterpret_cast<const unsigned int*>(indices_ + leaf.triangle * indexStride_);
    for (int j = 2; j >= 0; --j) {
      const int vertex = static_cast<int>(triangle[j]);
      const auto* position = reinterpret_cast<const float*>(vertices_ + vertex * vertexStride_);
      // Stored positions are unscaled, whereas the tree's bounds include the mesh scaling.
      corners[j] = btVector3(position[0] * scaling_.getX(), position[1] * scaling_.getY(),
                             position[2] * scaling_.getZ());
    }
    // The part is 0 because the constructor accepts only single-part meshes.
    report.processTriangle(corners, 0, leaf.triangle);
  }
}

// --- Box against triangle -----------------------------------------------------------------------

namespace {

// Scratch shared by every box-triangle algorithm of one world (one thread).
struct ClipScratch {
  btVertexArray worldCorners;
  btVertexArray clipped;
  // Holds the hull of a triangle without a cache and is overwritten by the next such triangle.
  btConvexPolyhedron uncached;
};

// Made per triangle by the convex-concave algorithm, with the pair's shared manifold. The face
// clipping of Bullet's convex-convex algorithm for a box with faces against a triangle, which is
// all that algorithm does for that pair.
class BoxTriangleAlgorithm final : public btCollisionAlgorithm {
 public:
  // The manifold is borrowed from the pair and shared with its other triangles, so this class
  // never releases it.
  BoxTriangleAlgorithm(const btCollisionAlgorithmConstructionInfo& info, ClipScratch& scratch)
      : btCollisionAlgorithm(info), manifold_(info.m_manifold), scratch_(scratch) {}

  // Expects the box first and the triangle second, the order it is registered for; the casts below
  // are unchecked.
  void processCollision(const btCollisionObjectWrapper* boxWrap,
                        const btCollisionObjectWrapper* triangleWrap,
                        const btDispatcherInfo& /*dispatchInfo*/,
                        btManifoldResult* resultOut) override {
    resultOut->setPersistentManifold(manifold_);
    const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
    const auto* triangle = static_cast<const btTriangleShape*>(triangleWrap->getCollisionShape());
    const btTransform& triangleFrame = triangleWrap->getWorldTransform();

    btVertexArray& worldCorners = scratch_.worldCorners;
    worldCorners.resize(0);
    worldCorners.push_back(triangleFrame * triangle->m_vertices1[0]);
    worldCorners.push_back(triangleFrame * triangle->m_vertices1[1]);
    worldCorners.push_back(triangleFrame * triangle->m_vertices1[2]);

    // Points count as contacts up to this gap: with a breaking threshold of 0.02 and no extra
    // distance, one 0.01 above the face is kept and one 0.03 above is not. The lower limit is so
    // far down that no real penetration reaches it.
    const btScalar threshold =
        manifold_->getContactBreakingThreshold() + resultOut->m_closestPointDistanceThreshold;
    const btScalar minDist = -1e30f;
    const btScalar maxDist = threshold;

    const btVector3(&corners)[3] = triangle->m_vertices1;
    // This is the collision object's own shape, not the single triangle. Its user pointer must be
    // null or a TriangleHulls, since nothing checks the type.
    const btCollisionShape* mesh = triangleWrap->getCollisionObject()->getCollisionShape();
    auto* hulls = mesh != nullptr ? static_cast<TriangleHulls*>(mesh->getUserPointer()) : nullptr;
    const btConvexPolyhedron* hull = nullptr;
    // A negative index names no triangle of a mesh, so it cannot select a cache entry.
    if (hulls != nullptr && triangleWrap->m_index >= 0) {
      hull = &hulls->Hull(triangleWrap->m_index, corners);
    } else {
      TriangleHulls::Build(corners, scratch_.uncached);
      hull = &scratch_.uncached;
    }

    btVector3 separation;
    const bool found = btPolyhedralContactClipping::findSeparatingAxis(
        *box->getConvexPolyhedron(), *hull, boxWrap->getWorldTransform(), triangleFrame, separation,
        *resultOut);
    // When some axis holds the two hulls apart, there is nothing to clip and no point is added.
    if (found) {
      scratch_.clipped.resize(0);
      // Takes the box face that best matches the axis and trims the triangle's world corners to
      // it; the points left within range go to the result.
      btPolyhedralContactClipping::clipFaceAgainstHull(
          separation, *box->getConvexPolyhedron(), boxWrap->getWorldTransform(), worldCorners,
          scratch_.clipped, minDist - threshold, maxDist, *resultOut);
    }
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    // A fraction of 1 means the whole step, so this pair never shortens a motion.
    return btScalar(1);
  }

  void getAllContactManifolds(btManifoldArray& manifoldArray) override {
    if (manifold_ != nullptr) manifoldArray.push_back(manifold_);
  }

 private:
  btPersistentManifold* manifold_;
  ClipScratch& scratch_;
};

// Every algorithm made here keeps a reference to the one `scratch_`, so this object must outlive
// them all.
class BoxTriangleCreateFunc final : public btCollisionAlgorithmCreateFunc {
 public:
  explicit BoxTriangleCreateFunc(btCollisionAlgorithmCreateFunc* bulletOwn)
      : bulletOwn_(bulletOwn) {}

  btCollisionAlgorithm* CreateCollisionAlgorithm(
      btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0Wrap,
      const btCollisionObjectWrapper* body1Wrap) override {
    // Only a box with faces clips against the triangle, and only with a manifold of the pair to
    // write into (the one the convex-concave algorithm hands down); all else is Bullet's.
    const auto* box = static_cast<const btBoxShape*>(body0Wrap->getCollisionShape());
    // A box has no polyhedron until its polyhedral features have been initialized.
    if (box->getConvexPolyhedron() == nullptr || info.m_manifold == nullptr)
      return bulletOwn_->CreateCollisionAlgorithm(info, body0Wrap, body1Wrap);
    // The dispatcher supplies the memory and takes it back when it frees the algorithm, hence the
    // placement new.
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxTriangleAlgorithm));
    return new (memory) BoxTriangleAlgorithm(info, scratch_);
  }

 private:
  // Not owned; it belongs to the collision configuration, which must stay alive as long as this
  // object is used.
  btCollisionAlgorithmCreateFunc* bulletOwn_;
  ClipScratch scratch_;
};

}  // namespace

// Replaces the box-first order only. The dispatcher keeps just a raw pointer, so the caller must
// hold the returned object for as long as the dispatcher may create algorithms or use ones made by
// it.
std::unique_ptr<btCollisionAlgorithmCreateFunc> InstallTriangleHullContacts(
    btCollisionDispatcher& dispatcher, btDefaultCollisionConfiguration& configuration) {
  auto create = std::make_unique<BoxTriangleCreateFunc>(
      configuration.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE));
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE,
                                         create.get());
  return create;
}

}  // namespace pitlane::platform
