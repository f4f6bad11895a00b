// The fixed texts of the rewarded-video offer, shown by the reward panel.
#pragma once

class Texts {
 public:
  static constexpr const char* RewardAdsInfo = "Watch video and get\n3 swap turns";
  static constexpr const char* RewardAdsCongrats = "Congrats!\nYou get 3 swap turns";
  static constexpr const char* RewardAdsSkipped = "Sorry!\nYou skipped video";
  static constexpr const char* RewardAdsFailed = "Sorry!\nFailed to show reward video";
  static constexpr const char* RewardAdsNoVideo = "Can't show rewarded video now";
};
