/*
 * Connects the Rigidbody and Collider components to the PhysicsWorld of their engine. Awake adds a
 * component to that world and OnDestroy removes it through the stored world_. In between,
 * Rigidbody calls go to the world, and while world_ is null they use the body's own fields or its
 * Transform, or do nothing. Values passed to the motion, force and mass setters go through Accept
 * first, while Validate checks authored fields against the ranges below. The functions in Physics
 * look the world up on each call and report no hits without one.
 */
#include "platform/physics.h"

#include <string>

#include "platform/log.h"
#include "platform/physics_bullet.h"

namespace pitlane::platform {

GameObject* RaycastHit::gameObject() const {
  return collider != nullptr ? &collider->gameObject() : nullptr;
}

// Prefers the body's object to the collider's: for a hit on a wheel collider below a car that
// holds the Rigidbody, this gives the car while gameObject() gives the wheel. Null when the hit
// has neither.
GameObject* RaycastHit::ownerObject() const {
  if (rigidbody != nullptr) return &rigidbody->gameObject();
  return collider != nullptr ? &collider->gameObject() : nullptr;
}

// --- Rigidbody ------------------------------------------------------------------------------

void Rigidbody::Fields(FieldVisitor& v) {
  v("mass", mass);
  v("drag", drag);
  v("angularDrag", angularDrag);
  v("useGravity", useGravity);
  v("isKinematic", isKinematic);
}

// The ranges authored physics values must lie in. Far wider than any body or shape of the game
// (cars weigh about 10, the largest collider is a 200-unit ground box), so that any tuning one
// might try still loads, but a value like a mass of 1e-30 or a size of 3e38, which sends bodies
// to 1e28 units and the race into NaN, is refused with its file and field.
constexpr float kMaxMass = 1e6f;
constexpr float kMinMass = 1e-3f;
constexpr float kMaxDrag = 1e4f;
constexpr float kMaxExtent = 1e5f;   // world units: places and sizes
constexpr float kMaxSurface = 1e3f;  // friction and restitution

// A mass of 0 lies below kMinMass, so a massless body is refused.
std::string Rigidbody::Validate() const {
  return FirstProblem({OutsideRange("mass", mass, kMinMass, kMaxMass),
                       OutsideRange("drag", drag, 0, kMaxDrag),
                       OutsideRange("angularDrag", angularDrag, 0, kMaxDrag)});
}

void Rigidbody::Awake() {
  if (PhysicsWorld* world = World(engine())) world->Add(*this);
}

void Rigidbody::OnDestroy() {
  // Uses the stored world_ and does not ask the engine again; a body that has none is passed over.
  if (world_ != nullptr) world_->Remove(*this);
}

// Returns the caller's verdict unchanged, so a setter can leave early on false. The warning flag
// is shared by all operations of this body: after a bad SetVelocity, a bad AddForce is still
// refused but no longer logged, which keeps a value that is wrong every step from flooding the
// log.
bool Rigidbody::Accept(bool finite, const char* operation) {
  if (finite) return true;
  if (!warnedNonFinite_) {
    warnedNonFinite_ = true;
    Log::Warning("Rigidbody on \"" + gameObject().Path() + "\": " + operation +
                 " was given a non-finite or out-of-range value; the body is left as it was");
  }
  return false;
}

Vec3 Rigidbody::velocity() const {
  return world_ != nullptr ? world_->Velocity(*this) : velocity_;
}

void Rigidbody::SetVelocity(const Vec3& velocity) {
  if (!Accept(IsFinite(velocity), "SetVelocity")) return;
  // The value goes to one place only. With a world the field is not updated, so read the velocity
  // through velocity(), not velocity_.
  if (world_ != nullptr)
    world_->SetVelocity(*this, velocity);
  else
    velocity_ = velocity;
}

Vec3 Rigidbody::angularVelocity() const {
  return world_ != nullptr ? world_->AngularVelocity(*this) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vec3& angularVelocity) {
  if (!Accept(IsFinite(angularVelocity), "SetAngularVelocity")) return;
  if (world_ != nullptr)
    world_->SetAngularVelocity(*this, angularVelocity);
  else
    angularVelocity_ = angularVelocity;
}

Vec3 Rigidbody::GetPointVelocity(const Vec3& worldPoint) const {
  if (world_ != nullptr) return world_->PointVelocity(*this, worldPoint);
  // The turning adds angular velocity cross offset from the centre of mass: with (0, 2, 0) and a
  // point 3 units along x, that is (0, 0, -6) on top of the linear velocity.
  return velocity_ + glm::cross(angularVelocity_, worldPoint - worldCenterOfMass());
}

Vec3 Rigidbody::position() const {
  return world_ != nullptr ? world_->Position(*this) : transform().position();
}

Quat Rigidbody::rotation() const {
  return world_ != nullptr ? world_->Rotation(*this) : transform().rotation();
}

void Rigidbody::MovePosition(const Vec3& position) {
  if (!Accept(IsFinite(position), "MovePosition")) return;
  if (world_ != nullptr)
    world_->MovePosition(*this, position);
  else
    transform().SetPosition(position);
}

void Rigidbody::MoveRotation(const Quat& rotation) {
  const float length = glm::length(rotation);
  // The length is tested as well as the parts: near zero the division below would blow up, and
  // finite parts such as 1e30 overflow to infinity when squared.
  if (!Accept(IsFinite(rotation) && length > 1e-6f && std::isfinite(length), "MoveRotation"))
    return;
  // Callers need not normalise: (2, 0, 0, 0) has length 2 and becomes (1, 0, 0, 0), the same
  // rotation.
  const Quat unit = rotation / length;
  if (world_ != nullptr)
    world_->MoveRotation(*this, unit);
  else
    transform().SetRotation(unit);
}

// Without a world the force is dropped, not saved up for later.
void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (!Accept(IsFinite(force), "AddForce")) return;
  if (world_ != nullptr) world_->AddForce(*this, force, mode);
}

void Rigidbody::AddRelativeForce(const Vec3& localForce, ForceMode mode) {
  if (!Accept(IsFinite(localForce), "AddRelativeForce")) return;
  // Turned from the body's axes to the world's first: if the body's z axis points along world x, a
  // local (0, 0, 5) is applied as (5, 0, 0).
  if (world_ != nullptr) world_->AddForce(*this, rotation() * localForce, mode);
}

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode) {
  if (!Accept(IsFinite(force) && IsFinite(worldPoint), "AddForceAtPosition")) return;
  if (world_ == nullptr) return;
  world_->AddForce(*this, force, mode);
  // A push off the centre of mass also turns the body. With an offset of (0, 0, 2) and a force of
  // (5, 0, 0) the torque is (0, 10, 0); through the centre it is zero. Both parts must use the
  // same mode to stay in proportion.
  world_->AddTorque(*this, glm::cross(worldPoint - worldCenterOfMass(), force), mode);
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  if (!Accept(IsFinite(torque), "AddTorque")) return;
  if (world_ != nullptr) world_->AddTorque(*this, torque, mode);
}

void Rigidbody::AddRelativeTorque(const Vec3& localTorque, ForceMode mode) {
  if (!Accept(IsFinite(localTorque), "AddRelativeTorque")) return;
  if (world_ != nullptr) world_->AddTorque(*this, rotation() * localTorque, mode);
}

Vec3 Rigidbody::centerOfMass() const {
  return world_ != nullptr ? world_->CenterOfMass(*this) : centerOfMass_;
}

void Rigidbody::SetCenterOfMass(const Vec3& local) {
  if (!Accept(IsFinite(local), "SetCenterOfMass")) return;
  // Stored even when a world exists, unlike the velocities, together with the mark that the centre
  // was set by hand.
  centerOfMass_ = local;
  explicitCenterOfMass_ = true;
  if (world_ != nullptr) world_->SetCenterOfMass(*this, local);
}

Vec3 Rigidbody::worldCenterOfMass() const {
  if (world_ != nullptr) return world_->WorldCenterOfMass(*this);
  return transform().position() + transform().rotation() * centerOfMass_;
}

void Rigidbody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  if (world_ != nullptr) world_->SetKinematic(*this, kinematic);
}

void Rigidbody::SetMass(float newMass) {
  // Zero and negative masses are refused here as well as non-finite ones, and the old mass stays.
  if (!Accept(std::isfinite(newMass) && newMass > 0.0f, "SetMass")) return;
  mass = newMass;
  if (world_ != nullptr) world_->SetMass(*this, newMass);
}

// --- Colliders ------------------------------------------------------------------------------

void Collider::Fields(FieldVisitor& v) {
  v("isTrigger", isTrigger);
  v("friction", friction);
  v("restitution", restitution);
}

std::string Collider::Validate() const {
  return FirstProblem({OutsideRange("friction", friction, 0, kMaxSurface),
                       OutsideRange("restitution", restitution, 0, kMaxSurface)});
}

// This override replaces the base check, so it has to call it for friction and restitution to be
// covered.
std::string BoxCollider::Validate() const {
  return FirstProblem({Collider::Validate(),
                       OutsideRange("center", center, -kMaxExtent, kMaxExtent),
                       OutsideRange("size", size, 0, kMaxExtent)});
}

std::string SphereCollider::Validate() const {
  return FirstProblem({Collider::Validate(),
                       OutsideRange("center", center, -kMaxExtent, kMaxExtent),
                       OutsideRange("radius", radius, 0, kMaxExtent)});
}

// An empty string stands for no problem, so a direction of 0, 1 or 2 adds nothing; a direction of
// 3 gives a message that lists the allowed axes.
std::string CapsuleCollider::Validate() const {
  return FirstProblem(
      {Collider::Validate(), OutsideRange("center", center, -kMaxExtent, kMaxExtent),
       OutsideRange("radius", radius, 0, kMaxExtent), OutsideRange("height", height, 0, kMaxExtent),
       direction >= 0 && direction <= 2 ? std::string()
                                        : "field \"direction\" is " + std::to_string(direction) +
                                              ", not 0 (x), 1 (y) or 2 (z)"});
}

std::string MeshCollider::Validate() const {
  if (std::string problem = Collider::Validate(); !problem.empty()) return problem;
  // Stops at the first bad vertex and adds its index, counted from 0, so the author can find it in
  // a long list.
  for (std::size_t i = 0; i < vertices.size(); ++i)
    if (std::string problem = OutsideRange("vertices", vertices[i], -kMaxExtent, kMaxExtent);
        !problem.empty())
      return problem + " (vertex " + std::to_string(i) + ")";
  return {};
}

// The search starts at the collider's own object and walks up, so the nearest body wins. It is
// repeated on each call and therefore follows re-parenting, at the cost of the walk.
Rigidbody* Collider::attachedRigidbody() const {
  return gameObject().GetComponentInParent<Rigidbody>();
}

GameObject& Collider::ownerObject() const {
  Rigidbody* body = attachedRigidbody();
  return body != nullptr ? body->gameObject() : gameObject();
}

void Collider::Awake() {
  if (PhysicsWorld* world = World(engine())) world->Add(*this);
}

void Collider::OnDestroy() {
  if (world_ != nullptr) world_->Remove(*this);
}

// The base call keeps isTrigger, friction and restitution among the visited fields; without it
// they would no longer be loaded or cloned for this shape.
void BoxCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("center", center);
  v("size", size);
}

void SphereCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("center", center);
  v("radius", radius);
}

void CapsuleCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("center", center);
  v("radius", radius);
  v("height", height);
  v("direction", direction);
}

void MeshCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("vertices", vertices);
  v("triangles", triangles);
}

// --- Queries --------------------------------------------------------------------------------

namespace Physics {

bool Raycast(Engine& engine, const Vec3& origin, const Vec3& direction, float maxDistance,
             LayerMask mask, RaycastHit& hit) {
  PhysicsWorld* world = World(engine);
  // With no world this is false and hit keeps whatever the caller had in it.
  return world != nullptr && world->Raycast(origin, direction, maxDistance, mask, hit);
}

bool Raycast(Engine& engine, const Vec3& origin, const Vec3& direction, float maxDistance,
             LayerMask mask, RaycastHit& hit, const Rigidbody* ignore) {
  PhysicsWorld* world = World(engine);
  return world != nullptr && world->Raycast(origin, direction, maxDistance, mask, hit, ignore);
}

int OverlapBox(Engine& engine, const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
               LayerMask mask, std::vector<Collider*>& out) {
  PhysicsWorld* world = World(engine);
  if (world == nullptr) {
    // Emptied so that results of an earlier query in a reused vector do not contradict the count
    // of 0.
    out.clear();
    return 0;
  }
  return world->OverlapBox(center, halfExtents, rotation, mask, out);
}

int Contacts(Engine& engine, const Rigidbody& body, std::vector<BodyContact>& out) {
  PhysicsWorld* world = World(engine);
  if (world == nullptr) {
    out.clear();
    return 0;
  }
  return world->Contacts(body, out);
}

}  // namespace Physics
}  // namespace pitlane::platform
