/*
 * Turns button presses into scene loads through two routines, one taking a name and one a build
 * index. The handlers start a routine only when Loading() is false; the routine checks the build
 * list, then sets loading_ just before it asks for the load, which blocks later presses.
 */
#include "frontend/load_a_scene.h"

#include "frontend/menu_manager.h"
#include "platform/core/log.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"

namespace pitlane {

void LoadAScene::Methods(platform::MethodVisitor& m) {
  m("LoadASceneWithThisNumber", &LoadAScene::LoadASceneWithThisNumber);
  m("Zarvo_LoadAScene", &LoadAScene::Zarvo_LoadAScene);
  m("ReloadAScene", &LoadAScene::ReloadAScene);
  m("Zarvo_LoadMenuScene", &LoadAScene::Zarvo_LoadMenuScene);
}

bool LoadAScene::Loading() const {
  // The routine counts cover a load still waiting to begin, the flag one whose routine has already
  // ended. Nothing in this class sets the flag back to false, so it holds for the component's
  // life.
  return RunningRoutineCount("E_Load_LCD") > 0 || RunningRoutineCount("E_Load_LCD_With_Int") > 0 ||
         loading_;
}

void LoadAScene::LoadASceneWithThisNumber(int value) {
  if (Loading()) return;
  StartRoutine("E_Load_LCD_With_Int", E_Load_LCD_With_Int(value));
}

void LoadAScene::Zarvo_LoadAScene(const std::string& scenName) {
  if (Loading()) return;
  StartRoutine("E_Load_LCD", E_Load_LCD(scenName));
}

void LoadAScene::ReloadAScene() {
  if (Loading()) return;
  StartRoutine("E_Load_LCD", E_Load_LCD(scene().name()));
}

void LoadAScene::Zarvo_LoadMenuScene(int loadingScreen) {
  // Tested before the page changes, so a refused load does not leave the player on the loading
  // page.
  if (engine().scenes().BuildIndexOf(kMenuScene) < 0) {
    platform::Log::Warning(
        "No menu scene exists: \"Menu\" is not in the build list; the page stays");
    return;
  }
  if (Loading()) return;
  if (platform::GameObject* canvas = engine().Find("Canvas_MainMenu"))
    if (auto* pages = canvas->GetComponent<Menu_Manager>())
      pages->GoToOtherPageWithHisNumber(loadingScreen);
  StartRoutine("E_Load_LCD", E_Load_LCD(std::string(kMenuScene)));
}

platform::Routine LoadAScene::E_Load_LCD(std::string value) {
  if (engine().scenes().BuildIndexOf(value) < 0) {
    platform::Log::Warning("Zarvo Creator : LoadAScene on \"" + gameObject().Path() +
                           "\": scene \"" + value + "\" is not in the build list; the page stays");
    // loading_ is still false here, so a later press can try again.
    co_return;
  }
  loading_ = true;
  std::shared_ptr<platform::AsyncLoad> load = engine().scenes().LoadAsync(value);
  load->SetAllowSceneActivation(false);
  // Held back and released at once: the new scene replaces this one as soon as it is ready.
  load->SetAllowSceneActivation(true);
}

platform::Routine LoadAScene::E_Load_LCD_With_Int(int value) {
  // During these two waits loading_ is still false; only the routine count holds back a second
  // press.
  co_await platform::EndOfFrame{};
  co_await platform::EndOfFrame{};
  const auto& scenes = engine().scenes().buildList();
  // With three scenes, 0 to 2 load; 3 and -1 are logged and leave loading_ false.
  if (value < 0 || static_cast<std::size_t>(value) >= scenes.size()) {
    platform::Log::Warning("Zarvo Creator : LoadAScene on \"" + gameObject().Path() +
                           "\": build index " + std::to_string(value) + " is not in the " +
                           std::to_string(scenes.size()) + "-scene build list; the page stays");
    co_return;
  }
  loading_ = true;
  std::shared_ptr<platform::AsyncLoad> load = engine().scenes().LoadAsync(value);
  load->SetAllowSceneActivation(false);
  load->SetAllowSceneActivation(true);
}

}  // namespace pitlane
