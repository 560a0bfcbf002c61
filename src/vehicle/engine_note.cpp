#include "vehicle/engine_note.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "vehicle/car_controller.h"

namespace pitlane {

void EngineNote::Fields(platform::FieldVisitor& v) {
  v("layers", layers);
  v("engineSource", engineSource);
  v("loadSeconds", loadSeconds);
}

void EngineNote::Start() {
  if (!engineSource) engineSource = GetComponent<platform::AudioSource>();
  for (platform::GameObject* at = &gameObject(); at != nullptr && !car_;
       at = at->transform().parent())
    car_ = at->GetComponent<CarController>();
  for (const std::string& name : layers) {
    auto* source = gameObject().AddComponent<platform::AudioSource>();
    source->loop = true;
    source->mute = true;
    source->volume = 0.0f;
    if (platform::Status loaded = source->SetClip(name); !loaded)
      platform::Log::Warning("EngineNote on \"" + gameObject().Path() + "\": layer \"" + name +
                             "\" is unusable (" + loaded.error().message + ")");
    sources_.push_back(source);
  }
}

std::vector<platform::AudioSource*> EngineNote::layerSources() const {
  std::vector<platform::AudioSource*> out;
  for (const auto& source : sources_)
    if (source) out.push_back(source.get());
  return out;
}

std::vector<float> EngineNote::Weights(float revs, float load, std::size_t layerCount) {
  std::vector<float> weights(layerCount, 0.0f);
  if (layerCount == 0) return weights;
  if (layerCount == 1) {
    weights[0] = 1.0f;
    return weights;
  }
  // The layers stand evenly across the rev range; each is loudest at its own place and gives
  // way to its neighbours by equal power, so the note keeps its loudness through a cross-fade.
  const float at = std::clamp(revs, 0.0f, 1.0f) * static_cast<float>(layerCount - 1);
  const auto below = static_cast<std::size_t>(std::min(std::floor(at), float(layerCount - 2)));
  const float share = at - static_cast<float>(below);
  weights[below] = std::cos(share * 1.5707964f);
  weights[below + 1] = std::sin(share * 1.5707964f);
  // On the throttle the upper layers come forward and the whole is louder; lifting off leaves
  // the lower ones.
  const float pressed = std::clamp(load, 0.0f, 1.0f);
  for (std::size_t i = 0; i < layerCount; ++i) {
    const float height = static_cast<float>(i) / static_cast<float>(layerCount - 1);
    weights[i] *= (0.7f + 0.3f * pressed) * (1.0f - 0.45f * height * (1.0f - pressed));
  }
  return weights;
}

void EngineNote::Update() {
  if (!engineSource) return;
  const platform::AudioSource& engineSound = *engineSource;
  const float span = car_ && car_->MaxAudioPitch > 0.0f ? car_->MaxAudioPitch : 0.9f;
  revs_ = std::clamp((engineSound.pitch - 0.5f) / span, 0.0f, 1.0f);
  const float pedal = car_ ? std::clamp(std::abs(car_->Input_Acceleration), 0.0f, 1.0f) : 0.0f;
  const bool paused = car_ && car_->b_Pause;
  if (!paused) {
    const float rate = loadSeconds > 0.0f ? time().deltaTime() / loadSeconds : 1.0f;
    load_ = platform::StepToward(load_, pedal, rate);
  }
  const std::vector<float> weights = Weights(revs_, load_, sources_.size());
  // Heard from the engine's first sound on (the car's fade-in), never on the menu's stand.
  heard_ = heard_ || (engineSound.volume > 0.0f && !engineSound.mute);
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    platform::AudioSource* layer = sources_[i].get();
    if (layer == nullptr) continue;
    layer->volume = engineSound.volume * weights[i];
    layer->pitch = engineSound.pitch;
    layer->mute = engineSound.mute;
    layer->spatialBlend = engineSound.spatialBlend;
    layer->minDistance = engineSound.minDistance;
    layer->maxDistance = engineSound.maxDistance;
    if (paused && !layer->isPaused()) layer->Pause();
    if (!paused && layer->isPaused()) layer->UnPause();
    if (heard_ && !paused && !layer->isPlaying()) layer->Play();
  }
}

}  // namespace pitlane
