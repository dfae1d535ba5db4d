#pragma once
// A first-person weapon's picture on any screen shape. On a screen narrower
// than the camera's reference aspect the view widens (Camera::referenceAspect),
// which would shrink the weapon in the camera's hand and float it up towards
// the middle; instead it is drawn as it looks on a reference-aspect screen of
// the same shorter side, standing on the same bottom edge, and it shrinks and
// slides out of the way of the controls it is told to keep clear of. Only its
// picture moves: the objects, the rays cast from them and the physics stay put.

#include <vector>

#include "engine/render/render.h"

namespace engine {

/// How a mesh's picture is moved on the screen: the clip-space x and y are
/// scaled by scale, then shifted by offset times w (offset in normalised
/// device units); depth is left alone.
struct ScreenFit {
    float scale = 1;
    glm::vec2 offset{0};

    /// The clip-space matrix that does it, applied after the projection.
    glm::mat4 matrix() const;
};

/// Draws the meshes at and below its object (the weapon under the main
/// camera) fitted to the screen, as the file comment says.
class ViewModel : public Component {
public:
    std::vector<ObjectRef> keepClear;  // UI elements the picture keeps off, shown or not
    float margin = 0.012f;             // gap kept to each of them, a fraction of the screen's shorter side
    float minimumScale = 0.4f;         // the smallest the picture may shrink to, against its reference size

    static void bind(ClassBuilder<ViewModel>& b);
    /// How the meshes at and below this object are drawn on the world's
    /// screen this frame, worked out from the pose the object had when it was
    /// last enabled (so take-up and kick offsets move the picture as they
    /// would on a landscape screen); no change without a main camera or with
    /// the object behind it.
    ScreenFit fit() const;
    void onEnabled() override;

private:
    glm::vec3 m_restPosition{0};  // the local pose when last enabled
    glm::quat m_restRotation{1, 0, 0, 0};
    glm::vec3 m_restScale{1};
    bool m_rested = false;
};

}  // namespace engine
