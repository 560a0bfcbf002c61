#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/object.h"

namespace pitlane::platform {

class Collider;
class Rigidbody;

struct RaycastHit {
  float distance = 0.0f;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // faces the ray
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the body owning the collider, if any
  GameObject* gameObject() const;
};

struct ContactPoint {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // from the other collider toward this one
  float separation = 0.0f;
};

// Delivered to both objects of a new contact (and to the body owning a child collider).
struct Collision {
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // the other body, if any
  GameObject* gameObject = nullptr;
  Vec3 relativeVelocity{0.0f};  // this side's velocity minus the other's at the contact, units/s
  std::array<ContactPoint, 4> contacts{};
  int contactCount = 0;
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// A dynamic or kinematic body. Colliders on this object and on children (down to the next
// body) make up its shape.
class Rigidbody final : public Component {
  PITLANE_TYPE(Rigidbody)

 public:
  // Authored.
  float mass = 1.0f;  // kg
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  void Fields(FieldVisitor& v) override;

  Vec3 velocity() const;  // world units per second
  void SetVelocity(const Vec3& velocity);
  Vec3 angularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const Vec3& angularVelocity);
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;

  Vec3 position() const;
  Quat rotation() const;
  void MovePosition(const Vec3& position);
  void MoveRotation(const Quat& rotation);

  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint,
                          ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vec3& localTorque, ForceMode mode = ForceMode::Force);

  // Local to the object; moving it keeps the object where it is.
  Vec3 centerOfMass() const;
  void SetCenterOfMass(const Vec3& local);
  Vec3 worldCenterOfMass() const;
  void SetKinematic(bool kinematic);
  void SetMass(float mass);
};

class Collider : public Component {
 public:
  // Authored.
  bool isTrigger = false;
  float friction = 0.6f;
  float restitution = 0.0f;
  void Fields(FieldVisitor& v) override;

  // The nearest body at or above this object; nullptr for static colliders.
  Rigidbody* attachedRigidbody() const;
};

class BoxCollider final : public Collider {
  PITLANE_TYPE(BoxCollider)

 public:
  Vec3 center{0.0f};
  Vec3 size{1.0f};
  void Fields(FieldVisitor& v) override;
};

class SphereCollider final : public Collider {
  PITLANE_TYPE(SphereCollider)

 public:
  Vec3 center{0.0f};
  float radius = 0.5f;
  void Fields(FieldVisitor& v) override;
};

class CapsuleCollider final : public Collider {
  PITLANE_TYPE(CapsuleCollider)

 public:
  Vec3 center{0.0f};
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  int direction = 1;    // axis: 0 x, 1 y, 2 z
  void Fields(FieldVisitor& v) override;
};

// Static triangle mesh (roads, walls). Triangles should wind counter-clockwise seen from the
// side the cars drive on.
class MeshCollider final : public Collider {
  PITLANE_TYPE(MeshCollider)

 public:
  std::vector<Vec3> vertices;
  std::vector<int> triangles;  // three indices per triangle
  void Fields(FieldVisitor& v) override;
};

// Scene queries. Rays and boxes never report trigger volumes.
namespace Physics {
bool Raycast(Engine& engine, const Vec3& origin, const Vec3& direction, float maxDistance,
             LayerMask mask, RaycastHit& hit);
int OverlapBox(Engine& engine, const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
               LayerMask mask, std::vector<Collider*>& out);
}  // namespace Physics

// Creates the rigid-body world and installs it in the engine.
void InstallPhysics(Engine& engine);

}  // namespace pitlane::platform
