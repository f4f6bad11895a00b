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
  std::vector<ClipId> clipMerges;

  void OnButtonClicked() override;
  void PlayBlockPick();
  void PlayBlockDrop();
  void PlayBlockBlop();
  void PlayBlockMerge();
  void PlayReachMaxPower();
  void PlayControlShow();
  void Mute(bool value);
  bool IsMute() const;

  // The merge series state (seconds since the manager started, last merge, last index).
  float prevTime = 0;
  float currentTime = 0;
  int mergeClipIndex = 0;

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Play(ClipId clip);
};
