#include <limits>

#include "game/base/fade.h"
#include "game/level/level.h"

namespace game {

using namespace engine;

void SlowMotion::bind(ClassBuilder<SlowMotion>& b) {
    b.field("timeScale", &SlowMotion::timeScale).field("duration", &SlowMotion::duration);
}

void SlowMotion::begin() {
    Time& t = world().time();
    if (!(timeScale > 0) || !(duration > 0)) return;
    if (t.timeScale != 1 && !(m_running && t.timeScale == timeScale)) return;
    t.timeScale = timeScale;
    m_left = duration;
    if (!m_running) m_firstSlowFrame = t.frameCount + 1;  // this frame's delta time was made at normal speed
    m_lastSlowFrame = std::numeric_limits<std::int64_t>::max();
    m_running = true;
}

SlowMotion* SlowMotion::of(World& world) {
    SceneObject* manager = world.find("GameManager");
    return manager ? manager->component<SlowMotion>() : nullptr;
}

float SlowMotion::slowdown() const {
    return m_running && world().time().timeScale == timeScale ? timeScale : 1.0f;
}

float SlowMotion::frameSlowdown() const {
    const std::int64_t frame = world().time().frameCount;
    return m_firstSlowFrame <= frame && frame <= m_lastSlowFrame ? timeScale : 1.0f;
}

void SlowMotion::onUpdate() {
    if (!m_running) return;
    const Time& t = world().time();
    if (t.frameCount < m_firstSlowFrame || t.timeScale == 0) return;  // paused: the slow motion waits with the game
    if (t.timeScale != timeScale) {
        end();  // someone else set the pace: a resume, or leaving the level
        return;
    }
    m_left -= t.unscaledDeltaTime;
    // Half a microsecond of slack: 48 frames of 1/60 s make 0.8 s, whatever the rounding.
    if (m_left <= 5e-7 || !SceneFade::pendingScene(world()).empty()) {
        world().time().timeScale = 1;
        end();
    }
}

void SlowMotion::end() {
    m_running = false;
    m_lastSlowFrame = world().time().frameCount;
}

void SlowMotion::onDestroyed() {
    // The next scene starts at normal speed.
    if (m_running && world().time().timeScale == timeScale) world().time().timeScale = 1;
    m_running = false;
}

}  // namespace game
