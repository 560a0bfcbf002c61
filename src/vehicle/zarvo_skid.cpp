#include "vehicle/zarvo_skid.h"

#include <functional>

#include "ai/car_ai.h"
#include "platform/engine.h"
#include "vehicle/car_controller.h"
#include "vehicle/skid_trail.h"

namespace pitlane {

using platform::GameObject;

void Zarvo_Skid::Fields(platform::FieldVisitor& v) {
  v("Auto", Auto);
  v("rayDistance", rayDistance);
  v("OffsetYPosition", OffsetYPosition);
  v("carSkidSound", carSkidSound);
  v("ObjTrail", ObjTrail);
  v("lastFrameSkid", lastFrameSkid);
  v("Grp_Wheels", Grp_Wheels);
  v("listCurrentTrail", listCurrentTrail);
  v("carController", carController);
  v("carAI", carAI);
  v("Front_Ray", Front_Ray);
}

void Zarvo_Skid::Start() {
  if (!Auto) return;
  // Every object below the car, inactive ones too; when names repeat the last one wins.
  const std::function<void(GameObject&)> walk = [&](GameObject& object) {
    for (GameObject* child : object.transform().children()) {
      if (child->name() == "a_Skid") carSkidSound = child->GetComponent<platform::AudioSource>();
      if (child->name() == "Front_Ray_SlowCar") Front_Ray = child;
      walk(*child);
    }
  };
  walk(gameObject());
  carController = GetComponent<CarController>();
  carAI = GetComponent<CarAI>();
  Grp_Wheels.clear();
  listCurrentTrail.clear();
  if (carController) {
    for (const auto& pivot : carController->Wheel_X_Rotate) {
      GameObject* parent = pivot ? pivot->transform().parent() : nullptr;
      Grp_Wheels.push_back(parent);
      listCurrentTrail.push_back(nullptr);
    }
    rayDistance = carController->SpringHeight;
  }
  lastFrameSkid = Muted();

  // The trails wait, empty, under the car until a skid needs them.
  pool_.assign(Grp_Wheels.size(), WheelTrails{});
  marking_.assign(Grp_Wheels.size(), nullptr);
  if (!ObjTrail || gameObject().scene() == nullptr) return;
  trailLocalY_ = ObjTrail->transform().localPosition().y;
  for (WheelTrails& wheel : pool_)
    for (auto& trail : wheel.trails) {
      GameObject* copy = engine().CloneInto(*ObjTrail, *gameObject().scene(), &gameObject());
      trail = copy->GetComponent<SkidTrail>();
    }
}

std::vector<SkidTrail*> Zarvo_Skid::Trails() const {
  std::vector<SkidTrail*> all;
  for (const WheelTrails& wheel : pool_)
    for (const auto& trail : wheel.trails)
      if (trail) all.push_back(trail.get());
  return all;
}

void Zarvo_Skid::StartMarks() {
  for (std::size_t i = 0; i < Grp_Wheels.size(); ++i) {
    GameObject* wheel = Grp_Wheels[i].get();
    WheelTrails& spare = pool_[i];
    SkidTrail* trail = spare.trails[spare.next].get();
    spare.next = (spare.next + 1) % kTrailsPerWheel;
    // The mark it held before, if any, is the oldest of this wheel: it makes way.
    listCurrentTrail[i] = nullptr;
    marking_[i] = nullptr;
    if (wheel == nullptr || trail == nullptr) continue;
    trail->Clear();
    platform::Transform& place = trail->transform();
    place.SetParent(wheel, false);
    place.SetLocalPosition({0.0f, trailLocalY_ - rayDistance + OffsetYPosition, 0.0f});
    place.SetLocalRotation(ObjTrail ? ObjTrail->transform().localRotation() : platform::Quat());
    trail->Mark();
    listCurrentTrail[i] = &trail->gameObject();
    marking_[i] = trail;
  }
}

bool Zarvo_Skid::Grounded(const GameObject& from) const {
  const platform::Transform& place = from.transform();
  platform::RaycastHit hit;
  return platform::Physics::Raycast(engine().physics(), place.position(), -place.up(), rayDistance,
                                    platform::kAllLayers, hit, carController->rb.get());
}

void Zarvo_Skid::FixedUpdate() {
  if (!carController) return;
  // A paused car neither starts nor ends a mark.
  if (carController->b_Pause) return;

  // A computer car squeals while an impact shakes it.
  if (carAI && carAI->enabled && carSkidSound) {
    if (carAI->b_Impact && carSkidSound->mute)
      carSkidSound->mute = false;
    else if (!carAI->b_Impact && !carSkidSound->mute)
      carSkidSound->mute = true;
  }

  const bool squealing = !Muted();
  if (squealing && lastFrameSkid) StartMarks();

  // With the squeal silent no wheel can keep marking: the rays would change nothing.
  const bool front = squealing && (!Front_Ray || Grounded(*Front_Ray));
  for (std::size_t i = 0; i < listCurrentTrail.size(); ++i) {
    GameObject* trail = listCurrentTrail[i].get();
    const GameObject* wheel = Grp_Wheels[i].get();
    if (trail == nullptr) continue;
    if (front && wheel != nullptr && Grounded(*wheel)) {
      if (SkidTrail* mark = marking_[i].get()) mark->Mark();
    } else {
      // A finished mark stays in the world where it is.
      trail->transform().SetParent(nullptr, true);
      listCurrentTrail[i] = nullptr;
      marking_[i] = nullptr;
    }
  }
  lastFrameSkid = Muted();
}

}  // namespace pitlane
