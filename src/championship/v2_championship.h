#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace pitlane {

class championshipM;
class championshipInventory;

// The championship selection screen: pages through every championship three at a time,
// shows each one's name, picture, track count and, when locked, a padlock; a chosen unlocked
// championship becomes the manager's selection and the confirm dialog opens.
class v2_Championship final : public platform::Component {
  PITLANE_TYPE(v2_Championship)

 public:
  platform::Ref<platform::Text> t_TestSlot;
  platform::Ref<platform::GameObject> g_TestSlot;
  // Found on "championshipManager" when unset.
  platform::Ref<championshipM> champManager;
  platform::Ref<championshipInventory> _championshipInventory;
  // The three visible slots.
  std::vector<platform::Ref<platform::GameObject>> slot_01;
  std::vector<platform::Ref<platform::GameObject>> Lock_01;
  // Championship names of the slots.
  std::vector<platform::Ref<platform::Text>> _Text;
  // The championship shown in slot 0.
  int currentstartValue = 0;
  // Page back and page forward.
  platform::Ref<platform::GameObject> lastChampionship;
  platform::Ref<platform::GameObject> nextChampionship;
  int CheckModification = 0;
  platform::Ref<platform::EventSystem> eventSystem;
  // Take the focus when the page-back (first) or page-forward (second) button hides.
  platform::Ref<platform::GameObject> obj_FocusWhenNoLastChampionship;
  platform::Ref<platform::GameObject> obj_FocusWhenNoNextChampionship;
  int currentSelectedChampionship = 0;
  // Per slot: the selection marker.
  std::vector<platform::Ref<platform::GameObject>> objSelector;
  // Per slot: "3 Tracks".
  std::vector<platform::Ref<platform::Text>> listTextTrackNumberInTheChamp;
  // Per slot: shown when the championship is locked.
  std::vector<platform::Ref<platform::GameObject>> listPadlock;
  // Per slot: the padlock's line that names the championship to win first.
  std::vector<platform::Ref<platform::Text>> listUnlockHint;
  std::string onlyOneTrack = "Track";
  std::string moreThanOneTrack = "Tracks";
  int lastSelectedChampionship = 0;
  platform::Ref<platform::GameObject> btn_Validate;
  platform::Ref<platform::GameObject> Grp_YesNo_Start;
  platform::Ref<platform::AudioSource> audioClick;
  platform::Ref<platform::AudioSource> audioWrong;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  // Shows the page holding the manager's selected championship.
  void Start() override;

  void NextChamp();
  void LastChamp();
  // Chooses the championship in slot `slot` (0 to 2).
  void SelectANewChampionship(int slot);
  // Starts the chosen championship's first track.
  void Zarvo_LoadFirstChampionshipTrack();
  void Zarvo_RememberChampionship(int slot);
  void Zarvo_SelectLastChampionship();
  // Fills the slots from championship `first` on (paging).
  void InitChampionship(int first);
  // Fills the slots around the selected championship `selected`.
  void InitChampionshipWhenScenStart(int selected);

 private:
  championshipM* Manager();
  int Count() const;
  bool Unlocked(int championship) const;
  void FillSlot(int slot, int championship);
  // Fewer championships than slots: the shown slots close up around the page's middle, the
  // same distance apart as authored.
  void CentreShownSlots();
  void Focus(platform::GameObject* object);
  // The slots' authored places across the page, taken at the first layout.
  std::vector<float> authoredX_;
  template <class T>
  static T* At(const std::vector<platform::Ref<T>>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size()
               ? list[static_cast<std::size_t>(index)].get()
               : nullptr;
  }
};

}  // namespace pitlane
