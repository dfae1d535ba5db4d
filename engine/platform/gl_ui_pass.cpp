// The UI pass: canvases and the overlay as textured quads in draw order,
// clipped where a scroll view says, with text from the text cache, then the
// small corner text over everything. Quads are gathered into one vertex
// buffer and drawn in runs that share a texture and a clip; small run-time
// art shares the atlas, so that a row of controls is one draw.
#include <algorithm>
#include <cmath>

#include "engine/log/log.h"
#include "engine/platform/gl_renderer_impl.h"

namespace engine {

namespace {

// Texture coordinates as left, top, right, bottom, the order in which quad reads x, y, z and w.
constexpr glm::vec4 kWholeTexture{0, 0, 1, 1};
constexpr std::int64_t kRepackFrames = 120;

// Exact comparison is enough: clips that differ by a rounding error merely cost an extra batch.
bool sameClip(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

// b with a border of its own edge texels on every side.
Bitmap withBorder(const Bitmap& b) {
    Bitmap out;
    out.width = b.width + 2;
    out.height = b.height + 2;
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        // Shifting by one and clamping repeats the edge: for a height of 3, output rows 0 to 4
        // read rows 0, 0, 1, 2, 2. Linear filtering at the art's edge then meets its own colour
        // and not the neighbour's in the atlas. b must be at least 1 x 1.
        const int sy = std::clamp(y - 1, 0, b.height - 1);
        for (int x = 0; x < out.width; ++x) {
            const int sx = std::clamp(x - 1, 0, b.width - 1);
            const std::size_t from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(sx)) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)) * 4;
            std::copy_n(b.rgba.begin() + static_cast<std::ptrdiff_t>(from), 4, out.rgba.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return out;
}

}  // namespace

// Returns the texture to draw source with and the part of it to use. Art starts in a texture of
// its own and moves to the atlas once it is small enough, has settled, and both the frame's quota
// and the shelves have room. Until then each check that fails falls back to its own texture, used
// whole.
std::pair<GLuint, glm::vec4> GlRenderer::Impl::uiTexture(const std::shared_ptr<Texture>& source) {
    const Texture& t = *source;
    if (auto it = atlas.slots.find(&t); it != atlas.slots.end()) {
        // Slots are found by address, and a new Texture may get the address of one that is gone.
        // An expired source shows this, and the slot is dropped so that the old art is not drawn
        // for the new. Its place on the shelf is not reused until the atlas is packed again.
        if (!it->second.source.expired()) return {atlas.texture, it->second.uv};
        atlas.slots.erase(it);
    }
    // Negative sizes count as 0, so the conversion to an unsigned type cannot produce a huge
    // number.
    const std::size_t count = static_cast<std::size_t>(std::max(t.width, 0)) * static_cast<std::size_t>(std::max(t.height, 0));
    const GLuint own = runtimeTexture(source);
    if (t.width <= 0 || t.height <= 0 || t.width > UiAtlas::kMaxArt || t.height > UiAtlas::kMaxArt || atlas.full) return {own, kWholeTexture};
    const auto mine = runtime.find(&t);
    // Art whose own texture was made less than kSettleFrames ago waits, so short-lived art does
    // not use up atlas space.
    if (mine == runtime.end() || frame - mine->second.madeAt < UiAtlas::kSettleFrames) return {own, kWholeTexture};
    // The first candidate of a new frame resets the count. The quota spreads the copying over
    // several frames when much art appears at once.
    if (atlas.movedAt != frame) {
        atlas.movedAt = frame;
        atlas.moved = 0;
    }
    if (atlas.moved >= UiAtlas::kMovesPerFrame) return {own, kWholeTexture};
    // A shelf that cannot hold it leaves for the next one down.
    const int w = t.width + 2, h = t.height + 2;
    if (atlas.shelfX + w > UiAtlas::kSide) {
        atlas.shelfX = 0;
        atlas.shelfY += atlas.shelfHeight;
        atlas.shelfHeight = 0;
    }
    // The first art that does not fit closes the atlas to newcomers of any size, until drawUi
    // begins it again. Art already in it is still found by the lookup at the top.
    if (atlas.shelfY + h > UiAtlas::kSide) {
        atlas.full = true;
        return {own, kWholeTexture};
    }
    // The painted pixels must match the size exactly before they are copied; otherwise the art
    // stays in its own texture.
    if (t.painted().size() != count) return {own, kWholeTexture};
    if (!atlas.texture) {
        // The vector starts as zeros, so space not yet used is transparent.
        const Bitmap clear{UiAtlas::kSide, UiAtlas::kSide, std::vector<std::uint8_t>(static_cast<std::size_t>(UiAtlas::kSide) * UiAtlas::kSide * 4)};
        atlas.texture = uploadTexture(clear, Sampling::Clamp);
    }
    const Bitmap art = withBorder(bitmapOf(t));
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, atlas.shelfX, atlas.shelfY, art.width, art.height, GL_RGBA, GL_UNSIGNED_BYTE, art.rgba.data());
    constexpr float side = UiAtlas::kSide;
    // The coordinates leave the border out. Art 30 wide placed at shelfX 0 takes columns 0 to 31,
    // is read from 1 / side to 31 / side, and the next one starts at 32.
    const glm::vec4 uv{static_cast<float>(atlas.shelfX + 1) / side, static_cast<float>(atlas.shelfY + 1) / side,
                       static_cast<float>(atlas.shelfX + 1 + t.width) / side, static_cast<float>(atlas.shelfY + 1 + t.height) / side};
    atlas.slots[&t] = {source, uv};
    atlas.shelfX += w;
    // The shelf is as tall as its tallest art, which sets how far down the next shelf begins.
    atlas.shelfHeight = std::max(atlas.shelfHeight, h);
    ++atlas.moved;
    // From here the atlas holds the art: the pixels are released after the copy, and the entry in
    // runtime goes together with the texture it names, so no later lookup finds a deleted one.
    t.releasePixels();
    glDeleteTextures(1, &own);
    runtime.erase(mine);
    return {atlas.texture, uv};
}

// Appends two triangles, joining the last batch when texture and clip agree. Only the last batch
// is considered, because blending depends on draw order: textures A, A, B, A make three batches,
// not two. A null clip means unclipped.
void GlRenderer::Impl::quad(const Rect& r, GLuint texture, glm::vec4 uv, const Color& c, const UiDraw* clip) {
    const bool clipped = clip && clip->clipped;
    if (uiBatches.empty() || uiBatches.back().texture != texture || uiBatches.back().clipped != clipped ||
        (clipped && !sameClip(uiBatches.back().clip, clip->clip))) {
        UiBatch b;
        b.texture = texture;
        b.clipped = clipped;
        if (clipped) b.clip = clip->clip;
        // Counted in vertices, not bytes or quads, as glDrawArrays expects.
        b.first = static_cast<GLsizei>(uiVertices.size());
        uiBatches.push_back(b);
    }
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    // The corners are a top left, b top right, d bottom left and e bottom right, with y growing
    // downwards. The triangles a b d and b e d share the diagonal from b to d.
    const UiVertex a{x0, y0, uv.x, uv.y, c}, b{x1, y0, uv.z, uv.y, c}, d{x0, y1, uv.x, uv.w, c}, e{x1, y1, uv.z, uv.w, c};
    uiVertices.insert(uiVertices.end(), {a, b, d, b, e, d});
    uiBatches.back().count += 6;
}

void GlRenderer::Impl::drawText(const UiDraw& d) {
    if (d.fontPixels < 1) return;
    // Rounding to whole sizes limits how many fonts and textures the cache holds. A size of 2.6
    // rounds to 3 and is raised to 4.
    const int pixels = std::clamp(static_cast<int>(std::lround(d.fontPixels)), 4, 400);
    const TextTexture* t = texts.text(d.text, pixels, static_cast<int>(std::floor(d.rect.width)), d.align, frame);
    if (!t) return;
    float x = d.rect.x;
    // Text 60 wide in a box of 100 starts 20 in. Text wider than its box gives a negative shift
    // and sticks out equally on both sides.
    if (d.align == Text::Align::Center) x += (d.rect.width - static_cast<float>(t->width)) * 0.5f;
    if (d.align == Text::Align::Right) x += d.rect.width - static_cast<float>(t->width);
    const float y = d.rect.y + (d.rect.height - static_cast<float>(t->height)) * 0.5f;
    // Whole pixels keep the glyphs crisp.
    quad({std::round(x), std::round(y), static_cast<float>(t->width), static_cast<float>(t->height)}, t->texture, kWholeTexture, d.color,
         &d);
}

void GlRenderer::Impl::drawUi(const std::vector<UiDraw>& ui, glm::ivec2 size, const std::string& cornerText) {
    // Art turned away by a full atlas: begin it again, the art on show going back in first, but
    // not every frame for a screen of more art than it holds.
    if (atlas.full && frame - atlas.packedAt > kRepackFrames) {
        log::info("UI atlas full: packed again");
        // The GL texture is kept while slots, shelves and the full flag start afresh, so nothing
        // is allocated again and new art overwrites the old. This happens before quads are
        // gathered, so none of this frame's quads uses a place from the old packing.
        const GLuint kept = atlas.texture;
        atlas = UiAtlas{};
        atlas.texture = kept;
        atlas.packedAt = frame;
    }
    uiVertices.clear();
    uiBatches.clear();
    for (const UiDraw& d : ui) {
        // An empty clip would show nothing, so the item is skipped before its text or texture is
        // prepared.
        if (d.clipped && (d.clip.width <= 0 || d.clip.height <= 0)) continue;
        if (d.kind == UiDraw::Kind::Text) {
            drawText(d);
            continue;
        }
        // An item with neither texture nor sprite keeps this one and is filled with its colour.
        // Such quads share a batch when they follow each other under the same clip.
        GLuint texture = white;
        glm::vec4 uv = kWholeTexture;
        Rect r = d.rect;
        if (d.texture) {
            std::tie(texture, uv) = uiTexture(d.texture);
            // Art drawn at its size on screen lands texel on pixel.
            if (std::lround(r.width) == d.texture->width && std::lround(r.height) == d.texture->height)
                r = {std::round(r.x), std::round(r.y), static_cast<float>(d.texture->width), static_cast<float>(d.texture->height)};
        } else if (!d.sprite.empty()) {
            texture = fileTexture(d.sprite, Sampling::Clamp);
        }
        quad(r, texture, uv, d.color, &d);
    }
    if (!cornerText.empty()) {
        // Sized for a height of 720: at 1080 the scale is 1.5 and the text 21 pixels; from 540
        // down it stays at 0.75, so that the text remains legible.
        const float scale = std::max(static_cast<float>(size.y) / 720.0f, 0.75f);
        UiDraw t;
        t.kind = UiDraw::Kind::Text;
        t.text = cornerText;
        t.fontPixels = 14 * scale;
        t.align = Text::Align::Left;
        t.rect = {8 * scale, 6 * scale, 160 * scale, 22 * scale};
        // The backing goes in before the text and so lies under it, and both come after the
        // canvases' quads, which puts them on top.
        quad({4 * scale, 4 * scale, 132 * scale, 26 * scale}, white, kWholeTexture, {0, 0, 0, 0.55f}, nullptr);
        t.color = {1, 1, 1, 1};
        drawText(t);
    }
    if (uiBatches.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has factors of its own so that an opaque target stays opaque: source alpha 0.5 over 1
    // gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    drawQuads(size);
    glDisable(GL_BLEND);
    // Depth writes must be on again, or a later depth clear would have no effect. The depth test
    // and culling stay off.
    glDepthMask(GL_TRUE);
}

// Uploads the frame's vertices in one go and draws the batches in the order they were gathered.
// Blending and depth state are the caller's to set.
void GlRenderer::Impl::drawQuads(glm::ivec2 size) {
    if (uiBatches.empty()) return;
    glUseProgram(uiProgram);
    glUniform2f(uiU("uScreen"), static_cast<float>(size.x), static_cast<float>(size.y));
    glUniform1i(uiU("uTexture"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(UiVertex)), uiVertices.data(), GL_STREAM_DRAW);
    // Tracks the scissor test to switch it only on a change, and relies on it being off on entry.
    bool scissor = false;
    for (const UiBatch& b : uiBatches) {
        if (b.clipped != scissor) {
            scissor = b.clipped;
            if (scissor) glEnable(GL_SCISSOR_TEST);
            else glDisable(GL_SCISSOR_TEST);
        }
        if (scissor) {
            // The framebuffer counts rows from the bottom.
            const auto x0 = static_cast<GLint>(std::floor(b.clip.x));
            // The clip is widened to whole pixels, down at the near edges and up at the far ones,
            // so partly covered pixels are kept.
            const auto y0 = static_cast<GLint>(std::floor(b.clip.y));
            const auto x1 = static_cast<GLint>(std::ceil(b.clip.x + b.clip.width));
            const auto y1 = static_cast<GLint>(std::ceil(b.clip.y + b.clip.height));
            // With a height of 720, a clip from y 10.5 to 30.5 gives y0 10 and y1 31, hence a box
            // starting at row 689 and 21 high. The sizes are held at 0 or above because GL rejects
            // negative ones.
            glScissor(x0, size.y - y1, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
        }
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
    // Left on, the last clip would also cut later draws and clears.
    if (scissor) glDisable(GL_SCISSOR_TEST);
}

}  // namespace engine
