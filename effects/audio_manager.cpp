#include "effects/audio_manager.h"

#include "game/data_utils.h"
#include "platform/prefs.h"

void AudioManager::Awake() {
  if (!soundPlayer) soundPlayer = GetComponent<SoundPlayer>();
  // The first manager stays for the whole run; a later copy removes itself, but still
  // applies the stored setting to its own player.
  ClaimPersistent(this);
  PrefStore* prefs = PrefStore::Current();
  Mute(prefs && prefs->GetInt(DataUtils::Mute, 0) == 1);
}

void AudioManager::Update() { currentTime += Time::deltaTime(); }

void AudioManager::Play(ClipId clip) {
  if (soundPlayer) soundPlayer->PlayOneShot(clip);
}

void AudioManager::OnButtonClicked() { Play(clipButtonClick); }
void AudioManager::PlayBlockPick() { Play(clipBlockPick); }
void AudioManager::PlayBlockDrop() { Play(clipBlockDrop); }
void AudioManager::PlayBlockBlop() { Play(clipBlockBlop); }
void AudioManager::PlayReachMaxPower() { Play(clipBlockReachMaxPower); }
void AudioManager::PlayControlShow() { Play(clipControlShow); }

void AudioManager::PlayBlockMerge() {
  float gap = currentTime - prevTime;
  prevTime = currentTime;
  int index = 0;
  if (gap < 3) {
    if (mergeClipIndex < static_cast<int>(clipMerges.size()) - 1) ++mergeClipIndex;
    index = mergeClipIndex;
  } else {
    mergeClipIndex = 0;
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
