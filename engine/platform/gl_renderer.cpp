#include "engine/platform/gl_renderer.h"

#include <GL/glcorearb.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <png.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5_webgl.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/log/log.h"
#include "engine/scene/scene.h"

namespace engine {

// ---------------------------------------------------------------------------
// Image files

namespace {
constexpr int kMaxImageSide = 4096;
}

bool loadPng(const std::string& path, Bitmap& out, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read image " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
        error = "image " + path + " refused: " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels, the limit is " + std::to_string(kMaxImageSide) + " x " + std::to_string(kMaxImageSide);
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = "cannot read image " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba = std::move(pixels);
    return true;
}

bool writePng(const std::string& path, const Bitmap& bitmap, std::string& error) {
    const std::size_t count = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.rgba.size() != count * 4) {
        error = "cannot write " + path + ": no image";
        return false;
    }
    std::vector<std::uint8_t> rgb(count * 3);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], &bitmap.rgba[i * 4], 3);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        error = "cannot write " + path + ": " + image.message;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// OpenGL entry points, loaded through SDL

namespace {

#define ENGINE_GL_FUNCTIONS(X)                                             \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                             \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                               \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                   \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                         \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                       \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                 \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                         \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                     \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                         \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)           \
    X(PFNGLCLEARPROC, glClear)                                             \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                   \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                             \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                             \
    X(PFNGLCREATESHADERPROC, glCreateShader)                               \
    X(PFNGLCULLFACEPROC, glCullFace)                                       \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                   \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                             \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                 \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                               \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                           \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                   \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                     \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                     \
    X(PFNGLDISABLEPROC, glDisable)                                         \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                   \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                 \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                               \
    X(PFNGLENABLEPROC, glEnable)                                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)         \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)         \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)               \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                     \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                   \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                           \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                         \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                       \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                 \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                         \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                 \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                     \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                               \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                       \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                 \
    X(PFNGLGETSTRINGPROC, glGetString)                                     \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                   \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                 \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                 \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                             \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                   \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                   \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                 \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                               \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                   \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                             \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                     \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                     \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                     \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                     \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                     \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                       \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                       \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                   \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                 \
    X(PFNGLVIEWPORTPROC, glViewport)

#define ENGINE_GL_DECLARE(type, name) type name = nullptr;
ENGINE_GL_FUNCTIONS(ENGINE_GL_DECLARE)
#undef ENGINE_GL_DECLARE

#ifdef __EMSCRIPTEN__
#define ENGINE_GL_PROC emscripten_webgl_get_proc_address
#else
#define ENGINE_GL_PROC SDL_GL_GetProcAddress
#endif

bool loadGl(std::string& error) {
#define ENGINE_GL_LOAD(type, name)                                       \
    name = reinterpret_cast<type>(ENGINE_GL_PROC(#name));                \
    if (!name) {                                                         \
        error = "the OpenGL driver lacks " #name;                        \
        return false;                                                    \
    }
    ENGINE_GL_FUNCTIONS(ENGINE_GL_LOAD)
#undef ENGINE_GL_LOAD
    return true;
}

// ---------------------------------------------------------------------------
// Shaders. Written against GLSL 3.30 core with only what GLSL ES 3.00 has, so
// that swapping the version line is all a port needs.

const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec3 aTint;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
uniform mat4 uLightMatrix;
uniform vec2 uTiling;
uniform float uNormalOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec3 vTint;
out vec4 vShadow;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vNormal = normalize(uNormalMatrix * aNormal);
    vWorld = world.xyz;
    vUv = aUv * uTiling;
    vTint = aTint;
    // Looking the shadow up a little off the surface keeps acne away.
    vShadow = uLightMatrix * vec4(world.xyz + vNormal * uNormalOffset, 1.0);
    gl_Position = uViewProjection * world;
}
)";

const char* kMeshFragment = R"(
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec3 vTint;
in vec4 vShadow;
uniform vec4 uColor;
uniform sampler2D uAlbedo;
uniform highp sampler2DShadow uShadowMap;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uGloss;
uniform float uEmission;
layout(location = 0) out vec4 fragColor;

float sunlight() {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    vec2 edge = min(p.xy, 1.0 - p.xy);
    if (uShadowStrength <= 0.0 || min(edge.x, edge.y) <= 0.0 || p.z >= 1.0) return 1.0;
    float z = p.z - 0.0008;
    // 2 x 2 taps, each filtered by the hardware compare: soft enough edges.
    float sum = texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * uShadowTexel, z))
              + texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * uShadowTexel, z))
              + texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * uShadowTexel, z))
              + texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * uShadowTexel, z));
    // Fade out towards the edge of the shadowed area instead of a hard border.
    float fade = clamp(min(edge.x, edge.y) * 12.0, 0.0, 1.0);
    return mix(1.0, sum * 0.25, uShadowStrength * fade);
}

void main() {
    vec4 albedo = uColor * texture(uAlbedo, vUv) * vec4(vTint, 1.0);
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 toLight = -uLightDirection;
    float ndl = dot(n, toLight);
    float shade = sunlight();
    // Wrapped light: the terminator is soft, shade only takes the direct part,
    // so shadows meet the dark side without a seam.
    float wrap = clamp((ndl + 0.4) / 1.4, 0.0, 1.0);
    float direct = max(wrap - 0.72 * max(ndl, 0.0) * (1.0 - shade), 0.0);
    vec3 ambient = uAmbient * (0.78 + 0.22 * n.y);
    vec3 toEye = normalize(uCameraPosition - vWorld);
    float highlight = pow(max(dot(n, normalize(toLight + toEye)), 0.0), 48.0) * uGloss * shade;
    vec3 color = mix(albedo.rgb * (ambient + uLightColor * direct) + uLightColor * highlight, albedo.rgb, uEmission);
    float fog = clamp((length(vWorld - uCameraPosition) - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    fragColor = vec4(mix(color, uFogColor, fog * fog * (3.0 - 2.0 * fog)), albedo.a);
}
)";

const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uMatrix;
void main() { gl_Position = uMatrix * vec4(aPosition, 1.0); }
)";

const char* kDepthFragment = R"(
precision highp float;
void main() {}
)";

// One triangle over the whole screen; no vertex data needed.
const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    vNdc = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(vNdc, 0.0, 1.0);
}
)";

const char* kSkyFragment = R"(
precision highp float;
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform float uHasCamera;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uFog;
uniform vec3 uToSun;
uniform vec3 uSunColor;
layout(location = 0) out vec4 fragColor;
void main() {
    float h = vNdc.y * 0.5 + 0.5;
    vec3 dir = vec3(0.0, 0.0, 1.0);
    if (uHasCamera > 0.5) {
        vec4 far = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
        vec4 near = uInverseViewProjection * vec4(vNdc, -1.0, 1.0);
        dir = normalize(far.xyz / far.w - near.xyz / near.w);
        h = dir.y;
    }
    vec3 color = mix(uHorizon, uTop, pow(clamp(h, 0.0, 1.0), 0.6));
    if (h < 0.0) color = mix(uHorizon, uFog, clamp(-h * 8.0, 0.0, 1.0));
    if (uHasCamera > 0.5) {
        float s = max(dot(dir, uToSun), 0.0);
        color += uSunColor * (pow(s, 900.0) * 0.8 + pow(s, 14.0) * 0.12);
    }
    fragColor = vec4(color, 1.0);
}
)";

// A pixel rectangle (y down) drawn as a four-vertex strip.
const char* kUiVertex = R"(
uniform vec4 uRect;
uniform vec4 uUvRect;
uniform vec2 uScreen;
out vec2 vUv;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec2 pixel = uRect.xy + corner * uRect.zw;
    vUv = mix(uUvRect.xy, uUvRect.zw, corner);
    gl_Position = vec4(pixel.x / uScreen.x * 2.0 - 1.0, 1.0 - pixel.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(
precision highp float;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * uColor; }
)";

GLuint compile(GLenum stage, const char* body, std::string& error) {
#ifdef __EMSCRIPTEN__
    const char* parts[2] = {"#version 300 es\n", body};
#else
    const char* parts[2] = {"#version 330 core\n", body};
#endif
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[2048] = {};
        glGetShaderInfoLog(shader, sizeof text, nullptr, text);
        error = std::string("shader does not compile: ") + text;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint program(const char* vertex, const char* fragment, std::string& error) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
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

// Uniform locations looked up once per program.
class Uniforms {
public:
    Uniforms() = default;
    explicit Uniforms(GLuint program) : m_program(program) {}
    GLint operator()(const char* name) {
        auto it = m_cache.find(name);
        if (it == m_cache.end()) it = m_cache.emplace(name, glGetUniformLocation(m_program, name)).first;
        return it->second;
    }

private:
    GLuint m_program = 0;
    std::map<std::string, GLint, std::less<>> m_cache;
};

void setColor(GLint location, glm::vec3 c) { glUniform3f(location, c.x, c.y, c.z); }
glm::vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

struct GpuMesh {
    GLuint vao = 0;
    GLuint buffers[2] = {0, 0};
    GLsizei count = 0;
};

GpuMesh upload(const MeshData& data) {
    static_assert(sizeof(Vertex) == 11 * sizeof(float), "vertices are packed floats");
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(2, m.buffers);
    glBindBuffer(GL_ARRAY_BUFFER, m.buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    const auto attribute = [](GLuint index, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offset));
    };
    attribute(0, 3, offsetof(Vertex, position));
    attribute(1, 3, offsetof(Vertex, normal));
    attribute(2, 2, offsetof(Vertex, uv));
    attribute(3, 3, offsetof(Vertex, tint));
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(data.indices.size());
    return m;
}

constexpr int kMeshCount = MeshRenderer::kMeshCount;
constexpr int kPatternCount = 7;

enum class Sampling { Repeat, Clamp };

GLuint uploadTexture(const Bitmap& b, Sampling sampling) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b.width, b.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, b.rgba.data());
    const GLint wrap = sampling == Sampling::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (sampling == Sampling::Repeat) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    return t;
}

// Enum fields set from code could hold any number; those draw nothing.
bool known(const MeshDraw& d) {
    const int mesh = static_cast<int>(d.mesh);
    const int pattern = static_cast<int>(d.texture);
    return mesh >= 0 && mesh < kMeshCount && pattern >= 0 && pattern < kPatternCount;
}

float gloss(MeshRenderer::Mesh mesh) {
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

// Flashes and sparks give light rather than take it.
float emission(MeshRenderer::Mesh mesh) {
    return mesh == MeshRenderer::Mesh::Flash || mesh == MeshRenderer::Mesh::Spark ? 1.0f : 0.0f;
}

constexpr int kShadowSize = 2048;
constexpr int kCacheFrames = 180;  // string textures unused this long are dropped
const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

// ---------------------------------------------------------------------------

struct GlRenderer::Impl {
    GLuint meshProgram = 0, depthProgram = 0, skyProgram = 0, uiProgram = 0;
    Uniforms meshU, depthU, skyU, uiU;
    GpuMesh meshes[kMeshCount];
    GLuint patterns[kPatternCount] = {};
    GLuint white = 0;
    GLuint placeholder = 0;
    GLuint emptyVao = 0;

    GLuint shadowFbo = 0, shadowMap = 0;

    // The frame: multisampled when the driver does it fast, resolved into a
    // plain texture that screenshots read.
    int samples = 0;
    glm::ivec2 targetSize{0};
    GLuint frameFbo = 0, frameColor = 0, frameDepth = 0;
    GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
    bool haveFrame = false;
    bool targetsBroken = false;

    std::map<std::string, GLuint> files;  // path and sampling -> texture (placeholder on failure)
    struct RuntimeTexture {
        std::weak_ptr<Texture> source;
        GLuint texture = 0;
    };
    std::map<const Texture*, RuntimeTexture> runtime;

    struct TextKey {
        std::string text;
        int pixels;
        int wrap;
        int align;
        bool operator<(const TextKey& o) const {
            return std::tie(pixels, wrap, align, text) < std::tie(o.pixels, o.wrap, o.align, o.text);
        }
    };
    struct TextTexture {
        GLuint texture = 0;
        int width = 0;
        int height = 0;
        std::int64_t used = 0;
    };
    std::map<TextKey, TextTexture> strings;
    std::map<int, TTF_Font*> fonts;
    bool ttfReady = false;
    bool fontMissing = false;
    std::int64_t frame = 0;
    bool glLoaded = false;

    ~Impl() {
        if (!glLoaded) return;
        for (auto& [key, t] : strings) glDeleteTextures(1, &t.texture);
        for (auto& [size, font] : fonts) TTF_CloseFont(font);
        if (ttfReady) TTF_Quit();
        for (auto& [key, t] : files)
            if (t != placeholder) glDeleteTextures(1, &t);
        for (auto& [key, t] : runtime) glDeleteTextures(1, &t.texture);
        for (GpuMesh& gpu : meshes) {
            glDeleteBuffers(2, gpu.buffers);
            glDeleteVertexArrays(1, &gpu.vao);
        }
        glDeleteTextures(kPatternCount, patterns);
        glDeleteTextures(1, &white);
        glDeleteTextures(1, &placeholder);
        glDeleteVertexArrays(1, &emptyVao);
        glDeleteFramebuffers(1, &shadowFbo);
        glDeleteTextures(1, &shadowMap);
        releaseTargets();
        for (GLuint p : {meshProgram, depthProgram, skyProgram, uiProgram}) glDeleteProgram(p);
    }

    bool init(std::string& error) {
        if (!loadGl(error)) return false;
        glLoaded = true;
        meshProgram = program(kMeshVertex, kMeshFragment, error);
        if (meshProgram) depthProgram = program(kDepthVertex, kDepthFragment, error);
        if (depthProgram) skyProgram = program(kSkyVertex, kSkyFragment, error);
        if (skyProgram) uiProgram = program(kUiVertex, kUiFragment, error);
        if (!uiProgram) return false;
        meshU = Uniforms(meshProgram);
        depthU = Uniforms(depthProgram);
        skyU = Uniforms(skyProgram);
        uiU = Uniforms(uiProgram);

        for (int i = 0; i < kMeshCount; ++i) meshes[i] = upload(makeMesh(static_cast<MeshRenderer::Mesh>(i)));
        for (int i = 0; i < kPatternCount; ++i)
            patterns[i] = uploadTexture(makeTexture(static_cast<MeshRenderer::Pattern>(i)), Sampling::Repeat);
        white = uploadTexture(makeTexture(MeshRenderer::Pattern::None), Sampling::Clamp);
        placeholder = uploadTexture(placeholderBitmap(), Sampling::Repeat);
        glGenVertexArrays(1, &emptyVao);

        glGenTextures(1, &shadowMap);
        glBindTexture(GL_TEXTURE_2D, shadowMap);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        const bool shadowOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!shadowOk) {
            error = "the OpenGL driver cannot render shadow maps";
            return false;
        }

        // Software rasterisers pay dearly for multisampling; real GPUs barely notice.
#ifdef __EMSCRIPTEN__
        // A page is told "WebKit WebGL"; the browser names its rasteriser only through an extension.
        const std::string name = emscripten_run_script_string(
            "(function () { var g = GL.currentContext && GL.currentContext.GLctx;"
            " var e = g && g.getExtension('WEBGL_debug_renderer_info');"
            " return (e && g.getParameter(e.UNMASKED_RENDERER_WEBGL)) || 'WebGL'; })()");
#else
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string name = renderer ? renderer : "";
#endif
        const bool software = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
                              name.find("Software") != std::string::npos || name.find("SwiftShader") != std::string::npos;
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        samples = software ? 0 : std::min(4, static_cast<int>(maxSamples));
        log::info("renderer: " + name + (samples ? ", " + std::to_string(samples) + "x multisampling" : ""));

        ttfReady = TTF_Init() == 0;
        if (!ttfReady) log::error(std::string("text is not drawn: ") + TTF_GetError());
        return true;
    }

    void releaseTargets() {
        glDeleteFramebuffers(1, &frameFbo);
        glDeleteTextures(1, &frameColor);
        glDeleteRenderbuffers(1, &frameDepth);
        glDeleteFramebuffers(1, &msaaFbo);
        glDeleteRenderbuffers(1, &msaaColor);
        glDeleteRenderbuffers(1, &msaaDepth);
        frameFbo = frameColor = frameDepth = msaaFbo = msaaColor = msaaDepth = 0;
    }

    bool ensureTargets(glm::ivec2 size) {
        if (size == targetSize) return !targetsBroken;
        releaseTargets();
        targetSize = size;
        haveFrame = false;
        glGenTextures(1, &frameColor);
        glBindTexture(GL_TEXTURE_2D, frameColor);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenRenderbuffers(1, &frameDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, frameDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
        glGenFramebuffers(1, &frameFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameColor, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, frameDepth);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (ok && samples > 0) {
            glGenRenderbuffers(1, &msaaColor);
            glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
            glGenRenderbuffers(1, &msaaDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x, size.y);
            glGenFramebuffers(1, &msaaFbo);
            glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                log::warning("multisampling is not available at this size; drawing without it");
                glDeleteFramebuffers(1, &msaaFbo);
                msaaFbo = 0;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) log::error("cannot make a " + std::to_string(size.x) + " x " + std::to_string(size.y) + " frame to draw into");
        targetsBroken = !ok;
        return ok;
    }

    // --- textures -----------------------------------------------------------

    GLuint fileTexture(const std::string& path, Sampling sampling) {
        const std::string key = (sampling == Sampling::Repeat ? "r:" : "c:") + path;
        auto it = files.find(key);
        if (it != files.end()) return it->second;
        Bitmap bitmap;
        std::string why;
        GLuint t = placeholder;
        if (loadPng(path, bitmap, why))
            t = uploadTexture(bitmap, sampling);
        else
            log::error(why + "; showing a placeholder");
        files[key] = t;
        return t;
    }

    GLuint runtimeTexture(const std::shared_ptr<Texture>& source) {
        auto it = runtime.find(source.get());
        if (it != runtime.end() && !it->second.source.expired()) return it->second.texture;
        if (it != runtime.end()) {
            glDeleteTextures(1, &it->second.texture);
            runtime.erase(it);
        }
        const Texture& t = *source;
        Bitmap b;
        const std::size_t count = static_cast<std::size_t>(std::max(t.width, 0)) * static_cast<std::size_t>(std::max(t.height, 0));
        if (t.width <= 0 || t.height <= 0 || t.width > kMaxImageSide || t.height > kMaxImageSide || t.pixels.size() != count) {
            log::error("runtime texture refused: " + std::to_string(t.width) + " x " + std::to_string(t.height) + " with " +
                       std::to_string(t.pixels.size()) + " pixels; showing a placeholder");
            b = placeholderBitmap();
        } else {
            b.width = t.width;
            b.height = t.height;
            b.rgba.resize(count * 4);
            for (std::size_t i = 0; i < count; ++i) {
                const Color& c = t.pixels[i];
                const float channels[4] = {c.r, c.g, c.b, c.a};
                for (int k = 0; k < 4; ++k)
                    b.rgba[i * 4 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(std::lround(std::clamp(channels[k], 0.0f, 1.0f) * 255));
            }
        }
        const GLuint id = uploadTexture(b, Sampling::Clamp);
        runtime[source.get()] = {source, id};
        return id;
    }

    void dropUnused() {
        for (auto it = runtime.begin(); it != runtime.end();) {
            if (it->second.source.expired()) {
                glDeleteTextures(1, &it->second.texture);
                it = runtime.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = strings.begin(); it != strings.end();) {
            if (frame - it->second.used > kCacheFrames) {
                glDeleteTextures(1, &it->second.texture);
                it = strings.erase(it);
            } else {
                ++it;
            }
        }
    }

    // --- text ---------------------------------------------------------------

    TTF_Font* font(int pixels) {
        auto it = fonts.find(pixels);
        if (it != fonts.end()) return it->second;
        if (!ttfReady || fontMissing) return nullptr;
        TTF_Font* f = TTF_OpenFont(kFontPath, pixels);
        if (!f) {
            fontMissing = true;
            log::error(std::string("text is not drawn: cannot open the font ") + kFontPath + ": " + TTF_GetError());
            return nullptr;
        }
        fonts[pixels] = f;
        return f;
    }

    // The string as a white texture at its natural size; wrapped to maxWidth when wider.
    const TextTexture* text(const std::string& s, int pixels, int maxWidth, Text::Align align) {
        TTF_Font* f = font(pixels);
        if (!f) return nullptr;
        int w = 0;
        int h = 0;
        const bool wrap = s.find('\n') != std::string::npos || (TTF_SizeUTF8(f, s.c_str(), &w, &h) == 0 && w > maxWidth);
        const TextKey key{s, pixels, wrap ? std::max(maxWidth, 1) : 0, static_cast<int>(align)};
        auto it = strings.find(key);
        if (it == strings.end()) {
            const SDL_Color ink{255, 255, 255, 255};
            SDL_Surface* surface = nullptr;
            if (wrap) {
                TTF_SetFontWrappedAlign(f, align == Text::Align::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                           : align == Text::Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                          : TTF_WRAPPED_ALIGN_CENTER);
                surface = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), ink, static_cast<Uint32>(key.wrap));
            } else {
                surface = TTF_RenderUTF8_Blended(f, s.c_str(), ink);
            }
            TextTexture t;
            SDL_Surface* rgba = surface ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
            if (rgba) {
                Bitmap b;
                b.width = rgba->w;
                b.height = rgba->h;
                b.rgba.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 4);
                const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
                for (int y = 0; y < b.height; ++y)
                    std::memcpy(&b.rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) * 4],
                                src + static_cast<std::ptrdiff_t>(y) * rgba->pitch, static_cast<std::size_t>(b.width) * 4);
                t.texture = uploadTexture(b, Sampling::Clamp);
                t.width = b.width;
                t.height = b.height;
            } else {
                log::warning("cannot draw the text \"" + s + "\": " + TTF_GetError());
            }
            SDL_FreeSurface(rgba);
            SDL_FreeSurface(surface);
            it = strings.emplace(key, t).first;
        }
        it->second.used = frame;
        return it->second.texture ? &it->second : nullptr;
    }

    // --- drawing ------------------------------------------------------------

    glm::mat4 lightMatrix(const SceneView& view, float& texelWorld) const {
        // Bound the part of the view frustum within shadowDistance by a sphere
        // and cover it; snapping the centre to whole texels stops edges shimmering.
        const float d = std::max(view.shadowDistance, 1.0f);
        const float aspect = static_cast<float>(targetSize.x) / static_cast<float>(std::max(targetSize.y, 1));
        const float ty = 1.0f / std::max(view.projection[1][1], 1e-3f);
        const float tx = ty * aspect;
        const float k = tx * tx + ty * ty;
        const float along = std::min(d * (1 + k) * 0.5f, d);
        const float radius = std::sqrt(std::max(along * along, (d - along) * (d - along) + d * d * k));
        const glm::vec3 centre = view.cameraPosition + view.cameraForward * along;
        const glm::vec3 dir = view.lightDirection;
        const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        const glm::mat4 turn = glm::lookAtLH(glm::vec3(0), dir, up);
        texelWorld = 2 * radius / kShadowSize;
        glm::vec3 c = glm::vec3(turn * glm::vec4(centre, 1));
        c.x = std::floor(c.x / texelWorld) * texelWorld;
        c.y = std::floor(c.y / texelWorld) * texelWorld;
        const glm::mat4 lightView = glm::translate(glm::mat4(1), -c) * turn;
        constexpr float kCasterReach = 60;  // metres behind the area whose objects may still cast into it
        return glm::orthoLH_NO(-radius, radius, -radius, radius, -radius - kCasterReach, radius) * lightView;
    }

    void drawShadows(const SceneView& view, const glm::mat4& light) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, kShadowSize, kShadowSize);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        // Both faces, so planes and open shapes cast too; the offset keeps acne away.
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depthProgram);
        for (const MeshDraw& d : view.meshes) {
            if (!d.castShadows || !known(d)) continue;
            const glm::mat4 lightModel = light * d.model;
            glUniformMatrix4fv(depthU("uMatrix"), 1, GL_FALSE, glm::value_ptr(lightModel));
            const GpuMesh& mesh = meshes[static_cast<int>(d.mesh)];
            glBindVertexArray(mesh.vao);
            glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    void drawSky(const SceneView& view) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(skyProgram);
        const glm::mat4 inverse = glm::inverse(view.projection * glm::mat4(glm::mat3(view.view)));
        glUniformMatrix4fv(skyU("uInverseViewProjection"), 1, GL_FALSE, glm::value_ptr(inverse));
        glUniform1f(skyU("uHasCamera"), view.hasCamera ? 1.0f : 0.0f);
        setColor(skyU("uTop"), rgb(view.skyTop));
        setColor(skyU("uHorizon"), rgb(view.skyHorizon));
        setColor(skyU("uFog"), rgb(view.fogColor));
        setColor(skyU("uToSun"), -view.lightDirection);
        setColor(skyU("uSunColor"), view.lightColor);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    void drawMeshes(const SceneView& view, const glm::mat4& light, float texelWorld, bool shadows) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glUseProgram(meshProgram);
        const glm::mat4 viewProjection = view.projection * view.view;
        glUniformMatrix4fv(meshU("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
        glUniformMatrix4fv(meshU("uLightMatrix"), 1, GL_FALSE, glm::value_ptr(light));
        glUniform1f(meshU("uNormalOffset"), shadows ? texelWorld * 1.5f : 0.0f);
        glUniform1f(meshU("uShadowStrength"), shadows ? 1.0f : 0.0f);
        glUniform2f(meshU("uShadowTexel"), 1.0f / kShadowSize, 1.0f / kShadowSize);
        setColor(meshU("uLightDirection"), view.lightDirection);
        setColor(meshU("uLightColor"), view.lightColor);
        setColor(meshU("uAmbient"), view.ambient);
        setColor(meshU("uCameraPosition"), view.cameraPosition);
        setColor(meshU("uFogColor"), rgb(view.fogColor));
        glUniform2f(meshU("uFogRange"), view.fogStart, view.fogEnd);
        glUniform1i(meshU("uAlbedo"), 0);
        glUniform1i(meshU("uShadowMap"), 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowMap);
        glActiveTexture(GL_TEXTURE0);

        // Opaque first; then see-through ones far to near, blended, not writing depth.
        std::vector<const MeshDraw*> opaque;
        std::vector<const MeshDraw*> clear;
        for (const MeshDraw& d : view.meshes)
            if (d.color.a > 0 && known(d)) (d.color.a < 1 ? clear : opaque).push_back(&d);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        for (const MeshDraw* d : opaque) drawMesh(*d);
        const auto depth = [&](const MeshDraw* d) { return glm::dot(glm::vec3(d->model[3]) - view.cameraPosition, view.cameraForward); };
        std::stable_sort(clear.begin(), clear.end(), [&](const MeshDraw* a, const MeshDraw* b) { return depth(a) > depth(b); });
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const MeshDraw* d : clear) drawMesh(*d);
        glDepthMask(GL_TRUE);
    }

    void drawMesh(const MeshDraw& d) {
        const glm::mat3 normal = glm::inverseTranspose(glm::mat3(d.model));
        // A mirroring scale turns the winding inside out.
        glFrontFace(glm::determinant(glm::mat3(d.model)) < 0 ? GL_CCW : GL_CW);
        glUniformMatrix4fv(meshU("uModel"), 1, GL_FALSE, glm::value_ptr(d.model));
        glUniformMatrix3fv(meshU("uNormalMatrix"), 1, GL_FALSE, glm::value_ptr(normal));
        glUniform4f(meshU("uColor"), d.color.r, d.color.g, d.color.b, d.color.a);
        glUniform2f(meshU("uTiling"), d.tiling.x, d.tiling.y);
        glUniform1f(meshU("uGloss"), gloss(d.mesh));
        glUniform1f(meshU("uEmission"), emission(d.mesh));
        const GLuint texture = !d.textureFile.empty() ? fileTexture(d.textureFile, Sampling::Repeat)
                                                       : patterns[static_cast<int>(d.texture)];
        glBindTexture(GL_TEXTURE_2D, texture);
        const GpuMesh& mesh = meshes[static_cast<int>(d.mesh)];
        glBindVertexArray(mesh.vao);
        glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
    }

    void quad(const Rect& r, GLuint texture, const Color& c) {
        glUniform4f(uiU("uRect"), r.x, r.y, r.width, r.height);
        glUniform4f(uiU("uColor"), c.r, c.g, c.b, c.a);
        glBindTexture(GL_TEXTURE_2D, texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    void drawText(const UiDraw& d) {
        if (d.fontPixels < 1) return;
        const int pixels = std::clamp(static_cast<int>(std::lround(d.fontPixels)), 4, 400);
        const TextTexture* t = text(d.text, pixels, static_cast<int>(std::floor(d.rect.width)), d.align);
        if (!t) return;
        float x = d.rect.x;
        if (d.align == Text::Align::Center) x += (d.rect.width - static_cast<float>(t->width)) * 0.5f;
        if (d.align == Text::Align::Right) x += d.rect.width - static_cast<float>(t->width);
        const float y = d.rect.y + (d.rect.height - static_cast<float>(t->height)) * 0.5f;
        // Whole pixels keep the glyphs crisp.
        quad({std::round(x), std::round(y), static_cast<float>(t->width), static_cast<float>(t->height)}, t->texture, d.color);
    }

    void drawUi(const std::vector<UiDraw>& ui, glm::ivec2 size, const std::string& cornerText) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(uiProgram);
        glUniform2f(uiU("uScreen"), static_cast<float>(size.x), static_cast<float>(size.y));
        glUniform4f(uiU("uUvRect"), 0, 0, 1, 1);
        glUniform1i(uiU("uTexture"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(emptyVao);
        for (const UiDraw& d : ui) {
            if (d.kind == UiDraw::Kind::Text) {
                drawText(d);
                continue;
            }
            GLuint texture = white;
            if (d.texture)
                texture = runtimeTexture(d.texture);
            else if (!d.sprite.empty())
                texture = fileTexture(d.sprite, Sampling::Clamp);
            quad(d.rect, texture, d.color);
        }
        if (!cornerText.empty()) {
            const float scale = std::max(static_cast<float>(size.y) / 720.0f, 0.75f);
            UiDraw t;
            t.kind = UiDraw::Kind::Text;
            t.text = cornerText;
            t.fontPixels = 14 * scale;
            t.align = Text::Align::Left;
            t.rect = {8 * scale, 6 * scale, 160 * scale, 22 * scale};
            quad({4 * scale, 4 * scale, 132 * scale, 26 * scale}, white, {0, 0, 0, 0.55f});
            t.color = {1, 1, 1, 1};
            drawText(t);
        }
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }

    void render(World& world, glm::ivec2 size, const std::string& cornerText) {
        ++frame;
        if (size.x <= 0 || size.y <= 0 || !ensureTargets(size)) return;
        const SceneView view = gatherScene(world);
        const std::vector<UiDraw> ui = gatherUi(world);

        const bool shadows = view.hasCamera && view.shadows;
        float texelWorld = 0;
        const glm::mat4 light = shadows ? lightMatrix(view, texelWorld) : glm::mat4(1);
        if (shadows) drawShadows(view, light);

        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo ? msaaFbo : frameFbo);
        glViewport(0, 0, size.x, size.y);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawSky(view);
        if (view.hasCamera) drawMeshes(view, light, texelWorld, shadows);
        drawUi(ui, size, cornerText);

        if (msaaFbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo);
            glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        haveFrame = true;
        if (frame % 60 == 0) dropUnused();
    }
};

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->init(error)) return nullptr;
    return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

void GlRenderer::render(World& world, glm::ivec2 size, const std::string& cornerText) { m->render(world, size, cornerText); }

bool GlRenderer::lastFrame(Bitmap& out) const {
    if (!m->haveFrame) return false;
    const glm::ivec2 size = m->targetSize;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m->frameFbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // OpenGL rows run bottom-up.
    out.width = size.x;
    out.height = size.y;
    out.rgba.resize(pixels.size());
    const std::size_t row = static_cast<std::size_t>(size.x) * 4;
    for (int y = 0; y < size.y; ++y)
        std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row], &pixels[static_cast<std::size_t>(size.y - 1 - y) * row], row);
    return true;
}

}  // namespace engine
