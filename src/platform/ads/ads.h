#pragma once

#include <functional>

namespace pitlane::platform {

// Advertising, behind a small interface: this build has no real provider, only the offline
// one (no rewarded video is ever ready) and a fake for tests. Everything runs on the main
// thread; no call blocks.
class AdsProvider {
 public:
  virtual ~AdsProvider() = default;

  // True when a rewarded video is loaded and ShowRewardedVideo would show it now.
  virtual bool IsRewardedVideoReady() = 0;
  // Shows a rewarded video. `onClosed` runs exactly once, on the main thread, when the video
  // closes: with true only when the player watched it to the end. With no video ready it runs
  // at once with false. It may run before this call returns, and may show another video.
  virtual void ShowRewardedVideo(std::function<void(bool watchedToEnd)> onClosed) = 0;
  // Asks for an interstitial advertisement between screens; nothing waits for it to close.
  virtual void RequestInterstitial() = 0;
};

// No network, no advertisements: nothing is ever ready, a shown video reports not watched, and
// an interstitial request is only logged as an info line.
class OfflineAds final : public AdsProvider {
 public:
  bool IsRewardedVideoReady() override { return false; }
  void ShowRewardedVideo(std::function<void(bool watchedToEnd)> onClosed) override;
  void RequestInterstitial() override;
};

// A provider for tests, told what to report. By default no video is ready; once made ready, a
// shown video uses it up and closes at once reporting `watchedToEnd`, or stays open until
// CloseVideo() when told to wait.
class FakeAds final : public AdsProvider {
 public:
  void SetRewardedVideoReady(bool ready) { ready_ = ready; }
  void SetWatchedToEnd(bool watched) { watchedToEnd_ = watched; }
  void SetCloseByHand(bool byHand) { closeByHand_ = byHand; }

  bool IsRewardedVideoReady() override { return ready_ && !videoOpen(); }
  void ShowRewardedVideo(std::function<void(bool watchedToEnd)> onClosed) override;
  void RequestInterstitial() override { ++interstitialsRequested_; }

  // Closes the open video (SetCloseByHand), reporting `watchedToEnd`; nothing when none is open.
  void CloseVideo();
  bool videoOpen() const { return static_cast<bool>(open_); }
  int rewardedVideosShown() const { return rewardedVideosShown_; }
  int interstitialsRequested() const { return interstitialsRequested_; }

 private:
  bool ready_ = false;
  bool watchedToEnd_ = true;
  bool closeByHand_ = false;
  int rewardedVideosShown_ = 0;
  int interstitialsRequested_ = 0;
  std::function<void(bool)> open_;
};

// App analytics and install attribution, started once when the game launches. No part of the
// game reports events through it.
class AnalyticsProvider {
 public:
  virtual ~AnalyticsProvider() = default;
  virtual void Start() = 0;
  virtual bool started() const = 0;
};

// Sends nothing: the first Start only logs an info line.
class OfflineAnalytics final : public AnalyticsProvider {
 public:
  void Start() override;
  bool started() const override { return started_; }

 private:
  bool started_ = false;
};

}  // namespace pitlane::platform
