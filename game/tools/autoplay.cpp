#include "game/tools/autoplay.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>

#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "game/base/player_settings.h"
#include "game/base/progress.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "game/shell/results.h"
#include "kit/character/character.h"
#include "kit/controls/controls.h"

namespace game::tools {

using namespace engine;

namespace {

constexpr double kSettle = 0.5;       // seconds a new scene is left alone before the bot acts
constexpr double kStuckAfter = 20;    // seconds past the limit at which a level counts as stuck
constexpr double kReplanEvery = 1.0;  // seconds between route plans while walking
constexpr double kShotGap = 0.25;     // seconds between two presses of FIRE
constexpr double kGiveUpAim = 2.0;   // seconds of aiming without a shot before the bot moves on
constexpr float kReached = 0.3f;      // metres from a standing point that count as there
constexpr double kNothingToPress = 30;  // seconds in a scene without a way on: the bot is stuck
constexpr float kSettled = 0.1f;        // degrees from its aim point at which the hand shoots, unzoomed
constexpr float kUnzoomAbove = 20;      // pixels of a target's height over which the hand zooms out again

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// What a player reads on an element: its object's name and the texts on and below it.
std::string caption(const SceneObject& o) {
    std::string text = o.name();
    if (auto* t = o.component<Text>()) text += " " + t->text;
    for (const SceneObject* c : o.children())
        if (c->activeInHierarchy()) text += " " + caption(*c);
    return lower(text);
}

// The element is on screen and a finger on its centre lands on it.
bool reachable(World& world, SceneObject* element) {
    if (!element || !element->activeInHierarchy()) return false;
    const Rect r = world.ui().rectOf(*element);
    if (r.width <= 0 || r.height <= 0) return false;
    // The hit may be a label or picture inside the element, so the parents are searched too; an
    // overlay in front gives a hit outside the element and the answer is no.
    for (SceneObject* hit = world.ui().hitTest(r.center()); hit; hit = hit->parent())
        if (hit == element) return true;
    return false;
}

// A negative argument accepts any binding of the operation. Otherwise the binding must carry an
// int equal to it; one with no argument or another type does not match.
bool calls(const Event& event, const std::string& operation, int argument) {
    for (const Binding& b : event.bindings) {
        if (b.operation != operation) continue;
        if (argument < 0) return true;
        if (b.argument && std::holds_alternative<int>(b.argument->v) && std::get<int>(b.argument->v) == argument)
            return true;
    }
    return false;
}

// A button a finger can reach now whose click calls operation (with argument, unless negative).
SceneObject* buttonCalling(World& world, const std::string& operation, int argument = -1) {
    for (Component* c : world.liveComponents()) {
        const auto* button = dynamic_cast<const Button*>(c);
        if (button && button->interactable && calls(button->onClick, operation, argument) && reachable(world, &c->object()))
            return &c->object();
    }
    return nullptr;
}

// A button a finger can reach now whose caption holds one of the words.
SceneObject* buttonReading(World& world, std::initializer_list<const char*> words) {
    for (Component* c : world.liveComponents()) {
        const auto* button = dynamic_cast<const Button*>(c);
        if (!button || !button->interactable || !reachable(world, &c->object())) continue;
        const std::string text = caption(c->object());
        for (const char* w : words)
            if (text.find(w) != std::string::npos) return &c->object();
    }
    return nullptr;
}

// The FIRE button of the level: the on-screen control that shoots.
SceneObject* fireButton(World& world) {
    for (Component* c : world.liveComponents())
        if (auto* b = dynamic_cast<kit::ControlButton*>(c); b && calls(b->onPress, "OnPointerDownShootButton", -1))
            return &c->object();
    return nullptr;
}

bool isWithin(const SceneObject* o, const SceneObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

// A button of the level's controls whose tap calls operation.
SceneObject* controlTapping(World& world, const std::string& operation) {
    for (Component* c : world.liveComponents())
        if (auto* b = dynamic_cast<kit::ControlButton*>(c); b && calls(b->onTap, operation, -1) && reachable(world, &c->object()))
            return &c->object();
    return nullptr;
}

// What the shot test would hit: the nearest collider along the ray.
SceneObject* shotHits(World& world, glm::vec3 origin, glm::vec3 direction) {
    RaycastHit hit;
    return raycast(world, origin, direction * 200.0f, 1e6f, hit) ? hit.object : nullptr;
}

// Whether a straight shot from origin at the target's centre hits it, with the
// rays a hand's width around it staying off the hostage.
bool clearShot(World& world, glm::vec3 origin, SceneObject& target, glm::vec3 centre, float startYaw) {
    // A target nearer than 0.3 or outside the look limits is refused before any ray is cast. The
    // centre ray must hit the target object itself, so a collider in front of it rules the shot
    // out.
    const glm::vec3 d = centre - origin;
    if (glm::length(d) < 0.3f || !withinLookLimits(d, startYaw)) return false;
    if (shotHits(world, origin, glm::normalize(d)) != &target) return false;
    // The offset is added to the full vector before normalising, so the four outer rays spread
    // from the origin and are about 0.12 off at the target, half that midway. They may hit
    // anything but the hostage.
    const glm::vec3 side = glm::normalize(glm::cross(d, glm::vec3(0, 1, 0))) * 0.12f;
    for (glm::vec3 offset : {side, -side, glm::vec3(0, 0.12f, 0), glm::vec3(0, -0.12f, 0)}) {
        const SceneObject* o = shotHits(world, origin, glm::normalize(d + offset));
        if (o && o->name() == "Man") return false;
    }
    return true;
}

// The targets of the active level that can still be shot.
std::vector<SceneObject*> liveTargets(World& world, SceneObject* level) {
    std::vector<SceneObject*> out;
    for (Component* c : world.liveComponents()) {
        auto* t = dynamic_cast<destruction*>(c);
        // Leaves out what is already broken, what lacks DestroyAftertime and what belongs to
        // another level's objects.
        if (!t || t->broken() || !t->DestroyAftertime || !isWithin(&c->object(), level)) continue;
        // Shots are tested by rays against colliders, so a target without an active one could not
        // be hit and would hold the bot up.
        auto* collider = c->object().component<Collider>();
        if (collider && collider->isActiveAndEnabled()) out.push_back(&c->object());
    }
    return out;
}

// The object's position serves as the centre where there is no collider to measure. size is needed
// for the call but not used.
glm::vec3 centreOf(const SceneObject& target) {
    glm::vec3 centre = target.position();
    float size = 0;
    if (auto* collider = target.component<Collider>()) colliderMeasure(*collider, centre, size);
    return centre;
}

}  // namespace

std::shared_ptr<Autoplay> Autoplay::fromText(const std::string& text, int count, std::string& error, std::optional<HumanHand> hand) {
    std::vector<int> levels;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        int first = 0, last = 0;
        char tail = 0;
        const int n = std::sscanf(part.c_str(), "%d-%d%c", &first, &last, &tail);
        if (n == 1 && part.find('-') == std::string::npos) last = first;
        else if (n != 2) first = last = 0;
        if (first < 1 || last < first || last > count) {
            error = "--autoplay takes levels from 1 to " + std::to_string(count) + ", such as 1-20 or 3,5; not \"" +
                    text + "\"";
            return nullptr;
        }
        for (int l = first; l <= last; ++l) levels.push_back(l);
        at = comma + 1;
    }
    return hand ? std::make_shared<Autoplay>(std::move(levels), *hand) : std::make_shared<Autoplay>(std::move(levels));
}

float Autoplay::normal(std::mt19937& random) {
    // Both uniforms in (0, 1): the logarithm never sees 0.
    const double u1 = (static_cast<double>(random()) + 0.5) / 4294967296.0;
    const double u2 = (static_cast<double>(random()) + 0.5) / 4294967296.0;
    return static_cast<float>(std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2));
}

bool Autoplay::beforeFrame(World& world, int& exitCode) {
    for (InputEvent& e : m_nextFrame) world.queueEvent(e);
    m_nextFrame.clear();
    if (m_done) {
        exitCode = m_exitCode;
        return false;
    }
    const double now = world.time().time;
    if (world.activeScene() != m_scene) {
        m_scene = world.activeScene();
        m_sceneStart = now;
        m_waitUntil = now + kSettle;
        liftAll(world);
        if (m_scene == "MainGame") {
            m_stage = Stage::InLevel;
            m_survey.reset();
        }
        if (m_stage == Stage::InLevel && (m_scene == "LevelComplete" || m_scene == "LevelFailed")) {
            // The hand's line tells the stars, which the results scene writes as it starts.
            if (m_hand) m_pendingResult = m_scene == "LevelComplete";
            else result(world, m_scene == "LevelComplete");
        }
    }
    if (now < m_waitUntil) return true;
    if (m_pendingResult) {
        result(world, *m_pendingResult);
        m_pendingResult.reset();
        return true;
    }
    if (m_stage == Stage::InLevel && m_scene == "MainGame") play(world);
    else if (!answerPopUps(world)) menu(world);
    return true;
}

void Autoplay::result(World& world, bool won) {
    const int level = m_levels[m_current];
    const float used = m_secondsUsed.value_or(m_limit);
    // The hand tells the stars this run earned: those of the completed screen, none for a loss.
    std::string stars;
    if (m_hand) {
        const auto* completed = won ? world.findComponent<LevelCompleted>() : nullptr;
        stars = ", " + std::to_string(completed ? completed->starsEarned : 0) + " stars";
    }
    if (!m_quiet) std::printf("level %d: %s, %d of %d shots, %.1f of %.0f s%s\n", level, won ? "won" : "lost", m_shots, m_budget, used,
                m_limit, stars.c_str());
    std::fflush(stdout);
    m_stage = Stage::Result;
    if (!won) m_exitCode = 1;
    if (!won || ++m_current == m_levels.size()) m_done = true;
}

bool Autoplay::menu(World& world) {
    if (m_done || m_current >= m_levels.size()) return false;
    const int level = m_levels[m_current];
    // A locked level's button only shows a pop-up: say so now, the same with a window or without.
    if (world.hasPrefs() && world.prefs().getInt(lockedKey(level)) != 0) {
        if (!m_quiet) std::printf("level %d: locked; a range must start at an unlocked level\n", level);
        std::fflush(stdout);
        m_exitCode = 1;
        m_done = true;
        return false;
    }
    if (SceneObject* b = buttonCalling(world, "LevelSelected", level)) return tap(world, b);
    for (const char* op : {"PlayPressed", "mainMenuClicked"})
        if (SceneObject* b = buttonCalling(world, op)) return tap(world, b);
    if (world.time().time - m_sceneStart > kNothingToPress) {
        if (!m_quiet) std::printf("level %d: stuck in the scene \"%s\": nothing leads on to the level\n", level, m_scene.c_str());
        m_exitCode = 1;
        m_done = true;
    }
    return false;
}

// Returns true after a tap, which keeps the menu from being pressed in the same frame. "later" is
// tried before "close", so a rating question is put off rather than answered.
bool Autoplay::answerPopUps(World& world) {
    SceneObject* b = buttonReading(world, {"later"});
    if (!b) b = buttonReading(world, {"close"});
    return b && tap(world, b);
}

// The press goes out now and the release before the next frame, so the UI sees the finger down for
// a frame. The wait afterwards stops a second press while the first one takes effect.
bool Autoplay::tap(World& world, SceneObject* element) {
    const glm::vec2 at = world.ui().rectOf(*element).center();
    const int id = m_tapFinger;
    world.queueEvent({InputEvent::Type::FingerDown, {}, id, at});
    m_nextFrame.push_back({InputEvent::Type::FingerUp, {}, id, at});
    m_waitUntil = world.time().time + kSettle;
    return true;
}

// The first touch is a press and later ones are moves. The position is kept because lift must
// release the finger where it last was.
void Autoplay::touch(World& world, Finger& finger, glm::vec2 at) {
    world.queueEvent({finger.down ? InputEvent::Type::FingerMove : InputEvent::Type::FingerDown, {}, finger.id, at});
    finger.down = true;
    finger.at = at;
}

void Autoplay::lift(World& world, Finger& finger) {
    if (!finger.down) return;
    world.queueEvent({InputEvent::Type::FingerUp, {}, finger.id, finger.at});
    finger.down = false;
}

void Autoplay::liftAll(World& world) {
    lift(world, m_look);
    lift(world, m_stick);
    lift(world, m_fire);
    lift(world, m_zoom);
}

void Autoplay::play(World& world) {
    auto* logic = world.findComponent<GameLogic>();
    auto* controller = world.findComponent<FPSPlayerController>();
    auto* look = world.findComponent<SmoothMouseLook>();
    if (!logic || !controller || !look || logic->level < 1 || logic->level > static_cast<int>(logic->Levels.size())) return;
    SceneObject* level = logic->Levels[static_cast<std::size_t>(logic->level - 1)].get();
    SceneObject* player = controller->player.get();
    SceneObject* muzzle = controller->weaponActive.get();
    if (!level || !player || !muzzle) return;
    const double now = world.time().time;

    if (!m_survey) {
        m_survey = std::make_unique<Survey>(world);
        m_survey->walkFrom(player->position());
        m_startYaw = look->currentRotation;
        m_budget = controller->Ammo;
        m_limit = logic->Timer;
        m_shots = 0;
        m_secondsUsed.reset();
        m_timerStarted = false;
        m_target = {};
        m_path.clear();
        m_badGoals.clear();
        m_degreesPerPixel = 0;
        m_lastMove = 0;
        m_handTarget = {};
        m_actAt = 0;
        m_step = {};
        float ground = 0;
        if (m_survey->groundBelow(player->position(), 10, ground)) m_muzzleHeight = muzzle->position().y - ground;
    }
    if (logic->tim) m_timerStarted = true;
    if (logic->BottleDestroyed >= logic->BottlesToDestroy && logic->BottlesToDestroy > 0) {
        // The level's own timer once it runs; a level without one counts from its start.
        if (!m_secondsUsed) m_secondsUsed = m_timerStarted ? m_limit - logic->Timer : static_cast<float>(now - m_sceneStart);
        liftAll(world);
        return;
    }
    if (now - m_sceneStart > m_limit + kStuckAfter) {
        if (!m_quiet) std::printf("level %d: stuck, %d of %d shots after %.0f s\n", m_levels[m_current], m_shots, m_budget,
                    now - m_sceneStart);
        m_exitCode = 1;
        m_done = true;
        return;
    }

    // How far one pixel of drag turns the view, measured from the last drag.
    const glm::vec3 origin = muzzle->position();
    const glm::vec3 forward = muzzle->forward();
    const float yaw = lookAngles(forward, m_startYaw).x;
    if (std::abs(m_lastMove) > 2) {
        const float measured = (yaw - m_lastYaw) / m_lastMove;
        if (measured > 0.01f && measured < 5) m_degreesPerPixel = measured;
    }
    const PlayerSettings settings = world.hasPrefs() ? PlayerSettings::load(world.prefs()) : PlayerSettings{};
    m_nominalPerPixel = InputControl::kDegreesPerDp / world.pixelsPerDp() * settings.lookSensitivity * look->sensitivityAmt;
    if (m_degreesPerPixel <= 0) m_degreesPerPixel = m_nominalPerPixel;
    m_lastYaw = yaw;
    m_lastMove = 0;

    // The nearest target that a shot from here would hit, else the nearest one to walk to.
    const std::vector<SceneObject*> targets = liveTargets(world, level);
    SceneObject* best = nullptr;
    float bestDistance = 0;
    // Chosen from where the body stands, which does not swing with the view as the muzzle does.
    float ground = 0;
    const glm::vec3 body = player->position();
    const glm::vec3 eye = m_survey->groundBelow(body, 10, ground) ? glm::vec3(body.x, ground + m_muzzleHeight, body.z) : origin;
    SceneObject* current = m_target.get();
    const int here = m_survey->nearest(body);
    auto bad = [&](SceneObject* t, int point) {
        return std::find(m_badGoals.begin(), m_badGoals.end(), std::pair{t->handle(), point}) != m_badGoals.end();
    };
    // A target aimed at for long without a shot is given up from here: walk somewhere else.
    if (current && m_path.empty() && now - m_aimSince > kGiveUpAim) {
        m_badGoals.push_back({current->handle(), here});
        m_aimSince = now;
    }
    if (current && !bad(current, here) && std::find(targets.begin(), targets.end(), current) != targets.end() &&
        (clearShot(world, eye, *current, centreOf(*current), m_startYaw) ||
         clearShot(world, origin, *current, centreOf(*current), m_startYaw)))
        best = current;
    for (SceneObject* t : targets) {
        if (current && best == current) break;
        const glm::vec3 c = centreOf(*t);
        if (bad(t, here) || !clearShot(world, eye, *t, c, m_startYaw)) continue;
        const float d = glm::length(c - eye);
        if (!best || d < bestDistance) {
            best = t;
            bestDistance = d;
        }
    }
    if (best) {
        if (best != m_target.get()) {
            m_target = best;
            m_aimSince = now;
        }
        m_path.clear();
        stopWalking(world);
    } else {
        if (!m_target.get() || std::find(targets.begin(), targets.end(), m_target.get()) == targets.end() || now >= m_planAt) {
            // The target whose nearest clear standing point is the shortest walk away.
            SceneObject* chosen = nullptr;
            std::vector<int> route, shortest;
            for (SceneObject* t : targets)
                if (plan(world, *t, player->position(), route) && (!chosen || route.size() < shortest.size())) {
                    chosen = t;
                    shortest = route;
                }
            if (chosen != m_target.get()) m_aimSince = now;
            m_target = chosen;
            m_path = shortest;
            const int goal = m_path.empty() ? -1 : m_path.back();
            if (goal != m_goal) m_goalReachedAt = -1;
            m_goal = goal;
            m_planAt = now + kReplanEvery;
        }
    }
    SceneObject* target = m_target.get();
    if (!target) {
        stopWalking(world);
        return;
    }
    const glm::vec3 centre = centreOf(*target);

    if (!best && !m_path.empty()) {
        const glm::vec3 p = player->position();
        glm::vec3 next = m_survey->points()[static_cast<std::size_t>(m_path.front())];
        while (glm::length(glm::vec2(next.x - p.x, next.z - p.z)) < kReached && m_path.size() > 1) {
            m_path.erase(m_path.begin());
            next = m_survey->points()[static_cast<std::size_t>(m_path.front())];
        }
        if (glm::length(glm::vec2(next.x - p.x, next.z - p.z)) < kReached) {
            // At the goal but still no clear shot: this goal is no good for this target.
            if (m_goalReachedAt < 0) m_goalReachedAt = now;
            if (now - m_goalReachedAt > 1.5) {
                m_badGoals.push_back({target->handle(), m_goal});
                m_goalReachedAt = -1;
                m_planAt = now;
            }
            stopWalking(world);
        } else {
            walk(world, next);
        }
    } else if (!best) {
        stopWalking(world);
    }

    if (m_hand) return playByHand(world, target, best != nullptr, origin, forward);
    aim(world, origin, forward, centre);

    // FIRE once the shot test along the muzzle would hit the target, and never the hostage.
    const bool weaponUp = controller->fpsWeaponContainer && controller->fpsWeaponContainer->activeInHierarchy();
    const bool timerRunning = logic->tim || !world.findComponent("MainGameUIManager");
    if (m_fire.down) {
        lift(world, m_fire);
    } else if (best && weaponUp && timerRunning && now >= m_fireAt && controller->Ammo > 0 &&
               shotHits(world, origin, forward) == target) {
        if (SceneObject* fire = fireButton(world)) {
            touch(world, m_fire, world.ui().rectOf(*fire).center());
            ++m_shots;
            m_aimSince = now;
            m_fireAt = now + kShotGap;
        }
    }
}

void Autoplay::playByHand(World& world, SceneObject* target, bool inSight, glm::vec3 origin, glm::vec3 forward) {
    auto* logic = world.findComponent<GameLogic>();
    auto* controller = world.findComponent<FPSPlayerController>();
    const double now = world.time().time;
    // A wrist's turn in the real time of the frame; a slowed game turns the view slower still.
    const float maxTurn = HumanHand::kTurnSpeed * std::clamp(world.time().unscaledDeltaTime, 0.0f, 1 / 30.0f);
    m_step = {now, 0, -1, false};
    // A press of FIRE or ZOOM lasts one frame.
    if (m_fire.down) lift(world, m_fire);
    // The ZOOM tap ends with this lift; its toggle shows only after it, so no second tap comes with it.
    const bool zoomLifting = m_zoom.down;
    lift(world, m_zoom);
    const glm::vec3 centre = centreOf(*target);
    if (!inSight) {
        // Walking: the view swings round toward where the target will be.
        m_step.turn = aim(world, origin, forward, centre, glm::vec2(0), maxTurn);
        return;
    }
    auto draw = [&] { return glm::vec2(normal(m_random), normal(m_random)) * HumanHand::kAimError; };
    if (target->handle() != m_handTarget) {
        m_handTarget = target->handle();
        m_takenUpAt = now;
        m_actAt = now + HumanHand::kReaction;
        m_aimOffset = draw();
    }
    m_step.inSight = now - m_takenUpAt;
    if (now < m_actAt) return;

    // Zoom while the target stands under a few pixels tall, out again once it is well over.
    SceneObject* player = controller ? controller->player.get() : nullptr;
    auto* sights = player ? player->component<kit::Sights>() : nullptr;
    const float scale = sights ? sights->zoomScale() : 1;
    if (sights && !zoomLifting) {
        glm::vec3 c{0};
        float size = 0;
        if (auto* collider = target->component<Collider>()) colliderMeasure(*collider, c, size);
        const float distance = std::max(glm::length(centre - origin), 0.1f);
        const float pixels = size / distance / (2 * std::tan(glm::radians(sights->normalFov()) / 2)) * 720;
        const bool zoomed = sights->defaultFov < sights->normalFov();
        if (pixels < HumanHand::kZoomBelow ? !zoomed : zoomed && pixels > kUnzoomAbove)
            if (SceneObject* zoom = controlTapping(world, "ZoomInAndOut")) {
                touch(world, m_zoom, world.ui().rectOf(*zoom).center());
                return;
            }
    }

    const glm::vec2 offset = m_aimOffset * scale;
    glm::vec2 want = lookAngles(centre - origin, m_startYaw) + offset;
    const glm::vec2 error = want - lookAngles(forward, m_startYaw);
    m_step.turn = aim(world, origin, forward, centre, offset, maxTurn);

    // FIRE once the crosshair rests where the hand meant it, and never over the hostage.
    const bool weaponUp = controller && controller->fpsWeaponContainer && controller->fpsWeaponContainer->activeInHierarchy();
    const bool timerRunning = (logic && logic->tim) || !world.findComponent("MainGameUIManager");
    if (glm::length(error) > kSettled * scale || !weaponUp || !timerRunning || now < m_fireAt || controller->Ammo <= 0)
        return;
    const SceneObject* hit = shotHits(world, origin, forward);
    if (hit && hit->name() == "Man") {
        m_aimOffset = draw();
        m_actAt = now + HumanHand::kReaction;
        return;
    }
    SceneObject* fire = fireButton(world);
    if (!fire) return;
    touch(world, m_fire, world.ui().rectOf(*fire).center());
    ++m_shots;
    m_step.fired = true;
    m_aimSince = now;
    m_fireAt = now + kShotGap;
    // It sees where the shot went before it aims again, afresh.
    m_actAt = now + HumanHand::kReaction;
    m_aimOffset = draw();
}

float Autoplay::aim(World& world, glm::vec3 from, glm::vec3 forward, glm::vec3 at, glm::vec2 offset, float maxTurn) {
    auto* pad = world.findComponent<LookPad>();
    if (!pad) return 0;
    const Rect r = world.ui().rectOf(pad->object());
    glm::vec2 want = lookAngles(at - from, m_startYaw) + offset;
    want.x = std::clamp(want.x, -89.0f, 89.0f);
    want.y = std::clamp(want.y, -84.0f, 84.0f);
    const glm::vec2 error = want - lookAngles(forward, m_startYaw);
    glm::vec2 move = error / m_degreesPerPixel;
    move = glm::clamp(move, glm::vec2(-150), glm::vec2(150));
    // The limit holds at the look's full rate, off the target where nothing slows the turn.
    if (maxTurn > 0 && glm::length(move) * m_nominalPerPixel > maxTurn)
        move *= maxTurn / (glm::length(move) * m_nominalPerPixel);
    const glm::vec2 centre = r.center();
    // A finger near the pad's edge is lifted and put down again in the middle.
    const glm::vec2 next = m_look.at + glm::vec2(move.x, -move.y);
    if (!m_look.down || !r.contains(next) || std::abs(next.x - centre.x) > r.width * 0.4f ||
        std::abs(next.y - centre.y) > r.height * 0.4f) {
        if (m_look.down) lift(world, m_look);
        else touch(world, m_look, centre);
        return 0;
    }
    touch(world, m_look, next);
    m_lastMove = move.x;
    return glm::length(move) * m_nominalPerPixel;
}

// Pushes the stick towards a point in the world. The stick moves the player relative to the view,
// so the direction is split into its parts along the muzzle's flattened right and forward.
void Autoplay::walk(World& world, glm::vec3 toward) {
    auto* stick = world.findComponent<MoveStick>();
    auto* controller = world.findComponent<FPSPlayerController>();
    SceneObject* player = controller ? controller->player.get() : nullptr;
    SceneObject* muzzle = controller ? controller->weaponActive.get() : nullptr;
    if (!stick || !player || !muzzle) return;
    glm::vec3 w = toward - player->position();
    w.y = 0;
    const float distance = glm::length(w);
    if (distance < 1e-3f) return stopWalking(world);
    w /= distance;
    glm::vec3 f = muzzle->forward();
    f.y = 0;
    // Looking straight up or down leaves no forward direction on the ground to split along.
    if (glm::length(f) < 1e-3f) return;
    f = glm::normalize(f);
    // Forward turned a quarter on the ground: facing (0, 0, 1), right is (1, 0, 0).
    const glm::vec3 right(f.z, 0, -f.x);
    // Full speed from 0.8 away, half at 0.4, and never below 0.35, so the player slows near a
    // point without stalling short of it.
    const float speed = std::clamp(distance / 0.8f, 0.35f, 1.0f);
    const glm::vec2 axis = glm::vec2(glm::dot(w, right), glm::dot(w, f)) * speed;
    // The stick's rest is the centre of its ring; its reach is its radius in screen pixels.
    const SceneObject* ring = stick->ring.get() ? stick->ring.get() : &stick->object();
    const glm::vec2 centre = world.ui().rectOf(*ring).center();
    float scale = 1;
    // The nearest canvas above the stick gives the scale from its own units to screen pixels.
    for (const SceneObject* o = &stick->object(); o; o = o->parent())
        if (const auto* canvas = o->component<Canvas>()) {
            scale = canvas->scaleFactor(world.screenSize());
            break;
        }
    const float reach = stick->radius * scale * 0.9f;
    // The first touch lands on the centre and the push begins with the next call, so the stick
    // sees a drag from its rest position. y is negated below because a push forward goes up the
    // screen, where y gets smaller.
    if (!m_stick.down) return touch(world, m_stick, centre);
    touch(world, m_stick, centre + glm::vec2(axis.x, -axis.y) * reach);
}

void Autoplay::stopWalking(World& world) { lift(world, m_stick); }

// Searches breadth first over the survey's links from the point nearest the player, so the first
// point with a clear shot is the fewest links away. On failure it returns false and leaves path
// alone.
bool Autoplay::plan(World& world, SceneObject& target, glm::vec3 player, std::vector<int>& path) {
    const auto& points = m_survey->points();
    const auto& links = m_survey->links();
    const int start = m_survey->nearest(player);
    if (start < 0) return false;
    const glm::vec3 centre = centreOf(target);
    // -2 marks a point not seen yet and -1 the start, which has no parent. Marking points as they
    // are queued keeps each from being queued twice.
    std::vector<int> parent(points.size(), -2);
    std::deque<int> open{start};
    parent[static_cast<std::size_t>(start)] = -1;
    while (!open.empty()) {
        const int at = open.front();
        open.pop_front();
        // A bad point is refused as a goal but its links are still followed, since the way to a
        // good one may lead through it.
        const bool bad = std::find(m_badGoals.begin(), m_badGoals.end(), std::pair{target.handle(), at}) != m_badGoals.end();
        const glm::vec3 eye = points[static_cast<std::size_t>(at)] + glm::vec3(0, m_muzzleHeight, 0);
        if (!bad && clearShot(world, eye, target, centre, m_startYaw)) {
            path.clear();
            // Follows the parents back from the goal and inserts at the front: goal 7 reached from
            // 4, reached from start 0, gives 0, 4, 7. A start that already has a clear shot gives
            // a path of one point.
            for (int p = at; p >= 0; p = parent[static_cast<std::size_t>(p)]) path.insert(path.begin(), p);
            return true;
        }
        for (int next : links[static_cast<std::size_t>(at)])
            if (parent[static_cast<std::size_t>(next)] == -2) {
                parent[static_cast<std::size_t>(next)] = at;
                open.push_back(next);
            }
    }
    return false;
}

}  // namespace game::tools
