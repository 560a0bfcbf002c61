#pragma once

// Part of the Bullet back-end (physics_bullet.cpp): what the world keeps about its static triangle
// meshes so that bodies and rays meet them cheaply. Only the back-end includes this header.

#include <memory>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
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
    std::unique_ptr<btConvexPolyhedron> hull;
  };
  std::vector<Entry> entries_;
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
