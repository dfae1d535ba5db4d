#pragma once
// The look of the on-screen controls: round sticks, buttons as shapes with
// icons on a dark see-through backing with an outline, and the aiming marks.
// Drawn once into a texture for the Image on the same object, so that a
// control reads over sky, walls and grass alike.

#include <memory>

#include "engine/registry/registry.h"
#include "engine/scene/component.h"
#include "engine/ui/ui.h"

namespace kit {

class ControlArt : public engine::Component {
public:
    enum class Shape { Disc, Ring, RoundRect, Crosshair, HitMarker, HostageMarker, Banner };
    enum class Icon { None, Fire, Jump, Reload, Zoom, Run, Weapon, Use, Bullet };

    Shape shape = Shape::Disc;
    Icon icon = Icon::None;
    engine::Color fill{0.05f, 0.07f, 0.1f, 0.5f};  // the backing
    engine::Color outline{1, 1, 1, 0.85f};
    engine::Color ink{1, 1, 1, 1};                 // the icon, or the marks of the aiming shapes
    float outlineWidth = 2.5f;                     // canvas units

    static void bind(engine::ClassBuilder<ControlArt>& b);
    /// Draws the shape at width x height pixels (outline width in pixels);
    /// what the object's Image shows, at twice its canvas size.
    static std::shared_ptr<engine::Texture> draw(Shape shape, Icon icon, engine::Color fill, engine::Color outline,
                                                 engine::Color ink, float outlineWidth, int width, int height);
    void onStarted() override;
};

}  // namespace kit
