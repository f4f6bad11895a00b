// The headless backend: a fixed frame clock, scripted pointer and key input, and a
// record of what would be drawn and heard. Every scene test boots one of these.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/system.h"

// Records the clips played by name; it never asks for their samples, so it synthesises none.
class RecordingAudioOut : public AudioOut {
 public:
  void Play(ClipId clip, float volume) override;
  struct Played {
    ClipId clip;
    std::string name;
    uint64_t frame;
    double time;
  };
  std::vector<Played> played;
  std::vector<std::string> Names() const;
};

class Headless {
 public:
  // A screen of width x height pixels; services in memory unless given.
  explicit Headless(int width = 1080, int height = 1920, PrefStore* prefs = nullptr,
                    ResourceStore* resources = nullptr);
  ~Headless();
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  float step = 1.0f / 60.0f;

  void Frame();
  void Frames(int n);
  // Runs frames until `seconds` of game time have passed.
  void RunSeconds(double seconds);
  // Runs frames until cond() is true (checked after each frame); false if maxFrames ran out.
  bool RunUntil(const std::function<bool()>& cond, int maxFrames = 60 * 60);

  // Pointer input at a screen point (pixels, origin bottom-left) or a world point; the
  // event takes effect in the next frame.
  void Press(Vec2 screen);
  void Move(Vec2 screen);
  void Release(Vec2 screen);
  void PressWorld(Vec3 world);
  void MoveWorld(Vec3 world);
  void ReleaseWorld(Vec3 world);
  Vec2 WorldToScreen(Vec3 world) const;
  // Press and release over the centre of a UI node, a frame apart.
  void Click(const Node* uiNode);
  void KeyPress(Key key, bool control = false);
  void Type(const std::string& text);

  // The draw list of the current state.
  const std::vector<DrawCmd>& Draw();
  // True when some drawn text equals `text`.
  bool ShowsText(const std::string& text);

  Engine& engine() { return *engine_; }
  PrefStore& prefs() { return *prefs_; }
  MemoryResources& memoryResources() { return memResources_; }
  RecordingAudioOut audio;
  RecordingSystemServices system;
  Random random{12345};
  MemoryLogSink log;

 private:
  MemoryPrefs memPrefs_;
  MemoryResources memResources_;
  PrefStore* prefs_;
  ResourceStore* resources_;
  std::unique_ptr<Engine> engine_;
};
