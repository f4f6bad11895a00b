// Small builders for UI scene data: canvases, plain nodes, images, text labels, the game's
// buttons (ButtonX with its pop and click sound, bound to OnClicked) and the dimming backdrop.
#pragma once
#include <string>

#include "platform/math.h"
#include "platform/ui.h"

class ButtonX;
class AudioButton;

namespace ui_kit {

// Anchors: where a node sits in its parent's rectangle.
inline constexpr Vec2 kTop{0.5f, 1.0f};
inline constexpr Vec2 kTopLeft{0.0f, 1.0f};
inline constexpr Vec2 kTopRight{1.0f, 1.0f};
inline constexpr Vec2 kBottom{0.5f, 0.0f};
inline constexpr Vec2 kBottomLeft{0.0f, 0.0f};
inline constexpr Vec2 kBottomRight{1.0f, 0.0f};

inline constexpr Color kInk = Color::Hex(0x434a5a);      // text on the light panel card
inline constexpr Color kInkSoft = Color::Hex(0x7d8494);  // captions on the card
inline constexpr Color kDim = Color::Hex(0x0b0f18, 0.72f);

// A root node with a Canvas drawn at `sortingOrder`.
Node* MakeCanvas(const std::string& name, int sortingOrder);
Node* MakeNode(const std::string& name, Node* parent, Vec2 anchor, Vec2 pos, Vec2 size);
// An Image of a named sprite ("" = plain rectangle); raycastTarget off unless `blocks`.
Image* MakeImage(const std::string& name, Node* parent, const std::string& sprite, Vec2 pos,
                 Vec2 size, Color color = Color::White(), bool blocks = false,
                 Vec2 anchor = {0.5f, 0.5f});
Text* MakeText(const std::string& name, Node* parent, const std::string& text, float fontSize,
               Vec2 pos, Vec2 size, Color color = kInk, TextAlign align = TextAlign::Center,
               Vec2 anchor = {0.5f, 0.5f});

struct ButtonLook {
  std::string sprite;  // e.g. "btn_pill_green"
  std::string icon;    // "" = none
  std::string label;   // "" = none
  float iconSize = 96;
  float fontSize = 60;
};
// A ButtonX (or AudioButton) with ButtonEffect and ButtonSound, its onClick bound to
// OnClicked. With both an icon and a label the icon sits left of the label.
ButtonX* MakeButton(const std::string& name, Node* parent, const ButtonLook& look, Vec2 pos,
                    Vec2 size, Vec2 anchor = {0.5f, 0.5f});
AudioButton* MakeAudioButton(const std::string& name, Node* parent, Vec2 pos, Vec2 size,
                             Vec2 anchor = {0.5f, 0.5f});
// A full-screen translucent dark image that also takes the clicks meant for what is behind.
Node* MakeDim(Node* parent, Color color = kDim);
// A node that spans its parent (the whole canvas under a canvas), at most `maxWidth` canvas
// units wide when that is set: the root of a layout whose controls keep to the edges.
Node* MakeFill(const std::string& name, Node* parent, float maxWidth = 0);
// Makes `node` a backdrop: stretched across its parent's width (and height when `both`),
// running on under the safe-area insets to the screen's edges.
Node* Backdrop(Node* node, bool both = true);

}  // namespace ui_kit
