#include "backend/sdl/sdl_audio.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/log.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBufferFrames = 1024;

}  // namespace

ClipMixer::ClipMixer(int rate, int channels, SDL_AudioDeviceID device)
    : rate_(rate), device_(device), voices_(channels) {}

void ClipMixer::Lock() {
  if (device_) SDL_LockAudioDevice(device_);
}

void ClipMixer::Unlock() {
  if (device_) SDL_UnlockAudioDevice(device_);
}

void ClipMixer::StopAll() {
  Lock();
  voices_.StopAll();
  Unlock();
  sources_.clear();
}

const ClipMixer::Source* ClipMixer::SourceFor(ClipId clip) {
  const ClipDef* def = Clips::Get(clip);
  if (!def || def->samples.empty() || def->sampleRate <= 0) return nullptr;
  auto it = sources_.find(clip);
  if (it != sources_.end()) {
    const Source& s = it->second;
    if (s.clipSamples == def->samples.data() && s.clipCount == def->samples.size()) return &s;
    // A clip table rebuilt under the same id is converted again; nothing may still be
    // playing the old samples when they go.
    StopAll();
  }

  Source s;
  s.clipSamples = def->samples.data();
  s.clipCount = def->samples.size();
  if (def->sampleRate == rate_) {
    s.samples = s.clipSamples;
    s.count = s.clipCount;
    return &sources_.emplace(clip, std::move(s)).first->second;
  }
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, def->sampleRate, AUDIO_S16SYS, 1, rate_) < 0) {
    Log::Warning("Couldn't convert the sound '" + def->name + "': " + SDL_GetError());
    return nullptr;
  }
  const size_t srcBytes = s.clipCount * sizeof(int16_t);
  const size_t bufBytes = srcBytes * static_cast<size_t>(std::max(cvt.len_mult, 1));
  s.resampled.resize(bufBytes / sizeof(int16_t) + 1);
  std::memcpy(s.resampled.data(), def->samples.data(), srcBytes);
  cvt.buf = reinterpret_cast<Uint8*>(s.resampled.data());
  cvt.len = static_cast<int>(srcBytes);
  if (SDL_ConvertAudio(&cvt) != 0) {
    Log::Warning("Couldn't convert the sound '" + def->name + "': " + SDL_GetError());
    return nullptr;
  }
  s.resampled.resize(static_cast<size_t>(cvt.len_cvt) / sizeof(int16_t));
  s.resampled.shrink_to_fit();
  if (s.resampled.empty()) return nullptr;
  // The vector's buffer does not move when the entry is moved into the map.
  s.samples = s.resampled.data();
  s.count = s.resampled.size();
  return &sources_.emplace(clip, std::move(s)).first->second;
}

bool ClipMixer::Play(ClipId clip, float volume) {
  const Source* s = SourceFor(clip);
  if (!s) return false;
  Lock();
  voices_.Start(s->samples, s->count, volume);
  Unlock();
  return true;
}

MixerAudioOut::~MixerAudioOut() {
  if (!device_) return;
  // Once closed, the callback has returned for the last time.
  SDL_CloseAudioDevice(device_);
  mixer_.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SDLCALL MixerAudioOut::Callback(void* self, Uint8* stream, int len) {
  ClipMixer& mixer = *static_cast<MixerAudioOut*>(self)->mixer_;
  const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(mixer.voices().channels());
  mixer.Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / frameBytes);
}

bool MixerAudioOut::Open() {
  if (device_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(std::string("No audio device (") + SDL_GetError() + "); the game runs silent");
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = &MixerAudioOut::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL turns our 16-bit stereo into whatever the device takes; a device that runs at
  // another rate gets the clips resampled once instead of every buffer.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) {
    Log::Warning(std::string("Couldn't open the audio device (") + SDL_GetError() +
                 "); the game runs silent");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // The device starts paused: the callback runs only once the mixer is there.
  mixer_ = std::make_unique<ClipMixer>(have.freq, have.channels, device_);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void MixerAudioOut::Play(ClipId clip, float volume) {
  if (!mixer_ || mute) return;
  mixer_->Play(clip, volume);
}

void MixerAudioOut::ReleaseClips() {
  if (mixer_) mixer_->StopAll();
}
