/*
 * Drives the UI components through a running Engine and checks layout, colour markup, controls,
 * focus, pointers and loading from scene JSON. Most tests share a fixture that holds one engine,
 * one scene, a canvas and a probe component. Simulated keys, axes and pointer events are queued
 * first and take effect only when a frame is run, so a test queues, runs frames, then asserts.
 * Buttons, sliders and toggles are wired to the probe by method name, and what the probe recorded
 * shows which calls ran and with which values. The loading tests use their own engines and build
 * scenes from JSON held in memory, covering both working wiring and the error text for broken
 * wiring.
 */
#include "platform/ui.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "platform/scene_manager.h"
#include "platform/type_registry.h"

namespace pitlane::platform {
namespace {

// Applies queued changes during the next frame's input poll, so went-down flags survive.
class QueuedInput final : public InputBackend {
 public:
  // The queue is moved into a local before any step runs. A step that calls Next would otherwise
  // push into the vector being iterated; this way its change simply waits for the following poll.
  void Poll(Input& input, int, double) override {
    std::vector<std::function<void(Input&)>> steps = std::move(next_);
    next_.clear();
    for (auto& step : steps) step(input);
  }
  // Steps run in the order they were queued, and everything queued since the last frame is applied
  // in a single poll. Tests use this to put a press and its release into the same frame.
  void Next(std::function<void(Input&)> step) { next_.push_back(std::move(step)); }

 private:
  std::vector<std::function<void(Input&)>> next_;
};

class UiProbe final : public Component {
  PITLANE_TYPE(UiProbe)

 public:
  // Counts the runs of Count over every button wired to this probe, so a test with several buttons
  // sees their sum.
  int clicks = 0;
  // One entry per TakeFloat call, in call order, so both the number of notifications and their
  // values can be checked.
  std::vector<float> floats;
  std::vector<bool> bools;

  // Makes the methods callable by name. The strings here must match those passed to Call and those
  // written in the scene JSON; a name that is not listed makes loading fail with "no operation",
  // as the last test checks.
  void Methods(MethodVisitor& m) override {
    m("Count", &UiProbe::Count);
    m("TakeFloat", &UiProbe::TakeFloat);
    m("TakeBool", &UiProbe::TakeBool);
  }
  void Count() { ++clicks; }
  void TakeFloat(float value) { floats.push_back(value); }
  void TakeBool(bool value) { bools.push_back(value); }
};

// Builds a wired call by hand, in place of the loader. With the default empty argument the control
// hands over its own value; with an argument given, that value is passed instead. A slider moving
// to 0.6 therefore sends 0.6 through the first kind and the authored 0.25 through the second.
PersistentCall Call(Object* target, std::string method, CallArgument argument = {}) {
  PersistentCall call;
  call.target.Reset(target);
  call.method = std::move(method);
  call.argument = std::move(argument);
  return call;
}

// Gives each test a fresh engine with an empty canvas and a probe beside it. No EventSystem exists
// until a test makes one, so tests that only call methods directly run without focus or pointer
// handling.
class Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetQuiet(true);
    // The captured log is static state shared by all tests. Without clearing it, a message left by
    // an earlier test could satisfy a CapturedContains check in this one.
    Log::ClearCaptured();
    engine.types().RegisterComponent<UiProbe>();
    auto backend = std::make_unique<QueuedInput>();
    // The raw pointer has to be taken before the move, because the engine owns the backend
    // afterwards. It is how tests keep feeding input, and it must not be used once the engine is
    // gone.
    queue = backend.get();
    engine.SetInputBackend(std::move(backend));
    scene = &engine.CreateScene("Ui");
    canvas = scene->CreateObject("Canvas");
    // The canvas keeps its default reference resolution of 1280 by 720, which the default screen
    // size matches, so positions in most tests are both screen pixels and canvas units.
    canvas->AddComponent<Canvas>();
    probe = scene->CreateObject("Probe")->AddComponent<UiProbe>();
  }
  void TearDown() override { Log::SetQuiet(false); }

  // Each frame advances 1/60 s, so hold times in the tests are frame counts: 6 frames are 0.1 s
  // and 30 frames are 0.5 s.
  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) engine.RunFrame(1.0f / 60.0f);
  }
  // Only queues the change; nothing happens until the next Frame. A key set down stays down over
  // later frames until a release is queued, which is how the hold tests work.
  void Key(KeyCode code, bool down) {
    queue->Next([=](Input& input) { input.SetKey(code, down); });
  }
  // Down in one frame, up in the next.
  void Tap(KeyCode code) {
    Key(code, true);
    Frame();
    Key(code, false);
    Frame();
  }
  // The id tells fingers apart, so presses with different ids are tracked separately. Positions
  // are in screen pixels, not canvas units.
  void Pointer(Input::PointerEvent::Kind kind, Vec2 position, int id = 0) {
    queue->Next([=](Input& input) { input.AddPointerEvent({kind, id, position}); });
  }
  // Press and release arrive in the same poll, so the event system has to work through the events
  // in order rather than look at the pointer's state at the end of the frame.
  void Click(Vec2 position, int id = 0) {
    Pointer(Input::PointerEvent::Kind::Down, position, id);
    Pointer(Input::PointerEvent::Kind::Up, position, id);
    Frame();
  }

  // A widget of `size` centred at `center` of its parent's rect.
  GameObject* Widget(const std::string& name, GameObject* parent, Vec2 center,
                     Vec2 size = {100.0f, 40.0f}) {
    GameObject* object = scene->CreateObject(name, parent);
    auto* placement = object->AddComponent<RectTransform>();
    // Both anchors sit on the parent's lower-left corner, so anchoredPosition is an offset from
    // that corner, and the default centred pivot puts the widget's middle there. With the default
    // size, a centre of (640, 360) gives the rect 590,340 to 690,380.
    placement->anchorMin = placement->anchorMax = {0.0f, 0.0f};
    placement->anchoredPosition = center;
    placement->sizeDelta = size;
    return object;
  }
  // A page covering the whole canvas.
  GameObject* Page(const std::string& name) {
    GameObject* page = scene->CreateObject(name, canvas);
    auto* placement = page->AddComponent<RectTransform>();
    // Anchors on opposite corners with a zero sizeDelta make the page exactly as large as the
    // canvas. Its children can therefore be placed with canvas coordinates, the same as widgets
    // directly under the canvas.
    placement->anchorMin = {0.0f, 0.0f};
    placement->anchorMax = {1.0f, 1.0f};
    placement->sizeDelta = {0.0f, 0.0f};
    page->AddComponent<CanvasGroup>();
    return page;
  }
  Button* MakeButton(const std::string& name, GameObject* parent, Vec2 center) {
    auto* button = Widget(name, parent, center)->AddComponent<Button>();
    // Every button made here reports to the one shared probe, so probe->clicks alone does not tell
    // which button was pressed.
    button->onClick.calls.push_back(Call(probe, "Count"));
    return button;
  }
  EventSystem* MakeEventSystem(GameObject* firstSelected = nullptr) {
    auto* focus = scene->CreateObject("EventSystem")->AddComponent<EventSystem>();
    // The first selection is set before any frame has run. It becomes the focus during the first
    // Frame, so tests run one before they rely on the focus.
    focus->firstSelected = firstSelected;
    return focus;
  }
  // Buttons stacked top to bottom with explicit up/down neighbours.
  std::vector<Button*> Column(int count, GameObject* parent) {
    std::vector<Button*> buttons;
    // Rows are 50 units apart and 40 high, at y 600, 550, 500 and so on, so they never overlap. A
    // long column runs off the canvas at the bottom, which does not matter to explicit navigation.
    for (int i = 0; i < count; ++i)
      buttons.push_back(MakeButton("btn_" + std::to_string(i), parent,
                                   {640.0f, 600.0f - 50.0f * static_cast<float>(i)}));
    // Linking needs a second pass, because a button's lower neighbour does not exist yet while the
    // first loop creates it. The first row gets no up neighbour and the last no down neighbour, so
    // the column does not wrap around.
    for (int i = 0; i < count; ++i) {
      Navigation navigation;
      navigation.mode = "Explicit";
      if (i > 0) navigation.selectOnUp = buttons[i - 1];
      if (i + 1 < count) navigation.selectOnDown = buttons[i + 1];
      buttons[i]->SetNavigation(navigation);
    }
    return buttons;
  }

  Engine engine;
  // Points into the backend owned by the engine above; it is not owned here.
  QueuedInput* queue = nullptr;
  Scene* scene = nullptr;
  GameObject* canvas = nullptr;
  UiProbe* probe = nullptr;
};

// --- Placement ------------------------------------------------------------------------------

TEST(RectTransformPlacement, FollowsAnchorsPivotSizeAndPosition) {
  // Each row gives the transform's inputs and the rect expected inside a 1280 by 720 parent. The
  // size is the span between the anchors plus sizeDelta, and the pivot says which point of the
  // rect anchoredPosition places.
  struct Case {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
    ScreenRect expected;
  };
  // For the top-right corner, the anchor point is (1280, 720), the offset of -10 moves it to
  // (1270, 710), and a pivot of (1, 1) makes that the maximum; taking off 100 by 50 gives the
  // minimum (1170, 660). With margins, the width is 1280 - 20 = 1260, centred, so it runs from 10
  // to 1270.
  const Case cases[] = {
      {"centred",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {100, 30},
       {0, 0},
       {{590, 345}, {690, 375}}},
      {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {50, 40}, {10, 20}, {{10, 20}, {60, 60}}},
      {"top-right corner",
       {1, 1},
       {1, 1},
       {1, 1},
       {100, 50},
       {-10, -10},
       {{1170, 660}, {1270, 710}}},
      {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {{0, 0}, {1280, 720}}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {-20, -20},
       {0, 0},
       {{10, 10}, {1270, 710}}},
      {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 100}, {0, 0}, {{0, 0}, {1280, 100}}},
  };
  Engine engine;
  GameObject* object = engine.CreateScene("Placement").CreateObject("Widget");
  auto* placement = object->AddComponent<RectTransform>();
  // One transform is reused for all rows, so every input field has to be assigned each time or a
  // row would inherit values from the one before. RectIn is given the parent rect directly, so no
  // canvas is needed.
  for (const Case& c : cases) {
    placement->anchorMin = c.anchorMin;
    placement->anchorMax = c.anchorMax;
    placement->pivot = c.pivot;
    placement->sizeDelta = c.sizeDelta;
    placement->anchoredPosition = c.anchoredPosition;
    const ScreenRect rect = placement->RectIn({{0, 0}, {1280, 720}});
    EXPECT_EQ(rect, c.expected) << c.what << ": got " << rect.min.x << "," << rect.min.y << " - "
                                << rect.max.x << "," << rect.max.y;
  }
}

TEST_F(Ui, NestedRectsAreLaidOutInsideTheirParent) {
  canvas->GetComponent<Canvas>()->referenceResolution = {1000, 500};
  GameObject* panel = Widget("Panel", canvas, {500, 250}, {400, 200});  // 300,150 - 700,350
  GameObject* child = scene->CreateObject("Child", panel);
  auto* placement = child->AddComponent<RectTransform>();
  // The anchors cover the right half of the panel at full height, 500,150 to 700,350. The
  // sizeDelta of -20 takes 10 off each side, which gives 510,160 to 690,340.
  placement->anchorMin = {0.5f, 0.0f};
  placement->anchorMax = {1.0f, 1.0f};
  placement->sizeDelta = {-20, -20};
  GameObject* plain = scene->CreateObject("Plain", child);  // no rect of its own
  GameObject* grandchild = Widget("Grandchild", plain, {0, 0}, {10, 10});

  // The canvas object's own transform is left at its defaults and still reports the full reference
  // resolution, since the canvas decides the root rect that its children are laid out in.
  EXPECT_EQ(canvas->AddComponent<RectTransform>()->rect(), (ScreenRect{{0, 0}, {1000, 500}}));
  EXPECT_EQ(panel->GetComponent<RectTransform>()->rect(), (ScreenRect{{300, 150}, {700, 350}}));
  EXPECT_EQ(placement->rect(), (ScreenRect{{510, 160}, {690, 340}}));
  // An object without a rect passes its parent's rect through.
  EXPECT_EQ(grandchild->GetComponent<RectTransform>()->rect(),
            (ScreenRect{{505, 155}, {515, 165}}));
}

TEST_F(Ui, CanvasScalesScreenPixelsToCanvasUnits) {
  auto* root = canvas->GetComponent<Canvas>();
  EXPECT_EQ(root->ScreenToCanvas({100, 50}), Vec2(100, 50));
  // The screen is now twice the reference resolution in both directions, so screen positions are
  // halved on their way to canvas units.
  root->SetScreenSize({2560, 1440});
  EXPECT_EQ(root->ScreenToCanvas({1280, 720}), Vec2(640, 360));

  // A click at the button's place on a double-size screen reaches it.
  MakeEventSystem();
  MakeButton("btn_Play", canvas, {640, 360});
  Frame();
  Click({1280, 720});
  EXPECT_EQ(probe->clicks, 1);
  Click({640, 360});  // the canvas point (320, 180) misses it
  EXPECT_EQ(probe->clicks, 1);
}

TEST_F(Ui, GroupsCombineDownTheHierarchy) {
  GameObject* page = Page("Page");
  GameObject* panel = Widget("Panel", page, {640, 360});
  auto* inner = panel->AddComponent<CanvasGroup>();
  GameObject* leaf = Widget("Leaf", panel, {10, 10});
  page->GetComponent<CanvasGroup>()->alpha = 0.5f;
  inner->alpha = 0.5f;
  // Alphas multiply along the path from the object up through its parents: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(GroupAlpha(*leaf), 0.25f);
  EXPECT_TRUE(GroupsAllowInteraction(*leaf));
  // The outer group alone is enough to block the leaf, even though the inner group still allows
  // interaction.
  page->GetComponent<CanvasGroup>()->interactable = false;
  EXPECT_FALSE(GroupsAllowInteraction(*leaf));
  // Groups act on what lies below them, so the canvas above the page is not affected.
  EXPECT_TRUE(GroupsAllowInteraction(*canvas));
  // A disabled group has no say.
  page->GetComponent<CanvasGroup>()->enabled = false;
  EXPECT_TRUE(GroupsAllowInteraction(*leaf));
  // The page's group is still disabled here, so this result comes from the inner group alone.
  inner->blocksRaycasts = false;
  EXPECT_FALSE(GroupsBlockRaycasts(*leaf));
}

// --- Text -----------------------------------------------------------------------------------

TEST(TextMarkup, SplitsColourTagsIntoRunsAndKeepsBrokenTagsAsText) {
  const Color white{1, 1, 1, 1};
  const Color red{1, 0, 0, 1};
  // The hex pair 80 is 128, so the alpha is 128/255 and not exactly 0.5. The runs are compared for
  // equality, so the expected colour has to be built from the same fraction.
  const Color halfGreen{0, 1, 0, 128 / 255.0f};
  const Color blue{0, 0, 1, 1};
  // The expected runs in order, each a piece of text with its colour. Text outside tags takes the
  // base colour passed to the parser, and a stretch without characters produces no run.
  struct Case {
    const char* text;
    std::vector<TextRun> expected;
  };
  // Tags nest: in the a, b, c, d row the inner closing tag returns to half-transparent green for
  // "c", and only the outer one returns to white for "d". Six hex digits mean full alpha, and
  // digits may be in either case. A tag that is not well formed stays in the text, and so does the
  // closing tag that would have gone with it.
  const Case cases[] = {
      {"", {}},
      {"Lap 1/3", {{"Lap 1/3", white}}},
      {"Best <color=#FF0000FF>1:02:345</color> !",
       {{"Best ", white}, {"1:02:345", red}, {" !", white}}},
      {"<color=#ff0000>red</color>", {{"red", red}}},
      {"<color=#00FF0080>a<color=#0000FF>b</color>c</color>d",
       {{"a", halfGreen}, {"b", blue}, {"c", halfGreen}, {"d", white}}},
      // Unterminated, stray closing, malformed hex, wrong length, truncated, other case.
      {"<color=#FF0000>open", {{"<color=#FF0000>open", white}}},
      {"no open</color> here", {{"no open</color> here", white}}},
      {"<color=#GG0000>x</color>", {{"<color=#GG0000>x</color>", white}}},
      {"<color=#FF00>x</color>", {{"<color=#FF00>x</color>", white}}},
      {"<color=#FF0000", {{"<color=#FF0000", white}}},
      {"<color=#FF0000FF", {{"<color=#FF0000FF", white}}},
      {"<COLOR=#FF0000>x</COLOR>", {{"<COLOR=#FF0000>x</COLOR>", white}}},
      {"<color=red>x</color>", {{"<color=red>x</color>", white}}},
      {"a < b <", {{"a < b <", white}}},
      // Only the unmatched tag of a pair shows.
      {"<color=#FF0000><color=#0000FF>x</color>", {{"<color=#FF0000>", white}, {"x", blue}}},
      {"<color=#FF0000></color>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseColorMarkup(c.text, white), c.expected) << c.text;
}

TEST_F(Ui, TextShowsMarkupAsTypedWhenRichTextIsOff) {
  auto* label = Widget("Label", canvas, {0, 0})->AddComponent<Text>();
  // A colour other than white shows that untagged text takes the label's own colour rather than a
  // fixed default.
  label->color = {0.5f, 0.5f, 0.5f, 1.0f};
  label->text = "P1 <color=#FF0000>1st</color>";
  EXPECT_EQ(label->PlainText(), "P1 1st");
  // The two runs are "P1 " in the label's colour and "1st" in red.
  ASSERT_EQ(label->Runs().size(), 2u);
  EXPECT_EQ(label->Runs()[0].color, label->color);
  // Switching the flag changes the result at once, without a frame. The tags become ordinary
  // characters, so the whole string is a single run.
  label->richText = false;
  EXPECT_EQ(label->PlainText(), label->text);
  EXPECT_EQ(label->Runs().size(), 1u);
}

// --- Controls -------------------------------------------------------------------------------

TEST_F(Ui, ButtonPressFiresItsActionsOnlyWhileInteractable) {
  GameObject* page = Page("Page");
  Button* button = MakeButton("btn_Play", page, {640, 360});
  int heard = 0;
  // A null owner ties the listener to no object, so the destruction of an owner cannot remove it.
  // The lambda refers to a local, so the button may be pressed only while that local is alive.
  button->clickListeners.Add(nullptr, [&heard] { ++heard; });

  button->Press();
  EXPECT_EQ(probe->clicks, 1);
  EXPECT_EQ(heard, 1);

  // Each blocker stops the button in one way when set to true and undoes it when set to false, so
  // every case is tested on its own.
  struct Blocker {
    const char* what;
    std::function<void(bool)> set;
  };
  const Blocker blockers[] = {
      {"own flag off", [&](bool on) { button->interactable = !on; }},
      {"disabled", [&](bool on) { button->enabled = !on; }},
      {"page inactive", [&](bool on) { page->SetActive(!on); }},
      {"group not interactable",
       [&](bool on) { page->GetComponent<CanvasGroup>()->interactable = !on; }},
  };
  for (const Blocker& blocker : blockers) {
    blocker.set(true);
    button->Press();
    EXPECT_EQ(probe->clicks, 1) << blocker.what;
    // No frame runs between setting the blocker and this check, so the visual state has to reflect
    // the flags right away.
    EXPECT_EQ(button->visualState(), Selectable::VisualState::Disabled) << blocker.what;
    blocker.set(false);
  }
  // Shows that every blocker was really undone. If one had stayed on, the count would still be 1
  // and the loop above could have passed for the wrong reason.
  button->Press();
  EXPECT_EQ(probe->clicks, 2);
  EXPECT_EQ(heard, 2);
}

TEST_F(Ui, ListenersOfADestroyedOwnerAreDropped) {
  Button* button = MakeButton("btn_Play", canvas, {640, 360});
  auto* owner = scene->CreateObject("Owner")->AddComponent<UiProbe>();
  int heard = 0;
  button->clickListeners.Add(owner, [&heard] { ++heard; });
  button->Press();
  EXPECT_EQ(heard, 1);
  engine.Destroy(owner);
  // The press is made after a full frame, so this test settles nothing about a press in the same
  // frame as the Destroy call.
  Frame();
  button->Press();
  EXPECT_EQ(heard, 1);
  // The entry is removed from the list and not merely skipped, so listeners of short-lived owners
  // do not pile up.
  EXPECT_EQ(button->clickListeners.size(), 0u);
}

TEST_F(Ui, SliderConstrainsItsValueAndNotifiesOnlyOnChange) {
  auto* slider = Widget("Volume", canvas, {640, 360}, {200, 20})->AddComponent<Slider>();
  slider->onValueChanged.calls.push_back(Call(probe, "TakeFloat"));
  // Two calls hang on the same event, so each change adds two entries to the probe: the slider's
  // value, then this fixed 0.25.
  slider->onValueChanged.calls.push_back(Call(probe, "TakeFloat", 0.25f));  // authored argument
  std::vector<float> heard;
  slider->valueChangedListeners.Add(nullptr, [&heard](float value) { heard.push_back(value); });

  slider->SetValue(0.6f);
  // Setting the same value again must stay silent; without that rule, a listener that writes the
  // value back would trigger itself forever.
  slider->SetValue(0.6f);
  slider->SetValue(7.0f);
  // NaN compares unequal to everything, so a plain "has it changed" test would let it through. The
  // slider has to ignore it: it causes no notification.
  slider->SetValue(std::nanf(""));
  // Four calls cause two notifications: 0.6 once, then 7 clamped to the default upper limit of 1.
  // The repeat and the NaN add nothing.
  EXPECT_EQ(heard, (std::vector<float>{0.6f, 1.0f}));
  EXPECT_EQ(probe->floats, (std::vector<float>{0.6f, 0.25f, 1.0f, 0.25f}));

  // Leaving out the notification does not leave out the limits: -3 still becomes 0, while the
  // number of heard values stays at 2.
  slider->SetValueWithoutNotify(-3.0f);
  EXPECT_EQ(slider->value(), 0.0f);
  EXPECT_EQ(heard.size(), 2u);

  slider->minValue = 0;
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  // The new range and rounding apply to this call: 3.4 is rounded to 3, and on a range of 0 to 10
  // that is 0.3 normalized.
  slider->SetValue(3.4f);
  EXPECT_EQ(slider->value(), 3.0f);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.3f);
}

TEST_F(Ui, TogglePressFlipsAndHandsItsStateToUnargumentedCalls) {
  auto* toggle = Widget("Mute", canvas, {640, 360})->AddComponent<Toggle>();
  GameObject* icon = scene->CreateObject("Icon");
  toggle->onValueChanged.calls.push_back(Call(probe, "TakeBool"));
  // A call's target may be the object itself and not just one of its components. SetActive
  // receives the toggle's new state, so the icon follows the toggle.
  toggle->onValueChanged.calls.push_back(Call(icon, "SetActive"));
  // Starts from "on" without telling anyone, so the first press below goes from on to off and
  // records false.
  toggle->SetIsOnWithoutNotify(true);
  EXPECT_TRUE(probe->bools.empty());

  toggle->Press();
  EXPECT_FALSE(toggle->isOn());
  EXPECT_FALSE(icon->activeSelf());
  toggle->SetIsOn(false);  // unchanged: no notification
  toggle->Press();
  EXPECT_TRUE(icon->activeSelf());
  // Only the two presses were reported. The silent setup and the SetIsOn that changed nothing left
  // no entry.
  EXPECT_EQ(probe->bools, (std::vector<bool>{false, true}));
  toggle->interactable = false;
  toggle->Press();
  EXPECT_TRUE(toggle->isOn());
}

// --- Focus and navigation -------------------------------------------------------------------

TEST_F(Ui, ArrowsMoveTheFocusAlongExplicitNeighbours) {
  std::vector<Button*> buttons = Column(3, Page("Page"));
  EventSystem* focus = MakeEventSystem(&buttons[0]->gameObject());
  Frame();
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  EXPECT_TRUE(buttons[0]->hasSelection());

  Tap(KeyCode::DownArrow);
  Tap(KeyCode::DownArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[2]->gameObject());
  EXPECT_FALSE(buttons[0]->hasSelection());
  // From the last row, neither a further step down nor one to the left has a target, and a
  // direction without a target leaves the focus where it is.
  Tap(KeyCode::DownArrow);  // no neighbour below
  Tap(KeyCode::LeftArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[2]->gameObject());
  Tap(KeyCode::UpArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[1]->gameObject());

  // Every pad's stick and d-pad feed the same axes; the letter keys (the players' driving
  // keys, S is player 2's left) do not.
  queue->Next([](Input& input) { input.SetAxis("Joystick2Axis2", -1.0f); });
  Frame();
  // Bringing the axis back to zero ends the hold. Left at -1 it would go on counting as a held
  // direction during the steps that follow.
  queue->Next([](Input& input) { input.SetAxis("Joystick2Axis2", 0.0f); });
  Frame();
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  Tap(KeyCode::S);
  Tap(KeyCode::W);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  Tap(KeyCode::Joystick1Button12);  // d-pad down, as a button
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[1]->gameObject());
  queue->Next([](Input& input) { input.SetAxis("Joystick2Axis8", 1.0f); });  // d-pad up, as an axis
  Frame();
  queue->Next([](Input& input) { input.SetAxis("Joystick2Axis8", 0.0f); });
  Frame();
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  // Moving the focus by key, stick or pad must not press anything.
  EXPECT_EQ(probe->clicks, 0);
}

TEST_F(Ui, AHeldDirectionMovesOnceThenRepeatsAfterTheDelay) {
  // Twenty rows leave plenty of room below, so the focus never reaches the end and a surplus
  // repeat would show up as a wrong index.
  std::vector<Button*> buttons = Column(20, Page("Page"));
  EventSystem* focus = MakeEventSystem(&buttons[0]->gameObject());
  Frame();
  // Index of the focused button in the column, or -1 when the focus is on none of them.
  auto position = [&] {
    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (focus->currentSelectedGameObject() == &buttons[i]->gameObject())
        return static_cast<int>(i);
    return -1;
  };
  // The first frame of the hold moves at once to row 1. The next step comes after 0.5 s and brings
  // row 2; from then on there is one step every 0.1 s, which is every 6 frames.
  Key(KeyCode::DownArrow, true);
  Frame();
  EXPECT_EQ(position(), 1);
  Frame(28);  // 0.48 s held
  EXPECT_EQ(position(), 1);
  Frame(2);  // 0.5 s: the first repeat
  EXPECT_EQ(position(), 2);
  Frame(6);  // 0.1 s later: the next one
  EXPECT_EQ(position(), 3);
  // Twelve frames are 0.2 s, so two more repeats: from row 3 to row 5.
  Frame(12);
  EXPECT_EQ(position(), 5);
  Key(KeyCode::DownArrow, false);
  // A full second without the key would bring about ten more steps if the release did not end the
  // repeat.
  Frame(60);
  EXPECT_EQ(position(), 5);
}

TEST_F(Ui, NavigationSkipsNeighboursThatReceiveNoInput) {
  GameObject* page = Page("Page");
  std::vector<Button*> buttons = Column(2, page);
  GameObject* hidden = Page("Hidden");
  Button* onHidden = MakeButton("btn_Hidden", hidden, {100, 100});
  GameObject* locked = Page("Locked");
  // A group that is not interactable rules its button out as a destination. That differs from a
  // button whose own flag is off, which can still take the focus, as the second row below shows.
  locked->GetComponent<CanvasGroup>()->interactable = false;
  Button* onLocked = MakeButton("btn_Locked", locked, {200, 100});
  hidden->SetActive(false);
  // The existing navigation is read, extended and set again, so the down neighbour given by Column
  // is kept.
  Navigation navigation = buttons[0]->navigation();
  navigation.selectOnLeft = onHidden;
  navigation.selectOnRight = onLocked;
  buttons[0]->SetNavigation(navigation);
  buttons[1]->interactable = false;  // greyed out: reachable, but pressing does nothing

  EventSystem* focus = MakeEventSystem(&buttons[0]->gameObject());
  Frame();
  Tap(KeyCode::LeftArrow);
  Tap(KeyCode::RightArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  Tap(KeyCode::DownArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[1]->gameObject());
  Tap(KeyCode::Return);
  EXPECT_EQ(probe->clicks, 0);

  // A focused control on a page that was hidden neither moves nor presses.
  Tap(KeyCode::UpArrow);
  // The step up before this showed that the focus can also leave a greyed-out button. Hiding the
  // page keeps the focus on its button, but directions and submit have no effect there.
  page->SetActive(false);
  Tap(KeyCode::DownArrow);
  Tap(KeyCode::Return);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  EXPECT_EQ(probe->clicks, 0);
}

TEST_F(Ui, SubmitPressesTheFocusedControlOncePerPress) {
  std::vector<Button*> buttons = Column(2, Page("Page"));
  EventSystem* focus = MakeEventSystem(&buttons[0]->gameObject());
  // Return is already held when the focus owner starts: that press belongs to the last screen.
  Key(KeyCode::Return, true);
  Frame(10);
  EXPECT_EQ(probe->clicks, 0);
  // The key has to be let go first; only a press that begins after that counts for this screen.
  Key(KeyCode::Return, false);
  Frame();

  Key(KeyCode::Return, true);
  // Half a second of holding gives a single press. Submit does not repeat, unlike a held
  // direction.
  Frame(30);
  EXPECT_EQ(probe->clicks, 1);
  Key(KeyCode::Return, false);
  Frame();
  Tap(KeyCode::KeypadEnter);
  EXPECT_EQ(probe->clicks, 2);

  // The submit name can point elsewhere.
  focus->currentInputModule().submitButton = "Joystick1Axis6";
  Tap(KeyCode::Return);
  // With the new name set, Return no longer submits, so the count stays the same.
  EXPECT_EQ(probe->clicks, 2);
  queue->Next([](Input& input) { input.SetAxis("Joystick1Axis6", 1.0f); });
  // The axis stays deflected for three frames but counts as one press, just as a held key does.
  Frame(3);
  EXPECT_EQ(probe->clicks, 3);
}

TEST_F(Ui, SuspendedNavigationEventsIgnoreDirectionsAndSubmit) {
  std::vector<Button*> buttons = Column(2, Page("Page"));
  EventSystem* focus = MakeEventSystem(&buttons[0]->gameObject());
  Frame();
  focus->SetSendNavigationEvents(false);
  Tap(KeyCode::DownArrow);
  Tap(KeyCode::Return);
  // Suspension blocks moves and submits but does not take the focus away, so navigation can later
  // carry on from the same button.
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  EXPECT_EQ(probe->clicks, 0);
  // Pointers still work.
  Click({640, 600});
  // The point (640, 600) is the centre of the first row, so the click also leaves the focus there,
  // and the step down below starts from that row.
  EXPECT_EQ(probe->clicks, 1);
  focus->SetSendNavigationEvents(true);
  Tap(KeyCode::DownArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[1]->gameObject());
}

// A key pressed and released within one frame (a quick tap, or two events in one poll) is
// still a press: the focus owner must not read only what is held at the end of the frame.
TEST_F(Ui, AKeyPressedAndReleasedWithinOneFrameActsOnce) {
  std::vector<Button*> buttons = Column(3, Page("Page"));
  EventSystem* focus = MakeEventSystem(&buttons[0]->gameObject());
  Frame();
  const auto tapWithinOneFrame = [&](KeyCode code) {
    // Both changes are made in one step, so the key is already up when the poll ends. Only the
    // went-down flag still shows that it was pressed.
    queue->Next([code](Input& input) {
      input.SetKey(code, true);
      input.SetKey(code, false);
    });
    Frame();
    // A second frame without input would reveal a press that is handled twice.
    Frame();
  };
  tapWithinOneFrame(KeyCode::DownArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[1]->gameObject());
  tapWithinOneFrame(KeyCode::Return);
  EXPECT_EQ(probe->clicks, 1);
  tapWithinOneFrame(KeyCode::Joystick2Button12);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[2]->gameObject());
  // Two quick taps in a row must count as two steps, bringing the focus from row 2 back to row 0.
  tapWithinOneFrame(KeyCode::UpArrow);
  tapWithinOneFrame(KeyCode::UpArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  EXPECT_EQ(probe->clicks, 1);
}

// A remapping row suspends navigation while it waits for the key; the key (or stick) it takes
// is still held when navigation comes back, and must not move the focus then.
TEST_F(Ui, ADirectionHeldFromASuspensionMovesNothingUntilItIsLetGo) {
  std::vector<Button*> buttons = Column(3, Page("Page"));
  EventSystem* focus = MakeEventSystem(&buttons[0]->gameObject());
  Frame();
  focus->SetSendNavigationEvents(false);
  // Key and stick both go down while navigation is suspended, so nothing has seen the start of the
  // press when navigation resumes.
  Key(KeyCode::DownArrow, true);
  queue->Next([](Input& input) { input.SetAxis("Joystick1Axis2", 1.0f); });
  Frame();
  focus->SetSendNavigationEvents(true);
  Frame(60);  // past the repeat delay
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  Key(KeyCode::DownArrow, false);
  queue->Next([](Input& input) { input.SetAxis("Joystick1Axis2", 0.0f); });
  // Both sources are let go in the same frame, and this frame lets the release be noticed. After
  // it, a fresh tap moves the focus again.
  Frame();
  Tap(KeyCode::DownArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[1]->gameObject());
}

// A column whose middle rows are hidden (a view that shows fewer of them) still steps from the
// row above them to the row below.
TEST_F(Ui, ExplicitNeighboursThatAreHiddenArePassedOver) {
  std::vector<Button*> buttons = Column(4, Page("Page"));
  // Row 0 names row 1 as its down neighbour, and the links lead on to row 3 only through the two
  // hidden rows.
  buttons[1]->gameObject().SetActive(false);
  buttons[2]->gameObject().SetActive(false);
  EventSystem* focus = MakeEventSystem(&buttons[0]->gameObject());
  Frame();
  Tap(KeyCode::DownArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[3]->gameObject());
  Tap(KeyCode::UpArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  // With nothing shown past the hidden ones, the focus stays.
  buttons[3]->gameObject().SetActive(false);
  // The only row left below is hidden too, so the links end without a usable target.
  Tap(KeyCode::DownArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
}

// After a click on nothing took the focus away, the keyboard and the pads must get it back:
// a screen with a single button is otherwise stuck for them.
TEST_F(Ui, KeysAndPadsBringBackTheFocusAClickTookAway) {
  std::vector<Button*> buttons = Column(2, Page("Page"));
  EventSystem* focus = MakeEventSystem(&buttons[0]->gameObject());
  Frame();
  Click({10, 10});
  ASSERT_EQ(focus->currentSelectedGameObject(), nullptr);
  // A single tap does two things: it returns the focus to the button that lost it and presses that
  // button.
  Tap(KeyCode::Return);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  EXPECT_EQ(probe->clicks, 1);
  Click({10, 10});
  // The focus returns to the first row and moves on to the second within one tap, so the player
  // does not have to press twice.
  Tap(KeyCode::Joystick1Button12);
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[1]->gameObject());
  // With no focus for another reason (a race being driven), the stick and Return do nothing.
  focus->SetSelectedGameObject(nullptr);
  queue->Next([](Input& input) { input.SetAxis("Joystick1Axis1", -1.0f); });
  // A focus cleared by code stays cleared, while one lost to a click can be brought back. The two
  // cases therefore have to be told apart, or driving keys would wake up a menu during a race.
  Frame(3);
  Tap(KeyCode::Return);
  EXPECT_EQ(focus->currentSelectedGameObject(), nullptr);
  EXPECT_EQ(probe->clicks, 1);
}

TEST_F(Ui, FocusChangesSendSelectAndDeselect) {
  std::vector<Button*> buttons = Column(2, canvas);
  EventSystem* focus = MakeEventSystem();
  // Runs before the listeners are added, so nothing from the event system's first frame ends up in
  // the list.
  Frame();
  std::vector<std::string> events;
  for (Button* button : buttons) {
    // The name is copied into the lambdas, because the loop variable is gone by the time they are
    // called; the event list is referenced and shared.
    const std::string name = button->gameObject().name();
    button->selectListeners.Add(nullptr, [&events, name] { events.push_back("select " + name); });
    button->deselectListeners.Add(nullptr,
                                  [&events, name] { events.push_back("deselect " + name); });
  }
  buttons[0]->Select();
  focus->SetSelectedGameObject(&buttons[0]->gameObject());  // already focused: nothing
  focus->SetSelectedGameObject(&buttons[1]->gameObject());
  focus->SetSelectedGameObject(nullptr);
  // The old control is told before the new one: "deselect btn_0" comes before "select btn_1".
  // Clearing the focus sends only a deselect, and selecting the focused button again sends
  // nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"select btn_0", "deselect btn_0", "select btn_1",
                                              "deselect btn_1"}));

  // Moving the focus from inside a focus hook is refused.
  buttons[0]->selectListeners.Add(nullptr,
                                  [&] { focus->SetSelectedGameObject(&buttons[1]->gameObject()); });
  // While btn_0 is being selected its hook asks for btn_1. That request is dropped and logged, so
  // the focus ends on btn_0 and the moves cannot nest or loop.
  buttons[0]->Select();
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  EXPECT_TRUE(Log::CapturedContains("the focus was asked to move while it was moving"));
}

TEST_F(Ui, AutomaticNavigationTakesTheNearestControlInTheDirection) {
  //        top
  //  left  mid  right   far-right
  //        low
  Selectable* mid = MakeButton("mid", canvas, {640, 360});
  // Placed 10 units above the middle one, so controls need not line up exactly to be found in a
  // direction.
  Selectable* left = MakeButton("left", canvas, {400, 370});
  Selectable* right = MakeButton("right", canvas, {800, 360});
  MakeButton("farRight", canvas, {1100, 360});
  Selectable* top = MakeButton("top", canvas, {640, 600});
  Selectable* low = MakeButton("low", canvas, {700, 100});
  // FindSelectable is asked directly here, so the search needs no event system and no frame.
  EXPECT_EQ(mid->FindSelectable(MoveDirection::Left), left);
  EXPECT_EQ(mid->FindSelectable(MoveDirection::Right), right);
  // The left button also lies slightly higher than the middle one, yet top is chosen, because it
  // lies straight up while the left one is mostly off to the side.
  EXPECT_EQ(mid->FindSelectable(MoveDirection::Up), top);
  EXPECT_EQ(mid->FindSelectable(MoveDirection::Down), low);
  // Nothing lies above the top button and the search does not wrap around, so the result is null.
  EXPECT_EQ(top->FindSelectable(MoveDirection::Up), nullptr);

  Navigation horizontal;
  // In this mode the control searches sideways only; up and down give null even though controls
  // lie there.
  horizontal.mode = "Horizontal";
  mid->SetNavigation(horizontal);
  EXPECT_EQ(mid->FindSelectable(MoveDirection::Up), nullptr);
  EXPECT_EQ(mid->FindSelectable(MoveDirection::Right), right);
  // Controls with no navigation are never chosen.
  Navigation none;
  none.mode = "None";
  // With its mode set to None the right button is passed over in favour of the next one, and it
  // also leads nowhere itself.
  right->SetNavigation(none);
  EXPECT_EQ(mid->FindSelectable(MoveDirection::Right)->gameObject().name(), "farRight");
  EXPECT_EQ(right->FindSelectable(MoveDirection::Left), nullptr);
}

TEST_F(Ui, AnUnknownNavigationModeIsReportedAndActsAsNone) {
  scene->BeginBatch();
  Button* button = MakeButton("btn_Odd", canvas, {640, 360});
  Navigation navigation;
  // Mode names are case-sensitive: "explicit" is not "Explicit".
  navigation.mode = "explicit";
  navigation.selectOnDown = MakeButton("btn_Below", canvas, {640, 100});
  button->SetNavigation(navigation);
  scene->EndBatch();
  EXPECT_TRUE(
      Log::CapturedContains("scene \"Ui\", object \"Canvas/btn_Odd\": Button navigation "
                            "mode \"explicit\""));
  // Neither the neighbour set above nor a search for the nearest control is used, although
  // btn_Below lies directly underneath. An unknown mode leads nowhere.
  EXPECT_EQ(button->FindSelectable(MoveDirection::Down), nullptr);
}

TEST_F(Ui, SliderTakesLeftAndRightWhileFocused) {
  auto* slider = Widget("Volume", canvas, {640, 360}, {200, 20})->AddComponent<Slider>();
  Button* below = MakeButton("btn_Back", canvas, {640, 100});
  Navigation navigation;
  navigation.mode = "Explicit";
  navigation.selectOnDown = below;
  slider->SetNavigation(navigation);
  slider->SetValueWithoutNotify(0.5f);
  EventSystem* focus = MakeEventSystem(&slider->gameObject());
  Frame();
  Tap(KeyCode::RightArrow);
  // One tap changes the value by a tenth of the range: 0.5 to 0.6, and the two taps to the left
  // then bring it to 0.4.
  EXPECT_FLOAT_EQ(slider->value(), 0.6f);
  Tap(KeyCode::LeftArrow);
  Tap(KeyCode::LeftArrow);
  EXPECT_FLOAT_EQ(slider->value(), 0.4f);
  // Left and right went into the value and not into navigation. Up and down remain free for moving
  // away, as the next step shows.
  EXPECT_EQ(focus->currentSelectedGameObject(), &slider->gameObject());
  Tap(KeyCode::DownArrow);
  EXPECT_EQ(focus->currentSelectedGameObject(), &below->gameObject());

  // Pressing and dragging on the track sets the value from the pointer.
  Pointer(Input::PointerEvent::Kind::Down, {590, 360});  // a quarter along 540..740
  Frame();
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);
  // The pointer has left the track both to the right and above it, but the drag goes on until the
  // release. The position past the end is limited to the maximum.
  Pointer(Input::PointerEvent::Kind::Move, {900, 400});
  Frame();
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  Pointer(Input::PointerEvent::Kind::Up, {900, 400});
  Frame();
}

// --- Pointers -------------------------------------------------------------------------------

TEST_F(Ui, PointerEventsReachTheTopmostControlUnderThePointer) {
  GameObject* page = Page("Page");
  Button* below = MakeButton("btn_Below", page, {640, 360});
  // The two buttons cover x from 590 to 690 and from 610 to 710, so 600 hits only the lower one,
  // 650 hits both and 700 only the upper one. This one is not wired to the probe, so probe->clicks
  // would show a click that went through to the lower button.
  auto* above = Widget("btn_Above", page, {660, 360})->AddComponent<Button>();  // later: on top
  std::vector<std::string> events;
  for (Selectable* control : {static_cast<Selectable*>(below), static_cast<Selectable*>(above)}) {
    const std::string name = control->gameObject().name();
    // Makes one listener per event kind. The name is copied because it ends with the loop pass,
    // while the pointer to the event word stays valid because it refers to a string literal.
    auto log = [&events, name](const char* what) {
      return [&events, name, what](const PointerEventData&) {
        events.push_back(std::string(what) + " " + name);
      };
    };
    control->pointerEnterListeners.Add(nullptr, log("enter"));
    control->pointerExitListeners.Add(nullptr, log("exit"));
    control->pointerDownListeners.Add(nullptr, log("down"));
    control->pointerUpListeners.Add(nullptr, log("up"));
  }
  int aboveClicks = 0;
  above->clickListeners.Add(nullptr, [&aboveClicks] { ++aboveClicks; });
  MakeEventSystem();
  Frame();

  Pointer(Input::PointerEvent::Kind::Move, {600, 360});  // only the lower one is here
  Frame();
  EXPECT_TRUE(below->isPointerInside());
  Pointer(Input::PointerEvent::Kind::Move, {650, 360});  // both: the upper one wins
  Frame();
  Click({650, 360});
  EXPECT_EQ(aboveClicks, 1);
  EXPECT_EQ(probe->clicks, 0);
  // Pressed on it, released elsewhere: the release arrives, the click does not.
  Pointer(Input::PointerEvent::Kind::Down, {700, 360});
  // Press and release are handled in one frame, yet the control first gets the exit for the
  // pointer's new place and then the release. A release outside the pressed control is not a
  // click.
  Pointer(Input::PointerEvent::Kind::Up, {100, 100});
  Frame();
  EXPECT_EQ(aboveClicks, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"enter btn_Below", "exit btn_Below",
                                              "enter btn_Above", "down btn_Above", "up btn_Above",
                                              "down btn_Above", "exit btn_Above", "up btn_Above"}));
}

TEST_F(Ui, OverlaysAndGroupsDecideWhatThePointerReaches) {
  GameObject* page = Page("Page");
  MakeButton("btn_Play", page, {640, 360});
  MakeEventSystem();
  Frame();

  GameObject* popup = Page("Popup");  // drawn on top of the page
  auto* backdrop = popup->AddComponent<Image>();
  // Popup was created after Page and so lies above it, and its image fills the whole canvas. The
  // click ends at the image although nothing there reacts to it.
  Click({640, 360});
  EXPECT_EQ(probe->clicks, 0) << "an image over the button catches the pointer";

  backdrop->raycastTarget = false;
  Click({640, 360});
  EXPECT_EQ(probe->clicks, 1);

  backdrop->raycastTarget = true;
  // The image catches pointers again here, so it is the group's setting alone that lets the click
  // through.
  popup->GetComponent<CanvasGroup>()->blocksRaycasts = false;
  Click({640, 360});
  EXPECT_EQ(probe->clicks, 2) << "a group that lets the pointer through";

  // The popup is taken away first, so the lost click can only be due to the page's group.
  popup->SetActive(false);
  page->GetComponent<CanvasGroup>()->interactable = false;
  Click({640, 360});
  EXPECT_EQ(probe->clicks, 2) << "a group that is not interactable";

  // A canvas with a higher sorting order lies on top, whatever the creation order.
  page->GetComponent<CanvasGroup>()->interactable = true;
  GameObject* hud = scene->CreateObject("Hud");
  // The second canvas was created later but has the lower order, so its full-size image lies below
  // the button and the click gets through. Raised to 1 further down, the same image catches the
  // click.
  hud->AddComponent<Canvas>()->sortingOrder = -1;
  hud->AddComponent<Image>();
  hud->AddComponent<RectTransform>();
  Click({640, 360});
  EXPECT_EQ(probe->clicks, 3);
  hud->GetComponent<Canvas>()->sortingOrder = 1;
  Click({640, 360});
  EXPECT_EQ(probe->clicks, 3);
}

TEST_F(Ui, APressTakesTheFocusAndAPressElsewhereClearsIt) {
  std::vector<Button*> buttons = Column(2, canvas);
  Navigation none;
  none.mode = "None";
  // The second row, at y 550, stays clickable but can no longer take the focus.
  buttons[1]->SetNavigation(none);
  EventSystem* focus = MakeEventSystem();
  Frame();
  Click({640, 600});
  EXPECT_EQ(focus->currentSelectedGameObject(), &buttons[0]->gameObject());
  Click({640, 550});  // pressed and clicked, but a control without navigation takes no focus
  EXPECT_EQ(probe->clicks, 2);
  // The press on it still took the focus away from the first row, just as a press on empty canvas
  // does.
  EXPECT_EQ(focus->currentSelectedGameObject(), nullptr);
  Click({640, 600});
  Click({10, 10});
  EXPECT_EQ(focus->currentSelectedGameObject(), nullptr);
}

TEST_F(Ui, TouchesArePressedAndReleasedOnTheirOwn) {
  Button* left = MakeButton("btn_Left", canvas, {100, 100});
  Button* gas = MakeButton("btn_Accelerate", canvas, {1180, 100});
  MakeEventSystem();
  Frame();
  // Two fingers with different ids go down in the same frame on different controls, as when
  // steering and accelerating together.
  Pointer(Input::PointerEvent::Kind::Down, {100, 100}, 1);
  Pointer(Input::PointerEvent::Kind::Down, {1180, 100}, 2);
  Frame();
  EXPECT_TRUE(left->isPointerDown());
  EXPECT_TRUE(gas->isPointerDown());
  Pointer(Input::PointerEvent::Kind::Up, {100, 100}, 1);
  Frame();
  EXPECT_FALSE(left->isPointerDown());
  EXPECT_FALSE(left->isPointerInside()) << "a lifted finger leaves the control";
  // Lifting the first finger must not release the control held by the second.
  EXPECT_TRUE(gas->isPointerDown());
  Pointer(Input::PointerEvent::Kind::Up, {1180, 100}, 2);
  Frame();
  EXPECT_FALSE(gas->isPointerDown());
  // Each finger's press and release on its own control makes one click, two in total.
  EXPECT_EQ(probe->clicks, 2);
}

TEST_F(Ui, AReleaseAlwaysReachesThePressedControl) {
  GameObject* controls = Page("Controls");
  Button* gas = MakeButton("btn_Accelerate", controls, {1180, 100});
  int releases = 0;
  gas->pointerUpListeners.Add(nullptr, [&releases](const PointerEventData&) { ++releases; });
  MakeEventSystem();
  Frame();
  Pointer(Input::PointerEvent::Kind::Down, {1180, 100}, 1);
  Frame();
  controls->SetActive(false);  // the pause page hides the touch controls mid-press
  Pointer(Input::PointerEvent::Kind::Up, {1180, 100}, 1);
  Frame();
  // The release is delivered to the control that was pressed, even though it is now inactive and
  // no longer under the pointer. Otherwise a held accelerator would stay pressed behind the pause
  // page. It does not count as a click.
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(probe->clicks, 0);
}

// --- Loading --------------------------------------------------------------------------------

TEST(UiLoading, WidgetsLoadFromSceneFilesWithTheirWiring) {
  Log::SetQuiet(true);
  Engine engine;
  // Has to come before the scene is built, because the loader finds component types by the names
  // written in the JSON.
  engine.types().RegisterComponent<UiProbe>();
  PreparedFiles files;
  // The key must equal the path given to BuildScene below. The play button refers to Volume, which
  // stands later in the document, so the loader cannot depend on the order in which objects are
  // listed.
  files.documents["scenes/Menu.json"] = nlohmann::json::parse(R"({"objects": [
    {"name": "Probe", "components": [{"type": "UiProbe"}]},
    {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1280, 720]}],
     "children": [
      {"name": "Page", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "CanvasGroup", "alpha": 1, "interactable": true, "blocksRaycasts": true}],
       "children": [
        {"name": "btn_Play", "components": [
          {"type": "RectTransform", "anchoredPosition": [0, 40]},
          {"type": "Image", "color": "#FF8800FF", "sprite": "ui/button"},
          {"type": "Button", "navigation": {"mode": "Explicit", "selectOnDown": {"ref": "Canvas/Page/Volume"}},
           "onClick": [{"target": "Probe", "component": "UiProbe", "method": "Count"},
                       {"target": "Canvas/Page/Volume", "component": "Slider", "method": "SetValue", "float": 0.5}]}]},
        {"name": "Volume", "components": [
          {"type": "RectTransform"},
          {"type": "Slider", "value": 1, "onValueChanged": [{"target": "Probe", "component": "UiProbe", "method": "TakeFloat"}]}]},
        {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "<color=#FFFFFF>Pitlane</color>", "fontSize": 40}]}
      ]}]},
    {"name": "EventSystem", "components": [{"type": "EventSystem", "firstSelected": {"ref": "Canvas/Page/btn_Play"},
                                            "inputModule": {"submitButton": "Submit", "repeatDelay": 0.4}}]}
  ]})");
  Scene& scene = engine.CreateScene("Menu");
  SceneLoader loader(engine, engine.scenes(), files);
  Status status = loader.BuildScene("scenes/Menu.json", scene);
  ASSERT_TRUE(status) << status.error().message;
  // The event system takes over its first selection during this frame; before it, the focus check
  // below would fail.
  engine.RunFrame(1.0f / 60.0f);
  auto* focus = engine.Find("EventSystem")->GetComponent<EventSystem>();
  auto* play = engine.Find("btn_Play")->GetComponent<Button>();
  auto* volume = engine.Find("Volume")->GetComponent<Slider>();
  EXPECT_EQ(focus->currentSelectedGameObject(), &play->gameObject());
  EXPECT_FLOAT_EQ(focus->currentInputModule().repeatDelay, 0.4f);
  EXPECT_EQ(play->FindSelectable(MoveDirection::Down), volume);
  // One press runs both wired calls in order: Count on the probe, then SetValue(0.5) on the
  // slider. The slider moves from 1 to 0.5 and passes its new value on to TakeFloat.
  play->Press();
  EXPECT_EQ(engine.Find("Probe")->GetComponent<UiProbe>()->clicks, 1);
  // Exactly one entry also shows that loading the slider's starting value of 1 sent no
  // notification.
  EXPECT_EQ(engine.Find("Probe")->GetComponent<UiProbe>()->floats, (std::vector<float>{0.5f}));
  EXPECT_EQ(engine.Find("Title")->GetComponent<Text>()->PlainText(), "Pitlane");
  // The quiet setting is shared by the whole test program, so it is switched back for the tests
  // that follow.
  Log::SetQuiet(false);
}

TEST(UiLoading, ACallNamingAMissingOperationOrComponentIsReportedWithItsPlace) {
  // Holds one faulty call as JSON and the part of the error message that must name its cause.
  struct Case {
    const char* what;
    const char* call;
    const char* expected;
  };
  const Case cases[] = {
      {"misspelt operation", R"({"target": "Probe", "component": "UiProbe", "method": "Cuont"})",
       "no operation \"Cuont\" on UiProbe"},
      {"component not on the target",
       R"({"target": "Probe", "component": "Slider", "method": "SetValue"})",
       "no component Slider on \"Probe\""},
      {"unknown component type",
       R"({"target": "Probe", "component": "UiProbeX", "method": "Count"})",
       "no component UiProbeX on \"Probe\""},
      {"operation of another component",
       R"({"target": "Probe", "component": "UiProbe", "method": "Press"})",
       "no operation \"Press\" on UiProbe"},
      {"missing target",
       R"({"target": "Canvas/Nowhere", "component": "UiProbe", "method": "Count"})",
       "no object \"Canvas/Nowhere\""},
      {"argument of the wrong kind",
       R"({"target": "Probe", "component": "UiProbe", "method": "Count", "int": 3})",
       "\"Count\" takes no argument of that kind"},
      {"no component named", R"({"target": "Probe", "method": "Count"})",
       "field \"component\": missing"},
  };
  Log::SetQuiet(true);
  for (const Case& c : cases) {
    // A new engine for every case keeps scenes and objects of one case from showing up in the
    // next.
    Engine engine;
    engine.types().RegisterComponent<UiProbe>();
    PreparedFiles files;
    // The case's call is placed after a valid one, so the fault is at index 1. That is why the
    // message must say "Button.onClick[1]": it has to point to the faulty entry and not just to
    // the list.
    files.documents["scenes/MainMenu.json"] = nlohmann::json::parse(
        std::string(R"({"objects": [{"name": "Probe", "components": [{"type": "UiProbe"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "btn_Play", "components": [{"type": "RectTransform"},
              {"type": "Button", "onClick": [{"target": "Probe", "component": "UiProbe", "method": "Count"}, )") +
        c.call + "]}]}]}]}");
    Scene& scene = engine.CreateScene("MainMenu");
    SceneLoader loader(engine, engine.scenes(), files);
    Status status = loader.BuildScene("scenes/MainMenu.json", scene);
    ASSERT_FALSE(status) << c.what;
    const std::string& message = status.error().message;
    // The message has to lead an author to the fault without a debugger: the file, the object's
    // path, the field with its index, and the cause.
    EXPECT_NE(message.find("scenes/MainMenu.json"), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find("object \"Canvas/btn_Play\""), std::string::npos)
        << c.what << ": " << message;
    EXPECT_NE(message.find("Button.onClick[1]"), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    // Nothing of the broken scene runs.
    engine.RunFrame(1.0f / 60.0f);
    // The button is not left behind half wired, even though the first of its two calls was valid.
    EXPECT_EQ(engine.Find("btn_Play"), nullptr) << c.what;
  }
  Log::SetQuiet(false);
}

}  // namespace
}  // namespace pitlane::platform
