#include "platform/physics_bullet_mesh.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/NarrowPhaseCollision/btPolyhedralContactClipping.h>

namespace pitlane::platform {

// --- Triangle hulls -----------------------------------------------------------------------------

TriangleHulls::TriangleHulls(int triangleCount)
    : entries_(static_cast<std::size_t>(triangleCount > 0 ? triangleCount : 0)) {}

TriangleHulls::~TriangleHulls() = default;

void TriangleHulls::Build(const btVector3 (&corners)[3], btConvexPolyhedron& hull) {
  // Step for step the hull Bullet's convex-convex algorithm makes of a triangle shape (two faces
  // back to back, three edges), so that every figure of it comes out bit for bit the same.
  btVector3 edges[3] = {corners[1] - corners[0], corners[2] - corners[1], corners[0] - corners[2]};
  edges[0].normalize();
  edges[1].normalize();
  edges[2].normalize();

  hull.m_vertices.resize(0);
  hull.m_faces.resize(0);
  hull.m_uniqueEdges.resize(0);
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
  addFace(0, 1, 2, edges[0].cross(edges[1]));
  addFace(0, 2, 1, -edges[0].cross(edges[1]));

  hull.m_uniqueEdges.push_back(edges[0]);
  hull.m_uniqueEdges.push_back(edges[1]);
  hull.m_uniqueEdges.push_back(edges[2]);
  hull.initialize2();
}

const btConvexPolyhedron& TriangleHulls::Hull(int index, const btVector3 (&corners)[3]) {
  Entry& entry = entries_[static_cast<std::size_t>(index)];
  if (!entry.hull || !(entry.corners[0] == corners[0]) || !(entry.corners[1] == corners[1]) ||
      !(entry.corners[2] == corners[2])) {
    if (!entry.hull) entry.hull = std::make_unique<btConvexPolyhedron>();
    for (int i = 0; i < 3; ++i) entry.corners[i] = corners[i];
    Build(corners, *entry.hull);
  }
  return *entry.hull;
}

int TriangleHulls::built() const {
  int count = 0;
  for (const Entry& entry : entries_) count += entry.hull ? 1 : 0;
  return count;
}

// --- Box against triangle -----------------------------------------------------------------------

namespace {

// Scratch shared by every box-triangle algorithm of one world (one thread).
struct ClipScratch {
  btVertexArray worldCorners;
  btVertexArray clipped;
  btConvexPolyhedron uncached;
};

// Made per triangle by the convex-concave algorithm, with the pair's shared manifold. The face
// clipping of Bullet's convex-convex algorithm for a box with faces against a triangle, which is
// all that algorithm does for that pair.
class BoxTriangleAlgorithm final : public btCollisionAlgorithm {
 public:
  BoxTriangleAlgorithm(const btCollisionAlgorithmConstructionInfo& info, ClipScratch& scratch)
      : btCollisionAlgorithm(info), manifold_(info.m_manifold), scratch_(scratch) {}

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

    const btScalar threshold =
        manifold_->getContactBreakingThreshold() + resultOut->m_closestPointDistanceThreshold;
    const btScalar minDist = -1e30f;
    const btScalar maxDist = threshold;

    const btVector3(&corners)[3] = triangle->m_vertices1;
    const btCollisionShape* mesh = triangleWrap->getCollisionObject()->getCollisionShape();
    auto* hulls = mesh != nullptr ? static_cast<TriangleHulls*>(mesh->getUserPointer()) : nullptr;
    const btConvexPolyhedron* hull = nullptr;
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
    if (found) {
      scratch_.clipped.resize(0);
      btPolyhedralContactClipping::clipFaceAgainstHull(
          separation, *box->getConvexPolyhedron(), boxWrap->getWorldTransform(), worldCorners,
          scratch_.clipped, minDist - threshold, maxDist, *resultOut);
    }
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return btScalar(1);
  }

  void getAllContactManifolds(btManifoldArray& manifoldArray) override {
    if (manifold_ != nullptr) manifoldArray.push_back(manifold_);
  }

 private:
  btPersistentManifold* manifold_;
  ClipScratch& scratch_;
};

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
    if (box->getConvexPolyhedron() == nullptr || info.m_manifold == nullptr)
      return bulletOwn_->CreateCollisionAlgorithm(info, body0Wrap, body1Wrap);
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxTriangleAlgorithm));
    return new (memory) BoxTriangleAlgorithm(info, scratch_);
  }

 private:
  btCollisionAlgorithmCreateFunc* bulletOwn_;
  ClipScratch scratch_;
};

}  // namespace

std::unique_ptr<btCollisionAlgorithmCreateFunc> InstallTriangleHullContacts(
    btCollisionDispatcher& dispatcher, btDefaultCollisionConfiguration& configuration) {
  auto create = std::make_unique<BoxTriangleCreateFunc>(
      configuration.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE));
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE,
                                         create.get());
  return create;
}

}  // namespace pitlane::platform
