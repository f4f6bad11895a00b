// A full-screen ad holds the game and gives it back as it was: the tap or the back key that
// closes the ad belongs to the ad, so a play resumed just before an interstitial stays
// resumed, and a pause panel the ad opened over stays open.
#include <gtest/gtest.h>

#include <memory>

#include "ads/ads.h"
#include "ads/my_ads.h"
#include "ads/sandbox_networks.h"
#include "scenes/ads_objects.h"
#include "tests/game/game_fixture.h"

namespace {

using Zorvek::Ads;
using Zorvek::MyAds;
using Zorvek::SandboxAdNetworks;
using Screen = SandboxAdNetworks::Screen;
using State = GameManager::State;

enum class Close { X, XInOneFrame, BackKey };
enum class AskedAt { Resume, PausePanel };

struct HoldCase {
  const char* name;
  AskedAt askedAt;
  Close close;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class AdHoldsTheGame : public GameScene, public ::testing::WithParamInterface<HoldCase> {
 protected:
  void SetUp() override {
    Zorvek::SandboxSettings s;
    s.lockstep = true;
    s.seed = 3;
    ads = std::make_unique<SandboxAdNetworks>(s);
    ads->Install();
    BuildAdsObjects();
    Start(Board5().Text());
    Ads::Instance()->adsEvery = 1;  // every break let through shows an interstitial
    Closed();
  }
  // The time gate lets the next break through, or none.
  static void Open() { MyAds::Instance()->adsLimitTime = 0; }
  static void Closed() { MyAds::Instance()->adsLimitTime = 1 << 30; }

  // Runs until the interstitial asked for is on screen and may be closed.
  void UntilClosable() {
    ASSERT_TRUE(h.RunUntil([&] { return ads->FullScreen() != Screen::None; }, 5 * 60));
    Closed();
    ASSERT_TRUE(h.RunUntil([&] { return ads->CanClose(); }, 10 * 60));
  }
  void CloseAd(Close how) {
    Rect r = ads->CloseButtonRect();
    switch (how) {
      case Close::X:
        h.Press({r.cx, r.cy});
        h.Frame();
        h.Release({r.cx, r.cy});
        break;
      case Close::XInOneFrame:  // press and release between two frames
        h.Press({r.cx, r.cy});
        h.Release({r.cx, r.cy});
        break;
      case Close::BackKey: h.KeyPress(Key::Escape); break;
    }
    h.Frame();
    // The input queue hands a release to the frame after its press.
    if (how == Close::XInOneFrame) h.Frame();
    ASSERT_EQ(ads->FullScreen(), Screen::None);
    h.RunSeconds(1);  // any panel the close let through would be open by now
  }

  std::unique_ptr<SandboxAdNetworks> ads;
};

TEST_P(AdHoldsTheGame, AndGivesItBackAsItWas) {
  const HoldCase& c = GetParam();
  PanelOptions* options = Panels()->optionsPanel;
  Press(Hud()->btPause);
  ASSERT_EQ(game->GameState(), State::Pause);
  ASSERT_TRUE(h.RunUntil([&] { return Shown(options); }, 120));
  Open();
  if (c.askedAt == AskedAt::Resume)
    Press(options->btResume);  // the resume asks
  else
    MyAds::Instance()->ShowAds();  // a break while the pause panel is open
  UntilClosable();
  const State held = game->GameState();
  EXPECT_EQ(held, c.askedAt == AskedAt::Resume ? State::Playing : State::Pause);

  CloseAd(c.close);
  EXPECT_EQ(game->GameState(), held);
  EXPECT_EQ(options->IsOpen(), held == State::Pause);
  if (held == State::Playing) {
    EXPECT_TRUE(BlockWaits());  // and it plays on: a block can be dragged at once
  } else {
    // The panel still answers the player: Resume resumes.
    ASSERT_TRUE(h.RunUntil([&] { return Shown(options); }, 120));
    Press(options->btResume);
    h.RunSeconds(1);
    EXPECT_EQ(game->GameState(), State::Playing);
    EXPECT_FALSE(options->IsOpen());
  }
}

// The ad comes while a block is held: the finger lifted behind the ad was never seen by the
// game, so the block goes back to wait at the spawn point instead of hanging over the board
// until the next tap drops it there.
TEST_F(AdHoldsTheGame, ABlockHeldWhenTheAdCameGoesBackToWait) {
  PanelOptions* options = Panels()->optionsPanel;
  Press(Hud()->btPause);
  ASSERT_TRUE(h.RunUntil([&] { return Shown(options); }, 120));
  Open();
  Press(options->btResume);
  ASSERT_TRUE(RunUntilBlockWaits());
  HexBlock* block = game->SpawnedBlock();
  const Vec3 spawn = block->node()->WorldPosition();
  h.PressWorld(spawn);
  h.Frames(3);
  h.MoveWorld(CellPos(2, 2));  // held over the centre cell when the ad comes
  ASSERT_TRUE(h.RunUntil([&] { return ads->FullScreen() != Screen::None; }, 5 * 60));
  ASSERT_EQ(game->DraggedBlock(), block);
  h.ReleaseWorld(CellPos(2, 2));
  h.Frame();
  UntilClosable();
  CloseAd(Close::X);
  EXPECT_EQ(game->DraggedBlock(), nullptr);
  EXPECT_TRUE(BlockWaits());
  Vec3 at = block->node()->WorldPosition();
  EXPECT_NEAR(at.x, spawn.x, 1e-3);
  EXPECT_NEAR(at.y, spawn.y, 1e-3);
  EXPECT_EQ(BlockAt(2, 2), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, AdHoldsTheGame,
    ::testing::Values(HoldCase{"AtResume_X", AskedAt::Resume, Close::X},
                      HoldCase{"AtResume_XInOneFrame", AskedAt::Resume, Close::XInOneFrame},
                      HoldCase{"AtResume_BackKey", AskedAt::Resume, Close::BackKey},
                      HoldCase{"OverPausePanel_X", AskedAt::PausePanel, Close::X},
                      HoldCase{"OverPausePanel_BackKey", AskedAt::PausePanel, Close::BackKey}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
