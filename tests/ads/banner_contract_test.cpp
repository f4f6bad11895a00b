// What the ads code assumes of a banner view, checked on the tests' scripted network and on
// the sandbox network the program runs with. The two must agree: a new banner view shows as
// soon as it has an ad unless it was hidden (the ads facade and the banner unit hide a new one
// at once when no banner is wanted). Where they differed, a banner unit shown before it was
// initialised passed its test and stayed hidden in the game until a second Show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ads/sandbox_networks.h"
#include "backend/headless/headless.h"
#include "tests/ads/fake_networks.h"
#include "zklib/ads/zk_ads.h"

namespace {

using namespace Zorvek;

// One AdMob service and the one banner view under test.
class BannerNetwork {
 public:
  virtual ~BannerNetwork() = default;
  virtual AdmobService& Admob() = 0;
  virtual void Install() = 0;
  // Lets the network answer the last banner's request with an ad.
  virtual void Fill() = 0;
  virtual bool OnScreen(const AdmobBannerView& banner) = 0;
};

class ScriptedNetwork : public BannerNetwork {
 public:
  AdmobService& Admob() override { return net_.admob; }
  void Install() override {}  // FakeNetworks installs itself
  void Fill() override { net_.admob.LastBanner()->Answer(true); }
  bool OnScreen(const AdmobBannerView& banner) override {
    return static_cast<const fakes::FakeBanner&>(banner).OnScreen();
  }

 private:
  Headless h_;
  fakes::FakeNetworks net_;
};

class SandboxNetwork : public BannerNetwork {
 public:
  SandboxNetwork() : net_(Settings()) {}
  AdmobService& Admob() override { return net_.Admob(); }
  void Install() override { net_.Install(); }
  void Fill() override { h_.RunSeconds(1); }  // longer than the longest answer
  bool OnScreen(const AdmobBannerView&) override { return net_.BannersShown() == 1; }

 private:
  static SandboxSettings Settings() {
    SandboxSettings s;
    s.lockstep = true;
    return s;
  }
  Headless h_;
  SandboxAdNetworks net_;
};

enum class Kind { Scripted, Sandbox };

std::unique_ptr<BannerNetwork> Make(Kind kind) {
  if (kind == Kind::Scripted) return std::make_unique<ScriptedNetwork>();
  return std::make_unique<SandboxNetwork>();
}

enum class Op { Show, Hide };

struct BannerCase {
  const char* name;
  std::vector<Op> beforeTheAd, afterTheAd;
  bool onScreen;
};

void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Kind kind, std::ostream* os) {
  *os << (kind == Kind::Scripted ? "scripted" : "sandbox");
}

const BannerCase kCases[] = {
    {"NewShowsOnceItHasAnAd", {}, {}, true},
    {"HiddenAtOnceStaysHidden", {Op::Hide}, {}, false},
    {"HiddenThenShownShows", {Op::Hide, Op::Show}, {}, true},
    {"HiddenAfterItsAd", {}, {Op::Hide}, false},
    {"HiddenThenShownAfterItsAd", {Op::Hide}, {Op::Show}, true},
};

class BannerViews : public ::testing::TestWithParam<std::tuple<Kind, BannerCase>> {};

TEST_P(BannerViews, AgreeOnWhatIsOnScreen) {
  auto [kind, c] = GetParam();
  auto net = Make(kind);
  auto banner = net->Admob().CreateBanner("banner-unit", AdSize::SmartBanner, AdPosition::Bottom);
  auto apply = [&](const std::vector<Op>& ops) {
    for (Op op : ops) op == Op::Show ? banner->Show() : banner->Hide();
  };
  apply(c.beforeTheAd);
  banner->LoadAd({});
  net->Fill();
  apply(c.afterTheAd);
  EXPECT_EQ(net->OnScreen(*banner), c.onScreen);
}

INSTANTIATE_TEST_SUITE_P(BothNetworks, BannerViews,
                         ::testing::Combine(::testing::Values(Kind::Scripted, Kind::Sandbox),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Kind::Scripted
                                                  ? "Scripted_"
                                                  : "Sandbox_") +
                                  std::get<1>(info.param).name;
                         });

// The in-house banner unit on either network: shown before it was ever initialised, its first
// banner is on screen as soon as it has an ad; initialised without a Show, it stays hidden.
class BannerUnit : public ::testing::TestWithParam<Kind> {};

TEST_P(BannerUnit, ShownBeforeItWasInitialisedAppearsOnTheFirstShow) {
  auto net = Make(GetParam());
  net->Install();
  auto* unit = Node::Create("Banner")->AddComponent<ZKLib::Ads::ZKAdmobBanner>();
  unit->ShowAds();
  const AdmobBannerView* view = unit->BannerView();
  ASSERT_NE(view, nullptr);
  net->Fill();
  EXPECT_TRUE(net->OnScreen(*view));
  unit->HideAds();
  EXPECT_FALSE(net->OnScreen(*view));

  auto* quiet = Node::Create("Quiet")->AddComponent<ZKLib::Ads::ZKAdmobBanner>();
  quiet->Initialize();
  ASSERT_NE(quiet->BannerView(), nullptr);
  net->Fill();
  EXPECT_FALSE(net->OnScreen(*quiet->BannerView()));
}

INSTANTIATE_TEST_SUITE_P(BothNetworks, BannerUnit, ::testing::Values(Kind::Scripted, Kind::Sandbox),
                         [](const auto& info) {
                           return std::string(info.param == Kind::Scripted ? "Scripted"
                                                                           : "Sandbox");
                         });

}  // namespace
