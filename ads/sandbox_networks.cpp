/*
 * Stands in for AdMob and Unity Ads with made-up ads, drawn over the game and delivered after a
 * random delay. A load request goes from a service object to the shared Core, which has a worker
 * decide whether it is filled; the answer comes back to the frame loop, where the object updates
 * its state and raises its events. Core is also the screen overlay: at each frame start it moves
 * the network clock on, ends and closes the full-screen ad, and later draws it together with the
 * banners. Only one full-screen ad can be up at a time. The services take effect for the rest of
 * the game once Install has been called.
 */
#include "ads/sandbox_networks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/screen_overlay.h"
#include "platform/timed_worker.h"
#include "platform/ui.h"

namespace Zorvek {

using Screen = SandboxAdNetworks::Screen;

namespace {

// ---- Creatives ------------------------------------------------------------------------------

struct HexDot {
  float x, y;  // canvas units from the centre of the art
  int number;
  Color color;
};

// Passed on by value from the load answer to the ad object and from there to the full-screen ad,
// so what is on screen does not change when the source loads its next ad.
struct Creative {
  std::string brand, tagline, action;
  Color back, accent;
  std::vector<HexDot> dots;
};

constexpr const char* kBrands[] = {"HEXA BLOOM", "MERGE ISLE",  "TILE TIDE",   "NUMBER NEST",
                                   "COMB CRAFT", "PUZZLE PEAK", "STAR SORTER", "GEM GARDEN"};
constexpr const char* kTaglines[] = {"Match, merge and grow!",      "Two hundred calm puzzles",
                                     "Can you reach the top tile?", "Build a little island",
                                     "A new puzzle every day",      "Easy to learn, hard to stop"};
constexpr const char* kActions[] = {"PLAY NOW", "INSTALL", "TRY IT FREE"};
constexpr unsigned kBacks[] = {0x3d5a98, 0x2f7f6f, 0x7a3f8f, 0xb0513c, 0x2d6aa8, 0x556b2f};
// Indexed by number % 10 in MakeCreative, so at least ten entries must remain.
constexpr unsigned kTiles[] = {0x2fb39a, 0x5bbf5e, 0xa5cf3f, 0xeedc4e, 0xf7943a,
                               0xef6c57, 0xe8679a, 0xa066d6, 0x4290e8, 0xffc22e};

template <class T, size_t N>
const T& Pick(std::mt19937_64& rng, const T (&list)[N]) {
  // The bounds of the distribution are inclusive, hence N - 1. The length comes from the array's
  // type, so a list can grow without any other change.
  return list[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// A made-up puzzle game's ad: a name, a line, colours and a honeycomb of numbered tiles.
Creative MakeCreative(std::mt19937_64& rng) {
  // The parts are drawn in a fixed order from one generator. Adding a draw or moving one changes
  // this ad and the ones after it for a given seed.
  Creative c;
  c.brand = Pick(rng, kBrands);
  c.tagline = Pick(rng, kTaglines);
  c.action = Pick(rng, kActions);
  c.back = Color::Hex(Pick(rng, kBacks));
  c.accent = Color::Hex(Pick(rng, kTiles));
  std::uniform_real_distribution<float> unit(0, 1);
  // Spacing of flat-topped hexagons with 90 units from centre to corner: columns are 135 apart and
  // rows about 156. DrawFull paints them at 170 by 148, a little under their full 180 by 156,
  // which leaves a gap between tiles.
  const float r = 90, dx = 1.5f * r, dy = std::sqrt(3.f) * r;
  for (int col = 0; col < 5; ++col)
    for (int row = 0; row < 4; ++row) {
      // Leaves out about a quarter of the 20 cells, so the honeycombs differ in outline.
      if (unit(rng) < 0.25f) continue;
      float x = (col - 2) * dx;
      // Odd columns sit half a row lower, and the added quarter row centres the whole again: even
      // columns run from about -195 to 273, odd ones from -273 to 195.
      float y = (row - 1.5f) * dy + ((col % 2) ? -dy / 2 : 0) + dy / 4;
      int number = std::uniform_int_distribution<int>(1, 9)(rng);
      c.dots.push_back({x, y, number, Color::Hex(kTiles[number % 10])});
    }
  return c;
}

// error has a text only when filled is false, and creative has content only when it is true.
struct LoadResult {
  bool filled = false;
  std::string error;
  Creative creative;
};

// What the network thread works with: its own random source and the fill rule. The thread
// touches nothing else.
struct NetSide {
  std::mt19937_64 rng;
  SandboxFill fill;
  float loadFailure;
  // NoFill refuses before any random number is drawn. Flaky draws one first: with loadFailure 0.3,
  // a 0.2 fails and a 0.3 is filled. The generator has no lock, so two calls must not overlap.
  LoadResult Answer() {
    LoadResult r;
    if (fill == SandboxFill::NoFill) {
      r.error = "No fill";
      return r;
    }
    if (fill == SandboxFill::Flaky &&
        std::uniform_real_distribution<float>(0, 1)(rng) < loadFailure) {
      r.error = "Network error";
      return r;
    }
    r.filled = true;
    r.creative = MakeCreative(rng);
    return r;
  }
};

// Colours of the ad cards.
constexpr Color kBackdrop = Color::Hex(0x0b0f18, 0.94f);
constexpr Color kCard = Color::Hex(0xf4f6fb);
constexpr Color kInk = Color::Hex(0x2b3140);
constexpr Color kInkSoft = Color::Hex(0x7d8494);
constexpr Color kBadge = Color::Hex(0xffd95a);
constexpr Color kDark = Color::Hex(0x1d2433);

}  // namespace

// ---- The shared core: clock, network thread and the screen ---------------------------------

class SandboxBanner;

// Owns both services, while they point back to it weakly; strong pointers both ways would keep the
// whole group alive for good.
struct SandboxAdNetworks::Core : public ScreenOverlay {
  struct FullAd {
    Screen kind = Screen::None;
    std::string label, unitId, unitLine;
    Creative creative;
    float elapsed = 0;
    // Makes onEnd run once, and tells onClose whether the ad had run its time.
    bool endReached = false;
    bool pressInside = false;
    std::function<void()> onEnd;              // the video ran to its end
    std::function<void(bool ended)> onClose;  // the player closed it
  };

  // One seed feeds two generators, so that the network side and the frame loop never share one:
  // seed 1 starts the network side with 7936 and the frame loop with 1.
  explicit Core(const SandboxSettings& s)
      : settings(s),
        worker(s.lockstep,
               s.networkThread ? TimedWorker::Runs::OnThread : TimedWorker::Runs::OnFrameLoop),
        net(std::make_shared<NetSide>(
            NetSide{std::mt19937_64(s.seed * 7919 + 17), s.fill, s.flakyLoadFailure})),
        rng(s.seed) {}

  SandboxSettings settings;
  TimedWorker worker;
  // Shared with the queued jobs, which hold their own pointer, so a job does not need Core to be
  // alive.
  std::shared_ptr<NetSide> net;
  std::mt19937_64 rng;  // frame-loop side: latencies and show failures
  // Network time is the sum of the frame durations, not the time of day. Latencies and retry
  // delays are measured on it.
  double clock = 0;
  std::optional<FullAd> full;
  // Whoever asked for a banner owns it; the entries here only find it for drawing.
  std::vector<std::weak_ptr<SandboxBanner>> banners;
  std::weak_ptr<SandboxBanner> lastShownBanner;
  // The texts of the frame's draw commands; their capacity is kept from frame to frame.
  static constexpr size_t kMaxTexts = 64;
  // The length is fixed from the start, because draw commands hold pointers to these strings and a
  // growing vector would move them.
  std::vector<std::string> drawTexts = std::vector<std::string>(kMaxTexts);
  size_t textCount = 0;
  std::map<std::string, SpriteId, std::less<>> spriteIds;
  std::unique_ptr<AdmobService> admob;
  std::unique_ptr<UnityAdsService> unity;

  // The distribution needs its lower bound not to exceed the upper one. With a minimum of 2 and a
  // maximum of 1, the range becomes 2 to 2.
  float Latency() {
    return std::uniform_real_distribution<float>(
        settings.minLatency, std::max(settings.minLatency, settings.maxLatency))(rng);
  }
  // Draws a number only in Flaky mode, so the other modes leave the generator's sequence to the
  // latencies.
  bool ShowFails() {
    return settings.fill == SandboxFill::Flaky &&
           std::uniform_real_distribution<float>(0, 1)(rng) < settings.flakyShowFailure;
  }

  // Answers a request on the network thread after the latency; `done` runs on the frame loop.
  void Load(std::function<void(const LoadResult&)> done) {
    auto side = net;
    // The due time is absolute: at clock 10 with a latency of 0.5 the job is due at 10.5. The job
    // captures the network side and the callback, but not this object.
    worker.Post(clock + Latency(), [side, done = std::move(done)] {
      LoadResult r = side->Answer();
      MainThread::Post([done, r = std::move(r)] { done(r); });
    });
  }
  // Runs `fn` on the frame loop after `delay` seconds of network time.
  void After(float delay, std::function<void()> fn) {
    worker.Post(clock + delay, [fn = std::move(fn)] { MainThread::Post(fn); });
  }

  // Refuses while another ad is up. Callers must check the result before they mark their own ad as
  // used, or a refused ad would be lost.
  bool ShowFull(FullAd ad) {
    if (full) {
      Log::Warning("Sandbox ads: a full-screen ad is already showing");
      return false;
    }
    ad.unitLine = "Ad unit " + ad.unitId;
    full = std::move(ad);
    // The engine is looked for when the posted call runs, as it may be gone by then. Close posts
    // the matching end of the pause.
    MainThread::Post([] {
      if (Engine::Exists()) Engine::Get().NotifyApplicationPause(true);
    });
    return true;
  }

  // For an interstitial the end is the moment it may be closed; for the three video kinds it is
  // the length of the video.
  float EndTime(const FullAd& ad) const {
    return ad.kind == Screen::Interstitial ? settings.interstitialCloseAfter
                                           : settings.videoSeconds;
  }
  // Rewarded videos can be closed at any time, at the price of the reward. With videoSkipAfter 5
  // and videoSeconds 15, a plain Unity video can be closed from second 5 but counts as watched
  // only from second 15.
  bool Closable(const FullAd& ad) const {
    switch (ad.kind) {
      case Screen::Interstitial: return ad.elapsed >= settings.interstitialCloseAfter;
      case Screen::UnityVideo: return ad.elapsed >= settings.videoSkipAfter;
      case Screen::RewardedVideo:
      case Screen::UnityRewardedVideo: return true;
      case Screen::None: break;
    }
    return false;
  }

  void Close() {
    // The ad is moved out and the slot emptied before onClose runs, so the callback finds no ad
    // showing and could put up the next one. There must be an ad when this is called.
    FullAd ad = std::move(*full);
    full.reset();
    MainThread::Post([] {
      if (Engine::Exists()) Engine::Get().NotifyApplicationPause(false);
    });
    if (ad.onClose) ad.onClose(ad.endReached);
  }

  // ---- ScreenOverlay ----
  void FrameStart(float dt) override {
    // Comes before the early return, as loads and retries need the clock to move on while no ad is
    // up.
    clock += dt;
    worker.SetClock(clock);
    if (!full) return;
    full->elapsed += dt;
    // The end is handled before the close button, so a tap in the very frame in which the video
    // ends still counts as watched, and onEnd comes before onClose.
    if (!full->endReached && full->elapsed >= EndTime(*full)) {
      full->endReached = true;
      if (full->onEnd) full->onEnd();
    }
    bool closable = Closable(*full);
    Rect button = CloseRect();
    Vec2 p = Input::PointerPosition();
    bool tapped = false, backKey = false;
    // The press and the release must both fall on the button, so a finger that slides onto it
    // closes nothing. The press is looked at first, which lets a tap that begins and ends within
    // one frame count.
    if (Input::GetPointerDown()) full->pressInside = button.Contains(p);
    if (Input::GetPointerUp()) {
      if (full->pressInside && button.Contains(p) && closable) tapped = true;
      full->pressInside = false;
    }
    if (closable && Input::GetKeyDown(Key::Escape)) backKey = true;
    // Waits for both conditions, which matters for a video whose skip time is set longer than the
    // video itself.
    bool autoClosed = settings.autoClose && full->endReached && closable;
    if (!tapped && !backKey && !autoClosed) return;
    Close();
    // An ad that closed by itself used no input, so the game keeps that frame's input untouched.
    if (tapped || backKey) TakeClosingInput(tapped, backKey);
  }

  // The tap or the back key that closed an ad was the ad's: the game, which runs again from
  // this frame on, never sees it (a back key would otherwise pause the game, or close the
  // panel that was open when the ad came).
  static void TakeClosingInput(bool tap, bool backKey) {
    InputState in = Input::Save();
    if (tap) in.down = in.up = false;
    if (backKey) {
      // The key is taken from both lists, or it could still reach the game through the one left.
      std::erase(in.keys, Key::Escape);
      std::erase(in.controlKeys, Key::Escape);
    }
    Input::Restore(in);
  }

  bool Modal() const override { return full.has_value(); }
  // A full-screen ad counts down every frame; otherwise only the network's next answer is
  // waited for (the banners stand still). Its clock runs with the frames' durations.
  double DueIn() const override {
    if (full) return 0;
    // An overdue job gives 0 instead of a negative wait: due at 9.8 with the clock at 10, it is
    // due now.
    return std::max(0.0, worker.NextJobTime() - clock);
  }

  void AppendDraw(std::vector<DrawCmd>& out) override;

  // ---- Layout: canvas units (origin at the canvas centre, y up) to screen pixels ----
  static Rect Canvas(float x, float y, float w, float h) {
    // The leading :: is needed because this function hides the class of the same name. Rectangles
    // are given by centre and size: with the canvas centred on 540, 960 at scale 1, the close
    // button at 400, 700 is centred on 940, 1660.
    Rect r = ::Canvas::ScreenRect();
    float s = ::Canvas::ScaleFactor();
    return {r.cx + x * s, r.cy + y * s, w * s, h * s};
  }
  // Used for both the hit test and the drawing, so the button reacts exactly where it is seen.
  Rect CloseRect() const { return Canvas(400, 700, 110, 110); }
  Rect BannerStrip(AdPosition pos) const {
    Rect r = ::Canvas::ScreenRect();
    float s = ::Canvas::ScaleFactor();
    float h = kBannerHeight * s;
    // Places the strip inside the canvas edge. With a canvas 1920 high centred on 960 and a strip
    // 130 high, the centre is at 1895 for the top and 65 for the bottom.
    float cy = pos == AdPosition::Top ? r.cy + r.h / 2 - h / 2 : r.cy - r.h / 2 + h / 2;
    return {Camera::Main().pixelWidth / 2, cy, Camera::Main().pixelWidth, h};
  }

  // Drawing helpers.
  void Sprite(std::vector<DrawCmd>& out, const char* sprite, Rect dst, Color color,
              float fill = 1) {
    DrawCmd d;
    d.kind = DrawCmd::Sprite;
    d.ui = true;
    // A null name leaves the command without a sprite, which is used for plain rectangles of one
    // colour.
    d.sprite = sprite ? SpriteOf(sprite) : kNoSprite;
    d.dst = dst;
    d.color = color;
    d.fill = fill;
    out.push_back(d);
  }
  SpriteId SpriteOf(std::string_view name) {
    auto it = spriteIds.find(name);
    // A name that was not found is looked up again next time, so a sprite that is loaded later
    // still appears. The map's transparent comparison finds a string_view without building a
    // string.
    if (it != spriteIds.end() && it->second != kNoSprite) return it->second;
    SpriteId id = Sprites::Find(std::string(name));
    spriteIds[std::string(name)] = id;
    return id;
  }
  void Label(std::vector<DrawCmd>& out, std::string_view text, Rect dst, float canvasPx,
             Color color, TextAlign align = TextAlign::Center) {
    // Texts past the limit are left out. A full-screen ad needs at most 27, which is 20 tiles and
    // 7 other lines, and each banner on screen needs 4.
    if (textCount >= kMaxTexts) return;
    std::string& kept = drawTexts[textCount++];
    // Copied because callers pass temporaries, such as the result of std::to_string, while the
    // command keeps a pointer to the text.
    kept.assign(text);
    DrawCmd d;
    d.kind = DrawCmd::Text;
    d.ui = true;
    d.text = &kept;
    d.dst = dst;
    d.fontPx = canvasPx * ::Canvas::ScaleFactor();
    d.fit = true;
    d.align = align;
    d.color = color;
    out.push_back(d);
  }
  void DrawBanner(std::vector<DrawCmd>& out, const SandboxBanner& banner);
  void DrawFull(std::vector<DrawCmd>& out, const FullAd& ad);
};

// ---- AdMob ------------------------------------------------------------------------------------

class SandboxBanner : public AdmobBannerView, public std::enable_shared_from_this<SandboxBanner> {
 public:
  SandboxBanner(std::weak_ptr<SandboxAdNetworks::Core> core, std::string unitId, AdPosition pos)
      : core_(std::move(core)), unitId_(std::move(unitId)), position_(pos) {}

  void LoadAd(const AdRequest&) override {
    auto core = core_.lock();
    if (!core || destroyed_) return;
    // Numbers the requests so that only the latest answer counts: if a second load starts before
    // the first is answered, gen_ is 2 and the answer carrying 1 is dropped.
    uint64_t gen = ++gen_;
    std::weak_ptr<SandboxBanner> self = weak_from_this();
    core->Load([self, gen](const LoadResult& r) {
      auto banner = self.lock();
      if (!banner || banner->destroyed_ || banner->gen_ != gen) return;
      if (r.filled) {
        banner->loaded_ = true;
        banner->creative_ = r.creative;
        // The state is set before the event, so a handler that calls Show finds the banner loaded.
        banner->OnAdLoaded.Raise();
      } else {
        // A failed reload takes down the ad the banner had before.
        banner->loaded_ = false;
        banner->OnAdFailedToLoad.Raise(r.error);
      }
    });
  }
  void Show() override {
    // Allowed before the ad has loaded; the wish is kept, and the banner appears when the ad
    // arrives.
    visible_ = true;
    if (auto core = core_.lock()) core->lastShownBanner = weak_from_this();
  }
  void Hide() override { visible_ = false; }
  void Destroy() override {
    // Final, as nothing sets the flag back: later loads are ignored, and a later Show cannot bring
    // the banner back.
    destroyed_ = true;
    visible_ = false;
  }

  bool OnScreen() const { return visible_ && loaded_ && !destroyed_; }
  AdPosition position() const { return position_; }
  const std::string& unitId() const { return unitId_; }
  const Creative& creative() const { return creative_; }

 private:
  std::weak_ptr<SandboxAdNetworks::Core> core_;
  std::string unitId_;
  AdPosition position_;
  uint64_t gen_ = 0;
  // As the network's own banner view: a new one shows as soon as it has an ad, unless hidden.
  bool loaded_ = false, visible_ = true, destroyed_ = false;
  Creative creative_;
};

namespace {

// Goes from loading to loaded to shown, and can be loaded again after that. A failed load puts it
// back to the start.
class SandboxInterstitial : public AdmobInterstitial,
                            public std::enable_shared_from_this<SandboxInterstitial> {
 public:
  SandboxInterstitial(std::weak_ptr<SandboxAdNetworks::Core> core, std::string unitId)
      : core_(std::move(core)), unitId_(std::move(unitId)) {}

  void LoadAd(const AdRequest&) override {
    auto core = core_.lock();
    // A load that is under way or waiting to be shown is kept, so repeated requests cost nothing.
    // The banner differs here: it starts afresh on each request.
    if (!core || destroyed_ || loading_ || loaded_) return;
    loading_ = true;
    uint64_t gen = ++gen_;
    std::weak_ptr<SandboxInterstitial> self = weak_from_this();
    core->Load([self, gen](const LoadResult& r) {
      auto ad = self.lock();
      if (!ad || ad->destroyed_ || ad->gen_ != gen) return;
      ad->loading_ = false;
      if (r.filled) {
        ad->loaded_ = true;
        ad->creative_ = r.creative;
        ad->OnAdLoaded.Raise();
      } else {
        ad->OnAdFailedToLoad.Raise(r.error);
      }
    });
  }
  bool IsLoaded() const override { return loaded_ && !destroyed_; }
  void Show() override {
    auto core = core_.lock();
    if (!core || !IsLoaded()) return;
    SandboxAdNetworks::Core::FullAd full;
    full.kind = Screen::Interstitial;
    full.label = "AdMob  \xC2\xB7  Interstitial";
    full.unitId = unitId_;
    full.creative = creative_;
    std::weak_ptr<SandboxInterstitial> self = weak_from_this();
    // The weak pointer lets the owner drop this object while its ad is on screen. The ad stays up
    // from Core's copy, and the closing event is raised only if the object still exists.
    full.onClose = [self](bool) {
      MainThread::Post([self] {
        if (auto ad = self.lock()) ad->OnAdClosed.Raise();
      });
    };
    // When another ad is up, this one stays loaded for a later try.
    if (!core->ShowFull(std::move(full))) return;
    loaded_ = false;  // an interstitial is shown once
    MainThread::Post([self] {
      if (auto ad = self.lock()) ad->OnAdOpening.Raise();
    });
  }
  void Destroy() override {
    // Does not take down an ad already on screen; it only ends loading and showing from here on.
    destroyed_ = true;
    loaded_ = false;
  }

 private:
  std::weak_ptr<SandboxAdNetworks::Core> core_;
  std::string unitId_;
  uint64_t gen_ = 0;
  bool loading_ = false, loaded_ = false, destroyed_ = false;
  Creative creative_;
};

// One object serves a whole run of videos, so handlers added to it once stay in place from video
// to video.
class SandboxRewardedVideo : public AdmobRewardedVideo,
                             public std::enable_shared_from_this<SandboxRewardedVideo> {
 public:
  explicit SandboxRewardedVideo(std::weak_ptr<SandboxAdNetworks::Core> core)
      : core_(std::move(core)) {}

  void LoadAd(const AdRequest&, const std::string& adUnitId) override {
    auto core = core_.lock();
    if (!core || loading_ || loaded_) return;
    loading_ = true;
    // Taken over only when a load really starts, so the ad on hand keeps the unit it was loaded
    // for.
    unitId_ = adUnitId;
    uint64_t gen = ++gen_;
    std::weak_ptr<SandboxRewardedVideo> self = weak_from_this();
    core->Load([self, gen](const LoadResult& r) {
      auto video = self.lock();
      if (!video || video->gen_ != gen) return;
      video->loading_ = false;
      if (r.filled) {
        video->loaded_ = true;
        video->creative_ = r.creative;
        video->OnAdLoaded.Raise();
      } else {
        video->OnAdFailedToLoad.Raise(r.error);
      }
    });
  }
  bool IsLoaded() const override { return loaded_; }
  void Show() override {
    auto core = core_.lock();
    if (!core || !loaded_) return;
    SandboxAdNetworks::Core::FullAd full;
    full.kind = Screen::RewardedVideo;
    full.label = "AdMob  \xC2\xB7  Rewarded video";
    full.unitId = unitId_;
    full.creative = creative_;
    std::weak_ptr<SandboxRewardedVideo> self = weak_from_this();
    // The reward is raised when the video reaches its end, while it is still on screen, and so
    // ahead of the closing event. A video closed early never gets here.
    full.onEnd = [self] {
      MainThread::Post([self] {
        if (auto video = self.lock()) video->OnAdRewarded.Raise("Pass turns", 3);
      });
    };
    full.onClose = [self](bool) {
      MainThread::Post([self] {
        if (auto video = self.lock()) video->OnAdClosed.Raise();
      });
    };
    if (!core->ShowFull(std::move(full))) return;
    loaded_ = false;
    MainThread::Post([self] {
      if (auto video = self.lock()) {
        // Both come from one posted call, so a handler sees the opening and then the start with
        // nothing in between.
        video->OnAdOpening.Raise();
        video->OnAdStarted.Raise();
      }
    });
  }

 private:
  std::weak_ptr<SandboxAdNetworks::Core> core_;
  std::string unitId_;
  uint64_t gen_ = 0;
  bool loading_ = false, loaded_ = false;
  Creative creative_;
};

class SandboxAdmob : public AdmobService {
 public:
  // The video is made here and kept, so RewardedVideo returns the same object each time.
  explicit SandboxAdmob(std::weak_ptr<SandboxAdNetworks::Core> core)
      : core_(core), video_(std::make_shared<SandboxRewardedVideo>(core)) {}
  void Initialize(const std::string& appId) override {
    Log::Info("AdMob sandbox: started for app " + appId);
  }
  std::shared_ptr<AdmobBannerView> CreateBanner(const std::string& adUnitId, AdSize,
                                                AdPosition position) override {
    auto banner = std::make_shared<SandboxBanner>(core_, adUnitId, position);
    if (auto core = core_.lock()) {
      auto& list = core->banners;
      // Entries of banners that nobody holds any more are dropped here, which keeps the list
      // short. A destroyed banner that is still held stays listed, but OnScreen leaves it out.
      list.erase(std::remove_if(list.begin(), list.end(), [](auto& w) { return w.expired(); }),
                 list.end());
      list.push_back(banner);
    }
    return banner;
  }
  std::shared_ptr<AdmobInterstitial> CreateInterstitial(const std::string& adUnitId) override {
    return std::make_shared<SandboxInterstitial>(core_, adUnitId);
  }
  AdmobRewardedVideo& RewardedVideo() override { return *video_; }

 private:
  std::weak_ptr<SandboxAdNetworks::Core> core_;
  std::shared_ptr<SandboxRewardedVideo> video_;
};

// ---- Unity Ads ----------------------------------------------------------------------------------

class SandboxUnityAds : public UnityAdsService {
 public:
  explicit SandboxUnityAds(std::weak_ptr<SandboxAdNetworks::Core> core)
      : core_(std::move(core)), state_(std::make_shared<State>()) {}

  bool IsSupported() const override { return true; }
  bool IsInitialized() const override { return state_->initialized; }
  void Initialize(const std::string& gameId, bool testMode) override {
    auto core = core_.lock();
    // A second call is ignored while the start is pending as well as after it, so the placements
    // are set loading by one start only.
    if (!core || state_->initializing || state_->initialized) return;
    state_->initializing = true;
    state_->gameId = gameId;
    state_->testMode = testMode;
    std::weak_ptr<State> st = state_;
    std::weak_ptr<SandboxAdNetworks::Core> weakCore = core_;
    core->After(core->Latency(), [st, weakCore] {
      auto s = st.lock();
      if (!s) return;
      s->initialized = true;
      s->initializing = false;
      // These names must match the placement names the facade asks for; a placement not listed
      // here would never become ready.
      for (const char* placement : {"video", "rewardedVideo"})
        LoadPlacement(weakCore, s, placement);
    });
  }
  bool IsReady() const override { return IsReady("video"); }
  bool IsReady(const std::string& placementId) const override {
    // Uses find, since indexing would add an entry for an unknown placement. Such a name is just
    // not ready.
    auto it = state_->placements.find(placementId);
    return state_->initialized && it != state_->placements.end() && it->second.ready;
  }
  void Show(const std::string& placementId) override { Show(placementId, nullptr); }
  void Show(const std::string& placementId, std::function<void(ShowResult)> callback) override {
    auto core = core_.lock();
    // Results go out through a posted call, for failures as well, so callers get them all by the
    // same path. A missing callback is accepted.
    auto report = [callback](ShowResult r) {
      if (callback) MainThread::Post([callback, r] { callback(r); });
    };
    if (!core || !IsReady(placementId)) {
      report(ShowResult::Failed);
      return;
    }
    Placement& p = state_->placements[placementId];
    if (core->ShowFails()) {
      Log::Warning("Unity Ads sandbox: the video couldn't be played");
      // Must come before LoadPlacement, which does nothing while the placement is still marked
      // ready.
      p.ready = false;
      LoadPlacement(core_, state_, placementId);
      report(ShowResult::Failed);
      return;
    }
    bool rewarded = placementId == "rewardedVideo";
    SandboxAdNetworks::Core::FullAd full;
    full.kind = rewarded ? Screen::UnityRewardedVideo : Screen::UnityVideo;
    full.label = rewarded ? "Unity Ads  \xC2\xB7  Rewarded video" : "Unity Ads  \xC2\xB7  Video";
    if (state_->testMode) full.label += "  \xC2\xB7  test mode";
    full.unitId = state_->gameId + " / " + placementId;
    full.creative = p.creative;
    std::weak_ptr<State> st = state_;
    std::weak_ptr<SandboxAdNetworks::Core> weakCore = core_;
    // Being closed decides the result: Finished if the video had reached its end, Skipped if not.
    full.onClose = [report, st, weakCore, placementId](bool ended) {
      report(ended ? ShowResult::Finished : ShowResult::Skipped);
      // Unity Ads keeps its placements filled: the next video starts loading.
      if (auto s = st.lock()) LoadPlacement(weakCore, s, placementId);
    };
    if (!core->ShowFull(std::move(full))) {
      report(ShowResult::Failed);
      return;
    }
    // Cleared only once the ad has been accepted. Closing happens in a later FrameStart, so the
    // reload in onClose finds the placement free.
    p.ready = false;
  }

 private:
  struct Placement {
    bool ready = false;
    bool loading = false;
    Creative creative;
  };
  // Held by shared pointer so that delayed jobs can keep a weak one and stop quietly when the
  // service is gone.
  struct State {
    bool initialized = false, initializing = false, testMode = false;
    std::string gameId;
    std::map<std::string, Placement> placements;
  };

  static void LoadPlacement(const std::weak_ptr<SandboxAdNetworks::Core>& weakCore,
                            const std::shared_ptr<State>& s, const std::string& placementId) {
    auto core = weakCore.lock();
    if (!core) return;
    Placement& p = s->placements[placementId];
    // Allows one load per placement at a time and keeps a video that is waiting to be shown.
    if (p.loading || p.ready) return;
    p.loading = true;
    std::weak_ptr<State> st = s;
    core->Load([st, weakCore, placementId](const LoadResult& r) {
      auto state = st.lock();
      if (!state) return;
      Placement& pl = state->placements[placementId];
      // Cleared whatever the answer, or the retry below would be turned away by the check at the
      // top of LoadPlacement.
      pl.loading = false;
      if (r.filled) {
        pl.ready = true;
        pl.creative = r.creative;
        return;
      }
      // Asks again a little later, as long as the game runs.
      if (auto c = weakCore.lock())
        c->After(c->settings.retryAfter, [st, weakCore, placementId] {
          // A refused load leads to another after retryAfter seconds, without a limit on tries.
          // Each round goes through the worker, so the call stack does not grow.
          if (auto again = st.lock()) LoadPlacement(weakCore, again, placementId);
        });
    });
  }

  std::weak_ptr<SandboxAdNetworks::Core> core_;
  std::shared_ptr<State> state_;
};

}  // namespace

// ---- Drawing ----------------------------------------------------------------------------------

void SandboxAdNetworks::Core::AppendDraw(std::vector<DrawCmd>& out) {
  // The strings are used again from the first one, so the text pointers in the previous frame's
  // commands must not be read after this.
  textCount = 0;
  for (auto& weak : banners)
    if (auto banner = weak.lock(); banner && banner->OnScreen()) DrawBanner(out, *banner);
  // Drawn last so that it covers the banners.
  if (full) DrawFull(out, *full);
}

void SandboxAdNetworks::Core::DrawBanner(std::vector<DrawCmd>& out, const SandboxBanner& banner) {
  const Creative& c = banner.creative();
  Rect strip = BannerStrip(banner.position());
  float s = ::Canvas::ScaleFactor();
  Rect canvas = ::Canvas::ScreenRect();
  // The ad's content is laid out across the reference width, centred on the screen's safe
  // area; its backdrop spans the screen and fills the inset between the strip and the edge.
  float left = canvas.cx - ::Canvas::kReferenceWidth / 2 * s;
  Rect back = strip;
  float screenH = Camera::Main().pixelHeight;
  // The half pixel keeps rounding from counting as an inset. On a screen 2400 high with the
  // strip's top at 2300, the backdrop reaches up to 2400 and leaves no gap.
  if (banner.position() == AdPosition::Top && strip.Top() < screenH - 0.5f)
    back = Rect::FromEdges(strip.Left(), strip.Bottom(), strip.Right(), screenH);
  else if (banner.position() != AdPosition::Top && strip.Bottom() > 0.5f)
    back = Rect::FromEdges(strip.Left(), 0, strip.Right(), strip.Top());
  Sprite(out, nullptr, back, c.back);
  Sprite(out, nullptr, {strip.cx, strip.cy + strip.h / 2 - 2 * s, strip.w, 4 * s},
         Color(1, 1, 1, 0.25f));
  // x is measured from the left of the reference width and dy from the middle of the strip. With a
  // reference width of 1080, a scale of 0.5 and the canvas centred on 270, left is 0 and x 110
  // lands on pixel 55.
  auto at = [&](float x, float dy, float w, float h) {
    return Rect{left + x * s, strip.cy + dy * s, w * s, h * s};
  };
  Sprite(out, "ad_badge", at(110, 0, 180, 60), kBadge);
  Label(out, "Test Ad", at(110, 0, 150, 50), 32, kDark);
  Sprite(out, "ad_hex", at(250, 0, 92, 80), c.accent);
  Label(out, c.brand, at(500, 18, 380, 56), 44, Color::White(), TextAlign::Left);
  Label(out, c.tagline, at(500, -28, 380, 36), 28, Color(1, 1, 1, 0.8f), TextAlign::Left);
  Label(out, banner.unitId(), at(870, 0, 380, 34), 24, Color(1, 1, 1, 0.75f), TextAlign::Right);
}

void SandboxAdNetworks::Core::DrawFull(std::vector<DrawCmd>& out, const FullAd& ad) {
  const Creative& c = ad.creative;
  const Camera& cam = Camera::Main();
  // Sized in screen pixels, since the canvas may be smaller than the screen and would leave the
  // game visible at its edges.
  Sprite(out, nullptr, {cam.pixelWidth / 2, cam.pixelHeight / 2, cam.pixelWidth, cam.pixelHeight},
         kBackdrop);
  Sprite(out, "ad_card", Canvas(0, 10, 980, 1580), kCard);
  // The creative: the game's colours and its honeycomb of numbered tiles.
  Sprite(out, "ad_card", Canvas(0, 170, 900, 960), c.back);
  for (const HexDot& d : c.dots) {
    // The same 170 as the centre of the coloured card, so the tile positions, which are relative
    // to the art, land in its middle.
    Sprite(out, "ad_hex", Canvas(d.x, 170 + d.y, 170, 148), d.color);
    Label(out, std::to_string(d.number), Canvas(d.x, 170 + d.y, 120, 80), 64, Color::White());
  }
  // The header: the test mark, the network and the unit, the close button.
  Sprite(out, "ad_badge", Canvas(-330, 700, 230, 76), kBadge);
  Label(out, "Test Ad", Canvas(-330, 700, 200, 60), 40, kDark);
  Label(out, ad.label, Canvas(40, 700, 460, 50), 30, kInkSoft, TextAlign::Left);
  bool closable = Closable(ad);
  Sprite(out, "ad_circle", CloseRect(), closable ? kDark : Color(kDark.r, kDark.g, kDark.b, 0.45f));
  if (closable) {
    Label(out, "X", CloseRect(), 56, Color::White());
  } else {
    // Rounds up, so 2.7 seconds left read as 3. The small amount taken off keeps a float error,
    // such as 3.00005, from showing 4, and the label never falls below 1.
    int left = static_cast<int>(std::ceil(EndTime(ad) - ad.elapsed - 1e-4f));
    if (ad.kind == Screen::UnityVideo)
      left = static_cast<int>(std::ceil(settings.videoSkipAfter - ad.elapsed - 1e-4f));
    Label(out, std::to_string(std::max(left, 1)), CloseRect(), 52, Color::White());
  }
  // The game's name and line.
  Label(out, c.brand, Canvas(0, -385, 880, 100), 84, kInk);
  Label(out, c.tagline, Canvas(0, -470, 880, 60), 44, kInkSoft);
  bool video = ad.kind != Screen::Interstitial;
  if (video) {
    // Held at 1 because a finished video stays on screen until it is closed. 7.5 of 15 seconds
    // give 0.5.
    float t = std::clamp(ad.elapsed / settings.videoSeconds, 0.f, 1.f);
    int secs = static_cast<int>(std::ceil(settings.videoSeconds - ad.elapsed - 1e-4f));
    bool rewarded = ad.kind == Screen::RewardedVideo || ad.kind == Screen::UnityRewardedVideo;
    // The longest fixed line has 44 characters, and snprintf would cut a longer one instead of
    // running past the array.
    char line[64];
    if (ad.endReached)
      std::snprintf(line, sizeof line, "%s",
                    rewarded ? "Reward earned! Close the video to collect it" : "Video finished");
    else
      std::snprintf(line, sizeof line, rewarded ? "Reward in %d s" : "Video ends in %d s",
                    std::max(secs, 1));
    Label(out, line, Canvas(0, -560, 880, 60), 44, ad.endReached ? Color::Hex(0x2f9e5b) : kInk);
    Sprite(out, "ad_pill", Canvas(0, -630, 800, 36), Color::Hex(0xd5d9e2));
    // Centre and width change together so that the left end stays at -400: at t 0.25 the centre is
    // -300 and the width 200, which fills -400 to -200.
    Sprite(out, "ad_pill", Canvas(-400 + 400 * t, -630, 800 * t, 36), c.accent);
  } else {
    Sprite(out, "ad_pill", Canvas(0, -590, 560, 120), c.accent);
    Label(out, c.action, Canvas(0, -590, 500, 80), 52, Color::White());
  }
  Label(out, ad.unitLine, Canvas(0, -720, 900, 44), 28, kInkSoft);
}

// ---- SandboxAdNetworks --------------------------------------------------------------------------

SandboxAdNetworks::SandboxAdNetworks(SandboxSettings settings)
    : core_(std::make_shared<Core>(settings)) {
  // The services are made after Core because they need a weak pointer to it, which exists only
  // once the shared pointer does.
  core_->admob = std::make_unique<SandboxAdmob>(core_);
  core_->unity = std::make_unique<SandboxUnityAds>(core_);
  ScreenOverlay::Add(core_.get());
}

SandboxAdNetworks::~SandboxAdNetworks() {
  // The overlay list was given a plain pointer, so it has to be taken out before Core is freed.
  ScreenOverlay::Remove(core_.get());
  // Clears the networks in use only if they are still these ones; a set installed later by someone
  // else stays.
  if (&AdNetworks::Admob() == core_->admob.get()) AdNetworks::Set(nullptr, nullptr);
}

AdmobService& SandboxAdNetworks::Admob() { return *core_->admob; }
UnityAdsService& SandboxAdNetworks::Unity() { return *core_->unity; }
void SandboxAdNetworks::Install() { AdNetworks::Set(core_->admob.get(), core_->unity.get()); }

Screen SandboxAdNetworks::FullScreen() const {
  return core_->full ? core_->full->kind : Screen::None;
}
bool SandboxAdNetworks::CanClose() const { return core_->full && core_->Closable(*core_->full); }
// Counts to the end of the ad, not to the moment it can be closed. A plain Unity video of 15
// seconds that can be skipped after 5 has 9 left at second 6, although CanClose is already true.
float SandboxAdNetworks::SecondsLeft() const {
  if (!core_->full) return 0;
  return std::max(0.f, core_->EndTime(*core_->full) - core_->full->elapsed);
}
Rect SandboxAdNetworks::CloseButtonRect() const { return core_->CloseRect(); }
int SandboxAdNetworks::BannersShown() const {
  int n = 0;
  for (auto& weak : core_->banners)
    if (auto b = weak.lock(); b && b->OnScreen()) ++n;
  return n;
}
Rect SandboxAdNetworks::BannerRect() const {
  // The banner last asked to show is preferred. If it is not on screen, the latest created one
  // that is gets chosen, as the loop runs on to the end of the list; with none, the rectangle is
  // empty.
  auto b = core_->lastShownBanner.lock();
  if (!b || !b->OnScreen())  // a new banner shows without a Show
    for (auto& weak : core_->banners)
      if (auto other = weak.lock(); other && other->OnScreen()) b = other;
  if (b && b->OnScreen()) return core_->BannerStrip(b->position());
  return {};
}
const std::string& SandboxAdNetworks::ShownUnitId() const {
  // Gives the returned reference something to point to when no ad is up. The other reference, to
  // the ad's own id, holds only until that ad closes.
  static const std::string none;
  return core_->full ? core_->full->unitId : none;
}

}  // namespace Zorvek
