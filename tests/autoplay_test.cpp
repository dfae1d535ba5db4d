// The autoplay bot: which levels it takes, a whole run from a fresh store, a
// locked first level, and the bot with a human hand.

#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/prefs/prefs.h"
#include "engine/runtime/runtime.h"
#include "game/base/progress.h"
#include "game/control/control.h"
#include "game/tools/autoplay.h"
#include "tests/support.h"

// Runs the autoplay bot in two ways and checks what it tells and does. Some tests start the game
// as a child process and read its exit code and its "level N: won, ..." lines through regular
// expressions. Others run the engine inside the test through runWatched, where a Watched driver
// passes control on to the bot and measures the frames. The runs work on temporary stores, because
// the levels unlocked by one run would change where the next may start.
TEST(Autoplay, TakesLevelsAsRangesAndLists) {
    std::string why;
    // The 20 is the highest level the parser may accept, and it is inclusive: "20" passes here,
    // while "21" and "0" are among the refused texts below.
    for (const char* good : {"1-20", "3", "2,5,7-9", "20"}) EXPECT_TRUE(game::tools::Autoplay::fromText(good, 20, why)) << good;
    for (const char* bad : {"", "0", "21", "5-3", "a", "1-", "1,,2", "1-20x"}) {
        EXPECT_FALSE(game::tools::Autoplay::fromText(bad, 20, why)) << bad;
        EXPECT_NE(why.find("--autoplay takes levels"), std::string::npos) << why;
    }
}

// The game runs as its own process, so its store can be opened and read here once the run has
// ended.
TEST(Autoplay, WinsTheFirstLevelsFromAFreshStoreWithShotsAndSecondsToSpare) {
    const std::string store = tests::tempDir();
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --headless --data-dir " + store +
                                     " --log " + store + "/game.log --autoplay 1-4");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The groups are level, shots fired, shots given, seconds taken and seconds given. A lost
    // level does not match, so it shows up as a gap in the numbering below.
    const std::regex line(R"(level (\d+): won, (\d+) of (\d+) shots, ([\d.]+) of (\d+) s)");
    // Counts on with each match: if level 2 were lost, the second match would be level 3 against
    // an expected 2.
    int expected = 1;
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it, ++expected) {
        const std::smatch& m = *it;
        EXPECT_EQ(std::stoi(m[1]), expected);
        EXPECT_LT(std::stoi(m[2]), std::stoi(m[3])) << m.str();
        // Asks for three seconds in hand: 26.5 of 30 s passes, 27.5 of 30 s does not.
        EXPECT_LE(std::stof(m[4]) + 3, std::stof(m[5])) << m.str();
    }
    // Four matches move the count from 1 to 5; without this check, output with no matching line
    // would pass the loop.
    EXPECT_EQ(expected, 5) << r.output;
    // Each level was reached through the menu's grid, unlocked by the one before.
    auto prefs = engine::Prefs::open(store + "/prefs.db");
    ASSERT_TRUE(prefs);
    // Goes one level past the range, since winning level 4 has to unlock level 5.
    for (int level = 1; level <= 5; ++level)
        EXPECT_EQ(prefs->getInt("level" + std::to_string(level) + "Locked"), 0) << level;
    // Level 6 is the first one no win has reached, so it shows that the run did not simply unlock
    // everything.
    EXPECT_EQ(prefs->getInt("level6Locked"), 1);
}

TEST(Autoplay, StopsAtALevelItCannotWin) {
    // With no shots at all the bot never fires, and the level is not won.
    const std::string store = tests::tempDir();
    auto prefs = engine::Prefs::open(store + "/prefs.db");
    prefs->setInt("settingsDone17", 2000);
    prefs->setInt(game::kLevelDataVersionKey, game::kLevelDataVersion);
    prefs->setInt("level2Ammo", 0);
    prefs->setFloat("Level2Time", 25);
    prefs->save();
    // Gives up this process's hold on the store after saving, before the game process opens the
    // same file.
    prefs.reset();
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --headless --data-dir " + store + " --log " + store +
                                     "/game.log --autoplay 2-3");
    // A level that is not won ends the run with exit code 1, unlike the 2 that wrong options give
    // in the last test.
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("level 2: "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("level 2: won"), std::string::npos) << r.output;
    // The range went on to level 3, so its absence from the whole output shows that the bot stops
    // at the first level it fails.
    EXPECT_EQ(r.output.find("level 3"), std::string::npos) << r.output;
}

namespace {

// The level list must come first in args, because the command ends with --autoplay. A prefix is
// joined on without a separator, so it has to bring its own trailing space. Headless is left to
// the caller, since one test wants a window.
std::string autoplay(const std::string& store, const std::string& args, const std::string& prefix = "") {
    return prefix + GAME_EXECUTABLE + " --data-dir " + store + " --log " + store + "/game.log --autoplay " + args;
}

struct Totals {
    int levels = 0, wins = 0, shots = 0;
    double seconds = 0;
};

Totals totalsOf(const std::string& output) {
    // Takes lost levels as well as won ones, so the totals count the shots and seconds of both.
    const std::regex line(R"(level (\d+): (won|lost), (\d+) of (\d+) shots, ([\d.]+) of)");
    Totals t;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) {
        ++t.levels;
        t.wins += (*it)[2] == "won";
        t.shots += std::stoi((*it)[3]);
        t.seconds += std::stod((*it)[5]);
    }
    return t;
}

// Runs the bot in this process, headless on a fixed step, and looks at every
// frame: what the bot asked of the view, and how far the view turned.
struct Watched : engine::Driver {
    // Must be set before runWatched, as beforeFrame uses it without a check.
    std::shared_ptr<game::tools::Autoplay> bot;
    // Turns degrees per second into degrees per frame at 60 frames a second, which holds only with
    // the fixed step set in runWatched. The factor 1.0001 leaves room for float rounding.
    float turnLimit = game::tools::HumanHand::kTurnSpeed / 60.0f * 1.0001f;  // degrees per frame
    int frames = 0, turningFrames = 0, shots = 0;
    float fastestAsked = 0, fastestTurned = 0;
    // Both start far above any real time so that std::min can lower them. A run with no shot would
    // keep 1e9 and pass a lower bound, hence the counts the test asserts first.
    double earliestShot = 1e9, earliestTurnInSight = 1e9;
    double endedAt = 0;
    engine::Handle look{};
    glm::vec2 lastRotation{0};

    bool beforeFrame(engine::World& world, int& exitCode) override {
        if (auto* l = world.findComponent<game::SmoothMouseLook>()) {
            const glm::vec2 rotation{l->rotationX, l->rotationY};
            // Compares rotations only within one look component. When a new one takes its place,
            // the jump from the old view to the new is no turn of the hand.
            if (l->handle() == look) {
                // Joins both axes into one angle: 3 degrees on one and 4 on the other count as 5.
                const float turned = glm::length(rotation - lastRotation);
                fastestTurned = std::max(fastestTurned, turned);
                turningFrames += turned > 0;
            }
            look = l->handle();
            lastRotation = rotation;
        }
        // Overwritten on each call, so after the run it holds the game time of the last frame the
        // driver saw.
        endedAt = world.time().time;
        const double before = bot->lastStep().time;
        const bool on = bot->beforeFrame(world, exitCode);
        const auto& step = bot->lastStep();
        // The bot's step counts only if its time moved on; otherwise lastStep still holds an
        // earlier step, and its shot would be counted twice.
        if (step.time > before) {
            ++frames;
            fastestAsked = std::max(fastestAsked, step.turn);
            if (step.fired) {
                ++shots;
                earliestShot = std::min(earliestShot, step.inSight);
            }
            if (step.inSight >= 0 && step.turn > 0) earliestTurnInSight = std::min(earliestTurnInSight, step.inSight);
        }
        return on;
    }
};

int runWatched(Watched& watch, const std::string& store) {
    engine::RuntimeOptions options;
    options.headless = true;
    // Has to stay at 1/60 for turnLimit to be right.
    options.fixedDelta = 1 / 60.0f;
    options.storeDir = store;
    options.gameData = GAME_SOURCE_DATA_DIR;
    options.logFile = store + "/game.log";
    // The empty deleter leaves the object with the caller, who keeps it on the stack and reads its
    // measurements after the run.
    options.driver = std::shared_ptr<engine::Driver>(&watch, [](engine::Driver*) {});
    return engine::run(options);
}

}  // namespace

TEST(AutoplayHuman, PlaysTheSameForASeedAndOtherwiseForAnother) {
    auto run = [](int seed) {
        const std::string store = tests::tempDir();
        const auto r = tests::runCommand(autoplay(store, "1-4 --headless --human --seed " + std::to_string(seed)));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    };
    const std::string first = run(1);
    EXPECT_EQ(totalsOf(first).wins, 4) << first;
    // Each line tells the stars that win earned.
    const std::regex line(R"(level \d+: won, \d+ of \d+ shots, [\d.]+ of \d+ s, [1-3] stars)");
    std::istringstream lines(first);
    int told = 0;
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("level ", 0) != 0) continue;
        EXPECT_TRUE(std::regex_match(l, line)) << l;
        ++told;
    }
    EXPECT_EQ(told, 4) << first;
    // Compares the whole output of two runs with different stores, so nothing that varies from run
    // to run, such as a store's path, may be printed.
    EXPECT_EQ(first, run(1));
    EXPECT_NE(first, run(2));
    // No seed is seed 1.
    const std::string store = tests::tempDir();
    EXPECT_EQ(tests::runCommand(autoplay(store, "1-4 --headless --human")).output, first);
}

TEST(AutoplayHuman, MissesNowAndThenAndTakesLongerThanThePerfectBot) {
    const std::string perfectStore = tests::tempDir();
    const Totals perfect = totalsOf(tests::runCommand(autoplay(perfectStore, "1-8 --headless")).output);
    // Totals can be compared only when both sides played the same eight levels to a win.
    ASSERT_EQ(perfect.wins, 8);
    for (int seed : {1, 2, 3}) {
        const std::string store = tests::tempDir();
        const auto human = tests::runCommand(autoplay(store, "1-8 --headless --human --seed " + std::to_string(seed)));
        const Totals hand = totalsOf(human.output);
        EXPECT_EQ(hand.wins, 8) << human.output;
        EXPECT_GT(hand.shots, perfect.shots) << human.output;
        // Seconds are summed over the eight levels, so a single level may still go faster than the
        // perfect bot's.
        EXPECT_GT(hand.seconds, perfect.seconds + 3) << human.output;
    }
}

TEST(AutoplayHuman, WaitsOutItsReactionAndTurnsNoFasterThanAWrist) {
    Watched watch;
    std::string why;
    game::tools::HumanHand hand;
    hand.seed = 3;
    watch.bot = game::tools::Autoplay::fromText("1-3", 20, why, hand);
    ASSERT_TRUE(watch.bot) << why;
    EXPECT_EQ(runWatched(watch, tests::tempDir()), 0);
    ASSERT_GT(watch.frames, 100);
    ASSERT_GT(watch.turningFrames, 10);
    // These three counts guard the bounds below, which a run that never turned or fired would meet
    // with its starting values.
    ASSERT_GE(watch.shots, 7);
    EXPECT_GE(watch.earliestShot, game::tools::HumanHand::kReaction);
    EXPECT_GE(watch.earliestTurnInSight, game::tools::HumanHand::kReaction);
    EXPECT_LE(watch.fastestAsked, watch.turnLimit);
    EXPECT_LE(watch.fastestTurned, watch.turnLimit);
    // A lower bound on the real turn: the view must reach half the limit in some frame, or the
    // upper bounds would say little.
    EXPECT_GT(watch.fastestTurned, watch.turnLimit * 0.5f);
}

TEST(AutoplayHuman, DrawsAStandardNormalTheSameEverywhere) {
    std::mt19937 random(1);
    double sum = 0, squares = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double z = game::tools::Autoplay::normal(random);
        sum += z;
        squares += z * z;
    }
    // For 20000 draws the standard error of the mean is about 0.007 and that of the mean square
    // about 0.01, so the tolerances are four and five times that. The fixed seed makes the result
    // repeat.
    EXPECT_NEAR(sum / n, 0, 0.03);
    EXPECT_NEAR(squares / n, 1, 0.05);
    // The generator's sequence is fixed by the language, and so is this draw from it:
    // its first two outputs 1791095845 and 4282876139 give sqrt(-2 ln 0.41702) cos(2 pi 0.99718).
    std::mt19937 again(1);
    // A new generator is needed because the loop has used up the first one's opening outputs. The
    // product is 1.3226 times 0.99984, or 1.3224.
    EXPECT_NEAR(game::tools::Autoplay::normal(again), 1.3224, 1e-3);
}

TEST(Autoplay, ALockedFirstLevelFailsAtOnceWithAWindowOrWithout) {
    const char* message = "level 3: locked; a range must start at an unlocked level";
    const std::string store = tests::tempDir();
    const auto headless = tests::runCommand(autoplay(store, "3-5 --headless"));
    EXPECT_EQ(headless.exitCode, 1) << headless.output;
    EXPECT_NE(headless.output.find(message), std::string::npos) << headless.output;
    // The bot sees the lock at the menu, before any press: seconds of game time, not a pop-up's wait.
    Watched watch;
    std::string why;
    watch.bot = game::tools::Autoplay::fromText("3-5", 20, why);
    EXPECT_EQ(runWatched(watch, tests::tempDir()), 1);
    EXPECT_LT(watch.endedAt, 10);
    // Comes after the headless checks, so a machine without the virtual display still runs those
    // before the test is skipped.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string windowStore = tests::tempDir();
    const auto windowed = tests::runCommand(
        autoplay(windowStore, "3-5 --window 1280x720 --fixed-dt 0.0166667",
                 "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s \"-screen 0 1280x720x24\" "));
    EXPECT_EQ(windowed.exitCode, headless.exitCode) << windowed.output;
    EXPECT_NE(windowed.output.find(message), std::string::npos) << windowed.output;
}

TEST(AutoplayHuman, TakesItsOptionsOnlyWithTheBotAndASeedOnlyAsAWholeNumber) {
    const std::string store = tests::tempDir();
    // 4294967296 is two to the 32nd, one more than 32 unsigned bits can hold, so an overflowing
    // seed must be refused and not wrapped round to 0.
    const std::pair<const char*, const char*> cases[] = {
        {"--human", "--human and --seed go with --autoplay LEVELS"},
        {"--seed 3", "--human and --seed go with --autoplay LEVELS"},
        {"--autoplay 1 --seed 3", "--seed goes with --human"},
        {"--autoplay 1 --human --seed x", "--seed takes a whole number"},
        {"--autoplay 1 --human --seed -1", "--seed takes a whole number"},
        {"--autoplay 1 --human --seed 4294967296", "--seed takes a whole number"},
        {"--autoplay 1 --human --seed", "--seed takes a whole number"},
    };
    for (const auto& [args, message] : cases) {
        const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --headless --data-dir " + store + " --log " +
                                         store + "/game.log " + args + " 2>&1");
        // Exit code 2 marks a wrong command line, apart from the 1 of a level that was locked or
        // not won.
        EXPECT_EQ(r.exitCode, 2) << args << ": " << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << args << ": " << r.output;
    }
}
