#pragma once
// The autoplay bot behind `game --autoplay LEVELS`: plays levels as a player
// would, only with fingers on the screen. It starts each level from the main
// menu's level grid, walks with the joystick, turns with look-pad drags, aims
// at the nearest target it can hit, keeps its shots off the hostage, presses
// FIRE, and answers pop-ups. It reads the world to see, and never changes it.
// One line per level on standard output: result, shots used of the budget,
// seconds used of the limit.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/runtime/runtime.h"
#include "engine/scene/world.h"
#include "game/tools/survey.h"

namespace game::tools {

class Autoplay : public engine::Driver {
public:
    /// Parses "1-20", "3", "2,5,7-9"; nullptr with a reason for anything else.
    static std::shared_ptr<Autoplay> fromText(const std::string& text, std::string& error);
    explicit Autoplay(std::vector<int> levels) : m_levels(std::move(levels)) {}

    /// Exits 0 once every level is won, 1 at the first level lost or stuck.
    bool beforeFrame(engine::World& world, int& exitCode) override;

private:
    struct Finger {
        int id;
        bool down = false;
        glm::vec2 at{0};
    };
    enum class Stage { ToMenu, InLevel, Result };

    bool menu(engine::World& world);
    void play(engine::World& world);
    void result(bool won);
    void liftAll(engine::World& world);
    void touch(engine::World& world, Finger& finger, glm::vec2 at);
    void lift(engine::World& world, Finger& finger);
    /// Taps a UI element as a finger would: down now, up on the next frame.
    bool tap(engine::World& world, engine::SceneObject* element);
    /// Answers whatever pop-up is up (rating: later; interstitial: close). True when it tapped.
    bool answerPopUps(engine::World& world);
    void aim(engine::World& world, glm::vec3 from, glm::vec3 forward, glm::vec3 at);
    void walk(engine::World& world, glm::vec3 toward);
    void stopWalking(engine::World& world);
    /// The shortest walk to a standing point with a clear shot at target, into path.
    bool plan(engine::World& world, engine::SceneObject& target, glm::vec3 player, std::vector<int>& path);

    std::vector<int> m_levels;
    std::size_t m_current = 0;
    Stage m_stage = Stage::ToMenu;
    std::string m_scene;
    double m_sceneStart = 0;
    double m_waitUntil = 0;  // game time before which the bot does nothing
    int m_exitCode = 0;
    bool m_done = false;

    // The level being played.
    std::unique_ptr<Survey> m_survey;
    float m_startYaw = 0;
    float m_muzzleHeight = 1.5f;
    int m_budget = 0;
    float m_limit = 0;
    int m_shots = 0;
    std::optional<float> m_secondsUsed;
    bool m_timerStarted = false;
    engine::ObjectRef m_target;
    std::vector<int> m_path;  // standing points still to walk through
    std::vector<std::pair<engine::Handle, int>> m_badGoals;
    double m_planAt = 0;
    double m_fireAt = 0;
    double m_aimSince = 0;  // when the bot last took up its target or fired
    int m_goal = -1;  // the standing point the path leads to
    double m_goalReachedAt = -1;
    float m_degreesPerPixel = 0;
    float m_lastYaw = 0;
    float m_lastMove = 0;
    Finger m_look{201};
    Finger m_stick{202};
    Finger m_fire{203};
    int m_tapFinger = 204;
    std::vector<engine::InputEvent> m_nextFrame;  // lifts of taps, sent one frame later
};

}  // namespace game::tools
