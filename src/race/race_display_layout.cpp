#include "race/race_display_layout.h"

#include <algorithm>
#include <string>

#include "frontend/menu_manager.h"
#include "platform/engine.h"
#include "race/game_manager.h"
#include "race/lap_counter.h"
#include "vehicle/cam_follow.h"

namespace pitlane {

namespace {

using platform::GameObject;
using platform::RectTransform;

// "1ST", "2ND", "3RD", "4TH", … "11TH", "21ST".
std::string Ordinal(int place) {
  const int tens = place % 100;
  const char* suffix = "TH";
  if (tens < 11 || tens > 13) {
    if (place % 10 == 1) suffix = "ST";
    if (place % 10 == 2) suffix = "ND";
    if (place % 10 == 3) suffix = "RD";
  }
  return std::to_string(place) + suffix;
}

// Where the countdown stands, canvas units from the middle: high enough to leave the car clear
// (the follow camera puts it below the middle of its view), in the middle of a half.
constexpr float kCountdownHeight = 170.0f;
constexpr float kHalfWidth = 320.0f;
constexpr float kHalfHeight = 180.0f;
constexpr float kBesideTheCar = 360.0f;
// Seen in a half, the digit is drawn smaller.
constexpr float kSplitCountdownScale = 0.7f;

void Anchor(GameObject& object, platform::Vec2 low, platform::Vec2 high) {
  if (auto* rect = object.GetComponent<RectTransform>()) {
    rect->anchorMin = low;
    rect->anchorMax = high;
    rect->sizeDelta = {0.0f, 0.0f};
    rect->anchoredPosition = {0.0f, 0.0f};
  }
}

}  // namespace

void RaceDisplayLayout::Fields(platform::FieldVisitor& v) {
  v("gameManager", gameManager);
  v("lapCounter", lapCounter);
  v("playerPanelP1", playerPanelP1);
  v("playerPanelP2", playerPanelP2);
  v("positionP1", positionP1);
  v("positionP2", positionP2);
  v("countdown", countdown);
  v("countdownP2", countdownP2);
  v("finishedCards", finishedCards);
  v("resultPages", resultPages);
}

bool RaceDisplayLayout::SplitScreen() const {
  return gameManager && gameManager->cam_P2 &&
         gameManager->cam_P2->gameObject().activeInHierarchy();
}

void RaceDisplayLayout::Update() {
  if (!gameManager || !gameManager->b_initDone) return;
  if (!laidOut_) {
    laidOut_ = true;
    LayOutForTheRace();
  }
  ShowGridPlaces();
  if (countdown && countdownP2 && countdownP2->gameObject().activeSelf() &&
      countdownP2->text != countdown->text)
    countdownP2->text = countdown->text;
  ShowFinishedPlayers();
}

void RaceDisplayLayout::LayOutForTheRace() {
  const bool split = SplitScreen();
  if (playerPanelP1) CloseUpHiddenLines(*playerPanelP1);
  if (playerPanelP2) {
    playerPanelP2->SetActive(split);
    for (GameObject* panel : {playerPanelP2.get()})
      for (GameObject* child : panel->transform().children()) CloseUpHiddenLines(*child);
  }
  PlaceCountdown(split);
  const bool sideBySide = gameManager->splitScreenVertical;
  for (std::size_t k = 0; k < finishedCards.size() && k < 2; ++k) {
    GameObject* card = finishedCards[k].get();
    if (card == nullptr) continue;
    card->SetActive(false);
    const bool first = k == 0;
    if (sideBySide)
      Anchor(*card, {first ? 0.0f : 0.5f, 0.0f}, {first ? 0.5f : 1.0f, 1.0f});
    else
      Anchor(*card, {0.0f, first ? 0.5f : 0.0f}, {1.0f, first ? 1.0f : 0.5f});
  }
}

void RaceDisplayLayout::CloseUpHiddenLines(GameObject& panel) {
  auto* frame = panel.GetComponent<RectTransform>();
  if (frame == nullptr) return;
  std::vector<GameObject*> lines;
  for (GameObject* child : panel.transform().children())
    if (child->GetComponent<RectTransform>() != nullptr) lines.push_back(child);
  if (lines.empty()) return;
  // Top down, as authored: each line's slot reaches to the next line (the last one's to the
  // panel's foot).
  std::stable_sort(lines.begin(), lines.end(), [](GameObject* a, GameObject* b) {
    return a->GetComponent<RectTransform>()->anchoredPosition.y >
           b->GetComponent<RectTransform>()->anchoredPosition.y;
  });
  const float foot = -frame->sizeDelta.y;
  float top = lines.front()->GetComponent<RectTransform>()->anchoredPosition.y;
  float removed = 0.0f;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    RectTransform* rect = lines[i]->GetComponent<RectTransform>();
    const float next = i + 1 < lines.size()
                           ? lines[i + 1]->GetComponent<RectTransform>()->anchoredPosition.y
                           : foot + 10.0f;
    const float slot = rect->anchoredPosition.y - next;
    if (!lines[i]->activeSelf()) {
      removed += slot;
      continue;
    }
    rect->anchoredPosition.y = top;
    top -= slot;
  }
  frame->sizeDelta.y -= removed;
}

void RaceDisplayLayout::PlaceCountdown(bool split) {
  if (!countdown) return;
  auto* rect = countdown->GetComponent<RectTransform>();
  auto* copy = countdownP2 ? countdownP2->GetComponent<RectTransform>() : nullptr;
  if (countdownP2) countdownP2->gameObject().SetActive(split);
  if (rect == nullptr) return;
  if (!split) {
    rect->anchoredPosition = {0.0f, kCountdownHeight};
    return;
  }
  const bool sideBySide = gameManager->splitScreenVertical;
  // Each half's digit sits above its own car: the middle of the half across, high up in it.
  // One above the other, a half is too low for the digit above the car: it stands beside it.
  const platform::Vec2 first = sideBySide ? platform::Vec2{-kHalfWidth, kCountdownHeight}
                                          : platform::Vec2{-kBesideTheCar, kHalfHeight};
  const platform::Vec2 second = sideBySide ? platform::Vec2{kHalfWidth, kCountdownHeight}
                                           : platform::Vec2{-kBesideTheCar, -kHalfHeight};
  rect->anchoredPosition = first;
  countdown->transform().SetLocalScale({kSplitCountdownScale, kSplitCountdownScale, 1.0f});
  if (copy != nullptr) {
    copy->anchoredPosition = second;
    countdownP2->transform().SetLocalScale({kSplitCountdownScale, kSplitCountdownScale, 1.0f});
  }
}

void RaceDisplayLayout::ShowGridPlaces() {
  // The lap counter writes the places from its first ranking on; before it, the grid's.
  const int cars = gameManager ? static_cast<int>(gameManager->list_Cars.size()) : 0;
  if (cars <= 0) return;
  if (positionP1 && positionP1->text.empty())
    positionP1->text = std::to_string(cars) + "/" + std::to_string(cars);
  if (positionP2 && positionP2->text.empty() && cars > 1)
    positionP2->text = std::to_string(cars - 1) + "/" + std::to_string(cars);
}

void RaceDisplayLayout::ShowFinishedPlayers() {
  const Menu_Manager* pages = gameManager->canvas_MainMenu.get();
  const bool onResults = pages != nullptr && std::find(resultPages.begin(), resultPages.end(),
                                                       pages->CurrentPage) != resultPages.end();
  if (onResults) {
    // The result table stands on its own: no line across it, no half covered.
    for (GameObject* line : {gameManager->obj_LineSplitScreen_Part_01.get(),
                             gameManager->obj_LineSplitScreen_Part_02.get()})
      if (line != nullptr && line->activeSelf()) line->SetActive(false);
  }
  const bool split = SplitScreen();
  for (std::size_t k = 0; k < finishedCards.size() && k < 2; ++k) {
    GameObject* card = finishedCards[k].get();
    if (card == nullptr) continue;
    const bool finished = lapCounter && k < lapCounter->raceFinished.size() &&
                          lapCounter->raceFinished[k] && k < lapCounter->carPosition.size();
    const bool shown = split && finished && !onResults;
    if (card->activeSelf() != shown) card->SetActive(shown);
    if (!shown) continue;
    const std::vector<platform::Text*> texts = card->GetComponentsInChildren<platform::Text>(true);
    if (!texts.empty()) {
      const std::string text = "FINISHED\n" + Ordinal(lapCounter->carPosition[k]);
      if (texts[0]->text != text) texts[0]->text = text;
    }
    // The second line tells that the other player races on, while he does.
    const std::size_t other = k == 0 ? 1 : 0;
    const bool otherRacing =
        other < lapCounter->raceFinished.size() && !lapCounter->raceFinished[other];
    if (texts.size() > 1 && texts[1]->gameObject().activeSelf() != otherRacing)
      texts[1]->gameObject().SetActive(otherRacing);
  }
}

}  // namespace pitlane
