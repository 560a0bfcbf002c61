/*
 * Runs the car page: each slot has a stand showing a copy of its chosen car, and the choice is
 * kept in the settings. Pad sticks, keys and the arrow buttons lead to Step, which wraps the
 * index, has LoadNewCar store it and rebuild the stand through ShowCar, then refreshes the locks.
 * Start fills the stands without storing anything; initCarSelection restores the players' choices
 * and draws the computer cars. The lock state is worked out afresh from the current choice, the
 * championship progress and whether a reward video has closed, so ShowLocks has to run after a
 * change to one of these.
 */
#include "frontend/car_selection.h"

#include "ai/car_ai.h"
#include "championship/championship_m.h"
#include "data/championship_inventory.h"
#include "data/inventory_car.h"
#include "frontend/menu_manager.h"
#include "frontend/obj_ref_main_menu.h"
#include "input/binding_keys.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "vehicle/car_controller.h"

namespace pitlane {

namespace {

// Slots count from 0 here, so the first player's choice is under "Player_0_CarLastSelection".
std::string ChoiceKey(int slot) {
  return "Player_" + std::to_string(slot) + "_CarLastSelection";
}

// Changes only the letters a to z; other bytes, such as those of accented letters in UTF-8, pass
// through unchanged.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// `player` counts from 1, unlike the slots: player 1 drives slot 0.
std::string Binding(const platform::SettingsStore& settings, int player, BindingDevice device,
                    BindingAction action) {
  return settings.GetString(BindingKey(player, device, action));
}

}  // namespace

void CarSelection::Fields(platform::FieldVisitor& v) {
  v("ListOfCars", ListOfCars);
  v("ButtonLock", ButtonLock);
  v("eventSystem", eventSystem);
  v("l_gamepadActivateJoystick", l_gamepadActivateJoystick);
  v("parentMenu", parentMenu);
  v("inventoryItemCar", inventoryItemCar);
  v("objectsReference", objectsReference);
  v("b_DisplayCarName", b_DisplayCarName);
  v("carCharacterLabels", carCharacterLabels);
  v("carCharacters", carCharacters);
  v("buttonLockP2", buttonLockP2);
  v("lockHints", lockHints);
  v("nextButtons", nextButtons);
  v("pageHint", pageHint);
}

void CarSelection::Methods(platform::MethodVisitor& m) {
  m("initCarSelection", &CarSelection::initCarSelection);
  m("initCarSelectionFromTrackSelection", &CarSelection::initCarSelectionFromTrackSelection);
  m("lastCar", &CarSelection::lastCar);
  m("NextCar", &CarSelection::NextCar);
  m("LoadNewCar", &CarSelection::LoadNewCar);
  m("UnlockRewardedClicked", &CarSelection::UnlockRewardedClicked);
  m("OnRewardVideoClosed", &CarSelection::OnRewardVideoClosed);
  m("CarLock", &CarSelection::CarLock);
}

void CarSelection::Start() {
  // The padlocks stay hidden until initCarSelection or a step calls ShowLocks; ShowStoredCars
  // below does not.
  if (ButtonLock) ButtonLock->SetActive(false);
  if (buttonLockP2) buttonLockP2->SetActive(false);
  if (platform::GameObject* holder = engine().Find("EventSystem"))
    eventSystem = holder->GetComponent<platform::EventSystem>();
  if (!eventSystem)
    platform::Log::Warning("Zarvo Creator : CarSelection on \"" + gameObject().Path() +
                           "\": the scene needs a UI event system object \"EventSystem\"");
  updateInputs();
  // Has to come before ShowStoredCars, because ShowCar writes the car names onto labels found
  // through this reference.
  if (platform::GameObject* holder = engine().Find("ObjectsReference"))
    objectsReference = holder->GetComponent<objRef_MainMenu>();
  // The stands show the last chosen cars from the first look, before the page is visited;
  // nothing is stored until the player comes to the page.
  ShowStoredCars();
}

// Gives 0 for a missing inventory, a negative slot or a slot past the list. Callers use the count
// as their range check, so with 0 no index passes and the inventory is not dereferenced.
int CarSelection::CarCount(int slot) const {
  if (!inventoryItemCar || slot < 0) return 0;
  const auto& slots = inventoryItemCar->inventoryItem;
  if (static_cast<std::size_t>(slot) >= slots.size()) return 0;
  return static_cast<int>(slots[static_cast<std::size_t>(slot)].Cars.size());
}

void CarSelection::updateInputs() {
  // One latch per connected pad, all released; PollSticks adds more when a pad is connected later.
  l_gamepadActivateJoystick.assign(input().ConnectedGamepads().size(), false);
}

void CarSelection::initCarSelection(int) {
  platform::SettingsStore& settings = engine().settings();
  const auto restore = [&](int slot) {
    if (static_cast<std::size_t>(slot) >= ListOfCars.size()) return;
    CarSlotChoice& choice = ListOfCars[static_cast<std::size_t>(slot)];
    const std::string key = ChoiceKey(slot);
    // With no stored choice the slot keeps the car it already shows. The LoadNewCar call that
    // follows stores it, so the key exists from then on.
    if (!settings.HasKey(key)) return;
    const int stored = settings.GetInt(key);
    if (stored >= 0 && stored < CarCount(slot)) {
      choice.currentCarSelection = stored;
    } else {
      platform::Log::Warning("\"" + key + "\" holds " + std::to_string(stored) + ", outside the " +
                             std::to_string(CarCount(slot)) + " cars of the slot; car 0 is shown");
      // The bad number is replaced in the settings too, so the warning does not return on the next
      // visit.
      settings.SetInt(key, 0);
      choice.currentCarSelection = 0;
    }
  };
  restore(0);
  LoadNewCar(0);

  // Cars are drawn for every slot that has some, before the number of players is known. The count
  // of random draws is therefore the same in solo and two-player games, even though a player's own
  // draw goes unused.
  std::vector<int> draws(ListOfCars.size(), 0);
  for (std::size_t slot = 0; slot < ListOfCars.size(); ++slot) {
    const int count = CarCount(static_cast<int>(slot));
    draws[slot] = count > 0 ? engine().random().Range(0, count - 1) : 0;
  }
  int players = settings.GetInt("HowManyPlayers");
  if (players != 1 && players != 2) {
    // Kept as stored: choosing Solo or Multi replaces it.
    platform::Log::Warning("\"HowManyPlayers\" holds " + std::to_string(players) +
                           ", not 1 or 2; the car page shows one player");
    // Only this local value is corrected. CarLocked and PollKeys test the setting against 2
    // themselves, so they also treat a bad number as one player.
    players = 1;
  }
  for (std::size_t s = 1; s < ListOfCars.size(); ++s) {
    const int slot = static_cast<int>(s);
    if (slot == 1 && players == 2) {
      restore(1);
      LoadNewCar(1);
    } else if (slot == 1 && players == 1) {
      // In solo play slot 1 is a computer car and takes its draw like slots 2 and up.
      ListOfCars[s].currentCarSelection = draws[s];
      LoadNewCar(1);
    } else if (slot >= 2) {
      ListOfCars[s].currentCarSelection = draws[s];
      LoadNewCar(slot);
    }
  }
  // Comes last because the locks depend on the choices just made for slots 0 and 1.
  ShowLocks();
}

void CarSelection::initCarSelectionFromTrackSelection() {
  for (std::size_t s = 0; s < ListOfCars.size(); ++s) {
    platform::GameObject* pivot = ListOfCars[s].pivotToSpawnCar.get();
    // Only empty stands are filled; a stand that already has a car keeps both its car and its
    // choice.
    if (pivot == nullptr || !pivot->transform().children().empty()) continue;
    const int slot = static_cast<int>(s);
    const int stored = engine().settings().GetInt(ChoiceKey(slot));
    // A stored index outside the slot's cars becomes 0, and LoadNewCar then writes that 0 back to
    // the settings.
    ListOfCars[s].currentCarSelection = stored >= 0 && stored < CarCount(slot) ? stored : 0;
    LoadNewCar(slot);
  }
}

void CarSelection::Step(int slot, int by) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= ListOfCars.size()) return;
  const int count = CarCount(slot);
  // Also keeps the remainder below from dividing by zero.
  if (count <= 0) return;
  // The remainder of a negative number is negative in C++, so `count` is added before a second
  // remainder. With 4 cars, stepping back from 0 gives -1 % 4 = -1, then -1 + 4 = 3, the last car;
  // stepping on from 3 gives 4 % 4 = 0.
  int& current = ListOfCars[static_cast<std::size_t>(slot)].currentCarSelection;
  // A value brought in from outside the list steps from the nearest end instead of past it.
  current = ((current + by) % count + count) % count;
  LoadNewCar(slot);
  // Every step, by arrow button, key, pad button or stick.
  ShowLocks();
}

void CarSelection::lastCar(int playerNumber) {
  Step(playerNumber, -1);
}

void CarSelection::NextCar(int playerNumber) {
  Step(playerNumber, +1);
}

// Asks for entry 1, the championship whose state CarLocked tests, and so gets the name of entry 0.
// The result is empty without a manager or inventory, or with fewer than two championships;
// callers then use a text that names none.
std::string CarSelection::ChampionshipToWin() const {
  const championshipM* manager = championshipM::instance.get();
  if (manager == nullptr || !manager->champInventory) return {};
  return manager->champInventory->NameToWinFor(1);
}

// Only the two player slots can be locked, and only while they show car kLockedCar. A closed
// reward video lifts the lock for both.
bool CarSelection::CarLocked(int slot) const {
  if (rewardClosed_ || slot < 0 || slot > 1 || static_cast<std::size_t>(slot) >= ListOfCars.size())
    return false;
  // Player 2's slot is a computer car's in solo play, which may drive anything.
  if (slot == 1 && engine().settings().GetInt("HowManyPlayers") != 2) return false;
  if (ListOfCars[static_cast<std::size_t>(slot)].currentCarSelection != kLockedCar) return false;
  const championshipM* manager = championshipM::instance.get();
  // Without a manager, or with fewer than two championship states, the car counts as not opened
  // and stays locked.
  const bool opened = manager != nullptr && manager->listChampionshipState.size() > 1 &&
                      manager->listChampionshipState[1];
  return !opened;
}

// Brings padlocks, hints and Next buttons in line with CarLocked. It reads the current choices, so
// Step calls it after the index has changed.
void CarSelection::ShowLocks() {
  const bool first = CarLocked(0);
  const bool second = CarLocked(1);
  if (ButtonLock) ButtonLock->SetActive(first);
  if (buttonLockP2) buttonLockP2->SetActive(second);
  const std::string championship = ChampionshipToWin();
  for (const auto& hint : lockHints)
    if (hint)
      hint->text = championship.empty() ? "WATCH A VIDEO TO DRIVE IT"
                                        : "WIN " + Upper(championship) + " TO DRIVE IT";
  for (const auto& next : nextButtons) {
    if (!next) continue;
    // One locked car is enough to hold back both players, since the page is left together.
    next->SetInteractable(!first && !second);
    // Greyed out alone reads as a Next that does not work: it says why.
    if (auto* label = next->gameObject().GetComponentInChildren<platform::Text>(true))
      label->text = first || second ? "LOCKED" : "NEXT";
  }
  ShowReturnHint();
}

void CarSelection::ShowReturnHint() {
  if (!pageHint) return;
  std::string& text = pageHint->text;
  const std::string suffix = kReturnHint;
  // Looks for the suffix at the very end of the text. With a 30-character text and a 12-character
  // suffix, the comparison starts at 18. This makes repeated calls harmless: the suffix is not
  // added twice, and nothing else is cut off.
  const bool offered = text.size() >= suffix.size() &&
                       text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  const bool locked = CarLocked(0) || CarLocked(1);
  if (locked && offered) text.erase(text.size() - suffix.size());
  // An empty hint stays empty instead of showing the suffix alone.
  if (!locked && !offered && !text.empty()) text += suffix;
}

void CarSelection::FreezeModel(platform::GameObject& model) {
  // A kinematic body is not moved by gravity or contacts, so the car stays where ShowCar seats it.
  // The loop below leaves the body enabled.
  if (auto* body = model.GetComponent<platform::Rigidbody>()) body->SetKinematic(true);
  // A show model: nothing of the car may drive, steer, look for a race or make a sound. Only
  // what draws it stays on.
  for (platform::Component* part : model.GetComponentsInChildren<platform::Component>(true)) {
    // Sound sources are not among the kinds kept below, so they are silenced here and then
    // disabled with the rest.
    if (auto* sound = dynamic_cast<platform::AudioSource*>(part)) {
      sound->mute = true;
      sound->Stop();
    }
    if (dynamic_cast<platform::MeshRenderer*>(part) != nullptr) continue;
    if (dynamic_cast<platform::Collider*>(part) != nullptr) continue;
    if (dynamic_cast<platform::Rigidbody*>(part) != nullptr) continue;
    part->enabled = false;
  }
}

void CarSelection::LoadNewCar(int playerNumber) {
  // ShowCar indexes ListOfCars without a check of its own, so a bad slot has to be turned away
  // here.
  if (playerNumber < 0 || static_cast<std::size_t>(playerNumber) >= ListOfCars.size()) return;
  // The index is stored before the car is shown, so it is kept even if ShowCar finds no stand or
  // an empty inventory entry.
  engine().settings().SetInt(
      ChoiceKey(playerNumber),
      ListOfCars[static_cast<std::size_t>(playerNumber)].currentCarSelection);
  ShowCar(playerNumber, true);
}

void CarSelection::ShowStoredCars() {
  for (std::size_t s = 0; s < ListOfCars.size(); ++s) {
    const int slot = static_cast<int>(s);
    const int count = CarCount(slot);
    // A slot without cars has nothing to show, and the remainder below needs a count above 0.
    if (count <= 0) continue;
    // Never chosen: each stand shows another car, so the showroom is not one car four times.
    const int stored = engine().settings().HasKey(ChoiceKey(slot))
                           ? engine().settings().GetInt(ChoiceKey(slot))
                           : slot % count;
    // An index out of range shows car 0, but the setting is left alone; initCarSelection is what
    // corrects it.
    ListOfCars[s].currentCarSelection = stored >= 0 && stored < count ? stored : 0;
    ShowCar(slot, false);
  }
}

// The description is looked up by car index, not by slot, so the order of carCharacters has to
// follow the order of the cars. A car past the end of that list shows its name instead.
void CarSelection::ShowCharacter(int slot, const std::string& carName) {
  const auto index = static_cast<std::size_t>(slot);
  if (index >= carCharacterLabels.size() || !carCharacterLabels[index]) return;
  auto* text = carCharacterLabels[index]->GetComponent<platform::Text>();
  if (text == nullptr) return;
  const int car = ListOfCars[index].currentCarSelection;
  text->text = car >= 0 && static_cast<std::size_t>(car) < carCharacters.size()
                   ? carCharacters[static_cast<std::size_t>(car)]
                   : carName;
}

// Rebuilds one stand: clears it, copies the chosen template, freezes the copy, seats it and
// updates its labels. `playerNumber` must already be a valid slot. `store` decides whether the
// car's name is written to the settings; the index is LoadNewCar's task.
void CarSelection::ShowCar(int playerNumber, bool store) {
  CarSlotChoice& choice = ListOfCars[static_cast<std::size_t>(playerNumber)];
  platform::SettingsStore& settings = engine().settings();
  platform::GameObject* pivot = choice.pivotToSpawnCar.get();
  if (pivot == nullptr) return;
  // Removing the stand's direct children is enough: the earlier car is either one of them or hangs
  // below its seat, which is one.
  for (platform::GameObject* shown : pivot->transform().children()) engine().Destroy(shown);

  const platform::GameObject* model = nullptr;
  if (choice.currentCarSelection >= 0 && choice.currentCarSelection < CarCount(playerNumber))
    model = inventoryItemCar->inventoryItem[static_cast<std::size_t>(playerNumber)]
                .Cars[static_cast<std::size_t>(choice.currentCarSelection)]
                .get();
  // Reached for an index out of range and for an empty inventory entry. The old car is already
  // being removed, so the stand is left bare.
  if (model == nullptr) {
    platform::Log::Warning("Zarvo Creator : CarSelection: car " +
                           std::to_string(choice.currentCarSelection) + " of player " +
                           std::to_string(playerNumber + 1) +
                           " is empty; check \"CheckCarSelection\" under \"Canvas_MainMenu\"");
    return;
  }
  platform::GameObject* car = engine().Instantiate(*model, pivot);
  // The copy takes the template's name because that name is stored below and shown on the labels.
  car->SetName(model->name());
  FreezeModel(*car);

  // Seat the car on its own display point, facing the way the stand faces.
  platform::GameObject* seat = nullptr;
  if (auto* controller = car->GetComponent<CarController>())
    seat = controller->pivotCarSelection.get();
  // The display point starts out as part of the car. It is first moved out to the stand, then the
  // car is hung below it; the other order would make each the parent of the other. Placing the
  // point at the stand's origin then brings the car along, so the point, not the car's own origin,
  // lands there.
  if (seat != nullptr && seat != car) {
    seat->transform().SetParent(pivot, true);
    car->transform().SetParent(seat, true);
    seat->transform().SetLocalPosition(platform::Vec3(0.0f));
    seat->transform().SetRotation(pivot->transform().rotation());
  } else {
    // Without a separate display point, the car's own origin is placed on the stand with no turn
    // relative to it.
    car->transform().SetLocalPosition(platform::Vec3(0.0f));
    car->transform().SetLocalRotation(platform::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
  if (store) settings.SetString("Player_" + std::to_string(playerNumber) + "_Car", car->name());
  ShowCharacter(playerNumber, car->name());

  if (b_DisplayCarName && objectsReference && playerNumber > 0 &&
      objectsReference->carSelection_J4Plus) {
    // Slot 3 looks for "J4" within the image names and writes the car's name to the text on each
    // match's first child. Slot 0 is left out by the condition above.
    const std::string mark = "J" + std::to_string(playerNumber + 1);
    for (platform::Image* image :
         objectsReference->carSelection_J4Plus->GetComponentsInChildren<platform::Image>(true)) {
      if (image->gameObject().name().find(mark) == std::string::npos) continue;
      if (platform::GameObject* label = image->transform().GetChild(0))
        if (auto* text = label->GetComponent<platform::Text>()) text->text = car->name();
    }
  }
}

void CarSelection::UnlockRewardedClicked() {
  platform::AdsProvider& ads = engine().ads();
  if (ads.IsRewardedVideoReady()) {
    // The video may end after this component is gone, so the callback holds a reference it can
    // test instead of a bare `this`.
    platform::Ref<CarSelection> self(this);
    ads.ShowRewardedVideo([self](bool) {
      if (self) self->OnRewardVideoClosed();
    });
    return;
  }
  // Offline there is no video to watch: the alert says how the car opens instead.
  const std::string championship = ChampionshipToWin();
  const std::string message =
      championship.empty()
          ? std::string(Menu_Manager::kVideoUnavailable)
          : "No video can be shown now. Win " + championship + " to drive this car in every race.";
  if (platform::GameObject* canvas = engine().Find("Canvas_MainMenu"))
    if (auto* pages = canvas->GetComponent<Menu_Manager>()) {
      pages->ShowAlert(message);
      return;
    }
  // Without the menu canvas or its page manager, the message goes to the log instead.
  platform::Log::Info(message);
}

void CarSelection::OnRewardVideoClosed() {
  CarLock();
  // Has to be set before ShowLocks: CarLocked then answers false for both slots, so the Next
  // buttons become usable again. The flag is kept in this component and not written to the
  // settings.
  rewardClosed_ = true;
  if (ButtonLock) {
    ButtonLock->SetActive(false);
    ButtonLock->transform().SetPosition({4444.0f, 1.0f, 1.0f});
  }
  ShowLocks();
}

// Hides the padlocks only. The lock itself stands, and the next ShowLocks shows them again if
// CarLocked still says so.
void CarSelection::CarLock() {
  if (ButtonLock) ButtonLock->SetActive(false);
  if (buttonLockP2) buttonLockP2->SetActive(false);
}

platform::KeyCode CarSelection::FindTheKeyCodeUpdate() const {
  const platform::SettingsStore& settings = engine().settings();
  // Exactly filled: 2 players x 2 devices x 2 actions make 8 names, and the two arrow keys make
  // 10. Another action or device needs a larger array.
  std::string names[10];
  int n = 0;
  for (int player = 1; player <= 2; ++player)
    for (BindingDevice device : {BindingDevice::Desktop, BindingDevice::Pad})
      for (BindingAction action : {kBindLeft, kBindRight})
        names[n++] = Binding(settings, player, device, action);
  names[n++] = "LeftArrow";
  names[n++] = "RightArrow";
  for (platform::KeyCode code : platform::AllKeyCodes()) {
    if (!input().GetKeyDown(code)) continue;
    const std::string_view name = platform::KeyName(code);
    for (const std::string& wanted : names)
      if (!wanted.empty() && wanted == name) return code;
  }
  return platform::KeyCode::None;
}

void CarSelection::PollSticks() {
  const platform::SettingsStore& settings = engine().settings();
  // Pad 0 moves slot 0 and pad 1 moves slot 1; further pads are ignored.
  const std::size_t pads = std::min<std::size_t>(input().ConnectedGamepads().size(), 2);
  if (l_gamepadActivateJoystick.size() < pads) l_gamepadActivateJoystick.resize(pads, false);
  const std::string leftP1 = Binding(settings, 1, BindingDevice::Pad, kBindLeft);
  const std::string leftP2 = Binding(settings, 2, BindingDevice::Pad, kBindLeft);
  for (std::size_t i = 0; i < pads; ++i) {
    const int player = static_cast<int>(i) + 1;
    const std::string right = Binding(settings, player, BindingDevice::Pad, kBindRight);
    const std::string left = Binding(settings, player, BindingDevice::Pad, kBindLeft);
    for (int m = 1; m <= platform::kGamepadAxes; ++m) {
      const platform::Input::AxisId axis = platform::Input::GamepadAxis(player, m);
      const std::string_view name = platform::Input::AxisName(axis);
      const float value = input().GetAxis(axis);
      // The latch turns a held stick into a single step. On an axis bound to both directions, a
      // push to 0.8 steps once and sets it, holding 0.8 does nothing, and falling back to 0.3
      // releases it for the next push. At exactly 0.5 nothing changes.
      const bool latch = l_gamepadActivateJoystick[i];
      if (value > 0.5f && !latch && right == name) {
        l_gamepadActivateJoystick[i] = true;
        Step(static_cast<int>(i), +1);
      } else if (value < -0.5f && !latch && left == name) {
        l_gamepadActivateJoystick[i] = true;
        Step(static_cast<int>(i), -1);
      } else if (value > -0.5f && value < 0.5f && latch && (name == leftP1 || name == leftP2)) {
        l_gamepadActivateJoystick[i] = false;
      }
    }
  }
}

void CarSelection::PollKeys() {
  if (!input().AnyKeyDown()) return;
  const platform::KeyCode key = FindTheKeyCodeUpdate();
  if (key == platform::KeyCode::None) return;
  const std::string_view pressed = platform::KeyName(key);
  const platform::SettingsStore& settings = engine().settings();
  for (int player = 1; player <= 2; ++player) {
    // Without a second player, slot 1 is a computer car, so player 2's keys are not looked at.
    if (player == 2 && settings.GetInt("HowManyPlayers") != 2) break;
    const int slot = player - 1;
    const std::string left = Binding(settings, player, BindingDevice::Desktop, kBindLeft);
    const std::string right = Binding(settings, player, BindingDevice::Desktop, kBindRight);
    // Player 1 can use the arrow keys besides the bound ones: with left bound to "A", both A and
    // LeftArrow step slot 0 back. The key is tested for each player in turn, so one bound for both
    // moves both slots.
    if (pressed == left || (player == 1 && left != "LeftArrow" && pressed == "LeftArrow"))
      Step(slot, -1);
    if (pressed == right || (player == 1 && right != "RightArrow" && pressed == "RightArrow"))
      Step(slot, +1);
    if (pressed == Binding(settings, player, BindingDevice::Pad, kBindLeft)) Step(slot, -1);
    if (pressed == Binding(settings, player, BindingDevice::Pad, kBindRight)) Step(slot, +1);
  }
}

void CarSelection::Update() {
  // While the page is hidden no input is read, so the same sticks and keys do not change cars from
  // other pages.
  if (!parentMenu || !parentMenu->activeInHierarchy()) return;
  PollSticks();
  PollKeys();
}

}  // namespace pitlane
