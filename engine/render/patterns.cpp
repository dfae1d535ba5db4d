// The patterns painted in code for the meshes' textures (see render.h's
// makeTexture), and the checkerboard shown for a texture that failed to load.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include "engine/render/render.h"

namespace engine {

namespace {

// Paints bitmaps pixel by pixel from coordinates and fixed seeds, with no shared state, so a
// pattern comes out the same on each call. makeTexture picks a shading function and hands it to
// paint, which calls it once per pixel and packs the colour into bytes. The shading functions take
// their variation from hash, directly for speckle and through noise and fbm for smooth blotches.
constexpr float kPi = 3.14159265358979f;
constexpr int kTextureSize = 256;

// Scrambles a cell and seed into a repeatable number from 0 up to, but not including, 1. Unsigned
// arithmetic wraps on overflow, so negative coordinates are fine. A float holds the 24 bits kept
// here exactly, so even 0xffffff stays below 1.
float hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffff) / static_cast<float>(0x1000000);
}

// Value noise on a lattice that wraps every `period` cells, so textures tile.
float noise(float x, float y, int period, int seed) {
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(xi);
    const float fy = y - static_cast<float>(yi);
    // Adding period after the first remainder handles negative cells: with period 6, cell -1
    // becomes 5 and cell 6 becomes 0. period must be above 0.
    auto cell = [&](int cx, int cy) { return hash(((cx % period) + period) % period, ((cy % period) + period) % period, seed); };
    // These weights level off at both ends of a cell, so no creases show along the lattice.
    const float sx = fx * fx * (3 - 2 * fx);
    const float sy = fy * fy * (3 - 2 * fy);
    const float top = cell(xi, yi) + (cell(xi + 1, yi) - cell(xi, yi)) * sx;
    const float bottom = cell(xi, yi + 1) + (cell(xi + 1, yi + 1) - cell(xi, yi + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of noise over the unit square (u, v in 0..1), tileable.
float fbm(float u, float v, int period, int seed, int octaves = 4) {
    float sum = 0;
    float amplitude = 0.5f;
    float total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * noise(u * static_cast<float>(period), v * static_cast<float>(period), period, seed + o);
        total += amplitude;
        amplitude *= 0.5f;
        // The period doubles along with the frequency, so each octave still wraps exactly at u = 1
        // and v = 1.
        period *= 2;
    }
    // Four octaves total 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375; dividing by that restores the range
    // 0 to 1. octaves must be at least 1.
    return sum / total;
}

// The clamp lets callers stretch contrast: ground's (g - 0.3) * 2.2 gives pure a up to g = 0.3 and
// pure b from about 0.755.
glm::vec3 mix(glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

Bitmap paint(int size, const std::function<glm::vec3(int x, int y)>& shade) {
    Bitmap b;
    b.width = b.height = size;
    b.rgba.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Clamped before scaling, as a channel outside 0 to 1 would not fit its byte.
            const glm::vec3 c = glm::clamp(shade(x, y), 0.0f, 1.0f);
            std::uint8_t* p = &b.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4];
            p[0] = static_cast<std::uint8_t>(std::lround(c.x * 255));
            p[1] = static_cast<std::uint8_t>(std::lround(c.y * 255));
            p[2] = static_cast<std::uint8_t>(std::lround(c.z * 255));
            p[3] = 255;
        }
    return b;
}

// Samples the pixel's centre, so pixel 0 gives 0.5 / 256. It suits only bitmaps kTextureSize
// across.
float uv(int p) { return (static_cast<float>(p) + 0.5f) / kTextureSize; }

glm::vec3 ground(int x, int y) {
    const float g = fbm(uv(x), uv(y), 6, 11);
    glm::vec3 c = mix({0.33f, 0.50f, 0.24f}, {0.48f, 0.63f, 0.33f}, (g - 0.3f) * 2.2f);
    const float dirt = fbm(uv(x), uv(y), 3, 29, 3);
    // Dirt begins where the coarser noise passes 0.66 and covers the turf fully from 0.86.
    c = mix(c, {0.52f, 0.47f, 0.34f}, (dirt - 0.66f) * 5);
    // Blades: fine per-pixel speckle, a little darker than the turf.
    return c * (0.9f + 0.16f * hash(x, y, 5));
}

glm::vec3 wall(int x, int y) {
    constexpr int rowH = 32;
    constexpr int brickW = 64;
    constexpr int mortar = 3;
    const int row = y / rowH;
    const int shifted = x + (row % 2) * brickW / 2;
    // The remainder joins the brick cut by the texture's edge: in row 1, x = 240 shifts to 272,
    // column 4, which wraps to column 0, the same brick and tone as x = 0.
    const int col = (shifted / brickW) % (kTextureSize / brickW);
    const int bx = shifted % brickW;
    const int by = y % rowH;
    if (bx < mortar || by < mortar) return glm::vec3(0.74f, 0.71f, 0.66f) * (0.92f + 0.1f * hash(x, y, 3));
    const float tone = 0.82f + 0.3f * hash(col, row, 17);
    glm::vec3 c = glm::vec3(0.64f, 0.31f, 0.22f) * tone;
    c *= 0.88f + 0.24f * fbm(uv(x), uv(y), 16, 41, 2);
    // A little shade along the lower and right edges reads as depth.
    if (bx > brickW - 4 || by > rowH - 4) c *= 0.85f;
    return c;
}

// Wood grain running along y; `seed` varies boards.
glm::vec3 grain(int x, int y, int seed) {
    const float wobble = fbm(uv(x), uv(y), 4, seed, 3);
    // A ring repeats about every 14 pixels (2 pi / 0.45), and the wobble bends it by up to 18
    // radians, nearly three rings.
    const float rings = 0.5f + 0.5f * std::sin((static_cast<float>(x) * 0.45f + wobble * 18.0f));
    glm::vec3 c = mix({0.56f, 0.38f, 0.21f}, {0.72f, 0.54f, 0.33f}, rings * 0.7f + hash(seed, 0, 1) * 0.3f);
    return c * (0.93f + 0.1f * hash(x, y, seed));
}

glm::vec3 wood(int x, int y) {
    constexpr int board = 64;
    if (x % board < 2) return {0.25f, 0.16f, 0.09f};
    return grain(x, y, 60 + x / board);
}

glm::vec3 crate(int x, int y) {
    constexpr int frame = 26;
    constexpr glm::vec3 seam{0.27f, 0.17f, 0.10f};
    const int s = kTextureSize;
    const int outer = std::min({x, y, s - 1 - x, s - 1 - y});  // pixels from the texture's edge
    const int inner = std::min({x - frame, y - frame, s - 1 - frame - x, s - 1 - frame - y});  // below 0: on the frame
    // Dark lines: two pixels round the outside, and two where the frame meets the planks (inner -2
    // and -1).
    if (outer < 2 || (inner >= -2 && inner < 0)) return seam;
    if (inner < 0) {
        // Nails in each corner of the frame.
        for (int cx : {frame / 2, s - frame / 2})
            for (int cy : {frame / 2, s - frame / 2})
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 10) return {0.22f, 0.22f, 0.24f};
        const bool side = x < frame || x >= s - frame;
        return grain(side ? y : x, side ? x : y, 80) * 1.08f;
    }
    // The brace runs from the bottom left to the top right corner.
    const float across = std::abs(static_cast<float>(x + y - (s - 1))) / std::sqrt(2.0f);
    // across is the distance from the diagonal x + y = 255. Tested before the planks, so the brace
    // covers them; its grain varies with x + y and so runs along it.
    if (across < 16) return across > 14.5f ? seam : grain(x + y, x - y, 90) * 1.05f;
    if ((y - frame) % 51 < 2) return seam;
    // The 204 pixels inside the frame hold four planks of 51, seeded 100 to 103.
    return grain(y, x, 100 + (y - frame) / 51) * 0.9f;
}

glm::vec3 label(int x, int y) {
    const float v = uv(y);
    const float u = uv(x);
    if (v < 0.36f || v > 0.72f) return glm::vec3(1);
    if (v < 0.39f || v > 0.69f) return {0.78f, 0.13f, 0.11f};
    // An oval emblem twice around the bottle, so one faces any viewer.
    for (float centre : {0.25f, 0.75f}) {
        const float du = (u - centre) / 0.11f;
        const float dv = (v - 0.54f) / 0.11f;
        // r is a squared distance, so the cream centre reaches 0.79 of the emblem's radius and the
        // red ring fills the rest.
        const float r = du * du + dv * dv;
        if (r < 0.62f) return {0.96f, 0.90f, 0.74f};
        if (r < 1.0f) return {0.78f, 0.13f, 0.11f};
    }
    // Fine lines of fake lettering between the emblems.
    const bool lettering = (y % 10 < 3) && v > 0.45f && v < 0.63f && hash(x / 5, y / 10, 7) > 0.35f;
    return lettering ? glm::vec3(0.35f, 0.28f, 0.22f) : glm::vec3(0.96f, 0.90f, 0.74f);
}

glm::vec3 stripes(int x, int) {
    // Eight soft-edged stripes across, light and dark.
    const float phase = uv(x) * 8;
    // One cosine cycle spans 32 pixels. It peaks at both edges of the texture, so light meets
    // light when it tiles.
    const float t = 0.5f + 0.5f * std::cos(phase * 2 * kPi);
    const float band = std::clamp((t - 0.5f) * 6 + 0.5f, 0.0f, 1.0f);
    return mix(glm::vec3(0.45f), glm::vec3(1), band);
}

}  // namespace

Bitmap makeTexture(MeshRenderer::Pattern pattern) {
    using P = MeshRenderer::Pattern;
    switch (pattern) {
        case P::None: return paint(1, [](int, int) { return glm::vec3(1); });
        case P::Ground: return paint(kTextureSize, ground);
        case P::Wall: return paint(kTextureSize, wall);
        case P::Crate: return paint(kTextureSize, crate);
        case P::Label: return paint(kTextureSize, label);
        case P::Wood: return paint(kTextureSize, wood);
        case P::Stripes: return paint(kTextureSize, stripes);
    }
    // Reached by a value outside the enum, which gets the same single white pixel as None.
    return paint(1, [](int, int) { return glm::vec3(1); });
}

Bitmap placeholderBitmap() {
    // Eight squares of 8 pixels fit each way, an even number, so the checks carry on across tiles.
    return paint(64, [](int x, int y) { return ((x / 8 + y / 8) % 2) ? glm::vec3(1, 0, 1) : glm::vec3(0.15f); });
}
}  // namespace engine
