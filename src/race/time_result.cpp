/*
 * Fills the result page with a row for each car and later rewrites the same rows as championship
 * standings. Update adds a row when a finished car's place equals PositionCounter, and fades the
 * car sounds. Zarvo_NextTrackOrRestartChampionship completes the table and hands listCarPosition
 * and listPoints to the championship manager; its Part2 takes slots and totals in standings order
 * and turns the page over to them. b_btn_NextTrack marks that handover: once it is set, Update
 * adds no more rows and a second press does nothing. The three lists grow together, one entry a
 * row, so an index means the same row in each.
 */
#include "race/time_result.h"

#include <algorithm>

#include "championship/championship_m.h"
#include "frontend/obj_stamp.h"
#include "frontend/update_sprite_scale.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/settings/settings.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

// Rows are laid out one under the other, this many canvas units apart (up to this many rows;
// more close up to fit the same height).
constexpr float kRowHeight = 40.0f;
constexpr int kRowsAtFullHeight = 10;
constexpr const char* kFirstPlayer = "P1";
constexpr const char* kSecondPlayer = "P2";

void SetActiveIfSet(const platform::Ref<platform::GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

void StartStamp(const platform::Ref<objStamp>& stamp) {
  if (!stamp) return;
  stamp->gameObject().SetActive(true);
  stamp->AP_LogoAnimation();
}

}  // namespace

void TimeResult::Fields(platform::FieldVisitor& v) {
  v("TimeIsCalulated", TimeIsCalulated);
  v("lapCounter", lapCounter);
  v("useCarName", useCarName);
  v("stringForPlayerText", stringForPlayerText);
  v("stringForCPUText", stringForCPUText);
  v("objScoreContent", objScoreContent);
  v("objScore", objScore);
  v("PositionCounter", PositionCounter);
  v("b_btn_NextTrack", b_btn_NextTrack);
  v("objNextPage", objNextPage);
  v("objNextTrack", objNextTrack);
  v("objRestartChampionship", objRestartChampionship);
  v("txt_ScreenTitle", txt_ScreenTitle);
  v("s_NewTitleGlobalresult", s_NewTitleGlobalresult);
  v("s_NewTitleFinalResult", s_NewTitleFinalResult);
  v("objTxt_Time", objTxt_Time);
  v("objTxt_BestLap", objTxt_BestLap);
  v("listScore", listScore);
  v("listPoints", listPoints);
  v("listCarPosition", listCarPosition);
  v("grp_Medal", grp_Medal);
  v("objStamp_01", objStamp_01);
  v("objStamp_02", objStamp_02);
  v("objStamp_03", objStamp_03);
  v("updateSpriteScale", updateSpriteScale);
  v("fadeSpeed", fadeSpeed);
  v("btn_MainMenu", btn_MainMenu);
  v("btn_NextPage", btn_NextPage);
  v("btn_NextTrack", btn_NextTrack);
  v("btn_RestartChampionship", btn_RestartChampionship);
}

void TimeResult::Methods(platform::MethodVisitor& m) {
  m("Zarvo_InstantiateScoreRow", &TimeResult::Zarvo_InstantiateScoreRow);
  m("Zarvo_NextTrackOrRestartChampionship", &TimeResult::Zarvo_NextTrackOrRestartChampionship);
  m("Zarvo_RestartChampionship", &TimeResult::Zarvo_RestartChampionship);
  m("Zarvo_LoadNextChampionshipTrack", &TimeResult::Zarvo_LoadNextChampionshipTrack);
}

// The stamp begun here also holds back the next-page button: Zarvo_NextTrackOrRestartChampionship
// ignores presses until its animation has ended.
void TimeResult::Start() {
  StartStamp(objStamp_01);
  changeBtnNavigation = Zarvo_ChangeButtonNavigation{};
  if (btn_NextPage) Focus(btn_NextPage.get());
}

// The lap counter is looked for until it is found. After the handover no rows are added here, as
// that step lists the remaining cars itself, but the sounds go on fading.
void TimeResult::Update() {
  if (!lapCounter)
    if (platform::GameObject* line = engine().Find("StartLine_lapCounter"))
      lapCounter = line->GetComponent<LapCounter>();
  if (!b_btn_NextTrack && lapCounter) ListFinishedCars();
  FadeCarSounds();
}

int TimeResult::SlotCount() const {
  return lapCounter ? static_cast<int>(lapCounter->carPosition.size()) : 0;
}

void TimeResult::ListFinishedCars() {
  const LapCounter& referee = *lapCounter;
  const std::size_t slots = referee.carPosition.size();
  // True on the first call and whenever the field changes size. The content is made as tall as its
  // rows: 8 slots give 320 units, while 20 give 400 because each row shrinks to 20.
  if (TimeIsCalulated.size() != slots) {
    TimeIsCalulated.assign(slots, false);
    if (objScoreContent)
      if (auto* rect = objScoreContent->GetComponent<platform::RectTransform>())
        rect->sizeDelta = {0.0f, RowHeight() * static_cast<float>(slots)};
  }
  // A finished car waits for every car ahead of it, so rows come in position order; several
  // can follow each other in one frame.
  for (std::size_t i = 0; i < slots; ++i) {
    // raceFinished may be shorter than carPosition; a slot beyond its end counts as still racing.
    const bool finished = i < referee.raceFinished.size() && referee.raceFinished[i];
    // Listing a car raises PositionCounter, so a car in a later slot can follow within the same
    // pass, while one in an earlier slot waits for the next frame. With slots 0 and 1 in places 2
    // and 1, slot 1 is listed now and slot 0 on the next update.
    if (finished && !TimeIsCalulated[i] && referee.carPosition[i] == PositionCounter)
      Zarvo_InstantiateScoreRow(static_cast<int>(i));
  }
}

void TimeResult::FadeCarSounds() {
  if (!lapCounter) return;
  // Scaling by the frame time makes the fade last equally long at any frame rate. Skids and knocks
  // lose 1 a second, so full volume is gone in one second; the engines follow fadeSpeed.
  const float dt = time().deltaTime();
  for (const auto& entry : lapCounter->carController) {
    CarController* car = entry.get();
    if (car == nullptr) continue;
    // The engines keep a murmur under the result; squeals and knocks die away.
    if (car->audio_)
      car->audio_->volume = platform::StepToward(car->audio_->volume, 0.1f, fadeSpeed * dt);
    if (car->objSkid_Sound)
      car->objSkid_Sound->volume = platform::StepToward(car->objSkid_Sound->volume, 0.0f, dt);
    if (car->obj_CarImpact_Sound)
      car->obj_CarImpact_Sound->volume =
          platform::StepToward(car->obj_CarImpact_Sound->volume, 0.0f, dt);
  }
}

// For 16 cars this gives 40 * 10 / 16 = 25 units.
float TimeResult::RowHeight() const {
  // A big field's rows close up so that every car fits between the headings and the buttons.
  const int slots = std::max(SlotCount(), static_cast<int>(TimeIsCalulated.size()));
  return slots > kRowsAtFullHeight
             ? kRowHeight * static_cast<float>(kRowsAtFullHeight) / static_cast<float>(slots)
             : kRowHeight;
}

// Places a fresh row, counting index from 0 at the top and going down. Text is scaled from the
// size it has now, so a row must be fitted only once; a second pass would shrink it again.
void TimeResult::FitRow(platform::GameObject& row, int index) const {
  const float height = RowHeight();
  if (auto* rect = row.GetComponent<platform::RectTransform>()) {
    rect->anchoredPosition.y = -height * static_cast<float>(index);
    // Only ever lowers the row, so a template shorter than the height keeps its own size.
    rect->sizeDelta.y = std::min(rect->sizeDelta.y, height);
  }
  // At full height the template's letters stay as they are. At a row height of 25, size 24 becomes
  // 15, while size 14 would become 8 and is held at 10.
  if (height >= kRowHeight) return;
  // The letters shrink with the row, never below what still reads.
  for (platform::Text* text : row.GetComponentsInChildren<platform::Text>(true))
    text->fontSize =
        std::max(10, static_cast<int>(static_cast<float>(text->fontSize) * height / kRowHeight));
}

// Gives null when the cell or its text is absent, which lets a row template leave cells out; the
// callers test for it.
platform::Text* TimeResult::RowText(platform::GameObject& row, std::size_t index) {
  platform::GameObject* child = row.transform().GetChild(index);
  return child ? child->GetComponent<platform::Text>() : nullptr;
}

// Records the car in this slot as the holder of place PositionCounter, then moves the counter on.
// It does not check that the car has finished or is unlisted: the callers do that through
// TimeIsCalulated.
void TimeResult::Zarvo_InstantiateScoreRow(int slot) {
  if (slot < 0) return;
  const auto k = static_cast<std::size_t>(slot);
  // Without a lap counter, or for a slot beyond its field, the flags have not been sized for this
  // slot yet.
  if (k >= TimeIsCalulated.size()) TimeIsCalulated.resize(k + 1, false);
  TimeIsCalulated[k] = true;
  const int slots = std::max(SlotCount(), static_cast<int>(TimeIsCalulated.size()));
  // Each place is worth one point less than the one before: among 4 cars the first gets 4 and the
  // last gets 1.
  const int points = slots + 1 - PositionCounter;
  const std::string position = std::to_string(PositionCounter);

  if (objScore) {
    platform::GameObject* parent = objScoreContent ? objScoreContent.get() : &gameObject();
    platform::GameObject* row = engine().CloneInto(*objScore, scene(), parent);
    // The template waits inactive in the page; its rows are shown.
    row->SetActive(true);
    row->SetName(position);
    FitRow(*row, PositionCounter - 1);
    if (platform::Text* text = RowText(*row, 0)) text->text = position;
    PlayerName(slot, RowText(*row, 1));
    if (platform::Text* text = RowText(*row, 2)) {
      const float seconds =
          lapCounter && k < lapCounter->carTime.size() ? lapCounter->carTime[k] : 0.0f;
      text->text = F_Timer(seconds);
    }
    // Only a championship shows the points, but listPoints below receives them in every mode.
    if (engine().settings().GetString("Which_GameMode") == "Championship")
      if (platform::Text* text = RowText(*row, 3)) text->text = "+" + std::to_string(points);
    // A row template with a fifth cell shows the car's best lap there.
    if (platform::Text* text = RowText(*row, 4)) {
      const float best = lapCounter ? lapCounter->BestLap(slot) : 0.0f;
      text->text = best > 0.0f ? F_Timer(best) : "-";
    }
    listScore.push_back(row);
  } else {
    // Without a row template the table still keeps the results the standings need.
    listScore.push_back(nullptr);
  }
  listPoints.push_back(points);
  listCarPosition.push_back(slot);
  ++PositionCounter;
}

// Meant for slots 0 and 1 only: with two players, every slot other than 0 gets the second player's
// name.
std::string TimeResult::PlayerLabel(int slot) const {
  // Alone the player is "You"; two players are told apart (a computer driving a player's car,
  // the autopilot, does not make him a computer car).
  if (engine().settings().GetInt("HowManyPlayers") == 2)
    return slot == 0 ? kFirstPlayer : kSecondPlayer;
  return stringForPlayerText;
}

// In Time Trial only slot 0 is a player's, even if the settings still say two players.
bool TimeResult::PlayerSlot(int slot) const {
  const int players = engine().settings().GetInt("HowManyPlayers");
  if (engine().settings().GetString("Which_GameMode") == "TimeTrial") return slot == 0;
  return slot == 0 || (slot == 1 && players == 2);
}

// Tries the slot's entry in driverNames first, then the player number on the car, then the car's
// own name if useCarName is set. Last comes the computer text with the slot counted from 1, so
// slot 3 ends in 4.
std::string TimeResult::RaceResultName(int slot) const {
  const auto k = static_cast<std::size_t>(slot);
  if (slot >= 0 && k < driverNames.size() && !driverNames[k].empty()) return driverNames[k];
  const CarController* car = lapCounter && slot >= 0 && k < lapCounter->carController.size()
                                 ? lapCounter->carController[k].get()
                                 : nullptr;
  if (car != nullptr) {
    if (car->playerNumber == 1) return PlayerLabel(0);
    // A car numbered 2 is the second player's if the set-up has two players, or if it does not
    // accelerate by itself; otherwise it is named like the rest of the field.
    if (car->playerNumber == 2 && (PlayerSlot(1) || !car->b_AutoAcceleration))
      return PlayerLabel(1);
    if (useCarName) return car->gameObject().name();
  }
  return stringForCPUText + " " + std::to_string(slot + 1);
}

void TimeResult::PlayerName(int slot, platform::Text* text) {
  if (text != nullptr) text->text = RaceResultName(slot);
}

// Goes by slot and number of players alone, without the driver names and player numbers that
// RaceResultName looks at, so the two can name the same slot differently.
std::string TimeResult::StandingsName(int slot) const {
  const int players = engine().settings().GetInt("HowManyPlayers");
  if (slot == 0 && (players == 1 || players == 2)) return PlayerLabel(0);
  if (slot == 1 && players == 2) return PlayerLabel(1);
  const auto k = static_cast<std::size_t>(slot);
  if (useCarName && lapCounter && slot >= 0 && k < lapCounter->carController.size())
    if (const CarController* car = lapCounter->carController[k].get())
      return car->gameObject().name();
  return stringForCPUText + " " + std::to_string(slot + 1);
}

std::string TimeResult::F_Timer(float seconds) {
  return LapCounter::FormatRaceTime(seconds);
}

void TimeResult::ShowTrackPicture(bool next) {
  if (!updateSpriteScale) return;
  if (next)
    updateSpriteScale->Zarvo_UpdateNextTrackSprite();
  else
    updateSpriteScale->Zarvo_UpdateTrackSprite();
  // Hidden until it has a picture: an empty image would show as a blank box.
  updateSpriteScale->gameObject().SetActive(true);
}

// Looked up again on each call and null when the scene has no manager, so every caller tests the
// result.
championshipM* TimeResult::Manager() const {
  platform::GameObject* holder = engine().Find("championshipManager");
  return holder ? holder->GetComponent<championshipM>() : nullptr;
}

void TimeResult::Focus(platform::Button* button) const {
  if (button == nullptr) return;
  if (platform::GameObject* holder = engine().Find("EventSystem"))
    if (auto* focus = holder->GetComponent<platform::EventSystem>())
      focus->SetSelectedGameObject(&button->gameObject());
}

void TimeResult::Zarvo_NextTrackOrRestartChampionship() {
  // Without a first stamp there is nothing to wait for, and the press counts at once.
  if (objStamp_01 && !objStamp_01->b_AnimationEnded) return;
  // A second press after the standings are shown would hand the race in twice.
  if (b_btn_NextTrack) return;
  b_btn_NextTrack = true;
  if (!lapCounter) {
    platform::Log::Warning("Zarvo Creator : TimeResult on \"" + gameObject().Path() +
                           "\": no lap counter; the race cannot be handed in");
    return;
  }
  LapCounter& referee = *lapCounter;
  // Ends the race for every car, including those still on the track, before the table is completed
  // below.
  std::fill(referee.raceFinished.begin(), referee.raceFinished.end(), true);
  const int slots = SlotCount();
  // Resizing keeps the flags of cars already listed, and the loops below rely on them to give no
  // car a second row. With 6 cars and 4 rows, the first loop adds places 5 and 6; the second then
  // picks up unlisted slots that do hold a car.
  if (TimeIsCalulated.size() != static_cast<std::size_t>(slots))
    TimeIsCalulated.resize(static_cast<std::size_t>(slots), false);
  // The cars still racing, in the order they run now.
  for (int p = static_cast<int>(listScore.size()) + 1; p <= slots; ++p)
    for (int i = 0; i < slots; ++i)
      if (referee.carPosition[static_cast<std::size_t>(i)] == p &&
          !TimeIsCalulated[static_cast<std::size_t>(i)])
        Zarvo_InstantiateScoreRow(i);
  // A car the ranking left without a place of its own still gets its row and its points.
  for (int i = 0; i < slots; ++i)
    if (!TimeIsCalulated[static_cast<std::size_t>(i)] &&
        static_cast<std::size_t>(i) < referee.car.size() &&
        referee.car[static_cast<std::size_t>(i)])
      Zarvo_InstantiateScoreRow(i);

  championshipM* manager = Manager();
  if (manager == nullptr) {
    platform::Log::Warning("Zarvo Creator : TimeResult on \"" + gameObject().Path() +
                           "\": no \"championshipManager\"; the standings cannot be computed");
    return;
  }
  // The lists run in parallel: an entry of the first is a car slot, and the same entry of the
  // second is what that car earned.
  manager->Zarvo_CalculateResult(listCarPosition, listPoints);
}

// Turns the page from race result to standings. carName holds car slots, not names, with the best
// first; carPoints holds the total at the same index.
void TimeResult::Zarvo_NextTrackOrRestartChampionship_Part2(const std::vector<int>& carName,
                                                            const std::vector<int>& carPoints) {
  SetActiveIfSet(objNextPage, false);
  // Set here as well, so Update stops adding rows even if this is called without the handover
  // before it.
  b_btn_NextTrack = true;
  championshipM* manager = Manager();
  const _Championship* championship = manager ? manager->SelectedChampionship() : nullptr;
  if (manager == nullptr || championship == nullptr) {
    platform::Log::Warning("Zarvo Creator : TimeResult on \"" + gameObject().Path() +
                           "\": no championship is being raced; the standings are not shown");
    return;
  }
  const int tracks = static_cast<int>(championship->scenesName.size());
  // The index counts from 0: of 4 tracks, 0 to 2 still have a next one and 3 is the last.
  if (manager->currentTrackInTheList < tracks - 1) {
    SetActiveIfSet(objNextTrack, true);
    manager->currentTrackInTheList += 1;
    if (txt_ScreenTitle) txt_ScreenTitle->text = s_NewTitleGlobalresult;
    StartStamp(objStamp_02);
    ShowTrackPicture(/*next=*/true);
    Focus(btn_NextTrack.get());
    changeBtnNavigation.Zarvo_NewButtonNavigation(btn_MainMenu.get(), btn_NextTrack.get(), "Right");
  } else {
    SetActiveIfSet(objRestartChampionship, true);
    // Goes one past the last index, to 4 for 4 tracks.
    // Zarvo_checkIfNewChampionshipNeedToBeUnlocked knows a completed championship by exactly this
    // value.
    manager->currentTrackInTheList += 1;
    if (txt_ScreenTitle) txt_ScreenTitle->text = s_NewTitleFinalResult;
    StartStamp(objStamp_03);
    ShowTrackPicture(/*next=*/false);
    Focus(btn_MainMenu.get());
    changeBtnNavigation.Zarvo_NewButtonNavigation(btn_MainMenu.get(), btn_RestartChampionship.get(),
                                                  "Right");
  }
  // The time and best-lap headings go because their cells, 2 and 4, are hidden in each row below.
  SetActiveIfSet(objTxt_Time, false);
  SetActiveIfSet(objTxt_BestLap, false);

  // The rows are reused where they stand: row u now shows whoever is at u in the standings, not
  // the car it was made for. The shorter of the two lists ends the loop.
  for (std::size_t u = 0; u < listScore.size() && u < carName.size(); ++u) {
    platform::GameObject* row = listScore[u].get();
    if (row == nullptr) continue;
    if (platform::Text* text = RowText(*row, 0)) text->text = std::to_string(u + 1);
    if (platform::Text* text = RowText(*row, 1)) text->text = StandingsName(carName[u]);
    if (platform::GameObject* time = row->transform().GetChild(2)) time->SetActive(false);
    if (platform::GameObject* best = row->transform().GetChild(4)) best->SetActive(false);
    if (platform::Text* text = RowText(*row, 3))
      text->text = u < carPoints.size() ? std::to_string(carPoints[u]) : "";
  }
  // Has to come after the track index was raised above, since the check compares it with the
  // number of tracks.
  Zarvo_checkIfNewChampionshipNeedToBeUnlocked(carName, carPoints);
}

// Opens the championship after the selected one when a player leads the final standings. Every
// condition that does not hold returns early, leaving the medal and the stored state alone.
void TimeResult::Zarvo_checkIfNewChampionshipNeedToBeUnlocked(const std::vector<int>& carName,
                                                              const std::vector<int>&) {
  championshipM* manager = Manager();
  const _Championship* championship = manager ? manager->SelectedChampionship() : nullptr;
  if (manager == nullptr || championship == nullptr) return;
  const int k = manager->currentSelectedChampionship;
  const int tracks = static_cast<int>(championship->scenesName.size());
  // Stops when tracks remain to be raced, and also when the selected championship is the last, as
  // then there is none to open.
  if (manager->currentTrackInTheList != tracks || k >= manager->ChampionshipCount() - 1) {
    platform::Log::Info("No more Championship not Available");
    return;
  }
  const auto next = static_cast<std::size_t>(k + 1);
  // One that is already open is not announced again, so winning a second time shows no medal.
  if (next < manager->listChampionshipState.size() && manager->listChampionshipState[next]) return;
  if (carName.empty()) return;
  const int winner = carName[0];
  const int players = engine().settings().GetInt("HowManyPlayers");
  // With two players either of them may win it; any player count other than 1 or 2 opens nothing.
  bool playerWon = false;
  if (players == 1)
    playerWon = winner == 0;
  else if (players == 2)
    playerWon = winner == 0 || winner == 1;
  else
    return;
  if (!playerWon) {
    platform::Log::Info("New Championship not Available");
    return;
  }
  platform::Log::Info("New Championship Available");
  SetActiveIfSet(grp_Medal, true);
  // The medal is already showing by now, so a failed save is told to the player as well as logged.
  if (!manager->UnlockChampionship(k + 1)) {
    platform::SettingsStore& settings = engine().settings();
    platform::Log::Warning("Championship: the unlock could not be saved: " +
                           settings.lastSaveProblem());
    // The notice goes on the page that holds this object, or on the object itself when it has no
    // parent.
    platform::GameObject* page = transform().parent();
    platform::ShowPageNotice(page != nullptr ? *page : gameObject(),
                             "The unlock could not be saved: " + settings.saveProblemInBrief());
  }
}

void TimeResult::Zarvo_RestartChampionship() {
  if (championshipM* manager = Manager()) manager->Zarvo_Init_Championship();
}

// The loading routine is started on the manager rather than on this page.
void TimeResult::Zarvo_LoadNextChampionshipTrack() {
  if (championshipM* manager = Manager())
    manager->StartRoutine("AsynchronousLoad", manager->AsynchronousLoad());
}

}  // namespace pitlane
