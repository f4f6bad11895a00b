/*
 * Builds the store page address and opens links through the system services, keeping a single
 * helper alive across scenes.
 */
#include "shell/zorvik_helper.h"

#include "platform/log.h"
#include "platform/system.h"

#ifndef HEXFUSE_STORE_HOST
// Fallback for builds that do not define the host; a value given by the build wins.
#define HEXFUSE_STORE_HOST "https://play.google.com"
#endif

namespace Zorvek {

std::string ZorvikHelper::DefaultStoreHost() { return HEXFUSE_STORE_HOST; }

void ZorvikHelper::Awake() {
  Engine::Get().targetFrameRate = 60;
  ClaimPersistent(this);
}

std::string ZorvikHelper::StorePageAddress() const {
  SystemServices* system = SystemServices::Current();
  // Without system services the id is empty, so the address ends after "id=".
  std::string id = system ? system->packageIdentifier : std::string();
  return storeHost + kStoreDetailsPath + id;
}

void ZorvikHelper::Rate() { OpenURL(StorePageAddress()); }

void ZorvikHelper::Like() { OpenURL(androidLikeUs); }

void ZorvikHelper::MoreGames() {
  OpenURL(androidDefaultMoreGames);
  Log::Info("More Games");
}

void ZorvikHelper::OpenURL(const std::string& url) {
  if (SystemServices* system = SystemServices::Current())
    system->OpenURL(url);
  else
    Log::Warning("No system services to open " + url);
}

}  // namespace Zorvek
