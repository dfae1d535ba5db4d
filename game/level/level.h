#pragma once
// Level play: the level controller that sets up the chosen level, runs its
// timer and holds the two counters that decide the win.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/ui/ui.h"

namespace game {

/// Runs one level of the level scene; sits on "GameManager".
class GameLogic : public engine::Component {
public:
    engine::ObjectRef player;
    int level = 0;
    std::vector<engine::ObjectRef> Levels;
    engine::Ref<engine::Text> killCounter_txt;
    int BottlesToDestroy = 0;
    int BottleDestroyed = 0;
    engine::Ref<engine::Text> timeerText;
    float Timer = 0;
    int Seconds = 0;
    bool tim = false;

    static void bind(engine::ClassBuilder<GameLogic>& b);

    /// Counts one more destroyed target and tests for the win.
    void RobotKilled();
    /// Counts one more broken target; the break that completes the count
    /// starts the slow motion on this object, if it has one.
    void TargetBroken();
    /// Starts the win sequence when every target is destroyed.
    void CheckIfGameWon();
    /// 4 s, then the fade to "LevelComplete".
    engine::Routine WinGame();
    /// 3 s, then the fade to "LevelFailed".
    engine::Routine LoseGame();

    void onStarted() override;
    void onUpdate() override;

private:
    void writeCounter();
};

/// The beat after the winning break: the game runs at timeScale for duration
/// seconds of real time, then at 1× again. Sits on "GameManager"; a pause
/// holds it, and anything else that sets the time scale (a resume, leaving the
/// level) or a scene fade under way ends it.
class SlowMotion : public engine::Component {
public:
    float timeScale = 0.3f;
    float duration = 0.8f;  // real seconds

    static void bind(engine::ClassBuilder<SlowMotion>& b);

    /// Slows the game from the next frame on, for duration real seconds; only
    /// from normal speed or over a slow motion under way, which starts over.
    void begin();
    /// True from begin until the slow motion has ended, paused or not.
    bool running() const { return m_running; }
    /// How many times slower the game runs now for this slow motion: timeScale
    /// while it slows the game, else 1. The look divides the time scale by it,
    /// so that it keeps its normal pace.
    float slowdown() const;
    /// The same for this frame's delta time, which the time scale at the
    /// frame's start made: the camera divides its delta time by it.
    float frameSlowdown() const;
    /// The level's slow motion, on "GameManager"; null in a scene without one.
    /// Looked up by name: callers keep it from their start.
    static SlowMotion* of(engine::World& world);

    void onUpdate() override;
    void onDestroyed() override;

private:
    void end();

    bool m_running = false;
    double m_left = 0;  // real seconds
    // The frames whose delta time the slow motion made (paused ones among them).
    std::int64_t m_firstSlowFrame = 0;
    std::int64_t m_lastSlowFrame = -1;
};

/// A breakable target: counts itself in, breaks into pieces when hit, counts
/// as destroyed, goes a little later and, if it was the last, wins the level.
class destruction : public engine::Component {
public:
    std::vector<engine::ObjectRef> Chunks;
    std::vector<engine::ObjectRef> HidingObjs;
    float ExplosionForce = 200;
    float ChunksRotation = 20;
    bool BreakByClick = false;
    bool DestroyAftertime = true;
    float time = 2;
    engine::ObjectRef FX;
    bool AutoDestroy = true;
    float AutoDestTime = 2;
    bool Hit = false;

    static void bind(engine::ClassBuilder<destruction>& b);

    void BulletHit();
    /// The break. A target breaks, and counts, once.
    void Crushing();
    /// The removal step and the win test.
    void DestructObject();
    engine::Routine win();

    void onStarted() override;
    void onUpdate() override;
    void onTap() override;
    bool takesTaps() const override { return BreakByClick; }

    bool broken() const { return m_broken; }

private:
    GameLogic* level() const;
    bool m_broken = false;
};

/// Swaps its object for a broken version when tapped; counts nothing.
class Destructible : public engine::Component {
public:
    engine::AssetRef destroyedVersion;  // template file
    static void bind(engine::ClassBuilder<Destructible>& b);
    void onTap() override;
    bool takesTaps() const override { return true; }
};

/// Launches its body along its forward axis at 9 units per second when it starts.
class BottleInstantiate : public engine::Component {
public:
    static void bind(engine::ClassBuilder<BottleInstantiate>&) {}
    void onStarted() override;
};

/// Restores some of the player's health when the player uses it.
class HealthPickup : public engine::Component {
public:
    engine::ObjectRef playerObj;
    engine::ObjectRef myTransform;
    float healthToAdd = 25;
    bool removeOnUse = true;
    engine::AssetRef pickupSound;
    engine::AssetRef fullSound;

    static void bind(engine::ClassBuilder<HealthPickup>& b);
    void PickUpItem();
    void onStarted() override;
};

/// A projectile: turns once towards the player, then flies level at 100 units
/// per second along its own up axis and removes itself after destroyTime.
class BulletLogic : public engine::Component {
public:
    engine::ObjectRef player;
    float destroyTime = 3;

    static void bind(engine::ClassBuilder<BulletLogic>& b);
    void onStarted() override;
    void onUpdate() override;
    engine::Routine DestroyBullet();

private:
    bool m_aimed = false;  // false: no player to aim at, fly along forward
};

/// Removes its object on the first collision with anything.
class BulletsDamage : public engine::Component {
public:
    static void bind(engine::ClassBuilder<BulletsDamage>&) {}
    void onCollisionEnter(const engine::Collision&) override;
};

}  // namespace game
