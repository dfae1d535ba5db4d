#pragma once
// The camera: a view into the world from its object's pose. The main camera
// is the first live camera on an object tagged "MainCamera".

#include "engine/scene/world.h"

namespace engine {

struct Ray {
    glm::vec3 origin{0};
    glm::vec3 direction{0, 0, 1};  // unit length
};

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees, on a screen at least referenceAspect wide
    // Width over height of the screen the view is framed for: on a narrower
    // screen the vertical view widens so that the horizontal one stays what
    // this aspect shows, and a portrait screen sees all a landscape one does.
    // 0: the vertical view is fieldOfView on every screen.
    float referenceAspect = 0;
    float nearClip = 0.1f;
    float farClip = 500;
    Color background{0.45f, 0.62f, 0.80f, 1};

    static void bind(ClassBuilder<Camera>& b);

    /// The first live Camera on an object tagged "MainCamera", or nullptr.
    static Camera* main(const World& world);
    /// The tangent of half the vertical view on a screen of aspect (width over
    /// height): fieldOfView's, widened below referenceAspect. Every projection
    /// of the camera (the matrix, screen rays) is made from it.
    float tanHalfHeight(float aspect) const;
    /// The ray from the camera through a screen point (pixels, origin top left).
    Ray screenPointToRay(glm::vec2 point, glm::ivec2 screen) const;
    /// Projection and view matrices (view space looks down +z, left-handed);
    /// aspect is the screen's width over height.
    glm::mat4 projection(float aspect) const;
    glm::mat4 view() const;
};

/// Registers Camera with the registry; once, at start-up.
void registerCameraComponents();

}  // namespace engine
