/*
 * Ties a component to its world: enabling, routines and delayed operations. Routines and pending
 * invocations sit in lists held by the World, each entry tagged with its owner's handle, so
 * stopping or cancelling blanks that owner and leaves the entry in place.
 */
#include "engine/scene/component.h"

#include "engine/log/log.h"
#include "engine/scene/world.h"

namespace engine {

World& Component::world() const { return m_object->world(); }

void Component::setEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    // On a removed object the flag is still stored, but no refresh runs.
    if (m_object->alive()) world().refresh(*this);
}

bool Component::isActiveAndEnabled() const { return m_live; }

RoutineId Component::startRoutine(Routine routine) { return world().schedule(*this, std::move(routine)); }

RoutineId Component::startRoutine(const std::string& name, const Value& argument) {
    const OperationInfo* op = m_class->operation(name);
    if (!op || !op->routine) {
        log::error("no routine \"" + name + "\" on " + m_class->name + " of \"" + m_object->path() + "\"");
        return {};
    }
    // A routine declared without an argument ignores whatever was passed; only a declared one is
    // checked.
    if (op->argument.kind != Kind::None && !valueHasType(argument, op->argument)) {
        log::error("routine \"" + name + "\" of " + m_class->name + " wants a " + kindName(op->argument.kind));
        return {};
    }
    return startRoutine(op->start(*this, argument));
}

void Component::stopRoutine(RoutineId id) {
    for (auto& r : world().m_routines)
        if (r.id.value == id.value) r.owner = {};
}

void Component::stopAllRoutines() { world().stopRoutinesOf(m_handle); }

void Component::invoke(const std::string& operation, float delay) {
    const OperationInfo* op = m_class->operation(operation);
    // The pending entry stores only a name, so routines and operations that need an argument are
    // refused.
    if (!op || op->routine || op->argument.kind != Kind::None) {
        log::error("no operation \"" + operation + "\" without argument on " + m_class->name + " to invoke");
        return;
    }
    World& w = world();
    // The due time is absolute: at time 12.0 a delay of 1.5 gives 13.5.
    w.m_invocations.push_back({m_handle, operation, w.m_time.time + delay, w.m_time.frameCount});
}

void Component::cancelInvoke(const std::string& operation) {
    // Clears every pending entry of this name, duplicates included.
    for (auto& inv : world().m_invocations)
        if (inv.owner == m_handle && inv.operation == operation) inv.owner = {};
}

bool Component::isInvoking(const std::string& operation) const {
    for (const auto& inv : world().m_invocations)
        if (inv.owner == m_handle && inv.operation == operation) return true;
    return false;
}

}  // namespace engine
