#pragma once

namespace pitlane::platform {

class PhysicsWorld;

// Seam for the rigid-body back-end: one fixed step, then the contact and trigger callbacks
// gathered during it.
class PhysicsBackend {
 public:
  virtual ~PhysicsBackend() = default;
  // The rigid-body world behind this seam, for scene queries; nullptr for stand-ins.
  virtual PhysicsWorld* world() { return nullptr; }
  virtual void Step(float seconds) = 0;
  virtual void DeliverEvents() = 0;
};

}  // namespace pitlane::platform
