#include "game/shell/text_size.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/scroll.h"
#include "game/shell/player_settings.h"

namespace game {

using namespace engine;

namespace {

// The element and what it shows, but not what scrolls inside a scroll area: that may lie beyond it.
void visibleParts(SceneObject& o, std::vector<SceneObject*>& out) {
    if (!o.activeSelf()) return;
    if (o.component<UiRect>()) out.push_back(&o);
    if (o.component<ScrollArea>()) return;
    for (SceneObject* child : o.children()) visibleParts(*child, out);
}

bool overlap(const Rect& a, const Rect& b) { return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height; }

}  // namespace

void TextSize::bind(ClassBuilder<TextSize>& b) {
    b.field("elements", &TextSize::elements).field("keepClear", &TextSize::keepClear).field("margin", &TextSize::margin);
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
    for (SceneObject* o : targets)
        if (o->activeInHierarchy()) o->component<UiRect>()->zoom = fit(*o, wanted);
}

float TextSize::fit(SceneObject& element, float wanted) const {
    UiRect* rect = element.component<UiRect>();
    if (!rect || !(wanted > 1)) return 1;
    std::vector<SceneObject*> parts;
    visibleParts(element, parts);
    // Every rectangle moves and grows linearly with the zoom: measured at 1 and 2, it is known at any.
    const float was = rect->zoom;
    std::vector<Rect> one, two;
    rect->zoom = 1;
    for (SceneObject* p : parts) one.push_back(world().ui().rectOf(*p));
    rect->zoom = 2;
    for (SceneObject* p : parts) two.push_back(world().ui().rectOf(*p));
    rect->zoom = was;
    std::vector<Rect> others;
    for (const ObjectRef& ref : keepClear)
        if (const SceneObject* o = ref.get(); o && o->activeInHierarchy()) others.push_back(world().ui().rectOf(*o));
    const glm::vec2 screen(world().screenSize());
    const float edge = margin * world().ui().scaleOf(element.parent() ? *element.parent() : element);
    const auto fits = [&](float z) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Rect& a = one[i];
            if (!(a.width > 0) || !(a.height > 0)) continue;
            const Rect& b = two[i];
            const Rect r{a.x + (b.x - a.x) * (z - 1), a.y + (b.y - a.y) * (z - 1), a.width + (b.width - a.width) * (z - 1),
                         a.height + (b.height - a.height) * (z - 1)};
            const bool onScreen = r.x >= edge - 0.5f && r.y >= edge - 0.5f && r.x + r.width <= screen.x - edge + 0.5f &&
                                  r.y + r.height <= screen.y - edge + 0.5f;
            // A part already off the screen (sliding in) has no say.
            const bool wasOn = a.x >= -0.5f && a.y >= -0.5f && a.x + a.width <= screen.x + 0.5f && a.y + a.height <= screen.y + 0.5f;
            if (wasOn && !onScreen) return false;
            // One that covers it already (a backdrop) has none about it either.
            for (const Rect& o : others)
                if (overlap(r, o) && !overlap(a, o)) return false;
        }
        return true;
    };
    for (float z = wanted; z > 1; z -= 0.05f)
        if (fits(z)) return z;
    return 1;
}

}  // namespace game
