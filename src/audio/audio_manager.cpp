/*
 * Keeps one volume number in step between the settings store, the sound output and two optional
 * controls. Waking loads the stored value, repairs it if needed and passes it to the slider and
 * the output. After that the slider and toggle handlers each set the volume, let Apply store it
 * and make it heard, then bring the other control into line.
 */
#include "audio/audio_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/settings/settings.h"

namespace pitlane {

namespace {

constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();

// A whole text that reads as a number ("0.4", "nan"); not a number otherwise.
float ParseVolume(const std::string& text) {
  float value = 0.0f;
  const char* end = text.data() + text.size();
  // from_chars halts at the first character it cannot use, so the stop must be the end: "0.4x"
  // yields 0.4 but is rejected, and an empty text gives an error.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end ? value : kNotANumber;
}

std::string Shown(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace

void AudioManager::Fields(platform::FieldVisitor& v) {
  v("volume", volume);
  v("tmpSliderVolume", tmpSliderVolume);
  v("tmpToggleEnebleAudio", tmpToggleEnebleAudio);
}

void AudioManager::Methods(platform::MethodVisitor& m) {
  m("ChangeGlobalVolume", &AudioManager::ChangeGlobalVolume);
  m("MuteUnmuteAudio", &AudioManager::MuteUnmuteAudio);
}

float AudioManager::StoredVolume(platform::SettingsStore& settings) {
  using Type = platform::SettingsStore::Type;
  const std::optional<Type> type = settings.TypeOf(kVolumeKey);
  if (!type) {
    settings.SetFloat(kVolumeKey, kDefaultVolume);
    return kDefaultVolume;
  }
  float stored = kNotANumber;
  std::string shown;
  switch (*type) {
    case Type::Float:
      stored = settings.GetFloat(kVolumeKey);
      shown = Shown(stored);
      break;
    case Type::Int:
      stored = static_cast<float>(settings.GetInt(kVolumeKey));
      shown = "the whole number " + std::to_string(settings.GetInt(kVolumeKey));
      break;
    case Type::Text:
      stored = ParseVolume(settings.GetString(kVolumeKey));
      shown = "the text \"" + settings.GetString(kVolumeKey) + "\"";
      break;
  }
  // Not-a-number is tested first because clamp's comparisons are false for it and would let it
  // through.
  const float sound = std::isnan(stored) ? kDefaultVolume : std::clamp(stored, 0.0f, 1.0f);
  // Only a float already in range is left alone: a float 1.5 becomes 1, and a whole number 1 keeps
  // its value but changes its type.
  if (*type != Type::Float || !(sound == stored)) {
    platform::Log::Warning("\"" + std::string(kVolumeKey) + "\" holds " + shown +
                           ", not a volume from 0 to 1; the volume is " + Shown(sound) +
                           " and is stored so");
    settings.SetFloat(kVolumeKey, sound);
  }
  return sound;
}

void AudioManager::Awake() {
  volume = StoredVolume(engine().settings());
  // Set without notifying, so that showing the loaded volume does not run the slider's change
  // action.
  if (tmpSliderVolume) tmpSliderVolume->SetValueWithoutNotify(volume);
  platform::AudioListener::SetVolume(engine().audio(), volume);
  // A stored 0 leaves the toggle as authored.
  if (tmpToggleEnebleAudio && volume != 0.0f) tmpToggleEnebleAudio->SetIsOn(true);
}

void AudioManager::Apply() {
  engine().settings().SetFloat(kVolumeKey, volume);
  platform::AudioListener::SetVolume(engine().audio(), volume);
}

void AudioManager::ChangeGlobalVolume(float newVolume) {
  if (std::isnan(newVolume)) return;
  volume = std::clamp(newVolume, 0.0f, 1.0f);
  Apply();
  if (!tmpToggleEnebleAudio) return;
  // Clamping turns a negative input into exactly 0, so equality is enough here; 0.01 still counts
  // as on.
  if (volume == 0.0f)
    tmpToggleEnebleAudio->SetIsOn(false);
  else if (!tmpToggleEnebleAudio->isOn())
    tmpToggleEnebleAudio->SetIsOn(true);
}

void AudioManager::MuteUnmuteAudio(bool soundOn) {
  volume = soundOn ? kUnmutedVolume : 0.0f;
  Apply();
  if (tmpSliderVolume) tmpSliderVolume->SetValueWithoutNotify(volume);
}

}  // namespace pitlane
