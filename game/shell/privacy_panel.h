#pragma once
// The game's own privacy statement, shipped with its data, in a panel over the
// main menu: a title, the statement in a scroll area, and a close button. The
// main menu opens it when the build names no privacy-policy page.

#include "engine/scene/component.h"
#include "engine/ui/scroll.h"

namespace game {

class PrivacyPanel : public engine::Component {
public:
    engine::ObjectRef panel;  // shown while the statement is open
    engine::Ref<engine::ScrollArea> scrollArea;

    static void bind(engine::ClassBuilder<PrivacyPanel>& b);
    /// Click; shows the panel with the statement scrolled to its top.
    void Open();
    /// Click; hides the panel.
    void Close();
    bool isOpen() const { return panel && panel->activeInHierarchy(); }
};

}  // namespace game
