#pragma once
// The window renderer's state, shared by the files of its passes and private
// to them: gl_renderer.cpp (lifetime, textures, the frame), gl_shadow_pass,
// gl_mesh_pass, gl_see_through_pass, gl_ui_pass and gl_readback. Everything
// here needs the renderer's context current.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/platform/gl_renderer.h"
#include "engine/platform/gl_resources.h"
#include "engine/platform/gl_sky_pass.h"
#include "engine/platform/gl_text.h"
#include "engine/render/shadow_patches.h"
#include "engine/render/shadow_placement.h"
#include "engine/render/shadow_reach.h"

namespace engine {

/// A depth texture the sun's shadows are drawn into, and its framebuffer.
struct ShadowMap {
    GLuint fbo = 0;
    GLuint texture = 0;
};

/// Which mesh shader a draw needs: its shadow taps (0 when the frame has no
/// shadows), the lamps that reach the mesh, whether it is glossy and whether
/// it has a texture.
struct MeshVariant {
    int taps = 0;
    int lamps = 0;
    bool glossy = false;
    bool textured = true;
    bool operator<(const MeshVariant& o) const {
        return std::tie(taps, lamps, glossy, textured) < std::tie(o.taps, o.lamps, o.glossy, o.textured);
    }
};

/// A compiled mesh shader variant; id 0 when it would not compile.
struct MeshProgram {
    GLuint id = 0;
    Uniforms u;
    std::int64_t passSet = -1;  // the draw pass whose shared uniforms it holds
};

struct GlRenderer::Impl {
    static constexpr int kMeshCount = MeshRenderer::kMeshCount;
    static constexpr int kPatternCount = MeshRenderer::kPatternCount;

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
    // The 3D scene drawn smaller than the frame (a resolution below 100%):
    // into a multisampled target when the frame has one, then into a texture
    // that is stretched over the frame before the UI is drawn at full size.
    glm::ivec2 sceneTargetSize{0};
    GLuint sceneMsaaFbo = 0, sceneMsaaColor = 0, sceneMsaaDepth = 0;
    GLuint sceneFbo = 0, sceneTexture = 0, sceneDepth = 0;
    struct Frame {
        SceneView view;
        std::vector<UiDraw> ui;
        std::string cornerText;
        glm::ivec2 size{0};
        glm::ivec2 sceneSize{0};  // the 3D scene's pixels: size, or less at a lower resolution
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
        std::int64_t madeAt = 0;  // the frame it was uploaded
    };
    std::map<const Texture*, RuntimeTexture> runtime;
    // Small run-time art (the controls, panels' parts) shares one texture, so
    // that a row of elements is one draw; each keeps a border of its own edge
    // texels against its neighbours' under filtering. Art goes in once it has
    // been shown a while: what is drawn anew every frame (a growing bar) keeps
    // textures of its own that go when it does.
    struct UiAtlas {
        static constexpr int kSide = 1024;
        static constexpr int kMaxArt = 256;      // larger art keeps a texture of its own
        static constexpr int kSettleFrames = 30;  // shown this long, art moves in
        static constexpr int kMovesPerFrame = 4;  // each move paints the art again: a few a frame
        struct Slot {
            std::weak_ptr<Texture> source;
            glm::vec4 uv{0};  // left, top, right, bottom
        };
        GLuint texture = 0;
        std::map<const Texture*, Slot> slots;
        int shelfX = 0, shelfY = 0, shelfHeight = 0;  // where the next art goes, on shelves top down
        bool full = false;                            // art was turned away
        std::int64_t packedAt = 0;                    // the frame it was last begun again
        std::int64_t movedAt = -1;                    // the frame of the last moves in
        int moved = 0;                                // art moved in that frame
    } atlas;
    // One quad of the UI pass: two triangles of these.
    struct UiVertex {
        float x, y, u, v;
        Color color;
    };
    struct UiBatch {
        GLuint texture = 0;
        bool clipped = false;
        Rect clip;
        GLsizei first = 0, count = 0;
    };
    std::vector<UiVertex> uiVertices;  // this frame's, kept for their capacity
    std::vector<UiBatch> uiBatches;
    GLuint uiVao = 0, uiBuffer = 0;

    TextCache texts;
    std::int64_t frame = 0;
    bool glLoaded = false;

    // --- gl_renderer.cpp: lifetime, textures, the frame ----------------------

    ~Impl();
    /// Loads OpenGL and makes the programs, meshes and maps quality needs;
    /// false with a reason.
    bool init(RenderQuality wanted, std::string& error);
    /// The texture of the PNG at path, loaded on first use and kept; the
    /// placeholder when it does not load.
    GLuint fileTexture(const std::string& path, Sampling sampling);
    /// The placeholder checkerboard, made on first use.
    GLuint placeholderTexture();
    /// source's pixels uploaded, kept until source is gone.
    GLuint runtimeTexture(const std::shared_ptr<Texture>& source);
    /// t's pixels as 8-bit RGBA; t's pixels must be painted.
    static Bitmap bitmapOf(const Texture& t);
    /// pattern's texture, made on first use.
    GLuint patternTexture(MeshRenderer::Pattern pattern);
    /// Frees the cached textures, meshes and tracks unused for a while.
    void dropUnused();
    /// Draws f into target (0: the window), every pass in order.
    void drawFrame(const Frame& f, GLuint target);
    /// Clears and draws f's 3D scene (meshes, sky, see-through meshes) into
    /// target, whose viewport is set.
    void drawScene(const Frame& f, GLuint target);
    /// Stretches the scene texture over the frame of size pixels in target.
    void drawSceneImage(glm::ivec2 size, GLuint target);
    /// Gathers world's frame at size pixels, keeps it as last and draws it.
    void render(World& world, glm::ivec2 size, const std::string& cornerText);

    // --- gl_shadow_pass.cpp: the sun's shadow maps ---------------------------

    /// Makes map's depth texture shadowSize texels across; false when the
    /// driver cannot draw into it.
    bool makeShadowMap(ShadowMap& map) const;
    /// Sorts the casters into standing and moving ones, draws the standing map
    /// again if its casters or its place changed, and the moving ones over a copy.
    void prepareShadows(const SceneView& view, const ShadowSetup& s);
    /// Draws casters' depths through light into map, cleared first when clear.
    void drawCasters(const ShadowMap& map, const std::vector<const MeshDraw*>& casters, const glm::mat4& light,
                     bool clear);
    /// Fills shadowReach and casterOf from view's casters.
    void findShadowReach(const SceneView& view);

    // --- gl_mesh_pass.cpp: lit meshes ----------------------------------------

    /// The compiled program of v, compiled on first use; null when it does not compile.
    MeshProgram* meshProgram(const MeshVariant& v);
    /// Makes the variant current, with the uniforms every mesh of the pass shares.
    MeshProgram* useMeshProgram(const MeshVariant& v, const SceneView& view, const ShadowSetup& shadow);
    /// Sets the depth, culling and shadow map state every mesh pass starts from.
    void beginMeshes(const ShadowSetup& shadow);
    /// Draws view's opaque meshes near to far.
    void drawOpaque(const SceneView& view, const ShadowSetup& shadow);
    /// Draws d, lit by the lamps reaching it, reading the shadow map only
    /// where a shadow can fall. d must be one of view.meshes.
    void drawMesh(const MeshDraw& d, const SceneView& view, const ShadowSetup& shadow);
    /// Draws, reading the shadow map, the patches of the top of box d that the
    /// shadows reaching it may fall on; false, drawing nothing, unless d stands
    /// unturned, its top is wide and the patches pay for their edges.
    bool drawShadowPatches(const MeshDraw& d, const SceneView& view, const ShadowSetup& shadow, const LampSet& lamps,
                           int self);
    /// mesh's faces reordered: those not in reached first; kept while used.
    const FaceOrder& faceOrder(const GpuMesh& mesh, const MeshData& data, const std::vector<Face>& faces,
                               const std::vector<bool>& reached);
    /// Draws count indices of mesh from first on, with the variant for taps.
    void drawPart(const MeshDraw& d, const SceneView& view, const ShadowSetup& shadow, const LampSet& lamps, int taps,
                  const GpuMesh& mesh, GLsizei first, GLsizei count);
    /// The cut copy of d a draw lit by lamps of shortestRange metres uses, cut
    /// as lampCells says; null when it needs no cutting. Kept while used.
    GridMesh* litMesh(const MeshDraw& d, float shortestRange);

    // --- gl_see_through_pass.cpp: blended meshes -----------------------------

    /// Draws view's see-through meshes far to near, blended over everything,
    /// not writing depth.
    void drawSeeThrough(const SceneView& view, const ShadowSetup& shadow);

    // --- gl_ui_pass.cpp: canvases, overlay and corner text --------------------

    /// Queues r in screen pixels showing the uv part of texture tinted c, in
    /// the batch of the quad before when texture and clip are the same.
    void quad(const Rect& r, GLuint texture, glm::vec4 uv, const Color& c, const UiDraw* clip);
    /// Queues a text draw at whole pixels.
    void drawText(const UiDraw& d);
    /// Draws the queued quads over a frame of size pixels, each run in one
    /// draw, in the blending the caller set.
    void drawQuads(glm::ivec2 size);
    /// The texture and part of it that show source: the atlas's for small art.
    std::pair<GLuint, glm::vec4> uiTexture(const std::shared_ptr<Texture>& source);
    /// Draws ui in order over the frame of size pixels, then cornerText when not empty.
    void drawUi(const std::vector<UiDraw>& ui, glm::ivec2 size, const std::string& cornerText);

    // --- gl_readback.cpp: render targets and reading the frame back ----------

    /// Frees the multisampled and readback targets.
    void releaseTargets();
    /// Makes the targets for frames of size pixels when the size changed; an
    /// earlier frame is then no longer kept.
    void ensureTargets(glm::ivec2 size);
    /// Makes the smaller scene's targets for size pixels when the size changed;
    /// false, with a log line, when the driver refuses them.
    bool ensureSceneTargets(glm::ivec2 size);
    /// Frees them.
    void releaseSceneTargets();
    /// Makes the readback target on first need; false when the driver refuses it.
    bool ensureReadback();
    /// Draws the last frame again offscreen and reads it, rows top to bottom;
    /// false before the first frame.
    bool readLastFrame(Bitmap& out);
};

}  // namespace engine
