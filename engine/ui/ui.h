#pragma once
// UI canvas and immediate-mode overlay.
//
// Canvas elements are scene objects with a UiRect: a rectangle anchored to its
// parent's rectangle (or to the screen, under a Canvas), in canvas units that
// scale with the screen. Fingers reach elements by hit test; the element's
// nearest pointer receiver (a Button, a joystick...) gets press, release,
// drag and click. Headless, layout and hit tests run exactly as windowed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/scene/world.h"
#include "engine/scene/world_ui.h"

namespace engine {

/// RGBA pixels; also what a sprite is made from.
struct Texture {
    int width = 1;
    int height = 1;
    /// width x height pixels row by row; while a painter holds them back, only the first.
    mutable std::vector<Color> pixels{Color{}};
    /// Fills pixels (width x height) when they are first needed, so that art
    /// never shown (a run without a window) is never drawn; it stays, and
    /// paints again after releasePixels.
    std::function<void(std::vector<Color>&)> painter;
    /// The pixels, painted first when a painter holds them back.
    const std::vector<Color>& painted() const;
    /// Frees all pixels but the first when a painter can make them again (once
    /// they are on the GPU); otherwise does nothing.
    void releasePixels() const;
    /// A 1 x 1 texture whose only pixel is color.
    static std::shared_ptr<Texture> solid(Color color);
};

/// The root of a UI tree: scales its children from a reference resolution to
/// the screen, blending between matching width (0) and height (1).
///
/// A canvas that holds panels (dialogs, menus that open over the play) stacks
/// by when they open: each time one of its top-level elements is shown, it
/// goes above every other panel canvas with an element showing, whatever
/// their sort orders; it is raised only as far as that takes. While it covers
/// another's open panel, its top-level elements' own images (their backdrops)
/// are drawn at least kCoverAlpha opaque, so nothing below shows through.
class Canvas : public Component {
public:
    static constexpr float kCoverAlpha = 0.97f;

    glm::vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;
    int sortOrder = 0;
    /// Scale by the shorter sides instead, in either orientation: the units
    /// stay the same size when a phone turns (matchWidthOrHeight is then unused).
    bool matchShorterSide = false;
    /// Its top-level elements are panels, stacked by when they were shown.
    bool panels = false;

    static void bind(ClassBuilder<Canvas>& b);
    /// Canvas units to screen pixels for a screen of this size.
    float scaleFactor(glm::ivec2 screen) const;

private:
    friend class Ui;
    std::uint64_t m_shownAt = 0;  // when a top-level element was last shown, in the Ui's count
};

/// Placement of a UI element. Anchors are fractions of the parent rectangle
/// (0,0 top left, 1,1 bottom right); offsets are in canvas units from them.
/// A zoom enlarges the element about its anchors, with everything in it: its
/// own offsets, those of its descendants and their text sizes.
class UiRect : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 offsetMin{-50, -15};
    glm::vec2 offsetMax{50, 15};
    float zoom = 1;  // not below 0.1

    static void bind(ClassBuilder<UiRect>& b);
    /// Tells the Ui that the element is shown, for the stacking of panels.
    void onEnabled() override;
};

class Image : public Component {
public:
    Color color;
    AssetRef sprite;
    bool raycastTarget = true;
    /// A texture made at run time (such as a downloaded icon); shown instead of sprite.
    std::shared_ptr<Texture> texture;

    static void bind(ClassBuilder<Image>& b);
};

class Text : public Component {
public:
    enum class Align { Left, Center, Right };
    std::string text;
    /// The id of the text in the world's string tables; when set, text follows
    /// the player's language (a text the tables lack is left as it is).
    std::string key;
    int fontSize = 24;
    Color color{0, 0, 0, 1};
    Align alignment = Align::Center;
    bool raycastTarget = false;

    static void bind(ClassBuilder<Text>& b);
    void onEnabled() override { relabel(); }
    /// Looks key up again when the string tables switched language since the
    /// last look (a text shown later does so as it is shown).
    void relabel();

private:
    int m_revision = -1;  // of the string tables, when text was last looked up
};

/// What an element that fingers press looks like: held down, or switched off.
/// Buttons of every kind answer it, so that they are drawn alike.
class PressLook {
public:
    virtual ~PressLook() = default;
    virtual bool looksPressed() const = 0;
    virtual bool looksEnabled() const = 0;
};

/// A pressable element: onPress when the first finger goes down on it,
/// onRelease when the last one lifts; onClick for each finger that lifts over
/// the element it went down on.
class Button : public Component, public PressLook {
public:
    bool interactable = true;
    Event onClick;
    Event onPress;
    Event onRelease;

    static void bind(ClassBuilder<Button>& b);
    bool pressed() const { return m_fingers > 0; }
    bool looksPressed() const override { return interactable && pressed(); }
    bool looksEnabled() const override { return interactable; }

    bool receivesPointer() const override { return true; }
    void onPointerDown(const PointerEvent&) override;
    void onPointerUp(const PointerEvent&) override;
    void onPointerClick(const PointerEvent&) override;
    void onDisabled() override { m_fingers = 0; }

private:
    int m_fingers = 0;  // fingers holding the button down
};

/// A live canvas in drawing order.
struct CanvasLayer {
    SceneObject* object = nullptr;
    const Canvas* canvas = nullptr;
    bool overPanel = false;  // a panel canvas drawn over another one's open panel
};

/// Finger dispatch and layout for all canvases of a world.
class Ui {
public:
    explicit Ui(World& world) : m_world(world) {}

    /// Screen rectangle of a UI element in pixels; empty when it is not under a Canvas.
    Rect rectOf(const SceneObject& element) const;
    /// Screen pixels per canvas unit at element: its canvas's scale times the
    /// zooms of the element and every element above it; 1 off a canvas.
    float scaleOf(const SceneObject& element) const;
    /// The element a finger at point would hit (topmost raycast target), or nullptr.
    SceneObject* hitTest(glm::vec2 point) const;
    /// Live canvases in drawing order, back to front: by sortOrder, then
    /// hierarchy order, except that panel canvases with an element showing
    /// follow one another in the order they were last shown (see Canvas). A
    /// canvas below another object counts; one inside a canvas belongs to it.
    std::vector<CanvasLayer> canvases() const;
    /// Notes that element was shown: a top-level element of a panel canvas raises it.
    void noteShown(const SceneObject& element);
    /// Routes the frame's finger events: UI elements first, else taps on objects.
    void dispatch(const std::vector<InputEvent>& events);
    /// Taps the scene object under point (screen pixels) in the 3D view, as a
    /// finger landing where no UI element takes it does: onTap on each of its
    /// live components. Nothing under point taps nothing.
    void tapWorld(glm::vec2 point);
    /// Whether tapWorld(point) would reach a live component that takes taps now.
    bool worldTakesTapAt(glm::vec2 point);
    /// Returns every pressed control to rest (lost touch, focus loss).
    void cancelAll();

private:
    struct Finger {
        Handle receiver;  // the component that took the press
        Handle pressedObject;
        glm::vec2 position{0};
        glm::vec2 pressPosition{0};
    };
    Component* receiverFor(SceneObject* hit) const;
    void release(int finger, glm::vec2 position, bool cancelled);

    World& m_world;
    std::map<int, Finger> m_fingers;
    std::uint64_t m_shown = 0;  // elements of panel canvases shown so far
};

/// The immediate-mode overlay, drawn above everything. Components draw in
/// onGui; the runtime calls it once per finger event and once to repaint.
class Gui {
public:
    enum class EventType { Repaint, FingerDown, FingerUp };
    struct Draw {
        enum class Kind { Texture, Button, Label };
        Kind kind = Kind::Texture;
        Rect rect;
        Color color;  // texture pixel (or white) times the tint at the time of the call
        std::string text;
        Handle drawer;  // the object whose component drew it
    };

    /// Tint applied to everything drawn after it is set; reset to white each pass.
    Color color;

    EventType event() const { return m_event; }
    /// Stretches texture over rect, tinted by color.
    void drawTexture(const Rect& rect, const Texture& texture);
    /// A button; true on the pass of the finger lifting inside rect after going down there.
    bool button(const Rect& rect, const std::string& label);
    void label(const Rect& rect, const std::string& text);

    /// What the last completed repaint pass drew, in order.
    const std::vector<Draw>& lastFrame() const { return m_last; }
    /// The rectangle of the first button that object drew in the last repaint;
    /// empty when it drew none. This is how tools reach overlay buttons by path.
    Rect buttonOf(const SceneObject& object) const;
    /// The largest visible opacity (colour alpha, clamped 0..1) of the last repaint's textures.
    float coverage() const;

    /// Runs one pass: used by the world.
    void beginPass(EventType event, glm::vec2 pointer);
    /// Names the object whose component draws next: used by the world.
    void beginDrawer(Handle object) { m_drawer = object; }
    void endFrame() {
        m_last.swap(m_current);
        m_current.clear();
    }

private:
    EventType m_event = EventType::Repaint;
    glm::vec2 m_pointer{0};
    Handle m_drawer;
    std::vector<Draw> m_current;
    std::vector<Draw> m_last;
    std::vector<Rect> m_armed;  // buttons a finger went down on
};

/// Registers the UI classes (Canvas, UiRect, Image, Text, Button) with the registry; once, at start-up.
void registerUiComponents();

/// The UI of one world, its canvases and its overlay; what setWorldUiMaker takes.
std::unique_ptr<WorldUi> makeWorldUi(World& world);

}  // namespace engine
