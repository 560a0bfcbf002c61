/*
 * Carries the two stored volumes from the settings to what is heard. A slider change is clamped,
 * stored and passed on by Refresh, which has the SoundLevels object read the store again. In the
 * menu SoundLevels remembers the volume each source had when first seen and writes a scaled copy
 * to the source; in a race it drops that list and sets the output's volumes. MirrorActive stands
 * apart: it copies another object's active state to its own children and picture.
 */
#include "frontend/volume_options.h"

#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/settings.h"

namespace pitlane {

void VolumeOptions::Fields(platform::FieldVisitor& v) {
  v("sliderMusic", sliderMusic);
  v("sliderEffects", sliderEffects);
}

void VolumeOptions::Methods(platform::MethodVisitor& m) {
  m("ChangeMusicVolume", &VolumeOptions::ChangeMusicVolume);
  m("ChangeEffectsVolume", &VolumeOptions::ChangeEffectsVolume);
}

float VolumeOptions::StoredVolume(const platform::SettingsStore& settings, std::string_view key,
                                  bool warn) {
  if (!settings.HasKey(key)) return 1.0f;
  // Text under the key becomes not-a-number, so the finite test below turns it into 1 like a
  // broken number.
  const float stored = settings.TypeOf(key) == platform::SettingsStore::Type::Text
                           ? std::nanf("")
                           : settings.GetFloat(key);
  const float volume = std::isfinite(stored) ? std::clamp(stored, 0.0f, 1.0f) : 1.0f;
  // Not-a-number differs from every value, so text is warned about too. A stored 1.5 becomes 1 and
  // warns; 0.4 stays as it is and is silent.
  if (warn && volume != stored)
    platform::Log::Warning("\"" + std::string(key) + "\" is not a volume from 0 to 1; using " +
                           std::to_string(volume));
  return volume;
}

void VolumeOptions::Start() {
  const platform::SettingsStore& settings = engine().settings();
  // Set without notifying, so that showing a stored volume does not count as a change by the
  // player.
  if (sliderMusic) sliderMusic->SetValueWithoutNotify(StoredVolume(settings, kMusicKey));
  if (sliderEffects) sliderEffects->SetValueWithoutNotify(StoredVolume(settings, kEffectsKey));
}

void VolumeOptions::Refresh() {
  // Without the object the new value is just stored; the next Apply reads it.
  if (platform::GameObject* holder = engine().Find(SoundLevels::kObjectName))
    if (auto* levels = holder->GetComponent<SoundLevels>()) levels->Apply();
}

void VolumeOptions::ChangeMusicVolume(float value) {
  engine().settings().SetFloat(kMusicKey, std::clamp(value, 0.0f, 1.0f));
  Refresh();
}

void VolumeOptions::ChangeEffectsVolume(float value) {
  engine().settings().SetFloat(kEffectsKey, std::clamp(value, 0.0f, 1.0f));
  Refresh();
}

platform::Ref<SoundLevels> SoundLevels::live;

void SoundLevels::Start() {
  if (live && live.get() != this) {
    // Keeps Update idle should it still run before the destruction takes effect.
    removed_ = true;
    engine().Destroy(&gameObject());
    return;
  }
  live = this;
  if (transform().parent() == nullptr) engine().KeepAlive(gameObject());
  Apply();
}

void SoundLevels::Update() {
  if (removed_) return;
  std::size_t objects = 0;
  for (const platform::Scene* loaded : engine().loadedScenes()) objects += loaded->objects().size();
  // Apply records the total it saw, so while the count holds steady no source is visited.
  if (objects != objectsSeen_) Apply();
  if (inRace_) {
    // A race's sounds change their own volumes as they play (engines fade in, impacts are as
    // loud as the hit, the music fades): the output's music and effects volumes carry the
    // options there instead, under the master volume.
    const float stored = engine().settings().GetFloat("GlobalVolume");
    // Read again on each race update, so a change of "GlobalVolume" is heard without a call to
    // Apply.
    const float master = std::isfinite(stored) ? std::clamp(stored, 0.0f, 1.0f) : 1.0f;
    engine().audio().SetMasterVolume(master);
  }
}

void SoundLevels::Apply() {
  const platform::SettingsStore& settings = engine().settings();
  // The options page names a bad stored value once; this only reads it.
  music_ = VolumeOptions::StoredVolume(settings, VolumeOptions::kMusicKey, false);
  effects_ = VolumeOptions::StoredVolume(settings, VolumeOptions::kEffectsKey, false);
  inRace_ = engine().Find("Game_Manager") != nullptr;
  // Entries whose source is gone must leave first, as the last loop uses every remaining one
  // unchecked.
  std::erase_if(sources_, [](const Authored& entry) { return !entry.source; });
  objectsSeen_ = 0;
  for (const platform::Scene* loaded : engine().loadedScenes())
    objectsSeen_ += loaded->objects().size();
  platform::AudioSystem& output = engine().audio();
  // Menu sources already carry the option in their own volume. Passing it to the output as well
  // would apply it twice: 0.5 would sound as 0.25.
  output.SetMusicVolume(inRace_ ? music_ : 1.0f);
  output.SetEffectsVolume(inRace_ ? effects_ : 1.0f);
  if (inRace_) {
    sources_.clear();
    return;
  }
  // The menu's sounds keep the volumes they were authored with: each is scaled from that.
  for (const platform::Scene* loaded : engine().loadedScenes())
    for (const auto& object : loaded->objects())
      for (platform::AudioSource* source : object->GetComponents<platform::AudioSource>()) {
        // A source is recorded once, because its volume is overwritten below. Authored at 0.8 with
        // music at 0.5 it plays at 0.4; recording that 0.4 on the next pass would bring it down to
        // 0.2.
        const bool known =
            std::any_of(sources_.begin(), sources_.end(),
                        [source](const Authored& e) { return e.source.get() == source; });
        if (!known) sources_.push_back({source, source->volume});
      }
  for (const Authored& entry : sources_) {
    const bool music = entry.source->gameObject().CompareTag("Music");
    entry.source->volume = entry.volume * (music ? music_ : effects_);
  }
}

void MirrorActive::Update() {
  // An unset source counts as inactive and hides everything. The source's own flag decides, not
  // the state of its parents.
  const bool shown = source && source->activeSelf();
  for (platform::GameObject* child : transform().children())
    if (child->activeSelf() != shown) child->SetActive(shown);
  if (auto* picture = GetComponent<platform::Image>()) picture->enabled = shown;
}

}  // namespace pitlane
