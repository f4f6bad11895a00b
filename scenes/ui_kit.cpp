/*
 * Turns names, positions and looks into UI nodes with their components attached. MakeNode sets a
 * node's place and size, and the image and text builders add their component on top of it.
 * MakeButton and MakeAudioButton share the template BuildButton, which stacks image, button,
 * effect and sound on one node and hangs the icon and label below it. Sprites are looked up by
 * name while building, so the sprite content must be loaded beforehand.
 */
#include "scenes/ui_kit.h"

#include "platform/graphics.h"
#include "platform/log.h"
#include "ui/audio_button.h"
#include "ui/button_x.h"

namespace ui_kit {

namespace {
SpriteId SpriteNamed(const std::string& name) {
  // An empty name asks for a plain rectangle, as MakeDim does, so it must not log a warning.
  if (name.empty()) return kNoSprite;
  SpriteId id = Sprites::Find(name);
  // A missing sprite is logged and the node is still built, with kNoSprite.
  if (id == kNoSprite) Log::Warning("UI sprite not found: " + name);
  return id;
}

template <class T>
T* BuildButton(const std::string& name, Node* parent, const ButtonLook& look, Vec2 pos, Vec2 size,
               Vec2 anchor) {
  Node* n = MakeNode(name, parent, anchor, pos, size);
  auto* image = n->AddComponent<Image>();
  image->sprite = SpriteNamed(look.sprite);
  T* button = n->AddComponent<T>();
  n->AddComponent<ButtonEffect>();
  n->AddComponent<ButtonSound>();
  button->onClick.Add([button] { button->OnClicked(); });
  bool both = !look.icon.empty() && !look.label.empty();
  if (!look.icon.empty()) {
    // The icon's left edge lies 40 units inside the button: for width 520 and icon size 92, x is
    // -260 + 40 + 46 = -174. A lone icon is centred.
    float x = both ? -size.x / 2 + 40 + look.iconSize / 2 : 0;
    MakeImage("Icon", n, look.icon, {x, 4}, {look.iconSize, look.iconSize});
  }
  if (!look.label.empty()) {
    // With an icon the label takes the room from the icon to 40 units before the right edge: for
    // width 520 and icon size 92, left is 132 and right 40, so it is centred at 46 and 348 wide.
    float left = both ? 40 + look.iconSize : 30;
    float right = both ? 40 : 30;
    MakeText("Label", n, look.label, look.fontSize, {(left - right) / 2, 4},
             {size.x - left - right, size.y * 0.6f}, Color::White());
  }
  return button;
}
}  // namespace

Node* MakeCanvas(const std::string& name, int sortingOrder) {
  Node* n = Node::Create(name);
  n->AddComponent<Canvas>()->sortingOrder = sortingOrder;
  n->ui.size = {Canvas::kReferenceWidth, Canvas::kReferenceHeight};
  return n;
}

Node* MakeNode(const std::string& name, Node* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  Node* n = Node::Create(name, parent);
  n->ui.anchor = anchor;
  n->ui.size = size;
  n->localPosition = {pos.x, pos.y, 0};
  return n;
}

Image* MakeImage(const std::string& name, Node* parent, const std::string& sprite, Vec2 pos,
                 Vec2 size, Color color, bool blocks, Vec2 anchor) {
  Node* n = MakeNode(name, parent, anchor, pos, size);
  auto* image = n->AddComponent<Image>();
  image->sprite = SpriteNamed(sprite);
  image->color = color;
  image->raycastTarget = blocks;
  return image;
}

Text* MakeText(const std::string& name, Node* parent, const std::string& text, float fontSize,
               Vec2 pos, Vec2 size, Color color, TextAlign align, Vec2 anchor) {
  Node* n = MakeNode(name, parent, anchor, pos, size);
  auto* label = n->AddComponent<Text>();
  label->text = text;
  label->fontSize = fontSize;
  label->color = color;
  label->align = align;
  label->bestFit = true;
  return label;
}

ButtonX* MakeButton(const std::string& name, Node* parent, const ButtonLook& look, Vec2 pos,
                    Vec2 size, Vec2 anchor) {
  return BuildButton<ButtonX>(name, parent, look, pos, size, anchor);
}

AudioButton* MakeAudioButton(const std::string& name, Node* parent, Vec2 pos, Vec2 size,
                             Vec2 anchor) {
  ButtonLook look{"btn_round_blue", "icon_sound_on", "", 96, 60};
  auto* button = BuildButton<AudioButton>(name, parent, look, pos, size, anchor);
  // FindChild depends on the name "Icon" that BuildButton gives the child, and on the look above
  // having an icon.
  button->icon = button->node()->FindChild("Icon");
  button->iconOn = Sprites::Find("icon_sound_on");
  button->iconOff = Sprites::Find("icon_sound_off");
  return button;
}

Node* MakeDim(Node* parent, Color color) {
  return Backdrop(MakeImage("Dim", parent, "", {0, 0}, {4000, 4000}, color, true)->node());
}

Node* MakeFill(const std::string& name, Node* parent, float maxWidth) {
  Node* n = MakeNode(name, parent, {0.5f, 0.5f}, {0, 0},
                     {Canvas::kReferenceWidth, Canvas::kReferenceHeight});
  n->ui.fillWidth = n->ui.fillHeight = true;
  n->ui.maxWidth = maxWidth;
  return n;
}

Node* Backdrop(Node* node, bool both) {
  node->ui.fillWidth = true;
  node->ui.fillHeight = both;
  node->ui.bleed = true;
  return node;
}

}  // namespace ui_kit
