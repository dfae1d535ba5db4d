// Web access in a browser page: requests through the page's fetch(), polled
// once a frame on the main thread (a page has no worker threads here), and
// links opened in a new tab. The same limits as on the desktop: http and
// https only, the total time limit, the body cap.

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "engine/log/log.h"
#include "engine/web/web.h"

// The page's side, in web/library_web.js.
extern "C" {
int web_fetch_start(const char* url, double timeoutMs, double maxBytes, int reach);
int web_fetch_done(int id);
int web_fetch_status(int id);
int web_fetch_size(int id);
void web_fetch_copy(int id, unsigned char* out);
void web_fetch_error(int id, char* out, int size);
void web_fetch_forget(int id);
void web_open_url(const char* url);
}

namespace engine {
namespace {

// "A.B.C.D:PORT" or "[V6]:PORT": an address, never a name to look up.
bool numericTarget(const std::string& target) {
    const auto colon = target.rfind(':');
    if (colon == std::string::npos || colon + 1 == target.size() || target.size() - colon > 6) return false;
    if (!std::all_of(target.begin() + static_cast<long>(colon) + 1, target.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::string host = target.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return std::all_of(host.begin() + 1, host.end() - 1, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    return !host.empty() && std::count(host.begin(), host.end(), '.') == 3 &&
           std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// What each Web has under way; the header keeps its worker list for the desktop.
struct Pending {
    int id;
    std::shared_ptr<WebRequest> request;
    std::shared_ptr<Reachability> check;
};
std::map<const Web*, std::vector<Pending>>& pending() {
    static std::map<const Web*, std::vector<Pending>> all;
    return all;
}

}  // namespace

// ---------------------------------------------------------------------------
// URL handlers

SystemUrlOpener::~SystemUrlOpener() = default;

void SystemUrlOpener::reap() {}

bool SystemUrlOpener::hasHandler(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

void SystemUrlOpener::open(const std::string& url) {
    if (!fetchableUrl(url)) {
        log::warning("not opening \"" + url + "\": a page opens only plain http and https links");
        return;
    }
    web_open_url(url.c_str());
}

// ---------------------------------------------------------------------------
// Requests

Web::Web(WebOptions options)
    : m_options(options), m_opener(std::make_unique<LoggingUrlOpener>()), m_stopping(std::make_shared<std::atomic<bool>>(false)) {}

Web::~Web() {
    for (const Pending& p : pending()[this]) web_fetch_forget(p.id);
    pending().erase(this);
}

// Collects the requests the page has finished since the last frame.
void Web::joinFinished() {
    auto found = pending().find(this);
    if (found == pending().end()) return;
    std::erase_if(found->second, [this](Pending& p) {
        if (!web_fetch_done(p.id)) return false;
        const int size = web_fetch_size(p.id);
        char why[256] = "";
        if (size < 0) web_fetch_error(p.id, why, sizeof why);
        if (p.check) {
            p.check->m_reached = size >= 0;
            p.check->m_done.store(true, std::memory_order_release);
        } else {
            WebRequest& r = *p.request;
            r.m_status = web_fetch_status(p.id);
            if (size < 0) {
                r.m_error = why;
            } else {
                r.m_body.resize(static_cast<std::size_t>(size));
                web_fetch_copy(p.id, reinterpret_cast<unsigned char*>(r.m_body.data()));
                if (r.m_status >= 400) {
                    r.m_error = "HTTP " + std::to_string(r.m_status);
                } else if (r.m_kind == WebRequest::Kind::Image) {
                    std::string bad;
                    r.m_texture = decodePng(r.m_body, bad, m_options.imageLimits);
                    if (!r.m_texture) r.m_error = bad;
                }
            }
            r.m_done.store(true, std::memory_order_release);
        }
        web_fetch_forget(p.id);
        return true;
    });
}

std::shared_ptr<WebRequest> Web::get(const std::string& url, WebRequest::Kind kind) {
    auto request = begin(url, kind);
    if (request->done()) return request;
    const int id = web_fetch_start(url.c_str(), m_options.totalTimeout * 1000, static_cast<double>(m_options.maxBodyBytes), 0);
    pending()[this].push_back({id, request, nullptr});
    return request;
}

std::shared_ptr<Reachability> Web::reach(const std::string& target, double timeoutSeconds) {
    auto check = std::make_shared<Reachability>();
    // A page cannot open a socket: a request to the host's web server stands
    // in, and any answer at all means the host was reached.
    if (!numericTarget(target)) {
        log::warning("reachability target \"" + target + "\" is not a numeric HOST:PORT; treated as unreachable");
        check->m_done.store(true, std::memory_order_release);
        return check;
    }
    ++m_started;
    const int id = web_fetch_start(("http://" + target + "/").c_str(), timeoutSeconds * 1000, 0, 1);
    pending()[this].push_back({id, nullptr, check});
    return check;
}

}  // namespace engine
