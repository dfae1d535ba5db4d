#pragma once
// What a tool needs of the screen: a picture of the last frame shown, and a
// fresh start of everything drawn with, as after a lost graphics context. The
// console asks for them; the window (or its absence) answers.

#include <string>

namespace engine {

class Screenshots {
public:
    virtual ~Screenshots() = default;
    /// Writes a PNG of the last frame shown to path; false with a reason when it cannot.
    virtual bool screenshot(const std::string& path, std::string& error) = 0;
    /// Drops every GPU resource (shaders, meshes, textures, text) and makes them
    /// again, the way the window does when its graphics context was lost and
    /// restored; the application pauses meanwhile. False with a reason when it cannot.
    virtual bool recreateGraphics(std::string& error) = 0;
    /// True when nothing is drawn at all, so that no picture can ever be had.
    virtual bool headless() const = 0;
};

}  // namespace engine
