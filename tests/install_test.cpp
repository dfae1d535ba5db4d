// The installed game: `cmake --install` into a fresh prefix gives a game that
// finds its data under the prefix and plays a level, with nothing of the
// source or build tree in reach.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support.h"

TEST(Install, TheInstalledGamePlaysALevelFromItsPrefix) {
    namespace fs = std::filesystem;
    const std::string prefix = tests::tempDir();
    const auto install = tests::runCommand("cmake --install " + std::string(GAME_BUILD_DIR) + " --prefix " + prefix + " 2>&1");
    ASSERT_EQ(install.exitCode, 0) << install.output;

    const fs::path data = fs::path(prefix) / "share/bottle-shooter/data";
    EXPECT_TRUE(fs::is_regular_file(data / "scenes/build.json"));
    EXPECT_FALSE(fs::is_symlink(data));
    EXPECT_TRUE(fs::is_regular_file(data / "audio/click.wav")) << "generated assets are installed too";
    EXPECT_TRUE(fs::is_regular_file(fs::path(prefix) / "share/applications/bottle-shooter.desktop"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(prefix) / "share/icons/hicolor/scalable/apps/bottle-shooter.svg"));
    // What a Debian package must carry: a machine-readable copyright file and a compressed changelog.
    const fs::path doc = fs::path(prefix) / "share/doc/bottle-shooter";
    std::ifstream copyright(doc / "copyright");
    std::string format;
    std::getline(copyright, format);
    EXPECT_EQ(format, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    const auto changelog = tests::runCommand("gzip -dc " + (doc / "changelog.gz").string() + " | head -1");
    EXPECT_EQ(changelog.output.rfind("bottle-shooter (0.1.0) unstable;", 0), 0u) << changelog.output;

    const std::string dir = tests::tempDir();
    const auto script = fs::path(dir) / "script.txt";
    std::ofstream(script) << R"(set prefs levelSelected int 1
frames 1
expect log scene loaded: MainGame
set field Levels/Level1/Targets/#0 destruction Hit true
until scene LevelComplete 15
)";
    // Run from an unrelated folder, so that no relative path can reach the source tree.
    const auto run = tests::runCommand("cd / && " + prefix + "/games/bottle-shooter --headless --scene MainGame --data-dir " + dir +
                                       " --log " + dir + "/game.log --script " + script.string() + " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}
