// The frame loop: one Engine owns the scene tree, the frame clock, the routine and
// tween runners and the scene registry. A backend calls Step(dt) once a frame and,
// when it wants to present, BuildDrawList().
//
// Frame order: scripted input -> queued pointer events -> UI clicks -> Start -> Update -> routines -> tweens -> destroys ->
// scene load -> preference autosave -> per-frame input cleared.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/lifetime.h"
#include "platform/node.h"
#include "platform/routine.h"
#include "platform/tween.h"

// One thing to draw, in screen pixels with the origin at the bottom-left (y up).
struct DrawCmd {
  enum Kind : uint8_t { Sprite, Text, Line };
  Kind kind = Sprite;
  bool ui = false;
  TextAlign align = TextAlign::Center;
  SpriteId sprite = kNoSprite;
  Rect dst;                           // sprite or text box: centre and size in pixels
  Color color;                        // tint, alpha already multiplied by group opacity
  float fill = 1;                     // horizontal fill from the left
  float fontPx = 0;                   // text height in pixels
  float x2 = 0, y2 = 0;               // line end (start is dst.cx, dst.cy)
  const std::string* text = nullptr;  // valid until the next Step
  bool fit = false;                   // shrink text to dst.w
  bool wrap = false;                  // break text's lines at spaces to fit dst.w
  bool fixedSprite = false;           // never stands in for another of its sprite's family
  const std::vector<Vec2>* loopSizes = nullptr;  // the sizes it steps through (SpriteRenderer)
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  static Engine& Get();
  static bool Exists();

  // Runs one frame of `dt` seconds (clamped to 1/3 s).
  void Step(float dt);
  // Asked after a frame: the seconds of the frame clock until a frame has something to do
  // when no input arrives (a routine wakes, a component's Update or an overlay is due), during
  // which frames would run nothing and draw what the last one drew. 0 when the next frame has
  // work (a tween runs, the tree changed, the pointer is held, something waits for the next
  // frame, a component can't tell); Component::kNotDue when nothing is scheduled at all.
  // A window may sleep that long; input must wake it at once.
  double DueIn() const;
  // The draw commands of the current state, world first (sorted), then the line
  // overlay, then the canvases. The vector is reused from frame to frame.
  const std::vector<DrawCmd>& BuildDrawList();
  // A fingerprint of the last draw list; equal fingerprints mean an identical picture.
  uint64_t DrawListHash() const { return drawHash_; }
  // What the current scene may show, for a renderer to prepare while the scene loads: the
  // draw list with inactive nodes included and scales of zero (things about to pop in) taken
  // as one. Reuses its own vector; valid until the next call.
  const std::vector<DrawCmd>& BuildPrepareList();

  // Scene tree
  Node* Root() { return root_.get(); }
  void Destroy(Object* obj);

  // Scenes
  void RegisterScene(const std::string& name, std::function<void()> build);
  bool HasScene(const std::string& name) const { return scenes_.count(name) != 0; }
  // Every registered scene, sorted by name.
  std::vector<std::string> SceneNames() const {
    std::vector<std::string> names;
    for (const auto& [name, build] : scenes_) names.push_back(name);
    return names;
  }
  void LoadScene(const std::string& name);
  // Loads now (for program start and tests): destroys the current scene first.
  void LoadSceneNow(const std::string& name);
  const std::string& ActiveScene() const { return activeScene_; }
  // Scenes loaded so far.
  uint64_t SceneLoads() const { return sceneLoads_; }
  // A scene that built what it shows behind a cover (the map lays its pages out under the
  // loading window) asks for that to be prepared again before the cover goes.
  void RequestPrepare() { ++prepareRequests_; }
  // A renderer prepares what the scene may show when this changes (a scene load or a request).
  uint64_t PrepareSerial() const { return sceneLoads_ + prepareRequests_; }
  // Set by a renderer after each frame it draws: some of what the scene shows, covered or not,
  // is not rasterised yet. A cover waits for it to clear before it fades. Never set headless.
  bool renderPending = false;
  // `fn` runs each time a scene is left, just before its objects are destroyed and the
  // next one is built; it is dropped when `owner` is destroyed.
  void AddSceneUnloadListener(Object* owner, std::function<void()> fn);

  // Application events from the backend.
  void NotifyApplicationPause(bool paused);
  void NotifyApplicationQuit();
  bool quitRequested = false;
  void Quit() { quitRequested = true; }

  // Clock
  double time = 0;          // seconds since start, sum of the clamped frame durations
  float deltaTime = 0;      // duration of the last frame
  uint64_t frameCount = 0;  // frames run so far
  int targetFrameRate = 60;
  static constexpr float kMaxDelta = 1.0f / 3.0f;

  Camera camera;
  TweenRunner tweens;
  // Runs at the start of every frame, before input is handled: a scripted player feeds
  // its pointer events here.
  std::function<void()> preFrame;
  // Runs once the frame's input is in (after preFrame and the queued pointer events): a
  // recorder reads the frame's input here.
  std::function<void()> inputReady;

  // Routines (used by Component)
  // With a scope the routine also stops when that scope ends (see Scope).
  void AddRoutine(Component* owner, Routine::Handle_t h, const Scope* scope = nullptr);
  void StopRoutines(const Component* owner);
  size_t RoutineCount() const { return routines_.size(); }

 private:
  struct RoutineEntry {
    Routine::Handle_t h;
    Handle<Component> owner;
    const Component* ownerRaw;
    bool cancelled = false;
    Scope::Token scope;
    bool scoped = false;
    bool ScopeEnded() const { return scoped && scope.expired(); }
  };
  void ResumeRoutine(size_t index);
  void RunRoutines();
  void DispatchUi();
  void CollectComponents(Node* n, std::vector<Handle<Component>>& out);
  void FlushDestroys();
  void DestroyNow(Node* n);
  void NotifyDestroy(Node* n);
  void DoLoadScene(const std::string& name);

  std::unique_ptr<Node> root_;
  std::vector<Handle<Component>> walk_;
  // The components of walk_ that have an Update of their own (or have not shown yet that
  // they have none).
  std::vector<Handle<Component>> updaters_;
  uint64_t walkVersion_ = ~0ull;
  bool startPending_ = false;  // walk_ was gathered again: some may need their Start
  std::vector<RoutineEntry> routines_;
  bool runningRoutines_ = false;
  std::vector<Handle<Object>> pendingDestroy_;
  std::map<std::string, std::function<void()>> scenes_;
  std::vector<std::pair<Handle<Object>, std::function<void()>>> sceneUnloadListeners_;
  std::string activeScene_;
  std::string pendingScene_;
  std::vector<DrawCmd> draw_;
  std::vector<DrawCmd> prepare_;
  uint64_t sceneLoads_ = 0;
  uint64_t prepareRequests_ = 0;
  uint64_t drawHash_ = 0;
  Handle<Component> pressedControl_;
};

// The frame clock, for game code.
struct Time {
  static float deltaTime() { return Engine::Get().deltaTime; }
  static double time() { return Engine::Get().time; }
  static uint64_t frameCount() { return Engine::Get().frameCount; }
};

// Scene loading, for game code. An unknown name logs an error and changes nothing.
struct SceneManager {
  static void LoadScene(const std::string& name) { Engine::Get().LoadScene(name); }
  static const std::string& ActiveScene() { return Engine::Get().ActiveScene(); }
};

// The single-instance patterns. Call from Awake:
//  - ClaimPersistent: the first instance becomes Instance() and survives scene loads;
//    a later copy destroys its node and returns false.
//  - ClaimScene: this one becomes Instance() (scene-wide objects, replaced per scene).
// Instance() reads empty once the object is gone.
template <class T>
class SingleInstance {
 public:
  static T* Instance() { return instance_.get(); }

 protected:
  static bool ClaimPersistent(T* self) {
    T* cur = instance_.get();
    if (cur && cur != self) {
      ::Destroy(self->node());
      return false;
    }
    instance_ = Handle<T>(self);
    DontDestroyOnLoad(self->node());
    return true;
  }
  static void ClaimScene(T* self) { instance_ = Handle<T>(self); }

 private:
  inline static Handle<T> instance_;
};
