/*
 * Checks that switching menu pages keeps the page objects, their canvas groups and CurrentPage in
 * step. A test builds a canvas with one page shown or none, runs a frame so that the manager
 * settles on its starting page, and then asks for a page by number or by group. The switch is
 * applied inside that call, so results can be read straight after it, without another frame.
 * Refused requests leave the page as it was and are checked through the log. The last two tests
 * cover the skip button, with and without a rewarded video.
 */
#include "frontend/menu_manager.h"

#include <gtest/gtest.h>

#include "frontend/ui_harness.h"
#include "platform/ads/ads.h"

namespace pitlane {
namespace {

using platform::CanvasGroup;

// The page must be an index into the world's pages: a negative number would become a huge one in
// the cast.
CanvasGroup* Group(harness::MenuWorld& world, int page) {
  return world.pages[static_cast<std::size_t>(page)]->GetComponent<CanvasGroup>();
}

// Asks for another page when its page is first shown, as a component waking there may.
class PageRequester final : public platform::Component {
  PITLANE_TYPE(PageRequester)

 public:
  Menu_Manager* menu = nullptr;
  int page = 0;
  // Copied from the manager before the nested request is made, as proof that Awake really ran in
  // the middle of a switch.
  bool sawSwitchInProgress = false;
  // Runs when the page's object is first activated, which happens inside the manager's own call,
  // so the request below re-enters the manager.
  void Awake() override {
    sawSwitchInProgress = menu->b_Coutine;
    menu->GoToOtherPageWithHisNumber(page);
  }
};

TEST(Menu_Manager, ShowsOnePageAtATime) {
  harness::MenuWorld world;
  world.MakeCanvas(3, 0);
  // With these starting values, the checks for alpha 1 and an interactive group pass only if the
  // switch sets both itself.
  Group(world, 2)->alpha = 0.3f;  // hidden pages may be authored half-faded
  Group(world, 2)->interactable = false;
  world.Frame();

  world.menu->GoToOtherPageWithHisNumber(2);
  EXPECT_EQ(world.menu->CurrentPage, 2);
  EXPECT_FALSE(world.menu->b_Coutine);
  // The hidden page's group must be made inert as well, not just its object deactivated.
  const CanvasGroup* old = Group(world, 0);
  EXPECT_FALSE(world.Shown(0));
  EXPECT_FALSE(old->interactable);
  EXPECT_FALSE(old->blocksRaycasts);
  EXPECT_EQ(old->alpha, 0.0f);
  const CanvasGroup* shown = Group(world, 2);
  EXPECT_TRUE(world.Shown(2));
  EXPECT_TRUE(shown->interactable);
  EXPECT_TRUE(shown->blocksRaycasts);
  EXPECT_EQ(shown->alpha, 1.0f);
  EXPECT_FALSE(world.Shown(1));
  // The switch is done at once; its routine only lingers for a frame.
  EXPECT_EQ(world.menu->RunningRoutineCount("MoveToPosition"), 1);
  world.Frame(2);
  EXPECT_EQ(world.menu->RunningRoutineCount("MoveToPosition"), 0);

  // Asking by group must update the number too, here to 1.
  world.menu->GoToOtherPage(Group(world, 1));
  EXPECT_EQ(world.menu->CurrentPage, 1);
  EXPECT_TRUE(world.Shown(1));
  EXPECT_FALSE(world.Shown(2));
}

TEST(Menu_Manager, StartsOnTheFirstActivePage) {
  struct Case {
    int shown;  // -1: none
    int authored;
    int expected;
  };
  // An active page wins over the authored number: page 2 shown with 0 authored gives 2. With no
  // page active, the authored number stays, so 3 remains 3.
  for (const Case c : {Case{0, 0, 0}, Case{2, 0, 2}, Case{-1, 3, 3}, Case{-1, 0, 0}}) {
    harness::MenuWorld world;
    world.MakeCanvas(4, c.shown);
    // Set before the first frame, because that is when the manager picks its starting page.
    world.menu->CurrentPage = c.authored;
    world.Frame();
    EXPECT_EQ(world.menu->CurrentPage, c.expected) << "shown " << c.shown;
  }
}

// The request is dropped, not queued: page 1 does not appear later by itself, and it takes a new
// call to show it.
TEST(Menu_Manager, ARequestMadeWhileASwitchIsAppliedIsDropped) {
  harness::MenuWorld world;
  world.MakeCanvas(3, 0);
  // Page 2 starts hidden, so the component added to it wakes only when the switch activates the
  // page.
  auto* requester = world.pages[2]->AddComponent<PageRequester>();  // wakes when page 2 shows
  requester->menu = world.menu;
  requester->page = 1;
  world.Frame();

  world.menu->GoToOtherPageWithHisNumber(2);
  EXPECT_TRUE(requester->sawSwitchInProgress);
  EXPECT_EQ(world.menu->CurrentPage, 2);
  EXPECT_TRUE(world.Shown(2));
  EXPECT_FALSE(world.Shown(1));
  EXPECT_FALSE(world.menu->b_Coutine);
  // Once the switch is applied, requests work again.
  world.menu->GoToOtherPageWithHisNumber(1);
  EXPECT_TRUE(world.Shown(1));
}

// Old and new page are the same object here. Hiding the old one after showing the new one would
// leave nothing on screen, so alpha and interactivity are checked as well.
TEST(Menu_Manager, ShowingTheShownPageKeepsItShown) {
  harness::MenuWorld world;
  world.MakeCanvas(3, 1);
  world.Frame();
  world.menu->GoToOtherPageWithHisNumber(1);
  world.Frame();
  world.menu->GoToOtherPage(Group(world, 1));
  EXPECT_EQ(world.menu->CurrentPage, 1);
  EXPECT_TRUE(world.Shown(1));
  EXPECT_EQ(Group(world, 1)->alpha, 1.0f);
  EXPECT_TRUE(Group(world, 1)->interactable);
}

// The stored number comes from finding the group in the list, not from the number asked for.
// Asking for 2 reaches the group of page 0, so CurrentPage becomes 0.
TEST(Menu_Manager, AGroupListedTwiceResolvesToItsFirstIndex) {
  harness::MenuWorld world;
  world.MakeCanvas(2, 1);
  world.menu->List_GroupCanvas.emplace_back(Group(world, 0));  // page 2 is page 0 again
  world.Frame();
  world.menu->GoToOtherPageWithHisNumber(2);
  EXPECT_EQ(world.menu->CurrentPage, 0);
  EXPECT_TRUE(world.Shown(0));
  EXPECT_FALSE(world.Shown(1));
  // Leaving and returning by group must give the same first index as the request by number did.
  world.menu->GoToOtherPage(Group(world, 1));
  world.menu->GoToOtherPage(Group(world, 0));
  EXPECT_EQ(world.menu->CurrentPage, 0);
}

TEST(Menu_Manager, AGroupOutsideTheListIsShownWithoutChangingThePageNumber) {
  harness::MenuWorld world;
  world.MakeCanvas(2, 1);
  platform::GameObject* popup = world.scene->CreateObject("Popup", world.canvas);
  auto* popupGroup = popup->AddComponent<CanvasGroup>();
  popup->SetActive(false);
  world.Frame();
  // The popup replaces page 1 on screen, yet CurrentPage stays 1 because the popup has no index.
  // From here on the number names a page that is hidden.
  world.menu->GoToOtherPage(popupGroup);
  EXPECT_EQ(world.menu->CurrentPage, 1);
  EXPECT_TRUE(popup->activeSelf());
  EXPECT_FALSE(world.Shown(1));
}

TEST(Menu_Manager, APageOutsideTheListIsLoggedAndThePageStays) {
  // Valid pages are 0 to 2, so this covers one below the range, the first one past it and one far
  // outside.
  for (int page : {-1, 3, 99}) {
    harness::MenuWorld world;
    world.MakeCanvas(3, 1);
    world.Frame();
    world.menu->GoToOtherPageWithHisNumber(page);
    EXPECT_EQ(world.menu->CurrentPage, 1) << page;
    EXPECT_TRUE(world.Shown(1)) << page;
    EXPECT_TRUE(platform::Log::CapturedContains(
        "Zarvo Creator : Menu_Manager on \"Canvas_MainMenu\" in scene \"Race\": there is no page " +
        std::to_string(page) + " (List_GroupCanvas has 3 pages); page 1 stays shown"))
        << page;
  }
  // A page whose group was never wired, or is gone.
  harness::MenuWorld world;
  world.MakeCanvas(3, 1);
  // The list keeps its length of 3, so page 2 passes the range check and must be refused for its
  // empty entry instead.
  world.menu->List_GroupCanvas[2] = nullptr;
  world.Frame();
  world.menu->GoToOtherPageWithHisNumber(2);
  world.menu->GoToOtherPage(nullptr);
  EXPECT_EQ(world.menu->CurrentPage, 1);
  EXPECT_TRUE(world.Shown(1));
  EXPECT_TRUE(platform::Log::CapturedContains("page 2 has no page group; page 1 stays shown"));
  EXPECT_TRUE(platform::Log::CapturedContains("GoToOtherPage was given no page group"));
  // A current page outside the list has nothing to hide.
  world.menu->CurrentPage = 7;
  // The switch has to skip hiding entry 7, which does not exist, and still show page 0.
  world.menu->GoToOtherPageWithHisNumber(0);
  EXPECT_EQ(world.menu->CurrentPage, 0);
  EXPECT_TRUE(world.Shown(0));
}

TEST(Menu_Manager, SkipLevelShowsAReadyVideoAndNeverGrants) {
  harness::MenuWorld world;
  auto ads = std::make_unique<platform::FakeAds>();
  // The raw pointer is taken before the provider moves into the engine, and it is used only while
  // the world is alive.
  platform::FakeAds* fake = ads.get();
  fake->SetRewardedVideoReady(true);
  world.engine.SetAds(std::move(ads));
  world.MakeCanvas(1, 0);
  platform::GameObject* popup = world.scene->CreateObject("AlertPopup", world.canvas);
  popup->SetActive(false);
  world.Frame();
  world.menu->skipLevelClicked();
  // The click only shows the video: no alert opens and the page does not change.
  EXPECT_EQ(fake->rewardedVideosShown(), 1);
  EXPECT_FALSE(popup->activeSelf());
  EXPECT_EQ(world.menu->CurrentPage, 0);
}

TEST(Menu_Manager, SkipLevelWithoutAVideoShowsTheAlert) {
  harness::MenuWorld world;  // the offline provider: never a video
  world.MakeCanvas(1, 0);
  platform::GameObject* popup = world.scene->CreateObject("AlertPopup", world.canvas);
  platform::GameObject* panel = world.scene->CreateObject("Panel", popup);
  // The text sits two levels below the popup, and the popup is inactive at the click, so the
  // message must reach a text that is still hidden.
  auto* message = world.scene->CreateObject("Message", panel)->AddComponent<platform::Text>();
  popup->SetActive(false);
  world.Frame();
  world.menu->skipLevelClicked();
  EXPECT_TRUE(popup->activeSelf());
  // The trailing space is part of the expected message.
  EXPECT_EQ(message->text, "Video Unavailable. Please Check your Internet Connection ");

  // With no popup authored the message still reaches the log.
  harness::MenuWorld bare;
  bare.MakeCanvas(1, 0);
  bare.Frame();
  bare.menu->skipLevelClicked();
  EXPECT_TRUE(
      platform::Log::CapturedContains("Video Unavailable. Please Check your Internet Connection "));
}

}  // namespace
}  // namespace pitlane
