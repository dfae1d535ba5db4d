// The layer check of engine/ and game/ against their own tables: a tree with
// one file and one include, which the check must pass, or refuse naming the
// file, the line, the include and what the file's folder may include.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support.h"

namespace {

// One file with one include, and what the check must say of it.
struct IncludeCase {
    const char* name;
    // Also selects the table: engine reads engine/engine_layers.txt in the build directory.
    const char* prefix;  // the layered folder: engine or game
    const char* file;    // under it
    const char* line;    // the file's second line
    // Searched for within the output, so it may be just the beginning of the message, as in the
    // Sideways case.
    const char* refusal;  // empty when the include is allowed
};

class LayerCheck : public ::testing::TestWithParam<IncludeCase> {};

// Runs the check as a process of its own on a tree made for the case, then judges it by exit code,
// stamp file and message together.
TEST_P(LayerCheck, PassesIncludesDownTheOrderAndNamesEveryOther) {
    const IncludeCase& c = GetParam();
    const std::filesystem::path root = tests::tempDir();
    const std::filesystem::path file = root / c.prefix / c.file;
    // An ofstream creates no folders; without this the file would not be written and the check
    // would find nothing to refuse.
    std::filesystem::create_directories(file.parent_path());
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // check starts.
    std::ofstream(file) << "#pragma once\n" << c.line << "\n";
    // Lies beside the layered folder, not in it.
    const std::string stamp = (root / "checked").string();
    // The table from the build, not a copy kept for the test: a change to the layers can change
    // the folder lists expected below.
    const std::string table = std::string(GAME_BUILD_DIR) + "/" + c.prefix + "/" + c.prefix + "_layers.txt";

    // CMake needs the -D definitions ahead of -P for the script to see them. Joining stderr to
    // stdout puts the refusal text into r.output.
    const tests::RunResult r = tests::runCommand(std::string(CMAKE_EXECUTABLE) + " -DROOT=" + root.string() +
                                                 " -DPREFIX=" + c.prefix + " -DTABLE=" + table + " -DSTAMP=" + stamp +
                                                 " -P " + LAYER_CHECK_SCRIPT + " 2>&1");
    if (std::string(c.refusal).empty()) {
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(std::filesystem::exists(stamp));
    } else {
        EXPECT_NE(r.exitCode, 0) << r.output;
        // A stamp left by a refused run would mark the tree as checked.
        EXPECT_FALSE(std::filesystem::exists(stamp));
        // Where the expected text ends in a newline, it also proves that the list of allowed
        // folders stops there.
        EXPECT_NE(r.output.find(c.refusal), std::string::npos) << r.output;
    }
}

// The Sideways case has spaces around the # and angle brackets instead of quotes: the include must
// still be recognised, and is reported without its leading spaces. The names become part of the
// test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerCheck,
    ::testing::Values(
        IncludeCase{"OwnModule", "engine", "scene/world.cpp", "#include \"engine/scene/path.h\"", ""},
        IncludeCase{"OneBelow", "engine", "ui/ui.h", "#include \"engine/scene/world.h\"", ""},
        IncludeCase{"ManyBelow", "engine", "runtime/runtime.cpp", "#include \"engine/core/core.h\"", ""},
        IncludeCase{"CoreOnTheWorld", "engine", "core/core.h", "#include \"engine/scene/world.h\"",
                    "engine/core/core.h:2: #include \"engine/scene/world.h\": engine/core may include only its own "
                    "folder\n"},
        IncludeCase{"RegistryOnTheScene", "engine", "registry/registry.cpp", "#include \"engine/scene/object.h\"",
                    "engine/registry/registry.cpp:2: #include \"engine/scene/object.h\": engine/registry may include "
                    "only its own folder, engine/core\n"},
        IncludeCase{"WorldOnTheUi", "engine", "scene/world.cpp", "#include \"engine/ui/ui.h\"",
                    "engine/scene/world.cpp:2: #include \"engine/ui/ui.h\": engine/scene may include only its own "
                    "folder, engine/core, engine/input, engine/log, engine/registry\n"},
        IncludeCase{"Sideways", "engine", "physics/physics.h", "  #  include <engine/audio/audio.h>",
                    "engine/physics/physics.h:2: #  include <engine/audio/audio.h>: engine/physics may include only"},
        IncludeCase{"GameBaseOnTheScreens", "game", "base/progress.h", "#include \"game/shell/boot.h\"",
                    "game/base/progress.h:2: #include \"game/shell/boot.h\": game/base may include only its own "
                    "folder\n"},
        IncludeCase{"GameScreensOnTheLevel", "game", "shell/boot.cpp", "#include \"game/level/level.h\"", ""}),
    [](const ::testing::TestParamInfo<IncludeCase>& p) { return std::string(p.param.name); });

}  // namespace
