// Scene data of the advertising development scenes: "TestZKAds" (the in-house ad units with
// an on-screen log), "TestAds" and "TestAds2" (the ads facade by hand) and "TestLog" (the
// on-screen log from the keyboard). No game scene opens them; start them with --scene.
#include "scenes/ads_scenes.h"

#include <functional>
#include <string>
#include <vector>

#include "ads/test_ads.h"
#include "platform/engine.h"
#include "scenes/game_objects.h"
#include "scenes/ui_kit.h"
#include "ui/button_x.h"
#include "zklib/ads/zk_ads.h"
#include "zklib/helper/zk_log.h"

using namespace ui_kit;

namespace {

constexpr Color kCaption = Color::Hex(0xaab4c8);

// Shows a button as greyed out while it is not interactable.
class DimWhenDisabled : public Component {
 public:
  Selectable* control = nullptr;
  Image* image = nullptr;

 protected:
  void Update() override {
    // Written on every Update, since `interactable` may change at any time; any other alpha given
    // to this image is overwritten.
    if (control && image) image->color.a = control->interactable ? 1.0f : 0.4f;
  }
};

// The main camera is shared and the editor scene sets a size of 5.5, so these screens set their
// own values and rely on nothing left behind.
void ResetCamera() {
  Camera& cam = Camera::Main();
  cam.position = {0, 0, -10};
  cam.orthographicSize = 5;
}

// The common start of the four test screens. The returned canvas is the parent for whatever the
// scene adds.
Node* Screen(const std::string& name, const std::string& title) {
  ResetCamera();
  BuildAudioManager();
  Node* canvas = MakeCanvas(name, 0);
  MakeText("Title", canvas, title, 72, {0, -90}, {1000, 100}, Color::White(), TextAlign::Center,
           kTop);
  return canvas;
}

// One button of a ButtonColumn. An empty action is allowed and gives a button that does nothing.
struct Entry {
  std::string label;
  std::function<void()> action;
};

// A column of buttons from the top; two columns when there are many.
std::vector<ButtonX*> ButtonColumn(Node* parent, const std::vector<Entry>& entries, float top,
                                   const char* sprite = "btn_pill_blue") {
  std::vector<ButtonX*> buttons;
  bool two = entries.size() > 6;
  // Rounded up, so the first column takes the odd entry: 9 entries make 5 rows, with 5 buttons on
  // the left and 4 on the right.
  size_t rows = two ? (entries.size() + 1) / 2 : entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    // Columns fill from top to bottom, not row by row: of 9 entries, number 5 opens the second
    // column at row 0.
    size_t col = two ? i / rows : 0, row = two ? i % rows : i;
    float x = two ? (col == 0 ? -250.f : 250.f) : 0.f;
    float w = two ? 480.f : 760.f;
    // `top` is the y of the first row, and later rows go down by 135, which leaves 23 units
    // between buttons 112 high.
    ButtonX* b = MakeButton("Bt" + std::to_string(i), parent, {sprite, "", entries[i].label, 0, 40},
                            {x, top - 135.f * static_cast<float>(row)}, {w, 112}, kTop);
    // Copied into the listener, because `entries` is only a reference and may be a temporary list
    // that is gone before the first click, as in BuildTestAds2Scene.
    auto action = entries[i].action;
    b->SetListener([action](ButtonX*) {
      if (action) action();
    });
    buttons.push_back(b);
  }
  return buttons;
}

// ---- TestZKAds ----------------------------------------------------------------------------------

void BuildTestZKAdsScene() {
  using namespace ZKLib::Ads;
  Node* canvas = Screen("TestZKAdsUI", "In-house ad units");
  Text* logText = MakeText("Log", canvas, "Press Initialize to start the units", 34, {0, 470},
                           {1000, 700}, Color::White(), TextAlign::Left, kBottom);
  auto* log = canvas->AddComponent<ZKLib::Helper::ZKLog>();
  log->txtLog = logText;

  Node::Create("ZKAdsManager")->AddComponent<ZKAdsManager>();
  Node* setNode = Node::Create("ZKAdmob");
  auto* set = setNode->AddComponent<ZKAdmob>();
  set->androidAppId = kTestAppId;
  auto* banner = Node::Create("Banner", setNode)->AddComponent<ZKAdmobBanner>();
  banner->androidAdId = kTestBannerId;
  banner->Position = 1;
  auto* inter = Node::Create("Interstitial", setNode)->AddComponent<ZKAdmobInterstitial>();
  inter->androidAdId = kTestInterstitialId;
  auto* video = Node::Create("Rewarded", setNode)->AddComponent<ZKAdmobRewarded>();
  video->androidAdId = kTestRewardedId;
  // The three units are children of the ZKAdmob node, but they are also handed to it by pointer
  // here.
  set->banner = banner;
  set->interstitial = inter;
  set->rewarded = video;
  set->SetLogger(log);
  // The casts give the list one element type; three different pointer types in braces would not
  // compile. The set itself got its logger separately above.
  for (ZKAdsUnit* unit : {static_cast<ZKAdsUnit*>(banner), static_cast<ZKAdsUnit*>(inter),
                          static_cast<ZKAdsUnit*>(video)})
    unit->SetLogger(log);
  // The listeners hold handles, not raw pointers, so a result or click that arrives after the
  // scene's objects are destroyed does nothing.
  Handle<ZKLib::Helper::ZKLog> logRef(log);
  set->SetRewaredListener([logRef](ZKRewardAdsResult result) {
    // Indexed by the numeric value of the result, so the names must stay in the order of
    // ZKRewardAdsResult and cover each of its values.
    static const char* const names[] = {"Rewarded", "Skipped", "Failed"};
    if (auto* l = logRef.get())
      l->LogAppend(std::string("Reward result: ") + names[static_cast<int>(result)]);
  });

  Handle<ZKAdmob> ref(set);
  // Turns a ZKAds method into a button action. The method is called on the ZKAdmob behind the
  // handle, looked up at the moment of the click.
  auto call = [ref](void (ZKAds::*op)()) {
    return [ref, op] {
      if (ZKAdmob* s = ref.get()) (s->*op)();
    };
  };
  // Eight entries give two columns of four: the left one runs from Initialize to Show
  // interstitial, the right one from Load interstitial to the test id switch.
  std::vector<Entry> entries = {
      {"Initialize", call(&ZKAds::Initialize)},
      {"Show banner", call(&ZKAds::ShowBanner)},
      {"Hide banner", call(&ZKAds::HideBanner)},
      {"Show interstitial", call(&ZKAds::ShowInterstitial)},
      {"Load interstitial", call(&ZKAds::LoadInterstitial)},
      {"Try load interstitial", call(&ZKAds::TryLoadInterstitial)},
      {"Show rewarded", call(&ZKAds::ShowRewarded)},
      {"Test ids on/off",
       [ref, logRef] {
         ZKAdmob* s = ref.get();
         if (!s) return;
         // The log line reads the state back after the switch, so it shows what the unit now
         // reports and not what was asked for.
         s->SetIsTest(!s->IsTest());
         if (auto* l = logRef.get())
           l->LogAppend(std::string("Test ids: ") + (s->IsTest() ? "on" : "off"));
       }},
  };
  ButtonColumn(canvas, entries, -230);
}

// ---- TestAds ------------------------------------------------------------------------------------

void BuildTestAdsScene() {
  using Zorvek::TestAds;
  Node* canvas = Screen("TestAdsUI", "Ads facade: interstitials");
  Text* info =
      MakeText("Info", canvas, "", 40, {0, 330}, {1000, 420}, kCaption, TextAlign::Center, kBottom);
  Node* n = Node::Create("TestAds");
  // Kept inactive until txtInfo is set, so the component already has its text when it wakes.
  n->SetActive(false);
  auto* test = n->AddComponent<TestAds>();
  test->txtInfo = Handle<Text>(info);
  n->SetActive(true);
  // The first TestAds of the run stays; it shows on this screen's text from now on.
  if (TestAds* live = TestAds::Instance()) live->txtInfo = Handle<Text>(info);
  // The handlers ask for the instance on each click and do not capture `test`, because the one
  // that stays may come from an earlier visit to this scene.
  auto on = [](void (TestAds::*handler)()) {
    return [handler] {
      if (TestAds* t = TestAds::Instance()) (t->*handler)();
    };
  };
  // Nine entries, so two columns: five buttons on the left, ending with Vungle, and four on the
  // right.
  std::vector<Entry> entries = {
      {"Random interstitial", on(&TestAds::bt_ShowAds_clicked)},
      {"AdMob interstitial", on(&TestAds::bt_ShowAdmob_clicked)},
      {"Unity Ads video", on(&TestAds::bt_UnityAds_clicked)},
      {"Chartboost", on(&TestAds::bt_ChartBoostAds_clicked)},
      {"Vungle", on(&TestAds::bt_ShowVungleAds_clicked)},
      {"More apps", on(&TestAds::bt_MoreApps_clicked)},
      {"Unity rewarded video", on(&TestAds::btGetReward_clicked)},
      {"Chartboost scene", on(&TestAds::bt_TestChartBoost_clicked)},
      {"Clear preferences", on(&TestAds::btPlayrefClear_clicked)},
  };
  ButtonColumn(canvas, entries, -230);
}

// ---- TestAds2 -----------------------------------------------------------------------------------

void BuildTestAds2Scene() {
  using Zorvek::TestAds2;
  Node* canvas = Screen("TestAds2UI", "Ads facade: rewarded videos");
  MakeText("Hint", canvas, "The buttons show what can play, 5 s after the screen opened", 34,
           {0, 300}, {1000, 60}, kCaption, TextAlign::Center, kBottom);
  auto* test = Node::Create("TestAds2")->AddComponent<TestAds2>();
  // Unlike the TestAds screen, the buttons here are tied to the component made by this very build,
  // and do nothing once it is destroyed.
  Handle<TestAds2> ref(test);
  auto on = [ref](void (TestAds2::*handler)()) {
    return [ref, handler] {
      if (TestAds2* t = ref.get()) (t->*handler)();
    };
  };
  std::vector<ButtonX*> buttons =
      ButtonColumn(canvas,
                   {{"Unity Ads first", on(&TestAds2::btUnityRewardAds_clicked)},
                    {"AdMob first", on(&TestAds2::btAdmobRewardAds_clicked)},
                    {"Either network", on(&TestAds2::btUnityAndAdmobRewardAds_clicked)}},
                   -300, "btn_pill_green");
  // ButtonColumn returns the buttons in the order of the entries, so these indexes must change
  // along with the list above.
  test->btUnity = buttons[0];
  test->btAdmob = buttons[1];
  test->btUnityAndAdmob = buttons[2];
  // The component is handed the buttons above; DimWhenDisabled only mirrors their interactable
  // flag in the look and never sets it.
  for (ButtonX* b : buttons) {
    auto* dim = b->node()->AddComponent<DimWhenDisabled>();
    dim->control = b;
    dim->image = b->GetComponent<Image>();
  }
}

// ---- TestLog ------------------------------------------------------------------------------------

void BuildTestLogScene() {
  using namespace ZKLib::Helper;
  Node* screen = Screen("TestLogUI", "On-screen log");
  MakeText("Hint", screen, "Key L: counting in place    Key A: counting line by line", 38,
           {0, -200}, {1000, 60}, kCaption, TextAlign::Center, kTop);
  // The log lives for the whole run, drawn over every later scene.
  Node* canvas = MakeCanvas("ZKDebug", 50);
  // Inactive while the text, log and debug components are joined up, so that none of them wakes
  // with its pointer still unset.
  canvas->SetActive(false);
  Text* text =
      MakeText("Log", canvas, "", 44, {0, 0}, {960, 1100}, Color::White(), TextAlign::Left);
  auto* log = canvas->AddComponent<ZKLog>();
  log->txtLog = text;
  auto* debug = canvas->AddComponent<ZKDebug>();
  // ZKDebug writes through this log, which in turn writes to the text above; both links must be in
  // place before the canvas is activated.
  debug->_logger = log;
  canvas->SetActive(true);
  Node::Create("TestLog")->AddComponent<TestLog>();
  Node::Create("ZKHelper")->AddComponent<ZKHelper>();
}

}  // namespace

// Passes the builders without calling them, so no objects of these scenes are made here. The names
// are the ones given to --scene.
void RegisterAdsScenes() {
  Engine& engine = Engine::Get();
  engine.RegisterScene("TestZKAds", BuildTestZKAdsScene);
  engine.RegisterScene("TestAds", BuildTestAdsScene);
  engine.RegisterScene("TestAds2", BuildTestAds2Scene);
  engine.RegisterScene("TestLog", BuildTestLogScene);
}
