/*
 * Looks up component classes, fields and operations by name, resolves references through the
 * core's handle tables, runs events and tests values against declared types. A caller finds a
 * ClassInfo in the registry, then a FieldInfo or OperationInfo inside it. The setters and calls
 * stored there read the variant with std::get, which throws on the wrong alternative, so
 * valueHasType is the test to make first. The binding caller, the registry and the enum name
 * tables are process-wide state.
 */
#include "engine/registry/registry.h"

namespace engine {

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::None: return "nothing";
        case Kind::Bool: return "bool";
        case Kind::Int: return "int";
        case Kind::Float: return "float";
        case Kind::String: return "string";
        case Kind::Vec2: return "vector2";
        case Kind::Vec3: return "vector3";
        case Kind::Quat: return "rotation";
        case Kind::Color: return "colour";
        case Kind::Enum: return "enum";
        case Kind::Object: return "object reference";
        case Kind::Component: return "component reference";
        case Kind::Asset: return "asset";
        case Kind::Event: return "event";
        case Kind::Array: return "array";
    }
    return "?";
}

SceneObject* ObjectRef::get() const { return objectTable().get(handle); }

Component* ComponentRef::get() const { return componentTable().get(handle); }

// Reads through two pointers at call time, because the inner one stays null until the referenced
// class is registered; until then the answer is "component".
std::string TypeInfo::componentClassName() const {
    return componentClass && *componentClass ? (*componentClass)->name : std::string("component");
}

namespace {

// While this is null, Event::invoke skips the bindings but still runs the listeners.
BindingCaller s_bindingCaller = nullptr;

}  // namespace

void setBindingCaller(BindingCaller caller) { s_bindingCaller = caller; }

void Event::invoke() const {
    // Copies: a listener may change the event it is called from.
    const std::vector<Binding> bindings_ = bindings;
    if (s_bindingCaller)
        for (const Binding& b : bindings_) s_bindingCaller(b);
    // Copied only after the bindings ran: a listener that a binding adds to this event runs in
    // this call, one added by a listener waits for the next.
    const auto listeners = m_listeners;
    for (const auto& listener : listeners) listener();
}

// Scans in binding order, so the first of two equal names wins. The pointer aims into the vector
// and is invalidated if fields grows.
const FieldInfo* ClassInfo::field(const std::string& fieldName) const {
    for (const FieldInfo& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

const OperationInfo* ClassInfo::operation(const std::string& operationName) const {
    for (const OperationInfo& op : operations)
        if (op.name == operationName) return &op;
    return nullptr;
}

const ClassInfo* Registry::find(const std::string& name) const {
    auto it = m_classes.find(name);
    return it == m_classes.end() ? nullptr : it->second.get();
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, info] : m_classes) out.push_back(name);
    return out;
}

Registry& registry() {
    static Registry r;
    return r;
}

namespace detail {

// Each table has its own heap allocation, so growing the outer vector leaves the addresses held in
// TypeInfo::enumNames valid.
std::vector<std::unique_ptr<std::vector<std::string>>>& enumNameStore() {
    static std::vector<std::unique_ptr<std::vector<std::string>>> store;
    return store;
}

}  // namespace detail

namespace {

bool elementHasType(const Value& value, Kind kind, const TypeInfo& type) {
    switch (kind) {
        case Kind::None: return value.empty();
        case Kind::Bool: return std::holds_alternative<bool>(value.v);
        case Kind::Int: return std::holds_alternative<int>(value.v);
        case Kind::Enum: {
            const int* i = std::get_if<int>(&value.v);
            // With three names, 0 to 2 pass while -1 and 3 fail; without a name table nothing
            // passes.
            return i && type.enumNames && *i >= 0 && static_cast<std::size_t>(*i) < type.enumNames->size();
        }
        case Kind::Float: return std::holds_alternative<float>(value.v);
        case Kind::String: return std::holds_alternative<std::string>(value.v);
        case Kind::Vec2: return std::holds_alternative<glm::vec2>(value.v);
        case Kind::Vec3: return std::holds_alternative<glm::vec3>(value.v);
        case Kind::Quat: return std::holds_alternative<glm::quat>(value.v);
        case Kind::Color: return std::holds_alternative<Color>(value.v);
        case Kind::Object: return std::holds_alternative<ObjectRef>(value.v);
        case Kind::Component: {
            const auto* c = std::get_if<ComponentRef>(&value.v);
            if (!c) return false;
            const Component* target = c->get();
            // An empty or removed reference fits every class; only a live target is put to the
            // type test.
            return !target || !type.accepts || type.accepts(target);
        }
        case Kind::Asset: return std::holds_alternative<AssetRef>(value.v);
        case Kind::Event: return std::holds_alternative<Event>(value.v);
        // TypeInfo describes one level of element, so a list inside a list is refused.
        case Kind::Array: return false;
    }
    return false;
}

}  // namespace

// Nothing is converted: an int 1 fails for a Float field. For arrays the same TypeInfo goes to
// each element, since its enumNames and accepts describe the elements; an empty list passes.
bool valueHasType(const Value& value, const TypeInfo& type) {
    if (type.kind != Kind::Array) return elementHasType(value, type.kind, type);
    const auto* list = std::get_if<std::vector<Value>>(&value.v);
    if (!list) return false;
    for (const Value& x : *list)
        if (!elementHasType(x, type.element, type)) return false;
    return true;
}

}  // namespace engine
