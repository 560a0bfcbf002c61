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
class PhysicsWorld;     // the Bullet world (physics_bullet.h)
struct BulletBody;      // a body's state inside the world
struct BulletCollider;  // a collider's state inside the world

struct RaycastHit {
  float distance = 0.0f;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // faces the ray
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the body owning the collider, if any
  GameObject* gameObject() const;  // the hit collider's object
  // The object the hit stands for: the body's object for a part of a body (a car's child
  // colliders stand for the car), else the collider's own object.
  GameObject* ownerObject() const;
};

struct ContactPoint {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // from the other collider toward this one
  float separation = 0.0f;
};

// Delivered to both objects of a new contact (and to the body owning a child collider).
struct Collision {
  Collider* collider = nullptr;      // the other collider
  Rigidbody* rigidbody = nullptr;    // the other body, if any
  GameObject* gameObject = nullptr;  // the other body's object, else the other collider's
  Vec3 relativeVelocity{0.0f};  // this side's velocity minus the other's at the contact, units/s
  std::array<ContactPoint, 4> contacts{};
  int contactCount = 0;
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// A dynamic or kinematic body. Colliders on this object and on children (down to the next
// body) make up its shape. The body leaves the world while it is not active and enabled, and
// takes its colliders with it. After each physics step it writes its placement to its object;
// when game code moves the object, the body follows at the next step (or at once for
// MovePosition / MoveRotation). Every call that takes a value refuses a non-finite one (and a
// mass ≤ 0): the body is left as it was and one warning per body names the object and the call.
// Without an installed world the calls only keep their values (velocities read back what was
// set) and forces do nothing.
class Rigidbody final : public Component {
  PITLANE_TYPE(Rigidbody)

 public:
  // Authored; changes made to these fields directly take effect at the next step.
  float mass = 1.0f;          // kg
  float drag = 0.0f;          // per step: v ← v / (1 + drag·dt), after the step's forces
  float angularDrag = 0.05f;  // the same for the angular velocity
  bool useGravity = true;
  bool isKinematic = false;  // moved only by game code; see SetKinematic
  void Fields(FieldVisitor& v) override;
  // Refuses values far outside any body's (see kPhysicsRanges in physics.cpp).
  std::string Validate() const override;

  // Of the centre of mass. A kinematic body keeps the velocity it had (or was given) and gets
  // it back when it turns dynamic again.
  Vec3 velocity() const;  // world units per second
  void SetVelocity(const Vec3& velocity);
  Vec3 angularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const Vec3& angularVelocity);
  // Velocity of a world point moving with the body: v + ω × (point − world centre of mass).
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;

  // The object's placement as the physics world has it.
  Vec3 position() const;
  Quat rotation() const;
  // Teleports the body and its object at once (the object's origin, not the centre of mass);
  // velocities are kept.
  void MovePosition(const Vec3& position);
  void MoveRotation(const Quat& rotation);

  // Force (N) and Acceleration (units/s², any mass) act during the next step; Impulse (N·s)
  // and VelocityChange (units/s, any mass) change the velocity at once. Torques alike, with
  // Acceleration and VelocityChange in rad/s² and rad/s. Kinematic bodies ignore them all.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint,
                          ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vec3& localTorque, ForceMode mode = ForceMode::Force);

  // In the object's frame (turned, not scaled). Until it is set it is the volume-weighted
  // centre of the solid colliders. Moving it keeps the object where it is, and the new centre
  // keeps the velocity it had as a point of the body; setting the same value does nothing.
  Vec3 centerOfMass() const;
  void SetCenterOfMass(const Vec3& local);
  Vec3 worldCenterOfMass() const;
  // Kinematic: frozen in place (no gravity, forces or contacts push it), yet it still pushes
  // dynamic bodies and meets triggers. Turning dynamic again restores mass, inertia, gravity
  // and the kept velocities exactly.
  void SetKinematic(bool kinematic);
  void SetMass(float mass);  // kg; the inertia follows

  // Joins the engine's physics world (if one is installed) / leaves it.
  void Awake() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  // False (and one warning per body, naming the object and `operation`) for a non-finite input.
  bool Accept(bool finite, const char* operation);

  PhysicsWorld* world_ = nullptr;
  BulletBody* body_ = nullptr;
  // The state kept without a world, and handed to the world when the body joins it.
  Vec3 velocity_{0.0f};
  Vec3 angularVelocity_{0.0f};
  Vec3 centerOfMass_{0.0f};
  bool explicitCenterOfMass_ = false;  // false: the centre of the solid colliders' volume
  bool warnedNonFinite_ = false;
};

// A shape in the object's frame, scaled by the object's lossy scale. Colliders on a body's
// object or below it (down to the next body) are parts of that body; others are static.
// A collider is in the world while it is active and enabled (and its body is); shape fields
// changed by game code take effect at the next step. Triggers collide with nothing; a trigger
// reports enter and exit with any collider when at least one of the two belongs to a body
// (kinematic or not), except that a body carrying a trigger of its own meets triggers that
// belong to no body (zones, lines) through its own triggers only, never its solid parts (a car
// crosses a zone once, with its own box). Enter, exit and contact callbacks go to the active
// components of the collider's object and, for a part of a body, of the body's object too; they run
// after the step, pairs in creation order, exits first. Contacts combine two colliders' friction
// and restitution by their average.
class Collider : public Component {
 public:
  // Authored.
  bool isTrigger = false;
  float friction = 0.6f;
  float restitution = 0.0f;
  void Fields(FieldVisitor& v) override;
  // Refuses sizes, places and surface values far outside any collider's.
  std::string Validate() const override;

  // The nearest body at or above this object; nullptr for static colliders.
  Rigidbody* attachedRigidbody() const;
  // The object this collider stands for: its body's object for a part of a body, else its
  // own object.
  GameObject& ownerObject() const;

  // Joins the engine's physics world (if one is installed) / leaves it.
  void Awake() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  BulletCollider* collider_ = nullptr;
};

class BoxCollider final : public Collider {
  PITLANE_TYPE(BoxCollider)

 public:
  Vec3 center{0.0f};
  Vec3 size{1.0f};
  void Fields(FieldVisitor& v) override;
  std::string Validate() const override;
};

class SphereCollider final : public Collider {
  PITLANE_TYPE(SphereCollider)

 public:
  Vec3 center{0.0f};
  float radius = 0.5f;
  void Fields(FieldVisitor& v) override;
  std::string Validate() const override;
};

class CapsuleCollider final : public Collider {
  PITLANE_TYPE(CapsuleCollider)

 public:
  Vec3 center{0.0f};
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  int direction = 1;    // axis: 0 x, 1 y, 2 z
  void Fields(FieldVisitor& v) override;
  std::string Validate() const override;
};

// Static triangle mesh (roads, walls); under a Rigidbody it is refused with a warning.
// Triangles should wind counter-clockwise seen from the side the cars drive on: contacts at the
// edges between triangles are then smoothed, so fast bodies are not thrown up there. The
// vertices and triangles are read when the collider enters the world (and again when their
// counts change).
class MeshCollider final : public Collider {
  PITLANE_TYPE(MeshCollider)

 public:
  std::vector<Vec3> vertices;
  std::vector<int> triangles;  // three indices per triangle
  void Fields(FieldVisitor& v) override;
  std::string Validate() const override;
};

// A contact a body holds after the latest physics step, begun then or earlier: one for each
// pair of colliders that touch.
struct BodyContact {
  GameObject* gameObject = nullptr;  // the other side's body's object, else its collider's
  Collider* collider = nullptr;      // the other side's collider
  Vec3 point{0.0f};                  // the middle of the pair's contact points
  Vec3 normal{0.0f};                 // from the other side toward the body
  Vec3 relativeVelocity{0.0f};       // the body's velocity minus the other's at the point
};

// Scene queries. Rays and boxes never report trigger volumes, and see a collider from the
// moment its object is deactivated or it is disabled as gone. A collider that is created (or a
// body whose colliders change) is seen at once; one that is reactivated, from the next physics
// step on. Without an installed world they find nothing.
namespace Physics {
// The closest hit within `maxDistance` (world units; longer rays are cut to 10,000) of a
// collider whose object's layer is in `mask`. `direction` need not be normalised. A ray that
// starts inside a convex collider does not hit that collider; triangle meshes are hit from
// both sides. False, with `hit` untouched, when nothing is hit.
bool Raycast(Engine& engine, const Vec3& origin, const Vec3& direction, float maxDistance,
             LayerMask mask, RaycastHit& hit);
// The same, never hitting the colliders of `ignore`: for a body casting from inside itself,
// where a ray starting in one of its parts could still meet another part.
bool Raycast(Engine& engine, const Vec3& origin, const Vec3& direction, float maxDistance,
             LayerMask mask, RaycastHit& hit, const Rigidbody* ignore);
// Replaces `out` with the colliders on layers in `mask` that touch or overlap the box, each
// once, in creation order; returns how many.
int OverlapBox(Engine& engine, const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
               LayerMask mask, std::vector<Collider*>& out);
// Replaces `out` with what `body` touches after the latest step (no triggers), in the order of
// the colliders' creation; returns how many. Reading it changes nothing in the world.
int Contacts(Engine& engine, const Rigidbody& body, std::vector<BodyContact>& out);
}  // namespace Physics

// Creates the rigid-body world and installs it in the engine (replacing any earlier one).
// Physics components that already exist join it.
void InstallPhysics(Engine& engine);

// The engine's rigid-body world; nullptr when none is installed (or the installed back-end is
// not the Bullet world).
PhysicsWorld* World(Engine& engine);

}  // namespace pitlane::platform
