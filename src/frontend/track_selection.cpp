/*
 * Restores the car page when the player leaves the track page, and swaps the two sprites of a
 * picture. BackFromTrackSelection reads the mode and player count from the settings, switches the
 * car panels by mode, then player 2's label and buttons by count, and finally hands over to
 * CarSelection. The panel for more than four cars is reached through the ObjectsReference object,
 * looked up at each call. SelectASprite is independent of this and needs its Start to have run.
 */
#include "frontend/track_selection.h"

#include "frontend/car_selection.h"
#include "frontend/obj_ref_main_menu.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/settings/settings.h"

namespace pitlane {

namespace {

void SetActive(const platform::Ref<platform::GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

// Null when the scene has no such object or the object lacks the component; both callers check.
objRef_MainMenu* FindReferences(platform::Engine& engine) {
  platform::GameObject* holder = engine.Find("ObjectsReference");
  return holder ? holder->GetComponent<objRef_MainMenu>() : nullptr;
}

}  // namespace

void TrackSelection::Fields(platform::FieldVisitor& v) {
  v("J2", J2);
  v("J3", J3);
  v("J4", J4);
  v("carSelection", carSelection);
  v("button_Trial", button_Trial);
  v("TextPlayer2", TextPlayer2);
  v("Buttons_Choose_Car", Buttons_Choose_Car);
}

void TrackSelection::Methods(platform::MethodVisitor& m) {
  m("BackFromTrackSelection", &TrackSelection::BackFromTrackSelection);
  m("Zarvo_ActivateMoreThan4Cars", &TrackSelection::Zarvo_ActivateMoreThan4Cars);
}

void TrackSelection::BackFromTrackSelection() {
  objRef_MainMenu* refs = FindReferences(engine());
  platform::Log::Info(refs ? "ObjectsReference: " + refs->gameObject().Path()
                           : std::string("ObjectsReference: none"));
  const platform::SettingsStore& settings = engine().settings();
  const std::string& mode = settings.GetString("Which_GameMode");
  const int players = settings.GetInt("HowManyPlayers");
  if (mode == "Arcade" || mode == "Championship") {
    if (refs != nullptr && refs->showMoreThan4Cars) {
      if (players == 1) {
        SetActive(J2, false);
        SetActive(J3, false);
        SetActive(J4, false);
      } else if (players == 2) {
        SetActive(J2, true);
        SetActive(J3, false);
        SetActive(J4, false);
        SetActive(refs->J4Plus_J2_Camera3D, false);
      }
      Zarvo_ActivateMoreThan4Cars();
    } else {
      // Without the references, or with the larger layout off, these three panels show whatever
      // the player count.
      SetActive(J2, true);
      SetActive(J3, true);
      SetActive(J4, true);
    }
  } else if (mode == "TimeTrial") {
    SetActive(J2, false);
    SetActive(J3, false);
    SetActive(J4, false);
    if (refs != nullptr) SetActive(refs->carSelection_J4Plus, false);
  }
  // A count other than 1 or 2 leaves the label and buttons as they were.
  if (players == 1) {
    SetActive(button_Trial, true);
    if (TextPlayer2) TextPlayer2->text = "CPU";
    SetActive(Buttons_Choose_Car, false);
  } else if (players == 2) {
    SetActive(button_Trial, false);
    if (TextPlayer2) TextPlayer2->text = "P2";
    SetActive(Buttons_Choose_Car, true);
    Zarvo_ActivateMoreThan4Cars();
  }
  if (carSelection) carSelection->initCarSelectionFromTrackSelection();
}

void TrackSelection::Zarvo_ActivateMoreThan4Cars() {
  objRef_MainMenu* refs = FindReferences(engine());
  if (refs == nullptr) return;
  // showOnlyP1andP2 overrides showMoreThan4Cars: the larger panel shows only when the first is off
  // and the second on.
  SetActive(refs->carSelection_J4Plus, refs->showMoreThan4Cars && !refs->showOnlyP1andP2);
}

void SelectASprite::Fields(platform::FieldVisitor& v) {
  v("SpriteOFF", SpriteOFF);
  v("SpriteON", SpriteON);
}

void SelectASprite::Methods(platform::MethodVisitor& m) {
  m("F_Sprite_ON", &SelectASprite::F_Sprite_ON);
  m("F_Sprite_OFF", &SelectASprite::F_Sprite_OFF);
}

void SelectASprite::Start() {
  image_ = GetComponent<platform::Image>();
  // An unset off picture is taken from the image itself, so it must be read before F_Sprite_ON
  // replaces it.
  if (SpriteOFF.empty() && image_) SpriteOFF = image_->sprite;
}

void SelectASprite::F_Sprite_OFF() {
  if (image_) image_->sprite = SpriteOFF;
}

void SelectASprite::F_Sprite_ON() {
  // With no lit picture named, the image keeps what it shows instead of being given an empty name.
  if (image_ && !SpriteON.empty()) image_->sprite = SpriteON;
}

}  // namespace pitlane
