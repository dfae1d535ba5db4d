#pragma once
// The window's renderer: draws a world's frame with OpenGL 3.3 core (keeping
// to what OpenGL ES 3.0 also has) straight into the window, and draws it again
// offscreen when a screenshot asks for its pixels.

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/render/quality.h"
#include "engine/render/render.h"

namespace engine {

class World;

class GlRenderer {
public:
    /// Needs the window's OpenGL 3.3 context current on this thread, for the
    /// renderer's whole life. nullptr with a reason when the context lacks something.
    static std::unique_ptr<GlRenderer> create(RenderQuality quality, std::string& error);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Draws world (3D view, canvases, overlay) at size drawable pixels into
    /// the window's back buffer; the caller swaps. cornerText, when not empty,
    /// is shown small in the top left corner above everything.
    void render(World& world, glm::ivec2 size, const std::string& cornerText);
    /// The last rendered frame, drawn again offscreen from the draw lists kept
    /// from it, rows top to bottom; false before the first frame.
    bool lastFrame(Bitmap& out);
    /// Writes the last rendered frame to path as a PNG; false with a reason.
    bool writeLastFrame(const std::string& path, std::string& error);

private:
    struct Impl;
    explicit GlRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

}  // namespace engine
