// Hostile files and arguments around the game: a FIFO for a data file, an
// endless script, a frame step too short to move time, controls and links that
// are not what they claim, a store that cannot be written, an icon too large
// for a phone and a scene file that says a key twice. Each run gets an error
// naming what is wrong and either exits 2 or keeps playing, and the player's
// saved store comes out of it as it went in.

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "engine/image/image.h"
#include "engine/log/log.h"
#include "engine/settings/settings.h"
#include "game/promotion/cross_promotion.h"
#include "tests/promotion_support.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// One run's folders and command line, as a case's setup leaves them.
struct Scratch {
    std::string data;    // a copy of the game's data, its files links to the originals
    std::string store;   // --data-dir, holding the seeded store unless freshStore
    std::string args;    // more arguments
    std::string script;  // the script's text, or "-" for standard input
    // Shell text that starts the run: given the game's command, returns the
    // command to run (a pipe in front, a mount namespace around it).
    std::function<std::string(const std::string&)> wrap = [](const std::string& c) { return c; };
    // The store is not the seeded one; this folder, if it exists, must stay empty.
    bool freshStore = false;
    // Runs the case in this process instead of the game executable; returns the log.
    std::function<std::string(Scratch&)> inProcess;
};

struct HostileCase {
    std::string what;
    std::function<void(Scratch&)> setup;
    int exitCode;  // of the game's run; ignored in process
    std::vector<std::string> expected;  // each part of the output or log
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

// Every row of the store, in key order.
std::string dump(const std::string& store) {
    sqlite3* db = nullptr;
    std::string out;
    // Immutable: read without the locks and the shared-memory file a reader would add.
    const std::string uri = "file:" + store + "/prefs.db?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT key, kind, quote(value) FROM prefs ORDER BY key", -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            for (int column = 0; column < 3; ++column)
                out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column))) + (column == 2 ? "\n" : " ");
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A store the game made and played in once, with one more key of the player's.
const std::string& seededStore() {
    static const std::string store = [] {
        const std::string dir = tests::tempDir();
        const auto r = tests::runGame("--data-dir " + dir, "wait 1\nset prefs keep string kept\n");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return dir;
    }();
    return store;
}

// Replaces a file of the data copy (a link to the original) by text.
void write(const Scratch& s, const std::string& file, const std::string& text) {
    fs::remove(s.data + "/" + file);
    std::ofstream(s.data + "/" + file) << text;
}

std::string shippedInput() {
    std::ifstream in(std::string(GAME_SOURCE_DATA_DIR) + "/input.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The command run in a user and mount namespace of its own, after setup lines.
std::function<std::string(const std::string&)> inMountNamespace(const std::string& before, const std::string& after = "") {
    return [=](const std::string& command) {
        return "unshare -rm sh -c \"" + before + " && " + command + "; code=\\$?; " + after + " exit \\$code\"";
    };
}

// A promoted game whose icon is too large for a phone, fetched by the
// main-menu scene of the tests' data in this process over the seeded store.
std::string oversizedIcon(Scratch& s) {
    tests::LocalServer server;
    server.reply("/id-android.txt", 200, "com.other.game");
    server.reply("/256-android.png", 200, tests::pngOf(1024, 1024));
    auto prefs = Prefs::open(s.store + "/prefs.db");
    EXPECT_TRUE(prefs);
    WorldSettings settings;
    settings.dataDir = TEST_DATA_DIR;
    settings.prefs = prefs.get();
    World world(settings);
    tests::installSettings(world, R"({ "promotionServer": ")" + server.base() + R"(", "pingTarget": ")" +
                                      server.hostPort() + R"(" })");
    log::clear();
    EXPECT_TRUE(world.loadSceneNow("Promo"));
    const game::CrossPromotion* promotion = game::CrossPromotion::instance();
    if (!promotion) return "no cross-promotion in the scene";
    for (int frame = 0; frame < 3000 && !log::contains("no icon from") && !promotion->imageAvailable; ++frame) {
        world.frame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(promotion->imageAvailable) << "the icon stays hidden";
    EXPECT_TRUE(prefs->save());
    std::string lines;
    for (const std::string& line : log::lines()) lines += line + "\n";
    return lines;
}

std::vector<HostileCase> hostileCases() {
    const std::string longName(200, 'n');
    return {
        {"a FIFO in place of a scene file",
         [](Scratch& s) {
             fs::remove(s.data + "/scenes/MainMenu.json");
             ASSERT_EQ(::mkfifo((s.data + "/scenes/MainMenu.json").c_str(), 0644), 0);
             s.args = "--scene MainMenu";
         },
         2, {"cannot open \"scenes/MainMenu.json\": not a regular file"}},
        {"a script of one endless line",
         [](Scratch& s) {
             s.script = "-";
             s.wrap = [](const std::string& c) { return "head -c 33554432 /dev/zero | " + c; };
         },
         2, {"ERROR line 1: longer than the 65536 bytes a line may have"}},
        {"a script longer than any test",
         [](Scratch& s) {
             for (int i = 0; i < (17 << 20) / 9; ++i) s.script += "frames 0\n";
         },
         2, {"the script goes on past the 16777216 bytes a script may have"}},
        {"a frame step too short to move game time",
         [](Scratch& s) {
             s.args = "--fixed-dt 1e-30";
             s.script = "wait 0.5\n";
         },
         2, {"--fixed-dt takes seconds per frame, from 0.0001 to 1, not 1e-30"}},
        {"an unknown control in the input settings",
         [](Scratch& s) {
             std::string input = shippedInput();
             const std::string binding = R"("Fire1": ["left ctrl", "mouse 0"])";
             ASSERT_NE(input.find(binding), std::string::npos);
             input.replace(input.find(binding), binding.size(), R"("Fire1": ["no such key", "mouse 0"])");
             write(s, "input.json", input);
             s.script = "wait 0.5\nexpect scene Splash\n";
         },
         0, {"input.json\": button \"Fire1\": unknown control \"no such key\""}},
        {"no settings file",
         [](Scratch& s) { fs::remove(s.data + "/settings.json"); },
         2, {"/settings.json: cannot read the game's settings: No such file or directory"}},
        {"a store path too long for the store",
         [longName](Scratch& s) {
             s.store = tests::tempDir();
             s.args = "--data-dir " + s.store + "/" + longName + "/" + longName + "/" + longName;
             s.freshStore = true;
         },
         2, {"prefs: cannot open ", "the path is too long: "}},
        {"a store folder that cannot be written",
         [](Scratch& s) {
             s.wrap = inMountNamespace("mount --bind " + s.store + " " + s.store + " && mount -o remount,bind,ro " + s.store);
         },
         2, {"the folder ", " is not writable (Read-only file system)"}},
        {"a full disk under a new store",
         [](Scratch& s) {
             const std::string disk = tests::tempDir();
             s.store = disk + "/store";
             s.freshStore = true;
             s.wrap = inMountNamespace("mount -t tmpfs -o size=256k tmpfs " + disk + " && mkdir " + s.store +
                                           " && (dd if=/dev/zero of=" + disk + "/filler bs=4k 2>/dev/null; true)",
                                       "echo left: \\$(ls -A " + s.store + ");");
         },
         2, {"the disk is full (", "left:\n"}},
        {"a script link as a page setting",
         [](Scratch& s) { s.args = "--setting 'publisherPage=javascript:alert(1)'"; },
         2, {"setting \"publisherPage\": \"javascript:alert(1)\" is not an http or https address"}},
        {"a local file as a page in the settings file",
         [](Scratch& s) {
             std::ifstream in(std::string(GAME_SOURCE_DATA_DIR) + "/settings.json");
             std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
             const std::string empty = R"("privacyPolicy": "")";
             ASSERT_NE(text.find(empty), std::string::npos);
             text.replace(text.find(empty), empty.size(), R"("privacyPolicy": "file:///etc/passwd")");
             write(s, "settings.json", text);
         },
         2, {"settings.json: setting \"privacyPolicy\": \"file:///etc/passwd\" is not an http or https address"}},
        {"a promoted game's icon too large for a phone",
         [](Scratch& s) { s.inProcess = oversizedIcon; },
         0, {"no icon from http://127.0.0.1:", "PNG refused: 1024 x 1024 pixels, the limit is 512 x 512 pixels"}},
        {"a scene file that says objects twice",
         [](Scratch& s) {
             write(s, "scenes/MainMenu.json", R"({ "objects": [ { "name": "Box" } ], "objects": [] })");
             s.args = "--scene MainMenu";
         },
         2, {"scenes/MainMenu.json: duplicate key \"objects\""}},
        {"an object that says its position twice",
         [](Scratch& s) {
             write(s, "scenes/MainMenu.json", R"({ "objects": [ { "name": "Box", "children": [
               { "name": "Lid", "position": [0, 0, 0], "position": [0, 5, 0] } ] } ] })");
             s.args = "--scene MainMenu";
         },
         2, {"scenes/MainMenu.json: object \"Box/Lid\": duplicate key \"position\""}},
    };
}

bool canMount() {
    static const bool can = tests::runCommand("unshare -rm sh -c 'mount -t tmpfs tmpfs /mnt' 2>&1").exitCode == 0;
    return can;
}

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

}  // namespace

TEST_P(HostileFiles, AreNamedAndLeaveTheStoreAsItWas) {
    const HostileCase& c = GetParam();
    Scratch s;
    const std::string base = tests::tempDir();
    s.data = base + "/data";
    fs::create_directories(s.data);
    s.store = base + "/store";
    // Folders of its own, each file a link to the game's.
    for (const auto& entry : fs::recursive_directory_iterator(GAME_SOURCE_DATA_DIR)) {
        const fs::path to = s.data / fs::relative(entry.path(), GAME_SOURCE_DATA_DIR);
        if (entry.is_directory()) {
            fs::create_directories(to);
        } else {
            fs::create_directories(to.parent_path());
            fs::create_symlink(entry.path(), to);
        }
    }
    fs::create_directories(s.store);
    fs::copy_file(seededStore() + "/prefs.db", s.store + "/prefs.db");
    const std::string before = dump(s.store);
    ASSERT_NE(before.find("keep 2 'kept'"), std::string::npos) << before;
    s.script = "frames 2\n";
    c.setup(s);
    if (s.wrap("").starts_with("unshare ") && !canMount()) GTEST_SKIP() << "no user and mount namespaces here";

    std::string output;
    if (s.inProcess) {
        output = s.inProcess(s);
    } else {
        const std::string scriptPath = base + "/script.txt";
        if (s.script != "-") std::ofstream(scriptPath) << s.script;
        // A run that hangs is cut off, and fails on its exit code.
        const auto r = tests::runCommand(s.wrap("timeout 60 " + std::string(GAME_EXECUTABLE) + " --headless --game-data " +
                                                s.data + " --data-dir " + s.store + " " + s.args + " --script " +
                                                (s.script == "-" ? "-" : scriptPath) + " 2>&1"));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output.substr(0, 2000);
        output = r.output;
    }
    for (const std::string& part : c.expected) EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output.substr(0, 2000);
    if (s.freshStore) {
        EXPECT_EQ(filesIn(s.store), std::vector<std::string>{}) << "nothing is left behind";
    } else {
        EXPECT_EQ(dump(s.store), before);
        EXPECT_EQ(filesIn(s.store), std::vector<std::string>{"prefs.db"});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFiles, ::testing::ValuesIn(hostileCases()), [](const auto& param) {
    std::string name;
    for (char ch : param.param.what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Each use has its own size limit, named in the refusal; the size comes from
// the header, so a file that declares more than the limit is refused before
// any pixel is inflated (these hold no pixels at all).
TEST(HostileFiles, ImagesAreCappedPerUseBeforeTheirPixelsAreRead) {
    const std::string dir = tests::tempDir();
    const struct {
        std::string png;
        ImageLimits limits;
        const char* refusal;  // nullptr: decodes
    } cases[] = {
        {tests::pngOf(512, 512), ImageLimits::icon(), nullptr},
        {tests::pngOf(513, 512), ImageLimits::icon(), "513 x 512 pixels, the limit is 512 x 512 pixels"},
        {tests::pngDeclaring(4096, 4096), ImageLimits::icon(), "4096 x 4096 pixels, the limit is 512 x 512 pixels"},
        {tests::pngDeclaring(4096, 4096), ImageLimits::texture(), "4096 x 4096 pixels, the limit is 2048 x 2048 pixels"},
        {tests::pngDeclaring(4096, 1025), ImageLimits::texture(), "4096 x 1025 pixels, the limit is 2048 x 2048 pixels"},
        {tests::pngOf(4096, 2), ImageLimits::texture(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal ? c.refusal : "within the limit");
        std::string error;
        EXPECT_EQ(decodePng(c.png, error, c.limits) != nullptr, c.refusal == nullptr) << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
        std::ofstream(dir + "/image.png", std::ios::binary) << c.png;
        Bitmap bitmap;
        EXPECT_EQ(loadPng(dir + "/image.png", bitmap, error, c.limits), c.refusal == nullptr) << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
    // A texture file that is a FIFO is refused at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0644), 0);
    Bitmap bitmap;
    std::string error;
    EXPECT_FALSE(loadPng(dir + "/fifo.png", bitmap, error, ImageLimits::texture()));
    EXPECT_NE(error.find("fifo.png: not a regular file"), std::string::npos) << error;
}
