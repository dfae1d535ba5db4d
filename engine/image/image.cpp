#include "engine/image/image.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {

namespace {

// Finishes a read begun from memory or a file: the size check, then the pixels.
bool finishRead(png_image& image, const std::string& what, ImageLimits limits, Bitmap& out, std::string& error) {
    const auto side = static_cast<png_uint_32>(limits.maxSide);
    if (image.width == 0 || image.height == 0 || image.width > side || image.height > side) {
        error = what + " refused: " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels, the limit is " + std::to_string(limits.maxSide) + " on either side";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = "damaged " + what + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba = std::move(rgba);
    return true;
}

}  // namespace

std::shared_ptr<Texture> decodePng(std::string_view bytes, std::string& error, ImageLimits limits) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("not a readable PNG: ") + image.message;
        png_image_free(&image);
        return nullptr;
    }
    Bitmap b;
    if (!finishRead(image, "PNG", limits, b, error)) return nullptr;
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
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read image " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return finishRead(image, "image " + path, limits, out, error);
}

bool writePng(const std::string& path, const Bitmap& bitmap, std::string& error) {
    const std::size_t count = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.rgba.size() != count * 4) {
        error = "cannot write " + path + ": no image";
        return false;
    }
    std::vector<std::uint8_t> rgb(count * 3);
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
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        error = std::string("cannot encode PNG: ") + image.message;
        return {};
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        error = std::string("cannot encode PNG: ") + image.message;
        return {};
    }
    out.resize(size);
    return out;
}

}  // namespace engine
