#pragma once
// Web access for the game: GET requests that yield text or an image, a
// reachability check, and opening a URL with the system's handler.
//
// Each request runs on a worker thread of its own; the game never sees the
// thread. Game code starts a request and awaits it in a timed routine:
//
//   auto request = web(world()).get(url);
//   while (!request->done()) co_await nextFrame();
//
// Only http and https are fetched, redirects included; proxies from the
// environment are ignored, so a request goes exactly where its URL says.

#include <atomic>
#include <functional>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/image/image.h"
#include "engine/scene/world.h"

namespace engine {

struct WebOptions {
    double connectTimeout = 5;          // seconds to establish a connection
    double totalTimeout = 15;           // seconds for the whole transfer, redirects included
    std::size_t maxBodyBytes = 1 << 20; // a longer body fails the request
    int maxRedirects = 3;
    ImageLimits imageLimits = ImageLimits::icon();  // images fetched are icons
};

/// One GET request. Written by its worker; read on the main thread once done().
class WebRequest {
public:
    enum class Kind { Text, Image };

    const std::string& url() const { return m_url; }
    Kind kind() const { return m_kind; }
    bool done() const { return m_done.load(std::memory_order_acquire); }
    /// After done(): empty on success, else what went wrong.
    const std::string& error() const { return m_error; }
    /// After done(): the body (text requests, and image requests as received).
    const std::string& text() const { return m_body; }
    /// After done(): the decoded image of a successful image request, else nullptr.
    const std::shared_ptr<Texture>& texture() const { return m_texture; }
    /// After done(): the HTTP status, 0 when no reply came.
    long status() const { return m_status; }

private:
    friend class Web;
    std::string m_url;
    Kind m_kind = Kind::Text;
    std::atomic<bool> m_done{false};
    std::string m_error;
    std::string m_body;
    std::shared_ptr<Texture> m_texture;
    long m_status = 0;
};

/// Whether a TCP connection to a host and port could be made.
class Reachability {
public:
    bool done() const { return m_done.load(std::memory_order_acquire); }
    /// After done(): true when the connection was accepted.
    bool reached() const { return m_reached; }

private:
    friend class Web;
    std::atomic<bool> m_done{false};
    bool m_reached = false;
};

/// Opens URLs with whatever handles them on this system.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    /// Whether something here opens links of this scheme ("http", "market").
    virtual bool hasHandler(const std::string& scheme) = 0;
    virtual void open(const std::string& url) = 0;
};

/// Spawns xdg-open with the URL as its one argument, never through a shell.
class SystemUrlOpener : public UrlOpener {
public:
    ~SystemUrlOpener() override;
    bool hasHandler(const std::string& scheme) override;
    void open(const std::string& url) override;

private:
    void reap();
    std::vector<int> m_children;
    std::vector<std::pair<std::string, bool>> m_known;
};

/// Opens nothing and logs each URL: for runs with no one at the screen.
class LoggingUrlOpener : public UrlOpener {
public:
    bool hasHandler(const std::string& scheme) override { return scheme == "http" || scheme == "https"; }
    void open(const std::string& url) override;
};

/// Records what would have been opened; handles the schemes in `schemes`.
class RecordingUrlOpener : public UrlOpener {
public:
    std::vector<std::string> opened;
    std::set<std::string> schemes{"http", "https"};
    bool hasHandler(const std::string& scheme) override { return schemes.count(scheme) != 0; }
    void open(const std::string& url) override { opened.push_back(url); }
};

/// The scheme of url in lower case ("https"), or "" when it has none.
std::string urlScheme(const std::string& url);
/// True when url holds no white space or control character, so that it
/// passes to a handler as one unambiguous argument.
bool plainUrl(const std::string& url);
/// True for a plain http or https URL: the only kind the game fetches.
bool fetchableUrl(const std::string& url);
/// Percent-encodes everything but letters, digits and "-._~".
std::string percentEncode(const std::string& text);

class Web : public System {
public:
    explicit Web(WebOptions options = {});
    /// Stops every transfer still running and waits for its worker.
    ~Web() override;
    Web(const Web&) = delete;
    Web& operator=(const Web&) = delete;

    /// Starts a GET request of url; shared with its worker until it finishes.
    std::shared_ptr<WebRequest> get(const std::string& url, WebRequest::Kind kind = WebRequest::Kind::Text);
    /// Starts a TCP connect to "HOST:PORT" (numeric address; IPv6 as "[ADDR]:PORT").
    /// A target that is not of that form is never reached, with a log line.
    std::shared_ptr<Reachability> reach(const std::string& target, double timeoutSeconds);

    WebOptions& options() { return m_options; }
    /// Requests and reachability checks started so far.
    int started() const { return m_started; }
    /// The URL handler; a LoggingUrlOpener until the runtime or a test sets another.
    UrlOpener& opener() { return *m_opener; }
    void setOpener(std::unique_ptr<UrlOpener> opener) { m_opener = std::move(opener); }

    void update(World&) override { joinFinished(); }

private:
    /// A new request for url, counted as started; one that is already done,
    /// with an error and not counted, when url is not one the game fetches.
    std::shared_ptr<WebRequest> begin(const std::string& url, WebRequest::Kind kind);
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void launch(std::function<void()> work);
    void joinFinished();

    WebOptions m_options;
    std::unique_ptr<UrlOpener> m_opener;
    std::shared_ptr<std::atomic<bool>> m_stopping;
    std::vector<Worker> m_workers;
    int m_started = 0;
};

/// The world's web access, made on first use. Owned by the world.
Web& web(World& world);

}  // namespace engine
