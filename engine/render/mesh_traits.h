#pragma once
// What the renderer reads off a mesh draw before it draws it: whether its
// mesh and pattern are known, how glossy and how bright its surface is,
// whether it can shadow itself, and the box it fills in the world.

#include <glm/glm.hpp>

#include "engine/render/render.h"
#include "engine/render/shadow_reach.h"

namespace engine {

/// False for a mesh or pattern outside the enums (fields set from code can
/// hold any number): such draws draw nothing.
inline bool known(const MeshDraw& d) {
    const int mesh = static_cast<int>(d.mesh);
    const int pattern = static_cast<int>(d.texture);
    return mesh >= 0 && mesh < MeshRenderer::kMeshCount && pattern >= 0 && pattern < MeshRenderer::kPatternCount;
}

/// The strength of mesh's highlight; above 0.1 it is drawn as glossy.
inline float gloss(MeshRenderer::Mesh mesh) {
    switch (mesh) {
        case MeshRenderer::Mesh::Bottle: return 0.7f;
        case MeshRenderer::Mesh::Melon: return 0.25f;
        case MeshRenderer::Mesh::GlassShard: return 1.6f;
        case MeshRenderer::Mesh::Pistol: return 0.6f;
        case MeshRenderer::Mesh::MelonChunk: return 0.35f;
        case MeshRenderer::Mesh::Sphere:
        case MeshRenderer::Mesh::Capsule: return 0.15f;
        default: return 0.05f;
    }
}

/// 1 for flashes and sparks, which give light rather than take it; 0 otherwise.
inline float emission(MeshRenderer::Mesh mesh) {
    return mesh == MeshRenderer::Mesh::Flash || mesh == MeshRenderer::Mesh::Spark ? 1.0f : 0.0f;
}

/// True for the convex shapes, which cannot shadow themselves.
inline bool convex(MeshRenderer::Mesh mesh) {
    using M = MeshRenderer::Mesh;
    return mesh == M::Box || mesh == M::Sphere || mesh == M::Cylinder || mesh == M::Capsule || mesh == M::Plane;
}

/// The world box around a box of centre and half size in a mesh's own units,
/// moved into the world by model.
inline WorldBox worldBox(const glm::mat4& model, glm::vec3 centre, glm::vec3 half) {
    return {glm::vec3(model * glm::vec4(centre, 1)), glm::abs(glm::vec3(model[0])) * half.x +
                                                         glm::abs(glm::vec3(model[1])) * half.y +
                                                         glm::abs(glm::vec3(model[2])) * half.z};
}

/// The world box around d's mesh; d's mesh must be known.
inline WorldBox worldBox(const MeshDraw& d) {
    const MeshBounds& b = meshBounds(d.mesh);
    return worldBox(d.model, (b.lo + b.hi) * 0.5f, (b.hi - b.lo) * 0.5f);
}

}  // namespace engine
