// Where frames are drawn and how a screenshot gets its pixels: a multisampled
// target when the driver does that fast, the smaller targets of a scene drawn
// below full resolution, and a plain one the last frame is drawn again into
// and read back from, top row first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/platform/gl_renderer_impl.h"

namespace engine {

namespace {

// A colour and depth target of size with samples (0: plain); false when the driver refuses it.
bool makeTarget(glm::ivec2 size, int count, GLuint& fbo, GLuint& color, GLuint& depth) {
    // Makes one renderbuffer and gives it memory. Colour and depth both go through here, so they
    // get the same size and sample count, which a complete framebuffer needs.
    const auto storage = [&](GLuint& buffer, GLenum format) {
        glGenRenderbuffers(1, &buffer);
        glBindRenderbuffer(GL_RENDERBUFFER, buffer);
        if (count > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, count, format, size.x, size.y);
        else glRenderbufferStorage(GL_RENDERBUFFER, format, size.x, size.y);
    };
    storage(color, GL_RGBA8);
    storage(depth, GL_DEPTH_COMPONENT24);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // The driver's refusal shows up here. The three names are already handed out by then, so on
    // false the caller still holds them and has to dispose of them.
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

}  // namespace

// Can be called with some or all targets missing, as GL ignores the name 0 in its delete calls.
// Zeroing the names afterwards matters: msaaFbo and readFbo being nonzero is how the other methods
// know a target exists.
void GlRenderer::Impl::releaseTargets() {
    glDeleteFramebuffers(1, &msaaFbo);
    glDeleteRenderbuffers(1, &msaaColor);
    glDeleteRenderbuffers(1, &msaaDepth);
    glDeleteFramebuffers(1, &readFbo);
    glDeleteRenderbuffers(1, &readColor);
    glDeleteRenderbuffers(1, &readDepth);
    msaaFbo = msaaColor = msaaDepth = readFbo = readColor = readDepth = 0;
    releaseSceneTargets();
}

void GlRenderer::Impl::ensureTargets(glm::ivec2 size) {
    if (size == targetSize) return;
    releaseTargets();
    targetSize = size;
    // The last frame was drawn for the old size, so readLastFrame refuses until this is set again.
    haveFrame = false;
    if (samples > 0 && !makeTarget(size, samples, msaaFbo, msaaColor, msaaDepth)) {
        log::warning("multisampling is not available at this size; drawing without it");
        // A zero msaaFbo is what tells readLastFrame to draw into the plain target. The two
        // renderbuffers keep their names until releaseTargets deletes them.
        glDeleteFramebuffers(1, &msaaFbo);
        msaaFbo = 0;
    }
}

void GlRenderer::Impl::releaseSceneTargets() {
    glDeleteFramebuffers(1, &sceneMsaaFbo);
    glDeleteRenderbuffers(1, &sceneMsaaColor);
    glDeleteRenderbuffers(1, &sceneMsaaDepth);
    glDeleteFramebuffers(1, &sceneFbo);
    glDeleteTextures(1, &sceneTexture);
    glDeleteRenderbuffers(1, &sceneDepth);
    sceneMsaaFbo = sceneMsaaColor = sceneMsaaDepth = sceneFbo = sceneTexture = sceneDepth = 0;
    sceneTargetSize = {0, 0};
}

// Returns whether a scene of this size can be drawn into its own target. For a size already tried
// it repeats the earlier answer without building anything.
bool GlRenderer::Impl::ensureSceneTargets(glm::ivec2 size) {
    if (size == sceneTargetSize) return sceneFbo != 0;
    releaseSceneTargets();
    sceneTargetSize = size;
    // The texture the scene ends in, filtered as it is stretched over the frame.
    glGenTextures(1, &sceneTexture);
    glBindTexture(GL_TEXTURE_2D, sceneTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter wants mipmaps, and this texture has none; without this line it
    // would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps the linear filter from mixing in the opposite edge at the border.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &sceneDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    glGenFramebuffers(1, &sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        log::error("cannot make a " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                   " target for the scene; drawing it at full resolution");
        releaseSceneTargets();
        // The release has just reset the size to zero. Recording the refused size makes the next
        // call return false at once, instead of trying and logging again every frame.
        sceneTargetSize = size;
        return false;
    }
    if (samples > 0 && !makeTarget(size, samples, sceneMsaaFbo, sceneMsaaColor, sceneMsaaDepth)) {
        glDeleteFramebuffers(1, &sceneMsaaFbo);
        // Losing multisampling is no failure: sceneFbo is still good, so the result stays true.
        sceneMsaaFbo = 0;
    }
    return true;
}

// The target to read from is made on the first request and kept until releaseTargets, so a run
// that takes no screenshot never pays for it.
bool GlRenderer::Impl::ensureReadback() {
    if (readFbo) return true;
    if (makeTarget(targetSize, 0, readFbo, readColor, readDepth)) return true;
    log::error("cannot make a " + std::to_string(targetSize.x) + " x " + std::to_string(targetSize.y) +
               " frame to read back");
    glDeleteFramebuffers(1, &readFbo);
    readFbo = 0;
    return false;
}

// Draws the stored frame again instead of reading the window, then copies it out. False leaves out
// untouched.
bool GlRenderer::Impl::readLastFrame(Bitmap& out) {
    if (!haveFrame || !ensureReadback()) return false;
    drawFrame(last, msaaFbo ? msaaFbo : readFbo);
    if (msaaFbo) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFbo);
        // glReadPixels cannot read a multisampled framebuffer, so this blit first resolves the
        // samples into readFbo. Such a resolve needs source and destination rectangles of the same
        // size.
        glBlitFramebuffer(0, 0, last.size.x, last.size.y, 0, 0, last.size.x, last.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(last.size.x) * static_cast<std::size_t>(last.size.y) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows must be packed without gaps to match the buffer: a width of 3 is 12 bytes a row, which
    // an alignment of 8 would pad to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, last.size.x, last.size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // OpenGL rows run bottom-up.
    out.width = last.size.x;
    out.height = last.size.y;
    out.rgba.resize(pixels.size());
    const std::size_t row = static_cast<std::size_t>(last.size.x) * 4;
    // With a height of 3, output row 0 takes GL row 2, row 1 takes row 1 and row 2 takes row 0.
    for (int y = 0; y < last.size.y; ++y)
        std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row], &pixels[static_cast<std::size_t>(last.size.y - 1 - y) * row], row);
    return true;
}

bool GlRenderer::lastFrame(Bitmap& out) { return m->readLastFrame(out); }

bool GlRenderer::writeLastFrame(const std::string& path, std::string& error) {
    Bitmap frame;
    if (!m->readLastFrame(frame)) {
        error = "no frame has been shown yet";
        return false;
    }
    return writePng(path, frame, error);
}

}  // namespace engine
