// Sandbox ad networks: our own stand-ins for AdMob and Unity Ads behind the network
// interfaces, for running the game with ads on a machine that has no ad network. Requests
// load on a network thread after a short latency and fill as the mode says; the ads are
// drawn by us in front of the game from procedural creatives, each marked "Test Ad" with
// the unit it was loaded for:
//   - a banner: a strip at the top or bottom of the canvas (kBannerHeight canvas units),
//     on screen as soon as it has an ad unless it was hidden, as the network's banner is,
//   - an interstitial: a full-screen card whose close button appears after a few seconds,
//   - a rewarded video: a full-screen card with a countdown and a close button at once;
//     closing before the end is a skip.
// A full-screen ad holds the game behind it (no input, no time) until it is closed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "ads/ad_networks.h"
#include "platform/math.h"

namespace Zorvek {

enum class SandboxFill {
  Fill,    // every request fills
  NoFill,  // nothing ever loads
  Flaky,   // about half the loads fail, and some videos fail to show
};

struct SandboxSettings {
  SandboxFill fill = SandboxFill::Fill;
  float minLatency = 0.3f, maxLatency = 0.8f;  // seconds from a request to its answer
  float interstitialCloseAfter = 3;            // seconds before an interstitial can be closed
  float videoSeconds = 5;                      // length of a video
  float videoSkipAfter = 3;  // an interstitial-style video can be skipped after this
  float retryAfter = 5;      // Unity Ads asks again this long after a placement failed
  float flakyLoadFailure = 0.5f;
  float flakyShowFailure = 0.25f;
  // The network thread keeps step with the frames (headless runs and tests): the same
  // frames give the same events in the same frames.
  bool lockstep = false;
  // False: no network thread; the answers are worked out on the frame loop when they are due
  // (where there are no threads: the browser build, --no-threads), in lockstep's frames.
  bool networkThread = true;
  // Close every full-screen ad as soon as it has run to its end (the built-in player).
  bool autoClose = false;
  uint64_t seed = 1;
};

class SandboxAdNetworks {
 public:
  explicit SandboxAdNetworks(SandboxSettings settings = {});
  ~SandboxAdNetworks();
  SandboxAdNetworks(const SandboxAdNetworks&) = delete;
  SandboxAdNetworks& operator=(const SandboxAdNetworks&) = delete;

  AdmobService& Admob();
  UnityAdsService& Unity();
  // Makes these the networks the ads objects take (AdNetworks::Set).
  void Install();

  static constexpr float kBannerHeight = kSmartBannerHeight;  // canvas units

  // What is on screen, for tests and screenshots.
  enum class Screen { None, Interstitial, RewardedVideo, UnityVideo, UnityRewardedVideo };
  Screen FullScreen() const;
  bool CanClose() const;
  float SecondsLeft() const;     // of the video or of the wait for the close button
  Rect CloseButtonRect() const;  // screen pixels
  int BannersShown() const;
  // The strip of the banner on screen (the one shown last, if several), screen pixels; empty
  // when no banner is on screen.
  Rect BannerRect() const;
  const std::string& ShownUnitId() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace Zorvek
