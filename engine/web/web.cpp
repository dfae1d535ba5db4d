/*
 * Fetches web addresses, tests whether a host accepts connections and hands URLs to the desktop.
 * Each accepted fetch or test runs on its own thread and fills a result object shared with the
 * caller; the thread writes the result first and sets m_done last, so nothing but m_done may be
 * read before it is true. All threads watch one stop flag, which the destructor sets before it
 * joins them. The string helpers decide which URLs get as far as a thread or a child process.
 */
#include "engine/web/web.h"

// The browser build has its own requests and URL handler (web_browser.cpp);
// the helpers outside these blocks are shared.
#ifndef __EMSCRIPTEN__
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#ifndef __EMSCRIPTEN__
#include "engine/web/curl_library.h"
#endif

#include "engine/log/log.h"

// Declared outside the namespace so that it names the C library's variable; spawn passes it on,
// giving children this process's environment.
extern char** environ;

namespace engine {

namespace {

#ifndef __EMSCRIPTEN__
// What curl's callbacks share during one fetch. It lives on the worker's stack and owns nothing:
// body and stopping point into objects that the worker's lambda keeps alive.
struct Transfer {
    std::string* body;
    std::size_t limit;
    const std::atomic<bool>* stopping;
    bool tooLarge = false;
};

// Curl takes any return value other than the size it offered as a failure. The limit is tested
// before appending, so body never exceeds it: with a limit of 10 and 8 bytes held, 2 more are
// taken but 3 are refused.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->body->size() + n > t->limit) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->body->append(data, n);
    return n;
}

// A non-zero return makes curl abort the transfer, which is how a fetch in progress notices that
// the Web is being destroyed.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

// Parses "A.B.C.D:PORT" or "[V6]:PORT" without any name lookup.
bool parseTarget(const std::string& target, sockaddr_storage& out, socklen_t& length) {
    std::string host;
    std::string port;
    // Brackets keep the colons of a V6 address apart from the one before the port. In "[::1]:80"
    // the bracket closes at index 4, so host is the 3 characters from 1, "::1", and port starts at
    // 6, "80".
    if (!target.empty() && target.front() == '[') {
        const auto close = target.find(']');
        if (close == std::string::npos || close + 1 >= target.size() || target[close + 1] != ':') return false;
        host = target.substr(1, close - 1);
        port = target.substr(close + 2);
    } else {
        // The last colon is the separator, so whatever precedes it, further colons included, is
        // left for inet_pton to judge.
        const auto colon = target.rfind(':');
        if (colon == std::string::npos) return false;
        host = target.substr(0, colon);
        port = target.substr(colon + 1);
    }
    // At most five characters, all digits, means that std::stoi below can neither throw nor
    // overflow; 99999 still reaches the range check and fails there.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    const int number = std::stoi(port);
    if (number < 1 || number > 65535) return false;
    std::memset(&out, 0, sizeof out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    // Both pointers view the same storage. The family is set only after the text has parsed as
    // that kind of address, and length tells connect how much of the storage counts.
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(number));
        length = sizeof(sockaddr_in);
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(number));
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Starts a non-blocking connect and waits for its outcome in short steps. No data is sent: the
// socket is closed either way and only the answer is kept.
bool connectWithin(const sockaddr_storage& address, socklen_t length, double timeoutSeconds, const std::atomic<bool>& stopping) {
    const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool reached = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        reached = true;
    } else if (errno == EINPROGRESS) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        // With a timeout of zero or less the loop never runs, and only a connection made at once
        // counts as reached.
        while (!stopping.load() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLOUT, 0};
            // Waiting 50 ms at a time lets a stop request be seen soon, and may overrun the
            // deadline by about as much. A timeout or an interrupted poll just goes round again.
            if (poll(&p, 1, 50) > 0) {
                int error = 0;
                socklen_t size = sizeof error;
                // A socket also becomes ready when its connection fails, so readiness proves
                // nothing by itself; SO_ERROR is 0 only if the connection was made.
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                reached = error == 0;
                break;
            }
        }
    }
    close(fd);
    return reached;
}

// Runs argv without a shell; returns the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 loses the close-on-exec flag, so the child keeps its standard output
    // while the pipe's own descriptors close in it.
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // argv borrows the strings of args, which must outlive the call below; the null entry marks
    // the end of the list.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The p variant looks the program up in PATH. Arguments go over as separate strings, so
    // characters special to a shell have no effect.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

#endif

}  // namespace

std::string urlScheme(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

bool plainUrl(const std::string& url) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and be
    // rejected as control characters. An empty string passes, so callers check the scheme too.
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

bool fetchableUrl(const std::string& url) {
    const std::string scheme = urlScheme(url);
    return (scheme == "http" || scheme == "https") && plainUrl(url);
}

// Makes the request object and screens its URL. A refused one comes back already done, with its
// error set and without counting as started, so the caller must test done() before going on.
std::shared_ptr<WebRequest> Web::begin(const std::string& url, WebRequest::Kind kind) {
    auto request = std::make_shared<WebRequest>();
    request->m_url = url;
    request->m_kind = kind;
    if (!fetchableUrl(url)) {
        request->m_error = "refused: only plain http and https addresses are fetched";
        // The release order publishes the error written above to a thread that sees the flag with
        // acquire order.
        request->m_done.store(true, std::memory_order_release);
        return request;
    }
    ++m_started;
    return request;
}

// Works byte by byte, so a space becomes "%20" and a two-byte UTF-8 letter such as C3 A9 becomes
// "%C3%A9".
std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            // The high four bits pick the first digit and the low four the second: 0x2F gives 2
            // and 15, hence "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// URL handlers

#ifndef __EMSCRIPTEN__
SystemUrlOpener::~SystemUrlOpener() { reap(); }

void SystemUrlOpener::reap() {
    // With WNOHANG, waitpid returns 0 only while the child still runs. An exited child is
    // collected here and forgotten, as is one that can no longer be waited for; without this,
    // finished children would stay behind as zombies.
    std::erase_if(m_children, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool SystemUrlOpener::hasHandler(const std::string& scheme) {
    if (scheme == "http" || scheme == "https") return true;
    // Accepts only a well-formed scheme already in lower case: "Tel" comes back from urlScheme as
    // "tel", differs, and is turned down before any process starts.
    if (scheme.empty() || urlScheme(scheme + ":") != scheme) return false;
    for (const auto& [known, handled] : m_known)
        if (known == scheme) return handled;
    // xdg-mime names the desktop's handler of the scheme, or prints nothing.
    int pipeFds[2];
    bool handled = false;
    if (pipe2(pipeFds, O_CLOEXEC) == 0) {
        const pid_t pid = spawn({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme}, pipeFds[1]);
        // The parent's copy of the write end must be closed first, or read would never report the
        // end of the output.
        close(pipeFds[1]);
        char buffer[256];
        std::string answer;
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0 && answer.size() < 4096;) answer.append(buffer, n);
        // Closed before the wait, so that a child with more to print than was read cannot block on
        // a full pipe while this process waits for it.
        close(pipeFds[0]);
        if (pid > 0) waitpid(pid, nullptr, 0);
        handled = std::any_of(answer.begin(), answer.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
    }
    // Failures are remembered as well, so each scheme is asked about at most once per opener; a
    // handler installed later goes unnoticed.
    m_known.emplace_back(scheme, handled);
    return handled;
}

void SystemUrlOpener::open(const std::string& url) {
    reap();
    // A scheme has to begin with a letter, so a URL that passes cannot start with a dash and be
    // read by xdg-open as an option.
    if (urlScheme(url).empty() || !plainUrl(url)) {
        log::warning("not opening \"" + url + "\": not a plain URL");
        return;
    }
    const pid_t pid = spawn({"xdg-open", url}, -1);
    if (pid < 0) log::warning("cannot open " + url + ": xdg-open did not start");
    else m_children.push_back(pid);
}

#endif

void LoggingUrlOpener::open(const std::string& url) { log::info("open URL (no browser in this run): " + url); }

// ---------------------------------------------------------------------------
// Requests

#ifndef __EMSCRIPTEN__
Web::Web(WebOptions options)
    : m_options(options), m_opener(std::make_unique<LoggingUrlOpener>()), m_stopping(std::make_shared<std::atomic<bool>>(false)) {}

// The flag goes up before the first join, so all workers wind down at the same time instead of one
// after another. Destroying a std::thread that was not joined would end the program.
Web::~Web() {
    m_stopping->store(true);
    for (Worker& w : m_workers) w.thread.join();
}

void Web::launch(std::function<void()> work) {
    // Held by both the worker entry and the thread, so its address stays valid when m_workers
    // grows and moves its entries.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back({std::thread([work = std::move(work), finished] {
                             work();
                             finished->store(true);
                         }),
                         finished});
}

// Joins only threads whose work has returned, so the caller hardly waits; those still running are
// kept.
void Web::joinFinished() {
    std::erase_if(m_workers, [](Worker& w) {
        if (!w.finished->load()) return false;
        w.thread.join();
        return true;
    });
}

std::shared_ptr<WebRequest> Web::get(const std::string& url, WebRequest::Kind kind) {
    auto request = begin(url, kind);
    if (request->done()) return request;
    // Loaded here, before the request's thread starts: its set-up is not safe beside other threads.
    const CurlLibrary* library = curlLibrary(request->m_error);
    if (!library) {
        request->m_done.store(true, std::memory_order_release);
        return request;
    }
    // The lambda owns a share of the request and of the stop flag and copies the options, so the
    // caller may drop the request while it is being fetched.
    launch([request, library, options = m_options, stopping = m_stopping] {
        Transfer transfer{&request->m_body, options.maxBodyBytes, stopping.get()};
        CURL* curl = library->easy_init();
        char message[CURL_ERROR_SIZE] = "";
        library->easy_setopt(curl, CURLOPT_URL, request->m_url.c_str());
        library->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects have a list of their own; with it, a reply cannot lead the fetch on to another
        // kind of address, such as a local file.
        library->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        library->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        library->easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
        library->easy_setopt(curl, CURLOPT_PROXY, "");
        // Keeps curl from using signals for its timeouts, which does not work with several
        // threads.
        library->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Options hold seconds and curl takes whole milliseconds: 2.5 becomes 2500.
        library->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout * 1000));
        library->easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout * 1000));
        library->easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
        library->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        library->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        library->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        // Curl calls onProgress only when its progress meter is not switched off.
        library->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        library->easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
        const CURLcode rc = library->easy_perform(curl);
        // Must precede easy_cleanup, which frees the handle that the status is read from.
        library->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &request->m_status);
        library->easy_cleanup(curl);
        // Tested before rc, because refusing data also makes curl fail, and its general write
        // error would hide the real cause.
        if (transfer.tooLarge) {
            request->m_error = "reply larger than " + std::to_string(options.maxBodyBytes) + " bytes refused";
            request->m_body.clear();
        } else if (rc != CURLE_OK) {
            request->m_error = *message ? message : library->easy_strerror(rc);
            request->m_body.clear();
        } else if (request->m_status >= 400) {
            request->m_error = "HTTP " + std::to_string(request->m_status);
        } else if (request->m_kind == WebRequest::Kind::Image) {
            std::string why;
            // Decoding happens on this worker, so the caller's thread does not pay for it.
            request->m_texture = decodePng(request->m_body, why, options.imageLimits);
            if (!request->m_texture) request->m_error = why;
        }
        request->m_done.store(true, std::memory_order_release);
    });
    return request;
}

// Shares launch and the stop flag with get, but needs no libcurl. A target that does not parse
// starts no thread, is not counted, and returns a check that is already done.
std::shared_ptr<Reachability> Web::reach(const std::string& target, double timeoutSeconds) {
    auto check = std::make_shared<Reachability>();
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!parseTarget(target, address, length)) {
        log::warning("reachability target \"" + target + "\" is not a numeric HOST:PORT; treated as unreachable");
        check->m_done.store(true, std::memory_order_release);
        return check;
    }
    ++m_started;
    launch([check, address, length, timeoutSeconds, stopping = m_stopping] {
        check->m_reached = connectWithin(address, length, timeoutSeconds, *stopping);
        check->m_done.store(true, std::memory_order_release);
    });
    return check;
}

#endif

// Finds the world's Web or creates it on first use; the world owns it from then on.
Web& web(World& world) {
    if (auto* w = world.system<Web>()) return *w;
    auto made = std::make_unique<Web>();
    // Taken before the move, which empties made; the object itself stays where it is, so the
    // reference remains good.
    Web& out = *made;
    world.addSystem(std::move(made));
    return out;
}

}  // namespace engine
