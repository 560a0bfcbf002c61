/*
 * Drives the race's pause in three settings: a small world built by hand, the six track scenes
 * loaded from content, and tiny scenes written to a temporary folder. In the built world a pause
 * request reaches the cars, cameras, clocks, sounds and effects, and the tests then read their
 * flags, the shown page and the selected control. Objects and choices are set up before Open(),
 * and two requests meant to count separately need a frame between them. The track test only checks
 * wiring by object name, while the restart test follows the manager from one loaded scene into the
 * next.
 */
#include "race/pause_manager.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "audio/audio_manager.h"
#include "audio/toggle_sound_manager.h"
#include "platform/core/scene.h"
#include "platform/render/particle_system.h"
#include "platform/scene/scene_manager.h"
#include "race/mobile_init_after_pause.h"
#include "race/pause_mobile.h"
#include "race/race_world.h"

namespace pitlane {
namespace {

using platform::GameObject;
using platform::ParticleSystem;
using race_testing::RaceWorld;

// The race world with its pause: the manager (and what brings the touch buttons back), the
// pause page's first control, the on-screen pause button and three particle effects.
class PauseWorld : public RaceWorld {
 public:
  PauseWorld() {
    GameObject* holder = scene->CreateObject("PauseManager");
    pause = holder->AddComponent<PauseManager>();
    touchButtons = holder->AddComponent<MobileInitAfterPause>();
    // This is also the parent of the pause button below, so hiding it hides that button too, and
    // the resume has to bring both back.
    touchButtons->MobileInputCanvas = mobileButtons;
    GameObject* page = &menu->List_GroupCanvas[0]->gameObject();
    // The name matters: without a "btn_Sound" the pause page opens with nothing selected, as the
    // last PauseMobile test shows.
    soundButton = scene->CreateObject("btn_Sound", page);
    soundButton->AddComponent<platform::Button>();
    pauseButton =
        scene->CreateObject("btn_Pause", mobileButtons)->AddComponent<Zarvo::PauseMobile>();
    pauseButton->canvas_MainMenu = menu;
    for (const char* name : {"Smoke", "Sparks", "Dust"}) {
      GameObject* effect = scene->CreateObject(name);
      effect->SetTag("ParticleSystem");
      // 100 s outlasts the longest run of these tests (about 36 s on the finish page), so an
      // effect does not reach its end by itself and blur what the pause did.
      effect->AddComponent<ParticleSystem>()->duration = 100.0f;
    }
    // A one-player race, which is why player 2's camera stays out of play and is left out of
    // AllPaused().
    Choose("Arcade", 1);
  }

  ParticleSystem* Effect(const char* name) const {
    return engine.Find(name)->GetComponent<ParticleSystem>();
  }

  // Whether every component that freezes has its pause on (all of them agree).
  bool AllPaused(bool paused) const {
    // Each flag is compared with the wanted value, so AllPaused(false) is not the opposite of
    // AllPaused(true): when only half of the parts are frozen, both return false and either
    // expectation fails.
    bool agree = race->b_Pause == paused && countdown->b_Pause == paused &&
                 lapCounter->b_Pause == paused && camP1->b_Pause == paused;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      const CarController* car = Car(slot);
      // A car counts as frozen only when its controller, its driver and its body agree; a
      // kinematic body is one that forces and gravity no longer move.
      agree = agree && car->b_Pause == paused && car->carAI->b_Pause == paused &&
              car->rb->isKinematic == paused;
    }
    return agree;
  }

  PauseManager* pause = nullptr;
  MobileInitAfterPause* touchButtons = nullptr;
  GameObject* soundButton = nullptr;
  Zarvo::PauseMobile* pauseButton = nullptr;
};

TEST(PauseManager, PauseGameFreezesEverythingThatMustFreezeAndTheNextCallLetsItGo) {
  PauseWorld world;
  world.Open();
  world.Step();
  // The pause has to fall while the countdown's sound is still going, or there would be no sound
  // for it to hold.
  world.Seconds(1.3f);
  // One effect ended before the pause, one is held by its own author, one plays.
  world.Effect("Smoke")->Stop();
  world.Effect("Sparks")->Play();
  // Shows that nothing was frozen beforehand, so the flags found on after the next call come from
  // that call.
  ASSERT_TRUE(world.AllPaused(false));

  world.pause->PauseGame();
  EXPECT_TRUE(world.pause->paused());
  EXPECT_TRUE(world.AllPaused(true));
  // Player 2's camera is not in this race: an inactive camera is left alone.
  EXPECT_FALSE(world.camP2->b_Pause);
  EXPECT_TRUE(world.countdownSound->isPaused());
  EXPECT_TRUE(world.Effect("Sparks")->isPaused());
  EXPECT_TRUE(world.Effect("Smoke")->isStopped()) << "an ended effect stays ended";
  // The flag alone would not show that the effect stands still, so its clock is read before and
  // after 2 s of frames and must be exactly the same.
  const float played = world.Effect("Sparks")->time();
  world.Seconds(2.0f);
  EXPECT_EQ(world.Effect("Sparks")->time(), played);

  // The same call pauses and resumes. It takes effect here because frames have passed since the
  // first one; within one frame it would be dropped.
  world.pause->PauseGame();
  EXPECT_FALSE(world.pause->paused());
  EXPECT_TRUE(world.AllPaused(false));
  EXPECT_FALSE(world.countdownSound->isPaused());
  EXPECT_TRUE(world.Effect("Sparks")->isPlaying());
  EXPECT_TRUE(world.Effect("Smoke")->isStopped());
  // The counter goes up for the pause and for the resume, hence 2 after one full round.
  EXPECT_EQ(world.pause->pauseToggles(), 2);
}

TEST(PauseManager, SeveralPauseCallsInOneFramePauseOnce) {
  PauseWorld world;
  world.Open();
  world.Step(10);
  // The pause key and the on-screen pause button in the same frame.
  world.pause->PauseGame();
  world.pauseButton->DisplayUIPauseMenu();
  world.pause->PauseGame();
  // The count is what proves the once-a-frame rule. Three separate toggles would go on, off, on
  // and also end paused, so the flags checked next could not tell the difference.
  EXPECT_EQ(world.pause->pauseToggles(), 1);
  EXPECT_TRUE(world.AllPaused(true));
  // Ends the frame in which the pause was taken; without it the next call would be dropped like
  // the two before.
  world.Step();
  // Pressed again in a later frame, twice in a row without the resume control: running again.
  world.pause->PauseGame();
  EXPECT_TRUE(world.AllPaused(false));
}

TEST(PauseManager, ThePauseButtonOpensThePausePageOnItsFirstControlAndResumeGoesBack) {
  PauseWorld world;
  world.Open();
  world.Step(10);
  ASSERT_EQ(world.Page(), 5);
  ASSERT_TRUE(world.touchButtons->mobileInputActivated());
  // Set to something other than "Submit" so that the value expected after the pause opens must
  // have been put there by the pause button.
  world.focus->currentInputModule().submitButton = "Fire1";

  world.pauseButton->DisplayUIPauseMenu();
  // What the button's second action does in the track scenes.
  world.mobileButtons->SetActive(false);
  EXPECT_EQ(world.Page(), 0);
  EXPECT_EQ(world.focus->currentSelectedGameObject(), world.soundButton);
  EXPECT_EQ(world.focus->currentInputModule().submitButton, "Submit");
  EXPECT_TRUE(world.AllPaused(true));
  world.Seconds(1.0f);

  // One call has to undo four things: the page, the selected control, the freeze and the hidden
  // touch buttons.
  world.pause->ResumeGame();
  EXPECT_EQ(world.Page(), 5);
  EXPECT_EQ(world.focus->currentSelectedGameObject(), nullptr) << "the pause keys work again";
  EXPECT_TRUE(world.AllPaused(false));
  EXPECT_TRUE(world.mobileButtons->activeSelf()) << "the touch buttons come back";

  // A resume on a running race (the pause page shown while the race runs) only goes back.
  world.Step();
  world.menu->GoToOtherPageWithHisNumber(0);
  world.pause->ResumeGame();
  EXPECT_EQ(world.Page(), 5);
  // ResumeGame() must look at the state first: if it flipped the pause regardless, it would freeze
  // this running race.
  EXPECT_TRUE(world.AllPaused(false));
}

TEST(PauseManager, APauseOnTheFinishPageHoldsItsWaitAndResumesOnIt) {
  PauseWorld world;
  world.Open();
  world.Step();
  world.Seconds(4.0f);
  world.race->RaceIsFinished();
  world.Seconds(1.0f);
  // The finish page has been up for at most the second just run, so part of its wait is still left
  // when the pause comes.
  ASSERT_EQ(world.Page(), 10);
  world.pauseButton->DisplayUIPauseMenu();
  world.Seconds(30.0f);
  EXPECT_EQ(world.Page(), 0) << "no result page during the pause";
  world.pause->ResumeGame();
  // The resume returns to the page the pause was opened from, which is the finish page here and
  // not the in-race page 5.
  EXPECT_EQ(world.Page(), 10);
  // The touch buttons went with the finish and stay away.
  EXPECT_FALSE(world.mobileButtons->activeSelf());
  // The wait goes on from where it stopped: 1.0 s before the pause and 0.9 s after it still show
  // page 10, and 0.2 s more, 2.1 s in all, bring page 6. Had the 30 s of pause counted, the result
  // page would come at once.
  world.Seconds(0.9f);
  EXPECT_EQ(world.Page(), 10);
  world.Seconds(0.2f);
  EXPECT_EQ(world.Page(), 6);
}

TEST(MobileInitAfterPause, BringsBackOnlyTouchButtonsThatWereShownAtTheStart) {
  for (const bool shown : {true, false}) {
    PauseWorld world;
    // Set before Open() because the component notes at the start of the race whether the buttons
    // were shown, and later goes by that note.
    world.mobileButtons->SetActive(shown);
    world.Open();
    world.Step();
    EXPECT_EQ(world.touchButtons->mobileInputActivated(), shown);
    // Hidden by hand in both rounds, so buttons found active afterwards can only have been
    // switched on by ActivateMobileInput().
    world.mobileButtons->SetActive(false);
    world.touchButtons->ActivateMobileInput();
    EXPECT_EQ(world.mobileButtons->activeSelf(), shown);
  }
}

TEST(PauseMobile, WithoutPagesFocusOrPauseManagerItSkipsWhatIsMissing) {
  // The plain race world lacks the pause manager and the sound button that PauseWorld adds, and
  // the button starts without its page switcher.
  RaceWorld world;
  auto* button = world.scene->CreateObject("btn_Pause")->AddComponent<Zarvo::PauseMobile>();
  world.Choose("Arcade", 1);
  world.Open();
  world.Step();
  button->DisplayUIPauseMenu();
  EXPECT_EQ(world.Page(), 5) << "no page switcher set";
  EXPECT_FALSE(world.race->b_Pause) << "no \"PauseManager\"";
  // With only the page switcher set, the second press changes the page and still skips the missing
  // control: each missing part is skipped by itself and does not stop the rest.
  button->canvas_MainMenu = world.menu;
  button->DisplayUIPauseMenu();
  EXPECT_EQ(world.Page(), 0);
  EXPECT_EQ(world.focus->currentSelectedGameObject(), nullptr) << "no \"btn_Sound\"";
}

// --- The track scenes -----------------------------------------------------------------------

TEST(PausePage, EveryTrackHasItsPausePageAndPauseButtonWired) {
  vehicle_testing::DriveWorld world(false);
  for (const char* track : {"Harbour_Oval", "Pinewood_Circuit", "Ridge_Run", "Coastal_Speedway",
                            "Crossover_Eight", "Canyon_Twist"}) {
    auto loaded = world.engine.scenes().LoadNow(track);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    GameObject* canvas = (*loaded)->Find("Canvas_MainMenu");
    ASSERT_NE(canvas, nullptr) << track;
    GameObject* page = canvas->transform().Find("Page_00_Pause");
    ASSERT_NE(page, nullptr) << track;
    // The sound button first (it takes the focus), then resume, restart and quit, each one
    // below the other for the keys and the pad.
    const char* column[] = {"btn_Sound", "btn_Resume", "btn_RestartRace", "btn_QuitToMenu"};
    const char* calls[] = {"GamePadMuteUnMuteSound", "ResumeGame", "RestartRace", "QuitToMenu"};
    for (std::size_t i = 0; i < 4; ++i) {
      GameObject* control = page->transform().Find(column[i]);
      ASSERT_NE(control, nullptr) << track << " " << column[i];
      auto* button = control->GetComponent<platform::Button>();
      ASSERT_NE(button, nullptr) << track << " " << column[i];
      // Fatal when it fails, because the next line reads calls[0]. A second call on the same
      // button would also fail here.
      ASSERT_EQ(button->onClick.calls.size(), 1u) << track << " " << column[i];
      EXPECT_EQ(button->onClick.calls[0].method, calls[i]) << track;
      // The last control has none below it in the list, so the link downwards is checked for the
      // first three only.
      if (i + 1 < 4) {
        EXPECT_EQ(button->FindSelectable(platform::MoveDirection::Down),
                  page->transform().Find(column[i + 1])->GetComponent<platform::Button>())
            << track << " " << column[i];
      }
    }
    auto* sound = page->transform().Find("btn_Sound")->GetComponent<ToggleSoundManager>();
    ASSERT_NE(sound, nullptr) << track;
    EXPECT_TRUE(sound->clic && sound->audioListener && sound->toggle) << track;
    // The listener and the sound control must hold the same toggle object; two separate ones could
    // show different states.
    EXPECT_EQ(sound->audioListener->tmpToggleEnebleAudio.get(), sound->toggle.get()) << track;
    GameObject* pauseButton = canvas->transform().Find("Page_05_InRace/btn_Pause");
    ASSERT_NE(pauseButton, nullptr) << track;
    EXPECT_EQ(pauseButton->tag(), "btn_Pause");
    EXPECT_NE(pauseButton->GetComponent<Zarvo::PauseMobile>(), nullptr) << track;
    GameObject* manager = (*loaded)->Find("PauseManager");
    ASSERT_NE(manager, nullptr) << track;
    EXPECT_NE(manager->GetComponent<MobileInitAfterPause>(), nullptr) << track;
  }
}

// --- Restart and quit -----------------------------------------------------------------------

// A content folder of two tiny scenes: a race with its pause manager, and a menu.
class Content {
 public:
  // The process id and the suffix keep the folder apart from those of other running test processes
  // and of the other variant, which matters because the destructor deletes the whole folder.
  explicit Content(bool withMenu) {
    root_ = std::filesystem::temp_directory_path() /
            ("pitlane_pause_" + std::to_string(::getpid()) + (withMenu ? "_menu" : ""));
    std::filesystem::create_directories(root_ / "scenes");
    // Each stream is a temporary that closes at the end of its statement, so the files are fully
    // written before an engine reads them.
    std::ofstream(root_ / "build.json")
        << (withMenu ? R"({"scenes": ["Race", "Menu"]})" : R"({"scenes": ["Race"]})");
    std::ofstream(root_ / "scenes/Race.json")
        << R"({"objects": [{"name": "PauseManager", "components": [{"type": "PauseManager"}]}]})";
    // Written in both variants. Only the build list differs, so it is the list and not the file on
    // disk that decides whether there is a menu to go to.
    std::ofstream(root_ / "scenes/Menu.json") << R"({"objects": [{"name": "Hub"}]})";
  }
  ~Content() { std::filesystem::remove_all(root_); }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Gives null when the object or its component is absent. It has to be called again after each
// load, since a reloaded scene holds a new manager.
PauseManager* PauseIn(platform::Engine& engine) {
  GameObject* holder = engine.Find("PauseManager");
  return holder != nullptr ? holder->GetComponent<PauseManager>() : nullptr;
}

TEST(PauseManager, RestartLoadsTheRaceAgainAndQuitLoadsTheMenuOnceThereIsOne) {
  for (const bool withMenu : {false, true}) {
    // Declared before the world, so it is destroyed after it and the folder outlives the engine
    // that reads from it.
    const Content content(withMenu);
    vehicle_testing::DriveWorld world(false);
    ASSERT_TRUE(world.engine.scenes().SetContentRoot(content.root()).ok());
    ASSERT_TRUE(world.engine.scenes().LoadNow("Race").ok());
    // A Ref turns empty when its object is destroyed, which the test relies on to see the old
    // scene go; a plain pointer would dangle and could not be asked.
    platform::Ref<PauseManager> first = PauseIn(world.engine);
    world.Step();

    first->RestartRace();
    world.Step();
    EXPECT_FALSE(first) << "the old race is gone";
    platform::Ref<PauseManager> second = PauseIn(world.engine);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->gameObject().scene()->name(), "Race");

    // Drops messages from the load and the restart, so the one looked for below must come from
    // this quit.
    platform::Log::ClearCaptured();
    // Paused first so that a quit without a menu can be shown to leave the pause on as well as the
    // scene in place.
    second->PauseGame();
    second->QuitToMenu();
    world.Step();
    if (withMenu) {
      EXPECT_FALSE(second);
      EXPECT_NE(world.engine.Find("Hub"), nullptr);
    } else {
      EXPECT_TRUE(second) << "no menu scene: the race stays";
      EXPECT_TRUE(second->paused());
      EXPECT_TRUE(platform::Log::CapturedContains("no \"Menu\" scene in the build list"));
    }
  }
}

}  // namespace
}  // namespace pitlane
