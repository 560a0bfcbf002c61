// The menu's scenes as the builder writes them: the committed files are its output byte for
// byte, they load in the game, and every page fits the screen at several window shapes with no
// two controls on top of each other.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_types.h"
#include "frontend/menu_manager.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/ui.h"
#include "tools/tool_run.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;
using tools_testing::Quoted;
using tools_testing::RunProgram;
using tools_testing::ScratchFolder;

// Checks the menu builder's scenes in two steps: the first test runs the builder and compares its
// output with the committed files, and the fixture's tests then load the committed files in an
// engine. The layout test takes its pages from the Menu_Manager on the canvas, gathers each page's
// rects with Collect and compares controls in pairs with Overlap, once for each screen size.
const fs::path kSource = PITLANE_SOURCE_DIR;
const char* const kScenes[] = {"Boot", "Menu", "GameplayEssentials", "Zarvo_Lobby"};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MenuBuilder, RegeneratesTheCommittedScenesByteForByte) {
  ScratchFolder out;
  const auto run = RunProgram(PITLANE_MENU_BUILDER, Quoted(out.path()));
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* scene : kScenes) {
    const std::string name = std::string(scene) + ".json";
    // ReadAll gives empty text for a file it cannot open, so without this stop a scene missing on
    // both sides would compare equal.
    ASSERT_TRUE(fs::exists(out / name)) << name;
    EXPECT_TRUE(ReadAll(out / name) == ReadAll(kSource / "content/scenes" / name))
        << name
        << " differs from what tools/menu_builder writes; run build/tools/menu_builder "
           "content/scenes";
  }
}

class MenuScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The quiet setting is not held by the fixture's engine, so TearDown has to turn it off again
    // for tests that run later.
    platform::Log::SetQuiet(true);
    app::RegisterGameTypes(engine_.types());
    ASSERT_TRUE(engine_.scenes().SetContentRoot(kSource / "content").ok());
  }
  void TearDown() override { platform::Log::SetQuiet(false); }
  platform::Engine engine_;
};

TEST_F(MenuScenes, EveryOneLoadsAndTheMenuSitsAtBuildIndexOne) {
  EXPECT_EQ(engine_.scenes().BuildIndexOf("Boot"), 0);
  EXPECT_EQ(engine_.scenes().BuildIndexOf("Menu"), 1);
  for (const char* scene : kScenes) {
    auto loaded = engine_.scenes().LoadNow(scene);
    EXPECT_TRUE(loaded.ok()) << scene << ": " << (loaded.ok() ? "" : loaded.error().message);
  }
}

// The rect of every active control and text of `page`, by name.
struct Placed {
  std::string name;
  platform::ScreenRect rect;
  // Texts are held only to the screen's edges; the overlap check also needs this to be true.
  bool control = false;
};

// Walks depth first and drops an inactive object with all its children, so the caller must
// activate the page itself first. An object that is both a control and a text is entered once, as
// a control, and an empty text is left out.
void Collect(const platform::GameObject& object, std::vector<Placed>& out) {
  if (!object.activeSelf()) return;
  const auto* rect = object.GetComponent<platform::RectTransform>();
  const bool control = object.GetComponent<platform::Selectable>() != nullptr;
  const auto* text = object.GetComponent<platform::Text>();
  if (rect != nullptr && (control || (text != nullptr && !text->text.empty())))
    out.push_back({object.Path(), rect->rect(), control});
  for (const platform::GameObject* child : object.transform().children()) Collect(*child, out);
}

// Rects must overlap on both axes by more than half a unit, so touching edges and rounding do not
// count. With a ending at x = 100, a b starting at 99.5 is clear of it, while one starting at 99
// overlaps in x.
bool Overlap(const platform::ScreenRect& a, const platform::ScreenRect& b) {
  return a.min.x < b.max.x - 0.5f && b.min.x < a.max.x - 0.5f && a.min.y < b.max.y - 0.5f &&
         b.min.y < a.max.y - 0.5f;
}

TEST_F(MenuScenes, EveryPageFitsTheScreenWithNoControlsOnTopOfEachOther) {
  auto loaded = engine_.scenes().LoadNow("Menu");
  ASSERT_TRUE(loaded.ok());
  platform::GameObject* canvasObject = engine_.Find("Canvas_MainMenu");
  ASSERT_NE(canvasObject, nullptr);
  auto* canvas = canvasObject->GetComponent<platform::Canvas>();
  auto* pages = canvasObject->GetComponent<Menu_Manager>();
  ASSERT_EQ(pages->List_GroupCanvas.size(), 12u);
  const platform::Vec2 screens[] = {
      {1280, 720}, {1920, 1080}, {1024, 768}, {2560, 1080}, {800, 600}};
  for (const platform::Vec2 screen : screens) {
    canvas->SetScreenSize(screen);
    // Read after the resize, because the rects are held against the canvas's own size; `screen`
    // itself only names the window in failure messages.
    const platform::Vec2 size = canvas->size();
    for (std::size_t p = 0; p < pages->List_GroupCanvas.size(); ++p) {
      platform::GameObject& page = pages->List_GroupCanvas[p]->gameObject();
      const bool was = page.activeSelf();
      // Collect returns nothing for an inactive page, so each is switched on while it is measured
      // and then put back as it was.
      page.SetActive(true);
      std::vector<Placed> placed;
      Collect(page, placed);
      page.SetActive(was);
      // With nothing collected, the checks below would pass without testing anything.
      EXPECT_GE(placed.size(), 1u) << page.name();
      for (const Placed& item : placed) {
        EXPECT_TRUE(item.rect.min.x >= -0.5f && item.rect.min.y >= -0.5f &&
                    item.rect.max.x <= size.x + 0.5f && item.rect.max.y <= size.y + 0.5f)
            << item.name << " leaves the " << screen.x << "x" << screen.y << " screen";
        if (!item.control) continue;
        // Comparing addresses within the one vector takes each pair once and never an item with
        // itself. A control nested in another may overlap it, which shows as one path starting
        // with the other plus "/"; the slash keeps "Page/Button" from passing as the parent of
        // "Page/Button2".
        for (const Placed& other : placed)
          if (other.control && &other < &item && Overlap(item.rect, other.rect) &&
              item.name.find(other.name + "/") != 0 && other.name.find(item.name + "/") != 0)
            ADD_FAILURE() << item.name << " overlaps " << other.name << " at " << screen.x << "x"
                          << screen.y;
      }
    }
  }
}

}  // namespace
}  // namespace pitlane
