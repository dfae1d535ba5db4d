#pragma once
// What the renderer hands to OpenGL: shader programs (written against GLSL
// 3.30 core with only what GLSL ES 3.00 has, so that swapping the version line
// is all a port needs), their uniform locations, meshes and textures.
// Everything here needs the renderer's context current.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/gl_loader.h"
#include "engine/render/render.h"

namespace engine {

/// A program of the vertex and fragment sources given, each after the
/// version line and defines (lines of #define); 0 with a reason in error when
/// they do not compile or link. The caller owns the program.
GLuint program(const char* vertex, const char* fragment, std::string& error, const std::string& defines = {});

/// Uniform locations of one program, each looked up on its first use.
class Uniforms {
public:
    Uniforms() = default;
    explicit Uniforms(GLuint program) : m_program(program) {}
    /// The location of uniform name; -1 when the program has none by that name.
    GLint operator()(const char* name) {
        auto it = m_cache.find(name);
        if (it == m_cache.end()) it = m_cache.emplace(name, glGetUniformLocation(m_program, name)).first;
        return it->second;
    }

private:
    GLuint m_program = 0;
    std::map<std::string, GLint, std::less<>> m_cache;
};

/// An uploaded mesh: its vertex array, its vertex and index buffers and the
/// number of indices. Owned by whoever uploaded it, until release.
struct GpuMesh {
    GLuint vao = 0;
    GLuint buffers[2] = {0, 0};
    GLsizei count = 0;
};

/// Sets up the bound vertex array to read packed Vertex records from the
/// bound array buffer.
void vertexLayout();
/// Uploads data as a mesh of its own.
GpuMesh upload(const MeshData& data);
/// Frees m's vertex array and buffers and empties it.
void release(GpuMesh& m);
/// Another order of an uploaded mesh's triangles, sharing base's vertices:
/// only the index buffer is its own. base must outlive it.
GpuMesh uploadOrder(const GpuMesh& base, const std::vector<std::uint32_t>& indices);

/// How a texture reads beyond its edges: tiled, or the edge pixel held.
enum class Sampling { Repeat, Clamp };

/// Uploads b as a texture the caller owns. Repeating textures are mipmapped;
/// trilinear blends two levels, which a software rasteriser pays for on every
/// pixel, for a difference hard to see.
GLuint uploadTexture(const Bitmap& b, Sampling sampling, bool trilinear = false);

}  // namespace engine
