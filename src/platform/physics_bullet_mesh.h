#pragma once

// Part of the Bullet back-end (physics_bullet.cpp): what the world keeps about its static triangle
// meshes so that bodies and rays meet them cheaply. Only the back-end includes this header.

#include <cstdint>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>

namespace pitlane::platform {

// Per mesh shape, hung on the shape's user pointer: each triangle's face-clipping hull, worked
// out the first time a body with faces (a box) meets that triangle. Bullet builds this hull
// afresh for every box-triangle contact of every step, and most of its cost goes into the hull's
// inner box, which depends on the triangle alone.
class TriangleHulls {
 public:
  explicit TriangleHulls(int triangleCount);
  ~TriangleHulls();
  TriangleHulls(const TriangleHulls&) = delete;
  TriangleHulls& operator=(const TriangleHulls&) = delete;

  // The hull of triangle `index` with these corners (in the mesh's frame), exactly as Bullet
  // builds it; corners that differ from the ones it was first built from rebuild it.
  const btConvexPolyhedron& Hull(int index, const btVector3 (&corners)[3]);

  // How many triangles have a hull so far.
  int built() const;

  // Bullet's own construction, shared with callers that have no cache to use.
  static void Build(const btVector3 (&corners)[3], btConvexPolyhedron& hull);

 private:
  struct Entry {
    btVector3 corners[3];
    btConvexPolyhedron hull;
  };
  std::vector<std::unique_ptr<Entry>> entries_;  // made the first time a triangle is met
};

// A static mesh as rays see it: the leaves of its triangle tree in the tree's own order, so that a
// ray can be tested against a few of them, picked from a map of the ground, instead of walking
// the whole tree. For the leaves it is given, Cast does what Bullet's ray test of the mesh does
// (the walk's box tests on each leaf, then the triangle test) in the order the walk would, so a
// ray given every leaf it could meet gets Bullet's answer bit for bit.
class MeshRaySource {
 public:
  // `shape` is the collision object's quantized triangle mesh (one part, float vertices,
  // 32-bit indices), built with its tree; usable() is false for any other. The ground is cut
  // into squares of side `square` counted from the world's origin, and each square gets the
  // leaves whose box, as Bullet's tree holds it (a hair larger than the triangle) and turned by
  // the object's placement now, reaches within `reach` of it.
  MeshRaySource(const btCollisionObject& object, btBvhTriangleMeshShape& shape, float square,
                float reach);

  bool usable() const { return usable_; }
  using LeafIndex = std::uint16_t;  // meshes of more leaves are not usable()
  // The leaves of the square at `column`, `row` (counted as above), in the tree's order.
  void SquareLeaves(int column, int row, const LeafIndex*& first, const LeafIndex*& last) const;

  // The ray from `from` to `to` (world) against the leaves `first`..`last` (indices into the
  // tree's order, ascending), reporting hits to `result` as Bullet's ray test of the object does.
  // The caller has already asked `result` whether it wants the object.
  void Cast(const btVector3& from, const btVector3& to, const LeafIndex* first,
            const LeafIndex* last, btCollisionWorld::RayResultCallback& result) const;

 private:
  struct Leaf {
    unsigned short low[3];
    unsigned short high[3];
    int triangle;  // in the mesh's only part
  };
  void WorldBounds(const Leaf& leaf, btVector3& low, btVector3& high) const;
  void MapSquares(float square, float reach);

  const btCollisionObject* object_;
  const btQuantizedBvh* tree_ = nullptr;
  const unsigned char* vertices_ = nullptr;
  int vertexStride_ = 0;
  const unsigned char* indices_ = nullptr;
  int indexStride_ = 0;
  btVector3 scaling_{1, 1, 1};
  std::vector<Leaf> leaves_;
  bool usable_ = false;
  // Squares from (column0_, row0_), columns_ wide, row by row: per square its span of
  // squareLeaves_.
  int column0_ = 0;
  int row0_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::uint32_t> squareStarts_;
  std::vector<LeafIndex> squareLeaves_;
};

// Replaces the contact algorithm of boxes with faces (polyhedral features) against mesh
// triangles by one that takes each triangle's hull from its mesh's TriangleHulls, and otherwise
// does exactly what Bullet's convex-convex algorithm does for that pair: same separating axis,
// same clipping, same contact points. Boxes without faces keep Bullet's own algorithm.
// The returned function is the one the dispatcher now calls: keep it alive as long as the
// dispatcher may create algorithms.
std::unique_ptr<btCollisionAlgorithmCreateFunc> InstallTriangleHullContacts(
    btCollisionDispatcher& dispatcher, btDefaultCollisionConfiguration& configuration);

}  // namespace pitlane::platform
