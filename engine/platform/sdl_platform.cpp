/*
 * Runs the game in an SDL window with an OpenGL 3.3 core context and turns SDL's events into the
 * engine's InputEvents. makeWindowPlatform builds SDL, window, context and renderer in that order,
 * undoing the earlier steps when a later one fails, then hands them all to a WindowPlatform. From
 * then on poll drains SDL's queue through translate, and present draws and swaps. When the
 * graphics device is reset, recreateGraphics replaces the renderer and wraps the gap in focus
 * events, which reach the caller through poll. Positions leave here in drawable pixels, whatever
 * unit SDL gave them in.
 */
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "engine/input/haptics.h"
#include "engine/log/log.h"
#include "engine/platform/frame_readout.h"
#include "engine/platform/gl_renderer.h"
#include "engine/platform/platform.h"

namespace engine {
namespace {

// SDL's names are lower-cased, so "Left Shift" becomes "left shift", the spelling the browser
// platform also uses. The lambda takes an unsigned char because tolower is undefined for negative
// values.
std::string keyName(SDL_Keycode key) {
    if (key == SDLK_AC_BACK) return "escape";  // the Android back key is the back key
    std::string name = SDL_GetKeyName(key);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// Owns the window, the context and SDL itself: destroying it shuts SDL down, so nothing else may
// use SDL afterwards.
class WindowPlatform final : public Platform {
public:
    WindowPlatform(SDL_Window* window, SDL_GLContext context, std::unique_ptr<GlRenderer> renderer, bool showFps,
                   RenderQuality quality)
        : m_window(window), m_context(context), m_renderer(std::move(renderer)), m_showFps(showFps), m_quality(quality) {
        // A phone's vibrator is a haptic device to SDL; a desktop usually has none, and then nothing buzzes.
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 && SDL_NumHaptics() > 0) {
            m_haptic = SDL_HapticOpen(0);
            // If rumble cannot be set up, the device stays open without a vibrator, and the
            // destructor still closes it.
            if (m_haptic && SDL_HapticRumbleInit(m_haptic) == 0) {
                // The lambda copies the raw pointer, not this object, so it is valid only until
                // the device is closed.
                SDL_Haptic* haptic = m_haptic;
                setVibrator([haptic](int ms) { SDL_HapticRumblePlay(haptic, 0.6f, static_cast<Uint32>(ms)); });
            }
        }
    }
    ~WindowPlatform() override {
        // The vibrator goes first, because its callback holds the haptic device closed on the next
        // line.
        setVibrator({});
        if (m_haptic) SDL_HapticClose(m_haptic);
        m_renderer.reset();  // its GL objects go while the context still lives
        SDL_GL_DeleteContext(m_context);
        SDL_DestroyWindow(m_window);
        SDL_Quit();
    }

    void poll(std::vector<InputEvent>& events) override {
        // Events left by a recreateGraphics call made between two polls come before anything new
        // from SDL.
        for (InputEvent& made : m_pending) events.push_back(std::move(made));
        m_pending.clear();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // The driver lost the device: everything drawn with is made again, as in a browser.
            if (e.type == SDL_RENDER_DEVICE_RESET) {
                std::string why;
                if (!recreateGraphics(why)) log::error("the graphics cannot be made again: " + why);
            }
            translate(e, events);
        }
        // A reset met in the loop is reported behind the rest of this poll's input: key down,
        // reset, key up comes out as key down, key up, FocusLost, FocusGained.
        for (InputEvent& made : m_pending) events.push_back(std::move(made));
        m_pending.clear();
    }

    // The application pauses around it, as it does in a browser whose context was lost.
    bool recreateGraphics(std::string& error) override {
        m_pending.push_back({InputEvent::Type::FocusLost, {}, 0, {}});
        // The old renderer goes before the new one is made, so two sets of GL objects never exist
        // side by side.
        m_renderer.reset();
        m_renderer = GlRenderer::create(m_quality, error);
        if (!m_renderer) return false;
        m_pending.push_back({InputEvent::Type::FocusGained, {}, 0, {}});
        return true;
    }

    glm::ivec2 screenSize() const override {
        int w = 0;
        int h = 0;
        SDL_GL_GetDrawableSize(m_window, &w, &h);
        return {w, h};
    }

    // A high-DPI window draws more pixels than the desktop's points: that many pixels make a dp.
    float pixelsPerDp() const override {
        int ww = 0;
        int wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        // A window 800 points wide with 1600 drawable pixels gives 2. A width of zero gives 1
        // rather than a division by zero.
        return ww > 0 ? static_cast<float>(screenSize().x) / static_cast<float>(ww) : 1.0f;
    }

    void present(World& world) override {
        // Counted before the renderer check, so the readout keeps running while nothing can be
        // drawn.
        if (m_showFps) m_frameReadout.presented(seconds());
        if (!m_renderer) return;
        m_renderer->render(world, screenSize(), m_frameReadout.text());
        SDL_GL_SwapWindow(m_window);
    }

    bool screenshot(const std::string& path, std::string& error) override {
        if (!m_renderer) {
            error = "nothing is drawn: the graphics could not be made again";
            return false;
        }
        return m_renderer->writeLastFrame(path, error);
    }

    // The counter starts at an arbitrary moment, so only differences between two calls mean
    // anything.
    double seconds() const override { return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency(); }
    bool headless() const override { return false; }

private:
    // Each axis is scaled by itself: with 800 points over 1600 pixels, x = 100 becomes 200.
    glm::vec2 pixels(float x, float y) const {
        // Mouse coordinates are in window points; the UI works in drawable pixels.
        int ww = 1;
        int wh = 1;
        SDL_GetWindowSize(m_window, &ww, &wh);
        const glm::ivec2 d = screenSize();
        return {x * static_cast<float>(d.x) / static_cast<float>(ww), y * static_cast<float>(d.y) / static_cast<float>(wh)};
    }

    // Gives a touch the lowest free number and keeps it until the finger lifts. With 1 and 2 down,
    // lifting 1 frees it, and the next touch is 1 again while the other stays 2.
    int fingerId(SDL_FingerID id) {
        auto it = m_fingers.find(id);
        if (it != m_fingers.end()) return it->second;
        // Finger 0 is the mouse; touches count from 1.
        int next = 1;
        for (bool taken = true; taken; ++next) {
            taken = false;
            for (const auto& [sdl, ours] : m_fingers) taken = taken || ours == next;
            if (!taken) break;
        }
        m_fingers[id] = next;
        return next;
    }

    void translate(const SDL_Event& e, std::vector<InputEvent>& out) {
        using T = InputEvent::Type;
        switch (e.type) {
            case SDL_QUIT: out.push_back({T::Quit, {}, 0, {}}); break;
            case SDL_KEYDOWN:
                // A held key repeats in SDL; dropping the repeats leaves one KeyDown for each
                // press.
                if (!e.key.repeat) out.push_back({T::KeyDown, keyName(e.key.keysym.sym), 0, {}});
                break;
            case SDL_KEYUP: out.push_back({T::KeyUp, keyName(e.key.keysym.sym), 0, {}}); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;  // the touch itself arrives as a finger
                const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                // SDL counts buttons from 1, the names from 0: left is "mouse 0", middle "mouse
                // 1", right "mouse 2".
                const std::string button = "mouse " + std::to_string(e.button.button - 1);
                out.push_back({down ? T::KeyDown : T::KeyUp, button, 0, {}});
                // The left button is reported twice, as a key and as finger 0, so touch handling
                // works with a mouse too.
                if (e.button.button == SDL_BUTTON_LEFT)
                    out.push_back({down ? T::FingerDown : T::FingerUp, {}, 0,
                                   pixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
                break;
            }
            case SDL_MOUSEMOTION:
                // Finger 0 moves only while the left button is held, as a real finger moves only
                // while it touches.
                if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
                out.push_back({T::FingerMove, {}, 0, pixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const glm::ivec2 d = screenSize();
                // SDL gives touches as fractions of the window, so 0.5 on a drawable 1920 wide is
                // pixel 960.
                const glm::vec2 p{e.tfinger.x * static_cast<float>(d.x), e.tfinger.y * static_cast<float>(d.y)};
                const int id = fingerId(e.tfinger.fingerId);
                const T type = e.type == SDL_FINGERDOWN ? T::FingerDown : e.type == SDL_FINGERUP ? T::FingerUp : T::FingerMove;
                out.push_back({type, {}, id, p});
                // The number is released only after the FingerUp carrying it has been queued.
                if (type == T::FingerUp) m_fingers.erase(e.tfinger.fingerId);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.push_back({T::FocusLost, {}, 0, {}});
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.push_back({T::FocusGained, {}, 0, {}});
                break;
            case SDL_APP_WILLENTERBACKGROUND: out.push_back({T::FocusLost, {}, 0, {}}); break;
            case SDL_APP_DIDENTERFOREGROUND: out.push_back({T::FocusGained, {}, 0, {}}); break;
            default: break;
        }
    }

    SDL_Window* m_window;
    SDL_GLContext m_context;
    std::unique_ptr<GlRenderer> m_renderer;
    bool m_showFps;
    FrameReadout m_frameReadout;
    // SDL's finger ids to our numbers, for the touches now down.
    std::map<SDL_FingerID, int> m_fingers;
    SDL_Haptic* m_haptic = nullptr;
    // Kept so that recreateGraphics can build the new renderer at the same quality.
    RenderQuality m_quality;
    std::vector<InputEvent> m_pending;  // made here rather than by SDL: the pause around a graphics reset
};

}  // namespace

std::unique_ptr<Platform> makeWindowPlatform(glm::ivec2 size, const std::string& title, bool showFps, RenderQuality quality,
                                             std::string& error) {
    // Stops SDL from making mouse events out of touches, which would report one finger twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // Without a desktop session SDL may fall back to the console's display
    // hardware; a desktop game should rather say that there is no display.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
        error = "no display available (DISPLAY is not set); run with --headless";
        return nullptr;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display available (") + SDL_GetError() + "); run with --headless";
        return nullptr;
    }
    // These attributes must be set before the window and context are created, since SDL reads them
    // then.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);  // the frame is drawn straight into the window
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        error = std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    // Waits for the display's refresh at each swap. It acts on the current context, which
    // SDL_GL_CreateContext has just set.
    SDL_GL_SetSwapInterval(1);
    std::unique_ptr<GlRenderer> renderer = GlRenderer::create(quality, error);
    if (!renderer) {
        // The renderer's own reason is already in error and is kept behind the prefix.
        error = "cannot draw with this OpenGL driver: " + error;
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    // The platform takes over window and context here; its destructor now does the clean-up the
    // failure branches did above.
    return std::make_unique<WindowPlatform>(window, context, std::move(renderer), showFps, quality);
}

}  // namespace engine
