#include "race/countdown.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "race/game_manager.h"

namespace pitlane {

void Countdown::Fields(platform::FieldVisitor& v) {
  v("b_Pause", b_Pause);
  v("b_ActivateCountdown", b_ActivateCountdown);
  v("Timer", Timer);
  v("LastTimer", LastTimer);
  v("txt_Countdown", txt_Countdown);
  v("list_Txt", list_Txt);
  v("list_Audio", list_Audio);
  v("_audio", _audio);
  v("gameManager", gameManager);
}

void Countdown::Methods(platform::MethodVisitor& m) {
  m("Pause", &Countdown::Pause);
}

void Countdown::Start() {
  Timer = static_cast<float>(list_Txt.size());
  _audio = GetComponent<platform::AudioSource>();
  if (!gameManager)
    if (platform::GameObject* manager = engine().Find("Game_Manager"))
      gameManager = manager->GetComponent<Game_Manager>();
  online_ = engine().settings().GetString("Which_GameMode") == "OnlineMultiPlayer";

  // A step past the end of list_Audio, an empty name or an unusable clip is a silent step.
  clips_.assign(list_Txt.size(), nullptr);
  for (std::size_t i = 0; i < clips_.size() && i < list_Audio.size(); ++i) {
    if (list_Audio[i].empty()) continue;
    auto clip = engine().audio().Clip(list_Audio[i]);
    if (clip.ok()) {
      clips_[i] = *clip;
      continue;
    }
    platform::Log::Warning("Zarvo Creator : Countdown on \"" + gameObject().Path() + "\": step " +
                           std::to_string(i) + " sound \"" + list_Audio[i] + "\" is unusable (" +
                           clip.error().message + "); the step is silent");
  }
  if (!txt_Countdown)
    platform::Log::Warning("Zarvo Creator : Countdown on \"" + gameObject().Path() +
                           "\": txt_Countdown is not set; the countdown shows nothing");
}

void Countdown::Update() {
  if (b_Pause || !b_ActivateCountdown || online_) return;
  if (Timer > 0.0f) Step(time().deltaTime());
  // The last step normally releases the race; a frame long enough to jump past it, a missing
  // display or a countdown without steps must not leave the cars on the grid for good.
  if (Timer <= 0.0f && !raceStarted_) StartRace();
}

void Countdown::Step(float dt) {
  Timer -= dt;
  // The whole second the countdown is in; the remainder keeps the sign of Timer, so once
  // Timer is below 0 this reads "-1".
  const auto second = static_cast<long long>(std::floor(std::fmod(Timer, 60.0f)));
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, second);
  const std::string_view secondText(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const bool newSecond = secondText != LastTimer;
  const auto steps = static_cast<long long>(list_Txt.size());

  if (txt_Countdown && newSecond && Timer >= 0.0f) {
    // With 4 steps the texts come in list order at seconds 3, 2, 1, 0.
    const long long index = steps - 1 - second;
    if (index >= 0 && index < steps) {
      const auto i = static_cast<std::size_t>(index);
      txt_Countdown->text = list_Txt[i];
      if (_audio && i < clips_.size() && clips_[i]) {
        _audio->SetClip(clips_[i]);
        _audio->Play();
      }
    }
  } else if (txt_Countdown && newSecond) {
    // Below zero: the last step's text has had its second.
    txt_Countdown->text.clear();
  }
  if (newSecond && second == 0 && Timer >= 0.0f) StartRace();
  LastTimer.assign(secondText);
}

void Countdown::ShowStep(int step) {
  if (!txt_Countdown || step < 0) return;
  const auto i = static_cast<std::size_t>(step);
  if (i >= list_Txt.size()) {
    txt_Countdown->text.clear();
    return;
  }
  txt_Countdown->text = list_Txt[i];
  if (_audio && i < clips_.size() && clips_[i]) {
    _audio->SetClip(clips_[i]);
    _audio->Play();
  }
}

void Countdown::StartRace() {
  if (raceStarted_ || !gameManager) return;
  raceStarted_ = true;
  gameManager->RaceStart();
}

void Countdown::Pause() {
  b_Pause = !b_Pause;
  if (!_audio) return;
  if (b_Pause)
    _audio->Pause();
  else
    _audio->UnPause();
}

}  // namespace pitlane
