#include "ui/panel_quit.h"

#include "effects/audio_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "ui/gui_main.h"

void PanelQuit::Awake() {
  GUIPanel::Awake();
  SetButtonListenerAt(0, Bind(this, [this](ButtonX*) { Stay(); }));
  SetButtonListenerAt(1, Bind(this, [this](ButtonX*) { Quit(); }));
  SetButtonSoundListener(AudioManager::Instance());
}

void PanelQuit::Stay() { Show(false, nullptr, 0); }

void PanelQuit::Quit() { Engine::Get().Quit(); }

void PanelQuit::Update() {
  if (!Input::GetKeyDown(Key::Escape) || animating) return;
  if (IsOpen()) {
    if (ButtonX* stay = GetButtonAt(0)) stay->OnClicked();
    return;
  }
  // Only over the menu at rest: not while its panel comes in or goes to the level map.
  GUIMain* main = GUIMain::Instance();
  PanelMain* menu = main ? main->mainPanel : nullptr;
  if (menu && menu->IsOpen() && !menu->Animating()) Show(true, nullptr, 0);
}
