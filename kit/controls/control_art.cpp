#include "kit/controls/control_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

#include "engine/ui/ui.h"

namespace kit {

using engine::Color;
using glm::vec2;

void ControlArt::bind(engine::ClassBuilder<ControlArt>& b) {
    b.field("shape", &ControlArt::shape, {"Disc", "Ring", "RoundRect", "Crosshair", "HitMarker", "HostageMarker", "Banner", "Panel",
                                         "CrosshairDot", "CrosshairCircle", "Star"})
        .field("icon", &ControlArt::icon, {"None", "Fire", "Jump", "Reload", "Zoom", "Run", "Weapon", "Use", "Bullet", "Lock", "Pause"})
        .field("fill", &ControlArt::fill)
        .field("outline", &ControlArt::outline)
        .field("ink", &ControlArt::ink)
        .field("outlineWidth", &ControlArt::outlineWidth)
        .field("radius", &ControlArt::radius)
        .field("gradient", &ControlArt::gradient)
        .field("shadow", &ControlArt::shadow)
        .field("accent", &ControlArt::accent, {"None", "Corners", "Bar"});
}

bool ControlArt::Look::operator<(const Look& o) const {
    auto key = [](const Look& l) {
        return std::make_tuple(l.shape, l.icon, l.fill.r, l.fill.g, l.fill.b, l.fill.a, l.outline.r, l.outline.g, l.outline.b, l.outline.a,
                               l.ink.r, l.ink.g, l.ink.b, l.ink.a, l.outlineWidth, l.radius, l.gradient.r, l.gradient.g, l.gradient.b,
                               l.gradient.a, l.shadow, l.accent);
    };
    return key(*this) < key(o);
}

namespace {

constexpr float kPi = 3.14159265358979f;

// Signed distances: negative inside.
float segment(vec2 p, vec2 a, vec2 b, float width) {
    // Projects p onto the line and holds it between the ends, which gives the stroke round caps.
    // The tiny floor avoids dividing zero by zero when a and b coincide.
    const vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-9f), 0.0f, 1.0f);
    return glm::length(p - a - ab * t) - width * 0.5f;
}
float circle(vec2 p, float r) { return glm::length(p) - r; }
// The radius runs through the middle of the stroke: 0.58 with width 0.17 covers 0.495 to 0.665.
float ring(vec2 p, float r, float width) { return std::abs(glm::length(p) - r) - width * 0.5f; }
float roundBox(vec2 p, vec2 half, float radius) {
    // The box is shrunk by the radius and then grown back by it, so half is the full outer size,
    // corners included. For half (10, 6) and radius 2 the centre gives q = (-8, -4) and a distance
    // of -4 - 2 = -6, the way to the nearest side.
    const vec2 q = glm::abs(p) - half + vec2(radius);
    return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}
// A ring with a gap: the arc from angle a0 to a1 (radians, counter-clockwise, y up).
float arc(vec2 p, float r, float width, float a0, float a1) {
    // atan2 answers within -pi to pi, so whole turns are added until the angle is at or past a0.
    // That lets a1 lie beyond pi.
    float a = std::atan2(p.y, p.x);
    while (a < a0) a += 2 * kPi;
    if (a <= a1) return ring(p, r, width);
    // Inside the gap the nearer end of the arc counts, which rounds off both ends.
    const vec2 e0{r * std::cos(a0), r * std::sin(a0)}, e1{r * std::cos(a1), r * std::sin(a1)};
    return std::min(glm::length(p - e0), glm::length(p - e1)) - width * 0.5f;
}
float triangle(vec2 p, vec2 a, vec2 b, vec2 c) {
    const vec2 e[3] = {b - a, c - b, a - c}, v[3] = {p - a, p - b, p - c};
    // s holds the winding, so the corners may come in either order. They must be distinct, because
    // each edge's squared length is divided by below.
    const float s = e[0].x * e[2].y - e[0].y * e[2].x > 0 ? 1.0f : -1.0f;
    float nearest = 1e18f;
    float side = 1e18f;
    for (int i = 0; i < 3; ++i) {
        const vec2 q = v[i] - e[i] * std::clamp(glm::dot(v[i], e[i]) / glm::dot(e[i], e[i]), 0.0f, 1.0f);
        nearest = std::min(nearest, glm::dot(q, q));
        side = std::min(side, s * (v[i].x * e[i].y - v[i].y * e[i].x));
    }
    // The smallest of the three side products is positive only when p is on the inner side of all
    // the edges.
    return -std::sqrt(nearest) * (side > 0 ? 1.0f : -1.0f);
}

// A five-pointed star, point up, its points r from the centre and its inner
// corners rf * r; folded into one tenth of the turn and measured to one edge.
float star(vec2 p, float r, float rf) {
    const vec2 k1{0.809016994f, -0.587785252f}, k2{-k1.x, k1.y};
    p.x = std::abs(p.x);
    p -= 2.0f * std::max(glm::dot(k1, p), 0.0f) * k1;
    p -= 2.0f * std::max(glm::dot(k2, p), 0.0f) * k2;
    p.x = std::abs(p.x);
    p.y -= r;
    const vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0, 1);
    const float h = std::clamp(glm::dot(p, ba) / glm::dot(ba, ba), 0.0f, r);
    const vec2 q = p - ba * h;
    return glm::length(q) * (p.y * ba.x - p.x * ba.y > 0 ? 1.0f : -1.0f);
}

// Icons in a square of -1..1, y up; stroke widths in the same units.
float iconDistance(ControlArt::Icon icon, vec2 p) {
    using I = ControlArt::Icon;
    // Callers divide p by their scale and multiply the answer by it, which brings the distance
    // back to pixels.
    constexpr float w = 0.17f;
    switch (icon) {
        // So far away that coverage comes out as zero and nothing is drawn.
        case I::None: return 1e9f;
        case I::Fire: {
            float d = std::min(ring(p, 0.58f, w), circle(p, 0.13f));
            // The ticks run from 0.35 to 0.95 and so cross the ring at 0.58.
            for (vec2 dir : {vec2(1, 0), vec2(-1, 0), vec2(0, 1), vec2(0, -1)}) d = std::min(d, segment(p, dir * 0.35f, dir * 0.95f, w));
            return d;
        }
        case I::Jump:
            // Two chevrons pointing up, one 0.5 above the other.
            return std::min(std::min(segment(p, {-0.6f, -0.05f}, {0, 0.55f}, w), segment(p, {0, 0.55f}, {0.6f, -0.05f}, w)),
                            std::min(segment(p, {-0.6f, -0.55f}, {0, 0.05f}, w), segment(p, {0, 0.05f}, {0.6f, -0.55f}, w)));
        case I::Reload:
            // The arc leaves 0.7 radians open on the right, and the triangle fills that gap as an
            // arrowhead pointing down.
            return std::min(arc(p, 0.6f, w, 0.5f, 2 * kPi - 0.2f), triangle(p, {0.28f, 0.3f}, {0.98f, 0.3f}, {0.63f, -0.12f}));
        case I::Zoom: {
            const float lens = ring(p - vec2(-0.15f, 0.15f), 0.5f, w);
            // Starts about 0.52 from the lens's centre, right on its ring of radius 0.5, so the
            // two join.
            const float handle = segment(p, {0.22f, -0.22f}, {0.75f, -0.75f}, w * 1.5f);
            const float plus = std::min(segment(p, {-0.4f, 0.15f}, {0.1f, 0.15f}, w * 0.8f), segment(p, {-0.15f, -0.1f}, {-0.15f, 0.4f}, w * 0.8f));
            return std::min(std::min(lens, handle), plus);
        }
        case I::Run:
            // Two chevrons pointing right.
            return std::min(std::min(segment(p, {-0.7f, 0.55f}, {-0.1f, 0}, w), segment(p, {-0.1f, 0}, {-0.7f, -0.55f}, w)),
                            std::min(segment(p, {0, 0.55f}, {0.6f, 0}, w), segment(p, {0.6f, 0}, {0, -0.55f}, w)));
        case I::Weapon: {
            // A pistol side on, with arrows to say "the next one".
            const float body = roundBox(p - vec2(0.05f, 0.25f), {0.65f, 0.14f}, 0.04f);
            // Turning the point by -0.3 radians tilts the box by +0.3. A rotation keeps lengths,
            // so the distance stays true.
            const float grip = roundBox(glm::mat2(std::cos(-0.3f), std::sin(-0.3f), -std::sin(-0.3f), std::cos(-0.3f)) * (p - vec2(-0.4f, -0.15f)),
                                        {0.14f, 0.3f}, 0.05f);
            const float arrow = std::min(segment(p, {0.2f, -0.45f}, {0.8f, -0.45f}, w * 0.8f), triangle(p, {0.7f, -0.25f}, {0.98f, -0.45f}, {0.7f, -0.65f}));
            return std::min(std::min(body, grip), arrow);
        }
        case I::Use: {
            // A finger's tap: a dot with rings spreading from it.
            float d = circle(p, 0.2f);
            // Two arcs, each stopping 0.3 radians short of the horizontal, leave openings at left
            // and right.
            d = std::min(d, arc(p, 0.5f, w * 0.8f, 0.3f, kPi - 0.3f));
            d = std::min(d, arc(p, 0.5f, w * 0.8f, kPi + 0.3f, 2 * kPi - 0.3f));
            return std::min(d, ring(p, 0.85f, w * 0.6f));
        }
        case I::Bullet: {
            const float body = roundBox(p - vec2(0, -0.3f), {0.4f, 0.6f}, 0.05f);
            // Squeezing y by 0.6 stretches the circle into a tip 0.4 wide to each side and about
            // 0.67 tall. The distance is only approximate there.
            const float tip = circle(glm::vec2(p.x, (p.y - 0.3f) * 0.6f), 0.4f);
            // Keeps the part of the ellipse above 0.3, which is where the case ends, so the tip
            // sits flush on it.
            return std::min(body, std::max(tip, -(p.y - 0.3f)));
        }
        case I::Lock: {
            // A padlock: the shackle's arch and legs over a body with its keyhole cut out.
            const float arch = arc(p - vec2(0, 0.3f), 0.36f, w * 1.2f, 0, kPi);
            // The legs end at -0.05, a little under the body's top edge at 0.02, so no gap shows
            // between them.
            const float legs = std::min(segment(p, {-0.36f, 0.3f}, {-0.36f, -0.05f}, w * 1.2f), segment(p, {0.36f, 0.3f}, {0.36f, -0.05f}, w * 1.2f));
            const float body = roundBox(p - vec2(0, -0.42f), {0.62f, 0.44f}, 0.12f);
            const float keyhole = std::min(circle(p - vec2(0, -0.34f), 0.12f), segment(p, {0, -0.36f}, {0, -0.62f}, 0.1f));
            // The maximum with the negated keyhole cuts it out of the body, leaving whatever lies
            // behind visible.
            return std::min(std::min(arch, legs), std::max(body, -keyhole));
        }
        case I::Pause:
            return std::min(roundBox(p - vec2(-0.28f, 0), {0.14f, 0.6f}, 0.05f), roundBox(p - vec2(0.28f, 0), {0.14f, 0.6f}, 0.05f));
    }
    return 1e9f;
}

// The hit marks in -1..1: a cross for a target; for the hostage a ring with
// a bar across, so that the two differ in shape as well as in colour.
float markDistance(ControlArt::Shape shape, vec2 p) {
    constexpr float w = 0.16f;
    if (shape == ControlArt::Shape::HostageMarker) return std::min(ring(p, 0.85f, w), segment(p, {-0.6f, 0.6f}, {0.6f, -0.6f}, w * 1.2f));
    float d = 1e9f;
    for (vec2 dir : {vec2(1, 1), vec2(-1, 1), vec2(1, -1), vec2(-1, -1)}) d = std::min(d, segment(p, dir * 0.22f, dir * 0.58f, w * 1.2f));
    return d;
}

bool isCrosshair(ControlArt::Shape shape) {
    using S = ControlArt::Shape;
    return shape == S::Crosshair || shape == S::CrosshairDot || shape == S::CrosshairCircle;
}

// A crosshair in -1..1: the distance to its ink and to the edge of its dark
// border (line wide). Nothing is drawn near the centre but the pin-point dot,
// so that a bottle a few pixels wide stays visible where the shot would land.
struct CrosshairDistance {
    float ink, border;
};
CrosshairDistance crosshairDistance(ControlArt::Shape shape, vec2 p, float line);

// Brackets at the corners, or a bar along a diagonal that leaves the middle clear.
float accentDistance(ControlArt::Accent accent, vec2 p) {
    float d = 1e9f;
    if (accent == ControlArt::Accent::Corners)
        for (vec2 c : {vec2(1, 1), vec2(-1, 1), vec2(1, -1), vec2(-1, -1)}) {
            d = std::min(d, segment(p, c * 0.86f, vec2(c.x * 0.52f, c.y * 0.86f), 0.1f));
            d = std::min(d, segment(p, c * 0.86f, vec2(c.x * 0.86f, c.y * 0.52f), 0.1f));
        }
    if (accent == ControlArt::Accent::Bar)
        for (float side : {1.0f, -1.0f}) d = std::min(d, segment(p, vec2(-0.3f, 0.3f) * side, vec2(-0.84f, 0.84f) * side, 0.11f));
    return d;
}

CrosshairDistance crosshairDistance(ControlArt::Shape shape, ControlArt::Accent accent, vec2 p, float line) {
    const CrosshairDistance plain = crosshairDistance(shape, p, line);
    const float a = accentDistance(accent, p);
    return {std::min(plain.ink, a), std::min(plain.border, a - line)};
}

CrosshairDistance crosshairDistance(ControlArt::Shape shape, vec2 p, float line) {
    using S = ControlArt::Shape;
    if (shape == S::CrosshairDot) {
        const float d = circle(p, 0.085f);
        return {d, d - line};
    }
    if (shape == S::CrosshairCircle) {
        const float d = ring(p, 0.46f, 0.08f);
        return {d, d - line};
    }
    float ticks = 1e9f;
    for (vec2 dir : {vec2(1, 0), vec2(-1, 0), vec2(0, 1), vec2(0, -1)}) ticks = std::min(ticks, segment(p, dir * 0.43f, dir * 0.78f, 0.12f));
    // The dot is too small for the ticks' border: a dark rim just round its ink keeps it a 20th of the mark across.
    const float dot = circle(p, 0.0375f);
    return {std::min(ticks, dot), std::min(ticks - line, circle(p, 0.05f))};
}

// Blends with colours not multiplied by alpha, hence the division by the resulting alpha. A half
// covered opaque colour over nothing keeps its colour and gets alpha 0.5.
Color over(Color top, float coverage, Color below) {
    const float a = top.a * coverage;
    const float out = a + below.a * (1 - a);
    // Both layers are clear here, and the division would be by zero.
    if (out <= 0) return {0, 0, 0, 0};
    auto mix = [&](float t, float b) { return (t * a + b * below.a * (1 - a)) / out; };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), out};
}

// Softens an edge over one pixel: half covered on the line itself, full from half a pixel inside,
// none from half a pixel outside.
float coverage(float distance, float pixel) { return std::clamp(0.5f - distance / pixel, 0.0f, 1.0f); }

// What every pixel of one drawing shares.
struct Frame {
    ControlArt::Look look;
    int width = 4, height = 4;
    vec2 size{4};
    float side = 4, line = 0, shadow = 0, radius = 0;
    vec2 panelHalf{0};
};

Frame frameOf(const ControlArt::Look& look, int width, int height) {
    Frame f;
    f.look = look;
    f.width = std::clamp(width, 4, 512);
    f.height = std::clamp(height, 4, 512);
    f.size = {static_cast<float>(f.width), static_cast<float>(f.height)};
    f.side = std::min(f.size.x, f.size.y);
    f.line = std::clamp(look.outlineWidth, 0.0f, f.side * 0.25f);
    f.shadow = std::clamp(look.shadow, 0.0f, f.side * 0.25f);
    f.radius = std::clamp(look.radius, 0.0f, f.side * 0.5f - f.shadow);
    // A square-cornered panel reaches the texture's edge, so that it tiles a screen without a seam.
    const float edge = f.radius > 0 || f.shadow > 0 ? 1.0f : 0.0f;
    f.panelHalf = f.size * 0.5f - vec2(edge + f.shadow);
    return f;
}

Color pixelAt(const Frame& f, int x, int y) {
    using Shape = ControlArt::Shape;
    using Icon = ControlArt::Icon;
    const ControlArt::Look& look = f.look;
    const Shape shape = look.shape;
    const vec2 size = f.size;
    const float side = f.side;
    const float line = f.line;
    const float shadow = f.shadow;
    const float radius = f.radius;
    const vec2 panelHalf = f.panelHalf;
    const Color dark{0, 0, 0, 0.75f};
    // Pixels from the centre, y up.
    const vec2 p{static_cast<float>(x) + 0.5f - size.x * 0.5f, size.y * 0.5f - static_cast<float>(y) - 0.5f};
    Color c{0, 0, 0, 0};
    if (isCrosshair(shape)) {
        // Ink inside a dark border, as the hit marks.
        const float scale = side * 0.5f;
        const CrosshairDistance d = crosshairDistance(shape, look.accent, p / scale, line / scale);
        c = over(dark, coverage(d.border * scale, 1), c);
        c = over(look.ink, coverage(d.ink * scale, 1), c);
    } else if (shape == Shape::HitMarker || shape == Shape::HostageMarker) {
        // White marks inside a dark border: readable on bright sky and dark walls.
        const float scale = side * 0.5f;
        const float d = markDistance(shape, p / scale) * scale;
        c = over(dark, coverage(d - line, 1), c);
        c = over(look.ink, coverage(d, 1), c);
    } else if (shape == Shape::Panel) {
        if (shadow > 0) {
            // Offset downwards and fading out over its width, as if lit from above.
            const float d = roundBox(p - vec2(0, -shadow * 0.5f), panelHalf, radius);
            const float fade = std::clamp(1 - (d + shadow * 0.3f) / (shadow * 1.3f), 0.0f, 1.0f);
            c = over(Color{0, 0, 0, 0.5f}, fade * fade, c);
        }
        const float body = roundBox(p, panelHalf, radius);
        const float top = std::clamp((p.y + panelHalf.y) / std::max(panelHalf.y * 2, 1.0f), 0.0f, 1.0f);
        const float t = look.gradient == Color{0, 0, 0, 0} ? 0.0f : top;
        const Color shade{look.fill.r + (look.gradient.r - look.fill.r) * t, look.fill.g + (look.gradient.g - look.fill.g) * t,
                          look.fill.b + (look.gradient.b - look.fill.b) * t, look.fill.a + (look.gradient.a - look.fill.a) * t};
        c = over(shade, coverage(body, 1), c);
        if (line > 0) c = over(look.outline, coverage(std::abs(body + line * 0.5f) - line * 0.5f, 1), c);
        if (look.icon != Icon::None) {
            const float scale = (std::min(panelHalf.x, panelHalf.y) - line) * 0.62f;
            c = over(look.ink, coverage(iconDistance(look.icon, p / scale) * scale, 1), c);
        }
    } else {
        float body = 0;
        float inset = line;
        if (shape == Shape::RoundRect || shape == Shape::Banner) {
            const float corner = shape == Shape::Banner ? side * 0.2f : side * 0.3f;
            body = roundBox(p, size * 0.5f - vec2(1), corner);
        } else if (shape == Shape::Star) {
            // 1.9 r wide and 1.81 r tall, the lower points 0.81 r below the centre: lowered a little, it sits in the middle.
            const float r = std::min(size.x / 1.902f, size.y / 1.809f) - 1;
            body = star(p + vec2(0, r * 0.095f), r, 0.47f);
        } else {
            body = circle(p, side * 0.5f - 1);
        }
        c = over(look.fill, coverage(body, 1), c);
        if (shape == Shape::Ring) {
            c = over(look.outline, coverage(std::abs(body + line) - line * 0.5f, 1), c);
            inset = line * 2;
        } else {
            c = over(look.outline, coverage(std::abs(body + line * 0.5f) - line * 0.5f, 1), c);
        }
        if (look.icon != Icon::None) {
            const float scale = (side * 0.5f - inset) * 0.62f;
            c = over(look.ink, coverage(iconDistance(look.icon, p / scale) * scale, 1), c);
        }
    }
    return c;
}

void paint(const Frame& f, std::vector<Color>& pixels) {
    pixels.resize(static_cast<std::size_t>(f.width * f.height));
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) pixels[static_cast<std::size_t>(y * f.width + x)] = pixelAt(f, x, y);
}

}  // namespace

std::shared_ptr<engine::Texture> ControlArt::draw(Shape shape, Icon icon, Color fill, Color outline, Color ink, float outlineWidth,
                                                  int width, int height) {
    // Radius, gradient and shadow are left at the defaults of Look.
    return draw(Look{.shape = shape, .icon = icon, .fill = fill, .outline = outline, .ink = ink, .outlineWidth = outlineWidth},
                width, height);
}

std::shared_ptr<engine::Texture> ControlArt::draw(const Look& look, int width, int height) {
    const Frame f = frameOf(look, width, height);
    auto texture = std::make_shared<engine::Texture>();
    texture->width = f.width;
    texture->height = f.height;
    paint(f, texture->pixels);
    return texture;
}

std::shared_ptr<engine::Texture> ControlArt::drawShared(const Look& look, int width, int height) {
    static std::map<std::tuple<Look, int, int>, std::weak_ptr<engine::Texture>> drawn;
    const auto key = std::make_tuple(look, width, height);
    if (auto it = drawn.find(key); it != drawn.end())
        if (auto texture = it->second.lock()) return texture;
    for (auto it = drawn.begin(); it != drawn.end();) it = it->second.expired() ? drawn.erase(it) : std::next(it);
    // Painted when first shown; the first pixel, which tints read, at once.
    const Frame f = frameOf(look, width, height);
    auto texture = std::make_shared<engine::Texture>();
    texture->width = f.width;
    texture->height = f.height;
    texture->pixels = {pixelAt(f, 0, 0)};
    texture->painter = [f](std::vector<Color>& pixels) { paint(f, pixels); };
    drawn[key] = texture;
    return texture;
}

void ControlArt::onStarted() { redraw(); }

void ControlArt::onLateUpdate() {
    const auto* rect = object().component<engine::UiRect>();
    if (!rect) return;
    if (rect->anchorMin == rect->anchorMax) {
        // Drawn at screen pixels, so a new screen size may need new art; a
        // fixed element keeps the size it was last drawn at.
        if (world().screenSize() != m_drawnScreen) drawAt(m_drawnUnits);
        return;
    }
    const engine::Rect r = world().ui().rectOf(object());
    const glm::ivec2 pixels{static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
    if (pixels != m_drawnPixels) redraw();
}

void ControlArt::redraw() {
    glm::vec2 units{64, 64};
    const auto* rect = object().component<engine::UiRect>();
    if (rect && rect->anchorMin == rect->anchorMax) {
        units = glm::max(rect->offsetMax - rect->offsetMin, glm::vec2(2));
    } else if (rect) {
        // A stretched element is drawn at its size on this screen, in canvas units.
        const engine::Rect r = world().ui().rectOf(object());
        m_drawnPixels = {static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
        const float scale = world().ui().scaleOf(object());
        if (r.width > 0 && r.height > 0) units = glm::max(glm::vec2(r.width, r.height) / std::max(scale, 1e-3f), glm::vec2(2));
    }
    drawAt(units);
}

float ControlArt::canvasScale() const {
    for (const engine::SceneObject* o = &object(); o; o = o->parent())
        if (const auto* canvas = o->component<engine::Canvas>()) return canvas->scaleFactor(world().screenSize());
    return 1;
}

void ControlArt::drawAt(glm::vec2 units) {
    auto* image = object().component<engine::Image>();
    if (!image) return;
    m_drawnUnits = units;
    m_drawnScreen = world().screenSize();
    // One texture pixel to a screen pixel: sharp edges, and no more texels read than are shown.
    const float scale = canvasScale();
    // Large panels keep their proportions within the texture limit: every length shrinks alike.
    const float k = std::min(scale, 512.0f / std::max(units.x, units.y));
    const Look look{.shape = shape,
                    .icon = icon,
                    .fill = fill,
                    .outline = outline,
                    .ink = ink,
                    .outlineWidth = outlineWidth * k,
                    .radius = radius * k,
                    .gradient = gradient,
                    .shadow = shadow * k,
                    .accent = accent};
    image->texture = drawShared(look, static_cast<int>(std::lround(units.x * k)), static_cast<int>(std::lround(units.y * k)));
}

}  // namespace kit
