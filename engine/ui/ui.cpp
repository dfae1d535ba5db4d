/*
 * Lays out canvases, routes fingers to their elements and runs an immediate-mode overlay beside
 * them. Ui turns input events into calls on components: hitTest finds the topmost element,
 * receiverFor the component that answers for it, and a finger stays with that receiver until
 * release. A press that meets no element becomes a tap on the world. Gui takes the components'
 * onGui calls once per repaint, finger down or finger up, and records draws during repaints.
 * CanvasUi joins the two for one world, handing events to the canvases first and to the overlay
 * after.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/locale/strings.h"

namespace engine {

const std::vector<Color>& Texture::painted() const {
    const std::size_t count = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    // A pixel count that does not match the size means not painted yet, or released; the painter
    // then fills the vector again.
    if (painter && pixels.size() != count) painter(pixels);
    return pixels;
}

void Texture::releasePixels() const {
    if (!painter || pixels.size() <= 1) return;
    // One pixel is kept because Gui::drawTexture takes the first as the texture's colour; painted
    // sees the wrong count and repaints when the full picture is needed.
    pixels.resize(1);
    pixels.shrink_to_fit();
}

std::shared_ptr<Texture> Texture::solid(Color color) {
    auto t = std::make_shared<Texture>();
    t->pixels = {color};
    return t;
}

void Canvas::bind(ClassBuilder<Canvas>& b) {
    b.field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("sortOrder", &Canvas::sortOrder)
        .field("matchShorterSide", &Canvas::matchShorterSide)
        .field("panels", &Canvas::panels);
}

float Canvas::scaleFactor(glm::ivec2 screen) const {
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    if (matchShorterSide)
        return static_cast<float>(std::min(screen.x, screen.y)) / std::min(referenceResolution.x, referenceResolution.y);
    // Blend in log space so that halving one side and doubling the other cancels out.
    const float w = std::log2(static_cast<float>(screen.x) / referenceResolution.x);
    const float h = std::log2(static_cast<float>(screen.y) / referenceResolution.y);
    // At 0 the width decides, at 1 the height. Reference 1000 by 500 on a screen of 2000 by 250
    // gives w = 1 and h = -1; a match of 0.5 makes the exponent 0 and the scale 1.
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(w + (h - w) * m);
}

void UiRect::bind(ClassBuilder<UiRect>& b) {
    b.field("anchorMin", &UiRect::anchorMin)
        .field("anchorMax", &UiRect::anchorMax)
        .field("offsetMin", &UiRect::offsetMin)
        .field("offsetMax", &UiRect::offsetMax)
        .field("zoom", &UiRect::zoom);
}

namespace {

// Stays above zero, so callers can divide by a scale built from it; a plain clamp would let NaN
// through.
float zoomOf(const UiRect& r) { return std::isfinite(r.zoom) ? std::clamp(r.zoom, 0.1f, 10.0f) : 1.0f; }

}  // namespace

// Turning an element on is what dates its canvas for the stacking in canvases.
void UiRect::onEnabled() { world().ui().noteShown(object()); }

void Image::bind(ClassBuilder<Image>& b) {
    b.field("color", &Image::color).field("sprite", &Image::sprite).field("raycastTarget", &Image::raycastTarget);
}

void Text::bind(ClassBuilder<Text>& b) {
    b.field("text", &Text::text)
        .field("key", &Text::key)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment, {"Left", "Center", "Right"})
        .field("raycastTarget", &Text::raycastTarget);
}

void Text::relabel() {
    if (key.empty()) return;
    const Strings& s = strings(world());
    if (s.revision() == m_revision) return;
    m_revision = s.revision();
    if (const std::string* t = s.find(key)) text = *t;
}

void Button::bind(ClassBuilder<Button>& b) {
    b.field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .field("onPress", &Button::onPress)
        .field("onRelease", &Button::onRelease);
}

void Button::onPointerDown(const PointerEvent&) {
    if (!interactable) return;
    // Held by several fingers, the button is pressed once and released once.
    if (m_fingers++ == 0) onPress.invoke();
}

void Button::onPointerUp(const PointerEvent&) {
    // Zero when the press came while interactable was off, and so has no release to send. A button
    // switched off while held still sends its release, as interactable is not asked here.
    if (m_fingers == 0) return;
    if (--m_fingers == 0) onRelease.invoke();
}

void Button::onPointerClick(const PointerEvent&) {
    if (interactable) onClick.invoke();
}

// ---------------------------------------------------------------------------
// Ui

Rect Ui::rectOf(const SceneObject& element) const {
    // Walk up to the canvas, then lay out downwards.
    std::vector<const SceneObject*> chain;
    const Canvas* canvas = nullptr;
    for (const SceneObject* o = &element; o; o = o->parent()) {
        if ((canvas = o->component<Canvas>())) break;
        chain.push_back(o);
    }
    if (!canvas) return {};
    const glm::ivec2 screen = m_world.screenSize();
    float scale = canvas->scaleFactor(screen);
    glm::vec2 min{0, 0};
    glm::vec2 max{static_cast<float>(screen.x), static_cast<float>(screen.y)};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const UiRect* r = (*it)->component<UiRect>();
        if (!r) continue;  // a plain grouping object takes its parent's rectangle
        // Multiplied in before the offsets are used: a zoom enlarges the element's own offsets and
        // those below it, not the share its anchors take of the parent.
        scale *= zoomOf(*r);
        const glm::vec2 size = max - min;
        // Anchors are fractions of the parent, offsets canvas units. In a parent 0 to 1000 wide,
        // anchors 0.5 with offsets -100 and 100 at scale 2 give 300 to 700.
        const glm::vec2 newMin = min + r->anchorMin * size + r->offsetMin * scale;
        const glm::vec2 newMax = min + r->anchorMax * size + r->offsetMax * scale;
        min = newMin;
        max = newMax;
    }
    return {min.x, min.y, max.x - min.x, max.y - min.y};
}

float Ui::scaleOf(const SceneObject& element) const {
    // The same product rectOf forms on its way down, the element's own zoom included. The two must
    // agree, since ScrollArea::maxPosition divides a rectangle's height by this scale to get
    // canvas units.
    float zoom = 1;
    for (const SceneObject* o = &element; o; o = o->parent()) {
        if (const Canvas* canvas = o->component<Canvas>()) return canvas->scaleFactor(m_world.screenSize()) * zoom;
        if (const UiRect* r = o->component<UiRect>()) zoom *= zoomOf(*r);
    }
    return 1;
}

namespace {

void findCanvases(SceneObject& o, std::vector<std::pair<SceneObject*, const Canvas*>>& out) {
    // An inactive object hides its whole subtree. The search also stops at the first canvas on a
    // branch, enabled or not, so a nested canvas is not listed on its own.
    if (!o.activeSelf()) return;
    if (const Canvas* c = o.component<Canvas>()) {
        if (c->isActiveAndEnabled()) out.push_back({&o, c});
        return;
    }
    for (SceneObject* child : o.children()) findCanvases(*child, out);
}

bool showsPanel(const SceneObject& canvasObject) {
    for (const SceneObject* child : canvasObject.children())
        if (child->activeSelf() && child->component<UiRect>()) return true;
    return false;
}

}  // namespace

void Ui::noteShown(const SceneObject& element) {
    const SceneObject* parent = element.parent();
    if (auto* canvas = parent ? parent->component<Canvas>() : nullptr; canvas && canvas->panels) canvas->m_shownAt = ++m_shown;
}

std::vector<CanvasLayer> Ui::canvases() const {
    std::vector<std::pair<SceneObject*, const Canvas*>> found;
    for (SceneObject* root : m_world.roots()) findCanvases(*root, found);
    struct Entry {
        CanvasLayer layer;
        int order;
        bool open;  // a panel canvas with an element showing
    };
    std::vector<Entry> entries;
    std::vector<Entry*> open;
    entries.reserve(found.size());
    for (const auto& [object, canvas] : found) {
        const bool isOpen = canvas->panels && showsPanel(*object);
        entries.push_back({{object, canvas, false}, canvas->sortOrder, isOpen});
    }
    for (Entry& e : entries)
        if (e.open) open.push_back(&e);
    // Each open panel canvas goes at least as high as the one shown before it.
    std::stable_sort(open.begin(), open.end(), [](const Entry* a, const Entry* b) { return a->layer.canvas->m_shownAt < b->layer.canvas->m_shownAt; });
    // Say panel A has order 5 and was shown first, B order 2 and shown second: B is raised to 5,
    // marked as over a panel, and then wins the tie below. Orders are never lowered.
    for (std::size_t i = 1; i < open.size(); ++i) {
        open[i]->order = std::max(open[i]->order, open[i - 1]->order);
        open[i]->layer.overPanel = true;
    }
    // Sorting moves the entries, so the pointers in open must not be used from here on. At equal
    // order, canvases without an open panel come first, then open ones by showing time; remaining
    // ties keep the hierarchy's order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.open != b.open) return b.open;
        return a.open && a.layer.canvas->m_shownAt < b.layer.canvas->m_shownAt;
    });
    std::vector<CanvasLayer> out;
    out.reserve(entries.size());
    for (const Entry& e : entries) out.push_back(e.layer);
    return out;
}

SceneObject* Ui::hitTest(glm::vec2 point) const {
    // Within a canvas, later in the hierarchy is drawn on top.
    SceneObject* hit = nullptr;
    for (const CanvasLayer& entry : canvases()) {
        // Children are pushed in reverse so that the first is popped first; the walk goes in
        // drawing order and a later match replaces an earlier one, across canvases too.
        std::vector<SceneObject*> stack{entry.object};
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            if (!o->activeSelf()) continue;
            const Image* image = o->component<Image>();
            const Text* text = o->component<Text>();
            const bool target = (image && image->isActiveAndEnabled() && image->raycastTarget) ||
                                (text && text->isActiveAndEnabled() && text->raycastTarget);
            if (target && o->component<UiRect>() && rectOf(*o).contains(point)) hit = o;
            for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
        }
    }
    return hit;
}

// The nearest object upwards with a willing component wins, so a plain image inside a ScrollArea
// drags the area.
Component* Ui::receiverFor(SceneObject* hit) const {
    for (SceneObject* o = hit; o; o = o->parent())
        for (const auto& c : o->components())
            if (c->isActiveAndEnabled() && c->receivesPointer()) return c.get();
    return nullptr;
}

void Ui::dispatch(const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
        switch (e.type) {
            case InputEvent::Type::FingerDown: {
                // A second press without a lift in between: the old one ends as cancelled, so its
                // receiver gets an up and no click.
                if (m_fingers.count(e.finger)) release(e.finger, e.position, true);
                SceneObject* hit = hitTest(e.position);
                Finger f;
                f.position = f.pressPosition = e.position;
                Component* receiver = hit ? receiverFor(hit) : nullptr;
                if (receiver) {
                    // Handles, as the component may be destroyed before the finger's next event;
                    // the table then gives null.
                    f.receiver = receiver->handle();
                    f.pressedObject = receiver->object().handle();
                }
                m_fingers[e.finger] = f;
                if (receiver) {
                    receiver->onPointerDown({e.finger, e.position, {0, 0}, e.position});
                } else if (!hit) {
                    // An element that was hit but has no receiver still shields the world behind
                    // it.
                    tapWorld(e.position);
                }
                break;
            }
            case InputEvent::Type::FingerMove: {
                auto it = m_fingers.find(e.finger);
                if (it == m_fingers.end()) break;
                // Measured from the last event, not from the press; the receiver stays the one
                // pressed, wherever the finger is now.
                const glm::vec2 delta = e.position - it->second.position;
                it->second.position = e.position;
                if (Component* c = componentTable().get(it->second.receiver); c && c->isActiveAndEnabled())
                    c->onPointerDrag({e.finger, e.position, delta, it->second.pressPosition});
                break;
            }
            case InputEvent::Type::FingerUp: release(e.finger, e.position, false); break;
            case InputEvent::Type::FingerCancel: release(e.finger, e.position, true); break;
            case InputEvent::Type::FocusLost: cancelAll(); break;
            default: break;
        }
    }
}

void Ui::tapWorld(glm::vec2 point) {
    SceneObject* picked = m_world.pick(point);
    if (!picked) return;
    // A tap may remove components; those already gone are skipped.
    std::vector<Handle> comps;
    for (const auto& c : picked->components()) comps.push_back(c->handle());
    for (Handle h : comps)
        if (Component* c = componentTable().get(h); c && c->isActiveAndEnabled()) c->onTap();
}

bool Ui::worldTakesTapAt(glm::vec2 point) {
    const SceneObject* picked = m_world.pick(point);
    if (!picked) return false;
    for (const auto& c : picked->components())
        if (c->isActiveAndEnabled() && c->takesTaps()) return true;
    return false;
}

void Ui::release(int finger, glm::vec2 position, bool cancelled) {
    auto it = m_fingers.find(finger);
    if (it == m_fingers.end()) return;
    // Copied and erased before the callbacks, which may themselves press, release or cancel
    // fingers.
    const Finger f = it->second;
    m_fingers.erase(it);
    Component* receiver = componentTable().get(f.receiver);
    if (!receiver) return;
    const PointerEvent event{finger, position, position - f.position, f.pressPosition};
    // Sent even to a disabled component and on a cancel, so that a held Button can end its press.
    receiver->onPointerUp(event);
    if (cancelled) return;
    // A click needs the finger to lift over the element that took the press.
    SceneObject* hit = hitTest(position);
    if (hit && receiverFor(hit) == componentTable().get(f.receiver)) receiver->onPointerClick(event);
}

void Ui::cancelAll() {
    std::vector<int> ids;
    // release erases from m_fingers, so the ids are gathered first.
    for (const auto& [id, f] : m_fingers) ids.push_back(id);
    for (int id : ids) release(id, m_fingers[id].position, true);
}

// ---------------------------------------------------------------------------
// Gui

void Gui::beginPass(EventType event, glm::vec2 pointer) {
    m_event = event;
    m_pointer = pointer;
    color = Color{};
    // Finger passes leave the list of draws alone. Only a finger down clears the armed buttons, as
    // the finger up has to find them.
    if (event == EventType::Repaint) m_current.clear();
    if (event == EventType::FingerDown) m_armed.clear();  // the overlay follows one finger, like a mouse
}

void Gui::drawTexture(const Rect& rect, const Texture& texture) {
    if (m_event != EventType::Repaint) return;
    const Color pixel = texture.pixels.empty() ? Color{} : texture.pixels.front();
    // Colours are drawn clamped: a tint beyond 1 cannot brighten past the texture.
    const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    const Color tint{unit(color.r), unit(color.g), unit(color.b), unit(color.a)};
    m_current.push_back({Draw::Kind::Texture, rect, pixel * tint, {}, m_drawer});
}

// A button exists only while it is being called, so its rectangle is its identity between passes:
// the down pass arms it, and the up pass returns true when the same rectangle is armed and the
// finger is still inside. Its caller must therefore pass an equal rectangle both times.
bool Gui::button(const Rect& rect, const std::string& label) {
    switch (m_event) {
        case EventType::Repaint: m_current.push_back({Draw::Kind::Button, rect, color, label, m_drawer}); return false;
        case EventType::FingerDown:
            if (rect.contains(m_pointer)) m_armed.push_back(rect);
            return false;
        case EventType::FingerUp: {
            const auto it = std::find(m_armed.begin(), m_armed.end(), rect);
            if (it == m_armed.end()) return false;
            m_armed.erase(it);
            return rect.contains(m_pointer);
        }
    }
    return false;
}

void Gui::label(const Rect& rect, const std::string& text) {
    if (m_event == EventType::Repaint) m_current.push_back({Draw::Kind::Label, rect, color, text, m_drawer});
}

Rect Gui::buttonOf(const SceneObject& object) const {
    // Reads m_last, not the list a repaint is still filling; with several buttons the first in the
    // list answers, with none an empty rectangle.
    for (const Draw& d : m_last)
        if (d.kind == Draw::Kind::Button && d.drawer == object.handle()) return d.rect;
    return {};
}

float Gui::coverage() const {
    // The strongest opacity of a single texture draw, whatever its size; overlapping ones are not
    // added up.
    float best = 0;
    for (const Draw& d : m_last)
        if (d.kind == Draw::Kind::Texture) best = std::max(best, std::clamp(d.color.a, 0.0f, 1.0f));
    return best;
}

namespace {

// The canvases and the overlay of one world, stepped by its frame.
class CanvasUi : public WorldUi {
public:
    explicit CanvasUi(World& world) : m_world(world), m_ui(world) {}

    Ui& ui() override { return m_ui; }
    Gui& gui() override { return m_gui; }

    void pointerEvents(const std::vector<InputEvent>& events) override {
        m_ui.dispatch(events);
        // Canvases have seen the whole batch before the overlay sees its first event. Moves and
        // cancels get no overlay pass.
        for (const InputEvent& e : events) {
            if (e.type != InputEvent::Type::FingerDown && e.type != InputEvent::Type::FingerUp) continue;
            m_gui.beginPass(e.type == InputEvent::Type::FingerDown ? Gui::EventType::FingerDown : Gui::EventType::FingerUp,
                            e.position);
            drawAll();
        }
    }

    void repaint() override {
        m_gui.beginPass(Gui::EventType::Repaint, m_world.input().pointerPosition());
        drawAll();
        m_gui.endFrame();
    }

private:
    // One overlay pass over every live component, each one's draws marked as its object's.
    void drawAll() {
        m_world.callGuiLive([&](Component& c) {
            // Marks the draws that follow, which is how buttonOf finds an object's button.
            m_gui.beginDrawer(c.object().handle());
            c.onGui(m_gui);
        });
    }

    World& m_world;
    Ui m_ui;
    Gui m_gui;
};

}  // namespace

std::unique_ptr<WorldUi> makeWorldUi(World& world) { return std::make_unique<CanvasUi>(world); }

void registerUiComponents() {
    ENGINE_REGISTER(Canvas);
    ENGINE_REGISTER(UiRect);
    ENGINE_REGISTER(Image);
    ENGINE_REGISTER(Text);
    ENGINE_REGISTER(Button);
}

}  // namespace engine
