#include "game/shell/text_size.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/scroll.h"
#include "game/base/player_settings.h"

namespace game {

using namespace engine;

namespace {

// What the player reads or presses: these keep apart; pictures may run under them.
bool mattersApart(const SceneObject& o) {
    if (o.component<Text>()) return true;
    for (const auto& c : o.components())
        if (c->receivesPointer()) return true;
    return false;
}

// The element and what it shows, but not what scrolls inside a scroll area: that may lie beyond it.
void visibleParts(SceneObject& o, std::vector<SceneObject*>& out) {
    if (!o.activeSelf()) return;
    if (o.component<UiRect>()) out.push_back(&o);
    if (o.component<ScrollArea>()) return;
    for (SceneObject* child : o.children()) visibleParts(*child, out);
}

// Overlapping by more than half a pixel: edges that touch at one size may round apart at another.
bool overlap(const Rect& a, const Rect& b) {
    constexpr float kSlack = 0.5f;
    return a.x + kSlack < b.x + b.width && b.x + kSlack < a.x + a.width && a.y + kSlack < b.y + b.height && b.y + kSlack < a.y + a.height;
}

bool below(const SceneObject* o, const SceneObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

void zoomTexts(SceneObject& o, float zoom) {
    for (SceneObject* child : o.children()) {
        if (auto* r = child->component<UiRect>(); r && child->component<Text>()) r->zoom = zoom;
        zoomTexts(*child, zoom);
    }
}

}  // namespace

void TextSize::bind(ClassBuilder<TextSize>& b) {
    b.field("elements", &TextSize::elements)
        .field("keepSize", &TextSize::keepSize)
        .field("shrink", &TextSize::shrink)
        .field("keepClear", &TextSize::keepClear)
        .field("margin", &TextSize::margin);
}

float storedTextScale(World& world) { return world.hasPrefs() ? PlayerSettings::load(world.prefs()).textScale : 1.0f; }

void TextSize::onLateUpdate() {
    const float wanted = storedTextScale(world());
    std::vector<SceneObject*> targets;
    for (const ObjectRef& ref : elements)
        if (SceneObject* o = ref.get()) targets.push_back(o);
    if (elements.empty())
        for (SceneObject* child : object().children())
            if (child->component<UiRect>()) targets.push_back(child);
    std::vector<SceneObject*> shown;
    for (SceneObject* o : targets)
        if (o->activeInHierarchy() && o->component<UiRect>()) shown.push_back(o);
    fit(shown, wanted);
}

void TextSize::apply(SceneObject& element, float zoom) {
    element.component<UiRect>()->zoom = zoom;
    for (const ObjectRef& ref : keepSize)
        if (SceneObject* o = ref.get(); o && o != &element && below(o, element))
            if (auto* r = o->component<UiRect>()) {
                r->zoom = 1 / zoom;
                zoomTexts(*o, zoom);
            }
    for (const ObjectRef& ref : shrink)
        if (SceneObject* o = ref.get(); o && o != &element && below(o, element))
            if (auto* r = o->component<UiRect>()) r->zoom = 1 / (zoom * zoom);
}

float TextSize::fit(const std::vector<SceneObject*>& group, float wanted) {
    const auto applyAll = [&](float z) {
        for (SceneObject* e : group) apply(*e, z);
    };
    if (group.empty()) return 1;
    if (!(wanted > 1)) {
        applyAll(1);
        return 1;
    }
    std::vector<SceneObject*> parts;
    for (SceneObject* e : group) visibleParts(*e, parts);
    const auto measure = [&](float z) {
        applyAll(z);
        std::vector<Rect> out;
        out.reserve(parts.size());
        for (SceneObject* p : parts) out.push_back(world().ui().rectOf(*p));
        return out;
    };
    const std::vector<Rect> one = measure(1);
    std::vector<bool> apart;
    for (const SceneObject* p : parts) apart.push_back(mattersApart(*p));
    std::vector<Rect> others;
    for (const ObjectRef& ref : keepClear)
        if (const SceneObject* o = ref.get();
            o && o->activeInHierarchy() && std::none_of(group.begin(), group.end(), [&](const SceneObject* e) { return below(o, *e); }))
            others.push_back(world().ui().rectOf(*o));
    const glm::vec2 screen(world().screenSize());
    const float edge = margin * world().ui().scaleOf(group.front()->parent() ? *group.front()->parent() : *group.front());
    const auto fits = [&](const std::vector<Rect>& now) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Rect& a = one[i];
            if (!(a.width > 0) || !(a.height > 0)) continue;
            const Rect& r = now[i];
            // Parts apart at the scene's size stay apart: the element grows about several anchors at once.
            for (std::size_t j = 0; j < i && apart[i]; ++j)
                if (apart[j] && one[j].width > 0 && one[j].height > 0 && !overlap(a, one[j]) && overlap(r, now[j])) return false;
            // Each edge keeps the margin, or what the part leaves there already (a backdrop fills the screen).
            const bool onScreen = r.x >= std::min(edge, a.x) - 0.5f && r.y >= std::min(edge, a.y) - 0.5f &&
                                  r.x + r.width <= std::max(screen.x - edge, a.x + a.width) + 0.5f &&
                                  r.y + r.height <= std::max(screen.y - edge, a.y + a.height) + 0.5f;
            // A part already off the screen (sliding in) has no say.
            const bool wasOn = a.x >= -0.5f && a.y >= -0.5f && a.x + a.width <= screen.x + 0.5f && a.y + a.height <= screen.y + 0.5f;
            if (wasOn && !onScreen) return false;
            // One that covers it already (a backdrop) has none about it either.
            for (const Rect& o : others)
                if (overlap(r, o) && !overlap(a, o)) return false;
        }
        return true;
    };
    for (int step = 0;; ++step) {
        const float z = wanted - 0.05f * static_cast<float>(step);
        if (z <= 1.001f) break;
        if (fits(measure(z))) return z;  // measure left it applied
    }
    applyAll(1);
    return 1;
}

}  // namespace game
