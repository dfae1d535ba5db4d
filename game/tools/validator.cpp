/*
 * Checks a game's data folder and reports each problem with its file and object path. check loads
 * the scenes and compares the level files with the manifest, then gives each level a fresh store
 * and world, in which LevelCheck measures targets, budget and sight into a LevelReport. If the
 * files and pars raise no problem, playAll runs the bots, and their results go into the same
 * reports for checkPlay to hold against the pars. runValidator prints it all and turns the problem
 * list into an exit code.
 */
#include "game/tools/validator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
// Selects the branch of playAll that uses fork, pipe and waitpid; elsewhere the runs go one by
// one.
#define VALIDATOR_FORKS 1
#endif

#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/locale/strings.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/scenefile/scenefile.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui.h"
#include "game/base/level_manifest.h"
#include "game/base/player_settings.h"
#include "game/base/progress.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "game/shell/pause_menu.h"
#include "game/tools/survey.h"

namespace game::tools {

using namespace engine;

namespace {

constexpr const char* kLevelScene = "MainGame";
// The level manifest, from the data folder: every level's file and pars.
constexpr const char* kManifest = "levels.json";
// A bot's run: its frame step, and the game time after which a run that has not ended counts as lost.
constexpr float kStep = 1.0f / 60.0f;
// 36,000 frames, which is ten minutes of game time at kStep.
constexpr int kMostFrames = 60 * 600;
// The screen the size rule is judged on, and the smallest width a target may show.
constexpr float kScreenWidth = 1280;
constexpr float kScreenHeight = 720;
constexpr float kMinPixels = 12;
// Standing points: a grid of this spacing, in metres, laid from the spawn point.
std::string relativeFile(const std::string& dataDir, const std::string& file) {
    // The error_code overload does not throw on a bad path; the name then stays as given. Forward
    // slashes let the result match the manifest's entries on every platform.
    std::error_code ec;
    const auto rel = std::filesystem::relative(file, dataDir, ec);
    return ec ? file : rel.generic_string();
}

// Checks one level in a world that is already loaded and has run a few frames. It keeps references
// to the world, the problem list and the report, so all three must outlive it.
class LevelCheck {
public:
    LevelCheck(World& world, int level, std::string file, std::vector<Problem>& problems, LevelReport& report)
        : m_world(world), m_level(level), m_file(std::move(file)), m_problems(problems), m_report(report) {}

    void run() {
        m_report.level = m_level;
        m_report.file = m_file;
        auto* logic = m_world.findComponent<GameLogic>();
        if (!logic) return report("", "the level scene has no GameLogic on \"GameManager\"");
        // Level numbers start at 1 and the array at 0: level 3 is Levels[2].
        if (m_level > static_cast<int>(logic->Levels.size()) || !logic->Levels[m_level - 1].get())
            return report("", "GameLogic has no level object for level " + std::to_string(m_level));
        m_root = logic->Levels[m_level - 1].get();
        // Budget and limit come from the world's own store, so they can be read here only after
        // the scene has put them there.
        const int budget = m_world.prefs().getInt(ammoKey(m_level));
        m_report.path = m_root->path();
        m_report.budget = budget;
        m_report.limit = m_world.prefs().getFloat(timeKey(m_level));
        auto* look = m_world.findComponent<SmoothMouseLook>();
        m_startYaw = look ? look->currentRotation : 0;
        // Without a main camera the 75 degree default of the field stays in use.
        if (auto* camera = Camera::main(m_world)) m_tanHalfHeight = camera->tanHalfHeight(kScreenWidth / kScreenHeight);

        SceneObject* spawn = nullptr;
        for (SceneObject* c : m_root->children())
            if (c->name() == "SpawnPoint") spawn = c;
        if (!spawn) report(m_root->path(), "no \"SpawnPoint\" among the level object's children");

        std::vector<SceneObject*> targets;
        bool watermelon = false, man = false;
        collect(*m_root, targets, watermelon, man);
        m_report.targets = static_cast<int>(targets.size());
        if (watermelon && !man) report(m_root->path(), "a \"Watermelon\" without its \"Man\"");
        if (targets.empty()) report(m_root->path(), "no targets: the level cannot be won");
        // Each target takes a shot of its own, so 8 targets with a budget of 7 cannot be won.
        if (static_cast<int>(targets.size()) > budget)
            report(m_root->path(), std::to_string(targets.size()) + " targets but a budget of " + std::to_string(budget) +
                                       " shots");
        // Everything below measures from the spawn point; the checks above do not need it and have
        // already reported.
        if (!spawn) return;

        // The order matters: the sight checks use the muzzle height and the standing points. If
        // the flood finds no ground there are no points, so each target with a collider is also
        // reported as unseen.
        measureMuzzle(*spawn);
        standingPoints(*spawn);
        for (SceneObject* t : targets) checkSight(*t);
        if (auto* environment = m_root->component<Environment>(); environment && environment->indoors) checkClosedIn();
    }

private:
    void report(const std::string& path, const std::string& what) { m_problems.push_back({m_file, path, what}); }

    void collect(SceneObject& o, std::vector<SceneObject*>& targets, bool& watermelon, bool& man) {
        // An inactive object hides its whole subtree, so targets below it are neither counted nor
        // checked.
        if (!o.activeInHierarchy()) return;
        if (o.name() == "Watermelon") watermelon = true;
        if (o.name() == "Man") man = true;
        auto* target = o.component<destruction>();
        if (target) {
            if (!o.component<Collider>()) report(o.path(), "a target without a collider on its own object");
            if (o.tag() != "Pickup") report(o.path(), "a target not tagged \"Pickup\": shots pass it by");
            // A destruction component without DestroyAftertime passes through the checks above but
            // does not count as a target, and its sight is not tested.
            if (target->DestroyAftertime) targets.push_back(&o);
        } else if (o.tag() == "Pickup") {
            report(o.path(), "tagged \"Pickup\" but has no destruction component");
        }
        for (SceneObject* c : o.children()) collect(*c, targets, watermelon, man);
    }

    // Takes the muzzle's height above the ground at the spawn point, to be added to each standing
    // point later: a muzzle at y 3.6 over ground at 2.0 gives 1.6. With no ground or no active
    // weapon it stays 1.5.
    void measureMuzzle(const SceneObject& spawn) {
        m_muzzleHeight = 1.5f;
        float ground = 0;
        // The ray starts half a metre up, so a spawn point lying right on the floor still has the
        // floor below it.
        if (!m_survey.groundBelow(spawn.position() + glm::vec3(0, 0.5f, 0), 10, ground)) return;
        auto* controller = m_world.findComponent<FPSPlayerController>();
        SceneObject* muzzle = controller ? controller->weaponActive.get() : nullptr;
        if (muzzle) m_muzzleHeight = muzzle->position().y - ground;
    }

    void standingPoints(const SceneObject& spawn) {
        if (!m_survey.walkFrom(spawn.position() + glm::vec3(0, 0.5f, 0))) report(spawn.path(), "no ground under the spawn point");
    }

    void checkSight(SceneObject& target) {
        const Collider* collider = target.component<Collider>();
        // Already reported by collect.
        if (!collider) return;
        glm::vec3 centre;
        float size = 0;
        colliderMeasure(*collider, centre, size);
        bool seen = false;
        float best = 0;
        for (const glm::vec3& p : m_survey.points()) {
            const glm::vec3 muzzle = p + glm::vec3(0, m_muzzleHeight, 0);
            const glm::vec3 d = centre - muzzle;
            if (!withinLookLimits(d, m_startYaw)) continue;
            // Running half a metre past the centre makes the ray cross a thin collider instead of
            // ending on it.
            const glm::vec3 beyond = centre + glm::normalize(d) * 0.5f;
            // With walking false, triggers and other targets also block the view. The hit must be
            // on the target's own object; one on a child does not count.
            const RaycastHit* h = m_survey.firstHit(muzzle, beyond, false);
            if (!h || h->object != &target) continue;
            seen = true;
            // The target's share of the view height at its distance, times 720. At the default
            // angle a 0.3 m target shows about 14 px from 10 m and passes, but under 12 px from 12
            // m.
            const float pixels = size / (2 * glm::length(d) * m_tanHalfHeight) * kScreenHeight;
            // One standing point with a large enough view is sufficient, so the widest is kept.
            best = std::max(best, pixels);
        }
        if (!seen) {
            report(target.path(), "no straight ray from the muzzle's height reaches it from a standing point within the look limits");
        } else if (best < kMinPixels) {
            char text[128];
            std::snprintf(text, sizeof text, "at most %.1f px wide on a 1280x720 screen from every standing point", best);
            report(target.path(), text);
        }
    }

    // An indoors level draws no sky, so from wherever the player stands every
    // way they can look must end on something: a gap would show a hole.
    void checkClosedIn() {
        constexpr float kReach = 1000;  // metres: beyond any level
        for (const glm::vec3& p : m_survey.points()) {
            const glm::vec3 eye = p + glm::vec3(0, m_muzzleHeight, 0);
            // Six pitches by twelve yaws make 72 rays from each standing point. The yaw goes all
            // the way round, not just within the look limits.
            for (int pitch = -60; pitch <= 90; pitch += 30)
                for (int yaw = 0; yaw < 360; yaw += 30) {
                    const float up = glm::radians(static_cast<float>(pitch));
                    const float turn = glm::radians(static_cast<float>(yaw));
                    // A unit vector, so kReach is in metres; yaw 0 looks along +z and yaw 90 along
                    // +x, as in lookAngles.
                    const glm::vec3 d{std::cos(up) * std::sin(turn), std::sin(up), std::cos(up) * std::cos(turn)};
                    // firstHit passes through doors, so a doorway with nothing behind it counts as
                    // a gap.
                    if (m_survey.firstHit(eye, eye + d * kReach, false)) continue;
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "indoors, but the sky shows from the standing point (%.1f, %.1f, %.1f), looking %d degrees up",
                                  p.x, p.y, p.z, pitch);
                    // The first gap ends the check, so a level gets one such problem instead of
                    // one for each ray.
                    return report(m_root->path(), text);
                }
        }
    }

    World& m_world;
    int m_level;
    std::string m_file;
    std::vector<Problem>& m_problems;
    LevelReport& m_report;
    SceneObject* m_root = nullptr;
    float m_startYaw = 0;
    float m_tanHalfHeight = std::tan(glm::radians(75.0f) / 2);  // of the camera's view on a 1280x720 screen
    float m_muzzleHeight = 1.5f;
    // Has to stay below m_world: members are initialized in the order of declaration, and this one
    // is built from that reference.
    Survey m_survey{m_world};
};

// A text of a scene named by its id in the string tables.
struct KeyedText {
    std::string file;
    std::string path;
    std::string key;
};

// Every keyed text of the world's scene.
void collectKeys(World& world, const std::string& file, std::vector<KeyedText>& out) {
    for (SceneObject* o : world.allObjects()) {
        if (const Text* t = o->component<Text>(); t && !t->key.empty()) out.push_back({file, o->path(), t->key});
        if (const WrappedText* t = o->component<WrappedText>(); t && !t->key.empty()) out.push_back({file, o->path(), t->key});
    }
}

// The string tables: the English one whole, every language's against it, and
// every keyed text of the scenes among the English ids.
void checkTexts(const std::string& dataDir, const std::vector<KeyedText>& keyed, std::vector<Problem>& problems) {
    const std::string folder = "text/strings/";
    std::string error;
    const std::optional<StringTable> english = StringTable::load(dataDir + "/" + folder + "en.json", error);
    if (!english) {
        problems.push_back({folder + "en.json", "", error});
        // Every other check here compares with the English table, so without it there is nothing
        // more to say.
        return;
    }
    for (const std::string& language : gameLanguages()) {
        if (language == "en") continue;
        const std::string file = folder + language + ".json";
        const std::optional<StringTable> table = StringTable::load(dataDir + "/" + file, error);
        if (!table) {
            problems.push_back({file, "", error + "; every text shown in English"});
            continue;
        }
        for (const TranslationProblem& p : translationProblems(*english, *table, language)) problems.push_back({file, p.id, p.what});
    }
    // One problem for each use: an id missing from the English table but used by three objects is
    // reported three times.
    for (const KeyedText& k : keyed)
        if (!english->find(k.key)) problems.push_back({k.file, k.path, "text \"" + k.key + "\" is not in " + folder + "en.json"});
}

// whole: every object built at load, so that a fault anywhere in a file refuses it.
std::unique_ptr<World> makeWorld(const std::string& dataDir, Prefs& prefs, bool whole = false) {
    WorldSettings settings;
    settings.dataDir = dataDir;
    // The world is given the store by address, so callers declare the store first and it is
    // destroyed after the world.
    settings.prefs = &prefs;
    settings.screenSize = {1280, 720};
    settings.deferChildren = !whole;
    return std::make_unique<World>(settings);
}

// What stands between a level and its three stars.
void checkPars(const LevelReport& r, const std::string& file, const std::string& path, std::vector<Problem>& problems) {
    // A level with 5 targets and a budget of 8 accepts a par of 5 to 8 shots. With a limit of 60
    // s, a par of 59 s left passes and 60 is reported. A par that is not set is not checked.
    const std::string level = "level " + std::to_string(r.level) + "'s par of ";
    if (r.parShots && *r.parShots < r.targets)
        problems.push_back({file, path,
                            "parShots: " + level + std::to_string(*r.parShots) + " shots is below its " +
                                std::to_string(r.targets) + (r.targets == 1 ? " target" : " targets") + ", each needing a shot"});
    if (r.parShots && *r.parShots > r.budget)
        problems.push_back({file, path,
                            "parShots: " + level + std::to_string(*r.parShots) + " shots is above its budget of " +
                                std::to_string(r.budget)});
    if (r.parSeconds && static_cast<float>(*r.parSeconds) >= r.limit) {
        char text[160];
        std::snprintf(text, sizeof text, "parSeconds: %s%d s left is not below its time limit of %.0f s", level.c_str(),
                      *r.parSeconds, r.limit);
        problems.push_back({file, path, text});
    }
}

// What the perfect bot's run says of the level's three stars.
void checkPlay(const LevelReport& r, std::vector<Problem>& problems) {
    // Empty when the perfect bot was not asked to play.
    if (!r.perfect) return;
    const LevelPlay& p = *r.perfect;
    if (!p.won) {
        problems.push_back({r.file, r.path, "the perfect bot does not win it, so its stars cannot all be earned"});
        // The shots and time of a lost run say nothing about the pars, so the loss is the one
        // problem reported.
        return;
    }
    // Meeting a par exactly earns the star: with a par of 6, six shots pass and seven are
    // reported.
    if (r.parShots && p.shotsUsed > *r.parShots)
        problems.push_back({r.file, r.path,
                            "the perfect bot wins with " + std::to_string(p.shotsUsed) + " shots, above the par of " +
                                std::to_string(*r.parShots) + ": the shots' star cannot be earned"});
    if (r.parSeconds && p.secondsLeft < *r.parSeconds)
        problems.push_back({r.file, r.path,
                            "the perfect bot wins with " + std::to_string(p.secondsLeft) + " s left, below the par of " +
                                std::to_string(*r.parSeconds) + " s: the time's star cannot be earned"});
}

// The middle value; the mean of the middle two for an even count.
float median(std::vector<float> values) {
    // Sorts its own copy, so the caller's order is kept. The values 0.5, 0, 0.4 and 0.2 give 0.3,
    // and an empty list gives 0.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

// Plays one level from start to end in a world and an in-memory store of its own, so runs share no
// progress. Without a hand the perfect bot plays. A scene that does not load, a loss and a run out
// of frames all return play without results.
LevelPlay playLevel(const std::string& dataDir, int level, std::optional<HumanHand> hand) {
    LevelPlay play;
    auto store = Prefs::open(":memory:");
    auto world = makeWorld(dataDir, *store);
    const std::vector<std::string> scenes = world->scenes().buildList();
    // The run begins in the first scene of the build list, not in the level scene, so the bot has
    // to get to the level from there.
    if (scenes.empty() || !world->loadSceneNow(scenes.front())) return play;
    auto bot = hand ? std::make_unique<Autoplay>(std::vector<int>{level}, *hand) : std::make_unique<Autoplay>(std::vector<int>{level});
    bot->setQuiet(true);
    bool unlocked = false;
    int exitCode = 1;
    bool ended = false;
    for (int frame = 0; frame < kMostFrames && !ended; ++frame) {
        // The first run writes the locks; once it has, every level is opened.
        if (!unlocked && store->has(lockedKey(1))) {
            for (int n = 1; n <= levelCount(dataDir); ++n) store->setInt(lockedKey(n), 0);
            unlocked = true;
        }
        // The bot acts before each frame and returns false once it is done, with its verdict in
        // exitCode. The world does not step after that, so the store keeps the results as the bot
        // left them.
        ended = !bot->beforeFrame(*world, exitCode);
        if (!ended) world->frame(kStep);
    }
    // Both are needed: running out of frames leaves ended false, and a bot that ends without
    // success leaves a code other than 0.
    play.won = ended && exitCode == 0;
    if (!play.won) return play;
    play.shotsUsed = store->getInt(kResultShotsUsedKey);
    play.secondsLeft = store->getInt(kResultSecondsLeftKey);
    play.stars = store->getInt(starsKey(level));
    return play;
}

namespace {

struct PlayJob {
    int level;
    std::optional<HumanHand> hand;
};

// Plays the jobs in child processes, as many at a time as the machine has
// cores: each run has its own world and store, so none waits for another.
// Where there are no processes to start, one after the other.
std::vector<LevelPlay> playAll(const std::string& dataDir, const std::vector<PlayJob>& jobs) {
    // Each result goes to the index of its job, whatever order the runs finish in; check relies on
    // this to hand them back to the levels.
    std::vector<LevelPlay> plays(jobs.size());
#ifdef VALIDATOR_FORKS
    // One running child: fd is the read end of its pipe, which the parent closes after reading the
    // answer.
    struct Child {
        pid_t pid;
        int fd;
        std::size_t job;
    };
    // hardware_concurrency may return 0 when it cannot tell; at least one slot is needed for the
    // loop to start anything.
    const std::size_t most = std::max(1u, std::thread::hardware_concurrency());
    std::deque<Child> running;
    std::size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        // Free slots are filled first; with none free or no jobs left, the loop goes on to collect
        // an answer.
        if (next < jobs.size() && running.size() < most) {
            const std::size_t job = next++;
            int fds[2];
            // Without a pipe the run is played here in the parent, which holds up the others but
            // loses no result.
            if (pipe(fds) != 0) {
                plays[job] = playLevel(dataDir, jobs[job].level, jobs[job].hand);
                continue;
            }
            // A child inherits a copy of any unwritten output, which could then be printed twice.
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                const LevelPlay p = playLevel(dataDir, jobs[job].level, jobs[job].hand);
                // The few bytes fit in the pipe's buffer, so a child can write and exit before the
                // parent gets round to reading. Plain ints will do because both ends are the same
                // program.
                const int values[4] = {p.won ? 1 : 0, p.shotsUsed, p.secondsLeft, p.stars};
                const bool sent = write(fds[1], values, sizeof values) == static_cast<ssize_t>(sizeof values);
                // _exit skips the exit handlers and static destructors, which belong to the
                // parent.
                _exit(sent ? 0 : 1);
            }
            // As long as the parent holds the write end, read would not see the end of the stream
            // when a child dies without answering.
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                plays[job] = playLevel(dataDir, jobs[job].level, jobs[job].hand);
                continue;
            }
            running.push_back({pid, fds[0], job});
            continue;
        }
        // A child that dies before it answers leaves its run lost.
        const Child child = running.front();
        // The oldest child is waited for even if a later one is done; the later one's answer stays
        // in its pipe until its turn.
        running.pop_front();
        int values[4] = {0, 0, 0, 0};
        std::size_t got = 0;
        // read may deliver fewer bytes than asked for, so it is repeated. Zero means the child has
        // closed its end, and a negative value is an error.
        while (got < sizeof values) {
            const ssize_t n = read(child.fd, reinterpret_cast<char*>(values) + got, sizeof values - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        close(child.fd);
        int status = 0;
        // Reaps the child, so that no finished processes pile up, and gets the exit status tested
        // below.
        waitpid(child.pid, &status, 0);
        // A result counts only if all four values arrived and the child ended normally with 0.
        if (got == sizeof values && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            plays[child.job] = {values[0] != 0, values[1], values[2], values[3]};
    }
#else
    for (std::size_t i = 0; i < jobs.size(); ++i) plays[i] = playLevel(dataDir, jobs[i].level, jobs[i].hand);
#endif
    return plays;
}

}  // namespace

// Builds one line, piece by piece in the same buffer, such as: 5 targets, 8 shots, 60 s; par 6
// shots, 20 s left; perfect bot: 5 shots, 31 s left, 3 stars. The bots' parts are left out when
// they did not play.
std::string describe(const LevelReport& r) {
    char text[512];
    std::string line = r.file + ": " + (r.path.empty() ? "level " + std::to_string(r.level) : r.path) + ": ";
    std::snprintf(text, sizeof text, "%d target%s, %d shots, %.0f s; par ", r.targets, r.targets == 1 ? "" : "s", r.budget,
                  r.limit);
    line += text;
    line += r.parShots ? std::to_string(*r.parShots) + " shots" : std::string("none for shots");
    line += ", ";
    line += r.parSeconds ? std::to_string(*r.parSeconds) + " s left" : std::string("none for time");
    if (r.perfect) {
        const LevelPlay& p = *r.perfect;
        if (p.won)
            std::snprintf(text, sizeof text, "; perfect bot: %d shot%s, %d s left, %d star%s", p.shotsUsed,
                          p.shotsUsed == 1 ? "" : "s", p.secondsLeft, p.stars, p.stars == 1 ? "" : "s");
        else
            std::snprintf(text, sizeof text, "; perfect bot: lost");
        line += text;
    }
    if (!r.human.empty()) {
        // A loss leaves the player nothing: no time, no shots.
        std::vector<float> timeLeft, spareShots;
        int wins = 0;
        for (const LevelPlay& p : r.human) {
            wins += p.won;
            // Time is a fraction of the limit, so levels of different length compare: 15 s left of
            // 60 gives 0.25. A limit of 0 gives 0 instead of a division by zero.
            timeLeft.push_back(p.won && r.limit > 0 ? static_cast<float>(p.secondsLeft) / r.limit : 0);
            spareShots.push_back(p.won ? static_cast<float>(r.budget - p.shotsUsed) : 0);
        }
        // The seeds are numbered from 1 because check runs them so, without gaps.
        std::snprintf(text, sizeof text, "; human hand, seeds 1-%zu: median %.2f of the time left, %g spare shots, won %d of %zu",
                      r.human.size(), median(timeLeft), median(spareShots), wins, r.human.size());
        line += text;
    }
    return line;
}

std::string describe(const Problem& problem) {
    std::string line = problem.file;
    if (!problem.path.empty()) line += ": " + problem.path;
    return line + ": " + problem.what;
}

// Runs from cheap to costly: scenes, manifest, levels, pars, texts, then the bots. A missing build
// list or level scene ends it early with the problems found so far.
Validation check(const ValidateOptions& options) {
    Validation result;
    std::vector<Problem>& problems = result.problems;
    auto prefs = Prefs::open(":memory:");
    auto world = makeWorld(options.dataDir, *prefs, true);
    const std::vector<std::string> scenes = world->scenes().buildList();
    if (scenes.empty()) {
        problems.push_back({"scenes/build.json", "", "no scenes: the build list is missing or empty"});
        return result;
    }
    std::vector<KeyedText> keyed;
    if (options.scenes)
        for (const std::string& scene : scenes) {
            // The scenes share this one world, so the keys have to be collected before the next
            // scene is loaded.
            if (world->loadSceneNow(scene)) {
                collectKeys(*world, relativeFile(options.dataDir, world->scenes().sceneFile(scene)), keyed);
                continue;
            }
            // The last log line serves as the reason for the refusal, so nothing may be logged
            // between the load and this read.
            const auto& lines = log::lines();
            problems.push_back({relativeFile(options.dataDir, world->scenes().sceneFile(scene)), "",
                                lines.empty() ? "refused" : lines.back()});
        }
    if (world->scenes().indexOf(kLevelScene) < 0) {
        problems.push_back({"scenes/build.json", "", std::string("no level scene \"") + kLevelScene + "\""});
        return result;
    }
    const std::string sceneFile = world->scenes().sceneFile(kLevelScene);
    const std::string sceneRel = relativeFile(options.dataDir, sceneFile);

    // The levels, each with its file and pars.
    const std::string parsFile = kManifest, parsPath;
    std::vector<LevelEntry> manifest;
    std::string manifestError;
    if (!readLevelManifest(options.dataDir, manifest, manifestError)) {
        // The problem already names the manifest, so the path is cut from the front of the message
        // when it is there.
        const std::string prefix = options.dataDir + "/" + kManifest + ": ";
        problems.push_back({kManifest, "", manifestError.rfind(prefix, 0) == 0 ? manifestError.substr(prefix.size()) : manifestError});
    }
    // These three lists run parallel to the manifest: level n has its file and pars at index n -
    // 1.
    std::vector<std::string> files;
    std::vector<std::optional<int>> parShots, parSeconds;
    for (const LevelEntry& entry : manifest) {
        files.push_back(entry.file);
        parShots.push_back(entry.parShots);
        parSeconds.push_back(entry.parSeconds);
    }

    // Every level file must be a level of the manifest.
    std::set<std::string> included(files.begin(), files.end());
    std::error_code ec;
    // With the error_code a missing folder gives an empty loop instead of an exception. Folders
    // inside it are not searched.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(options.dataDir) / "scenes/levels", ec)) {
        if (entry.path().extension() != ".json") continue;
        const std::string rel = relativeFile(options.dataDir, entry.path().string());
        if (!included.count(rel)) problems.push_back({rel, "", std::string("not a level of ") + kManifest});
    }

    std::vector<int> levels = options.levels;
    // No levels asked for means all of the manifest, from 1 up.
    if (levels.empty())
        for (int n = 1; n <= static_cast<int>(files.size()); ++n) levels.push_back(n);
    world.reset();
    for (int level : levels) {
        auto store = Prefs::open(":memory:");
        // Set before the scene loads, so that the scene comes up with this level active.
        store->setInt("levelSelected", level);
        auto w = makeWorld(options.dataDir, *store, true);
        // Problems are filed under the level's own file, or under the level scene when the
        // manifest has none for it.
        const std::string file =
            level >= 1 && level <= static_cast<int>(files.size()) && !files[level - 1].empty() ? files[level - 1] : sceneRel;
        if (!w->loadSceneNow(kLevelScene)) {
            const auto& lines = log::lines();
            problems.push_back({sceneRel, "", lines.empty() ? "refused" : lines.back()});
            // Every level uses this same scene, so going on would repeat the same refusal for
            // each.
            break;
        }
        // A few frames: the level object is active, the player placed, the colliders in the physics world.
        for (int i = 0; i < 5; ++i) w->frame(1.0f / 60.0f);
        // The reference holds only until the next emplace_back, so the report gets all it needs
        // within this pass.
        LevelReport& report = result.levels.emplace_back();
        LevelCheck(*w, level, file, problems, report).run();
        w.reset();
        if (level >= 1 && level <= static_cast<int>(files.size())) {
            report.parShots = parShots[level - 1];
            report.parSeconds = parSeconds[level - 1];
        }
    }

    for (const LevelReport& r : result.levels) checkPars(r, parsFile, parsPath, problems);
    // The bots play only files that are right: a broken file says all there is to say.
    // A text missing from a language is shown in English, so the levels still play.
    const bool filesRight = problems.empty();
    // Runs after filesRight is taken, so text problems are in the result but do not keep the bots
    // from playing.
    if (options.scenes) checkTexts(options.dataDir, keyed, problems);
    if (!filesRight) return result;

    // Every level by each bot, each run on its own.
    std::vector<PlayJob> jobs;
    // For each level the perfect bot comes first, then the seeds in order. The loop that hands out
    // the results must follow the same order: with two levels and 3 seeds, jobs 0 and 4 are the
    // perfect runs.
    for (const LevelReport& r : result.levels) {
        if (options.play) jobs.push_back({r.level, std::nullopt});
        for (int seed = 1; seed <= options.humanSeeds; ++seed) {
            HumanHand hand;
            hand.seed = static_cast<std::uint32_t>(seed);
            jobs.push_back({r.level, hand});
        }
    }
    const std::vector<LevelPlay> plays = playAll(options.dataDir, jobs);
    std::size_t at = 0;
    for (LevelReport& r : result.levels) {
        if (options.play) r.perfect = plays[at++];
        for (int seed = 1; seed <= options.humanSeeds; ++seed) r.human.push_back(plays[at++]);
        // Judges the perfect bot's run alone; the human hand's runs appear in the report but raise
        // no problems.
        checkPlay(r, problems);
    }
    return result;
}

std::vector<Problem> validate(const ValidateOptions& options) { return check(options).problems; }

// Prints the level reports first and the problems after them. Returns 0 when there are none and 1
// otherwise, fit for a process exit code. Options not set here keep the defaults of
// ValidateOptions.
int runValidator(const std::string& dataDir, int humanSeeds) {
    log::setQuiet(true);
    ValidateOptions options;
    options.dataDir = dataDir;
    options.humanSeeds = humanSeeds;
    const Validation result = check(options);
    const std::vector<Problem>& problems = result.problems;
    for (const LevelReport& r : result.levels) std::printf("%s\n", describe(r).c_str());
    for (const Problem& p : problems) std::printf("%s\n", describe(p).c_str());
    if (problems.empty()) std::printf("validate: every scene and level is playable\n");
    else std::printf("validate: %zu problem%s\n", problems.size(), problems.size() == 1 ? "" : "s");
    return problems.empty() ? 0 : 1;
}

}  // namespace game::tools
