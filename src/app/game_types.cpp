/*
 * Fills the engine's type registry with the game's own classes, which is what lets content files
 * refer to them. Data assets go through RegisterAsset and everything attached to a game object
 * through RegisterComponent; picking the right one is the only decision each line makes.
 * MakeGameEngine calls this on a fresh engine before it sets the content root, so the registry is
 * complete before the first scene loads. The calls pass no name and no factory, so the registry
 * has to get both from the type itself. A new component or asset therefore needs its include and
 * one line here.
 */
#include "app/game_types.h"

#include "ai/car_ai.h"
#include "ai/car_path_follow.h"
#include "ai/track_route.h"
#include "ai/triggers_ai.h"
#include "audio/audio_manager.h"
#include "audio/manage_audio.h"
#include "audio/toggle_sound_manager.h"
#include "championship/championship_m.h"
#include "championship/leaderboard_system.h"
#include "championship/v2_championship.h"
#include "data/championship_inventory.h"
#include "data/default_inputs_values.h"
#include "data/difficulty_manager.h"
#include "data/grip_datas.h"
#include "data/inventory_car.h"
#include "data/inventory_global_prefs.h"
#include "frontend/back_button.h"
#include "frontend/car_selection.h"
#include "frontend/focus_keeper.h"
#include "frontend/init_page.h"
#include "frontend/load_a_scene.h"
#include "frontend/main_menu.h"
#include "frontend/main_menu_init.h"
#include "frontend/main_menu_manage_chooses.h"
#include "frontend/menu_manager.h"
#include "frontend/menu_motion.h"
#include "frontend/menu_transition.h"
#include "frontend/obj_ref_main_menu.h"
#include "frontend/obj_stamp.h"
#include "frontend/quality_selector.h"
#include "frontend/race_set_up_buttons.h"
#include "frontend/track_selection.h"
#include "frontend/ui_buttons.h"
#include "frontend/update_sprite_scale.h"
#include "frontend/volume_options.h"
#include "frontend/zarvo_button_tasks.h"
#include "input/check_for_inputs.h"
#include "input/init_mobile_inputs.h"
#include "input/mobile_buttons.h"
#include "input/setup_default_inputs.h"
#include "input/setup_inputs.h"
#include "input/update_car_setting_in_ui.h"
#include "net/online_lobby.h"
#include "platform/type_registry.h"
#include "race/countdown.h"
#include "race/game_manager.h"
#include "race/ghost_car.h"
#include "race/lap_counter.h"
#include "race/lap_times_panel.h"
#include "race/minimap.h"
#include "race/mobile_init_after_pause.h"
#include "race/pause_manager.h"
#include "race/pause_mobile.h"
#include "race/player_hud.h"
#include "race/race_display_layout.h"
#include "race/race_music.h"
#include "race/replay_buttons.h"
#include "race/replay_director.h"
#include "race/time_result.h"
#include "vehicle/cam_follow.h"
#include "vehicle/camera_modes.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_feedback.h"
#include "vehicle/car_paint.h"
#include "vehicle/check_car_on_his_back.h"
#include "vehicle/check_other_car_collision.h"
#include "vehicle/engine_note.h"
#include "vehicle/impact.h"
#include "vehicle/kmh.h"
#include "vehicle/respawn_order.h"
#include "vehicle/skid_trail.h"
#include "vehicle/slow_down_car.h"
#include "vehicle/surface_manager.h"
#include "vehicle/zarvo_skid.h"

namespace pitlane::app {

// One line per type, grouped by folder.
void RegisterGameTypes(platform::TypeRegistry& types) {
  // data
  types.RegisterAsset<InventoryCar>();
  types.RegisterAsset<InventoryGlobalPrefs>();
  // The one component in this group; its neighbours are data assets. Moving a type between folders
  // does not change which call it needs, but changing what kind of type it is does.
  types.RegisterComponent<DifficultyManager>();
  // The type keeps its unusual spelling on purpose of matching: no separate name is given here, so
  // the C++ type is all the registry has to go by.
  types.RegisterAsset<grip_Datas>();
  types.RegisterAsset<DefaultInputsValues>();
  types.RegisterAsset<championshipInventory>();
  // race
  types.RegisterComponent<Game_Manager>();
  types.RegisterComponent<Countdown>();
  // FlowDriver looks for this component on the object "StartLine_lapCounter", to set the laps and
  // to learn from initDone() when the autopilot may take the cars.
  types.RegisterComponent<LapCounter>();
  types.RegisterComponent<PauseManager>();
  types.RegisterComponent<TimeResult>();
  types.RegisterComponent<RaceDisplayLayout>();
  types.RegisterComponent<GhostCar>();
  types.RegisterComponent<PlayerHud>();
  types.RegisterComponent<Minimap>();
  types.RegisterComponent<LapTimesPanel>();
  types.RegisterComponent<RaceMusic>();
  types.RegisterComponent<ReplayButtons>();
  types.RegisterComponent<ReplayDirector>();
  // This class sits in the nested namespace Zarvo, so it needs the qualifier; most names here are
  // found unqualified through the enclosing pitlane namespace.
  types.RegisterComponent<Zarvo::PauseMobile>();
  types.RegisterComponent<MobileInitAfterPause>();
  // vehicle
  types.RegisterComponent<CarController>();
  // CarController, registered just above, is also what the demo's DriveLogger collects after each
  // physics step to measure distance and speed.
  types.RegisterComponent<CarPaint>();
  types.RegisterComponent<EngineNote>();
  types.RegisterComponent<CarFeedback>();
  types.RegisterComponent<Cam_Follow>();
  types.RegisterComponent<CameraModes>();
  types.RegisterComponent<CheckCarOnHisBack>();
  types.RegisterComponent<CheckOtherCarCollision>();
  types.RegisterComponent<KMH>();
  types.RegisterComponent<SurfaceManager>();
  types.RegisterComponent<respawnOrder>();
  types.RegisterComponent<Zarvo_Skid>();
  types.RegisterComponent<SkidTrail>();
  types.RegisterComponent<SlowDownCar>();
  types.RegisterComponent<impact>();
  // ai
  types.RegisterComponent<CarAI>();
  types.RegisterComponent<CarPathFollow>();
  types.RegisterComponent<TrackRoute>();
  types.RegisterComponent<TriggersAI>();
  // This type and the two after it have no header of their own name in the list above; they are
  // declared in headers included for other types. Check for such extra types before dropping an
  // include that seems to serve a single line.
  types.RegisterComponent<PathCircuit>();
  types.RegisterComponent<gizmosCube>();
  types.RegisterComponent<gizmosName>();
  // championship
  types.RegisterComponent<championshipM>();
  // Printing a board does not depend on this line: RunLeaderboardCommand calls static functions of
  // the class and uses an engine that was never passed through here.
  types.RegisterComponent<LeaderboardSystem>();
  types.RegisterComponent<v2_Championship>();
  // frontend
  types.RegisterComponent<Menu_Manager>();
  // Listed with the menus although it lives in the net namespace and its header comes from the net
  // folder.
  types.RegisterComponent<net::OnlineLobby>();
  types.RegisterComponent<LoadAScene>();
  types.RegisterComponent<MenuTransition>();
  types.RegisterComponent<objStamp>();
  types.RegisterComponent<UpdateSpriteScale>();
  types.RegisterComponent<InitPage>();
  types.RegisterComponent<MainMenu>();
  types.RegisterComponent<MainMenuInit>();
  types.RegisterComponent<MainMenuManageChooses>();
  types.RegisterComponent<objRef_MainMenu>();
  types.RegisterComponent<CarSelection>();
  types.RegisterComponent<pivotCarSelection>();
  types.RegisterComponent<ChangeModels>();
  // Registered like any component, but its quitRequested flag is static and so shared by all
  // instances. RunScene clears it before its loop and reads it after each frame.
  types.RegisterComponent<UIButtons>();
  types.RegisterComponent<RaceSetUpButtons>();
  types.RegisterComponent<TrackSelection>();
  types.RegisterComponent<SelectASprite>();
  types.RegisterComponent<Zarvo_ButtonTasks>();
  types.RegisterComponent<QualitySelector>();
  types.RegisterComponent<SimpleRotation>();
  types.RegisterComponent<RotateCircle>();
  types.RegisterComponent<objGrow>();
  types.RegisterComponent<objTranslate>();
  types.RegisterComponent<SimpleScale>();
  types.RegisterComponent<VolumeOptions>();
  types.RegisterComponent<SoundLevels>();
  types.RegisterComponent<MirrorActive>();
  types.RegisterComponent<FocusKeeper>();
  types.RegisterComponent<BackButtons>();
  // input
  types.RegisterComponent<CheckForInputs>();
  types.RegisterComponent<InitMobileInputs>();
  types.RegisterComponent<MobileButtons>();
  types.RegisterComponent<SetupDefaultInputs>();
  types.RegisterComponent<SetupInputs>();
  types.RegisterComponent<UpdateCarSettingInUI>();
  // audio
  types.RegisterComponent<AudioManager>();
  types.RegisterComponent<ToggleSoundManager>();
  types.RegisterComponent<ManageAudio>();
  // Another type without a header of its own name; its declaration arrives with one of the
  // includes above.
  types.RegisterComponent<FadeOutMusic>();
}

}  // namespace pitlane::app
