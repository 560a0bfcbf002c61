/*
 * Keeps a results panel filled with the players' lap times and resizes it to fit them. Update
 * waits until the lap counter is set up, then writes titles and the text from LapLines, and
 * finally calls Fit, which works out heights from the same completed-lap counts. Slot 0 is player
 * 1; slot 1 is player 2, whose block takes part only while the second player's camera object is
 * active.
 */
#include "race/lap_times_panel.h"

#include <algorithm>
#include <string>

#include "platform/engine.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "race/time_result.h"
#include "vehicle/cam_follow.h"

namespace pitlane {

void LapTimesPanel::Fields(platform::FieldVisitor& v) {
  v("gameManager", gameManager);
  v("lapCounter", lapCounter);
  v("resultTable", resultTable);
  v("txt_Title1", txt_Title1);
  v("txt_Player1", txt_Player1);
  v("txt_Player2", txt_Player2);
  v("obj_Player2", obj_Player2);
  v("bestColor", bestColor);
  v("lineHeight", lineHeight);
  v("blockPadding", blockPadding);
}

void LapTimesPanel::Start() {
  if (!gameManager) gameManager = engine().FindComponent<Game_Manager>("Game_Manager");
  if (!lapCounter) lapCounter = engine().FindComponent<LapCounter>("StartLine_lapCounter");
}

std::string LapTimesPanel::LapLines(int slot) const {
  if (!lapCounter) return {};
  const LapCounter& laps = *lapCounter;
  const int completed = laps.LapsCompleted(slot);
  if (completed == 0) return "no lap completed";
  const float best = laps.BestLap(slot);
  std::string lines;
  for (int lap = 1; lap <= completed; ++lap) {
    const float time = laps.LapTime(slot, lap);
    std::string line = std::to_string(lap) + "   " + LapCounter::FormatRaceTime(time);
    // The match is by value, so laps that tie for the fastest are all coloured.
    if (time == best) line = "<color=" + bestColor + ">" + line + "</color>";
    lines += (lap > 1 ? "\n" : "") + line;
  }
  return lines;
}

void LapTimesPanel::Update() {
  if (!lapCounter || !lapCounter->initDone()) return;
  if (resultTable && resultTable->b_btn_NextTrack) {
    gameObject().SetActive(false);
    return;
  }
  const bool two =
      gameManager && gameManager->cam_P2 && gameManager->cam_P2->gameObject().activeSelf();
  auto show = [](platform::Text* text, const std::string& value) {
    // Writing only on a difference leaves the widget untouched on frames where no lap was
    // completed.
    if (text != nullptr && text->text != value) text->text = value;
  };
  show(txt_Title1.get(), two ? "PLAYER 1 LAPS" : "YOUR LAPS");
  show(txt_Player1.get(), LapLines(0));
  if (obj_Player2 && obj_Player2->activeSelf() != two) obj_Player2->SetActive(two);
  if (two) show(txt_Player2.get(), LapLines(1));
  Fit(two);
}

void LapTimesPanel::Fit(bool two) {
  auto lines = [this](int slot) {
    // The minimum of 1 keeps room for the "no lap completed" line.
    return static_cast<float>(std::max(1, lapCounter->LapsCompleted(slot)));
  };
  auto textHeight = [](platform::Text* text, float height) {
    if (text == nullptr) return;
    if (auto* rect = text->GetComponent<platform::RectTransform>()) rect->sizeDelta.y = height;
  };
  const float first = lines(0) * lineHeight;
  textHeight(txt_Player1.get(), first);
  float height = first + blockPadding;
  if (two) {
    const float second = lines(1) * lineHeight;
    textHeight(txt_Player2.get(), second);
    if (obj_Player2)
      if (auto* rect = obj_Player2->GetComponent<platform::RectTransform>()) {
        // Canvas y points up, so the offset is negative. With the default sizes and three laps,
        // player 1's block is 3 * 24 + 48 = 120 high and this block starts at -120; two laps here
        // add 96, making the panel 216.
        rect->anchoredPosition.y = -height;
        rect->sizeDelta.y = second + blockPadding;
      }
    height += second + blockPadding;
  }
  if (auto* rect = GetComponent<platform::RectTransform>()) rect->sizeDelta.y = height;
}

}  // namespace pitlane
