#include <cmath>

#include "game/control/control.h"

namespace game {

using namespace engine;

void DesktopKeys::onStarted() { m_surface = object().component<FPSPlayerController>(); }

void DesktopKeys::onUpdate() {
    FPSPlayerController* s = m_surface.get();
    if (!s) return;
    const Input& in = world().input();

    // Held keys stand for the stick pushed fully over; a diagonal is no faster than straight on.
    glm::vec2 keys{static_cast<float>(in.button("Right")) - static_cast<float>(in.button("Left")),
                   static_cast<float>(in.button("Forward")) - static_cast<float>(in.button("Back"))};
    if (const float length = glm::length(keys); length > 1) keys /= length;
    const MoveStick* stick = world().findComponent<MoveStick>();
    const bool stickHeld = stick && stick->held();
    if (!stickHeld && (keys != glm::vec2(0) || m_walking)) {
        s->xValue = keys.x;
        s->yValue = keys.y;
    }
    m_walking = !stickHeld && keys != glm::vec2(0);

    // As the on-screen buttons do: the press, the release, and the tap that follows a release.
    if (in.buttonDown("Sprint")) s->OnPointerDownSprintButton();
    if (in.buttonUp("Sprint")) s->OnPointerUpSprintButton();
    if (in.buttonDown("Jump")) s->OnPointerDownJumpButton();
    if (in.buttonUp("Jump")) {
        s->OnPointerUpJumpButton();
        s->JumpButtonPressed();
    }
    if (in.buttonDown("Reload")) s->ReloadButtonPressed();
    if (in.buttonDown("Zoom")) s->ZoomInAndOut();
}

}  // namespace game
