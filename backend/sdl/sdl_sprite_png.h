// Rasterises a sprite on its own (supersampled, transparent background) and writes it as a
// PNG: the build draws the desktop icons this way. No SDL types appear here.
#pragma once
#include <string>

#include "platform/graphics.h"

// `def` scaled to `width` x `height` pixels. False (with the reason in `error`) when the
// image cannot be made or written.
bool WriteSpritePng(const SpriteDef& def, int width, int height, const std::string& path,
                    std::string* error = nullptr);
