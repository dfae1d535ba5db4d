/*
 * Publishes the camera's settings as named fields, finds the main camera, and turns its object's
 * pose into matrices and rays. Matrices and rays share fieldOfView and a left-handed space with +z
 * ahead, so a ray meets what is drawn at its pixel as long as projection gets the screen's own
 * aspect.
 */
#include "engine/camera/camera.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

void Camera::bind(ClassBuilder<Camera>& b) {
    b.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("background", &Camera::background);
}

Camera* Camera::main(const World& world) {
    return static_cast<Camera*>(world.findLive([](const Component& c) {
        return dynamic_cast<const Camera*>(&c) != nullptr && c.object().tag() == "MainCamera";
    }));
}

glm::mat4 Camera::projection(float aspect) const {
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

glm::mat4 Camera::view() const {
    const SceneObject& o = object();
    return glm::lookAtLH(o.position(), o.position() + o.forward(), o.up());
}

Ray Camera::screenPointToRay(glm::vec2 point, glm::ivec2 screen) const {
    // At least 1 pixel each way, so a screen of zero size causes no division by zero.
    const float w = static_cast<float>(std::max(screen.x, 1));
    const float h = static_cast<float>(std::max(screen.y, 1));
    // Normalised device coordinates: x right, y up.
    const float nx = point.x / w * 2 - 1;
    const float ny = 1 - point.y / h * 2;
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const glm::vec3 local{nx * tanHalf * (w / h), ny * tanHalf, 1};
    const SceneObject& o = object();
    return {o.position(), glm::normalize(o.rotation() * local)};
}

void registerCameraComponents() {
    registry().add<Camera>("Camera");
}

}  // namespace engine
