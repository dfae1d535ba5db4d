// The browser page as the window: a WebGL 2 canvas that fills the page at
// the device's pixel ratio, touches as fingers, the page's visibility and a
// phone held upright as the application's focus, and the browser's vibration.
// The browser runs the frame loop; there are no threads.

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/input/haptics.h"
#include "engine/platform/frame_readout.h"
#include "engine/platform/gl_renderer.h"
#include "engine/platform/platform.h"

// From web/library_web.js: the page's touches in fractions of a CSS pixel.
extern "C" {
void web_touch_watch();
int web_touch_at(long identifier, double* xy);
void web_vibrate(int milliseconds);
void web_gl_restore_extensions();
int web_portrait();
}

namespace engine {
namespace {

const char* kCanvas = "#canvas";

// DOM key codes to the names the input settings use.
std::string keyName(const char* code) {
    static const std::map<std::string, std::string> named = {
        {"Space", "space"},        {"Escape", "escape"},      {"Enter", "return"},      {"Backspace", "backspace"},
        {"Tab", "tab"},            {"ArrowLeft", "left"},     {"ArrowRight", "right"},  {"ArrowUp", "up"},
        {"ArrowDown", "down"},     {"ShiftLeft", "left shift"}, {"ShiftRight", "right shift"},
        {"ControlLeft", "left ctrl"}, {"ControlRight", "right ctrl"}, {"AltLeft", "left alt"},
        {"AltRight", "right alt"}, {"BracketLeft", "["},      {"BracketRight", "]"},    {"PageUp", "page up"},
        {"PageDown", "page down"}, {"Minus", "-"},            {"Equal", "="},           {"Comma", ","},
        {"Period", "."},           {"Slash", "/"},            {"Semicolon", ";"},       {"Quote", "'"},
    };
    const std::string c = code;
    if (auto it = named.find(c); it != named.end()) return it->second;
    if (c.size() == 4 && c.starts_with("Key")) return std::string(1, static_cast<char>(c[3] - 'A' + 'a'));
    if (c.size() == 6 && c.starts_with("Digit")) return c.substr(5);
    if (c.starts_with("Numpad") && c.size() == 7) return "keypad " + c.substr(6);
    if (c.size() >= 2 && c[0] == 'F' && c[1] >= '1' && c[1] <= '9') return "f" + c.substr(1);
    return {};
}

class WebPlatform final : public Platform {
public:
    WebPlatform(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context, bool showFps, RenderQuality quality)
        : m_context(context), m_showFps(showFps), m_quality(quality) {}
    ~WebPlatform() override {
        setVibrator({});
        m_renderer.reset();  // its GL objects go while the context still lives
        emscripten_webgl_destroy_context(m_context);
    }

    // Second step of construction: the callbacks hold this object's address.
    bool start(std::string& error) {
        fitCanvas();
        m_renderer = GlRenderer::create(m_quality, error);
        if (!m_renderer) return false;
        web_touch_watch();
        emscripten_set_touchstart_callback(kCanvas, this, true, onTouch);
        emscripten_set_touchmove_callback(kCanvas, this, true, onTouch);
        emscripten_set_touchend_callback(kCanvas, this, true, onTouch);
        emscripten_set_touchcancel_callback(kCanvas, this, true, onTouch);
        emscripten_set_mousedown_callback(kCanvas, this, true, onMouse);
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, onMouse);
        emscripten_set_mousemove_callback(kCanvas, this, true, onMouse);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, onKey);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, onKey);
        emscripten_set_visibilitychange_callback(this, true, onVisibility);
        emscripten_set_webglcontextlost_callback(kCanvas, this, true, onContextLost);
        emscripten_set_webglcontextrestored_callback(kCanvas, this, true, onContextRestored);
        setVibrator([](int ms) { web_vibrate(ms); });
        return true;
    }

    void poll(std::vector<InputEvent>& events) override {
        fitCanvas();
        m_portrait = web_portrait() != 0;
        updateFocus();
        for (InputEvent& e : m_queue) events.push_back(std::move(e));
        m_queue.clear();
    }

    glm::ivec2 screenSize() const override { return m_size; }
    float pixelsPerDp() const override { return static_cast<float>(m_ratio); }

    // Nothing is drawn while the context is lost.
    void present(World& world) override {
        if (m_showFps) m_frameReadout.presented(seconds());
        if (m_contextLost || !m_renderer) return;
        m_renderer->render(world, m_size, m_frameReadout.text());
    }

    bool screenshot(const std::string& path, std::string& error) override {
        if (m_contextLost || !m_renderer) {
            error = "nothing is drawn while the graphics context is lost";
            return false;
        }
        return m_renderer->writeLastFrame(path, error);
    }

    // The context's objects are gone: a new renderer makes every one again.
    // The application pauses meanwhile, and comes back paused.
    bool recreateGraphics(std::string& error) override {
        m_contextLost = true;
        updateFocus();
        m_renderer.reset();
        web_gl_restore_extensions();
        m_renderer = GlRenderer::create(m_quality, error);
        if (!m_renderer) return false;
        m_contextLost = false;
        updateFocus();
        return true;
    }

    double seconds() const override { return emscripten_get_now() / 1000.0; }
    bool headless() const override { return false; }

private:
    // The canvas's drawing buffer follows its size on the page times the
    // device pixel ratio, so that a phone's screen is drawn at full sharpness.
    void fitCanvas() {
        double cssW = 0;
        double cssH = 0;
        emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
        m_ratio = emscripten_get_device_pixel_ratio();
        const glm::ivec2 size{std::max(1, static_cast<int>(std::lround(cssW * m_ratio))),
                              std::max(1, static_cast<int>(std::lround(cssH * m_ratio)))};
        if (size == m_size) return;
        emscripten_set_canvas_element_size(kCanvas, size.x, size.y);
        m_size = size;
    }

    glm::vec2 pixels(double cssX, double cssY) const {
        return {static_cast<float>(cssX * m_ratio), static_cast<float>(cssY * m_ratio)};
    }

    // Fingers are numbered from 1 in the order they land, reusing freed numbers; 0 is the mouse.
    int fingerId(long browserId) {
        if (auto it = m_fingers.find(browserId); it != m_fingers.end()) return it->second;
        int next = 1;
        for (bool taken = true; taken;) {
            taken = false;
            for (const auto& [browser, ours] : m_fingers) taken = taken || ours == next;
            if (taken) ++next;
        }
        m_fingers[browserId] = next;
        return next;
    }

    static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
        auto* self = static_cast<WebPlatform*>(user);
        using T = InputEvent::Type;
        const T kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? T::FingerDown
                       : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? T::FingerMove
                                                            : T::FingerUp;
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            if (!t.isChanged) continue;
            const int id = self->fingerId(t.identifier);
            double at[2] = {static_cast<double>(t.targetX), static_cast<double>(t.targetY)};
            web_touch_at(t.identifier, at);  // the fraction of a CSS pixel, where the page has it
            self->m_queue.push_back({kind, {}, id, self->pixels(at[0], at[1])});
            if (kind == T::FingerUp) self->m_fingers.erase(t.identifier);
        }
        return EM_TRUE;  // no scrolling, zooming or emulated mouse events
    }

    static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
        auto* self = static_cast<WebPlatform*>(user);
        using T = InputEvent::Type;
        const glm::vec2 at = self->pixels(static_cast<double>(e->targetX), static_cast<double>(e->targetY));
        if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
            if (self->m_mouseDown) self->m_queue.push_back({T::FingerMove, {}, 0, at});
            return EM_FALSE;
        }
        const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
        if (!down && !self->m_mouseDown) return EM_FALSE;
        self->m_queue.push_back({down ? T::KeyDown : T::KeyUp, "mouse " + std::to_string(e->button), 0, {}});
        if (e->button == 0) {
            self->m_mouseDown = down;
            self->m_queue.push_back({down ? T::FingerDown : T::FingerUp, {}, 0, at});
        }
        return EM_TRUE;
    }

    static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
        auto* self = static_cast<WebPlatform*>(user);
        const std::string name = keyName(e->code);
        if (name.empty()) return EM_FALSE;  // left to the browser
        if (type == EMSCRIPTEN_EVENT_KEYDOWN && e->repeat) return EM_TRUE;
        self->m_queue.push_back(
            {type == EMSCRIPTEN_EVENT_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp, name, 0, {}});
        return EM_TRUE;
    }

    // A hidden page is an application in the background: it pauses, and the
    // runtime saves the store then, which is the last chance before a closed tab.
    // A phone turned upright, under the page's cover, pauses the same way; the
    // game comes back from either only when neither holds.
    static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
        auto* self = static_cast<WebPlatform*>(user);
        self->m_hidden = e->hidden;
        self->updateFocus();
        return EM_FALSE;
    }

    // A lost WebGL context pauses the application too; drawing stops until it is back.
    static EM_BOOL onContextLost(int, const void*, void* user) {
        auto* self = static_cast<WebPlatform*>(user);
        self->m_contextLost = true;
        self->updateFocus();
        return EM_TRUE;  // asks the browser to restore it
    }

    static EM_BOOL onContextRestored(int, const void*, void* user) {
        auto* self = static_cast<WebPlatform*>(user);
        std::string why;
        if (!self->recreateGraphics(why)) std::fprintf(stderr, "the graphics cannot be made again: %s\n", why.c_str());
        return EM_TRUE;
    }

    void updateFocus() {
        const bool focused = !m_hidden && !m_portrait && !m_contextLost;
        if (focused == m_focused) return;
        m_focused = focused;
        m_queue.push_back({focused ? InputEvent::Type::FocusGained : InputEvent::Type::FocusLost, {}, 0, {}});
    }

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE m_context;
    std::unique_ptr<GlRenderer> m_renderer;
    bool m_showFps;
    glm::ivec2 m_size{0, 0};
    double m_ratio = 1;
    std::vector<InputEvent> m_queue;
    std::map<long, int> m_fingers;
    bool m_mouseDown = false;
    bool m_hidden = false;
    bool m_portrait = false;
    bool m_contextLost = false;
    bool m_focused = true;
    RenderQuality m_quality;
    FrameReadout m_frameReadout;
};

}  // namespace

std::unique_ptr<Platform> makeWindowPlatform(glm::ivec2, const std::string& title, bool showFps, RenderQuality quality,
                                             std::string& error) {
    // The page decides the size; the title goes to the tab.
    emscripten_set_window_title(title.c_str());
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.antialias = EM_FALSE;  // the renderer multisamples its own frame
    attributes.depth = EM_TRUE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0) {
        error = "this browser has no WebGL 2";
        return nullptr;
    }
    emscripten_webgl_make_context_current(context);
    auto platform = std::make_unique<WebPlatform>(context, showFps, quality);
    if (!platform->start(error)) {
        error = "cannot draw with this browser's WebGL 2: " + error;
        return nullptr;
    }
    return platform;
}

}  // namespace engine
