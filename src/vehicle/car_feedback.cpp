/*
 * Turns a car's wall contacts, hard hits and ground into sounds, particle effects and camera
 * shake. Start makes three audio sources and two pools of cloned effects. Update then drives the
 * continuous sounds, walls before ground, while OnCollisionEnter deals with single hits as physics
 * reports them. Both paths draw on the same sparks pool and thrown counters, and share
 * sinceCrunch_, which Update advances and a hard hit resets. While the car is paused, the sources
 * are held and the timers stand still.
 */
#include "vehicle/car_feedback.h"

#include <algorithm>
#include <cmath>

#include "data/grip_datas.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/render/particle_system.h"
#include "platform/render/render.h"
#include "vehicle/car_controller.h"
#include "vehicle/race_views.h"

namespace pitlane {

using platform::Vec3;

namespace {

// A scrape is heard a moment past the last frame that slid, so that contacts flickering from
// frame to frame along a wall make one sound.
constexpr float kScrapeHold = 0.12f;
constexpr float kScrapeAttack = 0.05f;   // seconds to full
constexpr float kScrapeRelease = 0.15f;  // seconds to silence
constexpr float kTyresFade = 0.2f;
// A car meets a wall with several of its colliders at once, and bounces back on it: one hit
// crunches once.
constexpr float kCrunchGap = 0.3f;
// Each spray turns by the golden angle from the last, so no two look alike.
constexpr float kGoldenAngle = 2.3999632f;

// Gates both the sliding contacts and the hits: a contact with no object, or with one tagged
// otherwise, makes neither scrape nor crunch.
bool Scrapes(const platform::GameObject* other) {
  return other != nullptr && (other->CompareTag("Wall") || other->CompareTag("Car"));
}

// A rotation whose up is `up`.
platform::Quat Facing(const Vec3& up, float turn) {
  // A zero `up` has no direction to build a rotation from, so the world's up stands in for it.
  const Vec3 axis = platform::SafeNormalize(up) == Vec3(0.0f) ? platform::kUp : up;
  // The cross product vanishes when the axis lies along kRight; crossing with kForward then still
  // gives a usable perpendicular.
  Vec3 forward = platform::SafeNormalize(glm::cross(axis, platform::kRight));
  if (forward == Vec3(0.0f)) forward = platform::SafeNormalize(glm::cross(axis, platform::kForward));
  // The turn is applied after the look rotation and about the axis itself, so it spins the spray
  // without tilting its up.
  return glm::angleAxis(turn, platform::SafeNormalize(axis)) *
         platform::LookRotation(forward, platform::SafeNormalize(axis));
}

}  // namespace

void CarFeedback::Fields(platform::FieldVisitor& v) {
  v("scrapeClip", scrapeClip);
  v("crunchClip", crunchClip);
  v("grassClip", grassClip);
  v("sandClip", sandClip);
  v("scrapeVolume", scrapeVolume);
  v("crunchVolume", crunchVolume);
  v("tyresVolume", tyresVolume);
  v("scrapeSpeed", scrapeSpeed);
  v("crunchSpeed", crunchSpeed);
  v("dustSpeed", dustSpeed);
  v("sparks", sparks);
  v("dust", dust);
  v("sparkSeconds", sparkSeconds);
  v("dustSeconds", dustSeconds);
  v("sparkCopies", sparkCopies);
  v("dustCopies", dustCopies);
}

void CarFeedback::Start() {
  car_ = GetComponent<CarController>();
  // Added after the car's own sources, which stay the first ones on its object.
  const auto source = [this](const std::string& clip, bool loop) {
    // Made silent, since the watchers raise the volume of the two loops from zero.
    auto* made = gameObject().AddComponent<platform::AudioSource>();
    made->loop = loop;
    made->volume = 0.0f;
    if (!clip.empty())
      if (platform::Status loaded = made->SetClip(clip); !loaded)
        platform::Log::Warning("CarFeedback on \"" + gameObject().Path() + "\": \"" + clip +
                               "\" is unusable (" + loaded.error().message + ")");
    return made;
  };
  scrapeSource_ = source(scrapeClip, true);
  crunchSource_ = source("", false);
  tyresSource_ = source("", true);
  // Kept apart from its source because a crunch is played as a one-shot. When loading fails
  // crunch_ stays null, and a hit still throws sparks and shakes the view.
  if (auto loaded = engine().audio().Clip(crunchClip)) crunch_ = *loaded;
  MakePool(sparks_, sparks.get(), sparkCopies);
  MakePool(dust_, dust.get(), dustCopies);
}

void CarFeedback::MakePool(Pool& pool, const platform::GameObject* original, int copies) {
  // Without a template or a scene the pool stays empty, which Throw answers with nullptr, so the
  // sounds work without effects.
  if (original == nullptr || gameObject().scene() == nullptr) return;
  for (int i = 0; i < copies; ++i)
    if (platform::GameObject* copy = engine().CloneInto(*original, *gameObject().scene(), nullptr))
      pool.copies.push_back(copy);
}

platform::GameObject* CarFeedback::Throw(Pool& pool, const Vec3& at, const Vec3& up) {
  if (pool.copies.empty()) return nullptr;
  platform::GameObject* copy = pool.copies[pool.next].get();
  // Moves on before the null check, so a copy that was destroyed costs one throw and doesn't block
  // the pool. With 6 copies and a spray every 0.07 s, a copy is taken again after about 0.42 s.
  pool.next = (pool.next + 1) % pool.copies.size();
  if (copy == nullptr) return nullptr;
  // Read before the caller raises its counter, so successive successful throws get successive
  // multiples of the angle, across both pools.
  const int thrown = sparksThrown_ + dustThrown_;
  copy->transform().SetPosition(at);
  copy->transform().SetRotation(Facing(up, kGoldenAngle * static_cast<float>(thrown)));
  if (auto* effect = copy->GetComponent<platform::ParticleSystem>()) {
    // The copy may still be playing from its previous turn; it is stopped first so that the effect
    // begins anew at the new place.
    effect->Stop();
    effect->Play();
  }
  return copy;
}

void CarFeedback::Update() {
  if (!car_ || !car_->rb) return;
  const bool paused = car_->b_Pause;
  for (platform::AudioSource* sound : {scrapeSource_.get(), crunchSource_.get(), tyresSource_.get()}) {
    if (sound == nullptr) continue;
    // Pausing touches just the sources that play, and resuming just those that are paused, so a
    // silent loop isn't started by the end of a pause.
    if (paused && sound->isPlaying()) sound->Pause();
    if (!paused && sound->isPaused()) sound->UnPause();
    // Heard like the car's other knocks: positional for the computer's cars.
    if (car_->obj_CarImpact_Sound) sound->spatialBlend = car_->obj_CarImpact_Sound->spatialBlend;
  }
  if (paused) return;
  const float dt = time().deltaTime();
  sinceCrunch_ += dt;
  WatchTheWalls(dt);
  WatchTheGround(dt);
}

void CarFeedback::WatchTheWalls(float dt) {
  // Refills contacts_, into which `sliding` points below; the pointer must not outlive this call's
  // use of the list.
  platform::Physics::Contacts(engine().physics(), *car_->rb, contacts_);
  const platform::BodyContact* sliding = nullptr;
  Vec3 along{0.0f};
  slide_ = 0.0f;
  for (const platform::BodyContact& contact : contacts_) {
    if (!Scrapes(contact.gameObject)) continue;
    // Removes the part of the velocity that runs into the surface. With relative velocity (3, 0,
    // 4) and normal (1, 0, 0), (0, 0, 4) is left: a slide of 4.
    const Vec3 tangent =
        contact.relativeVelocity - glm::dot(contact.relativeVelocity, contact.normal) * contact.normal;
    const float speed = glm::length(tangent);
    // Keeps the fastest slide. As slide_ starts at zero, a contact without sideways motion is
    // never chosen.
    if (speed <= slide_) continue;
    slide_ = speed;
    sliding = &contact;
    along = tangent;
  }
  scraping_ = sliding != nullptr && slide_ >= scrapeSpeed;
  sinceScrape_ = scraping_ ? 0.0f : sinceScrape_ + dt;

  platform::AudioSource* sound = scrapeSource_.get();
  if (sound != nullptr && sound->loadedClip() != nullptr) {
    // At the default scrapeSpeed of 0.3 the strength is full from 1.8 units/s. A slide of 0.9
    // gives 0.5, and so a target level of 0.35 + 0.65 * 0.5 = 0.675.
    const float strength = std::clamp(slide_ / (scrapeSpeed * 6.0f), 0.0f, 1.0f);
    const bool heard = sinceScrape_ < kScrapeHold;
    const float target = heard ? 0.35f + 0.65f * strength : 0.0f;
    const float seconds = target > scrapeHeard_ ? kScrapeAttack : kScrapeRelease;
    scrapeHeard_ = platform::StepToward(scrapeHeard_, target, dt / seconds);
    // Left alone while the sound is held or fades, so the tail doesn't change pitch as the slide
    // drops.
    if (scraping_) sound->pitch = 0.85f + 0.35f * strength;
    sound->volume = scrapeVolume * scrapeHeard_;
    if (scrapeHeard_ > 0.0f && !sound->isPlaying()) {
      sound->Play();
      // Each scrape starts somewhere else in the loop.
      sound->SetTime(0.37f * static_cast<float>(sparksThrown_ % 5));
    }
    if (scrapeHeard_ == 0.0f && sound->isPlaying()) sound->Stop();
  }

  if (!scraping_) {
    // Primes the timer, so the next scrape throws its first sparks in the frame it begins.
    sinceSpark_ = sparkSeconds;
    return;
  }
  sinceSpark_ += dt;
  if (sinceSpark_ < sparkSeconds) return;
  sinceSpark_ = 0.0f;
  // Thrown off the wall and back along the slide, a little upward.
  const Vec3 up = platform::SafeNormalize(sliding->normal * 0.6f -
                                          platform::SafeNormalize(along) * 0.7f +
                                          platform::kUp * 0.4f);
  if (Throw(sparks_, sliding->point, up) != nullptr) ++sparksThrown_;
}

std::string CarFeedback::GroundTag() const {
  const CarController& car = *car_;
  // No wheel on the ground, no surface table or no surface found yet all count as being on the
  // road.
  if (car.NumberOfWheelThatTouchGround <= 0 || !car.gripSurface || car.LastSuface < 0)
    return {};
  const auto& surfaces = car.gripSurface->listOfSurface;
  const auto index = static_cast<std::size_t>(car.LastSuface);
  if (index >= surfaces.size()) return {};
  const std::string& tag = surfaces[index]._Tag;
  return tag == "Grass" || tag == "Sand" ? tag : std::string();
}

void CarFeedback::WatchTheGround(float dt) {
  const Vec3 velocity = car_->rb->velocity();
  const float speed = glm::length(velocity);
  // A car without a positive MaxSpeed is scaled against 3 units/s, which also keeps the division
  // below from dividing by zero.
  const float top = car_->MaxSpeed > 0.0f ? car_->MaxSpeed : 3.0f;
  const std::string tag = speed >= 0.1f ? GroundTag() : std::string();
  offRoadTag_ = tag;

  platform::AudioSource* sound = tyresSource_.get();
  if (sound != nullptr) {
    // The loop changes with the ground; leaving it, the last one fades out.
    if (!tag.empty() && tyresClip_ != tag) {
      // Remembers the ground's tag, not the clip's name, and does so whether or not the clip
      // loads, so a failing one isn't tried again each frame. Returning to the same ground keeps
      // the loaded clip.
      tyresClip_ = tag;
      (void)sound->SetClip(tag == "Grass" ? grassClip : sandClip);
      sound->volume = 0.0f;
    }
    const float strength = std::clamp(speed / top, 0.0f, 1.0f);
    // At half of top speed and the default tyresVolume of 0.45 the target is 0.45 * (0.3 + 0.35) =
    // 0.2925.
    const float target = tag.empty() ? 0.0f : tyresVolume * (0.3f + 0.7f * strength);
    // Scaling the step by tyresVolume makes a fade over the full range take kTyresFade seconds at
    // whatever volume is set.
    sound->volume = platform::StepToward(sound->volume, target, dt * tyresVolume / kTyresFade);
    sound->pitch = 0.8f + 0.4f * strength;
    if (sound->volume > 0.0f && !sound->isPlaying()) sound->Play();
    if (sound->volume == 0.0f && sound->isPlaying()) sound->Stop();
  }

  if (tag.empty() || speed < dustSpeed) {
    // As with the sparks, the first puff comes at once when dust is next due.
    sinceDust_ = dustSeconds;
    return;
  }
  sinceDust_ += dt;
  if (sinceDust_ < dustSeconds) return;
  sinceDust_ = 0.0f;
  // From the rear wheels in turn, thrown up and back.
  const auto& wheels = car_->RayCastWheels;
  rearLeft_ = !rearLeft_;
  const std::size_t wheel = rearLeft_ ? 3 : 2;
  Vec3 at = transform().position();
  // A missing wheel falls back to this object's own position.
  if (wheel < wheels.size() && wheels[wheel]) at = wheels[wheel]->transform().position();
  at -= car_->transform().up() * 0.08f;
  // On level ground this leans about 39 degrees back from upright, against the direction of
  // travel.
  const Vec3 up = platform::SafeNormalize(platform::kUp - platform::SafeNormalize(velocity) * 0.8f);
  platform::GameObject* puff = Throw(dust_, at, up);
  if (puff == nullptr) return;
  ++dustThrown_;
  if (auto* look = puff->GetComponent<platform::ParticleLook>()) {
    // Sand's pale dust; grass throws up darker earth.
    const bool sand = tag == "Sand";
    look->startColor = sand ? platform::Color{0.86f, 0.76f, 0.56f, 0.7f}
                            : platform::Color{0.45f, 0.40f, 0.27f, 0.65f};
    look->endColor = sand ? platform::Color{0.9f, 0.83f, 0.68f, 0.0f}
                          : platform::Color{0.55f, 0.52f, 0.40f, 0.0f};
  }
}

void CarFeedback::OnCollisionEnter(const platform::Collision& collision) {
  if (!car_ || car_->b_Pause || !Scrapes(collision.gameObject)) return;
  // A collision without contact points has no normal, so its whole relative speed counts as
  // closing speed.
  const Vec3 normal = collision.contactCount > 0 ? collision.contacts[0].normal : Vec3(0.0f);
  const float closing = normal == Vec3(0.0f) ? glm::length(collision.relativeVelocity)
                                             : std::abs(glm::dot(collision.relativeVelocity, normal));
  // A hit turned away here leaves sinceCrunch_ running, so a string of small knocks can't put off
  // the next crunch.
  if (closing < crunchSpeed || sinceCrunch_ < kCrunchGap) return;
  sinceCrunch_ = 0.0f;
  ++hardHits_;
  // With crunchSpeed at 1, a hit closing at 1 gives 0.4 and one at 2.5 or more gives 1. Volume and
  // shake share this value.
  const float strength = std::clamp(closing / (crunchSpeed * 2.5f), 0.3f, 1.0f);
  if (crunchSource_ && crunch_) crunchSource_->PlayOneShot(crunch_, crunchVolume * strength);
  const Vec3 at = collision.contactCount > 0 ? collision.contacts[0].point : transform().position();
  const Vec3 up = platform::SafeNormalize(normal + platform::kUp * 0.5f);
  for (int i = 0; i < 3; ++i)
    if (Throw(sparks_, at, up) != nullptr) ++sparksThrown_;
  ShakeTheView(strength);
}

void CarFeedback::ShakeTheView(float strength) {
  // Several cameras may carry the tag; just the views that follow this car are shaken.
  for (platform::GameObject* camera : engine().FindAllWithTag("CarCamera"))
    if (auto* modes = camera->GetComponent<CarCameraView>();
        modes != nullptr && modes->Car() == car_.get())
      modes->Shake(strength);
}

}  // namespace pitlane
