#pragma once
// Building blocks of the meshes made in code, shared by the files that make them.

#include <cstdint>
#include <utility>

#include "engine/render/render.h"

namespace engine {

/// Collects vertices and triangles of one mesh.
class MeshBuilder {
public:
    MeshData data;

    std::uint32_t add(const Vertex& v) {
        data.vertices.push_back(v);
        return static_cast<std::uint32_t>(data.vertices.size() - 1);
    }

    /// Keeps the winding counter-clockwise around the vertices' normals, whatever
    /// order the caller lists them in; degenerate triangles are dropped.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const Vertex& va = data.vertices[a];
        const Vertex& vb = data.vertices[b];
        const Vertex& vc = data.vertices[c];
        const glm::vec3 face = glm::cross(vb.position - va.position, vc.position - va.position);
        if (glm::dot(face, face) < 1e-12f) return;
        if (glm::dot(face, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
        data.indices.insert(data.indices.end(), {a, b, c});
    }

    /// A flat quad a-b-c-d (in order round its edge) facing normal, all of one tint.
    void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 normal, glm::vec3 tint) {
        const std::uint32_t i[4] = {add({a, normal, {0, 0}, tint}), add({b, normal, {1, 0}, tint}),
                                    add({c, normal, {1, 1}, tint}), add({d, normal, {0, 1}, tint})};
        triangle(i[0], i[1], i[2]);
        triangle(i[0], i[2], i[3]);
    }
};

// The meshes of the props: see MeshRenderer::Mesh for their sizes.
MeshData pistolMesh();
MeshData glassShardMesh();
MeshData melonChunkMesh();
MeshData flashMesh();
MeshData sparkMesh();

}  // namespace engine
