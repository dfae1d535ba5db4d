#include "game/shell/notice.h"

#include <algorithm>
#include <cmath>

#include "engine/core/core.h"
#include "engine/log/log.h"

namespace game {

using namespace engine;

namespace {

// A length of time from a scene file: negative or not a number counts as none.
float seconds(float s) { return std::isfinite(s) ? std::max(s, 0.0f) : 0.0f; }

}  // namespace

void Notice::bind(ClassBuilder<Notice>& b) {
    b.field("panel", &Notice::panel)
        .field("message", &Notice::message)
        .field("duration", &Notice::duration)
        .field("fadeTime", &Notice::fadeTime)
        .field("lift", &Notice::lift)
        .operation("Show", &Notice::Show);
}

void Notice::Show(std::string text) {
    log::info("note: " + text);
    if (Text* t = message.get()) t->text = std::move(text);
    if (!panel) return;
    if (m_alpha.empty()) {
        // The panel's own look, remembered once: fading scales it.
        std::vector<SceneObject*> stack{panel.get()};
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            if (Image* i = o->component<Image>()) m_alpha.push_back({i->handle(), i->color.a});
            if (Text* t = o->component<Text>()) m_alpha.push_back({t->handle(), t->color.a});
            for (SceneObject* child : o->children()) stack.push_back(child);
        }
    }
    if (UiRect* r = panel->component<UiRect>(); r && std::isfinite(lift)) {
        // Placed above the bottom edge, keeping its height.
        const float height = r->offsetMax.y - r->offsetMin.y;
        r->offsetMax.y = -lift;
        r->offsetMin.y = -lift - height;
    }
    m_left = seconds(duration) + seconds(fadeTime);
    setStrength(1);
    panel->setActive(m_left > 0);
}

void Notice::onUpdate() {
    if (m_left <= 0) return;
    m_left -= world().time().unscaledDeltaTime;
    if (m_left <= 0) {
        m_left = 0;
        if (panel) panel->setActive(false);
        return;
    }
    const float fade = seconds(fadeTime);
    setStrength(fade > 0 ? std::min(m_left / fade, 1.0f) : 1.0f);
}

void Notice::setStrength(float strength) {
    for (const auto& [handle, alpha] : m_alpha) {
        Component* c = componentTable().get(handle);
        if (auto* i = dynamic_cast<Image*>(c)) i->color.a = alpha * strength;
        if (auto* t = dynamic_cast<Text*>(c)) t->color.a = alpha * strength;
    }
}

}  // namespace game
