// The settings file and its overrides for one run, and what a shipped run
// sends over the network: nothing but local traffic.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/settings/settings.h"
#include "tests/support.h"

using namespace engine;

TEST(Settings, OverridesTakeOnlyKnownKeys) {
    std::string error;
    auto s = Settings::parse(R"({ "ads": "off", "appKey": "" })", "t.json", error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->applyOverride("ads=test", error));
    EXPECT_TRUE(s->applyOverride("appKey=a=b", error));
    EXPECT_EQ(s->get("ads"), "test");
    EXPECT_EQ(s->get("appKey"), "a=b");
    EXPECT_FALSE(s->applyOverride("adz=test", error));
    EXPECT_NE(error.find("unknown setting \"adz\""), std::string::npos) << error;
    EXPECT_FALSE(s->applyOverride("novalue", error));
    EXPECT_EQ(s->get("adz"), "");
    for (const char* bad : {"[]", "{ \"ads\": 1 }", "{ broken"}) {
        EXPECT_FALSE(Settings::parse(bad, "bad.json", error)) << bad;
        EXPECT_NE(error.find("bad.json"), std::string::npos);
    }
}

TEST(Settings, TheShippedFileIsQuiet) {
    std::string error;
    auto s = Settings::load(std::string(GAME_SOURCE_DATA_DIR) + "/settings.json", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->get("ads"), "off");
    for (const char* key : {"appKey", "publisherPage", "privacyPolicy", "storeWebPage", "packageId", "productName"})
        EXPECT_TRUE(s->has(key)) << key;
    for (const char* server : {"promotionServer", "dataServer", "pingTarget"}) {
        EXPECT_TRUE(s->has(server)) << server;
        EXPECT_EQ(s->get(server), "") << server;
    }
}

TEST(Settings, TheCommandLineRefusesAnUnknownKey) {
    const auto bad = tests::runGame("--setting promotionServr=http://127.0.0.1:1/", "quit\n");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("unknown setting \"promotionServr\""), std::string::npos) << bad.output;
    const auto good = tests::runGame("--setting ads=test --setting pingTarget=127.0.0.1:9", "frames 2\nquit\n");
    EXPECT_EQ(good.exitCode, 0) << good.output;
}

namespace {

/// The sockets a traced run of the game asked to reach, one strace line each.
std::vector<std::string> connections(const std::string& dir, const std::string& name, const std::string& args,
                                     const std::string& script) {
    const std::string trace = dir + "/" + name + ".trace";
    std::ofstream(dir + "/" + name + ".txt") << script;
    // LeakSanitizer cannot run under ptrace; the traced child goes without it.
    const auto run = tests::runCommand("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=connect,sendto,sendmsg -o " + trace + " " +
                                       GAME_EXECUTABLE + " --headless --data-dir " + dir + "/store --log " + trace +
                                       ".log " + args + " --script " + dir + "/" + name + ".txt 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> out;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find("sa_family=") != std::string::npos) out.push_back(line);
    return out;
}

bool local(const std::string& line) {
    return line.find("AF_UNIX") != std::string::npos || line.find("inet_addr(\"127.0.0.1\")") != std::string::npos ||
           line.find("\"::1\"") != std::string::npos;
}

}  // namespace

TEST(Settings, AShippedRunConnectsToNothingButLocalSockets) {
    if (tests::runCommand("command -v strace").exitCode != 0) GTEST_SKIP() << "strace is not installed";
    const std::string dir = tests::tempDir();
    // Through the menus into a level and out again, past the promotion client's 10 s.
    const auto shipped = connections(dir, "shipped", "--scene MainMenu", R"(
wait 11
click Canvas/MainMenu/Play
frames 3
click Canvas/SelectLevel/Grid/Level1
until scene MainGame 10
frames 60
click LevelMenu/PauseButton
frames 3
click LevelMenu/PausePanel/Card/MainMenu
until scene MainMenu 3
)");
    for (const std::string& line : shipped) EXPECT_TRUE(local(line)) << line;
    // The same trace does see a connection when a server is set: the check above can fail.
    const auto configured = connections(dir, "configured", "--scene MainMenu --setting pingTarget=127.0.0.1:9 "
                                        "--setting promotionServer=http://127.0.0.1:9/", "wait 1\n");
    ASSERT_FALSE(configured.empty());
    for (const std::string& line : configured) EXPECT_TRUE(local(line)) << line;
}
