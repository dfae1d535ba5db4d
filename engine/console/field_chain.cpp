/*
 * Resolves a dotted chain one step at a time, carrying a slot that holds the current value, its
 * type and a way to write it. The type of that slot decides how the next step is read: as an array
 * index, an object-level name or a component field. Setters are built along the way but not called
 * here; they look their target up again when used, so a write to a removed object or component
 * does nothing.
 */
#include "engine/console/field_chain.h"

#include <charconv>
#include <vector>

#include "engine/scene/world.h"

namespace engine {

namespace {

// Yields at least one step, even for an empty chain, so the caller can read steps[0] unchecked.
// "a.#2.b" gives "a", "#2" and "b".
std::vector<std::string> splitChain(const std::string& chain) {
    std::vector<std::string> steps;
    std::size_t from = 0;
    while (true) {
        const std::size_t dot = chain.find('.', from);
        steps.push_back(chain.substr(from, dot - from));
        if (dot == std::string::npos) return steps;
        from = dot + 1;
    }
}

FieldSlot fieldOf(Component& c, const FieldInfo& f) {
    FieldSlot slot{f.get(c), f.type, {}};
    if (!f.readOnly()) {
        // Holds f by reference, so the field description must outlive the slot.
        slot.set = [h = c.handle(), &f](const Value& v) {
            if (Component* live = componentTable().get(h)) f.set(*live, v);
        };
    }
    return slot;
}

// The object-level names every reference offers.
bool objectStep(SceneObject& o, const std::string& step, FieldSlot& out) {
    if (step == "active") {
        out = {Value(o.activeInHierarchy()), {Kind::Bool}, {}};
    } else if (step == "activeSelf") {
        const ObjectRef ref(&o);
        out = {Value(o.activeSelf()), {Kind::Bool}, [ref](const Value& v) {
                   // The value must hold a bool; std::get throws otherwise.
                   if (SceneObject* live = ref.get()) live->setActive(std::get<bool>(v.v));
               }};
    } else if (step == "name") {
        out = {Value(o.name()), {Kind::String}, {}};
    } else {
        return false;
    }
    return true;
}

}  // namespace

ChainResult followFieldChain(Component& component, const std::string& chain, FieldSlot& out, std::string& why) {
    const std::vector<std::string> steps = splitChain(chain);
    const FieldInfo* first = component.classInfo().field(steps[0]);
    if (!first) {
        why = component.classInfo().name + " has no field " + steps[0];
        return ChainResult::Unknown;
    }
    FieldSlot slot = fieldOf(component, *first);
    std::string at = steps[0];
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        if (slot.type.kind == Kind::Array) {
            int index = -1;
            const char* end = step.data() + step.size();
            // index stays -1 when the number overflows, so the last test rejects that as well as
            // "#-1". Comparing ptr with end rejects trailing characters, as in "#2x".
            if (step.size() < 2 || step[0] != '#' || std::from_chars(step.data() + 1, end, index).ptr != end || index < 0) {
                why = at + " is an array: expected #N, got " + step;
                return ChainResult::Unknown;
            }
            const auto& items = std::get<std::vector<Value>>(slot.value.v);
            if (static_cast<std::size_t>(index) >= items.size()) {
                why = at + " has " + std::to_string(items.size()) + " elements, no " + step;
                return ChainResult::Missing;
            }
            TypeInfo element = slot.type;
            element.kind = slot.type.element;
            element.element = Kind::None;
            FieldSlot next{items[static_cast<std::size_t>(index)], element, {}};
            if (slot.set) {
                // An element is written by replacing it in a copy of the array and passing the
                // whole array to the outer setter. The copy dates from when the chain was
                // followed, so each write starts from those elements.
                next.set = [whole = slot.value, write = slot.set, index](const Value& v) {
                    Value copy = whole;
                    std::get<std::vector<Value>>(copy.v)[static_cast<std::size_t>(index)] = v;
                    write(copy);
                };
            }
            // items points into slot, so next must be complete before this overwrites it.
            slot = std::move(next);
        } else if (slot.type.kind == Kind::Object) {
            SceneObject* o = std::get<ObjectRef>(slot.value.v).get();
            if (!o) {
                why = at + " refers to nothing";
                return ChainResult::Missing;
            }
            if (!objectStep(*o, step, slot)) {
                why = "an object reference offers active, activeSelf and name, not " + step;
                return ChainResult::Unknown;
            }
        } else if (slot.type.kind == Kind::Component) {
            Component* c = std::get<ComponentRef>(slot.value.v).get();
            if (!c) {
                why = at + " refers to nothing";
                return ChainResult::Missing;
            }
            // Object-level names win over a component field of the same name.
            if (!objectStep(c->object(), step, slot)) {
                const FieldInfo* f = c->classInfo().field(step);
                if (!f) {
                    why = c->classInfo().name + " has no field " + step;
                    return ChainResult::Unknown;
                }
                slot = fieldOf(*c, *f);
            }
        } else {
            why = at + " is a " + std::string(kindName(slot.type.kind)) + ", not a reference or an array";
            return ChainResult::Unknown;
        }
        at += "." + step;
    }
    // out is assigned only on success; a failed chain leaves it untouched.
    out = std::move(slot);
    return ChainResult::Found;
}

}  // namespace engine
