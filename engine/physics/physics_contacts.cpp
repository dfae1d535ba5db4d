// Contacts and trigger delivery: which pairs of colliders began or stopped
// touching in a step, and the onTriggerEnter, onTriggerExit and
// onCollisionEnter calls that follow.

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/physics/physics_internal.h"

namespace engine {

namespace {

using Contact = PhysicsSystem::Impl::Contact;

// Contacts and overlaps count as begun once the surfaces are this close; they
// end only when the pair has no contact point left, which gives hysteresis.
constexpr float kTouchDistance = 0.01f;

bool movable(const PhysicsCollider& c) { return c.body || c.controller; }
bool dynamic(const PhysicsCollider& c) { return c.body && !c.body->applied.kinematic; }

// Halfway between the two surfaces: the same whichever body Bullet lists first.
glm::vec3 halfway(const btManifoldPoint& pt) {
    return gl((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
}

// A lone manifold's deepest point, read once its pair turns out to be new.
void readDeepest(Contact& c) {
    const btPersistentManifold& m = *c.manifold;
    int deepest = 0;
    for (int k = 1; k < m.getNumContacts(); ++k)
        if (m.getContactPoint(k).getDistance() < m.getContactPoint(deepest).getDistance()) deepest = k;
    const btManifoldPoint& pt = m.getContactPoint(deepest);
    c.distance = float(pt.getDistance());
    c.point = halfway(pt);
    c.normal = c.flipped ? -gl(pt.m_normalWorldOnB) : gl(pt.m_normalWorldOnB);
    c.manifold = nullptr;
}

bool reportable(const PhysicsCollider& a, const PhysicsCollider& b) {
    return a.trigger || b.trigger ? movable(a) || movable(b) : dynamic(a) || dynamic(b);
}
bool dynamic(const PhysicsTag& t) { return t.body && !t.body->applied.kinematic; }
bool reportable(const PhysicsTag& a, const PhysicsTag& b) {
    return a.trigger || b.trigger ? a.movable || b.movable : dynamic(a) || dynamic(b);
}

}  // namespace

void PhysicsSystem::Impl::dropPairsOf(Handle h) {
    const std::uint64_t k = keyOf(h);
    std::erase_if(pairs, [k](const Tracked& p) { return p.a == k || p.b == k; });
}

glm::vec3 PhysicsSystem::Impl::velocityOf(const PhysicsCollider& c) const {
    if (c.controller) return c.controller->velocity();
    if (!c.body || !c.body->body) return glm::vec3(0);
    return gl(c.body->applied.kinematic ? c.body->body->getLinearVelocity() : c.body->preStepVelocity);
}

// A colliding pair seen this step: tracked pairs are marked kept, new
// ones go to fresh with their deepest point.
void PhysicsSystem::Impl::see(Contact& c) {
    const auto it = std::lower_bound(pairs.begin(), pairs.end(), c,
                                     [](const Tracked& t, const Contact& x) { return std::tie(t.a, t.b) < std::tie(x.a, x.b); });
    if (it != pairs.end() && it->a == c.a && it->b == c.b) {
        kept[static_cast<std::size_t>(it - pairs.begin())] = true;
        return;
    }
    if (c.manifold) readDeepest(c);
    fresh.push_back(c);
}

// Every colliding pair through see(). Points are read only for new pairs,
// except in manifolds of a compound, whose points may belong to several.
void PhysicsSystem::Impl::collectContacts() {
    split.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        if (i + 4 < n) {  // the tags a few manifolds on, as lookAhead does
            const btPersistentManifold* ahead = dispatcher.getManifoldByIndexInternal(i + 4);
            __builtin_prefetch(ahead->getBody0()->getUserPointer());
            __builtin_prefetch(ahead->getBody1()->getUserPointer());
        }
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        if (count == 0) continue;
        // Between two objects of one collider each, all points belong to
        // one pair, and no other manifold does.
        const PhysicsTag* t0 = tagOf(m->getBody0());
        const PhysicsTag* t1 = tagOf(m->getBody1());
        if (t0 && t1 && t0->whole && t1->whole) {
            if (t0->whole == t1->whole) continue;
            const bool flipped = t0->key > t1->key;
            if (flipped) std::swap(t0, t1);
            if (!reportable(*t0, *t1)) continue;
            Contact c{t0->key, t1->key, t0->whole, t1->whole};
            c.manifold = m;
            c.flipped = flipped;
            see(c);
            continue;
        }
        for (int k = 0; k < count; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            PhysicsCollider* a = colliderOf(m->getBody0(), pt.m_index0);
            PhysicsCollider* b = colliderOf(m->getBody1(), pt.m_index1);
            if (!a || !b || a == b) continue;
            glm::vec3 normal = gl(pt.m_normalWorldOnB);  // from b towards a
            const glm::vec3 point = halfway(pt);
            if (keyOf(a->handle) > keyOf(b->handle)) {
                std::swap(a, b);
                normal = -normal;
            }
            // Points of one manifold mostly belong to one pair: keep its deepest.
            if (!split.empty() && split.back().first == a && split.back().second == b) {
                if (pt.getDistance() < split.back().distance)
                    split.back() = {split.back().a, split.back().b, a, b, float(pt.getDistance()), point, normal};
                continue;
            }
            if (!reportable(*a, *b)) continue;
            split.push_back({keyOf(a->handle), keyOf(b->handle), a, b, float(pt.getDistance()), point, normal});
        }
    }
    for (Contact& c : split) see(c);
}

void PhysicsSystem::Impl::addSides(std::vector<Event>& events, Event::Type type, const Contact* contact, const PhysicsCollider& a,
              const PhysicsCollider& b) {
    auto bodyObject = [](const PhysicsCollider& c) { return c.body ? ObjectRef(&c.body->component->object()) : ObjectRef(); };
    auto bodyHandle = [](const PhysicsCollider& c) { return c.body ? c.body->handle : Handle{}; };
    Event ea{type, a.handle, b.handle, bodyObject(a), bodyObject(b), bodyHandle(b), {}, {}, {}};
    Event eb{type, b.handle, a.handle, bodyObject(b), bodyObject(a), bodyHandle(a), {}, {}, {}};
    if (contact) {
        ea.point = eb.point = contact->point;
        ea.normal = contact->normal;
        eb.normal = -contact->normal;
        ea.relativeVelocity = velocityOf(b) - velocityOf(a);
        eb.relativeVelocity = -ea.relativeVelocity;
    }
    events.push_back(ea);
    events.push_back(eb);
}

// Entries and exits since the last step into events, entries in pair
// order, then exits. The buffers keep their room from step to step.
void PhysicsSystem::Impl::trackPairs(std::vector<Event>& events) {
    const auto byPair = [](const auto& x, const auto& y) { return std::tie(x.a, x.b) < std::tie(y.a, y.b); };
    fresh.clear();
    events.clear();
    kept.assign(pairs.size(), false);
    collectContacts();
    // A pair met in several manifolds begins at its deepest point.
    std::sort(fresh.begin(), fresh.end(), [](const Contact& x, const Contact& y) {
        return std::tie(x.a, x.b, x.distance) < std::tie(y.a, y.b, y.distance);
    });
    fresh.erase(std::unique(fresh.begin(), fresh.end(), [](const Contact& x, const Contact& y) { return x.a == y.a && x.b == y.b; }),
                fresh.end());
    next.clear();
    std::size_t at = 0;
    for (const Contact& c : fresh) {
        if (!(c.distance <= kTouchDistance)) continue;
        for (; at < pairs.size() && byPair(pairs[at], c); ++at)
            if (kept[at]) next.push_back(pairs[at]);
        const bool trigger = c.first->trigger || c.second->trigger;
        next.push_back({c.a, c.b, c.first->handle, c.second->handle, trigger});
        addSides(events, trigger ? Event::Type::TriggerEnter : Event::Type::CollisionEnter, &c, *c.first, *c.second);
    }
    for (; at < pairs.size(); ++at)
        if (kept[at]) next.push_back(pairs[at]);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (kept[i] || !pairs[i].trigger) continue;
        auto* a = static_cast<Collider*>(componentTable().get(pairs[i].first));
        auto* b = static_cast<Collider*>(componentTable().get(pairs[i].second));
        if (a && b && a->m_collider && b->m_collider)
            addSides(events, Event::Type::TriggerExit, nullptr, *a->m_collider, *b->m_collider);
    }
    pairs.swap(next);
}

// Callbacks may remove anything, this system's own records included:
// everything is looked up again by handle before each call.
void PhysicsSystem::Impl::deliver(const std::vector<Event>& list) {
    std::vector<Handle> handles;
    for (const Event& e : list) {
        auto* self = static_cast<Collider*>(componentTable().get(e.self));
        if (!self || !componentTable().get(e.other)) continue;
        SceneObject* targets[2] = {&self->object(), e.selfBody.get()};
        if (targets[1] == targets[0]) targets[1] = nullptr;
        for (SceneObject* target : targets) {
            if (!target || !target->alive()) continue;
            handles.clear();
            for (const auto& c : target->components()) handles.push_back(c->handle());
            for (Handle h : handles) {
                auto* other = static_cast<Collider*>(componentTable().get(e.other));
                if (!other) break;
                Component* c = componentTable().get(h);
                if (!c || !c->isActiveAndEnabled()) continue;
                switch (e.type) {
                    case Event::Type::TriggerEnter: c->onTriggerEnter(*other); break;
                    case Event::Type::TriggerExit: c->onTriggerExit(*other); break;
                    case Event::Type::CollisionEnter: {
                        Collision collision;
                        collision.collider = other;
                        collision.rigidbody = static_cast<Rigidbody*>(componentTable().get(e.otherRigidbody));
                        collision.object = e.otherBody ? e.otherBody.get() : &other->object();
                        collision.point = e.point;
                        collision.normal = e.normal;
                        collision.relativeVelocity = e.relativeVelocity;
                        c->onCollisionEnter(collision);
                        break;
                    }
                }
            }
        }
    }
}

}  // namespace engine
