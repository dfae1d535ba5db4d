#include "game/shell/page_button.h"

#include <algorithm>
#include <cmath>

#include "engine/locale/strings.h"
#include "engine/log/log.h"
#include "engine/ui/ui.h"
#include "game/promotion/store_link.h"
#include "game/shell/services.h"

namespace game {

using namespace engine;

void PageButton::bind(ClassBuilder<PageButton>& b) {
    b.field("page", &PageButton::page)
        .field("available", &PageButton::available)
        .field("noteKey", &PageButton::noteKey)
        .field("notice", &PageButton::notice)
        .field("dimmedAlpha", &PageButton::dimmedAlpha)
        .field("onAvailable", &PageButton::onAvailable)
        .field("onUnavailable", &PageButton::onUnavailable)
        .operation("Pressed", &PageButton::Pressed);
}

void PageButton::onStarted() {
    available = pageAvailable(world(), page);
    if (available || !onUnavailable.bindings.empty()) return;
    // The button and every label on it fade back, so it reads as switched off.
    const float keep = std::isfinite(dimmedAlpha) ? std::clamp(dimmedAlpha, 0.0f, 1.0f) : 0.4f;
    std::vector<SceneObject*> stack{&object()};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (Image* i = o->component<Image>()) i->color.a *= keep;
        if (Text* t = o->component<Text>()) t->color.a *= keep;
        for (SceneObject* child : o->children()) stack.push_back(child);
    }
}

void PageButton::Pressed() {
    if (available) {
        onAvailable.invoke();
    } else if (!onUnavailable.bindings.empty()) {
        onUnavailable.invoke();
    } else {
        clickSound(world());
        const std::string text = strings(world()).text(noteKey);
        if (Notice* n = notice.get()) n->Show(text);
        else log::info("note: " + text);
    }
}

}  // namespace game
