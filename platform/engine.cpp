/*
 * Runs the frame: Step moves the clock, takes in input, passes clicks to the UI, then drives Start
 * and Update, routines, tweens, queued destroys and a pending scene load, in that order. Destroy
 * and LoadScene only record a request, which Step carries out after the callbacks have run.
 * Components are held through handles that are checked before use, since a callback may remove
 * what a loop is about to visit. DueIn mirrors the conditions of Step and RunRoutines so that a
 * window can sleep between frames; a new kind of per-frame work has to be added to both.
 */
#include "platform/engine.h"

#include <algorithm>
#include <cstring>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/prefs.h"
#include "platform/screen_overlay.h"
#include "platform/ui.h"

namespace {
Engine* g_engine = nullptr;
// Slack for a clock summed from many frame lengths: at a time of 9.9999995 a wake at 10 counts as
// reached.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

// ---- Routine awaitables -----------------------------------------------------------------

void NextFrame::await_suspend(std::coroutine_handle<RoutinePromise> h) const noexcept {
  auto& p = h.promise();
  p.wait = RoutinePromise::Wait::NextFrame;
  // RunRoutines skips a routine whose wait began in the current frame, so one started during
  // Update resumes in the next frame at the earliest.
  p.waitFrame = Engine::Get().frameCount;
}

void Seconds::await_suspend(std::coroutine_handle<RoutinePromise> h) const noexcept {
  auto& p = h.promise();
  p.wait = RoutinePromise::Wait::Seconds;
  p.waitFrame = Engine::Get().frameCount;
  // Counts the frame clock, which stands still behind a modal overlay. A wait of 0 still lasts
  // until the next frame because of waitFrame.
  p.wakeTime = Engine::Get().time + static_cast<double>(seconds);
}

// ---- Engine ----------------------------------------------------------------------------

Engine::Engine() {
  g_engine = this;
  MainThread::Clear();
  root_ = std::make_unique<Node>();
  root_->name = "<root>";
  draw_.reserve(512);
  walk_.reserve(512);
}

Engine::~Engine() {
  // Callbacks run first, while the tree and Engine::Get() still work; leftover coroutine frames
  // are freed next, then the nodes.
  NotifyDestroy(root_.get());
  for (auto& r : routines_)
    if (r.h) r.h.destroy();
  routines_.clear();
  root_.reset();
  tweens.Clear();
  if (g_engine == this) g_engine = nullptr;
}

Engine& Engine::Get() { return *g_engine; }
bool Engine::Exists() { return g_engine != nullptr; }

void Engine::CollectComponents(Node* n, std::vector<Handle<Component>>& out) {
  if (!n->activeSelf_) return;
  for (auto& c : n->components_)
    if (c->live_) out.emplace_back(c.get());
  for (size_t i = n->NextActiveChild(0); i < n->children_.size(); i = n->NextActiveChild(i + 1))
    CollectComponents(n->children_[i].get(), out);
}

void Engine::Step(float dt) {
  if (dt < 0) dt = 0;
  // A stall of 2 seconds counts as 1/3. Overlays get this clamped length even while deltaTime is
  // 0.
  float frameDt = std::min(dt, kMaxDelta);
  // Behind a full-screen overlay the game's clock stands still.
  deltaTime = ScreenOverlay::AnyModal() ? 0 : frameDt;
  time += deltaTime;
  ++frameCount;

  Lines::Clear();  // the overlay shows what this frame draws
  if (preFrame) preFrame();
  Input::BeginFrame();
  if (inputReady) inputReady();
  // Services in front of the scene, then the events other threads handed to the frame loop.
  const auto& overlays = ScreenOverlay::All();
  for (size_t i = 0; i < overlays.size(); ++i) overlays[i]->FrameStart(frameDt);
  MainThread::RunPending();
  // Asked again because FrameStart or a pending event may have opened or closed an overlay since
  // the clock was set.
  if (ScreenOverlay::AnyModal()) {
    // Held behind a full-screen overlay: no input, nothing runs.
    FlushDestroys();
    if (PrefStore* prefs = PrefStore::Current()) prefs->Tick(time);
    Input::SetOverUI(true);
    Input::EndFrame();
    return;
  }
  DispatchUi();

  // The components in tree order, gathered again only when the tree has changed. Nothing in
  // the tree can become ready to start without changing it, so the list is only looked over
  // for Start after it was gathered.
  if (walkVersion_ != Node::TreeVersion() || walk_.empty()) {
    walk_.clear();
    CollectComponents(root_.get(), walk_);
    // Taken before any Start runs: a tree change made in Start or Update makes the versions
    // differ, and the next Step gathers again.
    walkVersion_ = Node::TreeVersion();
    updaters_.clear();
    for (auto& h : walk_)
      if (!h->plainUpdate_) updaters_.push_back(h);
    startPending_ = true;
  }
  if (startPending_) {
    startPending_ = false;
    // Every Start of this pass comes before the first Update; what an earlier Start destroyed is
    // caught by the checks.
    for (auto& h : walk_) {
      Component* c = h.get();
      if (c && !c->started_ && c->live_ && !c->IsDestroying()) {
        c->started_ = true;
        c->Start();
      }
    }
  }
  bool foundPlain = false;
  for (auto& h : updaters_) {
    Component* c = h.get();
    if (c && c->started_ && c->live_ && !c->IsDestroying()) {
      c->Update();
      if (Component* again = h.get(); again && again->plainUpdate_) foundPlain = true;
    }
  }
  // Those that turned out to have no Update of their own are not called again.
  if (foundPlain)
    std::erase_if(updaters_, [](const Handle<Component>& h) {
      const Component* c = h.get();
      return c && c->plainUpdate_;
    });

  RunRoutines();
  tweens.Advance(deltaTime, frameCount);
  FlushDestroys();
  if (!pendingScene_.empty()) {
    std::string name;
    // Emptied before the load, so a LoadScene called by the scene's builder is kept for the next
    // frame.
    name.swap(pendingScene_);
    DoLoadScene(name);
  }
  if (PrefStore* prefs = PrefStore::Current()) prefs->Tick(time);
  Input::EndFrame();
}

double Engine::DueIn() const {
  if (preFrame || !pendingScene_.empty() || !pendingDestroy_.empty()) return 0;
  // New components to start, a scene script's pointer, a drag, a tween: every frame.
  if (walkVersion_ != Node::TreeVersion() || startPending_) return 0;
  if (Input::GetPointer() || Input::QueuedPointerEvents() > 0 || tweens.ActiveCount() > 0 ||
      MainThread::PendingCount() > 0)
    return 0;
  double due = Component::kNotDue;
  for (const ScreenOverlay* o : ScreenOverlay::All()) {
    due = std::min(due, o->DueIn());
    if (due <= 0) return 0;
  }
  for (const RoutineEntry& r : routines_) {
    if (r.cancelled || !r.owner || r.h.done() || r.ScopeEnded()) continue;
    const RoutinePromise& p = r.h.promise();
    if (p.wait != RoutinePromise::Wait::Seconds) return 0;
    // Uses the same slack as RunRoutines: with the clock at 9.5 and a wake at 10 this gives about
    // 0.499999, the point from which the routine counts as due.
    due = std::min(due, p.wakeTime - kTimeEpsilon - time);
    if (due <= 0) return 0;
  }
  for (const Handle<Component>& h : updaters_) {
    const Component* c = h.get();
    if (!c || !c->started_ || !c->live_ || c->IsDestroying() || c->plainUpdate_) continue;
    due = std::min(due, c->UpdateDueIn());
    if (due <= 0) return 0;
  }
  return due;
}

// ---- Routines ----------------------------------------------------------------------------

void Engine::AddRoutine(Component* owner, Routine::Handle_t h, const Scope* scope) {
  // The engine owns the coroutine frame from here on. The handle tells whether the owner still
  // lives; the raw pointer is only compared, never followed.
  RoutineEntry entry{h, Handle<Component>(owner), owner, false, {}, scope != nullptr};
  if (scope) entry.scope = scope->CurrentToken();
  routines_.push_back(std::move(entry));
  // Run at once up to the first wait, as a routine started in the middle of a frame.
  // Finished and cancelled ones are dropped by the next routine phase.
  ResumeRoutine(routines_.size() - 1);
}

// Takes an index because the resumed routine may start others, and growing routines_ would leave a
// reference dangling.
void Engine::ResumeRoutine(size_t index) {
  Routine::Handle_t h = routines_[index].h;
  // None marks a routine that is running now; StopRoutines reads it to avoid freeing a frame in
  // use.
  h.promise().wait = RoutinePromise::Wait::None;
  h.resume();  // may append to routines_
  auto& p = h.promise();
  if (p.error) {
    try {
      std::rethrow_exception(p.error);
    } catch (const std::exception& e) {
      Log::Error(std::string("A routine stopped with an error: ") + e.what());
    } catch (...) {
      Log::Error("A routine stopped with an unknown error");
    }
    p.error = nullptr;
    routines_[index].cancelled = true;
  }
}

void Engine::StopRoutines(const Component* owner) {
  for (auto& r : routines_)
    if (r.ownerRaw == owner) r.cancelled = true;
  // RunRoutines walks by index, so nothing is erased under it; the marked entries are swept when
  // its loop ends.
  if (!runningRoutines_) {
    for (auto it = routines_.begin(); it != routines_.end();) {
      if (it->cancelled && it->ownerRaw == owner) {
        // A routine may stop its own owner while it runs; it is then cleaned up after.
        if (!it->h.done() && it->h.promise().wait == RoutinePromise::Wait::None) {
          ++it;
          continue;
        }
        it->h.destroy();
        it = routines_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void Engine::RunRoutines() {
  runningRoutines_ = true;
  // Routines added during the loop have already run up to their first wait and are left for the
  // next frame.
  size_t count = routines_.size();
  for (size_t i = 0; i < count; ++i) {
    auto& r = routines_[i];
    if (r.cancelled || !r.owner || r.h.done() || r.ScopeEnded()) continue;
    auto& p = r.h.promise();
    if (p.waitFrame >= frameCount) continue;  // began waiting this frame
    bool due = false;
    if (p.wait == RoutinePromise::Wait::NextFrame) due = true;
    if (p.wait == RoutinePromise::Wait::Seconds) due = time + kTimeEpsilon >= p.wakeTime;
    if (due) ResumeRoutine(i);
  }
  runningRoutines_ = false;
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](RoutineEntry& r) {
                                   bool dead =
                                       r.cancelled || !r.owner || r.h.done() || r.ScopeEnded();
                                   // Frees the coroutine frame in the same pass; remove_if calls
                                   // this once for each entry.
                                   if (dead) r.h.destroy();
                                   return dead;
                                 }),
                  routines_.end());
}

// ---- Destroying ------------------------------------------------------------------------

void Engine::Destroy(Object* obj) {
  if (!obj || obj->destroying_) return;
  // The mark makes a second Destroy do nothing; the object itself stays in memory until it is
  // flushed.
  obj->MarkDestroying();
  pendingDestroy_.emplace_back(obj);
}

// Tells a node's components, then its children, without freeing the node. The live_ flag is
// cleared before OnDisable so that it can't run twice, and a component that was never awoken gets
// no OnDestroy.
void Engine::NotifyDestroy(Node* n) {
  n->MarkDestroying();
  for (auto& c : n->components_) {
    c->MarkDestroying();
    StopRoutines(c.get());
    if (c->live_) {
      c->live_ = false;
      c->OnDisable();
    }
    if (c->awoken_) c->OnDestroy();
  }
  // Handles, since a callback may change the child list or free a child.
  std::vector<Handle<Node>> kids;
  for (auto& ch : n->children_) kids.emplace_back(ch.get());
  for (auto& k : kids)
    if (k) NotifyDestroy(k.get());
}

void Engine::DestroyNow(Node* n) {
  Handle<Node> h(n);
  NotifyDestroy(n);
  // A callback may already have freed the node.
  if (!h) return;
  auto self = n->DetachFromParent();
  self.reset();
}

void Engine::FlushDestroys() {
  // Callbacks may call Destroy again, so each batch is moved out and the loop goes on until none
  // is left. An object already freed along with its parent reads as null and is skipped.
  while (!pendingDestroy_.empty()) {
    auto pending = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (auto& h : pending) {
      Object* obj = h.get();
      if (!obj) continue;
      if (auto* n = dynamic_cast<Node*>(obj)) {
        DestroyNow(n);
      } else if (auto* c = dynamic_cast<Component*>(obj)) {
        Node* owner = c->node_;
        StopRoutines(c);
        if (c->live_) {
          c->live_ = false;
          c->OnDisable();
        }
        if (c->awoken_) c->OnDestroy();
        auto& list = owner->components_;
        ++Node::treeVersion_;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [c](const std::unique_ptr<Component>& p) { return p.get() == c; }),
            list.end());
      }
    }
  }
}

// ---- Scenes ------------------------------------------------------------------------------

void Engine::RegisterScene(const std::string& name, std::function<void()> build) {
  scenes_[name] = std::move(build);
}

void Engine::LoadScene(const std::string& name) {
  if (!HasScene(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded: it is not in the game");
    return;
  }
  // Only remembered; if called twice in a frame, the last name wins.
  pendingScene_ = name;
}

void Engine::LoadSceneNow(const std::string& name) {
  if (!HasScene(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded: it is not in the game");
    return;
  }
  DoLoadScene(name);
}

void Engine::AddSceneUnloadListener(Object* owner, std::function<void()> fn) {
  sceneUnloadListeners_.emplace_back(Handle<Object>(owner), std::move(fn));
}

// Unload listeners run while the old objects still exist, then the old roots go, and only then is
// the new scene built. The persistent flag is looked at only on nodes directly under the root.
// Callers must have checked the name, as scenes_[name] would insert an empty function for an
// unknown one.
void Engine::DoLoadScene(const std::string& name) {
  FlushDestroys();
  std::erase_if(sceneUnloadListeners_, [](const auto& l) { return !l.first; });
  auto listeners = sceneUnloadListeners_;  // a listener may add another
  for (auto& [owner, fn] : listeners)
    if (owner && fn) fn();
  std::vector<Handle<Node>> roots;
  for (auto& ch : root_->children_)
    if (!ch->persistent_) roots.emplace_back(ch.get());
  for (auto& r : roots)
    if (r) DestroyNow(r.get());
  // Catches what the OnDestroy callbacks queued, so it doesn't linger into the new scene.
  FlushDestroys();
  pressedControl_.reset();
  activeScene_ = name;
  ++sceneLoads_;
  // Each scene starts on the default backdrop; one that wants its own sets it (the map's
  // grass would otherwise stay behind the board of the game played from it).
  camera.background = Camera{}.background;
  scenes_[name]();
}

// ---- Application events -----------------------------------------------------------------

void Engine::NotifyApplicationPause(bool paused) {
  std::vector<Handle<Component>> all;
  CollectComponents(root_.get(), all);
  for (auto& h : all)
    if (h) h->OnApplicationPause(paused);
  // After the handlers, so that preferences they set are included in the flush.
  if (paused)
    if (PrefStore* prefs = PrefStore::Current()) prefs->Flush();
}

void Engine::NotifyApplicationQuit() {
  std::vector<Handle<Component>> all;
  CollectComponents(root_.get(), all);
  for (auto& h : all)
    if (h) h->OnApplicationQuit();
  if (PrefStore* prefs = PrefStore::Current()) prefs->Flush();
}
