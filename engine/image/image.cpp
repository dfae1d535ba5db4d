/*
 * Turns PNG bytes into pixels and back through libpng's simplified API. Both readers, decodePng
 * and loadPng, go through decode, which compares the declared size with the caller's limits before
 * it allocates the pixel buffer; the writers first check that the pixel count matches width times
 * height. Failure comes back as a reason in error together with nullptr, false or an empty string,
 * and the functions share no state between calls.
 */
#include "engine/image/image.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/data_file.h"

namespace engine {

namespace {

// The most a PNG file read whole into memory may hold.
constexpr std::size_t kMaxPngFileBytes = 64u << 20;

// Squares the truncated root again to see whether the limit is a perfect square: 4194304 gives
// side 2048 and reads "2048 x 2048 pixels", while 5000 gives 70, whose square is 4900, so it reads
// "5000 pixels".
std::string limitText(ImageLimits limits) {
    const long long side = static_cast<long long>(std::sqrt(static_cast<double>(limits.maxPixels)));
    const std::string pixels = side * side == limits.maxPixels
                                   ? std::to_string(side) + " x " + std::to_string(side) + " pixels"
                                   : std::to_string(limits.maxPixels) + " pixels";
    return pixels + " and " + std::to_string(limits.maxSide) + " on either side";
}

// Whether a width x height image is within limits; the refusal names them.
bool withinLimits(std::uint32_t width, std::uint32_t height, const std::string& what, ImageLimits limits,
                  std::string& error) {
    const auto side = static_cast<std::uint32_t>(limits.maxSide);
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
    const auto pixels = static_cast<unsigned long long>(width) * height;
    // A zero side is refused like an oversized one, so callers never go on with an empty image.
    if (width != 0 && height != 0 && width <= side && height <= side &&
        pixels <= static_cast<unsigned long long>(limits.maxPixels))
        return true;
    error = what + " refused: " + std::to_string(width) + " x " + std::to_string(height) + " pixels, the limit is " +
            limitText(limits);
    return false;
}

// The size a PNG's header declares, read from its first chunk before libpng
// sees the data; false when the bytes do not start like a PNG.
bool headerSize(std::string_view bytes, std::uint32_t& width, std::uint32_t& height) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover the 8-byte signature, the chunk's 4-byte length, its type at offset 12, and
    // the width and height at 16 and 20. The size test comes first, so the later reads stay in
    // bounds.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.substr(12, 4) != "IHDR") return false;
    auto big = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        // PNG stores numbers with the high byte first: 00 00 08 00 gives 2048. The cast keeps
        // bytes of 0x80 and above from being sign-extended into the higher bits.
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    width = big(16);
    height = big(20);
    return true;
}

// Decodes bytes into out: the declared size checked first, then the pixels.
bool decode(std::string_view bytes, const std::string& what, ImageLimits limits, Bitmap& out, std::string& error) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Bytes that headerSize does not recognise are not refused here; they go on to libpng, which
    // supplies the reason for the error text.
    if (headerSize(bytes, width, height) && !withinLimits(width, height, what, limits, error)) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = "not a readable " + what + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // Checked again on libpng's own numbers, because these size the buffer below and headerSize
    // may have read nothing.
    if (!withinLimits(image.width, image.height, what, limits, error)) {
        png_image_free(&image);
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which works out the bytes per pixel from the format.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = "damaged " + what + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // out is written only after the whole image has decoded, so every failure above leaves the
    // caller's bitmap as it was.
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba = std::move(rgba);
    return true;
}

}  // namespace

// Decodes to 8-bit RGBA first, then divides each channel by 255, so 0 becomes 0.0 and 255 becomes
// 1.0. Pixel i takes bytes 4i to 4i + 3, which keeps the row order.
std::shared_ptr<Texture> decodePng(std::string_view bytes, std::string& error, ImageLimits limits) {
    Bitmap b;
    if (!decode(bytes, "PNG", limits, b, error)) return nullptr;
    auto texture = std::make_shared<Texture>();
    texture->width = b.width;
    texture->height = b.height;
    texture->pixels.resize(static_cast<std::size_t>(texture->width) * static_cast<std::size_t>(texture->height));
    const std::vector<std::uint8_t>& rgba = b.rgba;
    for (std::size_t i = 0; i < texture->pixels.size(); ++i)
        texture->pixels[i] = {rgba[i * 4] / 255.0f, rgba[i * 4 + 1] / 255.0f, rgba[i * 4 + 2] / 255.0f, rgba[i * 4 + 3] / 255.0f};
    return texture;
}

bool loadPng(const std::string& path, Bitmap& out, std::string& error, ImageLimits limits) {
    std::string bytes;
    std::string why;
    // This bounds the compressed file; the pixel limits are applied separately in decode, since a
    // small file can declare a large image.
    if (!readDataFile(path, bytes, why, kMaxPngFileBytes)) {
        error = "cannot read image " + path + ": " + why;
        return false;
    }
    return decode(bytes, "image " + path, limits, out, error);
}

bool writePng(const std::string& path, const Bitmap& bitmap, std::string& error) {
    const std::size_t count = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
    // The sign tests matter because count is unsigned and a negative side would turn into a huge
    // number; nothing is allocated from it until this check has passed.
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.rgba.size() != count * 4) {
        error = "cannot write " + path + ": no image";
        return false;
    }
    std::vector<std::uint8_t> rgb(count * 3);
    // Copies three bytes of each four, leaving out alpha; pixel 2 moves from offset 8 to offset 6.
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], &bitmap.rgba[i * 4], 3);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        error = "cannot write " + path + ": " + image.message;
        return false;
    }
    return true;
}

std::string encodePng(const Texture& texture, std::string& error) {
    const std::size_t count = static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height);
    if (texture.width <= 0 || texture.height <= 0 || texture.painted().size() != count) {
        error = "no image to encode";
        return {};
    }
    std::vector<std::uint8_t> rgba(count * 4);
    // Clamps to 0..1 and rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. The rounding
    // makes a channel loaded by decodePng return to its original byte.
    auto byte = [](float v) { return static_cast<std::uint8_t>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); };
    for (std::size_t i = 0; i < count; ++i) {
        const Color& c = texture.pixels[i];
        rgba[i * 4] = byte(c.r);
        rgba[i * 4 + 1] = byte(c.g);
        rgba[i * 4 + 2] = byte(c.b);
        rgba[i * 4 + 3] = byte(c.a);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(texture.width);
    image.height = static_cast<png_uint_32>(texture.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, this call only reports in size how much memory the PNG needs; the second
    // call does the writing.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        error = std::string("cannot encode PNG: ") + image.message;
        return {};
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        error = std::string("cannot encode PNG: ") + image.message;
        return {};
    }
    // The second call stores the number of bytes it wrote in size, so the string is cut to exactly
    // the PNG.
    out.resize(size);
    return out;
}

}  // namespace engine
