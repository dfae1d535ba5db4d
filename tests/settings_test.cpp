// The settings file and its overrides for one run, and what a shipped run
// sends over the network: nothing but local traffic. Then the player's
// settings panel: sliders that follow the finger, rows that cycle, every
// change stored at once and read back by the next run.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/settings/settings.h"
#include "engine/ui/ui.h"
#include "game/base/player_settings.h"
#include "game/shell/settings_panel.h"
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

namespace {

/// The settings panel opened from the main menu, in process, driven by fingers.
class SettingsPanelTest : public tests::WorldTest {
public:
    SettingsPanelTest() : tests::WorldTest(GAME_SOURCE_DATA_DIR) {
        EXPECT_TRUE(world().loadSceneNow("MainMenu"));
        step(2);
        tap("Canvas/MainMenu/Settings");
        EXPECT_TRUE(object("Settings/Panel").activeInHierarchy());
    }
    SceneObject& object(const std::string& path) {
        SceneObject* o = world().findPath(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    Rect rect(const std::string& path) { return world().ui().rectOf(object(path)); }
    std::string text(const std::string& path) { return object(path).component<Text>()->text; }
    void finger(InputEvent::Type type, glm::vec2 at) {
        world().queueEvent({type, "", 4, at});
        step();
    }
    void tap(const std::string& path) {
        const Rect r = rect(path);
        const glm::vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
        finger(InputEvent::Type::FingerDown, centre);
        finger(InputEvent::Type::FingerUp, centre);
    }
};

struct SliderCase {
    const char* row;
    const char* key;
    float downAt, dragTo;  // fractions of the track; beyond 0..1 is past its ends
    float downValue, dragValue;
    const char* downLabel;
    const char* dragLabel;
};

const SliderCase kSliders[] = {
    {"MusicRow", game::kMusicVolumeKey, 0.3f, 0.8f, 0.3f, 0.8f, "30%", "80%"},
    {"LookRow", game::kLookSensitivityKey, 0.0f, 0.79f, 0.4f, 1.5f, "0.4\u00d7", "1.5\u00d7"},
    {"DeadZoneRow", game::kJoystickDeadZoneKey, 0.6f, 1.4f, 0.3f, 0.5f, "30%", "50%"},
    {"EffectsRow", game::kEffectsVolumeKey, 0.5f, -0.5f, 0.5f, 0.0f, "50%", "0%"},
};

}  // namespace

TEST(SettingsPanel, ASliderFollowsTheFingerWithItsHandleAndItsValueAndStoresIt) {
    for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(720, 1280)}) {
        SettingsPanelTest t;
        t.world().setScreenSize(screen);
        t.step();
        for (const SliderCase& c : kSliders) {
            const std::string row = std::string("Settings/Panel/Card/") + c.row;
            const std::string where = row + " at " + std::to_string(screen.x) + "x" + std::to_string(screen.y);
            const Rect track = t.rect(row + "/Slider/Track");
            const float y = track.y + track.height / 2;
            auto at = [&](float fraction) { return glm::vec2(track.x + fraction * track.width, y); };
            auto expectShown = [&](float value, const char* label, const char* when) {
                EXPECT_NEAR(t.prefs().getFloat(c.key), value, 1e-4) << when << " " << where;
                EXPECT_FALSE(t.prefs().dirty()) << "stored at once: " << when << " " << where;
                EXPECT_EQ(t.text(row + "/Value"), label) << when << " " << where;
                // The handle stands centred on the value's point of the track.
                const auto* slider = t.object(row + "/Slider").component<game::SettingsSlider>();
                const float shown = (value - slider->minValue) / (slider->maxValue - slider->minValue);
                const Rect knob = t.rect(row + "/Slider/Track/Handle/Knob");
                EXPECT_NEAR(knob.x + knob.width / 2, track.x + shown * track.width, 0.5f) << when << " " << where;
                EXPECT_NEAR(knob.y + knob.height / 2, y, 0.5f) << when << " " << where;
            };
            t.finger(InputEvent::Type::FingerDown, at(c.downAt));
            expectShown(c.downValue, c.downLabel, "tapped");
            t.finger(InputEvent::Type::FingerMove, at((c.downAt + c.dragTo) / 2));
            t.finger(InputEvent::Type::FingerMove, at(c.dragTo));
            expectShown(c.dragValue, c.dragLabel, "dragged");
            t.finger(InputEvent::Type::FingerUp, at(c.dragTo));
            expectShown(c.dragValue, c.dragLabel, "lifted");
        }
    }
}

namespace {

struct CycleRow {
    const char* row;
    const char* key;
    std::vector<std::string> labels;  // the first run's label, then one per click
    std::vector<float> stored;        // the stored value after each click (an int but for the text size)
};

// The text size goes last and ends where it began, so that every row before it is on the card.
const CycleRow kCycles[] = {
    {"CrosshairRow", game::kCrosshairStyleKey, {"OPEN TICKS", "DOT", "CIRCLE", "OPEN TICKS", "DOT"}, {1, 2, 0, 1}},
    {"CrosshairColorRow",
     game::kCrosshairColorKey,
     {"WHITE", "YELLOW", "GREEN", "MAGENTA", "LEMON", "PINK", "WHITE", "YELLOW"},
     {1, 2, 3, 4, 5, 0, 1}},
    {"AimFrictionRow", game::kAimFrictionKey, {"ON", "OFF", "ON", "OFF"}, {0, 1, 0}},
    {"HandRow", game::kLeftHandedKey, {"RIGHT-HANDED", "LEFT-HANDED", "RIGHT-HANDED", "LEFT-HANDED"}, {1, 0, 1}},
    {"ReducedMotionRow", game::kReducedMotionKey, {"OFF", "ON", "OFF", "ON"}, {1, 0, 1}},
    {"TextSizeRow", game::kTextScaleKey, {"100%", "125%", "150%", "100%"}, {1.25f, 1.5f, 1.0f}},
};

// As the console writes a number: "1", "1.25".
std::string number(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// A stored int or float, whichever the key holds (a read of the other type gives 0).
float storedNumber(const Prefs& prefs, const char* key) { return static_cast<float>(prefs.getInt(key)) + prefs.getFloat(key); }

const char* const kOpenFromTheMenu = "frames 2\nclick Canvas/MainMenu/Settings\nframes 3\nexpect active Settings/Panel\n";

}  // namespace

TEST(SettingsPanel, TheAimRowsCycleOnEachClickAndTheNextRunReadsThemBack) {
    const std::string data = tests::tempDir();
    std::string script = kOpenFromTheMenu;
    std::string readBack = kOpenFromTheMenu;
    auto label = [](const CycleRow& c) { return std::string("expect field Settings/Panel/Card/") + c.row + "/Toggle/Label Text text == \""; };
    // A first run shows the defaults with nothing stored yet.
    for (const CycleRow& c : kCycles) script += label(c) + c.labels[0] + "\"\nexpect prefs " + c.key + " absent\n";
    for (const CycleRow& c : kCycles) {
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            script += std::string("click Settings/Panel/Card/") + c.row + "/Toggle\nframes 2\nexpect prefs " + c.key +
                      " == " + number(c.stored[i]) + "\n" + label(c) + c.labels[i + 1] + "\"\n";
        readBack += label(c) + c.labels.back() + "\"\nexpect prefs " + c.key + " == " + number(c.stored.back()) + "\n";
    }
    auto r = tests::runGame("--scene MainMenu --data-dir " + data, script);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = tests::runGame("--scene MainMenu --data-dir " + data, readBack);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(SettingsPanel, EachClickOfARowIsSavedAtOnceAndItsSwatchFollowsTheColour) {
    SettingsPanelTest t;
    for (const CycleRow& c : kCycles) {
        const std::string row = std::string("Settings/Panel/Card/") + c.row;
        Color swatch = t.object("Settings/Panel/Card/CrosshairColorRow/Toggle/Swatch").component<Image>()->color;
        for (float stored : c.stored) {
            t.tap(row + "/Toggle");
            EXPECT_EQ(storedNumber(t.prefs(), c.key), stored) << row;
            EXPECT_FALSE(t.prefs().dirty()) << row;
            const Color now = t.object("Settings/Panel/Card/CrosshairColorRow/Toggle/Swatch").component<Image>()->color;
            // The swatch shows the colour chosen, and only that row changes it.
            EXPECT_EQ(now == swatch, c.key != std::string(game::kCrosshairColorKey)) << row;
            swatch = now;
        }
    }
}
