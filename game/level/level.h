#pragma once
// Level play: the level controller that sets up the chosen level, runs its
// timer and holds the two counters that decide the win.

#include <string>
#include <vector>

#include "engine/scene/scene.h"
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
