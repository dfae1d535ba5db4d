// The sun's shadow maps: the casters that stand still drawn into one map,
// again only when they or the map's place change, and the moving ones each
// frame over a copy of it; and where in the frame a shadow can fall at all.
// Where the map lies is decided without OpenGL in engine/render/shadow_placement.
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "engine/platform/gl_renderer_impl.h"
#include "engine/render/mesh_traits.h"

namespace engine {

namespace {

constexpr int kSettleFrames = 30;  // a caster unmoved this long joins the map of standing ones

// Mixes size bytes into h, xor first and then multiply as in FNV-1a, with unsigned wrap-around.
// The result can be passed in as the next h, which chains several values into one key that depends
// on their order. Raw bytes are compared, so values that are equal but stored differently give
// another key.
std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

}  // namespace

// Makes a depth texture of shadowSize on each side and a framebuffer that draws into it. Returns
// false when GL calls the framebuffer incomplete; the texture and framebuffer then still exist in
// map.
bool GlRenderer::Impl::makeShadowMap(ShadowMap& map) const {
    glGenTextures(1, &map.texture);
    glBindTexture(GL_TEXTURE_2D, map.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling returns the outcome of comparing a reference depth with the stored one, not the
    // depth itself; with linear filtering, neighbouring outcomes may be blended, which softens the
    // shadow's edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &map.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture, 0);
    const GLenum none = GL_NONE;
    // There is no colour attachment, so drawing and reading colour are turned off; desktop GL may
    // otherwise report the framebuffer as incomplete. Both settings belong to the framebuffer
    // bound here.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

// Sorts the casters into standing and moving by how long their model matrix has stayed the same,
// then leaves in sampledMap the texture that the frame's shadows are to be read from.
void GlRenderer::Impl::prepareShadows(const SceneView& view, const ShadowSetup& s) {
    std::vector<const MeshDraw*> still;
    std::vector<const MeshDraw*> moving;
    // The key covers the light matrix and, in view order, the source, mesh and model of each
    // standing caster. The standing map is thus redrawn when one joins, leaves or changes, or when
    // the light matrix does.
    std::uint64_t key = hashBytes(1469598103934665603ull, &s.light, sizeof s.light);
    for (const MeshDraw& d : view.meshes) {
        if (!d.castShadows || !known(d)) continue;
        Track& t = tracks[d.source];
        // A caster seen for the first time counts as having just moved, so it starts among the
        // moving ones.
        if (t.seenAt == 0 || t.model != d.model) {
            t.model = d.model;
            t.movedAt = frame;
        }
        t.seenAt = frame;
        // A caster that last moved in frame 100 is drawn as moving up to frame 129. In frame 130
        // it joins the standing ones, which changes the key and redraws their map once.
        if (frame - t.movedAt < kSettleFrames) {
            moving.push_back(&d);
            continue;
        }
        still.push_back(&d);
        key = hashBytes(key, &d.source, sizeof d.source);
        key = hashBytes(key, &d.mesh, sizeof d.mesh);
        key = hashBytes(key, &d.model, sizeof d.model);
    }
    if (!standingDrawn || key != standingKey) {
        drawCasters(standing, still, s.light, true);
        standingKey = key;
        standingDrawn = true;
    }
    // With nothing moving the standing map is sampled directly, which saves the copy and a second
    // pass.
    sampledMap = standing.texture;
    if (moving.empty()) return;
    // The copy goes into combined so that the standing map stays free of moving casters and can be
    // used again next frame. GL copies depth with GL_NEAREST only.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, standing.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, combined.fbo);
    glBlitFramebuffer(0, 0, shadowSize, shadowSize, 0, 0, shadowSize, shadowSize, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    drawCasters(combined, moving, s.light, false);
    sampledMap = combined.texture;
}

// Draws casters' depth as seen from the light. clear is false when map already holds depths to
// keep; GL_LESS then lets a caster replace them just where it is nearer to the light. The
// framebuffer, viewport and disabled culling are left as set here.
void GlRenderer::Impl::drawCasters(const ShadowMap& map, const std::vector<const MeshDraw*>& casters,
                                   const glm::mat4& light, bool clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Comes before the clear, because glClear leaves depth alone while depth writes are off.
    glDepthMask(GL_TRUE);
    if (clear) glClear(GL_DEPTH_BUFFER_BIT);
    // Both faces, so planes and open shapes cast too; the offset keeps acne away.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depthProgram);
    for (const MeshDraw* d : casters) {
        const glm::mat4 lightModel = light * d->model;
        glUniformMatrix4fv(depthU("uMatrix"), 1, GL_FALSE, glm::value_ptr(lightModel));
        const GpuMesh& mesh = meshes[static_cast<int>(d->mesh)];
        glBindVertexArray(mesh.vao);
        glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
    }
    // Left on, the offset would also shift the depth of filled triangles in later passes.
    glDisable(GL_POLYGON_OFFSET_FILL);
}

// Gathers the casters' world boxes for shadowReach and notes in casterOf, for each mesh of the
// view, the index of its own box, or -1 when it casts nothing or is not convex.
void GlRenderer::Impl::findShadowReach(const SceneView& view) {
    std::vector<WorldBox> casters;
    casterOf.assign(view.meshes.size(), -1);
    for (std::size_t i = 0; i < view.meshes.size(); ++i) {
        const MeshDraw& d = view.meshes[i];
        if (!d.castShadows || !known(d)) continue;
        // Read before the push, the size is the index this box is about to get. A mesh that casts
        // nothing, a caster that is not convex and a convex one give casterOf -1, -1, 1 and two
        // boxes.
        if (convex(d.mesh)) casterOf[i] = static_cast<int>(casters.size());
        casters.push_back(worldBox(d));
    }
    shadowReach.build(view.lightDirection, kCasterReach, std::move(casters));
}

}  // namespace engine
