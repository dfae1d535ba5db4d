// The engine's layer check against its own module table: a tree of engine
// files with one include each, which the check must pass or refuse naming
// the file, the include and the module it does not sit on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support.h"

namespace {

struct IncludeCase {
    const char* name;
    const char* file;  // under engine/
    const char* line;
    bool allowed;
    const char* refusal;  // what the check says when it is not
};

class LayerCheck : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(LayerCheck, PassesIncludesDownTheOrderAndNamesEveryOther) {
    const IncludeCase& c = GetParam();
    const std::filesystem::path root = tests::tempDir();
    const std::filesystem::path file = root / "engine" / c.file;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "#pragma once\n" << c.line << "\n";
    const std::string stamp = (root / "checked").string();

    const tests::RunResult r = tests::runCommand(std::string(CMAKE_EXECUTABLE) + " -DTABLE=" + GAME_BUILD_DIR +
                                                 "/engine/layers.cmake -DSOURCE=" + (root / "engine").string() +
                                                 " -DSTAMP=" + stamp + " -P " + LAYER_CHECK_SCRIPT + " 2>&1");
    if (c.allowed) {
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(std::filesystem::exists(stamp));
    } else {
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_FALSE(std::filesystem::exists(stamp));
        std::string flat = r.output;  // CMake wraps its messages
        for (std::size_t at; (at = flat.find("\n  ")) != std::string::npos;) flat.replace(at, 3, " ");
        EXPECT_NE(flat.find(c.refusal), std::string::npos) << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayerCheck,
    ::testing::Values(
        IncludeCase{"OwnModule", "scene/world.cpp", "#include \"engine/scene/path.h\"", true, ""},
        IncludeCase{"OneBelow", "ui/ui.h", "#include \"engine/scene/world.h\"", true, ""},
        IncludeCase{"ManyBelow", "runtime/runtime.cpp", "#include \"engine/core/core.h\"", true, ""},
        IncludeCase{"CoreOnTheWorld", "core/core.h", "#include \"engine/scene/world.h\"", false,
                    "engine/core/core.h includes engine/scene/world.h, but core does not sit on scene: it may "
                    "include only its own headers"},
        IncludeCase{"RegistryOnTheScene", "registry/registry.cpp", "#include \"engine/scene/object.h\"", false,
                    "engine/registry/registry.cpp includes engine/scene/object.h, but registry does not sit on scene"},
        IncludeCase{"WorldOnTheUi", "scene/world.cpp", "#include \"engine/ui/ui.h\"", false,
                    "engine/scene/world.cpp includes engine/ui/ui.h, but scene does not sit on ui"},
        IncludeCase{"Sideways", "physics/physics.h", "  #  include <engine/audio/audio.h>", false,
                    "engine/physics/physics.h includes engine/audio/audio.h, but physics does not sit on audio"}),
    [](const ::testing::TestParamInfo<IncludeCase>& p) { return std::string(p.param.name); });

}  // namespace
