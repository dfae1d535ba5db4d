#pragma once
// The autoplay bot behind `game --autoplay LEVELS`: plays levels as a player
// would, only with fingers on the screen. It starts each level from the main
// menu's level grid, walks with the joystick, turns with look-pad drags, aims
// at the nearest target it can hit, keeps its shots off the hostage, presses
// FIRE, and answers pop-ups. It reads the world to see, and never changes it.
// One line per level on standard output: result, shots used of the budget,
// seconds used of the limit.
//
// With a human hand (--human) it keeps a player's limits: it reacts to a target
// it takes up only after a reaction time, turns no faster than a wrist does,
// aims with a seeded error and so sometimes misses, looks again after each
// shot, and zooms for targets too small to see. The same seed plays the same.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/runtime.h"
#include "engine/scene/world.h"
#include "game/tools/survey.h"

namespace game::tools {

/// A player's limits, for the bot that plays like one.
struct HumanHand {
    static constexpr double kReaction = 0.35;     // seconds from taking up a target, or a shot, to acting on it
    static constexpr float kTurnSpeed = 240;      // degrees per second the view may turn at most
    static constexpr float kAimError = 0.35f;     // degrees, one standard deviation of the aim on each axis, unzoomed
    static constexpr float kZoomBelow = 16;       // pixels of a target's height at 1280x720 under which it zooms
    std::uint32_t seed = 1;
};

class Autoplay : public engine::Driver {
public:
    /// What the bot did in its last frame of play, for a look at its limits.
    struct Step {
        double time = -1;         // game seconds of the frame
        float turn = 0;           // degrees the drag asks of the view, at the look's full rate
        double inSight = -1;      // seconds since it took up the target it turned to or shot at; -1 none
        bool fired = false;
    };

    /// Parses "1-20", "3", "2,5,7-9" of levels 1..levels; nullptr with a reason
    /// for anything else. With hand, the bot plays with a player's limits.
    static std::shared_ptr<Autoplay> fromText(const std::string& text, int levels, std::string& error,
                                              std::optional<HumanHand> hand = std::nullopt);
    explicit Autoplay(std::vector<int> levels) : m_levels(std::move(levels)) {}
    /// The bot with a player's hand: the limits of hand, its draws from hand.seed.
    Autoplay(std::vector<int> levels, HumanHand hand)
        : m_levels(std::move(levels)), m_hand(hand), m_random(hand.seed) {}

    /// Exits 0 once every level is won, 1 at the first level lost, stuck or locked.
    bool beforeFrame(engine::World& world, int& exitCode) override;
    /// With quiet, the bot prints no lines: for a tool that reads the store after it.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    /// The last frame of play; valid until the next beforeFrame.
    const Step& lastStep() const { return m_step; }
    /// One draw of a standard normal from a mersenne twister, the same on every
    /// standard library: Box-Muller over two 32-bit draws.
    static float normal(std::mt19937& random);

private:
    struct Finger {
        int id;
        bool down = false;
        glm::vec2 at{0};
    };
    enum class Stage { ToMenu, InLevel, Result };

    bool menu(engine::World& world);
    void play(engine::World& world);
    void result(engine::World& world, bool won);
    void liftAll(engine::World& world);
    void touch(engine::World& world, Finger& finger, glm::vec2 at);
    void lift(engine::World& world, Finger& finger);
    /// Taps a UI element as a finger would: down now, up on the next frame.
    bool tap(engine::World& world, engine::SceneObject* element);
    /// Answers whatever pop-up is up (rating: later; interstitial: close). True when it tapped.
    bool answerPopUps(engine::World& world);
    /// Turns toward at plus offset (degrees), by at most maxTurn degrees; the turn asked, in degrees.
    float aim(engine::World& world, glm::vec3 from, glm::vec3 forward, glm::vec3 at, glm::vec2 offset = glm::vec2(0),
              float maxTurn = 0);
    /// The human hand's part of play: reacts, turns, aims with error, zooms and shoots.
    void playByHand(engine::World& world, engine::SceneObject* target, bool inSight, glm::vec3 origin, glm::vec3 forward);
    void walk(engine::World& world, glm::vec3 toward);
    void stopWalking(engine::World& world);
    /// The shortest walk to a standing point with a clear shot at target, into path.
    bool plan(engine::World& world, engine::SceneObject& target, glm::vec3 player, std::vector<int>& path);

    std::vector<int> m_levels;
    std::optional<HumanHand> m_hand;
    std::mt19937 m_random;
    Step m_step;
    std::size_t m_current = 0;
    Stage m_stage = Stage::ToMenu;
    std::string m_scene;
    double m_sceneStart = 0;
    double m_waitUntil = 0;  // game time before which the bot does nothing
    int m_exitCode = 0;
    bool m_done = false;
    bool m_quiet = false;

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
    std::vector<engine::InputEvent> m_nextFrame;
    std::optional<bool> m_pendingResult;  // the hand's result line waits for the results scene to settle

    // The hand on the level being played.
    engine::Handle m_handTarget{};  // the target it last took up
    double m_takenUpAt = 0;
    double m_actAt = 0;            // game time before which it neither turns to nor shoots its target
    glm::vec2 m_aimOffset{0};      // degrees off the target's centre it aims at, unzoomed
    float m_nominalPerPixel = 0;   // degrees per pixel of drag at the look's full rate, unzoomed
    Finger m_zoom{205};  // lifts of taps, sent one frame later
};

}  // namespace game::tools
