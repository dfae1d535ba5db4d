/*
 * Runs one level from setup to its end. onStarted settles which level is played, switches it on
 * and moves the player to its spawn point; onUpdate runs the countdown and refreshes the counter
 * text. Destroyed targets raise BottleDestroyed, and when it equals BottlesToDestroy the win
 * sequence can start, while a timer that runs out starts the losing one. Both sequences end in a
 * scene fade.
 */
#include <algorithm>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "game/base/fade.h"
#include "game/base/level_manifest.h"
#include "game/base/progress.h"
#include "game/level/level.h"

namespace game {

using namespace engine;

void GameLogic::bind(ClassBuilder<GameLogic>& b) {
    b.field("player", &GameLogic::player)
        .field("level", &GameLogic::level)
        .field("Levels", &GameLogic::Levels)
        .field("killCounter_txt", &GameLogic::killCounter_txt)
        .field("BottlesToDestroy", &GameLogic::BottlesToDestroy)
        .field("BottleDestroyed", &GameLogic::BottleDestroyed)
        .field("timeerText", &GameLogic::timeerText)
        .field("Timer", &GameLogic::Timer)
        .field("Seconds", &GameLogic::Seconds)
        .field("tim", &GameLogic::tim)
        .operation("RobotKilled", &GameLogic::RobotKilled)
        .operation("CheckIfGameWon", &GameLogic::CheckIfGameWon)
        .routine("WinGame", &GameLogic::WinGame)
        .routine("LoseGame", &GameLogic::LoseGame);
}

void GameLogic::onStarted() {
    const int stored = world().prefs().getInt("levelSelected");
    const int count = levelCount(world().dataDir());
    level = levelToPlay(world().prefs(), count);
    // A scene that names no levels plays those of the manifest, each the child "Level<n>" of "Levels".
    SceneObject* levels = world().find("Levels");
    if (Levels.empty() && levels)
        for (int n = 1; n <= count; ++n) Levels.push_back(levels->findPath("Level" + std::to_string(n)));
    // The same index is used on Levels and on the children, so the shorter of the two sets the
    // limit. With 10 entries and 8 children, level 9 falls back to 1. Without a "Levels" object
    // the limit is 0 and nothing is switched on.
    const std::size_t available = std::min(Levels.size(), levels ? levels->children().size() : 0);
    if (static_cast<std::size_t>(level) > available) level = 1;  // a scene with fewer levels than the game
    if (level != stored)
        log::warning("levelSelected is " + std::to_string(stored) + ", not a level of this scene: playing level 1");
    // Read after the fallback above, as the key depends on the level really played.
    Timer = world().prefs().getFloat(timeKey(level));

    if (available > 0) {
        const std::size_t index = static_cast<std::size_t>(level - 1);
        // The child is switched on by position, but the spawn point is taken from Levels, so both
        // must be in the same order.
        levels->children()[index]->setActive(true);
        // The last child named SpawnPoint wins; the player's rotation is left alone.
        if (SceneObject* levelObject = Levels[index].get())
            for (SceneObject* child : levelObject->children())
                if (child->name() == "SpawnPoint" && player) player->setPosition(child->position());
    }
    writeCounter();
}

void GameLogic::onUpdate() {
    if (tim) {
        Timer -= world().time().deltaTime;
        // Cut toward zero, then the remainder with the dividend's sign: -1 stays -1.
        Seconds = static_cast<int>(Timer) % 60;
        if (Text* text = timeerText.get()) text->text = " " + std::to_string(Seconds);
        // A Timer of -0.5 is still cut to 0, so the loss comes when Timer reaches -1. Clearing tim
        // first keeps LoseGame from starting again in the next frame.
        if (Seconds < 0) {
            tim = false;
            startRoutine(LoseGame());
        }
    }
    writeCounter();
}

void GameLogic::writeCounter() {
    if (Text* text = killCounter_txt.get()) text->text = std::to_string(BottleDestroyed) + "/" + std::to_string(BottlesToDestroy);
}

void GameLogic::RobotKilled() {
    ++BottleDestroyed;
    writeCounter();
    CheckIfGameWon();
}

// Unlike RobotKilled, this does not test for the win; that is left to a later call of
// CheckIfGameWon. The equality holds only for the break that completes the count, so later breaks
// do not restart the slow motion.
void GameLogic::TargetBroken() {
    ++BottleDestroyed;
    if (BottleDestroyed == BottlesToDestroy)
        if (auto* slow = object().component<SlowMotion>()) slow->begin();
}

void GameLogic::CheckIfGameWon() {
    if (BottlesToDestroy == BottleDestroyed) startRoutine(WinGame());
}

Routine GameLogic::WinGame() {
    co_await waitSeconds(4);
    // The fade waits until the game is back at normal speed. Without a SlowMotion the reference is
    // empty and the loop is skipped.
    const Ref<SlowMotion> slow(object().component<SlowMotion>());
    while (slow && slow->slowdown() != 1) co_await nextFrame();
    SceneFade::Fade(world(), "LevelComplete", kBlack, 3);
}

Routine GameLogic::LoseGame() {
    co_await waitSeconds(3);
    SceneFade::Fade(world(), "LevelFailed", kBlack, 3);
}

}  // namespace game
