/*
 * Each click looks the helper up afresh, so a click made while there is no instance is simply
 * ignored.
 */
#include "shell/zorvik_menu.h"

#include "shell/zorvik_helper.h"

namespace Zorvek {

void ZorvikMenu::btRate_clicked() {
  if (ZorvikHelper* helper = ZorvikHelper::Instance()) helper->Rate();
}

void ZorvikMenu::btLike_clicked() {
  if (ZorvikHelper* helper = ZorvikHelper::Instance()) helper->Like();
}

void ZorvikMenu::btMoreGames_clicked() {
  if (ZorvikHelper* helper = ZorvikHelper::Instance()) helper->MoreGames();
}

}  // namespace Zorvek
