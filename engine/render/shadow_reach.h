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
    /// The parts of box that each shadow of reaches() may fall on: for every
    /// caster it counts, the box cut down to that caster's reach across x and
    /// z, keeping the box's heights. Patches may overlap; none when nothing
    /// reaches the box.
    std::vector<WorldBox> patches(const WorldBox& box, int self) const;

private:
    // Calls found(lo, hi) with the x-z rectangle each counted caster's reach
    // covers of box, clipped to it; stops early when found returns true.
    template <typename Found>
    void forEachReach(const WorldBox& box, int self, Found found) const;

    glm::vec3 m_light{0, -1, 0};
    float m_maxReach = 0;
    std::vector<WorldBox> m_casters;
};

}  // namespace engine
