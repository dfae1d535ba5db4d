#pragma once
// Where the sun's shadows can fall. Reading the shadow map is a big share of
// a pixel's cost on a software rasteriser, and most of a level's walls and
// ground lie where no caster's shadow can reach: those are drawn without it.

#include <vector>

#include <glm/glm.hpp>

namespace engine {

/// A box in the world, aligned with its axes: centre and half size, in metres.
struct WorldBox {
    glm::vec3 centre{0};
    glm::vec3 half{0};
};

/// The casters of a frame and the light they are lit by, asked which boxes
/// their shadows can touch. Each caster stands for its whole box, so the
/// answer errs towards yes.
class ShadowReach {
public:
    /// Keeps the casters' boxes and lightDirection (from the sun, normalised);
    /// a shadow is followed at most maxReach metres along the light. Replaces
    /// what an earlier call kept.
    void build(glm::vec3 lightDirection, float maxReach, std::vector<WorldBox> casters);
    /// True when the shadow of a caster other than casters[self] may fall on
    /// part of box. self is -1 for a box that is not a caster, or whose shape
    /// can shadow itself. Boxes that only touch do not count: a line painted
    /// on a floor shadows no more of it than the line covers.
    bool reaches(const WorldBox& box, int self) const;

private:
    glm::vec3 m_light{0, -1, 0};
    float m_maxReach = 0;
    std::vector<WorldBox> m_casters;
};

}  // namespace engine
