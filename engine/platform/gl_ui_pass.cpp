// The UI pass: canvases and the overlay as textured quads in draw order,
// clipped where a scroll view says, with text from the text cache, then the
// small corner text over everything.
#include <algorithm>
#include <cmath>

#include "engine/platform/gl_renderer_impl.h"

namespace engine {

void GlRenderer::Impl::quad(const Rect& r, GLuint texture, const Color& c) {
    glUniform4f(uiU("uRect"), r.x, r.y, r.width, r.height);
    glUniform4f(uiU("uColor"), c.r, c.g, c.b, c.a);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GlRenderer::Impl::drawText(const UiDraw& d) {
    if (d.fontPixels < 1) return;
    const int pixels = std::clamp(static_cast<int>(std::lround(d.fontPixels)), 4, 400);
    const TextTexture* t = texts.text(d.text, pixels, static_cast<int>(std::floor(d.rect.width)), d.align, frame);
    if (!t) return;
    float x = d.rect.x;
    if (d.align == Text::Align::Center) x += (d.rect.width - static_cast<float>(t->width)) * 0.5f;
    if (d.align == Text::Align::Right) x += d.rect.width - static_cast<float>(t->width);
    const float y = d.rect.y + (d.rect.height - static_cast<float>(t->height)) * 0.5f;
    // Whole pixels keep the glyphs crisp.
    quad({std::round(x), std::round(y), static_cast<float>(t->width), static_cast<float>(t->height)}, t->texture, d.color);
}

void GlRenderer::Impl::drawUi(const std::vector<UiDraw>& ui, glm::ivec2 size, const std::string& cornerText) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(uiProgram);
    glUniform2f(uiU("uScreen"), static_cast<float>(size.x), static_cast<float>(size.y));
    glUniform4f(uiU("uUvRect"), 0, 0, 1, 1);
    glUniform1i(uiU("uTexture"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(emptyVao);
    bool scissor = false;
    for (const UiDraw& d : ui) {
        if (d.clipped != scissor) {
            scissor = d.clipped;
            if (scissor) glEnable(GL_SCISSOR_TEST);
            else glDisable(GL_SCISSOR_TEST);
        }
        if (scissor) {
            // The framebuffer counts rows from the bottom.
            const auto x0 = static_cast<GLint>(std::floor(d.clip.x));
            const auto y0 = static_cast<GLint>(std::floor(d.clip.y));
            const auto x1 = static_cast<GLint>(std::ceil(d.clip.x + d.clip.width));
            const auto y1 = static_cast<GLint>(std::ceil(d.clip.y + d.clip.height));
            glScissor(x0, size.y - y1, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
        }
        if (d.kind == UiDraw::Kind::Text) {
            drawText(d);
            continue;
        }
        GLuint texture = white;
        if (d.texture)
            texture = runtimeTexture(d.texture);
        else if (!d.sprite.empty())
            texture = fileTexture(d.sprite, Sampling::Clamp);
        quad(d.rect, texture, d.color);
    }
    if (scissor) glDisable(GL_SCISSOR_TEST);
    if (!cornerText.empty()) {
        const float scale = std::max(static_cast<float>(size.y) / 720.0f, 0.75f);
        UiDraw t;
        t.kind = UiDraw::Kind::Text;
        t.text = cornerText;
        t.fontPixels = 14 * scale;
        t.align = Text::Align::Left;
        t.rect = {8 * scale, 6 * scale, 160 * scale, 22 * scale};
        quad({4 * scale, 4 * scale, 132 * scale, 26 * scale}, white, {0, 0, 0, 0.55f});
        t.color = {1, 1, 1, 1};
        drawText(t);
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

}  // namespace engine
