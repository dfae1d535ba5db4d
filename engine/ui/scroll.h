#pragma once
// Long content in a small place: a scroll area that clips its content to its
// own rectangle and moves it by finger drag, and text that breaks itself into
// lines to fit its element's width and grows the element to its lines.

#include <string>

#include "engine/ui/ui.h"

namespace engine {

/// A clipped viewport over one content element. The content is anchored to
/// the area's top edge (anchorMin.y = anchorMax.y = 0) and its UiRect's height
/// (offsetMax.y - offsetMin.y) is the content's height; the area moves it up
/// by position. Nothing of the area's descendants is drawn outside the area.
/// The area needs a raycast-target Image for fingers to find it.
class ScrollArea : public Component {
public:
    ObjectRef content;
    /// Canvas units scrolled down from the top, 0..maxPosition().
    float position = 0;
    /// A named input axis that scrolls too (positive: towards the top); empty: none.
    std::string scrollAxis;
    /// Canvas units per second of unscaled time at an axis value of 1.
    float axisSpeed = 600;

    static void bind(ClassBuilder<ScrollArea>& b);
    /// How far the content can scroll, in canvas units: its height less the area's, at least 0.
    float maxPosition() const;
    /// Scrolls to p canvas units from the top, clamped, and places the content.
    void scrollTo(float p);

    bool receivesPointer() const override { return true; }
    /// The content follows the finger: dragging up shows what lies below.
    void onPointerDrag(const PointerEvent& e) override;
    void onEnabled() override { scrollTo(position); }
    /// Applies the scroll axis, then clamps again (the content may have grown or shrunk).
    void onLateUpdate() override;
};

/// Keeps its object's Text broken into lines that fit the element's width (at
/// the size the renderer draws it) and sets the element's height to its
/// lines, measured from its top edge (offsetMax.y = offsetMin.y + height).
class WrappedText : public Component {
public:
    /// The text to lay out; its own line breaks separate paragraphs.
    std::string source;
    /// A UTF-8 text file in the data folder, read into source at start when set.
    AssetRef file;
    /// The id of the text in the world's string tables; when set, source
    /// follows the player's language.
    std::string key;
    /// Canvas units of room added to the height, half above and half below the lines.
    float padding = 0;

    static void bind(ClassBuilder<WrappedText>& b);
    /// The lines of the last layout.
    int lineCount() const { return m_lines; }
    /// Lays the text out again if its source, size or width changed since the last time.
    void layout();

    void onStarted() override;
    void onLateUpdate() override { layout(); }

private:
    std::string m_laidOut;
    int m_pixels = -1;
    int m_width = -1;
    int m_lines = 0;
    int m_revision = -1;  // of the string tables, when source was last looked up
};

/// Screen pixels per canvas unit at element, its zooms included (Ui::scaleOf); 1 outside a canvas.
float canvasScaleOf(World& world, const SceneObject& element);

/// Registers ScrollArea and WrappedText with the registry; once, at start-up.
void registerScrollComponents();

}  // namespace engine
