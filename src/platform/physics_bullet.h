#pragma once

#include <memory>
#include <vector>

#include "platform/physics.h"

namespace pitlane::platform {

// The rigid-body world on Bullet: the engine's physics back-end. Rigidbody and collider
// components register here when they wake and leave when they are destroyed; everything else
// about them (which are active, their shapes, their placement) is read from the components at
// the start of each step. The Bullet types stay inside physics_bullet.cpp.
//
// Per step: the bodies and colliders whose component is not active and enabled leave the
// world (and come back when they are again); bodies moved by game code since the last step
// (`Transform::version()`) are placed where their object is; Bullet steps once; every dynamic
// body writes its placement back to its object; contacts and trigger overlaps are compared
// with the previous step's and the changes are queued for DeliverEvents.
class PhysicsWorld final : public PhysicsBackend {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  PhysicsWorld* world() override { return this; }
  void Step(float seconds) override;
  // Trigger exits, trigger enters and collision enters of the last step, in creation order of
  // the collider pairs. Callbacks may create, destroy, move, enable or disable anything.
  void DeliverEvents() override;

  // Joining and leaving; both are idempotent.
  void Add(Rigidbody& body);
  void Remove(Rigidbody& body);
  void Add(Collider& collider);
  void Remove(Collider& collider);
  // Registers every physics component already in the engine's live scenes.
  void AddExisting(Engine& engine);

  // Body state, for the Rigidbody front-end (`body` is registered here). Inputs are finite.
  Vec3 Velocity(const Rigidbody& body);
  void SetVelocity(Rigidbody& body, const Vec3& velocity);
  Vec3 AngularVelocity(const Rigidbody& body);
  void SetAngularVelocity(Rigidbody& body, const Vec3& angularVelocity);
  Vec3 PointVelocity(const Rigidbody& body, const Vec3& worldPoint);
  Vec3 Position(const Rigidbody& body);
  Quat Rotation(const Rigidbody& body);
  void MovePosition(Rigidbody& body, const Vec3& position);
  void MoveRotation(Rigidbody& body, const Quat& rotation);
  void AddForce(Rigidbody& body, const Vec3& force, ForceMode mode);
  void AddTorque(Rigidbody& body, const Vec3& torque, ForceMode mode);
  Vec3 CenterOfMass(const Rigidbody& body);
  Vec3 WorldCenterOfMass(const Rigidbody& body);
  void SetCenterOfMass(Rigidbody& body, const Vec3& local);
  void SetKinematic(Rigidbody& body, bool kinematic);
  void SetMass(Rigidbody& body, float mass);

  // `ignore`: a body whose colliders the ray passes through.
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask mask,
               RaycastHit& hit, const Rigidbody* ignore = nullptr);
  int OverlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, LayerMask mask,
                 std::vector<Collider*>& out);
  int Contacts(const Rigidbody& body, std::vector<BodyContact>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pitlane::platform
