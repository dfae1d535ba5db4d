/*
 * Shows and hides the privacy statement by switching its panel object, playing the click first in
 * both cases.
 */
#include "game/shell/privacy_panel.h"

#include "game/shell/services.h"

namespace game {

using namespace engine;

void PrivacyPanel::bind(ClassBuilder<PrivacyPanel>& b) {
    b.field("panel", &PrivacyPanel::panel)
        .field("scrollArea", &PrivacyPanel::scrollArea)
        .operation("Open", &PrivacyPanel::Open)
        .operation("Close", &PrivacyPanel::Close);
}

void PrivacyPanel::Open() {
    clickSound(world());
    if (panel) panel->setActive(true);
    // Back to offset 0 on every opening, wherever the reader stopped last time.
    if (ScrollArea* area = scrollArea.get()) area->scrollTo(0);
}

void PrivacyPanel::Close() {
    clickSound(world());
    if (panel) panel->setActive(false);
}

}  // namespace game
