#pragma once
// PNG decoding into textures, with the size checked before any pixel memory
// is taken, so that a hostile file cannot make the game allocate gigabytes.

#include <memory>
#include <string>
#include <string_view>

#include "engine/ui/ui.h"

namespace engine {

struct ImageLimits {
    int maxSide = 4096;  // pixels, either side
};

/// Decodes a PNG held in memory. Returns nullptr with a reason when the data
/// is not a PNG, is damaged, or declares a side above the limit.
std::shared_ptr<Texture> decodePng(std::string_view bytes, std::string& error, ImageLimits limits = {});

/// Encodes a texture as PNG (8-bit RGBA); empty with a reason when it cannot.
std::string encodePng(const Texture& texture, std::string& error);

}  // namespace engine
