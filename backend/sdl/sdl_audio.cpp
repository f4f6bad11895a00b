#include "backend/sdl/sdl_audio.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/log.h"

MixerAudioOut::~MixerAudioOut() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  FreeChunks();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudioOut::Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(std::string("No audio device (") + SDL_GetError() + "); the game runs silent");
    return false;
  }
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    Log::Warning(std::string("Couldn't open the audio device (") + Mix_GetError() +
                 "); the game runs silent");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_QuerySpec(&freq_, &format_, &channels_);
  Mix_AllocateChannels(kChannels);
  open_ = true;
  return true;
}

void MixerAudioOut::FreeChunks() {
  for (auto& [id, c] : chunks_)
    if (c.chunk) Mix_FreeChunk(c.chunk);
  chunks_.clear();
}

Mix_Chunk* MixerAudioOut::ChunkFor(ClipId clip) {
  const ClipDef* def = Clips::Get(clip);
  if (!def || def->samples.empty() || def->sampleRate <= 0) return nullptr;
  auto it = chunks_.find(clip);
  if (it != chunks_.end()) {
    // A clip table rebuilt under the same id is converted again.
    if (it->second.def == def && it->second.sampleCount == def->samples.size())
      return it->second.chunk;
    Mix_HaltChannel(-1);
    if (it->second.chunk) Mix_FreeChunk(it->second.chunk);
    chunks_.erase(it);
  }

  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, def->sampleRate, format_,
                        static_cast<Uint8>(channels_), freq_) < 0) {
    Log::Warning("Couldn't convert the sound '" + def->name + "': " + SDL_GetError());
    return nullptr;
  }
  Converted c;
  c.def = def;
  c.sampleCount = def->samples.size();
  size_t srcBytes = def->samples.size() * sizeof(int16_t);
  c.bytes.resize(srcBytes * static_cast<size_t>(std::max(cvt.len_mult, 1)) + 64);
  std::memcpy(c.bytes.data(), def->samples.data(), srcBytes);
  cvt.buf = c.bytes.data();
  cvt.len = static_cast<int>(srcBytes);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
    Log::Warning("Couldn't convert the sound '" + def->name + "': " + SDL_GetError());
    return nullptr;
  }
  size_t outBytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : srcBytes;
  c.bytes.resize(outBytes);
  c.chunk = Mix_QuickLoad_RAW(c.bytes.data(), static_cast<Uint32>(outBytes));
  if (!c.chunk) {
    Log::Warning("Couldn't load the sound '" + def->name + "': " + Mix_GetError());
    return nullptr;
  }
  // The vector's buffer does not move when the entry is moved into the map.
  return chunks_.emplace(clip, std::move(c)).first->second.chunk;
}

void MixerAudioOut::Play(ClipId clip, float volume) {
  if (!open_ || mute) return;
  Mix_Chunk* chunk = ChunkFor(clip);
  if (!chunk) return;
  int channel = Mix_GroupAvailable(-1);
  if (channel < 0) channel = Mix_GroupOldest(-1);
  if (channel < 0) return;
  Mix_HaltChannel(channel);
  Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
  Mix_PlayChannel(channel, chunk, 0);
}
