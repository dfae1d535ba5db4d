#pragma once
// PNG reading and writing, for textures and for 8-bit bitmaps, with the size
// checked before any pixel memory is taken, so that a hostile file cannot make
// the game allocate gigabytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/ui.h"

namespace engine {

/// How large an image one use takes. The width and height are read from the
/// PNG's header and checked before any pixel is inflated, so decoding takes
/// no more memory than the pixels the limit allows (4 bytes each, and 16 more
/// for a Texture) and a few rows of working space.
struct ImageLimits {
    int maxSide = 4096;           // pixels, either side
    long long maxPixels = 2048LL * 2048;  // width x height
    /// A promoted game's icon: up to 512 x 512 pixels.
    static ImageLimits icon() { return {4096, 512LL * 512}; }
    /// A texture from the game's data: up to 2048 x 2048 pixels.
    static ImageLimits texture() { return {4096, 2048LL * 2048}; }
};

/// 8-bit RGBA pixels, rows top to bottom.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

/// Decodes a PNG held in memory. Returns nullptr with a reason when the data
/// is not a PNG, is damaged, or declares a size above the limit (the reason
/// then names the limit).
std::shared_ptr<Texture> decodePng(std::string_view bytes, std::string& error, ImageLimits limits = {});

/// Encodes a texture as PNG (8-bit RGBA); empty with a reason when it cannot.
std::string encodePng(const Texture& texture, std::string& error);

/// Reads a PNG file, a regular file of at most 64 MiB. False with a reason in
/// error when the file is missing, broken or above the limit (out is left untouched).
bool loadPng(const std::string& path, Bitmap& out, std::string& error, ImageLimits limits = {});
/// Writes image as an opaque RGB PNG (alpha is dropped); false with a reason.
bool writePng(const std::string& path, const Bitmap& image, std::string& error);

}  // namespace engine
