// The lit meshes: the shader variant each draw needs, compiled on first use,
// the opaque pass near to far, and each mesh drawn with only the lamps that
// reach it and only its parts a shadow can fall on reading the shadow map.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/log/log.h"
#include "engine/platform/gl_renderer_impl.h"
#include "engine/platform/gl_shader_sources.h"
#include "engine/render/draw_order.h"
#include "engine/render/mesh_traits.h"

namespace engine {

namespace {

// A software rasteriser starts drawing only when the frame is flushed; handing
// it every few meshes lets its threads draw while the next ones are sent. A
// tiling GPU would pay for each flush by reloading the frame, so only software
// rasterisers are flushed. In a browser the commands already go to another
// process, which draws while the page goes on; a flush there only splits the
// frame and reloads it (a sixth more work per frame on Mesa's llvmpipe).
constexpr int kMeshesPerFlush = 4;
#ifdef __EMSCRIPTEN__
constexpr bool kFlushWhileSending = false;
#else
constexpr bool kFlushWhileSending = true;
#endif

void setColor(GLint location, glm::vec3 c) { glUniform3f(location, c.x, c.y, c.z); }
glm::vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

}  // namespace

MeshProgram* GlRenderer::Impl::meshProgram(const MeshVariant& v) {
    auto it = meshPrograms.find(v);
    if (it != meshPrograms.end()) return it->second.id ? &it->second : nullptr;
    const std::string defines = "#define SHADOW_TAPS " + std::to_string(v.taps) + "\n#define LAMPS " +
                                std::to_string(v.lamps) + "\n#define GLOSSY " + (v.glossy ? "1" : "0") +
                                "\n#define TEXTURED " + (v.textured ? "1" : "0") + "\n";
    std::string error;
    MeshProgram& p = meshPrograms[v];
    p.id = program(glsl::kMeshVertex, glsl::kMeshFragment, error, defines);
    if (!p.id) {
        log::error("meshes of this kind are not drawn: " + error);
        return nullptr;
    }
    p.u = Uniforms(p.id);
    glUseProgram(p.id);
    glUniform1i(p.u("uAlbedo"), 0);
    glUniform1i(p.u("uShadowMap"), 1);
    currentMesh = nullptr;
    return &p;
}

MeshProgram* GlRenderer::Impl::useMeshProgram(const MeshVariant& v, const SceneView& view, const ShadowSetup& shadow) {
    MeshProgram* p = meshProgram(v);
    if (!p) return nullptr;
    if (p != currentMesh) glUseProgram(p->id);
    currentMesh = p;
    if (p->passSet == pass) return p;
    p->passSet = pass;
    Uniforms& u = p->u;
    const glm::mat4 viewProjection = view.projection * view.view;
    glUniformMatrix4fv(u("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniformMatrix4fv(u("uLightMatrix"), 1, GL_FALSE, glm::value_ptr(shadow.light));
    glUniform1f(u("uNormalOffset"), shadow.texelWorld * 1.5f);
    glUniform1f(u("uShadowFade"), shadow.fade);
    const float texel = shadowSize > 0 ? 1.0f / static_cast<float>(shadowSize) : 0.0f;
    glUniform2f(u("uShadowTexel"), texel, texel);
    setColor(u("uLightDirection"), view.lightDirection);
    setColor(u("uLightColor"), view.lightColor);
    setColor(u("uAmbient"), view.ambient);
    setColor(u("uCameraPosition"), view.cameraPosition);
    setColor(u("uFogColor"), rgb(view.fogColor));
    const float fogScale = 1.0f / std::max(view.fogEnd - view.fogStart, 0.001f);
    glUniform2f(u("uFogScale"), fogScale, -view.fogStart * fogScale);
    return p;
}

void GlRenderer::Impl::beginMeshes(const ShadowSetup& shadow) {
    currentMesh = nullptr;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadow.on ? sampledMap : 0);
    glActiveTexture(GL_TEXTURE0);
}

void GlRenderer::Impl::drawOpaque(const SceneView& view, const ShadowSetup& shadow) {
    const std::vector<DepthDraw> opaque = opaqueOrder(view);
    wideTops.clear();
    for (const auto& [depth, d] : opaque) {
        const std::optional<WorldBox> top = wideTop(*d);
        if (top && top->centre.y < view.cameraPosition.y) wideTops.push_back(*top);
    }
    beginMeshes(shadow);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    int sent = 0;
    for (const auto& [depth, d] : opaque) {
        drawMesh(*d, view, shadow);
        if (kFlushWhileSending && software && ++sent % kMeshesPerFlush == 0) glFlush();
    }
}

// Only the lamps whose range reaches a mesh's world box light it: a long
// wall is lit by the lamps along it, not by those across the room. Only
// the parts that a shadow can fall on read the shadow map: a box's faces
// turned from the sun, or out of every other caster's reach, do not.
void GlRenderer::Impl::drawMesh(const MeshDraw& d, const SceneView& view, const ShadowSetup& shadow) {
    const WorldBox box = worldBox(d);
    const LampSet lamps = lampsReaching(view, box);
    GridMesh* grid = lamps.count > 0 ? litMesh(d, lamps.shortestRange) : nullptr;
    const GpuMesh& mesh = grid ? grid->gpu : meshes[static_cast<int>(d.mesh)];
    // Shadows were placed for this frame's meshes, d among them.
    const int self = shadow.on ? casterOf[static_cast<std::size_t>(&d - view.meshes.data())] : -1;
    if (!shadow.on || (convex(d.mesh) && !shadowReach.reaches(box, self))) {
        drawPart(d, view, shadow, lamps, 0, mesh, 0, mesh.count);
        return;
    }
    const std::vector<Face>* faces = grid ? &grid->faces : d.mesh == MeshRenderer::Mesh::Box ? &boxFaces : nullptr;
    if (!faces || d.color.a < 1) {
        drawPart(d, view, shadow, lamps, qualityTaps, mesh, 0, mesh.count);
        return;
    }
    const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(d.model));
    std::vector<bool> reached(faces->size());
    std::size_t count = 0;
    for (std::size_t f = 0; f < faces->size(); ++f) {
        const Face& face = (*faces)[f];
        const bool sunward = glm::dot(normalMatrix * face.normal, view.lightDirection) < 0;
        reached[f] = sunward && shadowReach.reaches(worldBox(d.model, face.centre, face.half), self);
        count += reached[f];
    }
    // Under its patches, the rest of the top is drawn a hair behind them,
    // so that it is not shaded again where they lie.
    const bool patched = !grid && d.mesh == MeshRenderer::Mesh::Box && reached[boxTop] &&
                         drawShadowPatches(d, view, shadow, lamps, self);
    if (patched) {
        reached[boxTop] = false;
        --count;
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1, 1);
    }
    if (count == 0 || count == faces->size()) {
        drawPart(d, view, shadow, lamps, count ? qualityTaps : 0, mesh, 0, mesh.count);
    } else {
        const FaceOrder& order = faceOrder(mesh, grid ? grid->data : boxData, *faces, reached);
        drawPart(d, view, shadow, lamps, 0, order.gpu, 0, order.plain);
        drawPart(d, view, shadow, lamps, qualityTaps, order.gpu, order.plain, order.gpu.count - order.plain);
    }
    if (patched) glDisable(GL_POLYGON_OFFSET_FILL);
}

bool GlRenderer::Impl::drawShadowPatches(const MeshDraw& d, const SceneView& view, const ShadowSetup& shadow,
                                         const LampSet& lamps, int self) {
    const std::vector<WorldBox> found = shadowPatches(d, wideTops, shadowReach, self);
    if (found.empty()) return false;
    patchMesh(d, found, patchData);
    if (!patches.vao) {
        glGenVertexArrays(1, &patches.vao);
        glBindVertexArray(patches.vao);
        glGenBuffers(2, patches.buffers);
        glBindBuffer(GL_ARRAY_BUFFER, patches.buffers[0]);
        vertexLayout();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, patches.buffers[1]);
    }
    glBindVertexArray(patches.vao);
    glBindBuffer(GL_ARRAY_BUFFER, patches.buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(patchData.vertices.size() * sizeof(Vertex)),
                 patchData.vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(patchData.indices.size() * sizeof(std::uint32_t)),
                 patchData.indices.data(), GL_STREAM_DRAW);
    patches.count = static_cast<GLsizei>(patchData.indices.size());
    drawPart(d, view, shadow, lamps, qualityTaps, patches, 0, patches.count);
    return true;
}

const GlRenderer::Impl::FaceOrder& GlRenderer::Impl::faceOrder(const GpuMesh& mesh, const MeshData& data,
                                                              const std::vector<Face>& faces,
                                                              const std::vector<bool>& reached) {
    FaceOrder& order = faceOrders[{mesh.vao, reached}];
    order.used = frame;
    if (order.gpu.vao) return order;
    std::size_t plain = 0;
    const std::vector<std::uint32_t> indices = engine::faceOrder(data, faces, reached, plain);
    order.plain = static_cast<GLsizei>(plain);
    order.gpu = uploadOrder(mesh, indices);
    return order;
}

void GlRenderer::Impl::drawPart(const MeshDraw& d, const SceneView& view, const ShadowSetup& shadow,
                                const LampSet& lamps, int taps, const GpuMesh& mesh, GLsizei first, GLsizei count) {
    const bool textured = !d.textureFile.empty() || d.texture != MeshRenderer::Pattern::None;
    MeshProgram* p = useMeshProgram({taps, lamps.count, gloss(d.mesh) > 0.1f, textured}, view, shadow);
    if (!p) return;
    Uniforms& u = p->u;
    const glm::mat3 normal = glm::inverseTranspose(glm::mat3(d.model));
    // A mirroring scale turns the winding inside out.
    glFrontFace(glm::determinant(glm::mat3(d.model)) < 0 ? GL_CCW : GL_CW);
    glUniformMatrix4fv(u("uModel"), 1, GL_FALSE, glm::value_ptr(d.model));
    glUniformMatrix4fv(u("uScreen"), 1, GL_FALSE, glm::value_ptr(d.screen));
    glUniformMatrix3fv(u("uNormalMatrix"), 1, GL_FALSE, glm::value_ptr(normal));
    glUniform4f(u("uColor"), d.color.r, d.color.g, d.color.b, d.color.a);
    glUniform1f(u("uGloss"), gloss(d.mesh));
    glUniform1f(u("uEmission"), emission(d.mesh));
    if (lamps.count > 0) {
        glUniform4fv(u("uLampPosition"), lamps.count, glm::value_ptr(lamps.position[0]));
        glUniform3fv(u("uLampColor"), lamps.count, glm::value_ptr(lamps.color[0]));
    }
    if (textured) {
        glUniform2f(u("uTiling"), d.tiling.x, d.tiling.y);
        glBindTexture(GL_TEXTURE_2D, !d.textureFile.empty() ? fileTexture(d.textureFile, Sampling::Repeat)
                                                            : patternTexture(d.texture));
    }
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::size_t>(first) * sizeof(std::uint32_t)));
}

GlRenderer::Impl::GridMesh* GlRenderer::Impl::litMesh(const MeshDraw& d, float shortestRange) {
    const glm::ivec3 cells = lampCells(d, shortestRange);
    if (cells == glm::ivec3(1)) return nullptr;
    GridMesh& grid = grids[{static_cast<int>(d.mesh), cells.x, cells.y, cells.z}];
    if (!grid.gpu.vao) {
        grid.data = makeGridMesh(d.mesh, cells);
        grid.faces = flatFaces(grid.data, 2);
        grid.gpu = upload(grid.data);
    }
    grid.used = frame;
    return &grid;
}

}  // namespace engine
