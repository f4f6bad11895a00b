// The store links: rating the game on its store page, the like page and more games. One
// instance lives for the whole run; it also sets the target frame rate.
#pragma once
#include <string>

#include "platform/engine.h"

namespace Zorvek {

class ZorvikHelper : public Component, public SingleInstance<ZorvikHelper> {
 public:
  // The store's web host (scheme and host, no trailing slash) of the app-details page; the
  // build sets it (CMake HEXFUSE_STORE_HOST).
  std::string storeHost = DefaultStoreHost();
  static std::string DefaultStoreHost();
  std::string androidLikeUs;
  std::string androidDefaultMoreGames;
  // Read by other store builds only.
  std::string androidDefaulRateUs, appStoreRateUsID, appStoreLikeUs;

  static constexpr const char* kStoreDetailsPath = "/store/apps/details?id=";

  // Opens the store page of this app.
  void Rate();
  void Like();
  void MoreGames();
  // Cross promotion is not offered.
  void CrossPromotion() {}
  std::string StorePageAddress() const;

 protected:
  void Awake() override;

 private:
  static void OpenURL(const std::string& url);
};

}  // namespace Zorvek
