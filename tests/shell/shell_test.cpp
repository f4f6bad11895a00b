/*
 * Runs the splash, the store links and the program start on the headless backend, where engine
 * time moves on as the tests run frames. The fixture registers the launcher and an empty menu
 * scene, so a scene change shows as the name of the active scene. The splash path runs from
 * loading the launcher through the wait and the fade to the menu, while the store tests follow a
 * click from the menu handlers through the shared helper to the list of addresses the fake system
 * was asked to open. The address check is a plain table with no engine, and the last test boots a
 * whole session.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/game_setup.h"
#include "backend/headless/headless.h"
#include "content/content.h"
#include "platform/system.h"
#include "scenes/launcher_scene.h"
#include "scenes/scenes.h"
#include "scenes/ui_menu.h"
#include "shell/zorvik_gui_manager.h"
#include "shell/zorvik_helper.h"
#include "shell/zorvik_menu.h"

namespace {

using Zorvek::ZorvikGUIManager;
using Zorvek::ZorvikHelper;

class ShellTest : public ::testing::Test {
 protected:
  // The member h is built before this body runs although it is declared below it, so content is
  // loaded and scenes are registered with an engine already in place.
  ShellTest() {
    LoadContent();
    RegisterLauncherScene();
    // An empty builder is enough here, as the tests look at which scene is active and not at what
    // is in it.
    h.engine().RegisterScene(kMenuSceneName, [] {});
  }
  CanvasGroup* Splash() { return ZorvikGUIManager::Instance()->splashWin; }
  Headless h;
};

TEST_F(ShellTest, SplashShowsForThreeSecondsFadesForOneThenTheMenu) {
  h.engine().LoadSceneNow(kLauncherSceneName);
  ASSERT_NE(ZorvikGUIManager::Instance(), nullptr);
  CanvasGroup* splash = Splash();
  // This stops just short of the three seconds, so the opacity must still be exactly 1. The next
  // run brings the time to 3.5 s, half a second into the fade.
  h.RunSeconds(2.95);
  EXPECT_TRUE(splash->node()->ActiveSelf());
  EXPECT_EQ(splash->alpha, 1.0f);
  h.RunSeconds(0.55);  // half way through the fade
  EXPECT_NEAR(splash->alpha, 0.5f, 0.04f);
  EXPECT_EQ(h.engine().ActiveScene(), kLauncherSceneName);
  ASSERT_TRUE(h.RunUntil([&] { return h.engine().ActiveScene() == kMenuSceneName; }, 60));
  EXPECT_NEAR(h.engine().time, 4.0, 0.06);
  // The helper was made in the launcher scene and must outlive the switch to the menu.
  ASSERT_NE(ZorvikHelper::Instance(), nullptr);  // the store links stay
  EXPECT_EQ(h.engine().targetFrameRate, 60);
}

TEST_F(ShellTest, AFrameLongerThanTheFadeLeftSetsTheOpacityOnceAndEnds) {
  auto* gui = Node::Create("GUI")->AddComponent<ZorvikGUIManager>();
  Node* win = Node::Create("Splash");
  gui->splashWin = win->AddComponent<CanvasGroup>();
  int called = 0;
  gui->ShowSplashWin(0.1f, [&called] { ++called; });
  // The fade lasts one second, so a 0.3 s frame takes 0.3 off the opacity. The 0.1 s wait ends
  // within the first such frame, which is why full opacity is not among the four values.
  h.step = 0.3f;
  std::vector<float> seen;
  for (int frame = 0; frame < 20 && win->ActiveSelf(); ++frame) {
    h.Frame();
    float a = gui->splashWin->alpha;
    // Only changes are kept, so a frame that leaves the opacity alone adds nothing to the count.
    if (seen.empty() || seen.back() != a) seen.push_back(a);
  }
  // 0.7, 0.4, 0.1 and one step to -0.2 (at or below 0), and it is off.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NEAR(seen[2], 0.1f, 1e-4f);
  EXPECT_NEAR(seen[3], -0.2f, 1e-4f);
  EXPECT_FALSE(win->ActiveSelf());
  EXPECT_EQ(called, 1);
}

TEST_F(ShellTest, WithoutASplashWindowNothingLoads) {
  auto* gui = Node::Create("GUI")->AddComponent<ZorvikGUIManager>();
  int called = 0;
  gui->ShowSplashWin(3, [&called] { ++called; });
  // Six seconds outlast the three of the wait and the one of the fade, so a callback that was
  // merely late would show up.
  h.RunSeconds(6);
  EXPECT_EQ(called, 0);
}

TEST_F(ShellTest, StoreLinksOpenTheirAddresses) {
  h.system.packageIdentifier = "com.example.hex";
  ZorvikHelper* helper = BuildStoreLinks()->GetComponent<ZorvikHelper>();
  EXPECT_EQ(helper->storeHost, ZorvikHelper::DefaultStoreHost());  // set by the build
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(helper->storeHost.rfind("https://", 0), 0u);
  helper->storeHost = "https://store.example";
  helper->androidLikeUs = "";
  // The menu is given no helper: its handlers find the shared instance themselves, so the values
  // changed on the helper above are the ones they use.
  Zorvek::ZorvikMenu menu;
  helper->Rate();
  menu.btLike_clicked();
  menu.btMoreGames_clicked();
  ASSERT_EQ(h.system.opened.size(), 3u);
  EXPECT_EQ(h.system.opened[0], "https://store.example/store/apps/details?id=com.example.hex");
  EXPECT_EQ(h.system.opened[1], "");  // handed on unchanged; the system refuses it
  EXPECT_EQ(h.system.opened[2], helper->androidDefaultMoreGames);
  EXPECT_TRUE(h.log.Contains("More Games"));
}

// The addresses the store links may open: http and https with a host, the scheme in any case
// (as RFC 3986 reads it), nothing a browser could take for a command line or a local file.
TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  const struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"http://a", true},
      {"https://a", true},
      {"HTTP://EXAMPLE.COM", true},
      {"Https://play.google.com/store/apps/details?id=x", true},
      {"https://example.com/a?b=c#d", true},
      {"http://", false},
      {"https://", false},
      {"http:///etc/passwd", false},
      {"https://?q", false},
      {"https://#x", false},
      {"", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {"javascript:alert(1)", false},
      {"http:/a", false},
      {"httpx://a", false},
      {"https://example.com/a b", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SystemServices::IsWebAddress(c.url), c.ok) << c.url;
  // Control characters anywhere are refused.
  for (std::string bad : {std::string("https://example.com/\n"), std::string("https://a\x7f"),
                          std::string("https://a\tb"), std::string("https://a\0b", 11)})
    EXPECT_FALSE(SystemServices::IsWebAddress(bad)) << bad;
}

TEST_F(ShellTest, OneHelperLivesAndEveryCopySetsTheFrameRate) {
  ZorvikHelper* first = BuildStoreLinks()->GetComponent<ZorvikHelper>();
  // The first helper has had its chance to set the rate, so it is moved away from 60 to show that
  // the second build sets it again.
  h.engine().targetFrameRate = 30;
  BuildStoreLinks();
  EXPECT_EQ(h.engine().targetFrameRate, 60);
  h.Frame();
  EXPECT_EQ(ZorvikHelper::Instance(), first);
  h.engine().LoadSceneNow(kMenuSceneName);
  EXPECT_EQ(ZorvikHelper::Instance(), first);
}

TEST_F(ShellTest, MenuHandlersDoNothingWithoutTheHelper) {
  // No store links are built in this test, so the handlers find no shared helper and must return
  // without opening anything.
  Zorvek::ZorvikMenu menu;
  menu.btRate_clicked();
  menu.btLike_clicked();
  menu.btMoreGames_clicked();
  EXPECT_TRUE(h.system.opened.empty());
}

TEST(ProgramStart, OpensTheLauncherUnlessAskedForAnotherScene) {
  for (const char* asked : {"", "Levels"}) {
    // A new engine for each pass keeps the first boot's scene out of the second. It is declared
    // before the session and so outlives it.
    Headless h;
    GameSession session(GameOptions{asked, 0, false, false, {}});
    session.Boot();
    // An empty name starts with the terminating zero and selects the launcher; "Levels" starts
    // with a letter and is expected as it is.
    EXPECT_EQ(h.engine().ActiveScene(), *asked ? asked : kLauncherSceneName);
  }
}

}  // namespace
