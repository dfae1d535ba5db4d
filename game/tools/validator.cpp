#include "game/tools/validator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/scenefile/scenefile.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "game/shell/shell.h"
#include "game/tools/survey.h"

namespace game::tools {

using namespace engine;

namespace {

constexpr const char* kLevelScene = "MainGame";
// The screen the size rule is judged on, and the smallest width a target may show.
constexpr float kScreenWidth = 1280;
constexpr float kScreenHeight = 720;
constexpr float kMinPixels = 12;
// Standing points: a grid of this spacing, in metres, laid from the spawn point.
std::string relativeFile(const std::string& dataDir, const std::string& file) {
    std::error_code ec;
    const auto rel = std::filesystem::relative(file, dataDir, ec);
    return ec ? file : rel.generic_string();
}

// The file each level object of the level scene comes from, in level order.
std::vector<std::string> levelFiles(const std::string& sceneFile) {
    std::vector<std::string> files;
    std::ifstream in(sceneFile);
    const nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
    if (scene.is_discarded() || !scene.contains("objects") || !scene["objects"].is_array()) return files;
    for (const auto& object : scene["objects"]) {
        if (!object.is_object() || object.value("name", "") != "Levels" || !object.contains("children")) continue;
        for (const auto& child : object["children"]) {
            const bool included = child.is_object() && child.contains("include") && child["include"].is_string();
            files.push_back(included ? child["include"].get<std::string>() : std::string());
        }
    }
    return files;
}

class LevelCheck {
public:
    LevelCheck(World& world, int level, std::string file, std::vector<Problem>& problems)
        : m_world(world), m_level(level), m_file(std::move(file)), m_problems(problems) {}

    void run() {
        auto* logic = m_world.findComponent<GameLogic>();
        if (!logic) return report("", "the level scene has no GameLogic on \"GameManager\"");
        if (m_level > static_cast<int>(logic->Levels.size()) || !logic->Levels[m_level - 1].get())
            return report("", "GameLogic has no level object for level " + std::to_string(m_level));
        m_root = logic->Levels[m_level - 1].get();
        const int budget = m_world.prefs().getInt(ammoKey(m_level));
        auto* look = m_world.findComponent<SmoothMouseLook>();
        m_startYaw = look ? look->currentRotation : 0;
        if (auto* camera = Camera::main(m_world)) m_tanHalfHeight = camera->tanHalfHeight(kScreenWidth / kScreenHeight);

        SceneObject* spawn = nullptr;
        for (SceneObject* c : m_root->children())
            if (c->name() == "SpawnPoint") spawn = c;
        if (!spawn) report(m_root->path(), "no \"SpawnPoint\" among the level object's children");

        std::vector<SceneObject*> targets;
        bool watermelon = false, man = false;
        collect(*m_root, targets, watermelon, man);
        if (watermelon && !man) report(m_root->path(), "a \"Watermelon\" without its \"Man\"");
        if (targets.empty()) report(m_root->path(), "no targets: the level cannot be won");
        if (static_cast<int>(targets.size()) > budget)
            report(m_root->path(), std::to_string(targets.size()) + " targets but a budget of " + std::to_string(budget) +
                                       " shots");
        if (!spawn) return;

        measureMuzzle(*spawn);
        standingPoints(*spawn);
        for (SceneObject* t : targets) checkSight(*t);
        if (auto* environment = m_root->component<Environment>(); environment && environment->indoors) checkClosedIn();
    }

private:
    void report(const std::string& path, const std::string& what) { m_problems.push_back({m_file, path, what}); }

    void collect(SceneObject& o, std::vector<SceneObject*>& targets, bool& watermelon, bool& man) {
        if (!o.activeInHierarchy()) return;
        if (o.name() == "Watermelon") watermelon = true;
        if (o.name() == "Man") man = true;
        auto* target = o.component<destruction>();
        if (target) {
            if (!o.component<Collider>()) report(o.path(), "a target without a collider on its own object");
            if (o.tag() != "Pickup") report(o.path(), "a target not tagged \"Pickup\": shots pass it by");
            if (target->DestroyAftertime) targets.push_back(&o);
        } else if (o.tag() == "Pickup") {
            report(o.path(), "tagged \"Pickup\" but has no destruction component");
        }
        for (SceneObject* c : o.children()) collect(*c, targets, watermelon, man);
    }

    void measureMuzzle(const SceneObject& spawn) {
        m_muzzleHeight = 1.5f;
        float ground = 0;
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
            const glm::vec3 beyond = centre + glm::normalize(d) * 0.5f;
            const RaycastHit* h = m_survey.firstHit(muzzle, beyond, false);
            if (!h || h->object != &target) continue;
            seen = true;
            const float pixels = size / (2 * glm::length(d) * m_tanHalfHeight) * kScreenHeight;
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
            for (int pitch = -60; pitch <= 90; pitch += 30)
                for (int yaw = 0; yaw < 360; yaw += 30) {
                    const float up = glm::radians(static_cast<float>(pitch));
                    const float turn = glm::radians(static_cast<float>(yaw));
                    const glm::vec3 d{std::cos(up) * std::sin(turn), std::sin(up), std::cos(up) * std::cos(turn)};
                    if (m_survey.firstHit(eye, eye + d * kReach, false)) continue;
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "indoors, but the sky shows from the standing point (%.1f, %.1f, %.1f), looking %d degrees up",
                                  p.x, p.y, p.z, pitch);
                    return report(m_root->path(), text);
                }
        }
    }

    World& m_world;
    int m_level;
    std::string m_file;
    std::vector<Problem>& m_problems;
    SceneObject* m_root = nullptr;
    float m_startYaw = 0;
    float m_tanHalfHeight = std::tan(glm::radians(75.0f) / 2);  // of the camera's view on a 1280x720 screen
    float m_muzzleHeight = 1.5f;
    Survey m_survey{m_world};
};

std::unique_ptr<World> makeWorld(const std::string& dataDir, Prefs& prefs) {
    WorldSettings settings;
    settings.dataDir = dataDir;
    settings.prefs = &prefs;
    settings.screenSize = {1280, 720};
    return std::make_unique<World>(settings);
}

}  // namespace

std::string describe(const Problem& problem) {
    std::string line = problem.file;
    if (!problem.path.empty()) line += ": " + problem.path;
    return line + ": " + problem.what;
}

std::vector<Problem> validate(const ValidateOptions& options) {
    std::vector<Problem> problems;
    auto prefs = Prefs::open(":memory:");
    auto world = makeWorld(options.dataDir, *prefs);
    const std::vector<std::string> scenes = world->scenes().buildList();
    if (scenes.empty()) {
        problems.push_back({"scenes/build.json", "", "no scenes: the build list is missing or empty"});
        return problems;
    }
    if (options.scenes)
        for (const std::string& scene : scenes) {
            if (world->loadSceneNow(scene)) continue;
            const auto& lines = log::lines();
            problems.push_back({relativeFile(options.dataDir, world->scenes().sceneFile(scene)), "",
                                lines.empty() ? "refused" : lines.back()});
        }
    if (world->scenes().indexOf(kLevelScene) < 0) {
        problems.push_back({"scenes/build.json", "", std::string("no level scene \"") + kLevelScene + "\""});
        return problems;
    }
    const std::string sceneFile = world->scenes().sceneFile(kLevelScene);
    const std::vector<std::string> files = levelFiles(sceneFile);
    const std::string sceneRel = relativeFile(options.dataDir, sceneFile);

    // Every level file must be part of the level scene.
    std::set<std::string> included(files.begin(), files.end());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(options.dataDir) / "scenes/levels", ec)) {
        if (entry.path().extension() != ".json") continue;
        const std::string rel = relativeFile(options.dataDir, entry.path().string());
        if (!included.count(rel)) problems.push_back({rel, "", "not included under \"Levels\" in " + sceneRel});
    }

    std::vector<int> levels = options.levels;
    if (levels.empty())
        for (int n = 1; n <= static_cast<int>(files.size()); ++n) levels.push_back(n);
    world.reset();
    for (int level : levels) {
        auto store = Prefs::open(":memory:");
        store->setInt("levelSelected", level);
        auto w = makeWorld(options.dataDir, *store);
        const std::string file =
            level >= 1 && level <= static_cast<int>(files.size()) && !files[level - 1].empty() ? files[level - 1] : sceneRel;
        if (!w->loadSceneNow(kLevelScene)) {
            const auto& lines = log::lines();
            problems.push_back({sceneRel, "", lines.empty() ? "refused" : lines.back()});
            break;
        }
        // A few frames: the level object is active, the player placed, the colliders in the physics world.
        for (int i = 0; i < 5; ++i) w->frame(1.0f / 60.0f);
        LevelCheck(*w, level, file, problems).run();
    }
    return problems;
}

int runValidator(const std::string& dataDir) {
    log::setQuiet(true);
    ValidateOptions options;
    options.dataDir = dataDir;
    const std::vector<Problem> problems = validate(options);
    for (const Problem& p : problems) std::printf("%s\n", describe(p).c_str());
    if (problems.empty()) std::printf("validate: every scene and level is playable\n");
    else std::printf("validate: %zu problem%s\n", problems.size(), problems.size() == 1 ? "" : "s");
    return problems.empty() ? 0 : 1;
}

}  // namespace game::tools
