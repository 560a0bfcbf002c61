#include "frontend/volume_options.h"

#include <algorithm>
#include <cmath>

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

float VolumeOptions::StoredVolume(const platform::SettingsStore& settings, std::string_view key) {
  if (!settings.HasKey(key)) return 1.0f;
  const float stored = settings.TypeOf(key) == platform::SettingsStore::Type::Text
                           ? std::nanf("")
                           : settings.GetFloat(key);
  const float volume = std::isfinite(stored) ? std::clamp(stored, 0.0f, 1.0f) : 1.0f;
  if (volume != stored)
    platform::Log::Warning("\"" + std::string(key) + "\" is not a volume from 0 to 1; using " +
                           std::to_string(volume));
  return volume;
}

void VolumeOptions::Start() {
  const platform::SettingsStore& settings = engine().settings();
  music_ = StoredVolume(settings, kMusicKey);
  effects_ = StoredVolume(settings, kEffectsKey);
  if (sliderMusic) sliderMusic->SetValueWithoutNotify(music_);
  if (sliderEffects) sliderEffects->SetValueWithoutNotify(effects_);
  Apply();
}

void VolumeOptions::Update() {
  std::size_t objects = 0;
  for (const platform::Scene* loaded : engine().loadedScenes()) objects += loaded->objects().size();
  if (objects != objectsSeen_) Apply();
}

void VolumeOptions::Apply() {
  std::erase_if(sources_, [](const Authored& entry) { return !entry.source; });
  objectsSeen_ = 0;
  for (const platform::Scene* loaded : engine().loadedScenes()) {
    objectsSeen_ += loaded->objects().size();
    for (const auto& object : loaded->objects())
      for (platform::AudioSource* source : object->GetComponents<platform::AudioSource>()) {
        const bool known =
            std::any_of(sources_.begin(), sources_.end(),
                        [source](const Authored& e) { return e.source.get() == source; });
        if (!known) sources_.push_back({source, source->volume});
      }
  }
  for (const Authored& entry : sources_) {
    const bool music = entry.source->gameObject().CompareTag("Music");
    entry.source->volume = entry.volume * (music ? music_ : effects_);
  }
}

void VolumeOptions::ChangeMusicVolume(float value) {
  music_ = std::clamp(value, 0.0f, 1.0f);
  engine().settings().SetFloat(kMusicKey, music_);
  Apply();
}

void VolumeOptions::ChangeEffectsVolume(float value) {
  effects_ = std::clamp(value, 0.0f, 1.0f);
  engine().settings().SetFloat(kEffectsKey, effects_);
  Apply();
}

void MirrorActive::Update() {
  const bool shown = source && source->activeSelf();
  for (platform::GameObject* child : transform().children())
    if (child->activeSelf() != shown) child->SetActive(shown);
  if (auto* picture = GetComponent<platform::Image>()) picture->enabled = shown;
}

}  // namespace pitlane
