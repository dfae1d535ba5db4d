#pragma once
// A short note near the bottom of the screen that fades out by itself, the
// way a phone shows a passing message. It takes no touches and blocks nothing.

#include <string>
#include <utility>
#include <vector>

#include "engine/scene/component.h"
#include "engine/ui/ui.h"

namespace game {

class Notice : public engine::Component {
public:
    engine::ObjectRef panel;  // shown while the note shows
    engine::Ref<engine::Text> message;
    float duration = 2;       // unscaled seconds at full strength
    float fadeTime = 0.4f;    // unscaled seconds of fading out after that
    float lift = 102;         // canvas units from the screen's bottom edge to the note's

    static void bind(engine::ClassBuilder<Notice>& b);
    /// Shows text at full strength from now on; a note already showing is replaced.
    void Show(std::string text);
    bool showing() const { return m_left > 0; }

    /// Counts the note down in unscaled time, fades it, and hides it at the end.
    void onUpdate() override;

private:
    void setStrength(float strength);

    float m_left = 0;  // unscaled seconds until the note is gone
    std::vector<std::pair<engine::Handle, float>> m_alpha;  // the panel's images and texts, with their own alpha
};

}  // namespace game
