#pragma once
// Helpers of the promotion tests: settings, device and URL handler doubles
// installed into a test world, and a finger on a UI element.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/device/device.h"
#include "engine/settings/settings.h"
#include "engine/web/web.h"
#include "tests/support.h"

namespace tests {

/// Installs settings from a JSON object text into w; fails the test when it is refused.
engine::Settings& installSettings(engine::World& w, const std::string& json);
/// Installs a FakeDevice (owned by w).
engine::FakeDevice& installDevice(engine::World& w);
/// Installs a RecordingUrlOpener into w's web access (owned by it).
engine::RecordingUrlOpener& installOpener(engine::World& w);
/// A finger down and up on the centre of the UI element at path, over three frames.
void clickElement(WorldTest& t, const std::string& path);

}  // namespace tests

namespace tests {

/// A small HTTP server on 127.0.0.1 for the life of a test, on a free port.
/// Unknown paths answer 404. Every request is counted and recorded.
class LocalServer {
public:
    LocalServer();
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    /// "http://127.0.0.1:PORT/"
    std::string base() const;
    /// "127.0.0.1:PORT"
    std::string hostPort() const;

    void reply(const std::string& path, int status, std::string body);
    void redirect(const std::string& path, const std::string& location);
    /// Waits seconds (real time) before answering "late".
    void slow(const std::string& path, double seconds);
    /// A body of bytes bytes, streamed in pieces.
    void endless(const std::string& path, std::size_t bytes);
    /// One byte every 50 ms for as long as the client listens.
    void drip(const std::string& path);

    int requests() const;
    /// Paths requested so far, in order; with the query for the last one.
    std::vector<std::string> paths() const;
    std::string lastTarget() const;
    /// The decoded query parameter of the last request.
    std::string lastParam(const std::string& key) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

/// Steps t one frame at a time, sleeping a millisecond of real time each,
/// until done() holds or frames have run. Returns done().
bool stepUntil(WorldTest& t, const std::function<bool()>& done, int frames = 3000);

/// A PNG of width x height pixels of one colour.
std::string pngOf(int width, int height);
/// A PNG header that declares width x height with a correct checksum and no pixels.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height);

}  // namespace tests
