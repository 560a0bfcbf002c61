/*
 * Fades an object's own sound source frame by frame and plays clips or other sources by index.
 * Start notes the source's level and loads the clips, which the fades and plays then rely on. Each
 * fade stops the object's running routines before it starts, so two never pull on the volume at
 * once. A loading page uses the last kind of fade, which ends by destroying the music's object.
 */
#include "audio/manage_audio.h"

#include "platform/engine.h"
#include "platform/log.h"

namespace pitlane {

namespace {

// A fade stops this close to its goal and lands on it.
constexpr float kFadeEnd = 0.05f;
constexpr float kFadeInRate = 0.1f;
constexpr float kFadeOutRate = 0.01f;

}  // namespace

void ManageAudio::Fields(platform::FieldVisitor& v) {
  v("_audio", _audio);
  v("AudioRefVolume", AudioRefVolume);
  v("list_Sounds", list_Sounds);
  v("list_AudioSource", list_AudioSource);
}

void ManageAudio::Methods(platform::MethodVisitor& m) {
  m("audioFadeIn", &ManageAudio::audioFadeIn);
  m("audioFadeOut", &ManageAudio::audioFadeOut);
  m("PlayASound", &ManageAudio::PlayASound);
  m("PlayASoundFromAudioSource", &ManageAudio::PlayASoundFromAudioSource);
}

void ManageAudio::Start() {
  _audio = GetComponent<platform::AudioSource>();
  if (_audio) AudioRefVolume = _audio->volume;
  // One slot per name, left null for an empty or unusable one, so that an index means the same in
  // both lists.
  clips_.assign(list_Sounds.size(), nullptr);
  for (std::size_t i = 0; i < list_Sounds.size(); ++i) {
    if (list_Sounds[i].empty()) continue;
    auto clip = engine().audio().Clip(list_Sounds[i]);
    if (clip.ok())
      clips_[i] = *clip;
    else
      platform::Log::Warning("Zarvo Creator : ManageAudio on \"" + gameObject().Path() +
                             "\": sound " + std::to_string(i) + " \"" + list_Sounds[i] +
                             "\" is unusable (" + clip.error().message + ")");
  }
}

void ManageAudio::audioFadeIn() {
  StopAllRoutines();
  StartRoutine(kFadeInRoutine, FadeIn());
}

void ManageAudio::audioFadeOut() {
  StopAllRoutines();
  StartRoutine(kFadeOutRoutine, FadeOut());
}

platform::Routine ManageAudio::FadeIn() {
  if (!_audio) co_return;
  if (!_audio->isPlaying()) _audio->Play();
  float t = 0.0f;
  while (_audio && _audio->volume < AudioRefVolume - kFadeEnd) {
    t += time().deltaTime() * kFadeInRate;
    // The step aims at full volume, not at the reference. With a reference of 0.5 the loop ends at
    // 0.45 or above, and the assignment after it sets exactly 0.5, also when the last step went
    // past it.
    _audio->volume += (1.0f - _audio->volume) * t;
    co_await platform::NextFrame{};
  }
  if (_audio) _audio->volume = AudioRefVolume;
}

platform::Routine ManageAudio::FadeOut() {
  if (!_audio) co_return;
  float t = 0.0f;
  while (_audio && _audio->volume > kFadeEnd) {
    t += time().deltaTime() * kFadeOutRate;
    // The share grows with the time passed: after one second t is 0.01, so that frame takes 1% of
    // what is left.
    _audio->volume *= 1.0f - t;
    co_await platform::NextFrame{};
  }
  // The source can vanish while the routine waits for a frame, so it is tested again before use.
  if (!_audio) co_return;
  _audio->volume = 0.0f;
  _audio->Stop();
}

void ManageAudio::FadeOutAndLeave() {
  if (!_audio || leaving_) return;
  leaving_ = true;
  // Comes before the fade, which needs many frames, so that the object is still there when its
  // scene goes.
  engine().KeepAlive(gameObject());
  StopAllRoutines();
  StartRoutine("Leave", Leave());
}

platform::Routine ManageAudio::Leave() {
  // The same fade as FadeOut (which ends by stopping the source); then the object goes.
  float t = 0.0f;
  while (_audio && _audio->volume > kFadeEnd) {
    t += time().deltaTime() * kFadeOutRate;
    _audio->volume *= 1.0f - t;
    co_await platform::NextFrame{};
  }
  if (_audio) _audio->Stop();
  engine().Destroy(&gameObject());
}

void ManageAudio::PlayASound(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list_Sounds.size()) {
    platform::Log::Warning("Zarvo Creator : ManageAudio on \"" + gameObject().Path() +
                           "\": no sound " + std::to_string(index) + " among " +
                           std::to_string(list_Sounds.size()));
    return;
  }
  const auto& clip = clips_[static_cast<std::size_t>(index)];
  // An entry that is unnamed or failed to load is null here and plays nothing.
  if (_audio && clip) _audio->PlayOneShot(clip, 1.0f);
}

void ManageAudio::PlayASoundFromAudioSource(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list_AudioSource.size()) {
    platform::Log::Warning("Zarvo Creator : ManageAudio on \"" + gameObject().Path() +
                           "\": no sound source " + std::to_string(index) + " among " +
                           std::to_string(list_AudioSource.size()));
    return;
  }
  if (const auto& source = list_AudioSource[static_cast<std::size_t>(index)]) source->Play();
}

}  // namespace pitlane

namespace pitlane {

void FadeOutMusic::Update() {
  // Shown again after it was hidden: a new load.
  const long long frame = time().frameCount;
  // A gap in the frame numbers means the page was away: after frame 10, frame 11 is no new showing
  // but frame 50 is. The starting value of -2 expects frame -1, so the very first update counts as
  // a showing.
  const bool shownNow = frame != lastFrame_ + 1;
  lastFrame_ = frame;
  if (!shownNow) return;
  for (platform::GameObject* music : engine().FindAllWithTag("Music"))
    if (auto* fader = music->GetComponent<ManageAudio>()) fader->FadeOutAndLeave();
}

}  // namespace pitlane
