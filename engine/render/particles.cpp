/*
 * Keeps one list of live particles that bursts add to, frame updates move and age, and drawing
 * reads. ParticleBurst finds the scene's Particles and passes itself as the style; emit copies
 * that style into each new particle, so later edits leave those in flight alone. onUpdate drops
 * expired particles, and appendDraws turns the rest into mesh draws.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

void Particles::bind(ClassBuilder<Particles>& b) { b.field("maxParticles", &Particles::maxParticles); }

void Particles::emit(glm::vec3 at, const BurstStyle& style) {
    // Written as a negation so that a NaN life is refused too; appendDraws divides by life.
    if (!(style.life > 0) || style.count <= 0) return;
    World& w = world();
    const int count = std::min(style.count, std::max(maxParticles, 0));
    for (int i = 0; i < count; ++i) {
        Particle p;
        p.position = at;
        // A direction spread over the sphere, at a speed up to the style's.
        const float z = w.randomRange(-1, 1);
        // With z uniform in -1..1 and this angle uniform, directions cover the sphere evenly
        // instead of crowding at the poles.
        const float a = w.randomRange(0, 6.2831853f);
        const float r = std::sqrt(std::max(0.0f, 1 - z * z));
        const glm::vec3 dir{r * std::cos(a), z, r * std::sin(a)};
        p.velocity = dir * (style.speed * w.randomRange(0.35f, 1)) + glm::vec3(0, style.upward, 0);
        // The y part stays 1, so the vector can't be zero before normalize.
        p.axis = glm::normalize(glm::vec3(w.randomRange(-1, 1), 1, w.randomRange(-1, 1)));
        p.spin = w.randomRange(-12, 12);
        p.style = style;
        p.style.life = style.life * w.randomRange(0.7f, 1);
        m_particles.push_back(p);
    }
    const std::size_t limit = static_cast<std::size_t>(std::max(maxParticles, 0));
    // New particles go to the back, so the front holds the oldest: 380 alive plus 50 new at a
    // limit of 400 erases the first 30.
    if (m_particles.size() > limit) m_particles.erase(m_particles.begin(), m_particles.end() - static_cast<std::ptrdiff_t>(limit));
}

void Particles::onUpdate() {
    const float dt = world().time().deltaTime;
    if (!(dt > 0)) return;
    for (Particle& p : m_particles) {
        p.age += dt;
        p.velocity.y -= p.style.gravity * dt;
        // The clamp at 0 makes a step longer than 2/3 s stop a particle rather than reverse it.
        p.velocity *= std::max(0.0f, 1 - 1.5f * dt);  // air slows the small bits
        p.position += p.velocity * dt;
    }
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.style.life; });
}

void Particles::appendDraws(std::vector<MeshDraw>& out) const {
    for (const Particle& p : m_particles) {
        const float t = p.age / p.style.life;
        const float size = std::max(0.0f, p.style.size + p.style.growth * p.age);
        if (!(size > 0)) continue;
        MeshDraw d;
        d.mesh = p.style.mesh;
        d.model = glm::translate(glm::mat4(1), p.position) * glm::rotate(glm::mat4(1), p.spin * p.age, p.axis) *
                  glm::scale(glm::mat4(1), glm::vec3(size));
        d.color = p.style.color;
        // Never fully opaque, so that particles blend and leave depth alone.
        d.color.a = std::min(p.style.color.a, 0.99f) * (1 - t * t);
        d.castShadows = false;
        out.push_back(d);
    }
}

void ParticleBurst::bind(ClassBuilder<ParticleBurst>& b) {
    // mesh is inherited, so its plain member pointer belongs to BurstStyle; the cast makes it one
    // of ParticleBurst.
    b.field("mesh", static_cast<MeshRenderer::Mesh ParticleBurst::*>(&ParticleBurst::mesh),
            meshNames())
        .field("color", &ParticleBurst::color)
        .field("count", &ParticleBurst::count)
        .field("speed", &ParticleBurst::speed)
        .field("upward", &ParticleBurst::upward)
        .field("size", &ParticleBurst::size)
        .field("growth", &ParticleBurst::growth)
        .field("life", &ParticleBurst::life)
        .field("gravity", &ParticleBurst::gravity)
        .field("onEnable", &ParticleBurst::onEnable);
}

void ParticleBurst::burst(glm::vec3 point) {
    if (auto* particles = world().findComponent<Particles>()) particles->emit(point, *this);
}

void ParticleBurst::onEnabled() {
    if (onEnable) burst(object().position());
}

}  // namespace engine
