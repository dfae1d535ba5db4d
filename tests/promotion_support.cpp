/*
 * Supplies the fixtures behind networked tests: doubles handed over to a test world, a simulated
 * tap, a local HTTP server and PNG bytes to serve from it. The server listens on its own thread,
 * while the test registers routes and reads back the request log from another, so both sides meet
 * under one mutex. A request is logged first, then its route is copied out and run with the mutex
 * released. Tests usually register a route, start the client code and pump frames with stepUntil
 * until the reply has had its effect.
 */
#include "tests/promotion_support.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "engine/image/image.h"
#include "engine/ui/ui.h"

namespace tests {

using namespace engine;

Settings& installSettings(World& w, const std::string& json) {
    std::string error;
    auto s = Settings::parse(json, "test settings", error);
    EXPECT_TRUE(s) << error;
    // EXPECT_TRUE records the failure but carries on, so default settings stand in to keep the
    // dereference below valid.
    if (!s) s = std::make_unique<Settings>();
    // The reference is taken before the move; moving the unique_ptr hands over ownership without
    // relocating the object, so it stays valid while the world keeps the system.
    Settings& out = *s;
    w.addSystem(std::move(s));
    return out;
}

FakeDevice& installDevice(World& w) {
    auto d = std::make_unique<FakeDevice>();
    FakeDevice& out = *d;
    w.addSystem(std::move(d));
    return out;
}

RecordingUrlOpener& installOpener(World& w) {
    auto o = std::make_unique<RecordingUrlOpener>();
    RecordingUrlOpener& out = *o;
    web(w).setOpener(std::move(o));
    return out;
}

void clickElement(WorldTest& t, const std::string& path) {
    SceneObject* o = t.world().findPath(path);
    // A fatal assertion leaves only this helper; the calling test runs on unless it checks for the
    // failure itself.
    ASSERT_NE(o, nullptr) << path;
    const glm::vec2 p = t.world().ui().rectOf(*o).center();
    // Down and up carry the same finger id, 7, so they form one gesture, and the step between them
    // gives the press a frame of its own.
    t.world().queueEvent({InputEvent::Type::FingerDown, "", 7, p});
    t.step();
    t.world().queueEvent({InputEvent::Type::FingerUp, "", 7, p});
    t.step(2);
}


namespace {

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

struct LocalServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Atomic because route handlers poll it without holding the mutex while the destructor sets
    // it.
    std::atomic<bool> stopping{false};
    // Guards routes, paths, lastTarget and lastParams; mutable so that the const getters can lock
    // it.
    mutable std::mutex mutex;
    std::map<std::string, std::function<void(const httplib::Request&, httplib::Response&)>> routes;
    std::vector<std::string> paths;
    std::string lastTarget;
    httplib::Params lastParams;
};

LocalServer::LocalServer() : m(std::make_unique<Impl>()) {
    m->server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::function<void(const httplib::Request&, httplib::Response&)> route;
        {
            std::lock_guard lock(m->mutex);
            m->paths.push_back(req.path);
            m->lastTarget = req.target;
            m->lastParams = req.params;
            auto it = m->routes.find(req.path);
            // Copying the function lets it run after the lock is released. A slow or dripping
            // route would otherwise block every getter, and replacing a route in mid-reply would
            // destroy the function being run.
            if (it != m->routes.end()) route = it->second;
        }
        if (route) route(req, res);
        else res.status = 404;
    });
    // Binding happens before the thread starts, so the port is already known when the constructor
    // returns. Listening blocks, hence the thread, and the wait below keeps clients from
    // connecting too early.
    m->port = m->server.bind_to_any_port("127.0.0.1");
    m->thread = std::thread([this] { m->server.listen_after_bind(); });
    while (!m->server.is_running()) pause(0.001);
}

LocalServer::~LocalServer() {
    // Must come before the join: slow and drip handlers end early once they see the flag, whereas
    // a long wait would otherwise hold up the shutdown.
    m->stopping = true;
    m->server.stop();
    m->thread.join();
}

std::string LocalServer::base() const { return "http://" + hostPort() + "/"; }
std::string LocalServer::hostPort() const { return "127.0.0.1:" + std::to_string(m->port); }

void LocalServer::reply(const std::string& path, int status, std::string body) {
    std::lock_guard lock(m->mutex);
    // Assignment replaces an earlier route for the same path, so a test can change an answer
    // midway. Status and body are captured by value because the handler outlives this call.
    m->routes[path] = [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/octet-stream");
    };
}

void LocalServer::redirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(m->mutex);
    m->routes[path] = [location](const httplib::Request&, httplib::Response& res) { res.set_redirect(location); };
}

void LocalServer::slow(const std::string& path, double seconds) {
    std::lock_guard lock(m->mutex);
    m->routes[path] = [this, seconds](const httplib::Request&, httplib::Response& res) {
        // Sleeping in 10 ms slices lets shutdown interrupt the wait; half a second takes about 50
        // slices.
        for (double waited = 0; waited < seconds && !m->stopping; waited += 0.01) pause(0.01);
        res.set_content("late", "text/plain");
    };
}

void LocalServer::endless(const std::string& path, std::size_t bytes) {
    std::lock_guard lock(m->mutex);
    m->routes[path] = [bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(bytes, "application/octet-stream", [](std::size_t, std::size_t length, httplib::DataSink& sink) {
            static const std::string piece(64 * 1024, 'z');
            // The library calls back with the length still owed until the declared size is sent.
            // For 150000 bytes the pieces are 65536, 65536 and 18928, the minimum trimming the
            // last one.
            return sink.write(piece.data(), std::min(length, piece.size()));
        });
    };
}

void LocalServer::drip(const std::string& path) {
    std::lock_guard lock(m->mutex);
    m->routes[path] = [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
            pause(0.05);
            // Returning false ends the stream, which happens on shutdown, when the client has gone
            // or when a write fails. The body has no regular end of its own.
            return !m->stopping && sink.is_writable() && sink.write("x", 1);
        });
    };
}

int LocalServer::requests() const {
    std::lock_guard lock(m->mutex);
    return static_cast<int>(m->paths.size());
}

std::vector<std::string> LocalServer::paths() const {
    std::lock_guard lock(m->mutex);
    return m->paths;
}

std::string LocalServer::lastTarget() const {
    std::lock_guard lock(m->mutex);
    return m->lastTarget;
}

std::string LocalServer::lastParam(const std::string& key) const {
    std::lock_guard lock(m->mutex);
    auto it = m->lastParams.find(key);
    // A missing parameter and one sent with an empty value both give an empty string.
    return it == m->lastParams.end() ? std::string() : it->second;
}

bool stepUntil(WorldTest& t, const std::function<bool()>& done, int frames) {
    // Game time runs about four times as fast as the wall clock here, so that
    // replies from the local server arrive well within the client's own limits
    // even on a loaded machine.
    for (int i = 0; i < frames && !done(); ++i) {
        // The condition is tested before each step, so nothing runs if it already holds. With the
        // default 3000 frames the sleeps alone allow at least 12 s of real time.
        t.step();
        pause(0.004);
    }
    // Asked once more so that a condition met by the very last step still counts; done() must
    // therefore tolerate repeated calls.
    return done();
}

std::string pngOf(int width, int height) {
    engine::Texture texture;
    texture.width = width;
    texture.height = height;
    texture.pixels.assign(static_cast<std::size_t>(width * height), engine::Color{0.2f, 0.6f, 1.0f, 1.0f});
    std::string error;
    return engine::encodePng(texture, error);
}

// Lets a test declare huge dimensions without allocating the pixels. The literals holding zero
// bytes are given explicit lengths, as they would otherwise be cut at the first zero.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
    auto crc32 = [](const std::string& bytes) {
        std::uint32_t c = 0xffffffffu;
        for (const char ch : bytes) {
            // The cast stops bytes from 0x80 up being sign-extended, which would disturb the upper
            // 24 bits of the checksum.
            c ^= static_cast<unsigned char>(ch);
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied only when a one is shifted out.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    // PNG stores integers with the high byte first: 4097 becomes 00 00 10 01.
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // The argument must start with the four-letter chunk type. The length field leaves the type
    // out but the checksum covers it: IHDR passes 17 bytes and declares 13, IEND passes 4 and
    // declares 0.
    auto chunk = [&](const std::string& typeAndData) {
        return be32(static_cast<std::uint32_t>(typeAndData.size() - 4)) + typeAndData + be32(crc32(typeAndData));
    };
    // 8-bit RGBA, no interlace; a token of pixel data, as a decoder reads the header up to it.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
           chunk(std::string("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12)) + chunk("IEND");
}

}  // namespace tests
