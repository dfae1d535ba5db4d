// The see-through meshes: drawn after the sky, far to near, blended over
// everything and not writing depth.
#include <vector>

#include "engine/platform/gl_renderer_impl.h"
#include "engine/render/draw_order.h"

namespace engine {

void GlRenderer::Impl::drawSeeThrough(const SceneView& view, const ShadowSetup& shadow) {
    const std::vector<DepthDraw> clear = seeThroughOrder(view);
    if (clear.empty()) return;
    beginMeshes(shadow);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const auto& [depth, d] : clear) drawMesh(*d, view, shadow);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace engine
