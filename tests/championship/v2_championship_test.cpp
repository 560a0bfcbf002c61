/*
 * Checks the championship selection screen against a live manager, in a scene built in code. The
 * screen's three slots are a window onto the inventory: slot k shows championship
 * currentstartValue + k, and paging moves that start by one. Names and track counts come from the
 * inventory, while the manager holds the selection and the unlock states, which the screen
 * consults when a championship is chosen. The manager has to run a frame before the screen is
 * activated, and the world's constructor takes care of that order.
 */
#include "championship/v2_championship.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "championship/championship_world.h"
#include "platform/audio/audio.h"
#include "platform/ui/ui.h"

namespace pitlane {
namespace {

using championship_testing::ChampionshipWorld;
using platform::GameObject;

// A selection screen with its three slots (name, track count, padlock, marker each), the paging
// buttons, the confirm dialog and the two sounds.
class SelectionWorld : public ChampionshipWorld {
 public:
  // Needs at least two championships, because the second one is altered below. `selected` is a
  // zero-based index into the inventory and decides the page the screen opens on.
  explicit SelectionWorld(const std::vector<bool>& unlocked, int selected = 0) {
    Championships(unlocked);
    // Leaves one track name so that the singular "1 Track" can be tested. The championship still
    // has three scenes, so the number on display must come from TracksName.
    inventory.listOfChampionship[1].TracksName.resize(1);
    manager = AddManager();
    manager->currentSelectedChampionship = selected;
    focus = scene->CreateObject("EventSystem")->AddComponent<platform::EventSystem>();
    GameObject* holder = scene->CreateObject("ChampionshipSelection");
    // Kept inactive while its fields are filled, so the screen does not come up with empty lists.
    holder->SetActive(false);
    screen = holder->AddComponent<v2_Championship>();
    screen->eventSystem = focus;
    for (int k = 0; k < 3; ++k) {
      GameObject* slot = scene->CreateObject("Slot_" + std::to_string(k), holder);
      slot->AddComponent<platform::Image>();
      slot->AddComponent<platform::Button>();
      screen->slot_01.push_back(slot);
      screen->_Text.push_back(scene->CreateObject("Name", slot)->AddComponent<platform::Text>());
      screen->listTextTrackNumberInTheChamp.push_back(
          scene->CreateObject("Tracks", slot)->AddComponent<platform::Text>());
      screen->listPadlock.push_back(scene->CreateObject("Padlock", slot));
      GameObject* marker = scene->CreateObject("Selector", slot);
      // Markers begin hidden, so one that is active later was switched on by the screen.
      marker->SetActive(false);
      screen->objSelector.push_back(marker);
    }
    screen->lastChampionship = scene->CreateObject("btn_Last", holder);
    screen->nextChampionship = scene->CreateObject("btn_Next", holder);
    screen->obj_FocusWhenNoLastChampionship = scene->CreateObject("btn_Back", holder);
    screen->obj_FocusWhenNoNextChampionship = scene->CreateObject("btn_Play", holder);
    dialog = scene->CreateObject("Grp_YesNo_Start", holder);
    dialog->SetActive(false);
    screen->Grp_YesNo_Start = dialog;
    screen->btn_Validate = scene->CreateObject("btn_Validate", dialog);
    screen->audioClick =
        scene->CreateObject("Click", holder)->AddComponent<platform::AudioSource>();
    screen->audioWrong =
        scene->CreateObject("Wrong", holder)->AddComponent<platform::AudioSource>();
    screen->audioClick->clip = "click";
    screen->audioWrong->clip = "impact";
    // This frame starts the manager while the screen is still off; the next one brings up the
    // screen with everything wired.
    Step();
    holder->SetActive(true);
    Step();
  }

  // These helpers take a position on the screen, 0 to 2, not a championship index; after paging
  // the two differ.
  std::string Name(int slot) const { return screen->_Text[slot]->text; }
  bool Locked(int slot) const { return screen->listPadlock[slot]->activeSelf(); }
  bool SlotShown(int slot) const { return screen->slot_01[slot]->activeSelf(); }

  championshipM* manager = nullptr;
  platform::EventSystem* focus = nullptr;
  v2_Championship* screen = nullptr;
  GameObject* dialog = nullptr;
};

TEST(v2_Championship, TheSlotsShowNamesTrackCountsAndPadlocks) {
  SelectionWorld world({true, false, false, true, false});
  EXPECT_EQ(world.Name(0), "Cup 1");
  EXPECT_EQ(world.Name(2), "Cup 3");
  EXPECT_EQ(world.screen->listTextTrackNumberInTheChamp[0]->text, "3 Tracks");
  EXPECT_EQ(world.screen->listTextTrackNumberInTheChamp[1]->text, "1 Track");
  EXPECT_FALSE(world.Locked(0));
  EXPECT_TRUE(world.Locked(1));
  EXPECT_EQ(world.screen->slot_01[0]->transform().localScale(), platform::Vec3(0.5f, 0.5f, 1.0f));
  EXPECT_EQ(world.focus->currentSelectedGameObject(), world.screen->slot_01[0].get());
  EXPECT_TRUE(world.screen->objSelector[0]->activeSelf());
  EXPECT_FALSE(world.screen->lastChampionship->activeSelf());
  EXPECT_TRUE(world.screen->nextChampionship->activeSelf());

  // Paging forward shows championships 2 to 4, then stops at the last page.
  world.screen->NextChamp();
  EXPECT_EQ(world.screen->currentstartValue, 1);
  EXPECT_EQ(world.Name(0), "Cup 2");
  // With the start at 1, slot 2 shows index 3, "Cup 4", which is the second open championship in
  // the list.
  EXPECT_FALSE(world.Locked(2));
  EXPECT_TRUE(world.screen->lastChampionship->activeSelf());
  world.screen->NextChamp();
  // Five championships in three slots allow starts 0 to 2, so the second call reaches the end and
  // this third one changes nothing.
  world.screen->NextChamp();
  EXPECT_EQ(world.screen->currentstartValue, 2);
  EXPECT_EQ(world.Name(2), "Cup 5");
  EXPECT_FALSE(world.screen->nextChampionship->activeSelf());
  EXPECT_EQ(world.focus->currentSelectedGameObject(),
            world.screen->obj_FocusWhenNoNextChampionship.get());
  world.screen->LastChamp();
  world.screen->LastChamp();
  world.screen->LastChamp();
  EXPECT_EQ(world.screen->currentstartValue, 0);
  EXPECT_FALSE(world.screen->lastChampionship->activeSelf());
}

TEST(v2_Championship, TheScreenOpensOnThePageOfTheSelectedChampionship) {
  SelectionWorld world({true, true, true, true, true}, 4);
  // Index 4 cannot be the first of three slots, so the page starts at 5 - 3 = 2 and the selected
  // championship lands in slot 4 - 2 = 2.
  EXPECT_EQ(world.screen->currentstartValue, 2);
  EXPECT_EQ(world.Name(2), "Cup 5");
  EXPECT_EQ(world.focus->currentSelectedGameObject(), world.screen->slot_01[2].get());
  EXPECT_TRUE(world.screen->objSelector[2]->activeSelf());

  // With two championships the third slot stays empty and there is no page forward.
  SelectionWorld few({true, false});
  EXPECT_FALSE(few.SlotShown(2));
  EXPECT_FALSE(few.screen->nextChampionship->activeSelf());
  // Filling the page directly has to cope with index 2 being past the end of a list of two: the
  // name is blank and no padlock shows.
  few.screen->InitChampionship(0);
  EXPECT_EQ(few.Name(2), "");
  EXPECT_FALSE(few.screen->listPadlock[2]->activeSelf());
}

TEST(v2_Championship, ALockedChampionshipCannotBeChosen) {
  SelectionWorld world({true, false, false});
  world.screen->SelectANewChampionship(1);
  EXPECT_EQ(world.manager->currentSelectedChampionship, 0);
  EXPECT_TRUE(world.screen->audioWrong->isPlaying());
  EXPECT_FALSE(world.dialog->activeSelf());
  EXPECT_TRUE(platform::Log::CapturedContains("Championship can't be played"));

  // Opens the championship in the manager alone; the inventory still says locked, so the choice
  // that follows must go by the manager's state.
  world.manager->listChampionshipState[2] = true;
  world.screen->SelectANewChampionship(2);
  EXPECT_EQ(world.manager->currentSelectedChampionship, 2);
  EXPECT_EQ(world.screen->lastSelectedChampionship, 2);
  EXPECT_TRUE(world.dialog->activeSelf());
  EXPECT_TRUE(world.screen->audioClick->isPlaying());
  // Focus goes to the dialog's confirm button, so the next press answers the question instead of
  // choosing a slot again.
  EXPECT_EQ(world.focus->currentSelectedGameObject(), world.screen->btn_Validate.get());
  EXPECT_TRUE(platform::Log::CapturedContains("Championship can be played"));

  // Championship 1 is still locked and the manager's selection stays at 2, so the focus below
  // follows the remembered number and neither of those.
  world.screen->Zarvo_RememberChampionship(1);
  world.screen->Zarvo_SelectLastChampionship();
  EXPECT_EQ(world.focus->currentSelectedGameObject(), world.screen->slot_01[1].get());
}

}  // namespace
}  // namespace pitlane
