/*
 * Gives the engine a platform with no window behind it: no input ever arrives, frames are
 * discarded, and the size passed at creation is reported unchanged. Requests that need graphics
 * fail with a reason in error.
 */
#include <chrono>

#include "engine/platform/platform.h"

namespace engine {
namespace {

class HeadlessPlatform final : public Platform {
public:
    explicit HeadlessPlatform(glm::ivec2 size) : m_size(size), m_start(std::chrono::steady_clock::now()) {}
    void poll(std::vector<InputEvent>&) override {}
    glm::ivec2 screenSize() const override { return m_size; }
    void present(World&) override {}
    bool screenshot(const std::string&, std::string& error) override {
        error = "screenshot ignored: headless mode draws nothing";
        return false;
    }
    bool recreateGraphics(std::string& error) override {
        error = "graphics reset ignored: headless mode draws nothing";
        return false;
    }
    // The steady clock never runs backwards when the system time is changed, so later calls cannot
    // return a smaller value.
    double seconds() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }
    bool headless() const override { return true; }

private:
    glm::ivec2 m_size;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace

std::unique_ptr<Platform> makeHeadlessPlatform(glm::ivec2 size) { return std::make_unique<HeadlessPlatform>(size); }

}  // namespace engine
