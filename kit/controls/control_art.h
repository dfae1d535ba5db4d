#pragma once
// The look of the on-screen controls: round sticks, buttons as shapes with
// icons on a dark see-through backing with an outline, and the aiming marks.
// Drawn once into a texture for the Image on the same object, so that a
// control reads over sky, walls and grass alike. Menus use the same art:
// panels with a chosen corner radius, a top-to-bottom shading and a soft
// shadow under them.

#include <memory>

#include "engine/registry/registry.h"
#include "engine/scene/component.h"
#include "engine/ui/ui.h"

namespace kit {

class ControlArt : public engine::Component {
public:
    /// Crosshair: four ticks round an open centre with a pin-point dot;
    /// CrosshairDot: a small dot; CrosshairCircle: a thin ring round an open centre;
    /// HitMarker: a diagonal cross; HostageMarker: a ring with a bar across it;
    /// Star: a five-pointed star, point up, in fill with an outline.
    enum class Shape { Disc, Ring, RoundRect, Crosshair, HitMarker, HostageMarker, Banner, Panel, CrosshairDot, CrosshairCircle, Star };
    enum class Icon { None, Fire, Jump, Reload, Zoom, Run, Weapon, Use, Bullet, Lock, Pause };
    /// What an aiming shape adds to say more than its colour: Corners, four
    /// brackets round it; Bar, a diagonal bar across it, clear of the middle.
    enum class Accent { None, Corners, Bar };

    /// Everything that decides the drawn pixels; lengths in texture pixels.
    struct Look {
        Shape shape = Shape::Disc;
        Icon icon = Icon::None;
        engine::Color fill{0.05f, 0.07f, 0.1f, 0.5f};
        engine::Color outline{1, 1, 1, 0.85f};
        engine::Color ink{1, 1, 1, 1};
        float outlineWidth = 5;
        float radius = 28;                 // Panel corners
        engine::Color gradient{0, 0, 0, 0};  // Panel: the colour at the top edge, blending into fill at the bottom; all 0: flat
        float shadow = 0;                  // Panel: width of the soft shadow below; the panel shrinks by it on every side
        Accent accent = Accent::None;      // crosshairs only
        bool operator<(const Look& o) const;
    };

    Shape shape = Shape::Disc;
    Icon icon = Icon::None;
    engine::Color fill{0.05f, 0.07f, 0.1f, 0.5f};  // the backing
    engine::Color outline{1, 1, 1, 0.85f};
    engine::Color ink{1, 1, 1, 1};                 // the icon, or the marks of the aiming shapes
    float outlineWidth = 2.5f;                     // canvas units
    float radius = 14;                             // Panel corners, canvas units
    engine::Color gradient{0, 0, 0, 0};            // Panel: the top edge's colour, blending into fill downwards; all 0: flat
    float shadow = 0;                              // Panel: soft shadow width, canvas units, inside the element
    Accent accent = Accent::None;                  // crosshairs only

    static void bind(engine::ClassBuilder<ControlArt>& b);
    /// Draws the shape at width x height pixels (outline width in pixels);
    /// what the object's Image shows, at its size in screen pixels.
    static std::shared_ptr<engine::Texture> draw(Shape shape, Icon icon, engine::Color fill, engine::Color outline,
                                                 engine::Color ink, float outlineWidth, int width, int height);
    /// Draws look at width x height pixels (each side 4..512).
    static std::shared_ptr<engine::Texture> draw(const Look& look, int width, int height);
    /// As draw, shared with every other element of the same look and size while any of them holds it.
    static std::shared_ptr<engine::Texture> drawShared(const Look& look, int width, int height);
    void onStarted() override;
    /// Draws again when a stretched element's size changed (a turned phone, a resized window).
    void onLateUpdate() override;
    /// Draws the Image's texture again from the fields as they are now (after a
    /// change of shape or colours), at the element's current size.
    void redraw();

private:
    float canvasScale() const;  // screen pixels per canvas unit, zooms left out: art is drawn at rest
    void drawAt(glm::vec2 units);

    glm::vec2 m_drawnUnits{64, 64};  // the element's size in canvas units when last drawn
    glm::ivec2 m_drawnScreen{0};     // the screen it was drawn for
    glm::ivec2 m_drawnPixels{0};     // a stretched element's size on screen when last drawn
};

}  // namespace kit
