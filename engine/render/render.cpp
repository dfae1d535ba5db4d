// The render components' fields, the meshes made in code and the frame's draw
// lists gathered from the world (see render.h); the patterns painted for the
// meshes are in patterns.cpp, the props' meshes in meshes_props.cpp.
#include "engine/render/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/camera/camera.h"
#include "engine/render/mesh_builder.h"
#include "engine/render/particles.h"
#include "engine/render/view_model.h"
#include "engine/ui/scroll.h"

namespace engine {

// Lists the render components' editable fields, builds mesh geometry and flattens a World into the
// lists a renderer draws. makeMesh is the source of geometry: box and plane cut flat faces into
// cells, lathe sweeps profiles, and meshBounds measures the results once. gatherScene settles sky,
// light and camera first, then collects meshes, particles and lamps, as the choice of lamps
// depends on the camera's position. gatherUi walks the canvases through UiCollector and then
// appends the overlay, so list order is back to front.
const std::vector<std::string>& meshNames() {
    static const std::vector<std::string> names{"Box",    "Sphere",     "Cylinder",   "Capsule", "Plane", "Bottle",
                                                "Melon",  "Pistol",     "GlassShard", "MelonChunk", "Flash", "Spark"};
    return names;
}

// A new pattern needs its name in the texture list here and a case in makeTexture, which otherwise
// paints it plain white.
void MeshRenderer::bind(ClassBuilder<MeshRenderer>& b) {
    b.field("mesh", &MeshRenderer::mesh, meshNames())
        .field("color", &MeshRenderer::color)
        .field("texture", &MeshRenderer::texture, {"None", "Ground", "Wall", "Crate", "Label", "Wood", "Stripes"})
        .field("textureFile", &MeshRenderer::textureFile)
        .field("tiling", &MeshRenderer::tiling)
        .field("castShadows", &MeshRenderer::castShadows);
}

void Light::bind(ClassBuilder<Light>& b) {
    b.field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("ambient", &Light::ambient)
        .field("shadows", &Light::shadows)
        .field("shadowDistance", &Light::shadowDistance);
}

void Environment::bind(ClassBuilder<Environment>& b) {
    b.field("skyTop", &Environment::skyTop)
        .field("skyHorizon", &Environment::skyHorizon)
        .field("fogColor", &Environment::fogColor)
        .field("fogStart", &Environment::fogStart)
        .field("fogEnd", &Environment::fogEnd)
        .field("indoors", &Environment::indoors);
}

// ---------------------------------------------------------------------------
// Meshes

namespace {

constexpr float kPi = 3.14159265358979f;


// Each face cut into cells (cells.x along the local x axis, and so on), the
// texture upright on the sides and spread once over each face.
MeshData box(glm::ivec3 cells) {
    // Each count in cells that a face uses must be at least 1, since the corner positions divide
    // by it; makeGridMesh clamps its argument for this reason.
    MeshBuilder m;
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    // The axes passed in may point either way, so the test is on absolute values: (0, 0, -1) picks
    // cells.z.
    const auto cellsAlong = [&](glm::vec3 axis) {
        return std::abs(axis.x) > 0.5f ? cells.x : std::abs(axis.y) > 0.5f ? cells.y : cells.z;
    };
    for (const glm::vec3& n : normals) {
        // v is the texture's up direction on the face. The top and bottom cannot use y, which is
        // parallel to their normal, so they use z instead; for the top, v is -z and u comes out as
        // +x.
        const glm::vec3 v = std::abs(n.y) > 0.5f ? glm::vec3(0, 0, -n.y) : glm::vec3(0, 1, 0);
        const glm::vec3 u = glm::cross(v, n);
        const int nu = cellsAlong(u);
        const int nv = cellsAlong(v);
        // Faces share no vertices, because a corner needs a different normal and texture position
        // on each of its three faces. An uncut box therefore has 24 vertices, and first is where
        // this face's begin.
        const auto first = static_cast<std::uint32_t>(m.data.vertices.size());
        for (int j = 0; j <= nv; ++j)
            for (int i = 0; i <= nu; ++i) {
                const float a = static_cast<float>(i) / static_cast<float>(nu);
                const float b = static_cast<float>(j) / static_cast<float>(nv);
                // The texture's v runs downwards, hence 1 - b: on the +z face the upper left
                // corner (-0.5, 0.5, 0.5) gets (0, 0).
                m.add({n * 0.5f + u * (a - 0.5f) + v * (b - 0.5f), n, {a, 1 - b}, glm::vec3(1)});
            }
        // A row holds nu + 1 corners, one more than its cells: with nu = 2, at(1, 1) is first + 4.
        const auto at = [&](int i, int j) { return first + static_cast<std::uint32_t>(j * (nu + 1) + i); };
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                m.triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                m.triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
    }
    return m.data;
}

// Cut into cells.x by cells.z cells.
MeshData plane(glm::ivec3 cells) {
    MeshBuilder m;
    const glm::vec3 n{0, 1, 0};
    for (int k = 0; k <= cells.z; ++k)
        for (int i = 0; i <= cells.x; ++i) {
            const float x = static_cast<float>(i) / static_cast<float>(cells.x) - 0.5f;
            const float z = static_cast<float>(k) / static_cast<float>(cells.z) - 0.5f;
            m.add({{x, 0, z}, n, {x + 0.5f, 0.5f - z}, glm::vec3(1)});
        }
    const auto at = [&](int i, int k) { return static_cast<std::uint32_t>(k * (cells.x + 1) + i); };
    for (int k = 0; k < cells.z; ++k)
        for (int i = 0; i < cells.x; ++i) {
            // Listed this way round the corners turn clockwise seen from above;
            // MeshBuilder::triangle swaps two of them to match the upward normal.
            m.triangle(at(i, k), at(i + 1, k), at(i + 1, k + 1));
            m.triangle(at(i, k), at(i + 1, k + 1), at(i, k + 1));
        }
    return m.data;
}

// makeMesh fills these by position, as in {20, true, false, 40}, so reordering the fields changes
// the meshes without an error. smoothAngle has no effect when flat is set.
struct LatheStyle {
    int segments = 16;
    bool flat = false;          // one normal per facet: the low-poly look
    bool stripes = false;       // alternate columns darker
    float smoothAngle = 40;     // degrees: sharper profile turns keep a hard edge
};

// Sweeps a profile of (radius, height) points, bottom to top, around the y axis.
MeshData lathe(const std::vector<glm::vec2>& profile, const LatheStyle& style) {
    // The profile needs at least two points, and no two neighbours may coincide, as the direction
    // between them is normalised.
    MeshBuilder m;
    const std::size_t count = profile.size();
    float yMin = profile.front().y;
    float yMax = profile.front().y;
    for (const glm::vec2& p : profile) {
        yMin = std::min(yMin, p.y);
        yMax = std::max(yMax, p.y);
    }
    // Outward normal of each profile segment, in (radius, height).
    std::vector<glm::vec2> segNormal(count - 1);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const glm::vec2 d = profile[i + 1] - profile[i];
        // Turning the direction a quarter turn points outwards only when the profile runs bottom
        // to top: a wall going up (0, 1) gives (1, 0), and a base going out from the axis (1, 0)
        // gives (0, -1).
        segNormal[i] = glm::normalize(glm::vec2(d.y, -d.x));
    }
    const float smoothCos = std::cos(glm::radians(style.smoothAngle));
    // Works out the normal per segment end rather than per point, because a hard edge needs two
    // normals at the same point.
    auto pointNormal = [&](std::size_t seg, bool upper) {
        const std::size_t other = upper ? seg + 1 : seg - 1;
        const bool hasOther = upper ? seg + 1 < segNormal.size() : seg > 0;
        // A smaller dot product means a sharper turn. Where a cylinder's cap meets its wall the
        // dot is 0, below cos 40 degrees (about 0.77), so the edge stays hard. The ends of the
        // profile have no neighbour to blend with.
        if (!hasOther || glm::dot(segNormal[seg], segNormal[other]) < smoothCos) return segNormal[seg];
        return glm::normalize(segNormal[seg] + segNormal[other]);
    };
    // The floor keeps the texture division finite for a profile with no height.
    const float span = std::max(yMax - yMin, 1e-6f);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const glm::vec2 n0 = pointNormal(i, false);
        const glm::vec2 n1 = pointNormal(i, true);
        for (int j = 0; j < style.segments; ++j) {
            const float a0 = 2 * kPi * static_cast<float>(j) / static_cast<float>(style.segments);
            const float a1 = 2 * kPi * static_cast<float>(j + 1) / static_cast<float>(style.segments);
            // An even number of segments is needed for the stripes to alternate all the way round;
            // the melon's 16 give 8 dark columns.
            const glm::vec3 tint = style.stripes && j % 2 ? glm::vec3(0.52f, 0.6f, 0.46f) : glm::vec3(1);
            auto at = [&](std::size_t p, float a, glm::vec2 n, float u) {
                const glm::vec2 q = profile[p];
                Vertex v;
                v.position = {q.x * std::cos(a), q.y, q.x * std::sin(a)};
                v.normal = {n.x * std::cos(a), n.y, n.x * std::sin(a)};
                v.uv = {u, (yMax - q.y) / span};
                v.tint = tint;
                return v;
            };
            const float u0 = static_cast<float>(j) / static_cast<float>(style.segments);
            const float u1 = static_cast<float>(j + 1) / static_cast<float>(style.segments);
            // The corners go round the quad's edge, so the diagonal from 0 to 2 splits it. Columns
            // do not share vertices, which lets the last one end at u = 1 where the first starts
            // at u = 0.
            Vertex corner[4] = {at(i, a0, n0, u0), at(i, a1, n0, u1), at(i + 1, a1, n1, u1), at(i + 1, a0, n1, u0)};
            if (style.flat) {
                // Overwrites the smooth normals with one taken at the facet's middle angle: with
                // 20 segments the first facet spans 0 to 18 degrees and faces 9.
                const glm::vec2 n = segNormal[i];
                const float mid = (a0 + a1) * 0.5f;
                for (Vertex& v : corner) v.normal = {n.x * std::cos(mid), n.y, n.x * std::sin(mid)};
            }
            std::uint32_t id[4];
            for (int k = 0; k < 4; ++k) id[k] = m.add(corner[k]);
            // Where a profile end lies on the axis, two corners coincide and one of the triangles
            // has no area. At the bottom that is this one, at the top the next; triangle drops it.
            m.triangle(id[0], id[1], id[2]);
            m.triangle(id[0], id[2], id[3]);
        }
    }
    // Drop the vertices that only degenerate triangles used (the poles' doubles).
    std::vector<std::uint32_t> remap(m.data.vertices.size(), UINT32_MAX);
    MeshData out;
    for (std::uint32_t& index : m.data.indices) {
        // UINT32_MAX marks a vertex not copied yet. New numbers follow the order of first use, so
        // a mesh whose first indices are 0, 2, 3 starts with 0, 1, 2.
        if (remap[index] == UINT32_MAX) {
            remap[index] = static_cast<std::uint32_t>(out.vertices.size());
            out.vertices.push_back(m.data.vertices[index]);
        }
        out.indices.push_back(remap[index]);
    }
    return out;
}

// Angles start at the outward radius and turn upwards, so -90 to 90 runs from the bottom pole to
// the top, the order lathe needs. The result has steps + 1 points; steps must be at least 1.
std::vector<glm::vec2> arc(glm::vec2 centre, float radius, float fromDeg, float toDeg, int steps, float ySquash = 1) {
    std::vector<glm::vec2> points;
    for (int k = 0; k <= steps; ++k) {
        const float a = glm::radians(fromDeg + (toDeg - fromDeg) * static_cast<float>(k) / static_cast<float>(steps));
        points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a) * ySquash});
    }
    // The float cosine of 90 degrees is not quite 0, so the end points are snapped to put the
    // poles exactly on the axis.
    points.front().x = std::abs(points.front().x) < 1e-6f ? 0 : points.front().x;
    points.back().x = std::abs(points.back().x) < 1e-6f ? 0 : points.back().x;
    return points;
}

}  // namespace

MeshData makeMesh(MeshRenderer::Mesh mesh) {
    using M = MeshRenderer::Mesh;
    switch (mesh) {
        case M::Box: return box(glm::ivec3(1));
        case M::Plane: return plane(glm::ivec3(1));
        case M::Sphere: return lathe(arc({0, 0}, 0.5f, -90, 90, 10), {20, true, false, 40});
        case M::Melon: return lathe(arc({0, 0}, 0.5f, -90, 90, 10, 0.85f), {16, true, true, 40});
        case M::Cylinder: return lathe({{0, -1}, {0.5f, -1}, {0.5f, 1}, {0, 1}}, {20, false, false, 40});
        // The lower arc ends at (0.5, -0.5) and the upper starts at (0.5, 0.5); the segment
        // joining them becomes the straight wall, for a total height of 2.
        case M::Capsule: {
            std::vector<glm::vec2> profile = arc({0, -0.5f}, 0.5f, -90, 0, 5);
            const std::vector<glm::vec2> top = arc({0, 0.5f}, 0.5f, 0, 90, 5);
            profile.insert(profile.end(), top.begin(), top.end());
            return lathe(profile, {20, true, false, 40});
        }
        // At 32 degrees the narrow slope at the base, which turns about 34 degrees into the wall,
        // keeps its hard edge, while the shoulder's start, a turn of about 6.5, is smoothed.
        case M::Bottle:
            return lathe({{0, -0.5f},
                          {0.15f, -0.5f},
                          {0.17f, -0.47f},
                          {0.17f, 0.06f},
                          {0.162f, 0.13f},
                          {0.135f, 0.185f},
                          {0.095f, 0.23f},
                          {0.066f, 0.275f},
                          {0.056f, 0.33f},
                          {0.056f, 0.42f},
                          {0.066f, 0.43f},
                          {0.066f, 0.475f},
                          {0.052f, 0.5f},
                          {0, 0.5f}},
                         {16, false, false, 32});
        case M::Pistol: return pistolMesh();
        case M::GlassShard: return glassShardMesh();
        case M::MelonChunk: return melonChunkMesh();
        case M::Flash: return flashMesh();
        case M::Spark: return sparkMesh();
    }
    // A value outside the enum yields a plain box.
    return box(glm::ivec3(1));
}

// Builds each mesh once, on the first call, and keeps the boxes for the rest of the program, so
// the returned reference stays valid. A number outside the enum gets the default bounds.
const MeshBounds& meshBounds(MeshRenderer::Mesh mesh) {
    static const std::array<MeshBounds, MeshRenderer::kMeshCount> all = [] {
        std::array<MeshBounds, MeshRenderer::kMeshCount> bounds{};
        for (int i = 0; i < MeshRenderer::kMeshCount; ++i) {
            const MeshData data = makeMesh(static_cast<MeshRenderer::Mesh>(i));
            MeshBounds& b = bounds[static_cast<std::size_t>(i)];
            if (data.vertices.empty()) continue;
            // Starting from a real vertex instead of zero keeps the box from stretching to the
            // origin when the mesh does not reach it.
            b.lo = b.hi = data.vertices.front().position;
            for (const Vertex& v : data.vertices) {
                b.lo = glm::min(b.lo, v.position);
                b.hi = glm::max(b.hi, v.position);
            }
        }
        return bounds;
    }();
    static const MeshBounds none;
    const int i = static_cast<int>(mesh);
    return i >= 0 && i < MeshRenderer::kMeshCount ? all[static_cast<std::size_t>(i)] : none;
}

MeshData makeGridMesh(MeshRenderer::Mesh mesh, glm::ivec3 cells) {
    // box and plane divide by these counts: (0, 4, -2) becomes (1, 4, 1). Meshes other than those
    // two ignore cells.
    cells = glm::max(cells, glm::ivec3(1));
    if (mesh == MeshRenderer::Mesh::Box) return box(cells);
    if (mesh == MeshRenderer::Mesh::Plane) return plane(cells);
    return makeMesh(mesh);
}

// ---------------------------------------------------------------------------
// Draw lists

SceneView gatherScene(const World& world) {
    SceneView view;
    const Camera* camera = Camera::main(world);
    const Environment defaults;
    const Environment* env = world.findComponent<Environment>();
    // With neither an Environment nor a camera, the default Environment supplies the sky and fog.
    if (env || !camera) {
        const Environment& e = env ? *env : defaults;
        view.skyTop = e.skyTop;
        view.skyHorizon = e.skyHorizon;
        view.fogColor = e.fogColor;
        view.fogStart = e.fogStart;
        view.fogEnd = e.fogEnd;
        // indoors hides the sky only when there is a camera.
        view.sky = !camera || !e.indoors;
    } else {
        // Without an Environment the camera's background colour sets the sky.
        const Color& bg = camera->background;
        view.skyTop = bg;
        // Moves the background 45% of the way to white: a channel of 0.2 becomes 0.2 + 0.8 * 0.45
        // = 0.56.
        view.skyHorizon = {bg.r + (1 - bg.r) * 0.45f, bg.g + (1 - bg.g) * 0.45f, bg.b + (1 - bg.b) * 0.45f, 1};
        view.fogColor = view.skyHorizon;
        view.fogStart = defaults.fogStart;
        view.fogEnd = defaults.fogEnd;
    }

    if (const Light* light = world.findComponent<Light>()) {
        view.lightDirection = glm::normalize(light->object().forward());
        // Intensity scales the direct light but not the ambient.
        view.lightColor = glm::vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
        view.ambient = {light->ambient.r, light->ambient.g, light->ambient.b};
        view.shadows = light->shadows;
        view.shadowDistance = light->shadowDistance;
    } else {
        // A gentle sun from the upper left keeps an unlit scene readable.
        view.lightDirection = glm::normalize(eulerToQuat({50, 30, 0}) * glm::vec3(0, 0, 1));
        view.lightColor = glm::vec3(0.85f);
        view.ambient = glm::vec3(0.45f);
        view.shadows = false;
    }

    if (camera) {
        const glm::ivec2 screen = world.screenSize();
        // A window with no width or height counts as one pixel, which avoids a division by zero.
        const float aspect = static_cast<float>(std::max(screen.x, 1)) / static_cast<float>(std::max(screen.y, 1));
        view.hasCamera = true;
        view.view = camera->view();
        view.projection = camera->projection(aspect);
        view.cameraPosition = camera->object().position();
        view.cameraForward = camera->object().forward();
    }

    // Gathered up front so that fit() runs once per ViewModel, not once per mesh beneath it.
    std::vector<std::pair<const SceneObject*, glm::mat4>> fits;
    for (Component* c : world.liveComponents())
        if (const auto* v = dynamic_cast<const ViewModel*>(c)) fits.emplace_back(&v->object(), v->fit().matrix());
    // Walks from the object up through its parents and returns the first fit found, so the
    // innermost ViewModel wins. Without one, the result is the identity.
    const auto screenOf = [&](const SceneObject& drawn) {
        for (const SceneObject* o = &drawn; o && !fits.empty(); o = o->parent())
            for (const auto& [holder, matrix] : fits)
                if (holder == o) return matrix;
        return glm::mat4(1);
    };
    for (Component* c : world.liveComponents()) {
        const auto* r = dynamic_cast<const MeshRenderer*>(c);
        if (!r) continue;
        MeshDraw d;
        d.mesh = r->mesh;
        d.model = r->object().localToWorld();
        d.color = r->color;
        d.texture = r->texture;
        if (!r->textureFile.path.empty()) d.textureFile = world.dataDir() + "/" + r->textureFile.path;
        d.tiling = r->tiling;
        d.castShadows = r->castShadows;
        // A bare pointer to the component, so the draw must not use it after the component is
        // gone.
        d.source = r;
        d.screen = screenOf(r->object());
        view.meshes.push_back(std::move(d));
    }
    // Particles follow the meshes, and at equal depth the sorts in draw_order.cpp keep that order.
    // Those sorts return pointers into view.meshes, so they must run after the list is complete.
    for (Component* c : world.liveComponents())
        if (const auto* p = dynamic_cast<const Particles*>(c)) p->appendDraws(view.meshes);

    for (Component* c : world.liveComponents()) {
        const auto* l = dynamic_cast<const PointLight*>(c);
        // Written as !(x > 0) rather than x <= 0 so that a NaN is rejected too.
        if (!l || !(l->range > 0) || !(l->intensity > 0)) continue;
        view.lamps.push_back({l->object().position(), glm::vec3(l->color.r, l->color.g, l->color.b) * l->intensity, l->range});
    }
    const glm::vec3 eye = view.cameraPosition;
    const auto nearer = [&](const SceneView::Lamp& a, const SceneView::Lamp& b) {
        // Compares the distance to the edge of each lamp's reach, which is negative with the eye
        // inside it. A lamp of range 10 at distance 12 scores 2 and beats one of range 1 at
        // distance 5, which scores 4.
        return glm::length(a.position - eye) - a.range < glm::length(b.position - eye) - b.range;
    };
    std::stable_sort(view.lamps.begin(), view.lamps.end(), nearer);
    // Only the front of the sorted list survives; the stable sort makes ties fall in world order.
    if (view.lamps.size() > static_cast<std::size_t>(kMaxPointLights)) view.lamps.resize(kMaxPointLights);
    return view;
}

void PointLight::bind(ClassBuilder<PointLight>& b) {
    b.field("color", &PointLight::color).field("intensity", &PointLight::intensity).field("range", &PointLight::range);
}

namespace {

constexpr Color kOverlayButton{0.22f, 0.25f, 0.30f, 0.88f};

// Pulls the colour three quarters of the way to a mid grey between 0.35 and 0.85, and thins it.
// Pure red has grey 0.3 and target 0.5, so it becomes (0.625, 0.375, 0.375).
Color greyed(Color c) {
    const float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    const float target = 0.35f + 0.5f * grey;
    return {c.r + (target - c.r) * 0.75f, c.g + (target - c.g) * 0.75f, c.b + (target - c.b) * 0.75f, c.a * 0.6f};
}

// Walks one canvas tree at a time, parents before children, and appends to the caller's list, so
// later elements lie over earlier ones. It holds references, so the world and the list must
// outlive it.
class UiCollector {
public:
    UiCollector(World& world, std::vector<UiDraw>& out) : m_world(world), m_out(out) {}

    void canvas(const CanvasLayer& layer) {
        m_root = layer.object;
        m_overPanel = layer.overPanel;
        visit(*layer.object, false, std::nullopt);
    }

private:
    void visit(SceneObject& o, bool dimmed, std::optional<Rect> clip) {
        // Returning here hides the whole subtree, not just this object.
        if (!o.activeSelf()) return;
        // push reads this member, so it is set before this element's draws. The recursion
        // overwrites it, which is harmless because the children are visited last.
        m_clip = clip;
        const PressLook* look = o.component<PressLook>();
        // The look is found through its PressLook interface; this cast reaches the component
        // behind it to ask whether it is enabled, and gives null when there is none.
        const auto* lookComponent = dynamic_cast<const Component*>(look);
        const bool liveButton = lookComponent && lookComponent->isActiveAndEnabled();
        // Once a disabled button sets this, it passes down to all its descendants. A button
        // component that is itself switched off dims nothing.
        const bool off = dimmed || (liveButton && !look->looksEnabled());
        const Image* image = o.component<Image>();
        const Text* text = o.component<Text>();
        if ((image && image->isActiveAndEnabled()) || (text && text->isActiveAndEnabled())) {
            const Rect rect = m_world.ui().rectOf(o);
            // The image goes in before the text, so an element's words show over its own picture.
            if (image && image->isActiveAndEnabled()) {
                Color c = image->color;
                if (liveButton && look->looksPressed()) c = {c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, c.a};
                if (off) c = greyed(c);
                // A panel's backdrop over another open panel hides what is below.
                if (m_overPanel && o.parent() == m_root) c.a = std::max(c.a, Canvas::kCoverAlpha);
                UiDraw d;
                d.rect = rect;
                d.color = c;
                if (!image->sprite.path.empty()) d.sprite = m_world.dataDir() + "/" + image->sprite.path;
                d.texture = image->texture;
                push(std::move(d));
            }
            if (text && text->isActiveAndEnabled() && !text->text.empty()) {
                UiDraw d;
                d.kind = UiDraw::Kind::Text;
                d.rect = rect;
                d.color = text->color;
                if (off) d.color.a *= 0.5f;
                d.text = text->text;
                d.fontPixels = static_cast<float>(text->fontSize) * m_world.ui().scaleOf(o);
                d.align = text->alignment;
                push(std::move(d));
            }
        }
        // A scroll area's descendants show only inside it.
        if (const ScrollArea* area = o.component<ScrollArea>(); area && area->isActiveAndEnabled())
            clip = clip ? intersection(*clip, m_world.ui().rectOf(o)) : m_world.ui().rectOf(o);
        // The element's own draws went in before clip was narrowed, so a scroll area's backdrop is
        // cut only by outer areas. Passing clip by value keeps siblings of the area unaffected.
        for (SceneObject* child : o.children()) visit(*child, off, clip);
    }

    // Rectangles that do not meet give zero size, never negative: spans 0 to 10 and 20 to 25 give
    // a width of max(10 - 20, 0) = 0, and push then drops whatever is clipped to it.
    static Rect intersection(const Rect& a, const Rect& b) {
        const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
        return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
    }

    // The one way into the output list for canvas elements, which drops those that could show
    // nothing: fully transparent, without area, or inside an empty clip.
    void push(UiDraw d) {
        if (d.color.a <= 0 || d.rect.width <= 0 || d.rect.height <= 0) return;
        if (m_clip) {
            if (m_clip->width <= 0 || m_clip->height <= 0) return;
            d.clipped = true;
            d.clip = *m_clip;
        }
        m_out.push_back(std::move(d));
    }

    World& m_world;
    std::vector<UiDraw>& m_out;
    std::optional<Rect> m_clip;  // the clip of the element being drawn
    const SceneObject* m_root = nullptr;
    bool m_overPanel = false;
};

}  // namespace

std::vector<UiDraw> gatherUi(World& world) {
    std::vector<UiDraw> out;
    UiCollector collector(world, out);
    for (const CanvasLayer& layer : world.ui().canvases()) collector.canvas(layer);

    // Caps overlay text at 18 pixels on a 720-pixel-high screen, in proportion to height: 27 at
    // 1080.
    const float textCap = 18.0f * static_cast<float>(std::max(world.screenSize().y, 1)) / 720.0f;
    for (const Gui::Draw& g : world.gui().lastFrame()) {
        UiDraw d;
        d.rect = g.rect;
        d.color = g.color;
        // A button's colour tints the standard backdrop, so its words are drawn white below and
        // take only the alpha.
        if (g.kind == Gui::Draw::Kind::Button) d.color = kOverlayButton * g.color;
        if (g.kind != Gui::Draw::Kind::Label && d.color.a > 0 && d.rect.width > 0 && d.rect.height > 0) out.push_back(d);
        if (g.kind == Gui::Draw::Kind::Texture || g.text.empty()) continue;
        UiDraw t;
        t.kind = UiDraw::Kind::Text;
        t.rect = g.rect;
        t.color = g.kind == Gui::Draw::Kind::Button ? Color{1, 1, 1, g.color.a} : g.color;
        t.text = g.text;
        // At a screen height of 720, a box 40 high would give 24 and is capped to 18, while one 10
        // high gives 6 and is raised to 8.
        t.fontPixels = std::max(8.0f, std::min(g.rect.height * 0.6f, textCap));
        t.align = g.kind == Gui::Draw::Kind::Button ? Text::Align::Center : Text::Align::Left;
        if (t.color.a > 0) out.push_back(std::move(t));
    }
    return out;
}

void registerRenderComponents() {
    ENGINE_REGISTER(MeshRenderer);
    ENGINE_REGISTER(Light);
    ENGINE_REGISTER(PointLight);
    ENGINE_REGISTER(Environment);
    ENGINE_REGISTER(ViewModel);
    ENGINE_REGISTER(Particles);
    ENGINE_REGISTER(ParticleBurst);
}

}  // namespace engine
