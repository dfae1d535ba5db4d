/*
 * Scrolls tall content inside a smaller element and breaks long text to its element's width.
 * Drags, the input axis and enabling all end in scrollTo, which clamps the position and shifts the
 * content's two vertical offsets; the late update repeats this each frame, so a content height
 * changed by WrappedText is taken into account. WrappedText fills its source from a file at start
 * or from the string tables, then layout wraps it in screen pixels and writes the height back in
 * canvas units.
 */
#include "engine/ui/scroll.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/core/data_file.h"
#include "engine/locale/strings.h"
#include "engine/log/log.h"
#include "engine/ui/text_layout.h"

namespace engine {

float canvasScaleOf(World& world, const SceneObject& element) { return world.ui().scaleOf(element); }

void ScrollArea::bind(ClassBuilder<ScrollArea>& b) {
    b.field("content", &ScrollArea::content)
        .field("position", &ScrollArea::position)
        .field("scrollAxis", &ScrollArea::scrollAxis)
        .field("axisSpeed", &ScrollArea::axisSpeed);
}

float ScrollArea::maxPosition() const {
    const UiRect* r = content ? content->component<UiRect>() : nullptr;
    if (!r) return 0;
    const float scale = canvasScaleOf(world(), object());
    // rectOf answers in screen pixels while offsets are canvas units. With a 1600 pixel area at
    // scale 2 the viewport is 800, so content 1200 high leaves 400 to scroll.
    const float viewport = world().ui().rectOf(object()).height / scale;
    const float height = r->offsetMax.y - r->offsetMin.y;
    const float room = height - viewport;
    return std::isfinite(room) ? std::max(room, 0.0f) : 0.0f;
}

void ScrollArea::scrollTo(float p) {
    position = std::isfinite(p) ? std::clamp(p, 0.0f, maxPosition()) : 0.0f;
    UiRect* r = content ? content->component<UiRect>() : nullptr;
    if (!r) return;
    // Read before offsetMin changes, so both edges move alike: height 1200 at position 150 gives
    // -150 and 1050.
    const float height = r->offsetMax.y - r->offsetMin.y;
    r->offsetMin.y = -position;
    r->offsetMax.y = height - position;
}

// Drag deltas are screen pixels with y growing downwards: a finger moving up 40 at scale 2 adds 20
// to position.
void ScrollArea::onPointerDrag(const PointerEvent& e) { scrollTo(position - e.delta.y / canvasScaleOf(world(), object())); }

void ScrollArea::onLateUpdate() {
    float p = position;
    if (!scrollAxis.empty() && world().input().hasAxis(scrollAxis))
        p -= world().input().axis(scrollAxis) * axisSpeed * world().time().unscaledDeltaTime;
    scrollTo(p);
}

void WrappedText::bind(ClassBuilder<WrappedText>& b) {
    b.field("source", &WrappedText::source)
        .field("file", &WrappedText::file)
        .field("key", &WrappedText::key)
        .field("padding", &WrappedText::padding);
}

void WrappedText::onStarted() {
    if (!file.path.empty()) {
        std::string text;
        std::string why;
        if (!readDataFile(world().dataDir() + "/" + file.path, text, why, 1u << 20)) {
            log::warning("cannot read the text file " + file.path + ": " + why);
        } else {
            source = std::move(text);
            // A file's last line break is no empty line of its own.
            while (!source.empty() && (source.back() == '\n' || source.back() == '\r')) source.pop_back();
        }
    }
    layout();
}

void WrappedText::layout() {
    if (!key.empty()) {
        const Strings& s = strings(world());
        if (s.revision() != m_revision) {
            m_revision = s.revision();
            if (const std::string* t = s.find(key)) source = *t;
        }
    }
    Text* text = object().component<Text>();
    UiRect* rect = object().component<UiRect>();
    if (!text || !rect) return;
    const float scale = canvasScaleOf(world(), object());
    // The size the renderer draws the text at, and the width it breaks lines at.
    const int pixels = std::clamp(static_cast<int>(std::lround(static_cast<float>(text->fontSize) * scale)), 4, 400);
    const float widthPixels = world().ui().rectOf(object()).width;
    // Clamped before the cast, since converting a float beyond int's range is undefined.
    const int width = std::isfinite(widthPixels) ? static_cast<int>(std::floor(std::clamp(widthPixels, 0.0f, 1e6f))) : 0;
    // Reached every frame, so wrapping is skipped while its three inputs are the same.
    if (source == m_laidOut && pixels == m_pixels && width == m_width) return;
    m_laidOut = source;
    m_pixels = pixels;
    m_width = width;
    const std::vector<std::string> lines = wrapText(source, static_cast<float>(pixels), static_cast<float>(width));
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
    text->text = joined;
    m_lines = static_cast<int>(lines.size());
    // Three lines at 24 pixels are 28 each, 84 in all; at scale 2 that is 42 canvas units, plus
    // padding.
    const float height = static_cast<float>(m_lines) * lineHeight(static_cast<float>(pixels)) / scale + padding;
    rect->offsetMax.y = rect->offsetMin.y + height;
}

void registerScrollComponents() {
    ENGINE_REGISTER(ScrollArea);
    ENGINE_REGISTER(WrappedText);
}

}  // namespace engine
