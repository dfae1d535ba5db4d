#pragma once
// The sky pass: the sky's gradient over the pixels the opaque meshes leave,
// drawn cell by cell at the far plane, and the sun's disc over it.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/platform/gl_resources.h"
#include "engine/render/render.h"

namespace engine {

/// Needs the renderer's context current from compile to release.
class SkyPass {
public:
    /// Compiles the sky's and the sun's programs; false with a reason in error.
    bool compile(std::string& error);
    /// Makes the vertex array whose index buffer lists the cells drawn.
    void makeCells();
    /// Frees the programs and buffers.
    void release();
    /// The vertices of the cells of view's sky at size pixels that some pixel
    /// may show, the clear ones first (no mesh lies over them: they skip the
    /// depth test), and uploads them when they changed. vertices is empty and
    /// clear 0 when view has no sky.
    void place(const SceneView& view, glm::ivec2 size, std::vector<std::uint32_t>& vertices, GLsizei& clear);
    /// Draws the skyVertices placed last, the first clear of them without the
    /// depth test, then the sun's disc when the view has a camera. Leaves the
    /// depth test on, its function LESS and depth writes on.
    void draw(const SceneView& view, GLsizei skyVertices, GLsizei clear);

private:
    void drawSunDisc(const SceneView& view, const glm::mat4& inverseViewProjection);

    GLuint m_skyProgram = 0, m_sunProgram = 0;
    Uniforms m_skyU, m_sunU;
    GpuMesh m_cells;                        // an index buffer of the sky cells drawn, for the vertex shader to place
    std::vector<std::uint32_t> m_uploaded;  // what m_cells' index buffer holds
};

}  // namespace engine
