// The sky pass (see gl_sky_pass.h).
#include "engine/platform/gl_sky_pass.h"

#include <cmath>
#include <cstddef>

#include <glm/gtc/type_ptr.hpp>

#include "engine/platform/gl_shader_sources.h"
#include "engine/render/sky_cover.h"

namespace engine {

namespace {

constexpr int kSkyCells = 12;    // the sky's grid, each way across the screen
constexpr float kSunReach = 12;  // degrees round the sun its disc is drawn over: beyond, it adds nothing

void setColor(GLint location, glm::vec3 c) { glUniform3f(location, c.x, c.y, c.z); }
glm::vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

}  // namespace

bool SkyPass::compile(std::string& error) {
    m_skyProgram = program(glsl::kSkyVertex, glsl::kSkyFragment, error, "#define SKY_CELLS " + std::to_string(kSkyCells) + "\n");
    if (m_skyProgram) m_sunProgram = program(glsl::kSunVertex, glsl::kSunFragment, error);
    if (!m_sunProgram) return false;
    m_skyU = Uniforms(m_skyProgram);
    m_sunU = Uniforms(m_sunProgram);
    return true;
}

void SkyPass::makeCells() {
    glGenVertexArrays(1, &m_cells.vao);
    glBindVertexArray(m_cells.vao);
    glGenBuffers(1, &m_cells.buffers[1]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_cells.buffers[1]);
    glBindVertexArray(0);
}

void SkyPass::release() {
    engine::release(m_cells);
    glDeleteProgram(m_skyProgram);
    glDeleteProgram(m_sunProgram);
    m_skyProgram = m_sunProgram = 0;
}

void SkyPass::place(const SceneView& view, glm::ivec2 size, std::vector<std::uint32_t>& vertices, GLsizei& clear) {
    vertices.clear();
    clear = 0;
    if (view.sky) {
        const std::vector<int> cells = skyCellsToDraw(view, kSkyCells, size);
        const std::vector<bool> under = skyCellsUnderMeshes(view, kSkyCells, size);
        for (const bool tested : {false, true}) {
            if (tested) clear = static_cast<GLsizei>(vertices.size());
            for (const int c : cells)
                if (under[static_cast<std::size_t>(c)] == tested)
                    for (int k = 0; k < 6; ++k) vertices.push_back(static_cast<std::uint32_t>(c * 6 + k));
        }
    }
    // The covered cells change only when the view does.
    if (vertices != m_uploaded) {
        glBindVertexArray(m_cells.vao);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(std::uint32_t)),
                     vertices.data(), GL_DYNAMIC_DRAW);
        glBindVertexArray(0);
        m_uploaded = vertices;
    }
}

// Fills only the pixels the opaque meshes left: the sky sits at the far
// plane. The first clear indices lie where no mesh was drawn, so they
// skip the depth test, which is a good part of a sky pixel's cost.
void SkyPass::draw(const SceneView& view, GLsizei skyVertices, GLsizei clear) {
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(m_skyProgram);
    const glm::mat4 inverse = glm::inverse(view.projection * glm::mat4(glm::mat3(view.view)));
    glUniformMatrix4fv(m_skyU("uInverseViewProjection"), 1, GL_FALSE, glm::value_ptr(inverse));
    glUniform1f(m_skyU("uHasCamera"), view.hasCamera ? 1.0f : 0.0f);
    setColor(m_skyU("uTop"), rgb(view.skyTop));
    setColor(m_skyU("uHorizon"), rgb(view.skyHorizon));
    setColor(m_skyU("uFog"), rgb(view.fogColor));
    setColor(m_skyU("uToSun"), -view.lightDirection);
    setColor(m_skyU("uSunColor"), view.lightColor);
    glBindVertexArray(m_cells.vao);
    glDisable(GL_DEPTH_TEST);
    glDrawElements(GL_TRIANGLES, clear, GL_UNSIGNED_INT, nullptr);
    glEnable(GL_DEPTH_TEST);
    glDrawElements(GL_TRIANGLES, skyVertices - clear, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::size_t>(clear) * sizeof(std::uint32_t)));
    if (view.hasCamera) drawSunDisc(view, inverse);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

// Adds the sun's disc over the sky, when the sun is in front of the camera.
void SkyPass::drawSunDisc(const SceneView& view, const glm::mat4& inverseViewProjection) {
    const glm::vec4 clip = view.projection * glm::mat4(glm::mat3(view.view)) * glm::vec4(-view.lightDirection, 0);
    if (clip.w <= 0) return;
    const float reach = std::tan(glm::radians(kSunReach));
    const glm::vec2 centre = glm::vec2(clip) / clip.w;
    const glm::vec2 half = reach * glm::abs(glm::vec2(view.projection[0][0], view.projection[1][1]));
    if (glm::any(glm::greaterThan(glm::abs(centre) - half, glm::vec2(1)))) return;
    glUseProgram(m_sunProgram);
    glUniformMatrix4fv(m_sunU("uInverseViewProjection"), 1, GL_FALSE, glm::value_ptr(inverseViewProjection));
    glUniform4f(m_sunU("uSunRect"), centre.x, centre.y, half.x, half.y);
    setColor(m_sunU("uToSun"), -view.lightDirection);
    setColor(m_sunU("uSunColor"), view.lightColor);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_BLEND);
}

}  // namespace engine
