#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"
#include "platform/physics.h"

namespace pitlane {

class CarController;

// What a car's contacts sound and look like, on the car beside its CarController: a scrape
// (and sparks) while it slides along a wall or another car, a crunch (a burst of sparks, and a
// shake of the player's view) for a hard hit, the tyres on grass and sand (and dust thrown up
// behind the rear wheels). It only reads the race: contacts after each step, the car's ground
// and speed. The effects are a few copies of the `sparks` and `dust` templates made at the
// start and placed in turn where each puff or spray begins, so they stay where they were
// thrown as the car drives on; fewer are drawn at lower quality.
class CarFeedback final : public platform::Component {
  PITLANE_TYPE(CarFeedback)

 public:
  // Clip names under content/sounds.
  std::string scrapeClip = "scrape";
  std::string crunchClip = "crunch";
  std::string grassClip = "tyres_grass";
  std::string sandClip = "tyres_sand";
  float scrapeVolume = 0.55f;
  float crunchVolume = 0.9f;
  float tyresVolume = 0.45f;
  // Sliding along a wall or a car at this speed or more scrapes (units/s, along the contact).
  float scrapeSpeed = 0.3f;
  // A hit closing at this speed or more is a hard one (units/s, along the contact's normal);
  // at `crunchSpeed` x 2.5 it is as loud and as shaking as it gets.
  float crunchSpeed = 1.0f;
  // Off the road the tyres are heard from this speed (units/s) up, dust thrown from `dustSpeed`.
  float dustSpeed = 0.5f;
  // Templates of the effects, and the seconds between two sprays or puffs.
  platform::Ref<platform::GameObject> sparks;
  platform::Ref<platform::GameObject> dust;
  float sparkSeconds = 0.07f;
  float dustSeconds = 0.1f;
  int sparkCopies = 6;
  int dustCopies = 10;

  void Fields(platform::FieldVisitor& v) override;
  void Start() override;
  void Update() override;
  void OnCollisionEnter(const platform::Collision& collision) override;

  // What it found in the latest frame (tests).
  bool scraping() const { return scraping_; }
  float scrapeSlide() const { return slide_; }
  // The ground the tyres are heard on: "Grass", "Sand" or empty.
  const std::string& offRoad() const { return offRoadTag_; }
  int sparksThrown() const { return sparksThrown_; }
  int dustThrown() const { return dustThrown_; }
  int hardHits() const { return hardHits_; }
  platform::AudioSource* scrapeSource() const { return scrapeSource_.get(); }
  platform::AudioSource* tyresSource() const { return tyresSource_.get(); }

 private:
  struct Pool {
    std::vector<platform::Ref<platform::GameObject>> copies;
    std::size_t next = 0;
  };
  void MakePool(Pool& pool, const platform::GameObject* original, int copies);
  // Places the pool's next copy at `at`, throwing along `up`, and plays it.
  platform::GameObject* Throw(Pool& pool, const platform::Vec3& at, const platform::Vec3& up);
  void WatchTheWalls(float dt);
  void WatchTheGround(float dt);
  void ShakeTheView(float strength);
  std::string GroundTag() const;

  platform::Ref<CarController> car_;
  platform::Ref<platform::AudioSource> scrapeSource_;
  platform::Ref<platform::AudioSource> crunchSource_;
  platform::Ref<platform::AudioSource> tyresSource_;
  std::shared_ptr<const platform::AudioClip> crunch_;
  Pool sparks_;
  Pool dust_;
  std::vector<platform::BodyContact> contacts_;
  bool scraping_ = false;
  float slide_ = 0.0f;
  float scrapeHeard_ = 0.0f;
  float sinceScrape_ = 1e9f;
  float sinceCrunch_ = 1e9f;
  float sinceSpark_ = 0.0f;
  float sinceDust_ = 0.0f;
  std::string offRoadTag_;
  std::string tyresClip_;
  bool rearLeft_ = false;
  int sparksThrown_ = 0;
  int dustThrown_ = 0;
  int hardHits_ = 0;
};

}  // namespace pitlane
