// The OpenGL renderer drawing small scenes off screen. Skipped where no OpenGL 3.3 context can
// be had (no display and no EGL), never failed.
#include <cstdlib>
#include <filesystem>

#define GLM_ENABLE_EXPERIMENTAL
#include <SDL.h>
#include <glm/gtx/string_cast.hpp>
#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/log.h"
#include "platform/particle_system.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace pitlane::platform {
namespace {

const std::filesystem::path kContent = std::filesystem::path(PITLANE_SOURCE_DIR) / "content";

// Compares red, green and blue only; alpha is ignored. The default tolerance of 0.08 is about 20
// steps of an 8-bit channel, which leaves room for rounding but still tells the test colours
// apart.
bool Near(const Color& a, const Color& b, float tolerance = 0.08f) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

class GlDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this hint when its video part starts, so it has to be set before the window is
    // made.
    if (std::getenv("DISPLAY") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    WindowOptions options;
    options.offscreen = true;
    options.width = 160;
    options.height = 90;
    auto made = CreateWindowRenderer(options, kContent);
    // The skip returns from SetUp at once and GoogleTest then leaves out the test body, so no test
    // runs with a null renderer.
    if (!made) GTEST_SKIP() << "no OpenGL 3.3 context here: " << made.error().message;
    // The plain pointer is taken first, because the next line moves ownership to the engine and
    // leaves `made` holding nothing.
    renderer = made->get();
    engine.SetRenderer(std::move(*made));
  }

  // `rect` is x, y, width and height as fractions of the screen, with y counted up from the
  // bottom: {0.5, 0, 0.5, 1} is the right half. An unturned camera looks along +z.
  Camera* AddCamera(const Vec3& position, const Vec4& rect = {0, 0, 1, 1}) {
    GameObject* object = scene.CreateObject("Camera");
    object->transform().SetPosition(position);
    auto* camera = object->AddComponent<Camera>();
    camera->rect = rect;
    return camera;
  }

  // Boxes are unlit so that a pixel shows the box's own colour and can be compared with it
  // directly.
  MeshRenderer* AddBox(const Vec3& position, const Color& color, bool isStatic = false) {
    GameObject* object = scene.CreateObject("Box");
    object->transform().SetPosition(position);
    auto* box = object->AddComponent<MeshRenderer>();
    box->color = color;
    box->unlit = true;
    box->isStatic = isStatic;
    return box;
  }

  // Each call also moves the engine on by a sixtieth of a second, so calling it twice is not the
  // same as reading one picture twice.
  Picture Frame() {
    engine.RunFrame(1.0f / 60.0f);
    return renderer->ReadPicture();
  }

  // A canvas on the 160 by 90 picture, 8 canvas units a pixel.
  GameObject* AddCanvas() {
    GameObject* object = scene.CreateObject("Canvas");
    object->AddComponent<Canvas>()->SetScreenSize({160.0f, 90.0f});
    return object;
  }

  // The pixels of rows `y0` to `y1` (all rows when -1) that `is` picks.
  template <typename Is>
  static int CountPixels(const Picture& picture, Is is, int y0 = 0, int y1 = -1) {
    int n = 0;
    for (int y = y0; y < (y1 < 0 ? picture.height : y1); ++y)
      for (int x = 0; x < picture.width; ++x) n += is(picture.At(x, y)) ? 1 : 0;
    return n;
  }

  // Must stay declared before `scene`, whose initializer calls into it. It also owns the renderer,
  // to which `renderer` only points.
  Engine engine;
  Scene& scene = engine.CreateScene("Drawing");
  WindowRenderer* renderer = nullptr;
};

const Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
const Color kBlue{0.0f, 0.2f, 1.0f, 1.0f};

TEST_F(GlDrawing, DrawsWhatTheCameraSeesUnderTheSky) {
  const Picture nothing = Frame();
  EXPECT_TRUE(Near(nothing.At(80, 45), Color(0.07f, 0.08f, 0.11f, 1.0f)));  // no camera: backdrop
  AddCamera({0.0f, 0.0f, 0.0f});
  AddBox({0.0f, 0.0f, 4.0f}, kRed);
  const Picture picture = Frame();
  EXPECT_EQ(picture.width, 160);
  EXPECT_EQ(picture.height, 90);
  EXPECT_TRUE(Near(picture.At(80, 45), kRed)) << glm::to_string(picture.At(80, 45));
  // Above the box: sky, bluer than it is red.
  const Color sky = picture.At(80, 3);
  // Pictures count their rows from the top, so row 3 is near the upper edge.
  EXPECT_GT(sky.b, sky.r + 0.1f);
  // The same frame draws the same picture again.
  EXPECT_EQ(Frame().rgba, picture.rgba);
}

TEST_F(GlDrawing, GeometryThatCannotBeMadeShowsAsAMagentaBox) {
  Log::SetQuiet(true);
  AddCamera({0.0f, 0.0f, 0.0f});
  // The box itself is white, so magenta in the picture can only come from the replacement for the
  // missing mesh.
  MeshRenderer* missing = AddBox({0.0f, 0.0f, 3.0f}, Color(1.0f));
  missing->mesh = "cars/Car_99";
  const Picture picture = Frame();
  EXPECT_TRUE(Near(picture.At(80, 45), Color(1.0f, 0.0f, 1.0f, 1.0f)))
      << glm::to_string(picture.At(80, 45));
  EXPECT_TRUE(Log::CapturedContains("cars/Car_99"));
  // Quiet is a setting of the whole log, not of this test. The checks above are EXPECTs, so a
  // failing one still reaches this line and later tests log as usual.
  Log::SetQuiet(false);
}

TEST_F(GlDrawing, StaticSurfacesMergeIntoFewDrawsAndNothingUnchangedIsSentTwice) {
  AddCamera({0.0f, 8.0f, -20.0f})->transform().SetEulerAngles({20.0f, 0.0f, 0.0f});
  const Color colours[] = {kRed, kBlue, Color(0.2f, 0.9f, 0.2f, 1.0f)};
  // Lays out 20 columns by 15 rows with the colours taking turns: box 47 stands at x = 7 - 10 =
  // -3, z = 47 / 20 = 2 and has colour 47 % 3 = 2, the green one.
  for (int i = 0; i < 300; ++i)
    AddBox({static_cast<float>(i % 20) - 10.0f, 0.0f, static_cast<float>(i / 20)}, colours[i % 3],
           true);
  MeshRenderer* mover = AddBox({0.0f, 2.0f, 0.0f}, Color(1.0f));
  Frame();
  // A copy, so that these numbers stay those of the first frame, the one that has to send
  // everything.
  const RenderStats first = renderer->stats();
  EXPECT_LE(first.drawCalls, 12) << "300 boxes of 3 colours in one grid cell";
  EXPECT_EQ(first.dynamicInstances, 1);
  EXPECT_GT(first.uploadedBytes, 0u);
  Frame();
  // Time moved on by a frame here, so this also shows that time passing alone causes no upload.
  EXPECT_EQ(renderer->stats().uploadedBytes, 0u) << "nothing changed, nothing is uploaded";
  mover->transform().SetPosition({1.0f, 2.0f, 0.0f});
  Frame();
  EXPECT_GT(renderer->stats().uploadedBytes, 0u);
  // A 4 by 4 float matrix takes 64 bytes, so the limit has room for one box's data but not for
  // sending the 300 static boxes again.
  EXPECT_LE(renderer->stats().uploadedBytes, 200u) << "only the moving box's placement";
}

TEST_F(GlDrawing, SplitCamerasShowTheirOwnViewsSideBySideOrOneAboveTheOther) {
  // Two boxes far apart, one camera looking at each.
  AddBox({0.0f, 0.0f, 4.0f}, kRed);
  // At 100 units to the side neither camera can see the other's box, so swapped views would show
  // up as a wrong colour.
  AddBox({100.0f, 0.0f, 4.0f}, kBlue);
  Camera* left = AddCamera({0.0f, 0.0f, 0.0f}, {0, 0, 0.5f, 1});
  Camera* right = AddCamera({100.0f, 0.0f, 0.0f}, {0.5f, 0, 0.5f, 1});
  Picture picture = Frame();
  EXPECT_TRUE(Near(picture.At(40, 45), kRed));
  EXPECT_TRUE(Near(picture.At(120, 45), kBlue));
  // One above the other: each rectangle reaches half a screen past the edge.
  left->rect = {0, 0.5f, 1, 1};
  // This one spans -0.5 to 0.5 of the height, so its upper half fills the lower half of the
  // screen. The one before spans 0.5 to 1.5 and fills the upper half.
  right->rect = {0, -0.5f, 1, 1};
  picture = Frame();
  EXPECT_TRUE(Near(picture.At(80, 22), kRed)) << "top half";
  EXPECT_TRUE(Near(picture.At(80, 67), kBlue)) << "bottom half";
}

TEST_F(GlDrawing, WidgetsAreDrawnOverTheViewWithTheirGroupsOpacity) {
  AddCamera({0.0f, 0.0f, 0.0f});
  AddBox({0.0f, 0.0f, 4.0f}, kRed);
  GameObject* canvasObject = scene.CreateObject("Canvas");
  canvasObject->AddComponent<Canvas>();
  GameObject* page = scene.CreateObject("Page", canvasObject);
  page->AddComponent<RectTransform>();
  auto* group = page->AddComponent<CanvasGroup>();
  auto* pageRect = page->GetComponent<RectTransform>();
  // Anchors at opposite corners with no extra size stretch the page over the whole canvas.
  pageRect->anchorMin = {0, 0};
  pageRect->anchorMax = {1, 1};
  pageRect->sizeDelta = {0, 0};
  GameObject* panel = scene.CreateObject("Panel", page);
  auto* rect = panel->AddComponent<RectTransform>();
  rect->sizeDelta = {640, 360};  // the middle quarter of the reference canvas
  panel->AddComponent<Image>()->color = Color(0.0f, 1.0f, 0.0f, 1.0f);
  Picture picture = Frame();
  EXPECT_TRUE(Near(picture.At(80, 45), Color(0.0f, 1.0f, 0.0f, 1.0f)));
  // The panel covers columns 40 to 120, so column 10 must still show the view. The check is loose:
  // it only asks for enough red, which the green panel has none of.
  EXPECT_TRUE(Near(picture.At(10, 45), kRed, 0.5f) || picture.At(10, 45).r > 0.3f);
  group->alpha = 0.5f;
  picture = Frame();
  // Half of the panel's green over half of the box's red gives (0.5, 0.5, 0).
  EXPECT_TRUE(Near(picture.At(80, 45), Color(0.5f, 0.5f, 0.0f, 1.0f), 0.1f))
      << glm::to_string(picture.At(80, 45));
  // A page that dims the whole picture: half black over the red box.
  panel->SetActive(false);
  group->alpha = 1.0f;
  auto* dim = page->AddComponent<Image>();
  dim->color = Color(0.0f, 0.0f, 0.0f, 0.5f);
  picture = Frame();
  // The tight tolerance matters: blending in linear light and converting to sRGB would give a red
  // of about 0.73 instead of 0.5.
  EXPECT_TRUE(Near(picture.At(80, 45), Color(0.5f, 0.0f, 0.0f, 1.0f), 0.03f))
      << glm::to_string(picture.At(80, 45));
  dim->enabled = false;
  // A text in the middle of an empty canvas draws white letters.
  panel->SetActive(false);
  GameObject* label = scene.CreateObject("Label", page);
  label->AddComponent<RectTransform>()->sizeDelta = {1280, 720};
  auto* text = label->AddComponent<Text>();
  text->text = "8";
  // The canvas is 720 high and the picture 90, so the digit's font size is about 62 pixels, large
  // enough to count its white pixels.
  text->fontSize = 500;
  group->alpha = 1.0f;
  picture = Frame();
  int white = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 160; ++x)
      if (Near(picture.At(x, y), Color(1.0f), 0.1f)) ++white;
  EXPECT_GT(white, 200);
}

TEST_F(GlDrawing, ParticlesAndTrailsDrawOverTheGround) {
  AddCamera({0.0f, 2.0f, -3.0f})->transform().SetEulerAngles({30.0f, 0.0f, 0.0f});
  MeshRenderer* ground = AddBox({0.0f, -0.5f, 0.0f}, Color(0.5f, 0.5f, 0.5f, 1.0f));
  // The box is centred at y = -0.5 and 1 high, so its top lies at y = 0.
  ground->size = {20.0f, 1.0f, 20.0f};
  const Picture before = Frame();
  GameObject* wheel = scene.CreateObject("Wheel");
  auto* trail = wheel->AddComponent<TrailRenderer>();
  trail->width = 0.8f;
  trail->color = Color(0.0f, 0.0f, 0.0f, 1.0f);
  for (int i = 0; i <= 20; ++i) {
    // The trail crosses the view in steps of 0.2 from x = -2 to 2, with a frame after each step to
    // record it. The camera is 2 up and pitched 30 degrees down, so its middle ray meets the
    // ground at z = -3 + 2 / tan(30°), about 0.46.
    wheel->transform().SetPosition({-2.0f + 0.2f * i, 0.0f, 0.46f});
    Frame();
  }
  const Picture marked = renderer->ReadPicture();
  // The middle of the picture looks at the trail: darker than the bare ground was.
  EXPECT_LT(marked.At(80, 45).r, before.At(80, 45).r - 0.2f);
  GameObject* puff = scene.CreateObject("Puff");
  puff->transform().SetPosition({0.0f, 0.5f, 0.0f});
  auto* smoke = puff->AddComponent<ParticleSystem>();
  smoke->duration = 5.0f;
  auto* look = puff->AddComponent<ParticleLook>();
  // One motionless puff of constant size and colour, living as long as the effect runs, so the
  // pixel does not depend on which moment is drawn.
  look->burstCount = 1;
  look->rateOverTime = 0.0f;
  look->startSpeed = 0.0f;
  look->startSize = 3.0f;
  look->endSize = 3.0f;
  look->startColor = look->endColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
  look->startLifetime = 5.0f;
  smoke->Play();
  const Picture smoky = Frame();
  EXPECT_GT(smoky.At(80, 45).r, 0.8f);
  // A stopped effect shows nothing.
  smoke->Stop();
  // The puff has most of its 5 seconds left, so this passes only if Stop removes living puffs at
  // once.
  EXPECT_LT(Frame().At(80, 45).r, 0.8f);
}

TEST_F(GlDrawing, QualityLevelsDropFogSceneryAndShadowsFromTheTopDown) {
  AddCamera({0.0f, 0.0f, 0.0f});
  // Three things side by side: a far box deep in the fog, a roadside prop and a blob shadow.
  MeshRenderer* far = AddBox({-60.0f, 0.0f, 150.0f}, kRed);
  far->size = Vec3(25.0f);
  far->unlit = false;
  MeshRenderer* prop = AddBox({0.0f, -0.8f, 5.0f}, Color(1.0f), true);
  prop->mesh = "props/Props";
  prop->part = "Rock";
  prop->unlit = false;
  MeshRenderer* shadow = AddBox({1.6f, 0.0f, 4.0f}, Color(0.0f, 0.0f, 0.0f, 0.85f));
  shadow->texture = "blob_shadow";
  shadow->transparent = true;
  const auto look = [&](int level) {
    engine.SetQualityLevel(level);
    return Frame();
  };
  const Picture high = look(2);
  const Picture medium = look(1);
  const Picture low = look(0);
  // Far left, the fogged box: horizon-coloured where there is fog, red without.
  const Vec2 farAt(49, 45), propAt(80, 52), shadowAt(111, 45);
  for (const Picture* picture : {&high, &medium}) {
    const Color c = picture->At(farAt.x, farAt.y);
    EXPECT_LT(c.r - c.b, 0.25f) << "fogged: " << glm::to_string(c);
  }
  EXPECT_GT(low.At(farAt.x, farAt.y).r - low.At(farAt.x, farAt.y).b, 0.3f)
      << glm::to_string(low.At(farAt.x, farAt.y));
  // The prop and the shadow stand out from the sky at High and Medium, and are gone at Low.
  const Color sky = low.At(80, 3);
  for (const Picture* picture : {&high, &medium}) {
    EXPECT_FALSE(Near(picture->At(propAt.x, propAt.y), sky, 0.15f));
    EXPECT_LT(picture->At(shadowAt.x, shadowAt.y).b, 0.5f);
  }
  EXPECT_GT(low.At(shadowAt.x, shadowAt.y).b, 0.6f)
      << glm::to_string(low.At(shadowAt.x, shadowAt.y));
  EXPECT_FALSE(Near(low.At(propAt.x, propAt.y), high.At(propAt.x, propAt.y), 0.1f));
  // Medium draws scenery only near the camera.
  prop->transform().SetPosition({0.0f, -0.8f, 120.0f});
  EXPECT_GT(renderer->stats().triangles, 0);
  look(1);
  const int farTriangles = renderer->stats().triangles;
  look(2);
  EXPECT_LT(farTriangles, renderer->stats().triangles) << "the far prop is culled at Medium only";
  // Back at High the picture is what it was before any level changed.
  prop->transform().SetPosition({0.0f, -0.8f, 5.0f});
  EXPECT_EQ(look(2).rgba, high.rgba);
}

TEST_F(GlDrawing, LowQualityDrawsTheViewAtHalfResolutionAndTheInterfaceAtFull) {
  AddCamera({0.0f, 0.0f, 0.0f});
  // A box whose upright edges fall inside screen pixels, and a one-pixel-wide interface bar.
  MeshRenderer* box = AddBox({1.37f, 0.0f, 10.0f}, kRed);
  box->size = {3.1f, 30.0f, 0.1f};
  GameObject* canvasObject = AddCanvas();
  GameObject* bar = scene.CreateObject("Bar", canvasObject);
  auto* rect = bar->AddComponent<RectTransform>();
  rect->sizeDelta = {8.0f, 720.0f};  // one screen pixel wide (8 canvas units a pixel)
  rect->anchoredPosition = {-404.0f, 0.0f};
  bar->AddComponent<Image>()->color = Color(0.0f, 1.0f, 0.0f, 1.0f);
  const auto count = [](const Picture& p, int y, auto is) { return CountPixels(p, is, y, y + 1); };
  const auto green = [](Color c) { return c.g > 0.9f && c.r < 0.1f && c.b < 0.1f; };
  engine.SetQualityLevel(2);
  const Picture high = Frame();
  engine.SetQualityLevel(1);
  const Picture medium = Frame();
  engine.SetQualityLevel(0);
  const Picture low = Frame();
  // Neither the box's red nor the sky beside it: the blend of a stretched view's edge.
  const Color sky = high.At(150, 60);
  const auto blended = [&](Color c) {
    return !Near(c, kRed, 0.1f) && !Near(c, sky, 0.1f) && !(c.g > 0.9f && c.r < 0.1f);
  };
  EXPECT_EQ(count(high, 60, blended), 0) << "full size: hard edges";
  EXPECT_GE(count(medium, 60, blended), 1) << "half size, stretched smoothly: soft edges";
  // Low stretches its half-size view without filtering: hard edges, every view pixel two
  // screen pixels wide, the interface's one-pixel bar apart.
  EXPECT_EQ(count(low, 60, blended), 0) << "half size, stretched square: hard edges";
  int pairs = 0;
  for (int x = 0; x + 1 < low.width; x += 2) {
    const Color left = low.At(x, 60), right = low.At(x + 1, 60);
    if (green(left) || green(right)) continue;
    EXPECT_EQ(left, right) << "x " << x;
    ++pairs;
  }
  EXPECT_GT(pairs, 70);
  for (const Picture* picture : {&medium, &low})
    EXPECT_GT(count(*picture, 60, [](Color c) { return Near(c, kRed, 0.1f); }), 10)
        << "the box is there";
  // The box's edges at Low fall on pair boundaries, so they differ from the full-size ones.
  EXPECT_NE(low.rgba, high.rgba);
  for (const Picture* picture : {&high, &medium, &low})
    EXPECT_EQ(count(*picture, 60, green), 1) << "the interface stays sharp";
}

TEST_F(GlDrawing, WidgetsTurnAndScaleAboutTheirPivotAndTheirChildrenWithThem) {
  GameObject* canvasObject = AddCanvas();
  // A long thin green bar in the middle, and a small blue square to its right as its child.
  GameObject* bar = scene.CreateObject("Bar", canvasObject);
  bar->AddComponent<RectTransform>()->sizeDelta = {480.0f, 40.0f};
  bar->AddComponent<Image>()->color = Color(0.0f, 1.0f, 0.0f, 1.0f);
  GameObject* square = scene.CreateObject("Square", bar);
  auto* squareRect = square->AddComponent<RectTransform>();
  squareRect->sizeDelta = {40.0f, 40.0f};
  squareRect->anchoredPosition = {240.0f, 0.0f};
  square->AddComponent<Image>()->color = Color(0.0f, 0.0f, 1.0f, 1.0f);
  const auto green = [](Color c) { return c.g > 0.8f && c.r < 0.2f && c.b < 0.2f; };
  const auto blue = [](Color c) { return c.b > 0.8f && c.r < 0.2f && c.g < 0.2f; };
  const auto count = [](const Picture& p, auto is) { return CountPixels(p, is); };
  const Picture upright = Frame();
  EXPECT_TRUE(green(upright.At(60, 45)) && green(upright.At(100, 45)));
  EXPECT_FALSE(green(upright.At(80, 25)));
  EXPECT_TRUE(blue(upright.At(110, 45))) << "the child, to the right";
  const int area = count(upright, green);
  // A quarter turn (counter-clockwise, seen from the front) stands the bar upright and carries
  // the child above it; the bar keeps its area.
  bar->transform().SetLocalEulerAngles({0.0f, 0.0f, 90.0f});
  const Picture turned = Frame();
  EXPECT_TRUE(green(turned.At(80, 25)) && green(turned.At(80, 65)));
  EXPECT_FALSE(green(turned.At(60, 45)));
  EXPECT_TRUE(blue(turned.At(80, 15))) << glm::to_string(turned.At(80, 15));
  EXPECT_FALSE(blue(turned.At(110, 45)));
  EXPECT_NEAR(count(turned, green), area, area / 10);
  // Half again as large on both axes: more than twice the pixels, the child further out.
  bar->transform().SetLocalEulerAngles({0.0f, 0.0f, 0.0f});
  bar->transform().SetLocalScale({1.5f, 1.5f, 1.0f});
  const Picture grown = Frame();
  EXPECT_GT(count(grown, green), area * 2);
  EXPECT_TRUE(blue(grown.At(125, 45))) << glm::to_string(grown.At(125, 45));
  // Scaled to nothing: neither the bar nor its child.
  bar->transform().SetLocalScale({0.0f, 1.0f, 1.0f});
  const Picture gone = Frame();
  EXPECT_EQ(count(gone, green) + count(gone, blue), 0);
  // Back to no turn and no scale: the very same picture as before.
  bar->transform().SetLocalScale({1.0f, 1.0f, 1.0f});
  EXPECT_EQ(Frame().rgba, upright.rgba);
}

TEST_F(GlDrawing, TurnedRoundedShapesAndLettersKeepTheirShape) {
  GameObject* canvasObject = AddCanvas();
  // A ring: a round transparent panel with a thick white border, turned by 37 degrees.
  GameObject* ring = scene.CreateObject("Ring", canvasObject);
  ring->AddComponent<RectTransform>()->sizeDelta = {480.0f, 480.0f};
  ring->AddComponent<Image>()->color = Color(0.0f);
  auto* round = ring->AddComponent<RoundedRect>();
  round->radius = 240.0f;
  round->borderWidth = 40.0f;
  round->borderColor = Color(1.0f);
  const Picture still = Frame();
  ring->transform().SetLocalEulerAngles({0.0f, 0.0f, 37.0f});
  const Picture turned = Frame();
  // A circle turned is the same circle: nearly every pixel as it was.
  int differ = 0;
  for (std::size_t i = 0; i < still.rgba.size(); i += 4)
    differ += std::abs(int(still.rgba[i]) - int(turned.rgba[i])) > 40 ? 1 : 0;
  EXPECT_LT(differ, 40);
  EXPECT_GT(turned.At(80, 45 - 27).r, 0.8f) << "the ring's top";
  EXPECT_LT(turned.At(80, 45).r, 0.3f) << "its hole";
  // A tall letter laid on its side by a quarter turn is wide.
  ring->SetActive(false);
  GameObject* label = scene.CreateObject("Label", canvasObject);
  label->AddComponent<RectTransform>()->sizeDelta = {1280.0f, 720.0f};
  auto* text = label->AddComponent<Text>();
  text->text = "I";
  text->fontSize = 400;
  text->alignment = "MiddleCenter";
  const auto extent = [](const Picture& p) {
    Vec2 low(1e9f), high(-1e9f);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (Near(p.At(x, y), Color(1.0f), 0.1f)) {
          low = glm::min(low, Vec2(x, y));
          high = glm::max(high, Vec2(x, y));
        }
    return high - low;
  };
  const Vec2 standing = extent(Frame());
  label->transform().SetLocalEulerAngles({0.0f, 0.0f, 90.0f});
  const Vec2 lying = extent(Frame());
  EXPECT_GT(standing.y, standing.x * 2.0f) << glm::to_string(standing);
  EXPECT_GT(lying.x, lying.y * 2.0f) << glm::to_string(lying);
  EXPECT_NEAR(lying.x, standing.y, 3.0f);
}

TEST_F(GlDrawing, ATurnedDimmingPageDimsOnlyWhatItCovers) {
  AddCamera({0.0f, 0.0f, 0.0f});
  GameObject* canvasObject = AddCanvas();
  GameObject* dim = scene.CreateObject("Dim", canvasObject);
  auto* rect = dim->AddComponent<RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  dim->AddComponent<Image>()->color = Color(0.0f, 0.0f, 0.0f, 0.8f);
  dim->transform().SetLocalEulerAngles({0.0f, 0.0f, 45.0f});
  const Picture picture = Frame();
  // Its turned corners reach past every edge, yet the picture's corners lie outside it.
  EXPECT_LT(picture.At(80, 45).b, 0.3f) << "the middle is dimmed";
  EXPECT_GT(picture.At(1, 1).b, 0.6f) << "a corner is not";
}

}  // namespace
}  // namespace pitlane::platform
