#include "engine/render/view_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/camera/camera.h"

namespace engine {

namespace {

// Shrinking by a tenth weighs as much as sliding a tenth of the shorter side away.
constexpr float kShrinkCost = 1;
constexpr float kScaleStep = 0.05f;

struct Box {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

void collectMeshes(const SceneObject& o, std::vector<const MeshRenderer*>& out) {
    if (const auto* r = o.component<MeshRenderer>()) out.push_back(r);
    for (const SceneObject* child : o.children()) collectMeshes(*child, out);
}

struct Placement {
    float scale = 1;
    glm::vec2 at{0};  // top left corner, pixels
    bool found = false;
};

// How far past each edge of the screen a picture may reach, as a fraction of
// its own width or height: as far as the reference picture does, so that no
// slide hides more of it than the reference shows.
struct Overhang {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The largest, nearest place for a picture of size whole centred on centre,
// within the screen but for its overhang, off every obstacle: at each scale
// the nearest clear corner lies on the wanted one or against an edge, so only
// those are tried.
Placement place(glm::vec2 whole, glm::vec2 centre, glm::vec2 screen, const Overhang& over,
                const std::vector<Box>& obstacles, float unit, float smallest) {
    Placement best;
    float bestCost = std::numeric_limits<float>::infinity();
    const int steps = static_cast<int>(std::floor((1 - smallest) / kScaleStep + 1e-3f));
    for (int i = 0; i <= steps; ++i) {
        const float scale = 1 - kScaleStep * static_cast<float>(i);
        if (best.found && bestCost <= kShrinkCost * (1 - scale)) break;  // no smaller picture can do better
        const glm::vec2 size = whole * scale;
        const glm::vec2 wanted = centre - size * 0.5f;
        const Box bounds{-over.left * size.x, -over.top * size.y, screen.x + over.right * size.x,
                         screen.y + over.bottom * size.y};
        std::vector<float> xs{wanted.x, bounds.left, bounds.right - size.x};
        std::vector<float> ys{wanted.y, bounds.top, bounds.bottom - size.y};
        for (const Box& o : obstacles) {
            xs.insert(xs.end(), {o.left - size.x, o.right});
            ys.insert(ys.end(), {o.top - size.y, o.bottom});
        }
        constexpr float kSlack = 1e-3f;
        for (float x : xs) {
            if (x < bounds.left - kSlack || x + size.x > bounds.right + kSlack) continue;
            for (float y : ys) {
                if (y < bounds.top - kSlack || y + size.y > bounds.bottom + kSlack) continue;
                const float cost = glm::length(glm::vec2(x, y) - wanted) / unit + kShrinkCost * (1 - scale);
                if (cost >= bestCost) continue;
                const Box candidate{x, y, x + size.x, y + size.y};
                if (std::any_of(obstacles.begin(), obstacles.end(), [&](const Box& o) { return o.overlaps(candidate); }))
                    continue;
                best = {scale, {x, y}, true};
                bestCost = cost;
            }
        }
    }
    return best;
}

}  // namespace

glm::mat4 ScreenFit::matrix() const {
    // The offset goes in the column that multiplies w, so it survives the divide.
    return {glm::vec4(scale, 0, 0, 0), glm::vec4(0, scale, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(offset, 0, 1)};
}

void ViewModel::bind(ClassBuilder<ViewModel>& b) {
    b.field("keepClear", &ViewModel::keepClear).field("margin", &ViewModel::margin).field("minimumScale", &ViewModel::minimumScale);
}

void ViewModel::onEnabled() {
    m_restPosition = object().localPosition();
    m_restRotation = object().localRotation();
    m_restScale = object().localScale();
    m_rested = true;
}

ScreenFit ViewModel::fit() const {
    World& w = world();
    const Camera* camera = Camera::main(w);
    if (!camera || !m_rested) return {};
    const glm::vec2 screen(std::max(w.screenSize().x, 1), std::max(w.screenSize().y, 1));
    const float aspect = screen.x / screen.y;
    const float wide = camera->tanHalfHeight(aspect);
    const float nominal = camera->tanHalfHeight(std::max(aspect, camera->referenceAspect));
    if (!(wide > 0) || !(nominal > 0) || !std::isfinite(wide) || !std::isfinite(nominal)) return {};

    // The rest pose in the camera's frame, and each mesh's box corners in it.
    const SceneObject& self = object();
    glm::mat4 rest = glm::translate(glm::mat4(1), m_restPosition) * glm::mat4_cast(m_restRotation) *
                     glm::scale(glm::mat4(1), m_restScale);
    if (const SceneObject* parent = self.parent()) rest = parent->localToWorld() * rest;
    const glm::mat4 toCamera = camera->object().worldToLocal() * rest * self.worldToLocal();
    std::vector<const MeshRenderer*> meshes;
    collectMeshes(self, meshes);
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const MeshRenderer* r : meshes) {
        const MeshBounds& b = meshBounds(r->mesh);
        const glm::mat4 m = toCamera * r->object().localToWorld();
        for (int c = 0; c < 8; ++c) {
            const glm::vec3 corner{c & 1 ? b.hi.x : b.lo.x, c & 2 ? b.hi.y : b.lo.y, c & 4 ? b.hi.z : b.lo.z};
            const glm::vec3 p = glm::vec3(m * glm::vec4(corner, 1));
            // A picture reaching behind the eye has no rectangle to fit.
            if (!(p.z > camera->nearClip * 0.5f) || !std::isfinite(p.x) || !std::isfinite(p.y)) return {};
            lo = glm::min(lo, glm::vec2(p) / p.z);
            hi = glm::max(hi, glm::vec2(p) / p.z);
        }
    }
    if (meshes.empty()) return {};

    // The reference picture: a reference-aspect screen of the same shorter
    // side, centred across this one and standing on its bottom edge.
    const float reference = camera->referenceAspect > 0 ? camera->referenceAspect : aspect;
    const float shorter = std::min(screen.x, screen.y);
    const float referenceHeight = reference >= 1 ? shorter : shorter / reference;
    const float pixelsPerTan = referenceHeight / (2 * nominal);
    const float middle = screen.y - referenceHeight * 0.5f;
    const glm::vec2 corner{screen.x * 0.5f + lo.x * pixelsPerTan, middle - hi.y * pixelsPerTan};
    const glm::vec2 whole = (hi - lo) * pixelsPerTan;

    if (!(whole.x > 0) || !(whole.y > 0)) return {};
    const auto past = [](float beyond, float size) { return std::max(beyond, 0.0f) / size; };
    const Overhang over{past(-corner.x, whole.x), past(-corner.y, whole.y), past(corner.x + whole.x - screen.x, whole.x),
                        past(corner.y + whole.y - screen.y, whole.y)};
    const float gap = (std::isfinite(margin) ? std::max(margin, 0.0f) : 0.0f) * shorter;
    std::vector<Box> obstacles;
    for (const ObjectRef& ref : keepClear) {
        const SceneObject* element = ref.get();
        if (!element) continue;
        const Rect r = w.ui().rectOf(*element);
        if (!(r.width > 0) || !(r.height > 0)) continue;
        obstacles.push_back({r.x - gap, r.y - gap, r.x + r.width + gap, r.y + r.height + gap});
    }
    const float smallest = std::isfinite(minimumScale) ? std::clamp(minimumScale, kScaleStep, 1.0f) : 1.0f;
    Placement p = place(whole, corner + whole * 0.5f, screen, over, obstacles, shorter, smallest);
    // Nowhere clear: the smallest picture where it wanted to be.
    if (!p.found) p = {smallest, corner + whole * (1 - smallest) * 0.5f, true};

    // The camera puts a point at view tangents t at (t.x / (wide * aspect),
    // t.y / wide) in normalised units; the fit moves it to the pixel
    // p.at + (t.x - lo.x, hi.y - t.y) * pixelsPerTan * p.scale.
    const float perTan = pixelsPerTan * p.scale;
    ScreenFit fit;
    fit.scale = 2 * perTan * wide / screen.y;
    fit.offset = {2 * (p.at.x - lo.x * perTan) / screen.x - 1, 1 - 2 * (p.at.y + hi.y * perTan) / screen.y};
    return fit;
}

}  // namespace engine
