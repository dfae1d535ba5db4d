#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

void Camera::bind(ClassBuilder<Camera>& b) {
    b.field("fieldOfView", &Camera::fieldOfView)
        .field("referenceAspect", &Camera::referenceAspect)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("background", &Camera::background);
}

Camera* Camera::main(const World& world) {
    // Tags change without the live set changing: the cameras are remembered, their tags read now.
    for (Component* c : world.liveComponentsOf<Camera>())
        if (c->object().tag() == "MainCamera") return static_cast<Camera*>(c);
    return nullptr;
}

float Camera::tanHalfHeight(float aspect) const {
    const float nominal = std::tan(glm::radians(fieldOfView) * 0.5f);
    // Same horizontal view: tan(half width) = tan(half height) * aspect is held at the reference's.
    if (referenceAspect > 0 && aspect > 0 && aspect < referenceAspect) return nominal * (referenceAspect / aspect);
    return nominal;
}

glm::mat4 Camera::projection(float aspect) const {
    return glm::perspectiveLH_NO(2 * std::atan(tanHalfHeight(aspect)), aspect, nearClip, farClip);
}

glm::mat4 Camera::view() const {
    const SceneObject& o = object();
    return glm::lookAtLH(o.position(), o.position() + o.forward(), o.up());
}

Ray Camera::screenPointToRay(glm::vec2 point, glm::ivec2 screen) const {
    const float w = static_cast<float>(std::max(screen.x, 1));
    const float h = static_cast<float>(std::max(screen.y, 1));
    // Normalised device coordinates: x right, y up.
    const float nx = point.x / w * 2 - 1;
    const float ny = 1 - point.y / h * 2;
    const float tanHalf = tanHalfHeight(w / h);
    const glm::vec3 local{nx * tanHalf * (w / h), ny * tanHalf, 1};
    const SceneObject& o = object();
    return {o.position(), glm::normalize(o.rotation() * local)};
}

void registerCameraComponents() {
    ENGINE_REGISTER(Camera);
}

}  // namespace engine
