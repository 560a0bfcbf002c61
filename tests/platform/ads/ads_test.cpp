/*
 * Checks an offline ad provider, a scripted fake one, and how an engine swaps providers. A
 * rewarded video reports through its callback, so the tests pass a recorder and compare the
 * answers in order, while interstitials are judged by log lines or a counter. Log capture is
 * shared by the whole process, so each test starts by emptying it.
 */
#include "platform/ads/ads.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/engine.h"

namespace pitlane::platform {
namespace {

class Ads : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetQuiet(true);
    Log::ClearCaptured();
  }
  void TearDown() override { Log::SetQuiet(false); }

  // Every answer a shown video gave, in order.
  std::function<void(bool)> Record() {
    // The returned function points back at the fixture, so a provider may answer late, but only
    // while the test still runs.
    return [this](bool watched) { answers.push_back(watched); };
  }

  static int InfoLinesContaining(std::string_view fragment) {
    int count = 0;
    for (const Log::Line& line : Log::Captured())
      if (line.level == Log::Level::Info && line.text.find(fragment) != std::string::npos) ++count;
    return count;
  }

  std::vector<bool> answers;
};

TEST_F(Ads, OfflineHasNoVideoAndOnlyLogsInterstitials) {
  OfflineAds ads;
  EXPECT_FALSE(ads.IsRewardedVideoReady());
  ads.ShowRewardedVideo(Record());
  ads.ShowRewardedVideo(Record());
  EXPECT_EQ(answers, (std::vector<bool>{false, false}));
  ads.ShowRewardedVideo(nullptr);  // nobody listening is fine

  ads.RequestInterstitial();
  EXPECT_EQ(InfoLinesContaining("Ads: interstitial requested"), 1);
  // One line in all, so the three refused videos logged nothing.
  EXPECT_EQ(Log::Captured().size(), 1u);
}

TEST_F(Ads, FakeReportsWhatItIsTold) {
  struct Case {
    const char* what;
    bool ready;
    bool watched;
    bool answer;
    int shown;
  };
  // In the first row the video would be watched to the end but is not ready: that wins, so the
  // answer is false and nothing counts as shown.
  const std::vector<Case> cases = {
      {"nothing ready", false, true, false, 0},
      {"watched to the end", true, true, true, 1},
      {"closed early", true, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAds ads;
    ads.SetRewardedVideoReady(c.ready);
    ads.SetWatchedToEnd(c.watched);
    EXPECT_EQ(ads.IsRewardedVideoReady(), c.ready);
    // The rows share one list, so without this the second row would see two answers.
    answers.clear();
    ads.ShowRewardedVideo(Record());
    EXPECT_EQ(answers, std::vector<bool>{c.answer});
    EXPECT_EQ(ads.rewardedVideosShown(), c.shown);
    // A shown video is used up.
    EXPECT_FALSE(ads.IsRewardedVideoReady());
  }

  FakeAds ads;
  ads.RequestInterstitial();
  ads.RequestInterstitial();
  EXPECT_EQ(ads.interstitialsRequested(), 2);
  EXPECT_TRUE(Log::Captured().empty());
}

TEST_F(Ads, FakeVideoClosedByHandAnswersOnlyThen) {
  FakeAds ads;
  ads.SetCloseByHand(true);
  ads.SetRewardedVideoReady(true);
  ads.ShowRewardedVideo(Record());
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(ads.videoOpen());
  // Nothing more can be shown while one is open.
  ads.SetRewardedVideoReady(true);
  EXPECT_FALSE(ads.IsRewardedVideoReady());
  ads.ShowRewardedVideo(Record());
  // The refused second video answers false at once, while the first still waits for CloseVideo,
  // hence false before true below.
  EXPECT_EQ(answers, std::vector<bool>{false});

  ads.CloseVideo();
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  EXPECT_FALSE(ads.videoOpen());
  ads.CloseVideo();
  EXPECT_EQ(answers.size(), 2u);

  // The answer may show the next video at once.
  ads.SetCloseByHand(false);
  ads.SetRewardedVideoReady(true);
  // The outer callback records nothing, so only the inner video adds a true. Three count as shown:
  // the one closed by hand, the outer and the inner, not the refused one.
  ads.ShowRewardedVideo([&](bool) {
    ads.SetRewardedVideoReady(true);
    ads.ShowRewardedVideo(Record());
  });
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(ads.rewardedVideosShown(), 3);
}

TEST_F(Ads, TheEngineStartsOfflineAndTakesOtherProviders) {
  Engine engine;
  EXPECT_FALSE(engine.ads().IsRewardedVideoReady());
  engine.ads().RequestInterstitial();
  EXPECT_EQ(InfoLinesContaining("Ads: interstitial requested"), 1);

  auto fake = std::make_unique<FakeAds>();
  // Ownership moves to the engine, so a plain pointer is kept to recognise the provider
  // afterwards.
  FakeAds* installed = fake.get();
  installed->SetRewardedVideoReady(true);
  engine.SetAds(std::move(fake));
  engine.SetAds(nullptr);  // ignored: never without a provider
  EXPECT_EQ(&engine.ads(), installed);
  engine.ads().ShowRewardedVideo(Record());
  EXPECT_EQ(answers, std::vector<bool>{true});

  EXPECT_FALSE(engine.analytics().started());
  engine.analytics().Start();
  engine.analytics().Start();
  EXPECT_TRUE(engine.analytics().started());
  EXPECT_EQ(InfoLinesContaining("Analytics: offline"), 1);
  // Null is ignored here too, so the started provider stays in place.
  engine.SetAnalytics(nullptr);
  EXPECT_TRUE(engine.analytics().started());
}

}  // namespace
}  // namespace pitlane::platform
