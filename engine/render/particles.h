#pragma once
// Short-lived bits that fly, fall and fade: glints of glass, splashes, puffs
// of dust. A scene holds one Particles list; ParticleBurst objects throw
// particles into it when they are switched on or told to.

#include <vector>

#include "engine/render/render.h"
#include "engine/scene/component.h"

namespace engine {

/// What one burst throws: count particles of one mesh and colour, flying out
/// in every direction from the burst's position.
struct BurstStyle {
    MeshRenderer::Mesh mesh = MeshRenderer::Mesh::Spark;
    Color color{1, 1, 1, 1};
    int count = 12;
    float speed = 2;        // largest outward speed, units per second
    float upward = 1;       // added upward speed, units per second
    float size = 0.03f;     // units across at birth
    float growth = 0;       // size change, units per second
    float life = 0.6f;      // seconds to fade out
    float gravity = 9.81f;  // downward acceleration, units per second squared (negative rises)
};

/// The scene's particles, moved on scaled game time (they stand still while
/// paused) and drawn as see-through meshes fading over their life.
class Particles : public Component {
public:
    int maxParticles = 400;  // a burst beyond this drops its oldest particles

    static void bind(ClassBuilder<Particles>& b);
    /// Throws one burst at a world position.
    void emit(glm::vec3 at, const BurstStyle& style);
    /// Number of particles alive now.
    std::size_t alive() const { return m_particles.size(); }
    /// Appends one draw per live particle.
    void appendDraws(std::vector<MeshDraw>& out) const;
    void onUpdate() override;

private:
    struct Particle {
        glm::vec3 position{0};
        glm::vec3 velocity{0};
        glm::vec3 axis{0, 1, 0};
        float spin = 0;  // radians per second
        float age = 0;
        BurstStyle style;
    };
    std::vector<Particle> m_particles;
};

/// A burst of particles from this object's position, into the scene's
/// Particles; thrown each time the object is switched on, and by burst().
class ParticleBurst : public Component, public BurstStyle {
public:
    bool onEnable = true;  // throw a burst whenever the object is switched on

    static void bind(ClassBuilder<ParticleBurst>& b);
    /// Throws one burst at point (world units).
    void burst(glm::vec3 point);
    void onEnabled() override;
};

}  // namespace engine
