#include "effects/audio_manager.h"

#include "platform/prefs.h"
#include "progress/data_utils.h"

void AudioManager::Awake() {
  if (!soundPlayer) soundPlayer = GetComponent<SoundPlayer>();
  // The first manager stays for the whole run; a later copy removes itself, but still
  // applies the stored setting to its own player.
  ClaimPersistent(this);
  clockStart = Time::time();
  PrefStore* prefs = PrefStore::Current();
  Mute(prefs && prefs->GetInt(DataUtils::Mute, 0) == 1);
  // Every scene has buttons and panels: their sounds are made with the scene, not by the
  // frame of the first click.
  Clips::Prepare(clipButtonClick);
  Clips::Prepare(clipControlShow);
}

// The clock is the engine's own (a sum of frame durations in double precision): adding
// frame durations into a float drifts, and 180 frames at 60 fps came to 2.9999979 s.
double AudioManager::Now() const { return Time::time() - clockStart; }

void AudioManager::Update() { currentTime = Now(); }

void AudioManager::Play(ClipId clip) {
  if (soundPlayer) soundPlayer->PlayOneShot(clip);
}

void AudioManager::OnButtonClicked() { Play(clipButtonClick); }
void AudioManager::PlayBlockPick() { Play(clipBlockPick); }
void AudioManager::PlayBlockDrop() { Play(clipBlockDrop); }
void AudioManager::PlayBlockBlop() { Play(clipBlockBlop); }
void AudioManager::PlayReachMaxPower() { Play(clipBlockReachMaxPower); }
void AudioManager::PlayControlShow() { Play(clipControlShow); }
void AudioManager::PlayStarEarned() { Play(clipStarEarned); }

void AudioManager::PlayBlockMerge() {
  currentTime = Now();
  double gap = currentTime - prevTime;
  prevTime = currentTime;
  int index = 0;
  // A gap of 3 s or more restarts the series; the tolerance is far below one frame.
  if (gap < 3 - 1e-4) {
    if (mergeClipIndex < static_cast<int>(clipMerges.size()) - 1) ++mergeClipIndex;
    index = mergeClipIndex;
  } else {
    mergeClipIndex = 0;
    clockStart = Time::time();
    prevTime = 0;
    currentTime = 0;
    index = 0;
  }
  if (index >= 0 && index < static_cast<int>(clipMerges.size()))
    Play(clipMerges[static_cast<size_t>(index)]);
}

void AudioManager::Mute(bool value) {
  if (soundPlayer) soundPlayer->mute = value;
  if (PrefStore* prefs = PrefStore::Current()) prefs->SetInt(DataUtils::Mute, value ? 1 : 0);
}

bool AudioManager::IsMute() const { return soundPlayer && soundPlayer->mute; }

void AudioManager::PreparePlayClips() {
  for (ClipId clip : {clipBlockPick, clipBlockDrop, clipBlockBlop, clipBlockReachMaxPower,
                      clipStarEarned})
    Clips::Prepare(clip);
  for (ClipId clip : clipMerges) Clips::Prepare(clip);
}
