// The settings file and its overrides for one run, and what a shipped run
// sends over the network: nothing but local traffic.

#include <fstream>
#include <sstream>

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

TEST(Settings, AShippedRunConnectsToNothingButLocalSockets) {
    if (tests::runCommand("command -v strace").exitCode != 0) GTEST_SKIP() << "strace is not installed";
    const std::string dir = tests::tempDir();
    std::ofstream(dir + "/script.txt") << "wait 12\nquit\n";
    for (const char* scene : {"MainMenu", "MainGame", "LevelComplete"}) {
        SCOPED_TRACE(scene);
        const std::string trace = dir + "/" + scene + ".trace";
        const auto run = tests::runCommand("strace -f -qq -e trace=network -o " + trace + " " + GAME_EXECUTABLE +
                                           " --headless --data-dir " + dir + " --log " + trace + ".log --scene " + scene +
                                           " --script " + dir + "/script.txt 2>&1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::ifstream in(trace);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("connect(") == std::string::npos && line.find("sendto(") == std::string::npos) continue;
            const bool local = line.find("AF_UNIX") != std::string::npos || line.find("127.0.0.1") != std::string::npos ||
                               line.find("::1") != std::string::npos;
            EXPECT_TRUE(local) << line;
        }
    }
}
