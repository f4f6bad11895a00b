// Block and button pops, the floating score and pass-turn effects, and the sound manager.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "content/content.h"
#include "effects/audio_manager.h"
#include "effects/fx_manager.h"
#include "effects/movements.h"
#include "platform/pool.h"
#include "scenes/game_objects.h"

namespace {

// ---- Movements -----------------------------------------------------------------------------

TEST(MovementsTest, ShowSnapsSmallAndPopsBackWithOneCallback) {
  Headless h;
  Node* n = Node::Create("block");
  int calls = 0;
  Movements::PlayShowBlockEffect(n, [&] { ++calls; });
  EXPECT_EQ(n->localScale, Vec3(0.01f, 0.01f, 1));
  float biggest = 0;
  // At 1/60 s a frame, 14 frames end at 0.233 s and the two further ones at 0.267 s, so the
  // callback has to come between those times. The largest scale is sampled after each frame
  // because the overshoot is gone again by the end.
  for (int i = 0; i < 14; ++i) {
    h.Frame();
    biggest = std::max(biggest, n->localScale.x);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_GT(biggest, 1.0f);  // back-out overshoots
  h.Frames(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(n->localScale, Vec3(1, 1, 1));
  // Half a second more, to catch a callback that fires again.
  h.Frames(30);
  EXPECT_EQ(calls, 1);
}

TEST(MovementsTest, DestroyShrinksAfterASwellAndLeavesTheNode) {
  Headless h;
  Node* n = Node::Create("block");
  bool done = false;
  Movements::PlayDestroyBlockEffect(n, [&] { done = true; });
  h.Frames(2);
  EXPECT_GT(n->localScale.x, 1.0f);  // back-in swells first
  h.Frames(11);
  EXPECT_TRUE(done);
  EXPECT_NEAR(n->localScale.x, 0.01f, 1e-6);
  // The effect leaves the node active at a scale of 0.01; hiding or reusing it is up to the
  // caller.
  EXPECT_TRUE(n->ActiveSelf());
}

TEST(MovementsTest, ButtonPulseStartsFromOneAndCallsBackAfterBothLoops) {
  Headless h;
  Node* n = Node::Create("button");
  n->localScale = {1.15f, 1.15f, 1.15f};  // caught mid-pulse
  int calls = 0;
  Movements::PlayButtonClicked(n, [&] { ++calls; });
  // The scale is reset at the call itself, before a frame runs. A pulse that returned to its
  // starting scale would otherwise leave the button at 1.15.
  EXPECT_EQ(n->localScale, Vec3(1, 1, 1));
  float biggest = 0;
  for (int i = 0; i < 6; ++i) {
    h.Frame();
    biggest = std::max(biggest, n->localScale.x);
  }
  EXPECT_EQ(calls, 0);  // 0.1 s: past the first half
  for (int i = 0; i < 4; ++i) {
    h.Frame();
    biggest = std::max(biggest, n->localScale.x);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_LE(biggest, 1.2f + 1e-5f);
  EXPECT_EQ(n->localScale, Vec3(1, 1, 1));
}

TEST(MovementsTest, EmptyCallbacksAreAccepted) {
  Headless h;
  Node* n = Node::Create("n");
  Movements::PlayShowBlockEffect(n, nullptr);
  Movements::PlayDestroyBlockEffect(n, {});
  Movements::PlayButtonClicked(n, nullptr);
  // Long enough for all three effects to run out, so a count of zero shows that a missing callback
  // leaves no tween behind.
  h.Frames(30);
  EXPECT_EQ(h.engine().tweens.ActiveCount(), 0u);
}

// ---- Sound manager -------------------------------------------------------------------------

class AudioTest : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so the headless engine already exists when
  // the manager is built.
  AudioTest() {
    LoadContent();
    audio = BuildAudioManager();
  }
  // The merge clip index of every merge played so far.
  std::vector<int> MergeIndexes() const {
    std::vector<int> out;
    for (auto& p : h.audio.played)
      if (p.name.rfind("merge_", 0) == 0) out.push_back(std::stoi(p.name.substr(6)));
    return out;
  }
  // Plays a merge at each of the given times, in seconds from the call and in ascending order.
  // Each wait is worked out from t0 and the engine's present time, so the rounding to whole frames
  // doesn't add up over the series.
  void MergeAt(const std::vector<double>& times) {
    double t0 = h.engine().time;
    for (double t : times) {
      h.RunSeconds(t0 + t - h.engine().time);
      audio->PlayBlockMerge();
    }
  }
  Headless h;
  AudioManager* audio = nullptr;
};

TEST_F(AudioTest, MergeSeriesRisesWhileMergesFollowQuickly) {
  // The gaps are 10, 1, 1.5 and 4.5 s. The first and last are over the 3 s limit and start at clip
  // 0; the two short ones each move one clip up.
  MergeAt({10, 11, 12.5, 17});
  EXPECT_EQ(MergeIndexes(), (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(AudioTest, MergeSeriesStopsAtTheLastClip) {
  audio->clipMerges.resize(3);
  MergeAt({5, 6, 7, 8, 9});
  EXPECT_EQ(MergeIndexes(), (std::vector<int>{0, 1, 2, 2, 2}));
}

TEST_F(AudioTest, QuickMergeRightAfterCreationPlaysTheSecondClip) {
  // The second clip, because the time since creation counts as the gap: 1 s is under the limit, so
  // this merge is treated as a follow-up.
  MergeAt({1});
  EXPECT_EQ(MergeIndexes(), (std::vector<int>{1}));
}

// The gap is measured in frames as they run, at any frame rate: exactly 3 s of frames
// restarts the series, one frame less does not.
TEST_F(AudioTest, GapOfExactlyThreeSecondsOfFramesRestartsTheSeries) {
  for (int fps : {60, 50, 30, 144}) {
    // Most of these steps have no exact float value, so a sum of 3 s worth of them can land
    // slightly beside 3; the limit must hold all the same.
    h.step = 1.0f / static_cast<float>(fps);
    h.audio.played.clear();
    h.Frames(fps * 4);  // a pause: the next merge starts a series
    audio->PlayBlockMerge();
    // At 60 fps this is 179 frames, one short of the limit, so the series goes on to clip 1. After
    // 60 more frames comes clip 2, and the full 180 frames lead back to clip 0.
    h.Frames(fps * 3 - 1);
    audio->PlayBlockMerge();
    h.Frames(fps);
    audio->PlayBlockMerge();
    h.Frames(fps * 3);
    audio->PlayBlockMerge();
    EXPECT_EQ(MergeIndexes(), (std::vector<int>{0, 1, 2, 0})) << fps << " fps";
  }
}

TEST_F(AudioTest, SingleMergeClipIsAlwaysPlayed) {
  audio->clipMerges.resize(1);
  // The merges at 0.5, 1 and 5.5 s are quick follow-ups that would move up a clip, but index 0 is
  // the last one there is.
  MergeAt({0.5, 1, 5, 5.5});
  EXPECT_EQ(MergeIndexes(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(AudioTest, EverySoundPlaysItsClip) {
  audio->OnButtonClicked();
  audio->PlayBlockPick();
  audio->PlayBlockDrop();
  audio->PlayBlockBlop();
  audio->PlayReachMaxPower();
  audio->PlayControlShow();
  audio->PlayStarEarned();
  EXPECT_EQ(h.audio.Names(), (std::vector<std::string>{"click", "pick", "drop", "pop", "top",
                                                       "control_show", "star"}));
}

TEST_F(AudioTest, MuteSilencesEverythingAndIsStoredWithoutFlush) {
  audio->Mute(true);
  EXPECT_TRUE(audio->IsMute());
  // The default of -1 tells a value that was never stored from a stored 0.
  EXPECT_EQ(h.prefs().GetInt("MUTE", -1), 1);
  audio->OnButtonClicked();
  audio->PlayBlockMerge();
  audio->PlayBlockDrop();
  EXPECT_TRUE(h.audio.played.empty());
  audio->Mute(false);
  EXPECT_EQ(h.prefs().GetInt("MUTE", -1), 0);
  audio->OnButtonClicked();
  EXPECT_EQ(h.audio.Names(), (std::vector<std::string>{"click"}));
}

TEST(AudioPersistenceTest, StoredMuteIsAppliedOnTheNextRun) {
  LoadContent();
  struct Stored {
    int value;
    bool muted;
  };
  // Just the value 1 means muted; another non-zero number such as 5 does not.
  for (Stored s : {Stored{1, true}, Stored{0, false}, Stored{5, false}}) {
    // Filled before the engine and the manager exist, since the manager applies the stored value
    // when it is built. Declared ahead of the Headless that points to it, it is also destroyed
    // after it.
    MemoryPrefs prefs;
    prefs.SetInt("MUTE", s.value);
    Headless h(1080, 1920, &prefs);
    AudioManager* audio = BuildAudioManager();
    EXPECT_EQ(audio->IsMute(), s.muted) << s.value;
  }
}

TEST(AudioPersistenceTest, FirstManagerSurvivesScenesAndLaterCopiesRemoveThemselves) {
  LoadContent();
  Headless h;
  AudioManager* built = nullptr;
  auto scene = [&] { built = BuildAudioManager(); };
  h.engine().RegisterScene("A", scene);
  h.engine().RegisterScene("B", scene);
  h.engine().LoadSceneNow("A");
  AudioManager* first = built;
  first->Mute(true);
  // Set on the player directly, past Mute(), so the live state and the stored one differ. That is
  // how the checks below tell whether the copy touched the first manager's player.
  first->soundPlayer->mute = false;  // the stored value still says muted
  h.engine().LoadSceneNow("B");
  EXPECT_EQ(built, first);
  EXPECT_EQ(AudioManager::Instance(), first);
  std::vector<AudioManager*> managers;
  h.engine().Root()->GetComponentsInChildren(managers, true);
  // The copy exists until the next frame has run, so both are found here.
  ASSERT_EQ(managers.size(), 2u);
  AudioManager* copy = managers[0] == first ? managers[1] : managers[0];
  // The copy applied the stored setting to its own player only.
  EXPECT_TRUE(copy->IsMute());
  EXPECT_FALSE(first->IsMute());
  h.Frame();
  managers.clear();
  h.engine().Root()->GetComponentsInChildren(managers, true);
  EXPECT_EQ(managers, (std::vector<AudioManager*>{first}));
  double t0 = h.engine().time;
  float c0 = first->currentTime;
  h.RunSeconds(2);
  // The surviving manager's clock must advance at the engine's pace after the scene change, as the
  // merge gaps are measured in time.
  EXPECT_NEAR(first->currentTime - c0, h.engine().time - t0, 1e-4);
}

// ---- Floating effects ----------------------------------------------------------------------

class FxTest : public ::testing::Test {
 protected:
  FxTest() {
    LoadContent();
    fx = BuildFx(nullptr);
    // Looked up once BuildFx has run. The tests compare its free counts to see whether an effect
    // gave its object back.
    pool = ObjectPool::Find("fxpool");
  }
  Headless h;
  FXManager* fx = nullptr;
  ObjectPool* pool = nullptr;
};

TEST_F(FxTest, ScorePopupRisesFadesAndReturnsOpaque) {
  ASSERT_EQ(FXManager::Instance(), fx);
  ASSERT_EQ(fx->fxpool, pool);
  size_t freeBefore = pool->FreeCount("score");
  fx->PlayFXScore({1, 2, 0}, 120);
  EXPECT_TRUE(h.ShowsText("+ 120"));
  std::vector<WorldText*> labels;
  pool->node()->GetComponentsInChildren(labels);
  WorldText* label = nullptr;
  for (WorldText* t : labels)
    if (t->text == "+ 120" && !label) label = t;  // the popup's own text, not its shadow
  ASSERT_NE(label, nullptr);
  Node* popup = label->node();
  h.RunSeconds(0.5);
  EXPECT_FLOAT_EQ(label->color.a, 1);  // the fade waits 0.5 s
  EXPECT_GT(popup->WorldPosition().y, 2.5f);
  // Now 1.4 s in: the fade began at 0.5 s and is nearly over, while the popup has risen straight
  // up.
  h.RunSeconds(0.9);
  EXPECT_LT(label->color.a, 0.3f);
  EXPECT_EQ(popup->WorldPosition().x, 1);
  h.RunSeconds(0.1 + 1e-3);
  EXPECT_FLOAT_EQ(popup->WorldPosition().y, 3.5f);
  // The popup goes back to the pool and is not destroyed, so the label pointer stays valid and can
  // be checked again below. Its colour has to be restored, or the next score would start out
  // invisible.
  EXPECT_EQ(pool->FreeCount("score"), freeBefore);
  EXPECT_EQ(label->color, Color(1, 1, 1, 1));
  EXPECT_FALSE(h.ShowsText("+ 120"));

  fx->PlayFXScore({0, 0, 0}, 0);
  EXPECT_TRUE(h.ShowsText("+ 0"));
  EXPECT_EQ(label->text, "+ 0");  // the same popup, fully visible again
  EXPECT_EQ(label->color, Color(1, 1, 1, 1));
}

TEST_F(FxTest, PopupsRunSideBySide) {
  fx->PlayFXScore({0, 0, 0}, 4);
  h.RunSeconds(0.75);
  fx->PlayFXScore({1, 0, 0}, 36);
  // The first popup is now 1.55 s old and past its 1.5 s life, the second just 0.8 s old. Each
  // runs on its own clock.
  h.RunSeconds(0.8);
  EXPECT_FALSE(h.ShowsText("+ 4"));
  EXPECT_TRUE(h.ShowsText("+ 36"));
  h.RunSeconds(0.8);
  EXPECT_FALSE(h.ShowsText("+ 36"));
}

TEST_F(FxTest, PopupsOfOneChainStackUpwards) {
  auto popupShowing = [this](const std::string& text) -> Node* {
    std::vector<WorldText*> labels;
    pool->node()->GetComponentsInChildren(labels);
    for (WorldText* t : labels)
      if (t->text == text) return t->node();  // the popup's own text comes before its shadow
    return nullptr;
  };
  fx->PlayFXScore({0, 0, 0}, 4);
  h.RunSeconds(0.3);
  // Asked for at the same spot 0.3 s later, while the first is still rising, so it must be placed
  // at least stackStep above it to keep both readable.
  fx->PlayFXScore({0, 0, 0}, 15);
  Node* first = popupShowing("+ 4");
  Node* second = popupShowing("+ 15");
  ASSERT_TRUE(first && second);
  EXPECT_GE(second->WorldPosition().y, first->WorldPosition().y + fx->stackStep - 1e-4f);
  h.RunSeconds(0.7);
  EXPECT_GE(second->WorldPosition().y - first->WorldPosition().y, fx->stackStep - 1e-3f);
  // Elsewhere, or after a pause, a popup starts where it is asked to.
  fx->PlayFXScore({2, 0, 0}, 7);
  EXPECT_FLOAT_EQ(popupShowing("+ 7")->WorldPosition().y, 0);
  // Outlasts the popups shown so far, so there is nothing left at the origin to stack on.
  h.RunSeconds(1.5);
  fx->PlayFXScore({0, 0, 0}, 9);
  EXPECT_FLOAT_EQ(popupShowing("+ 9")->WorldPosition().y, 0);
}

TEST_F(FxTest, ChainCalloutCountsUpAndGoes) {
  fx->PlayFXChain({0, 0, 0}, 3);
  h.RunSeconds(0.3);
  EXPECT_TRUE(h.ShowsText("Chain x3"));
  fx->PlayFXChain({0, 0, 0}, 4);
  // A single callout is shown, with its new count replacing the old one within a frame.
  h.Frame();
  EXPECT_FALSE(h.ShowsText("Chain x3"));
  EXPECT_TRUE(h.ShowsText("Chain x4"));
  h.RunSeconds(1.0);
  EXPECT_TRUE(h.ShowsText("Chain x4"));  // held for a second after the last step
  h.RunSeconds(0.5);
  EXPECT_FALSE(h.ShowsText("Chain x4"));
  fx->PlayFXChain({0, 0, 0}, 3);
  h.RunSeconds(0.3);
  EXPECT_TRUE(h.ShowsText("Chain x3"));  // the callout came back to the pool
}

// ---- Floating points under the HUD's band -------------------------------------------------

// The fixture's camera: 1080 x 1920 pixels, 5 units half height (192 pixels a unit), so a band
// whose lower edge is 384 pixels below the screen's top ends at world y 3.
constexpr float kBandBottomPixels = 1920 - 384;
constexpr float kBandWorldY = 3;

class FxBandTest : public FxTest {
 protected:
  FxBandTest() {
    fx->hudBandBottom = [] { return kBandBottomPixels; };
  }
  // The popup showing `text` (its own label, not its shadow), or none.
  Node* Popup(const std::string& text) const {
    std::vector<WorldText*> labels;
    pool->node()->GetComponentsInChildren(labels);
    for (WorldText* t : labels)
      if (t->text == text && t->node()->Parent() == pool->node()) return t->node();
    return nullptr;
  }
  float FontSize(Node* popup) const { return popup->GetComponent<WorldText>()->fontSize; }
};

struct RiseCase {
  const char* name;
  float startY;
  float endY;  // where it ends up; NAN: just under the band
};
void PrintTo(const RiseCase& c, std::ostream* os) { *os << c.name; }

class PopupRiseTest : public FxBandTest, public ::testing::WithParamInterface<RiseCase> {};

// A popup rises 1.5 as it always has, unless that would take it into the band: then it stops
// just under it, and one that starts there already does not rise at all.
TEST_P(PopupRiseTest, PopupsStopUnderTheBand) {
  const RiseCase& c = GetParam();
  fx->PlayFXScore({0.5f, c.startY, 0}, 112);
  Node* popup = Popup("+ 112");
  ASSERT_NE(popup, nullptr);
  float half = FontSize(popup) / 2;
  float highest = -100;
  for (int i = 0; i < 88; ++i) {  // nearly the popup's 1.5 s
    h.Frame();
    float y = popup->WorldPosition().y;
    highest = std::max(highest, y);
    EXPECT_FLOAT_EQ(popup->WorldPosition().x, 0.5f);
    if (c.startY + half < kBandWorldY) {
      EXPECT_LE(y + half, kBandWorldY + 1e-4f) << "frame " << i;
    }
  }
  if (std::isnan(c.endY)) {
    EXPECT_GT(highest + half, kBandWorldY - half) << "it stops well short of the band";
    EXPECT_NEAR(popup->WorldPosition().y, highest, 1e-5f) << "it came back down";
  } else {
    EXPECT_NEAR(highest, c.endY, 0.01f);
  }
  h.RunSeconds(0.2);
  EXPECT_FALSE(h.ShowsText("+ 112"));
  EXPECT_EQ(pool->FreeCount("score"), 12u);
}

INSTANTIATE_TEST_SUITE_P(
    Band, PopupRiseTest,
    ::testing::Values(RiseCase{"FarBelowRisesAllTheWay", -1, 0.5f},
                      RiseCase{"JustBelowStopsUnderTheBand", 1.5f, NAN},
                      RiseCase{"RightUnderTheBandStaysPut", 2.7f, 2.7f},
                      RiseCase{"InsideTheBandStaysPut", 3.5f, 3.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// The points of a chain stack upwards; under the band the newest arrival takes the place and
// the popups it lands on fade at once, so that the points there always read one at a time.
// A popup that does not cover it is left alone.
TEST_F(FxBandTest, PopupsWaitingUnderTheBandGiveWayToTheNext) {
  fx->PlayFXScore({3, 1.8f, 0}, 9);  // far to the side
  fx->PlayFXScore({0, 1.8f, 0}, 4);
  h.RunSeconds(0.6);
  Node* first = Popup("+ 4");
  Node* aside = Popup("+ 9");
  ASSERT_TRUE(first && aside);
  float parked = first->WorldPosition().y;
  EXPECT_LE(parked + FontSize(first) / 2, kBandWorldY);
  fx->PlayFXScore({0, 1.8f, 0}, 15);  // stacked above the first: already at the band
  Node* second = Popup("+ 15");
  ASSERT_NE(second, nullptr);
  EXPECT_NEAR(second->WorldPosition().y, parked, 1e-4f);
  h.RunSeconds(0.2);
  EXPECT_FALSE(h.ShowsText("+ 4"));
  EXPECT_TRUE(h.ShowsText("+ 15"));
  EXPECT_TRUE(h.ShowsText("+ 9"));
  EXPECT_EQ(second->GetComponent<WorldText>()->color.a, 1);
  h.RunSeconds(1.5);
  EXPECT_EQ(pool->FreeCount("score"), 12u);
  // A popup taken again after giving way is whole again.
  fx->PlayFXScore({0, -2, 0}, 7);
  Node* again = Popup("+ 7");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetComponent<WorldText>()->color, Color(1, 1, 1, 1));
}

// Popups rise from where their blocks are: an earlier one from lower down may reach the band
// after a later one has stopped there. The later points stay.
TEST_F(FxBandTest, LaterPointsStayWhenEarlierOnesArriveUnderThem) {
  fx->PlayFXScore({0, 1.5f, 0}, 201684);
  h.RunSeconds(0.3);
  fx->PlayFXScore({0, 2.7f, 0}, 3456);  // right under the band: stopped from the start
  h.RunSeconds(0.8);  // the first has arrived under it
  EXPECT_TRUE(h.ShowsText("+ 3456"));
  EXPECT_FALSE(h.ShowsText("+ 201684"));
  Node* later = Popup("+ 3456");
  ASSERT_NE(later, nullptr);
  EXPECT_GT(later->GetComponent<WorldText>()->color.a, 0.4f);  // fading as usual, no faster
}

// ---- The blast -------------------------------------------------------------------------------

TEST_F(FxTest, BlastBurstsOutwardAndGivesEveryPieceBack) {
  const char* pieces[] = {"blast_ring", "blast_flash", "blast_spark", "blast_shard"};
  size_t freeBefore[4];
  for (int k = 0; k < 4; ++k) freeBefore[k] = pool->FreeCount(pieces[k]);
  size_t children = pool->node()->ChildCount();
  Vec3 at{1, -1, 0};
  fx->PlayFXBlast(at);
  for (int k = 0; k < 4; ++k) EXPECT_LT(pool->FreeCount(pieces[k]), freeBefore[k]) << pieces[k];
  std::vector<SpriteRenderer*> sprites;
  float largest = 0;
  auto out = [&] {
    sprites.clear();
    pool->node()->GetComponentsInChildren(sprites);  // the active ones
    float farthest = 0;
    for (SpriteRenderer* s : sprites) {
      farthest = std::max(farthest, Vec3::Distance(s->node()->WorldPosition(), at));
      largest = std::max(largest, s->node()->localScale.x);
    }
    return farthest;
  };
  EXPECT_LT(out(), 1e-4f);  // all start where the 12 stood
  h.RunSeconds(0.2);
  EXPECT_GT(out(), 0.8f);  // and fly off
  for (int i = 0; i < 10; ++i) {
    h.Frame();
    out();
  }
  EXPECT_LE(largest, 1.0f);
  h.RunSeconds(FXManager::kBlastSeconds - 0.2 + 0.02);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(pool->FreeCount(pieces[k]), freeBefore[k]) << pieces[k];
  EXPECT_EQ(pool->node()->ChildCount(), children);
  // Each back at the size it is made at, never drawn larger than that.
  for (size_t i = 0; i < pool->node()->ChildCount(); ++i)
    EXPECT_EQ(pool->node()->Child(i)->localScale, Vec3(1, 1, 1));
}

// A burst takes only what the pool has free: three at once make no new object, and the
// third is smaller.
TEST_F(FxTest, BlastsBeyondThePoolMakeNoObject) {
  size_t children = pool->node()->ChildCount();
  fx->PlayFXBlast({0, 0, 0});
  fx->PlayFXBlast({0, 0, 0});
  fx->PlayFXBlast({0, 0, 0});
  EXPECT_EQ(pool->node()->ChildCount(), children);
  EXPECT_EQ(pool->FreeCount("blast_spark"), 0u);
  h.RunSeconds(1);
  EXPECT_EQ(pool->FreeCount("blast_spark"), 20u);
}

TEST_F(FxTest, ShakeStaysWithinItsReachAndEndsWhereItStarted) {
  Node* board = Node::Create("board");
  const Vec3 home{1, 2, 0};
  board->localPosition = home;
  float farthest = 0;
  auto run = [&](double seconds) {
    double end = h.engine().time + seconds;
    while (h.engine().time < end - 1e-6) {
      h.Frame();
      farthest = std::max(farthest, Vec3::Distance(board->localPosition, home));
    }
  };
  fx->PlayFXShake(board, 0.1f, 0.25f);
  run(0.1);
  EXPECT_GT(farthest, 0.05f);
  // A second jolt while the first runs shakes about the same place.
  fx->PlayFXShake(board, 0.1f, 0.25f);
  run(0.25 + 0.02);
  EXPECT_LE(farthest, 0.1f + 1e-6f);
  EXPECT_EQ(board->localPosition, home);
  run(0.5);
  EXPECT_EQ(board->localPosition, home);
}

struct TokenCase {
  const char* name;
  Vec3 to;         // from a start of (0, 0, 0)
  double arrival;  // seconds
};

// FxTest derives from the plain Test class, so the parameter interface is added here for TEST_P to
// work.
class TokenTest : public FxTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenTest, TurnIsAddedWhenTheTokenArrives) {
  const TokenCase& c = GetParam();
  int added = 0;
  fx->PlayFXPassTurn({0, 0, 0}, c.to, [&] { ++added; });
  double start = h.engine().time;
  // Negative until the action has run, so that the first arrival time is kept.
  double at = -1;
  ASSERT_TRUE(h.RunUntil([&] {
    if (added && at < 0) at = h.engine().time - start;
    return added > 0;
  }));
  // The arrival is noticed at the end of a frame, hence a tolerance of one and a half frames.
  EXPECT_NEAR(at, c.arrival, 1.5 / 60);
  EXPECT_EQ(pool->FreeCount("token"), 3u);
  h.RunSeconds(1);
  EXPECT_EQ(added, 1);
}

// The token starts 0.2 to the right, rises by 1 in 0.5 s, waits 0.2 s and then flies at 0.06 s a
// unit. From (0.2, 1) to (3.2, 5) is 3 across and 4 up, so 5 units and 0.7 + 0.3 = 1 s in all.
INSTANTIATE_TEST_SUITE_P(Flights, TokenTest,
                         ::testing::Values(TokenCase{"ZeroLength", {0.2f, 1, 0}, 0.7},
                                           TokenCase{"TenUnits", {0.2f, -9, 0}, 0.7 + 10 * 0.06},
                                           TokenCase{"Diagonal", {3.2f, 5, 0}, 0.7 + 5 * 0.06}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FxTest, TokenRisesFromBesideTheMergeAndMayHaveNoAction) {
  fx->PlayFXPassTurn({1, 1, 0}, {0, 0, 0}, nullptr);
  std::vector<SpriteRenderer*> tokens;
  pool->node()->GetComponentsInChildren(tokens);
  ASSERT_EQ(tokens.size(), 1u);
  Node* token = tokens[0]->node();
  EXPECT_EQ(token->WorldPosition(), Vec3(1.2f, 1, 0));
  h.Frames(30);  // the 0.5 s rise
  EXPECT_FLOAT_EQ(token->WorldPosition().y, 2);
  EXPECT_FLOAT_EQ(token->WorldPosition().x, 1.2f);
  h.Frames(12);  // the 0.2 s pause before the flight
  EXPECT_FLOAT_EQ(token->WorldPosition().y, 2);
  h.Frames(2);
  EXPECT_LT(token->WorldPosition().y, 2);
  h.RunSeconds(2);
  // The token returns to the pool even when there is no action to call on arrival.
  EXPECT_EQ(pool->FreeCount("token"), 3u);
}

}  // namespace
