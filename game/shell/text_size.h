#pragma once
// The player's text size on a canvas: its panels grow about their anchors by
// the chosen size, each as far as the screen lets all of its visible parts.

#include <vector>

#include "engine/scene/component.h"
#include "engine/ui/ui.h"

namespace game {

/// Sits on a Canvas; zooms its elements, all alike, by the stored text size
/// every frame, so a change in the settings shows at once.
class TextSize : public engine::Component {
public:
    /// The elements that grow; empty: every top-level element of the canvas.
    std::vector<engine::ObjectRef> elements;
    /// Inside a growing element, ones that keep their scene size while their
    /// texts grow (a grid of buttons with room in each).
    std::vector<engine::ObjectRef> keepSize;
    /// Inside a growing element, pictures that shrink as much to make room.
    std::vector<engine::ObjectRef> shrink;
    /// Elements elsewhere that the grown ones keep off.
    std::vector<engine::ObjectRef> keepClear;
    /// Canvas units kept free at each screen edge.
    float margin = 4;

    static void bind(engine::ClassBuilder<TextSize>& b);
    void onLateUpdate() override;
    /// Zooms every element of group alike by the largest of wanted, and less
    /// in steps of a twentieth, that takes none of their visible parts off the
    /// screen, onto another part it was apart from, or onto an element of
    /// keepClear; never below 1. Returns the zoom.
    float fit(const std::vector<engine::SceneObject*>& group, float wanted);

private:
    void apply(engine::SceneObject& element, float zoom);
};

/// The stored text size (1 without a store).
float storedTextScale(engine::World& world);

}  // namespace game
