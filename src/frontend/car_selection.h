#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace pitlane {

class InventoryCar;
class objRef_MainMenu;

// One car slot of the car page: the index of the car shown from the slot's list, and the point
// its model stands on. (The game calls this record `_ListOfCars`; that spelling is reserved in
// C++, so the class is named for what it holds.)
struct CarSlotChoice {
  int currentCarSelection = 0;
  platform::Ref<platform::GameObject> pivotToSpawnCar;

  void Fields(platform::FieldVisitor& v) {
    v("currentCarSelection", currentCarSelection);
    v("pivotToSpawnCar", pivotToSpawnCar);
  }
};

// Marks the point inside a car template around which the menu shows the car.
class pivotCarSelection final : public platform::Component {
  PITLANE_TYPE(pivotCarSelection)
};

// Names the parents of a car template's body and wheels, for authors; nothing reads it.
class ChangeModels final : public platform::Component {
  PITLANE_TYPE(ChangeModels)

 public:
  platform::Ref<platform::GameObject> carBodyParent;
  platform::Ref<platform::GameObject> wheel_FL_Parent;
  platform::Ref<platform::GameObject> wheel_FR_Parent;
  platform::Ref<platform::GameObject> wheel_RL_Parent;
  platform::Ref<platform::GameObject> wheel_RR_Parent;

  void Fields(platform::FieldVisitor& v) override {
    v("carBodyParent", carBodyParent);
    v("wheel_FL_Parent", wheel_FL_Parent);
    v("wheel_FR_Parent", wheel_FR_Parent);
    v("wheel_RL_Parent", wheel_RL_Parent);
    v("wheel_RR_Parent", wheel_RR_Parent);
  }
};

// The car page: every slot of the coming race shows its car on its stand. Player 1 (and player
// 2 in a two-player game) browse their slot's list with the arrow buttons, their bound keys, a
// pad button bound to Left or Right, or their pad's stick (one car per push: the stick must
// come back to rest before the next step); the other slots get a random car. Every change is
// stored at once ("Player_<slot>_CarLastSelection", "Player_<slot>_Car"), so the race spawns
// the same cars and the page shows them again on the next visit.
class CarSelection final : public platform::Component {
  PITLANE_TYPE(CarSelection)

 public:
  std::vector<CarSlotChoice> ListOfCars;
  platform::Ref<platform::GameObject> ButtonLock;
  platform::Ref<platform::EventSystem> eventSystem;
  // Per pad: a stick step was taken and the stick has not come back to rest yet.
  std::vector<bool> l_gamepadActivateJoystick;
  // Input is read only while this page object is active.
  platform::Ref<platform::GameObject> parentMenu;
  platform::Ref<InventoryCar> inventoryItemCar;
  platform::Ref<objRef_MainMenu> objectsReference;
  bool b_DisplayCarName = false;
  // Per slot, a label that tells the shown car's character (the entry of `carCharacters` at the
  // car's index in the slot's list, or the car's name past its end); slots without one show
  // nothing.
  std::vector<platform::Ref<platform::GameObject>> carCharacterLabels;
  std::vector<std::string> carCharacters;
  // Player 2's lock badge (`ButtonLock` is player 1's), the texts on both badges that say how
  // the car opens, and the page's Next buttons, which wait while a player's car is locked.
  platform::Ref<platform::GameObject> buttonLockP2;
  std::vector<platform::Ref<platform::Text>> lockHints;
  std::vector<platform::Ref<platform::Button>> nextButtons;
  // The page's key hint; its "RETURN: NEXT" stands only while Return goes Next.
  platform::Ref<platform::Text> pageHint;

  // The car of each slot's list that is locked until a rewarded video is watched (for the
  // visit) or the first championship is won (for good).
  static constexpr int kLockedCar = 2;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  // Also shows the stored cars on the stands, storing nothing.
  void Start() override;
  void Update() override;

  // Entering the page: every slot shows its car (the players' stored ones, random cars for
  // the others).
  void initCarSelection(int NumberOfPlayer);
  // Shows the stored car again in every slot that shows none.
  void initCarSelectionFromTrackSelection();
  // Previous / next car of slot `playerNumber` (0-based); the lock badge shows on car 2.
  void lastCar(int playerNumber);
  void NextCar(int playerNumber);
  // Stores and shows slot `playerNumber`'s current car.
  void LoadNewCar(int playerNumber);
  void UnlockRewardedClicked();
  void OnRewardVideoClosed();
  void CarLock();
  // Rebuilds the stick latches, one per connected pad.
  void updateInputs();
  // The first key that went down this frame and is one of the browse bindings or an arrow.
  platform::KeyCode FindTheKeyCodeUpdate() const;

  // The number of cars slot `slot` can pick from; 0 outside the inventory.
  int CarCount(int slot) const;
  // Whether a player's slot shows a car that may not race yet.
  bool CarLocked(int slot) const;
  // Offers Return in the page's hint only while a player's locked car does not hold Next back
  // (a locked Next reads LOCKED, and Return there does nothing).
  void ShowReturnHint();
  static constexpr const char* kReturnHint = "     RETURN: NEXT";

 private:
  void Step(int slot, int by);
  void PollSticks();
  void PollKeys();
  void FreezeModel(platform::GameObject& model);
  void ShowStoredCars();
  // Puts slot `playerNumber`'s current car on its stand (and names it in the store).
  void ShowCar(int playerNumber, bool store);
  void ShowCharacter(int slot, const std::string& carName);
  // The badges over the players' stands and the Next buttons follow the cars shown.
  void ShowLocks();
  // The name of the championship whose win opens the locked car; empty without one.
  std::string ChampionshipToWin() const;
  bool rewardClosed_ = false;
};

}  // namespace pitlane
