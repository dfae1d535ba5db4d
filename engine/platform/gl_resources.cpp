// Shader programs, meshes and textures handed to OpenGL (see gl_resources.h).
#include "engine/platform/gl_resources.h"

#include <algorithm>
#include <cstddef>

namespace engine {

namespace {

// Compiles one stage from three strings that GL joins in order. The version line has to come first
// because GLSL allows nothing but comments and blanks before it, so body must not bring a #version
// of its own. Returns 0 on failure, with the driver's message in error; on success error is left
// as it was.
GLuint compile(GLenum stage, const char* body, const std::string& defines, std::string& error) {
#ifdef __EMSCRIPTEN__
    const char* parts[3] = {"#version 300 es\n", defines.c_str(), body};
#else
    const char* parts[3] = {"#version 330 core\n", defines.c_str(), body};
#endif
    const GLuint shader = glCreateShader(stage);
    // Null lengths tell GL that the three strings end at their terminating zero.
    glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // A longer log is cut to 2047 characters, since GL counts the terminator in the size it is
        // given.
        char text[2048] = {};
        glGetShaderInfoLog(shader, sizeof text, nullptr, text);
        error = std::string("shader does not compile: ") + text;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// Each early return frees what was made before it, so a failure leaves no GL object behind. error
// holds the reason from the first step that failed: the vertex stage, the fragment stage or the
// link.
GLuint program(const char* vertex, const char* fragment, std::string& error, const std::string& defines) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex, defines, error);
    if (!vs) return 0;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, defines, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only marks it. GL frees it together with the program, so the
    // caller has one object to delete, whether or not the link worked.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[2048] = {};
        glGetProgramInfoLog(p, sizeof text, nullptr, text);
        error = std::string("shaders do not link: ") + text;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}


// The bound vertex array reads packed Vertex records from the bound array buffer.
void vertexLayout() {
    // While an array buffer is bound, GL takes the pointer argument as a byte offset into that
    // buffer, hence the cast. The vertex array records the buffer bound at this moment, so the
    // right one must be bound before the call.
    const auto attribute = [](GLuint index, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offset));
    };
    // These locations, 0 to 3, are the contract with the vertex shaders that read meshes: a change
    // here needs the same change there.
    attribute(0, 3, offsetof(Vertex, position));
    attribute(1, 3, offsetof(Vertex, normal));
    attribute(2, 2, offsetof(Vertex, uv));
    attribute(3, 3, offsetof(Vertex, tint));
}

GpuMesh upload(const MeshData& data) {
    // The attributes take 3 + 3 + 2 + 3 = 11 floats. Padding or a new field in Vertex stops the
    // build here until the layout is looked at again.
    static_assert(sizeof(Vertex) == 11 * sizeof(float), "vertices are packed floats");
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(2, m.buffers);
    glBindBuffer(GL_ARRAY_BUFFER, m.buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
                 GL_STATIC_DRAW);
    // The index buffer binding is part of the vertex array's state, so it is made while m.vao is
    // bound; drawing then needs the vertex array alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    vertexLayout();
    // Unbound so that a later index buffer binding elsewhere cannot change this mesh.
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(data.indices.size());
    return m;
}

// GL ignores the name 0 when deleting. A mesh from uploadOrder has 0 in buffers[0], so the vertex
// buffer it borrows survives, and releasing an emptied mesh again does nothing.
void release(GpuMesh& m) {
    glDeleteBuffers(2, m.buffers);
    glDeleteVertexArrays(1, &m.vao);
    m = {};
}

// Another order of an uploaded mesh's triangles, sharing its vertices: only
// the index buffer is its own.
GpuMesh uploadOrder(const GpuMesh& base, const std::vector<std::uint32_t>& indices) {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    // buffers[0] stays 0 to show that the vertices belong to base; storing base's buffer there
    // would make release delete it under the other mesh.
    glGenBuffers(1, &m.buffers[1]);
    glBindBuffer(GL_ARRAY_BUFFER, base.buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    vertexLayout();
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(indices.size());
    return m;
}

namespace {

// The next smaller mipmap level: each pixel the mean of up to 2 x 2 (a side
// of 1 stays 1). Made here rather than by the driver, which on a software
// rasteriser compiles a shader for it and costs a visible part of start-up.
Bitmap halve(const Bitmap& b) {
    Bitmap h;
    // Rounds down as GL does for mipmap sizes: 5 becomes 2, then 1. For an odd side above 1 the
    // last row or column is not read, so of 5 columns 0 to 3 count.
    h.width = std::max(b.width / 2, 1);
    h.height = std::max(b.height / 2, 1);
    h.rgba.resize(static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height) * 4);
    const auto at = [&](int x, int y, int k) {
        // Matters for a side of 1, where 2 * x + 1 would be 1: it falls back to 0, so the one row
        // or column counts twice and the mean stays right.
        x = std::min(x, b.width - 1);
        y = std::min(y, b.height - 1);
        return static_cast<unsigned>(b.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)) * 4 +
                                            static_cast<std::size_t>(k)]);
    };
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            for (int k = 0; k < 4; ++k) {
                const unsigned sum = at(2 * x, 2 * y, k) + at(2 * x + 1, 2 * y, k) + at(2 * x, 2 * y + 1, k) + at(2 * x + 1, 2 * y + 1, k);
                // Adding 2 rounds to nearest instead of down: 10, 11, 11, 11 sum to 43, and 45 / 4
                // gives 11. The largest sum, 1020, gives 255, so the byte cannot overflow.
                h.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(h.width) + static_cast<std::size_t>(x)) * 4 +
                       static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
    return h;
}

}  // namespace

// Repeating textures are mipmapped; trilinear blends two levels, which a
// software rasteriser pays for on every pixel, for a difference hard to see.
GLuint uploadTexture(const Bitmap& b, Sampling sampling, bool trilinear) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows in a Bitmap follow each other without gaps; setting this here keeps the upload
    // independent of the alignment left by other code.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b.width, b.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, b.rgba.data());
    const GLint wrap = sampling == Sampling::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (sampling == Sampling::Repeat) {
        Bitmap level = b;
        // GL treats a mipmapped texture as incomplete unless its levels run down to 1 x 1. An 8 x
        // 2 bitmap gets 4 x 1, 2 x 1 and 1 x 1 as levels 1 to 3.
        for (int n = 1; level.width > 1 || level.height > 1; ++n) {
            level = halve(level);
            glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, level.width, level.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.rgba.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    } else {
        // Must be set even without mipmaps: GL's default filter reads them, and a texture with
        // level 0 alone would then be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    return t;
}

}  // namespace engine
