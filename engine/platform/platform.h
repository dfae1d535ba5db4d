#pragma once
// The window, or its absence. The world never sees the platform; the runtime
// moves events from it into the world and asks it to show each frame.

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input/input.h"
#include "engine/render/quality.h"
#include "engine/render/screenshots.h"

namespace engine {

class World;

class Platform : public Screenshots {
public:
    virtual ~Platform() = default;
    /// Appends the events that arrived since the last call.
    virtual void poll(std::vector<InputEvent>& events) = 0;
    /// Drawable size in pixels.
    virtual glm::ivec2 screenSize() const = 0;
    /// Drawable pixels per density-independent pixel: 1 unless the screen says otherwise.
    virtual float pixelsPerDp() const { return 1; }
    /// Shows the frame the world has just run.
    virtual void present(World& world) = 0;
    /// Wall-clock seconds since the platform started.
    virtual double seconds() const = 0;
    /// Shows or hides the pointer cursor, and locks it to the window or frees it.
    /// On the desktop the mouse is the finger: the cursor stays visible and free.
    virtual void setCursor(bool /*visible*/, bool /*locked*/) {}
};

/// No window and no audio device; frames are laid out but not drawn.
std::unique_ptr<Platform> makeHeadlessPlatform(glm::ivec2 size);
/// A window of the given size (resizable; the drawable size may differ on
/// high-DPI screens), drawn by the OpenGL renderer at quality; with showFps a
/// frame-time readout sits in the top left corner. nullptr with a reason when
/// there is no display or no usable OpenGL 3.3.
std::unique_ptr<Platform> makeWindowPlatform(glm::ivec2 size, const std::string& title, bool showFps, RenderQuality quality,
                                             std::string& error);

/// The device's preferred languages, most preferred first, as SDL reads them
/// (on Linux LANG, then LANGUAGE's list): "fr_FR", "de"; empty when it says none.
std::vector<std::string> preferredLocales();

}  // namespace engine
