// The one sound manager of the whole run: plays every game sound as a one-shot on its
// sound player, holds the sound-off switch (stored as "MUTE") and picks the rising
// series of merge sounds while merges follow each other quickly.
#pragma once
#include <vector>

#include "effects/audio_interface.h"
#include "platform/audio.h"
#include "platform/engine.h"

class AudioManager : public Component,
                     public SingleInstance<AudioManager>,
                     public AudioInterface::ButtonClickAudioListener {
 public:
  SoundPlayer* soundPlayer = nullptr;
  ClipId clipButtonClick = kNoClip;
  ClipId clipBlockPick = kNoClip;
  ClipId clipBlockDrop = kNoClip;
  ClipId clipBlockBlop = kNoClip;
  ClipId clipBlockReachMaxPower = kNoClip;
  ClipId clipControlShow = kNoClip;
  ClipId clipStarEarned = kNoClip;
  std::vector<ClipId> clipMerges;

  void OnButtonClicked() override;
  void PlayBlockPick();
  void PlayBlockDrop();
  void PlayBlockBlop();
  void PlayBlockMerge();
  void PlayReachMaxPower();
  void PlayControlShow();
  // A star of the star bar lit.
  void PlayStarEarned();
  void Mute(bool value);
  bool IsMute() const;
  // Synthesises now every clip of play (pick, drop, pop, top, star, the merge series), so
  // that no frame of play pays for a sound's first time: the game scene asks while its
  // loading window is up. The menu and the map never do, and so never hold them. (The
  // click and the panels' sound, which every scene plays, are made when a manager wakes.)
  void PreparePlayClips();

  // The merge series state: seconds since the manager started (or the series last
  // restarted) at the last merge and now, on the engine's clock; the last index.
  double prevTime = 0;
  double currentTime = 0;
  int mergeClipIndex = 0;

 protected:
  void Awake() override;
  void Update() override;
  // Update only keeps currentTime, which Now() gives whenever it is needed.
  double UpdateDueIn() const override { return kNotDue; }

 private:
  void Play(ClipId clip);
  double Now() const;
  double clockStart = 0;
};
