#include "game/level/level.h"
#include "game/shell/shell.h"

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
    m_running = true;
    m_left = duration;
    m_beganFrame = t.frameCount;
}

float SlowMotion::slowdown(const World& world) {
    const SceneObject* manager = world.find("GameManager");
    const SlowMotion* slow = manager ? manager->component<SlowMotion>() : nullptr;
    return slow && slow->m_running && world.time().timeScale == slow->timeScale ? slow->timeScale : 1.0f;
}

void SlowMotion::onUpdate() {
    if (!m_running) return;
    Time& t = world().time();
    if (t.frameCount == m_beganFrame || t.timeScale == 0) return;
    if (t.timeScale != timeScale) {
        m_running = false;  // someone else set the pace
        return;
    }
    m_left -= t.unscaledDeltaTime;
    // Half a microsecond of slack: 48 frames of 1/60 s make 0.8 s, whatever the rounding.
    if (m_left <= 5e-7 || !SceneFade::pendingScene(world()).empty()) {
        t.timeScale = 1;
        m_running = false;
    }
}

void SlowMotion::onDestroyed() {
    // The next scene starts at normal speed.
    if (m_running && world().time().timeScale == timeScale) world().time().timeScale = 1;
    m_running = false;
}

}  // namespace game
