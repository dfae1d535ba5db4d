// The window's renderer (see gl_renderer.h): the frame's passes (shadow maps,
// opaque and see-through meshes, sky and sun, UI and text) and its caches.
#include "engine/platform/gl_renderer.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/log/log.h"
#include "engine/platform/gl_loader.h"
#include "engine/platform/gl_resources.h"
#include "engine/platform/gl_sky_pass.h"
#include "engine/platform/gl_text.h"
#include "engine/platform/gl_shader_sources.h"
#include "engine/render/shadow_patches.h"
#include "engine/render/shadow_reach.h"
#include "engine/render/sky_cover.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

constexpr int kMaxImageSide = 4096;
void setColor(GLint location, glm::vec3 c) { glUniform3f(location, c.x, c.y, c.z); }
glm::vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

constexpr int kMeshCount = MeshRenderer::kMeshCount;
constexpr int kPatternCount = MeshRenderer::kPatternCount;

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

constexpr int kSettleFrames = 30;  // a caster unmoved this long joins the map of standing ones
constexpr float kFollowFade = 12;  // a map that follows the camera fades over its outer twelfth
constexpr int kCacheFrames = 180;  // string textures and cut meshes unused this long are dropped

struct ShadowMap {
    GLuint fbo = 0;
    GLuint texture = 0;
};

// Where the shadow map lies this frame.
struct ShadowSetup {
    bool on = false;
    glm::mat4 light{1};   // world to the map's clip space
    float texelWorld = 0;  // metres one texel covers
    float fade = 0;        // the shader's edge fade; large: none
};

std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

}  // namespace

// ---------------------------------------------------------------------------

// Which mesh shader a draw needs: its shadow taps (0 when the frame has no
// shadows), the lamps that reach the mesh, whether it is glossy and whether it
// has a texture.
struct MeshVariant {
    int taps = 0;
    int lamps = 0;
    bool glossy = false;
    bool textured = true;
    bool operator<(const MeshVariant& o) const {
        return std::tie(taps, lamps, glossy, textured) < std::tie(o.taps, o.lamps, o.glossy, o.textured);
    }
};

// A software rasteriser starts drawing only when the frame is flushed; handing
// it every few meshes lets its threads draw while the next ones are sent. A
// tiling GPU would pay for each flush by reloading the frame, so only software
// rasterisers are flushed.
constexpr int kMeshesPerFlush = 4;
constexpr float kCasterReach = 60;  // metres behind the shadowed area whose objects may still cast into it

// A compiled mesh shader variant; id 0 when it would not compile.
struct MeshProgram {
    GLuint id = 0;
    Uniforms u;
    std::int64_t passSet = -1;  // the draw pass whose shared uniforms it holds
};

struct GlRenderer::Impl {
    GLuint depthProgram = 0, uiProgram = 0;
    Uniforms depthU, uiU;
    // Variants are compiled on first use: a scene pays only for what it shows.
    std::map<MeshVariant, MeshProgram> meshPrograms;
    MeshProgram* currentMesh = nullptr;
    std::int64_t pass = 0;  // counts drawFrame calls
    int qualityTaps = 0;
    GpuMesh meshes[kMeshCount];
    // Boxes and planes cut into cells for lamps, by mesh and cells along each axis.
    struct GridMesh {
        GpuMesh gpu;
        MeshData data;
        std::vector<Face> faces;
        std::int64_t used = 0;
    };
    std::map<std::tuple<int, int, int, int>, GridMesh> grids;
    MeshData boxData;  // the whole box, and its faces
    std::vector<Face> boxFaces;
    std::size_t boxTop = 0;  // the face looking up
    // Where shadows can fall this frame, and each mesh's index among the
    // casters (-1 when it casts none or may shadow itself), by its place in
    // the frame's meshes.
    ShadowReach shadowReach;
    std::vector<int> casterOf;
    // A box drawn in two parts: first the faces no shadow can fall on, without
    // reading the map, then the rest. By the whole mesh's vertex array and the
    // faces that read the map, one flag each.
    struct FaceOrder {
        GpuMesh gpu;
        GLsizei plain = 0;  // indices of the faces that do not read the map
        std::int64_t used = 0;
    };
    std::map<std::pair<GLuint, std::vector<bool>>, FaceOrder> faceOrders;
    // The tops of this frame's wide unturned opaque boxes that lie below the
    // camera: one under another is mostly hidden, and patches only add to it.
    std::vector<WorldBox> wideTops;
    MeshData patchData;  // the shadowed patches of the box top being drawn
    GpuMesh patches;     // their vertices, filled again for each such box
    GLuint patterns[kPatternCount] = {};
    GLuint white = 0;
    GLuint placeholder = 0;
    GLuint emptyVao = 0;
    SkyPass sky;

    RenderQuality quality = RenderQuality::Medium;
    bool software = false;  // a software rasteriser draws the frames
    int shadowSize = 0;  // texels across; 0: no shadows

    // Shadows come in two layers: casters that stand still go into a map that
    // is drawn again only when it must change; each frame the moving ones are
    // drawn over a copy of it.
    ShadowMap standing, combined;
    std::uint64_t standingKey = 0;
    bool standingDrawn = false;
    GLuint sampledMap = 0;  // what the meshes read this frame
    struct Track {
        glm::mat4 model{1};
        std::int64_t movedAt = 0;
        std::int64_t seenAt = 0;
    };
    std::unordered_map<const void*, Track> tracks;  // by MeshDraw::source

    // Frames go straight to the window, through a multisampled target when the
    // driver does that fast. A screenshot draws the last frame again offscreen
    // and reads that back, so no frame pays for a copy.
    int samples = 0;
    glm::ivec2 targetSize{0};
    GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
    GLuint readFbo = 0, readColor = 0, readDepth = 0;
    struct Frame {
        SceneView view;
        std::vector<UiDraw> ui;
        std::string cornerText;
        glm::ivec2 size{0};
        ShadowSetup shadow;
        std::vector<std::uint32_t> skyVertices;  // of the sky cells no opaque face covers
        GLsizei skyClear = 0;  // how many of them, first, lie where no mesh is drawn
    };
    Frame last;
    bool haveFrame = false;

    std::map<std::string, GLuint> files;  // path and sampling -> texture (placeholder on failure)
    struct RuntimeTexture {
        std::weak_ptr<Texture> source;
        GLuint texture = 0;
    };
    std::map<const Texture*, RuntimeTexture> runtime;

    TextCache texts;
    std::int64_t frame = 0;
    bool glLoaded = false;

    ~Impl() {
        if (!glLoaded) return;
        for (auto& [key, t] : files)
            if (t != placeholder) glDeleteTextures(1, &t);
        for (auto& [key, t] : runtime) glDeleteTextures(1, &t.texture);
        for (GpuMesh& gpu : meshes) release(gpu);
        for (auto& [key, grid] : grids) release(grid.gpu);
        for (auto& [key, order] : faceOrders) release(order.gpu);
        release(patches);
        glDeleteTextures(kPatternCount, patterns);
        glDeleteTextures(1, &white);
        glDeleteTextures(1, &placeholder);
        glDeleteVertexArrays(1, &emptyVao);
        sky.release();
        for (ShadowMap* map : {&standing, &combined}) {
            glDeleteFramebuffers(1, &map->fbo);
            glDeleteTextures(1, &map->texture);
        }
        releaseTargets();
        for (auto& [variant, p] : meshPrograms) glDeleteProgram(p.id);
        for (GLuint p : {depthProgram, uiProgram}) glDeleteProgram(p);
    }

    bool init(RenderQuality wanted, std::string& error) {
        if (!loadGl(error)) return false;
        glLoaded = true;
        quality = wanted;
        qualityTaps = quality == RenderQuality::Low ? 0 : quality == RenderQuality::Medium ? 1 : 4;
        shadowSize = quality == RenderQuality::Low ? 0 : quality == RenderQuality::Medium ? 1024 : 2048;
        depthProgram = program(glsl::kDepthVertex, glsl::kDepthFragment, error);
        if (depthProgram && sky.compile(error)) uiProgram = program(glsl::kUiVertex, glsl::kUiFragment, error);
        if (!uiProgram) return false;
        depthU = Uniforms(depthProgram);
        uiU = Uniforms(uiProgram);

        boxData = makeMesh(MeshRenderer::Mesh::Box);
        boxFaces = flatFaces(boxData);
        boxTop = static_cast<std::size_t>(std::find_if(boxFaces.begin(), boxFaces.end(), [](const Face& f) {
                                              return f.normal == glm::vec3(0, 1, 0);
                                          }) - boxFaces.begin());
        for (int i = 0; i < kMeshCount; ++i) {
            const auto mesh = static_cast<MeshRenderer::Mesh>(i);
            meshes[i] = upload(mesh == MeshRenderer::Mesh::Box ? boxData : makeMesh(mesh));
        }
        white = uploadTexture(makeTexture(MeshRenderer::Pattern::None), Sampling::Clamp);
        glGenVertexArrays(1, &emptyVao);
        sky.makeCells();

        if (shadowSize > 0 && (!makeShadowMap(standing) || !makeShadowMap(combined))) {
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
        software = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
                              name.find("Software") != std::string::npos || name.find("SwiftShader") != std::string::npos;
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        samples = software || quality == RenderQuality::Low ? 0 : std::min(4, static_cast<int>(maxSamples));
        log::info("renderer: " + name + ", " + renderQualityName(quality) + " quality" +
                  (samples ? ", " + std::to_string(samples) + "x multisampling" : ""));

        texts.start();
        return true;
    }

    bool makeShadowMap(ShadowMap& map) const {
        glGenTextures(1, &map.texture);
        glBindTexture(GL_TEXTURE_2D, map.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &map.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }

    void releaseTargets() {
        glDeleteFramebuffers(1, &msaaFbo);
        glDeleteRenderbuffers(1, &msaaColor);
        glDeleteRenderbuffers(1, &msaaDepth);
        glDeleteFramebuffers(1, &readFbo);
        glDeleteRenderbuffers(1, &readColor);
        glDeleteRenderbuffers(1, &readDepth);
        msaaFbo = msaaColor = msaaDepth = readFbo = readColor = readDepth = 0;
    }

    // A colour and depth target of size with samples (0: plain); false when the driver refuses it.
    static bool makeTarget(glm::ivec2 size, int count, GLuint& fbo, GLuint& color, GLuint& depth) {
        const auto storage = [&](GLuint& buffer, GLenum format) {
            glGenRenderbuffers(1, &buffer);
            glBindRenderbuffer(GL_RENDERBUFFER, buffer);
            if (count > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, count, format, size.x, size.y);
            else glRenderbufferStorage(GL_RENDERBUFFER, format, size.x, size.y);
        };
        storage(color, GL_RGBA8);
        storage(depth, GL_DEPTH_COMPONENT24);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }

    void ensureTargets(glm::ivec2 size) {
        if (size == targetSize) return;
        releaseTargets();
        targetSize = size;
        haveFrame = false;
        if (samples > 0 && !makeTarget(size, samples, msaaFbo, msaaColor, msaaDepth)) {
            log::warning("multisampling is not available at this size; drawing without it");
            glDeleteFramebuffers(1, &msaaFbo);
            msaaFbo = 0;
        }
    }

    bool ensureReadback() {
        if (readFbo) return true;
        if (makeTarget(targetSize, 0, readFbo, readColor, readDepth)) return true;
        log::error("cannot make a " + std::to_string(targetSize.x) + " x " + std::to_string(targetSize.y) +
                   " frame to read back");
        glDeleteFramebuffers(1, &readFbo);
        readFbo = 0;
        return false;
    }

    // --- textures -----------------------------------------------------------

    GLuint fileTexture(const std::string& path, Sampling sampling) {
        const std::string key = (sampling == Sampling::Repeat ? "r:" : "c:") + path;
        auto it = files.find(key);
        if (it != files.end()) return it->second;
        Bitmap bitmap;
        std::string why;
        GLuint t = 0;
        if (loadPng(path, bitmap, why)) {
            t = uploadTexture(bitmap, sampling, quality == RenderQuality::High);
        } else {
            log::error(why + "; showing a placeholder");
            t = placeholderTexture();
        }
        files[key] = t;
        return t;
    }

    GLuint placeholderTexture() {
        if (!placeholder) placeholder = uploadTexture(placeholderBitmap(), Sampling::Repeat, quality == RenderQuality::High);
        return placeholder;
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
                // Rounding by adding a half: lround costs a call per channel, which a full-screen panel feels.
                for (int k = 0; k < 4; ++k)
                    b.rgba[i * 4 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(std::clamp(channels[k], 0.0f, 1.0f) * 255.0f + 0.5f);
            }
        }
        const GLuint id = uploadTexture(b, Sampling::Clamp);
        runtime[source.get()] = {source, id};
        return id;
    }

    void dropUnused() {
        for (auto it = tracks.begin(); it != tracks.end();) it = frame - it->second.seenAt > kCacheFrames ? tracks.erase(it) : std::next(it);
        for (auto it = runtime.begin(); it != runtime.end();) {
            if (it->second.source.expired()) {
                glDeleteTextures(1, &it->second.texture);
                it = runtime.erase(it);
            } else {
                ++it;
            }
        }
        // An order shares its mesh's vertices, and is never used later than it.
        dropStale(faceOrders, [](FaceOrder& o) { release(o.gpu); });
        dropStale(grids, [](GridMesh& g) { release(g.gpu); });
        texts.dropUnused(frame, kCacheFrames);
    }

    // Drops the entries of cache unused for kCacheFrames, freeing each with drop.
    template <typename Map, typename Drop>
    void dropStale(Map& cache, Drop drop) {
        for (auto it = cache.begin(); it != cache.end();) {
            if (frame - it->second.used > kCacheFrames) {
                drop(it->second);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    }


    // --- drawing ------------------------------------------------------------

    // A scene smaller than the shadowed part of the view is covered whole, so
    // the map stands still while the camera moves. Otherwise the map follows
    // the camera in steps of an eighth of its size, whole texels each, so edges
    // do not shimmer and the standing casters are drawn again only per step.
    ShadowSetup placeShadows(const SceneView& view) const {
        ShadowSetup s;
        s.on = view.hasCamera && view.shadows && shadowSize > 0;
        if (!s.on) return s;
        const glm::vec3 dir = view.lightDirection;
        const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        const glm::mat4 turn = glm::lookAtLH(glm::vec3(0), dir, up);

        // The part of the view frustum within shadowDistance, bounded by a sphere.
        const float d = std::max(view.shadowDistance, 1.0f);
        const float aspect = static_cast<float>(last.size.x) / static_cast<float>(std::max(last.size.y, 1));
        const float ty = 1.0f / std::max(view.projection[1][1], 1e-3f);
        const float tx = ty * aspect;
        const float k = tx * tx + ty * ty;
        const float along = std::min(d * (1 + k) * 0.5f, d);
        const float radius = std::sqrt(std::max(along * along, (d - along) * (d - along) + d * d * k));
        const float follow = radius * 1.2f;

        glm::vec3 lo(std::numeric_limits<float>::max());
        glm::vec3 hi(-std::numeric_limits<float>::max());
        for (const MeshDraw& draw : view.meshes) {
            if (!known(draw)) continue;
            const glm::mat4 toLight = turn * draw.model;
            const MeshBounds& b = meshBounds(draw.mesh);
            for (int c = 0; c < 8; ++c) {
                const glm::vec3 corner{c & 1 ? b.hi.x : b.lo.x, c & 2 ? b.hi.y : b.lo.y, c & 4 ? b.hi.z : b.lo.z};
                const glm::vec3 p = glm::vec3(toLight * glm::vec4(corner, 1));
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
        }
        // Whole metres, one spare: pieces flying about inside the scene leave it be.
        lo = glm::floor(lo) - 1.0f;
        hi = glm::ceil(hi) + 1.0f;
        const float whole = std::max(hi.x - lo.x, hi.y - lo.y) * 0.5f;
        if (whole <= follow) {
            const glm::vec3 c = (lo + hi) * 0.5f;
            s.texelWorld = 2 * whole / static_cast<float>(shadowSize);
            s.fade = 1e6f;
            s.light = glm::orthoLH_NO(-whole, whole, -whole, whole, lo.z, hi.z) *
                      glm::translate(glm::mat4(1), glm::vec3(-c.x, -c.y, 0)) * turn;
            return s;
        }
        s.texelWorld = 2 * follow / static_cast<float>(shadowSize);
        s.fade = kFollowFade;
        const float step = s.texelWorld * static_cast<float>(shadowSize / 16);
        const glm::vec3 centre = glm::vec3(turn * glm::vec4(view.cameraPosition + view.cameraForward * along, 1));
        const glm::vec3 c = glm::floor(centre / step) * step;
        s.light = glm::orthoLH_NO(-follow, follow, -follow, follow, -follow - kCasterReach, follow) *
                  glm::translate(glm::mat4(1), -c) * turn;
        return s;
    }

    // Sorts the casters into standing and moving ones, draws the standing map
    // again if its casters or its place changed, and the moving ones over a copy.
    void prepareShadows(const SceneView& view, const ShadowSetup& s) {
        std::vector<const MeshDraw*> still;
        std::vector<const MeshDraw*> moving;
        std::uint64_t key = hashBytes(1469598103934665603ull, &s.light, sizeof s.light);
        for (const MeshDraw& d : view.meshes) {
            if (!d.castShadows || !known(d)) continue;
            Track& t = tracks[d.source];
            if (t.seenAt == 0 || t.model != d.model) {
                t.model = d.model;
                t.movedAt = frame;
            }
            t.seenAt = frame;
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
        sampledMap = standing.texture;
        if (moving.empty()) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, standing.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, combined.fbo);
        glBlitFramebuffer(0, 0, shadowSize, shadowSize, 0, 0, shadowSize, shadowSize, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        drawCasters(combined, moving, s.light, false);
        sampledMap = combined.texture;
    }

    void drawCasters(const ShadowMap& map, const std::vector<const MeshDraw*>& casters, const glm::mat4& light, bool clear) {
        glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
        glViewport(0, 0, shadowSize, shadowSize);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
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
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    MeshProgram* meshProgram(const MeshVariant& v) {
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

    // Makes the variant current, with the uniforms every mesh of the pass shares.
    MeshProgram* useMeshProgram(const MeshVariant& v, const SceneView& view, const ShadowSetup& shadow) {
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

    void beginMeshes(const ShadowSetup& shadow) {
        currentMesh = nullptr;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadow.on ? sampledMap : 0);
        glActiveTexture(GL_TEXTURE0);
    }

    // Opaque meshes near to far, so that hidden pixels fail the depth test
    // before they are shaded. They are ordered by their far end: a floor ends
    // beyond the things standing on it, and a pier ends nearer than the wide
    // water under it, though their centres can be level.
    void drawOpaque(const SceneView& view, const ShadowSetup& shadow) {
        std::vector<std::pair<float, const MeshDraw*>> opaque;
        for (const MeshDraw& d : view.meshes)
            if (d.color.a >= 1 && known(d)) opaque.emplace_back(farDepthOf(view, d), &d);
        std::stable_sort(opaque.begin(), opaque.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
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
            if (software && ++sent % kMeshesPerFlush == 0) glFlush();
        }
    }

    // See-through meshes far to near, blended over everything, not writing depth.
    void drawSeeThrough(const SceneView& view, const ShadowSetup& shadow) {
        std::vector<std::pair<float, const MeshDraw*>> clear;
        for (const MeshDraw& d : view.meshes)
            if (d.color.a > 0 && d.color.a < 1 && known(d)) clear.emplace_back(depthOf(view, d), &d);
        if (clear.empty()) return;
        std::stable_sort(clear.begin(), clear.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        beginMeshes(shadow);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const auto& [depth, d] : clear) drawMesh(*d, view, shadow);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // The depth along the view of the far end of the mesh's world box.
    static float farDepthOf(const SceneView& view, const MeshDraw& d) {
        const WorldBox box = worldBox(d);
        return glm::dot(box.centre - view.cameraPosition, view.cameraForward) +
               glm::dot(box.half, glm::abs(view.cameraForward));
    }

    static float depthOf(const SceneView& view, const MeshDraw& d) {
        return glm::dot(glm::vec3(d.model[3]) - view.cameraPosition, view.cameraForward);
    }

    GLuint patternTexture(MeshRenderer::Pattern pattern) {
        // Made on first use: a scene pays only for the patterns it shows.
        GLuint& t = patterns[static_cast<int>(pattern)];
        if (!t) t = uploadTexture(makeTexture(pattern), Sampling::Repeat, quality == RenderQuality::High);
        return t;
    }

    // Convex shapes cannot shadow themselves.
    static bool convex(MeshRenderer::Mesh mesh) {
        using M = MeshRenderer::Mesh;
        return mesh == M::Box || mesh == M::Sphere || mesh == M::Cylinder || mesh == M::Capsule || mesh == M::Plane;
    }

    // A box in the mesh's units, moved into the world by model.
    static WorldBox worldBox(const glm::mat4& model, glm::vec3 centre, glm::vec3 half) {
        return {glm::vec3(model * glm::vec4(centre, 1)), glm::abs(glm::vec3(model[0])) * half.x +
                                                             glm::abs(glm::vec3(model[1])) * half.y +
                                                             glm::abs(glm::vec3(model[2])) * half.z};
    }

    static WorldBox worldBox(const MeshDraw& d) {
        const MeshBounds& b = meshBounds(d.mesh);
        return worldBox(d.model, (b.lo + b.hi) * 0.5f, (b.hi - b.lo) * 0.5f);
    }

    void findShadowReach(const SceneView& view) {
        std::vector<WorldBox> casters;
        casterOf.assign(view.meshes.size(), -1);
        for (std::size_t i = 0; i < view.meshes.size(); ++i) {
            const MeshDraw& d = view.meshes[i];
            if (!d.castShadows || !known(d)) continue;
            if (convex(d.mesh)) casterOf[i] = static_cast<int>(casters.size());
            casters.push_back(worldBox(d));
        }
        shadowReach.build(view.lightDirection, kCasterReach, std::move(casters));
    }

    // Only the lamps whose range reaches a mesh's world box light it: a long
    // wall is lit by the lamps along it, not by those across the room. Only
    // the parts that a shadow can fall on read the shadow map: a box's faces
    // turned from the sun, or out of every other caster's reach, do not.
    void drawMesh(const MeshDraw& d, const SceneView& view, const ShadowSetup& shadow) {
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

    // Draws, reading the shadow map, the patches of the top of box d that the
    // shadows reaching it may fall on; false, drawing nothing, unless d stands
    // unturned, its top is wide and the patches pay for their edges.
    bool drawShadowPatches(const MeshDraw& d, const SceneView& view, const ShadowSetup& shadow, const LampSet& lamps,
                           int self) {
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

    // mesh's faces reordered: those not in reached first.
    const FaceOrder& faceOrder(const GpuMesh& mesh, const MeshData& data, const std::vector<Face>& faces,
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

    // Draws count indices of mesh from first on, with the variant for taps.
    void drawPart(const MeshDraw& d, const SceneView& view, const ShadowSetup& shadow, const LampSet& lamps, int taps,
                  const GpuMesh& mesh, GLsizei first, GLsizei count) {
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

    // The cut copy of d a draw lit by lamps of shortestRange metres uses, cut
    // as lampCells says; null when it needs no cutting.
    GridMesh* litMesh(const MeshDraw& d, float shortestRange) {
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

    void quad(const Rect& r, GLuint texture, const Color& c) {
        glUniform4f(uiU("uRect"), r.x, r.y, r.width, r.height);
        glUniform4f(uiU("uColor"), c.r, c.g, c.b, c.a);
        glBindTexture(GL_TEXTURE_2D, texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    void drawText(const UiDraw& d) {
        if (d.fontPixels < 1) return;
        const int pixels = std::clamp(static_cast<int>(std::lround(d.fontPixels)), 4, 400);
        const TextTexture* t = texts.text(d.text, pixels, static_cast<int>(std::floor(d.rect.width)), d.align, frame);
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
        bool scissor = false;
        for (const UiDraw& d : ui) {
            if (d.clipped != scissor) {
                scissor = d.clipped;
                if (scissor) glEnable(GL_SCISSOR_TEST);
                else glDisable(GL_SCISSOR_TEST);
            }
            if (scissor) {
                // The framebuffer counts rows from the bottom.
                const auto x0 = static_cast<GLint>(std::floor(d.clip.x));
                const auto y0 = static_cast<GLint>(std::floor(d.clip.y));
                const auto x1 = static_cast<GLint>(std::ceil(d.clip.x + d.clip.width));
                const auto y1 = static_cast<GLint>(std::ceil(d.clip.y + d.clip.height));
                glScissor(x0, size.y - y1, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
            }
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
        if (scissor) glDisable(GL_SCISSOR_TEST);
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

    void drawFrame(const Frame& f, GLuint target) {
        ++pass;
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, f.size.x, f.size.y);
        glDepthMask(GL_TRUE);
        // The sky covers every pixel the meshes leave, so only a closed-in view needs its colour cleared.
        if (f.view.sky) {
            glClear(GL_DEPTH_BUFFER_BIT);
        } else {
            glClearColor(f.view.fogColor.r, f.view.fogColor.g, f.view.fogColor.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        if (f.view.hasCamera) drawOpaque(f.view, f.shadow);
        if (f.view.sky && !f.skyVertices.empty()) sky.draw(f.view, static_cast<GLsizei>(f.skyVertices.size()), f.skyClear);
        if (f.view.hasCamera) drawSeeThrough(f.view, f.shadow);
        drawUi(f.ui, f.size, f.cornerText);
        glBindVertexArray(0);
    }

    void render(World& world, glm::ivec2 size, const std::string& cornerText) {
        texts.useDataFolder(world.dataDir());
        ++frame;
        if (size.x <= 0 || size.y <= 0) return;
        ensureTargets(size);
        last.view = gatherScene(world);
        last.ui = gatherUi(world);
        last.cornerText = cornerText;
        last.size = size;
        last.shadow = placeShadows(last.view);
        sky.place(last.view, size, last.skyVertices, last.skyClear);
        if (last.shadow.on) {
            prepareShadows(last.view, last.shadow);
            findShadowReach(last.view);
        }
        drawFrame(last, msaaFbo);
        if (msaaFbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        haveFrame = true;
        if (frame % 60 == 0) dropUnused();
    }

    bool readLastFrame(Bitmap& out) {
        if (!haveFrame || !ensureReadback()) return false;
        drawFrame(last, msaaFbo ? msaaFbo : readFbo);
        if (msaaFbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFbo);
            glBlitFramebuffer(0, 0, last.size.x, last.size.y, 0, 0, last.size.x, last.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(last.size.x) * static_cast<std::size_t>(last.size.y) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, last.size.x, last.size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // OpenGL rows run bottom-up.
        out.width = last.size.x;
        out.height = last.size.y;
        out.rgba.resize(pixels.size());
        const std::size_t row = static_cast<std::size_t>(last.size.x) * 4;
        for (int y = 0; y < last.size.y; ++y)
            std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row], &pixels[static_cast<std::size_t>(last.size.y - 1 - y) * row], row);
        return true;
    }
};

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(RenderQuality quality, std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->init(quality, error)) return nullptr;
    return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

void GlRenderer::render(World& world, glm::ivec2 size, const std::string& cornerText) { m->render(world, size, cornerText); }

bool GlRenderer::lastFrame(Bitmap& out) { return m->readLastFrame(out); }

bool GlRenderer::writeLastFrame(const std::string& path, std::string& error) {
    Bitmap frame;
    if (!m->readLastFrame(frame)) {
        error = "no frame has been shown yet";
        return false;
    }
    return writePng(path, frame, error);
}

}  // namespace engine
