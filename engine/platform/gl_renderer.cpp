// The window renderer (see gl_renderer.h): its lifetime, its texture caches
// and the frame, drawn pass by pass. The passes are in gl_shadow_pass,
// gl_mesh_pass, gl_see_through_pass, gl_ui_pass and gl_readback.
#include "engine/platform/gl_renderer.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "engine/log/log.h"
#include "engine/platform/gl_loader.h"
#include "engine/platform/gl_renderer_impl.h"
#include "engine/platform/gl_shader_sources.h"
#include "engine/render/scene_scale.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

// Turns a world into window pixels in two stages: render gathers view, UI, shadow placement and
// sky vertices into last, and drawFrame draws from that record, so the same frame can be drawn
// again into another target. Textures are looked up by file path, by run-time art or by pattern,
// and made on first request. The frame counter, advanced once per render, is the clock by which
// cached things age, and dropUnused frees the old ones after drawing. init must succeed before any
// of it, and what a failed init has made is freed by the destructor.
constexpr int kMaxImageSide = 4096;
constexpr int kCacheFrames = 180;  // string textures and cut meshes unused this long are dropped

// Drops the entries of cache unused for kCacheFrames by frame, freeing each with drop.
template <typename Map, typename Drop>
void dropStale(Map& cache, std::int64_t frame, Drop drop) {
    for (auto it = cache.begin(); it != cache.end();) {
        // Strictly more: a grid last used in frame 100 is 140 frames old at the sweep of frame 240
        // and stays, then 200 old at frame 300 and goes.
        if (frame - it->second.used > kCacheFrames) {
            drop(it->second);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

GlRenderer::Impl::~Impl() {
    // Without loaded OpenGL functions no delete can be called. After a later failure in init the
    // deletes do run, and OpenGL ignores the ids still 0.
    if (!glLoaded) return;
    // Each path that failed to load holds the same placeholder id, which is deleted once, further
    // down.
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
    glDeleteVertexArrays(1, &uiVao);
    glDeleteBuffers(1, &uiBuffer);
    glDeleteTextures(1, &atlas.texture);
    sky.release();
    for (ShadowMap* map : {&standing, &combined}) {
        glDeleteFramebuffers(1, &map->fbo);
        glDeleteTextures(1, &map->texture);
    }
    releaseTargets();
    for (auto& [variant, p] : meshPrograms) glDeleteProgram(p.id);
    for (GLuint p : {depthProgram, uiProgram}) glDeleteProgram(p);
}

bool GlRenderer::Impl::init(RenderQuality wanted, std::string& error) {
    if (!loadGl(error)) return false;
    // Set before anything else can fail, so that the destructor frees whatever the steps below
    // have made when one of them returns false.
    glLoaded = true;
    quality = wanted;
    // Taps and map size are 0 together at Low, which turns shadows off; Medium reads 1 tap of a
    // 1024 map, High 4 taps of a 2048 one.
    qualityTaps = quality == RenderQuality::Low ? 0 : quality == RenderQuality::Medium ? 1 : 4;
    shadowSize = quality == RenderQuality::Low ? 0 : quality == RenderQuality::Medium ? 1024 : 2048;
    depthProgram = program(glsl::kDepthVertex, glsl::kDepthFragment, error);
    if (depthProgram && sky.compile(error)) uiProgram = program(glsl::kUiVertex, glsl::kUiFragment, error);
    // One test covers three failures: uiProgram is compiled only after the depth program and the
    // sky have succeeded, and otherwise stays 0.
    if (!uiProgram) return false;
    depthU = Uniforms(depthProgram);
    uiU = Uniforms(uiProgram);

    boxData = makeMesh(MeshRenderer::Mesh::Box);
    boxFaces = flatFaces(boxData);
    // The normal is compared exactly, not within a tolerance. If no face matched, the index would
    // be boxFaces.size(), one past the last face.
    boxTop = static_cast<std::size_t>(std::find_if(boxFaces.begin(), boxFaces.end(), [](const Face& f) {
                                          return f.normal == glm::vec3(0, 1, 0);
                                      }) - boxFaces.begin());
    for (int i = 0; i < kMeshCount; ++i) {
        const auto mesh = static_cast<MeshRenderer::Mesh>(i);
        meshes[i] = upload(mesh == MeshRenderer::Mesh::Box ? boxData : makeMesh(mesh));
    }
    white = uploadTexture(makeTexture(MeshRenderer::Pattern::None), Sampling::Clamp);
    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiBuffer);
    glBindVertexArray(uiVao);
    // Must be bound before the attribute pointers are set: each glVertexAttribPointer records the
    // buffer bound at that moment in the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, uiBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), nullptr);
    glEnableVertexAttribArray(1);
    // The color follows the four floats x, y, u, v, so it starts 16 bytes into each vertex.
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(offsetof(UiVertex, color)));
    glBindVertexArray(0);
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
    // glGetString can return null, and building a std::string from null is undefined.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string name = renderer ? renderer : "";
#endif
    // The search is case sensitive, and an empty name matches nothing, so an unknown renderer
    // counts as hardware.
    software = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
                          name.find("Software") != std::string::npos || name.find("SwiftShader") != std::string::npos;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A driver offering 8 samples gives 4 and one offering 2 gives 2; a software rasteriser or Low
    // quality gives 0, whatever the driver offers.
    samples = software || quality == RenderQuality::Low ? 0 : std::min(4, static_cast<int>(maxSamples));
    log::info("renderer: " + name + ", " + renderQualityName(quality) + " quality" +
              (samples ? ", " + std::to_string(samples) + "x multisampling" : ""));

    texts.start();
    return true;
}

GLuint GlRenderer::Impl::fileTexture(const std::string& path, Sampling sampling) {
    // Sampling is part of the key because one image can be wanted both ways: a.png is then kept
    // twice, as r:a.png and c:a.png.
    const std::string key = (sampling == Sampling::Repeat ? "r:" : "c:") + path;
    auto it = files.find(key);
    if (it != files.end()) return it->second;
    Bitmap bitmap;
    std::string why;
    GLuint t = 0;
    if (loadPng(path, bitmap, why, ImageLimits::texture())) {
        t = uploadTexture(bitmap, sampling, quality == RenderQuality::High);
    } else {
        log::error(why + "; showing a placeholder");
        t = placeholderTexture();
    }
    // Failures are stored too, so a bad file is read and logged once, not every frame.
    files[key] = t;
    return t;
}

GLuint GlRenderer::Impl::placeholderTexture() {
    if (!placeholder) placeholder = uploadTexture(placeholderBitmap(), Sampling::Repeat, quality == RenderQuality::High);
    return placeholder;
}

Bitmap GlRenderer::Impl::bitmapOf(const Texture& t) {
    Bitmap b;
    b.width = t.width;
    b.height = t.height;
    const std::size_t count = t.pixels.size();
    b.rgba.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const Color& c = t.pixels[i];
        // Channel 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes 255.5, cut to 255. Clamping first
        // keeps values outside 0 to 1 from overflowing the byte.
        const float channels[4] = {c.r, c.g, c.b, c.a};
        // Rounding by adding a half: lround costs a call per channel, which a full-screen panel feels.
        for (int k = 0; k < 4; ++k)
            b.rgba[i * 4 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(std::clamp(channels[k], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    return b;
}

GLuint GlRenderer::Impl::runtimeTexture(const std::shared_ptr<Texture>& source) {
    auto it = runtime.find(source.get());
    // The key is a bare address, which new art may get after the old is destroyed. An expired
    // source therefore marks an entry left by earlier art, whose texture must not be shown for
    // this one.
    if (it != runtime.end() && !it->second.source.expired()) return it->second.texture;
    if (it != runtime.end()) {
        glDeleteTextures(1, &it->second.texture);
        runtime.erase(it);
    }
    const Texture& t = *source;
    Bitmap b;
    // Negative sides count as 0, since cast to size_t they would become huge. The size tests below
    // come before painted(), so art of a refused size is never painted just to be turned away.
    const std::size_t count = static_cast<std::size_t>(std::max(t.width, 0)) * static_cast<std::size_t>(std::max(t.height, 0));
    // Art left for its first showing is painted now, as it first goes up.
    if (t.width <= 0 || t.height <= 0 || t.width > kMaxImageSide || t.height > kMaxImageSide || t.painted().size() != count) {
        log::error("runtime texture refused: " + std::to_string(t.width) + " x " + std::to_string(t.height) + " with " +
                   std::to_string(t.pixels.size()) + " pixels; showing a placeholder");
        // Uploaded as a texture of its own, not the shared placeholder, because each entry's
        // texture is deleted when its source goes.
        b = placeholderBitmap();
    } else {
        b = bitmapOf(t);
    }
    const GLuint id = uploadTexture(b, Sampling::Clamp);
    // Only a weak reference is kept, so the cache does not keep the art alive; its expiry is the
    // sign to free the texture.
    runtime[source.get()] = {source, id, frame};
    // Art that can paint itself again needs no copy of its own once it is on the GPU.
    t.releasePixels();
    return id;
}

void GlRenderer::Impl::dropUnused() {
    for (auto it = tracks.begin(); it != tracks.end();) it = frame - it->second.seenAt > kCacheFrames ? tracks.erase(it) : std::next(it);
    // Erasing a slot does not free its place in the texture; places are handed out again only once
    // no slot is left.
    for (auto it = atlas.slots.begin(); it != atlas.slots.end();) it = it->second.source.expired() ? atlas.slots.erase(it) : std::next(it);
    // With all its art gone (a scene left), the shared texture is free again from the top.
    if (atlas.slots.empty() && atlas.shelfY + atlas.shelfHeight > 0) {
        // Saved across the reset, which would otherwise lose the only handle to the texture while
        // the shelves and counters go back to their start.
        const GLuint kept = atlas.texture;
        atlas = UiAtlas{};
        atlas.texture = kept;
    }
    for (auto it = runtime.begin(); it != runtime.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.texture);
            it = runtime.erase(it);
        } else {
            ++it;
        }
    }
    // An order shares its mesh's vertices, and is never used later than it.
    dropStale(faceOrders, frame, [](FaceOrder& o) { release(o.gpu); });
    dropStale(grids, frame, [](GridMesh& g) { release(g.gpu); });
    texts.dropUnused(frame, kCacheFrames);
}

GLuint GlRenderer::Impl::patternTexture(MeshRenderer::Pattern pattern) {
    // Made on first use: a scene pays only for the patterns it shows.
    GLuint& t = patterns[static_cast<int>(pattern)];
    if (!t) t = uploadTexture(makeTexture(pattern), Sampling::Repeat, quality == RenderQuality::High);
    return t;
}

void GlRenderer::Impl::drawScene(const Frame& f, GLuint target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    // glClear leaves depth untouched while the depth mask is off, and the see-through pass draws
    // without writing depth.
    glDepthMask(GL_TRUE);
    // The sky covers every pixel the meshes leave, so only a closed-in view needs its colour cleared.
    if (f.view.sky) {
        glClear(GL_DEPTH_BUFFER_BIT);
    } else {
        glClearColor(f.view.fogColor.r, f.view.fogColor.g, f.view.fogColor.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The order matters: opaque meshes fill color and depth first, the sky follows in the cells
    // they leave open, and see-through meshes come last because they blend with what is already
    // behind them.
    if (f.view.hasCamera) drawOpaque(f.view, f.shadow);
    if (f.view.sky && !f.skyVertices.empty()) sky.draw(f.view, static_cast<GLsizei>(f.skyVertices.size()), f.skyClear);
    if (f.view.hasCamera) drawSeeThrough(f.view, f.shadow);
}

void GlRenderer::Impl::drawSceneImage(glm::ivec2 size, GLuint target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, size.x, size.y);
    // The quad has to replace every pixel as it is, so no state left from the scene may reject it
    // or mix it with the target.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Borrows the UI pass's queues, so this has to be finished before drawUi queues its own quads.
    uiVertices.clear();
    uiBatches.clear();
    // The texture's rows run bottom-up, the screen's top-down.
    quad({0, 0, static_cast<float>(size.x), static_cast<float>(size.y)}, sceneTexture, {0, 1, 1, 0}, {1, 1, 1, 1}, nullptr);
    drawQuads(size);
}

void GlRenderer::Impl::drawFrame(const Frame& f, GLuint target) {
    // A mesh program notes the pass whose shared uniforms it holds. Counting calls rather than
    // frames makes a second drawing of the same frame a new pass.
    ++pass;
    // Below full resolution the scene goes through its own smaller targets.
    if (f.sceneSize != f.size && f.view.hasCamera && ensureSceneTargets(f.sceneSize)) {
        glViewport(0, 0, f.sceneSize.x, f.sceneSize.y);
        drawScene(f, sceneMsaaFbo ? sceneMsaaFbo : sceneFbo);
        if (sceneMsaaFbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneMsaaFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneFbo);
            // Resolving multisampled pixels needs source and destination of equal size, so the
            // stretch to the full frame is a separate step.
            glBlitFramebuffer(0, 0, f.sceneSize.x, f.sceneSize.y, 0, 0, f.sceneSize.x, f.sceneSize.y, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
        }
        // A plain target takes the scene by a filtered blit; a multisampled one cannot, and gets a quad.
        if (target == msaaFbo && msaaFbo) {
            // Reached only with a real multisampled target. When frames go straight to the window,
            // target and msaaFbo are both 0 and the blit below is used.
            drawSceneImage(f.size, target);
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
            glBlitFramebuffer(0, 0, f.sceneSize.x, f.sceneSize.y, 0, 0, f.size.x, f.size.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            // The blit left different framebuffers bound for reading and drawing, and the viewport
            // is still the scene's; the UI needs target and the full size.
            glBindFramebuffer(GL_FRAMEBUFFER, target);
            glViewport(0, 0, f.size.x, f.size.y);
        }
    } else {
        // Also the way out when the smaller targets are refused: the scene is then drawn at full
        // size.
        glViewport(0, 0, f.size.x, f.size.y);
        drawScene(f, target);
    }
    drawUi(f.ui, f.size, f.cornerText);
    glBindVertexArray(0);
}

void GlRenderer::Impl::render(World& world, glm::ivec2 size, const std::string& cornerText) {
    texts.useDataFolder(world.dataDir());
    // Counted before the size check, so cached things grow older even while the window has no
    // area.
    ++frame;
    // Returns before last is touched, so the frame kept for screenshots stays whole.
    if (size.x <= 0 || size.y <= 0) return;
    ensureTargets(size);
    last.view = gatherScene(world);
    last.ui = gatherUi(world);
    last.cornerText = cornerText;
    last.size = size;
    const float scale = sceneScale(world);
    // A scale of 1 or more keeps the full size, which sends drawFrame down its direct path.
    last.sceneSize = scale < 1 ? scaledSceneSize(size, scale) : size;
    last.shadow = placeShadows(last.view, last.sceneSize, shadowSize);
    sky.place(last.view, last.sceneSize, last.skyVertices, last.skyClear);
    if (last.shadow.on) {
        // The maps must be filled before any mesh reads them. Doing it here, outside drawFrame,
        // lets a second drawing of last read them without drawing the casters again.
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
    // Set after every drawn frame, as ensureTargets gives up the kept one when the size changes.
    haveFrame = true;
    // Sweeps after drawing, when what this frame used already carries its number.
    if (frame % 60 == 0) dropUnused();
}

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}
// Defaulted here because deleting the Impl needs its full type, which the public header only
// declares.
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(RenderQuality quality, std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->init(quality, error)) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

void GlRenderer::render(World& world, glm::ivec2 size, const std::string& cornerText) { m->render(world, size, cornerText); }

}  // namespace engine
