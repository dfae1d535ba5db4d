#pragma once
// What a tool needs of the screen: a picture of the last frame shown. The
// console asks for it; the window (or its absence) answers.

#include <string>

namespace engine {

class Screenshots {
public:
    virtual ~Screenshots() = default;
    /// Writes a PNG of the last frame shown to path; false with a reason when it cannot.
    virtual bool screenshot(const std::string& path, std::string& error) = 0;
    /// True when nothing is drawn at all, so that no picture can ever be had.
    virtual bool headless() const = 0;
};

}  // namespace engine
