#include "platform/ads/ads.h"

#include <utility>

#include "platform/core/log.h"

namespace pitlane::platform {

void OfflineAds::ShowRewardedVideo(std::function<void(bool watchedToEnd)> onClosed) {
  if (onClosed) onClosed(false);
}

void OfflineAds::RequestInterstitial() {
  Log::Info("Ads: interstitial requested; offline, none is shown");
}

void FakeAds::ShowRewardedVideo(std::function<void(bool watchedToEnd)> onClosed) {
  if (!IsRewardedVideoReady()) {
    if (onClosed) onClosed(false);
    return;
  }
  ready_ = false;
  ++rewardedVideosShown_;
  // An empty callback still opens the video: the player sees it either way.
  open_ = onClosed ? std::move(onClosed) : [](bool) {};
  if (!closeByHand_) CloseVideo();
}

void FakeAds::CloseVideo() {
  if (!open_) return;
  // Taken out first: the callback may show the next video.
  std::function<void(bool)> closed = std::move(open_);
  open_ = nullptr;
  closed(watchedToEnd_);
}

void OfflineAnalytics::Start() {
  if (started_) return;
  started_ = true;
  Log::Info("Analytics: offline; no analytics or install attribution is sent");
}

}  // namespace pitlane::platform
