#pragma once
// What the screen shows, without the graphics API: the 3D components
// (MeshRenderer, Light, Environment), the meshes and textures made in code,
// and the per-frame draw lists that the window's renderer turns into pixels.
// Nothing here touches a GPU, so all of it runs and is tested headless.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/image.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace engine {

/// Draws one generated mesh with a colour and an optional texture. Disabling
/// the component (or deactivating its object) hides it.
class MeshRenderer : public Component {
public:
    /// Meshes are centred on the object and one unit across, matching the
    /// colliders' defaults: Box a unit cube, Sphere and Melon one unit in
    /// diameter (the Melon squashed to 0.85 tall), Cylinder and Capsule two
    /// units tall along y, Plane one unit square in the x-z plane facing +y,
    /// Bottle one unit tall and 0.34 across at the body. Pistol is in metres,
    /// grip at the origin and barrel along +z; GlassShard a curved piece of a
    /// bottle's wall and MelonChunk a sixth of a melon, each outward along -z
    /// and filling a box of 0.5 x 1 x 0.1 (shard) or 0.5 x 0.85 x 0.5 (chunk);
    /// Flash a star of crossed blades along +z and Spark a small gem, both
    /// one unit across and drawn unlit, bright in any light.
    enum class Mesh { Box, Sphere, Cylinder, Capsule, Plane, Bottle, Melon, Pistol, GlassShard, MelonChunk, Flash, Spark };
    static constexpr int kMeshCount = 12;
    /// Textures generated at start-up; None is plain colour.
    enum class Pattern { None, Ground, Wall, Crate, Label, Wood, Stripes };
    static constexpr int kPatternCount = 7;

    Mesh mesh = Mesh::Box;
    Color color;              // multiplies the texture; an alpha below 1 draws it see-through
    Pattern texture = Pattern::None;
    AssetRef textureFile;     // a PNG under the data folder; shown instead of texture when set
    glm::vec2 tiling{1, 1};   // texture repeats across the mesh
    bool castShadows = true;

    /// Binds the fields above by name, for scene files and the console.
    static void bind(ClassBuilder<MeshRenderer>& b);
};

/// The scene-file names of the MeshRenderer::Mesh values, in order.
const std::vector<std::string>& meshNames();

/// The scene's sun: a directional light shining along its object's forward.
class Light : public Component {
public:
    Color color{1.0f, 0.96f, 0.88f, 1};
    float intensity = 1;
    Color ambient{0.42f, 0.45f, 0.52f, 1};  // light that reaches surfaces in shade
    bool shadows = true;
    float shadowDistance = 30;  // metres around the camera that get shadows

    /// Binds the fields above by name, for scene files and the console.
    static void bind(ClassBuilder<Light>& b);
};

/// A lamp: light from its object's position that fades out to nothing at
/// range metres. The frame takes the kMaxPointLights nearest to the camera.
class PointLight : public Component {
public:
    Color color{1.0f, 0.85f, 0.6f, 1};
    float intensity = 1;
    float range = 8;  // metres

    /// Binds the fields above by name, for scene files and the console.
    static void bind(ClassBuilder<PointLight>& b);
};

/// How many lamps light one frame.
constexpr int kMaxPointLights = 4;

/// Sky and fog of the scene.
class Environment : public Component {
public:
    Color skyTop{0.30f, 0.52f, 0.86f, 1};
    Color skyHorizon{0.78f, 0.86f, 0.94f, 1};
    Color fogColor{0.78f, 0.86f, 0.94f, 1};
    float fogStart = 25;  // metres from the camera
    float fogEnd = 120;
    bool indoors = false;  // walls and a roof close the level in: no sky shows, so none is drawn

    /// Binds the fields above by name, for scene files and the console.
    static void bind(ClassBuilder<Environment>& b);
};

// ---------------------------------------------------------------------------
// Meshes and textures made in code

struct Vertex {
    glm::vec3 position{0};
    glm::vec3 normal{0, 1, 0};
    glm::vec2 uv{0};
    glm::vec3 tint{1};  // multiplies the material colour (the melon's stripes)
};

/// Triangles wound counter-clockwise (by the right-hand rule) around the outward normal.
struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

/// 8-bit RGBA pixels, rows top to bottom.

/// Builds one of the meshes, in the object's units (see MeshRenderer::Mesh).
MeshData makeMesh(MeshRenderer::Mesh mesh);
/// The box a mesh's vertices lie in, in its own units: lo and hi corners.
struct MeshBounds {
    glm::vec3 lo{0}, hi{0};
};
/// Of every mesh, measured once on first use; an out-of-range mesh has none.
const MeshBounds& meshBounds(MeshRenderer::Mesh mesh);
/// A Box or Plane with each face cut into cells: cells.x along the local x
/// axis and so on (each at least 1); any other mesh as makeMesh builds it.
MeshData makeGridMesh(MeshRenderer::Mesh mesh, glm::ivec3 cells);
/// A 256 x 256 tileable texture for pattern; Pattern::None gives one white pixel.
Bitmap makeTexture(MeshRenderer::Pattern pattern);
/// The magenta checkerboard shown in place of an image that could not be loaded.
Bitmap placeholderBitmap();

// ---------------------------------------------------------------------------
// One frame's draw lists

struct MeshDraw {
    MeshRenderer::Mesh mesh = MeshRenderer::Mesh::Box;
    glm::mat4 model{1};
    Color color;
    MeshRenderer::Pattern texture = MeshRenderer::Pattern::None;
    std::string textureFile;  // full path, or empty
    glm::vec2 tiling{1, 1};
    bool castShadows = true;
    const void* source = nullptr;  // the MeshRenderer drawn: tells one mesh's frames apart
    glm::mat4 screen{1};           // clip-space change after the projection: moves the picture only (see ViewModel)
};

/// The 3D part of a frame as the main camera sees it.
struct SceneView {
    bool hasCamera = false;  // false: only the sky is drawn
    glm::mat4 view{1};
    glm::mat4 projection{1};
    glm::vec3 cameraPosition{0};
    glm::vec3 cameraForward{0, 0, 1};
    glm::vec3 lightDirection{0, -1, 0};  // unit, the way the light travels
    glm::vec3 lightColor{1};             // colour times intensity
    glm::vec3 ambient{0.4f};
    bool shadows = false;
    float shadowDistance = 30;
    Color skyTop;
    Color skyHorizon;
    Color fogColor;
    float fogStart = 25;
    float fogEnd = 120;
    bool sky = true;  // false: the view is closed in and starts from the fog colour
    std::vector<MeshDraw> meshes;  // every live MeshRenderer, in creation order
    struct Lamp {
        glm::vec3 position{0};
        glm::vec3 color{0};  // colour times intensity
        float range = 1;
    };
    std::vector<Lamp> lamps;  // the live PointLights nearest the camera, nearest first, at most kMaxPointLights
};

/// One rectangle or one string of the 2D layer, in screen pixels.
struct UiDraw {
    enum class Kind { Rect, Text };
    Kind kind = Kind::Rect;
    Rect rect;
    Color color;
    std::string sprite;                // Rect: full path of a PNG, or empty
    std::shared_ptr<Texture> texture;  // Rect: a texture made at run time, or null
    std::string text;                  // Text: UTF-8, may hold line breaks
    float fontPixels = 16;             // Text: glyph size in pixels
    Text::Align align = Text::Align::Center;
    bool clipped = false;              // drawn only inside clip (a scroll area's rectangle)
    Rect clip;
};

/// The 3D view of world for its screen size: main camera, first live Light
/// and Environment (defaults when absent), the nearest PointLights and every
/// live MeshRenderer, those under a live ViewModel with its fit.
SceneView gatherScene(const World& world);
/// The 2D layer of world, back to front: canvases in the Ui's drawing order
/// (Ui::canvases), each in hierarchy order, then the overlay's last repaint.
std::vector<UiDraw> gatherUi(World& world);

/// Registers MeshRenderer, Light, Environment, ViewModel and the particle classes with the registry; once, at start-up.
void registerRenderComponents();

}  // namespace engine
