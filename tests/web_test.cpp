// Web access against a local server: text and images, hostile replies
// refused within bounded memory and time, reachability, and the URL handler
// started without a shell.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/web/web.h"
#include "tests/promotion_support.h"

using namespace engine;

namespace {

// A guard for the test itself: every request here ends on its own long before.
template <class Pending>
bool finished(const Pending& p) {
    // At most 2000 waits of 5 ms, about 10 s, then the caller's ASSERT fails instead of the test
    // hanging. Works for whatever get() and reach() return, since it only asks for done().
    for (int i = 0; i < 2000 && !p->done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return p->done();
}

// Short enough for a quick test, long enough for a loaded machine: a
// connection waiting in a full listen queue is retried after a second.
WebOptions quickOptions() {
    // The total limit of 2.5 s leaves room for one such retry and is still half of the 5 s that
    // the slow reply takes, so that reply must time out.
    WebOptions o;
    o.connectTimeout = 3;
    o.totalTimeout = 2.5;
    return o;
}

// A stalled transfer ends as a timeout, whichever of the two limits it reaches first.
bool saysTimedOut(const std::string& error) {
    // The two limits word their errors differently, so a test that expected one text would depend
    // on which limit came first.
    return error.find("timed out") != std::string::npos || error.find("Timeout was reached") != std::string::npos;
}

}  // namespace

TEST(Web, FetchesTextAndImages) {
    tests::LocalServer server;
    server.reply("/id.txt", 200, "com.other.game\n");
    server.reply("/icon.png", 200, tests::pngOf(5, 3));
    Web web(quickOptions());
    // Both requests are started before either is awaited, so they can be under way together and
    // must not mix up their results.
    auto text = web.get(server.base() + "id.txt");
    auto image = web.get(server.base() + "icon.png", WebRequest::Kind::Image);
    ASSERT_TRUE(finished(text));
    ASSERT_TRUE(finished(image));
    EXPECT_EQ(text->error(), "");
    // The closing line break is kept: the body is passed on as received, and trimming is left to
    // the caller.
    EXPECT_EQ(text->text(), "com.other.game\n");
    EXPECT_EQ(text->status(), 200);
    // An ASSERT, because the next lines dereference the texture. The error text explains a null
    // one.
    ASSERT_NE(image->texture(), nullptr) << image->error();
    EXPECT_EQ(image->texture()->width, 5);
    EXPECT_EQ(image->texture()->height, 3);
    EXPECT_EQ(web.started(), 2);
}

TEST(Web, HostileRepliesAreRefused) {
    tests::LocalServer server;
    // 50 << 20 is 52428800 bytes, fifty times the limit of 1048576, so the transfer has to be cut
    // off while it is still running.
    server.endless("/big", 50u << 20);
    server.drip("/drip");
    // A redirect that leaves HTTP for a local file. The scheme check on the first address does not
    // cover this, as the new address arrives only with the reply.
    server.redirect("/jump", "file:///etc/passwd");
    // 20000 x 20000 is 400 million pixels, or 1.6 GB at four bytes each, while the file itself is
    // small. The declared size must be refused before memory is taken for it.
    server.reply("/huge.png", 200, tests::pngDeclaring(20000, 20000));
    server.reply("/text.png", 200, "not an image");
    server.reply("/gone", 404, "missing");
    server.slow("/slow", 5);
    struct Case {
        const char* path;
        WebRequest::Kind kind;
        const char* error;
    } cases[] = {
        {"big", WebRequest::Kind::Text, "larger than 1048576 bytes"},
        {"drip", WebRequest::Kind::Text, "timed out"},
        {"jump", WebRequest::Kind::Text, "file"},
        {"huge.png", WebRequest::Kind::Image, "PNG refused: 20000 x 20000 pixels"},
        {"text.png", WebRequest::Kind::Image, "not a readable PNG"},
        {"gone", WebRequest::Kind::Text, "HTTP 404"},
        {"slow", WebRequest::Kind::Text, "timed out"},
    };
    Web web(quickOptions());
    std::vector<std::shared_ptr<WebRequest>> requests;
    // All are started first, so the requests that run into the time limit can wait side by side
    // instead of one after another.
    for (const Case& c : cases) requests.push_back(web.get(server.base() + c.path, c.kind));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Case& c = cases[i];
        const auto& request = requests[i];
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(finished(request));
        // Time limits are the one kind of error with two possible texts, so they go through
        // saysTimedOut.
        if (std::string(c.error) == "timed out") EXPECT_TRUE(saysTimedOut(request->error())) << request->error();
        else EXPECT_NE(request->error().find(c.error), std::string::npos) << request->error();
        EXPECT_EQ(request->texture(), nullptr);
        // Holds for failed requests too: the oversized reply may leave a partial body, but no more
        // than the limit.
        EXPECT_LE(request->text().size(), web.options().maxBodyBytes);
    }
    // The redirect must not be turned into a request for the same path on this server either.
    for (const std::string& path : server.paths()) EXPECT_NE(path, "/etc/passwd");
}

TEST(Web, OnlyPlainHttpAddressesAreFetched) {
    Web web;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "http://127.0.0.1/a b", ""}) {
        SCOPED_TRACE(url);
        auto request = web.get(url);
        // No waiting: a refused address is finished when get() returns. The list covers other
        // schemes, a space inside the address and an empty string.
        EXPECT_TRUE(request->done());
        EXPECT_NE(request->error().find("refused"), std::string::npos);
    }
    // Refused requests are not counted as started, which shows that they ended before the network
    // was involved.
    EXPECT_EQ(web.started(), 0);
}

TEST(Web, ReachabilityIsATcpConnect) {
    tests::LocalServer server;
    Web web;
    auto open = web.reach(server.hostPort(), 2);
    ASSERT_TRUE(finished(open));
    EXPECT_TRUE(open->reached());
    // A port that nobody listens on: connect refused at once.
    auto closed = web.reach("127.0.0.1:1", 2);
    ASSERT_TRUE(finished(closed));
    EXPECT_FALSE(closed->reached());
    // A failed connection counts as started too: it did go out to the network, unlike the
    // malformed targets below.
    EXPECT_EQ(web.started(), 2);
    // In turn: empty, a name instead of a numeric address, no port, port 0, a port above 65535,
    // and brackets without a colon before the port.
    for (const char* target : {"", "dns.example:53", "127.0.0.1", "127.0.0.1:0", "127.0.0.1:70000", "[::1]53"}) {
        SCOPED_TRACE(target);
        auto refused = web.reach(target, 2);
        EXPECT_TRUE(refused->done());
        EXPECT_FALSE(refused->reached());
    }
    EXPECT_EQ(web.started(), 2) << "malformed targets never touch the network";
}

// The scheme comes back in lower case so it can be compared directly, and it must begin with a
// letter, so "-x:y" has none. Encoding works on UTF-8 bytes: é becomes the two groups %C3%A9.
// Letters, digits and "-._~" stay as they are.
TEST(Web, UrlTextHelpers) {
    EXPECT_EQ(urlScheme("HTTPS://x"), "https");
    EXPECT_EQ(urlScheme("market://details?id=a"), "market");
    EXPECT_EQ(urlScheme("/no/scheme"), "");
    EXPECT_EQ(urlScheme("-x:y"), "");
    EXPECT_EQ(percentEncode("Linux 6.1 & co=1/é"), "Linux%206.1%20%26%20co%3D1%2F%C3%A9");
    EXPECT_EQ(percentEncode("com.some_game-1~"), "com.some_game-1~");
}

TEST(Web, TheSystemHandlerGetsTheUrlAsOneArgumentWithoutAShell) {
    const std::string dir = tests::tempDir();
    const std::string record = dir + "/args.txt";
    const std::string marker = dir + "/shell-ran";
    auto script = [&](const std::string& name, const std::string& body) {
        std::ofstream(dir + "/" + name) << "#!/bin/sh\n" << body;
        // The scripts are found and started as programs, so they need the execute permission.
        chmod((dir + "/" + name).c_str(), 0755);
    };
    // Writes the argument count and the first argument to a side file, then renames it. The rename
    // makes the record appear complete, so the polling loop below cannot read half of it.
    script("xdg-open", "printf '%s\\n' \"$#\" \"$1\" > " + record + ".part && mv " + record + ".part " + record + "\n");
    // Names a program for the market scheme alone. It prints nothing for https, which hasHandler
    // must still accept.
    script("xdg-mime", "[ \"$3\" = x-scheme-handler/market ] && echo store.desktop\n");
    // Puts the test scripts ahead of the system's own. The change applies to the whole process and
    // is not undone, so it also holds for tests that run later in it.
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);

    SystemUrlOpener opener;
    EXPECT_TRUE(opener.hasHandler("https"));
    EXPECT_TRUE(opener.hasHandler("market"));
    EXPECT_FALSE(opener.hasHandler("itms-apps"));
    // Each command form a shell would expand is in here, with ${IFS} in place of spaces. If a
    // shell saw the text, the marker file would appear and the recorded argument would differ.
    const std::string url = "https://a.example/x?q=$(touch${IFS}" + marker + ");b=`touch${IFS}" + marker + "`|c='d'";
    opener.open(url);
    std::string text;
    // open() does not report when the handler is done, so the record is polled for up to 5 s.
    for (int i = 0; i < 1000 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(record);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    EXPECT_EQ(text, "1\n" + url + "\n");
    // A nonzero result means the marker does not exist, so nothing inside the URL was run.
    EXPECT_NE(access(marker.c_str(), F_OK), 0);

    opener.open("-h");
    opener.open("https://a.example/line\nbreak");
    // Gives a handler started by mistake time to overwrite the record; without the pause the check
    // could look too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream again(record);
    std::string first;
    // The first line read is the argument count; the second read replaces it with the URL, which
    // must still be the earlier one.
    std::getline(again, first);
    std::getline(again, first);
    EXPECT_EQ(first, url) << "option-like and multi-line URLs are never handed over";
}
