#pragma once
// The one table of component classes: each class registers its name, its
// fields and its public operations once. Scene files, button bindings,
// delayed calls, messages and the automation console all go through it.
// It sits below the scene: it knows components only as the handles and
// pointers the core's tables hold, and the scene supplies the rest.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/core.h"

namespace engine {

class Component;
class Gui;
class Routine;
struct Value;
struct ClassInfo;

/// A field or argument type as the registry sees it.
enum class Kind { None, Bool, Int, Float, String, Vec2, Vec3, Quat, Color, Enum, Object, Component, Asset, Event, Array };
const char* kindName(Kind kind);

/// Reference to a scene object held across frames; resolves to nullptr once
/// the object is removed.
struct ObjectRef {
    Handle handle;
    ObjectRef() = default;
    /// Defined beside SceneObject (engine/scene/object.h), whose handle it takes.
    inline ObjectRef(SceneObject* object);  // NOLINT: implicit on purpose, like a pointer
    SceneObject* get() const;
    SceneObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return get() == o.get(); }
};

/// The untyped form of a component reference, as fields and messages carry it.
struct ComponentRef {
    Handle handle;
    Component* get() const;
    bool operator==(const ComponentRef& o) const { return get() == o.get(); }
};

/// Typed component reference held across frames; nullptr once removed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* component);  // NOLINT: implicit on purpose, like a pointer
    T* get() const;
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    Handle handle() const { return m_handle; }

private:
    Handle m_handle;
};

template <class T>
Ref<T>::Ref(T* component) : m_handle(component ? component->handle() : Handle{}) {}

template <class T>
T* Ref<T>::get() const {
    return static_cast<T*>(componentTable().get(m_handle));
}

/// A data file of the game, by its path under the data folder
/// ("templates/bottle.json", "audio/click.wav").
struct AssetRef {
    std::string path;
    bool operator==(const AssetRef&) const = default;
};

/// One entry of a button's listener list: call operation on the component of
/// class cls on target, with an optional argument.
struct Binding {
    ObjectRef target;
    std::string component;
    std::string operation;
    std::shared_ptr<Value> argument;  // empty for operations without one
};

/// How Event::invoke calls one binding: finds the target's component and
/// runs the operation. The scene sets it when a world is made, since objects
/// live there; before that no binding has a live target.
using BindingCaller = void (*)(const Binding& binding);
void setBindingCaller(BindingCaller caller);

/// A list of bindings, called in order; also takes plain code listeners.
class Event {
public:
    std::vector<Binding> bindings;
    /// Adds a listener owned by the event's holder; it lives as long as the event.
    void addListener(std::function<void()> listener) { m_listeners.push_back(std::move(listener)); }
    void removeAllListeners() { m_listeners.clear(); }
    /// Calls every binding (skipping removed targets) and then every listener.
    void invoke() const;

private:
    std::vector<std::function<void()>> m_listeners;
};

/// A field value or an operation argument.
struct Value {
    using Variant = std::variant<std::monostate, bool, int, float, std::string, glm::vec2, glm::vec3, glm::quat, Color,
                                 ObjectRef, ComponentRef, AssetRef, Event, std::vector<Value>>;
    Variant v;
    Value() = default;
    template <class T>
    Value(T x) : v(std::move(x)) {}  // NOLINT: implicit on purpose
    bool empty() const { return std::holds_alternative<std::monostate>(v); }
};

/// The static type of a field or argument.
struct TypeInfo {
    Kind kind = Kind::None;
    Kind element = Kind::None;               // for arrays
    const std::vector<std::string>* enumNames = nullptr;  // for enums
    // For component references: the referenced class (looked up late, so a
    // class may refer to one registered after it) and a type test.
    const ClassInfo* const* componentClass = nullptr;
    bool (*accepts)(const Component*) = nullptr;

    std::string componentClassName() const;
};

struct FieldInfo {
    std::string name;
    TypeInfo type;
    std::function<Value(const Component&)> get;
    std::function<void(Component&, const Value&)> set;  // the value has the field's type; empty when read-only
    bool readOnly() const { return !set; }
};

struct OperationInfo {
    std::string name;
    TypeInfo argument;  // kind None: takes no argument
    bool routine = false;
    std::function<void(Component&, const Value&)> call;           // plain operations
    std::function<Routine(Component&, const Value&)> start;       // timed routines
};

/// The per-frame entry points of a component, as bits: the world calls each
/// only on the classes that override it.
enum FrameEntry : std::uint8_t {
    kFixedUpdateEntry = 1,
    kUpdateEntry = 2,
    kLateUpdateEntry = 4,
    kGuiEntry = 8,
    kEveryFrameEntry = 15,
};

struct ClassInfo {
    std::string name;
    std::uint8_t frameEntries = kEveryFrameEntry;  // FrameEntry bits this class overrides
    std::function<std::unique_ptr<Component>()> make;
    // Runs when a scene file gives an object this class, after its fields are
    // filled and before anything is created; it may add components the class
    // needs and the file left out.
    std::function<void(SceneObject&)> authoring;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* field(const std::string& fieldName) const;
    const OperationInfo* operation(const std::string& operationName) const;
};

template <class T>
struct ClassOf {
    static inline const ClassInfo* info = nullptr;
};

template <class C>
class ClassBuilder;

/// All registered component classes, by name.
class Registry {
public:
    /// Registers C under name, calling C::bind(ClassBuilder<C>&) once. A second
    /// call for the same class does nothing.
    template <class C>
    void add(const std::string& name);
    /// The class registered under name, or nullptr.
    const ClassInfo* find(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, std::unique_ptr<ClassInfo>> m_classes;
};

/// The process-wide registry. Registration happens at start-up, before any scene loads.
Registry& registry();

/// Registers class C under its own name, so that the name is written once:
/// ENGINE_REGISTER(GameLogic) makes scene files' "GameLogic" a GameLogic.
#define ENGINE_REGISTER(C) ::engine::registry().add<C>(#C)

/// Does value hold exactly the representation of type?
bool valueHasType(const Value& value, const TypeInfo& type);

// ---------------------------------------------------------------------------
// Implementation details of the templates above.

namespace detail {

template <class T>
struct FieldTraits;

#define ENGINE_SCALAR_TRAIT(T, K)                                     \
    template <>                                                       \
    struct FieldTraits<T> {                                           \
        static TypeInfo type() { return {K}; }                        \
        static Value toValue(const T& x) { return Value(x); }         \
        static void fromValue(T& x, const Value& v) { x = std::get<T>(v.v); } \
    };
ENGINE_SCALAR_TRAIT(bool, Kind::Bool)
ENGINE_SCALAR_TRAIT(int, Kind::Int)
ENGINE_SCALAR_TRAIT(float, Kind::Float)
ENGINE_SCALAR_TRAIT(std::string, Kind::String)
ENGINE_SCALAR_TRAIT(glm::vec2, Kind::Vec2)
ENGINE_SCALAR_TRAIT(glm::vec3, Kind::Vec3)
ENGINE_SCALAR_TRAIT(glm::quat, Kind::Quat)
ENGINE_SCALAR_TRAIT(Color, Kind::Color)
ENGINE_SCALAR_TRAIT(ObjectRef, Kind::Object)
ENGINE_SCALAR_TRAIT(AssetRef, Kind::Asset)
ENGINE_SCALAR_TRAIT(Event, Kind::Event)
#undef ENGINE_SCALAR_TRAIT

template <class U>
struct FieldTraits<Ref<U>> {
    static TypeInfo type() {
        TypeInfo t{Kind::Component};
        t.componentClass = &ClassOf<U>::info;
        t.accepts = [](const Component* c) { return dynamic_cast<const U*>(c) != nullptr; };
        return t;
    }
    static Value toValue(const Ref<U>& x) { return Value(ComponentRef{x.handle()}); }
    static void fromValue(Ref<U>& x, const Value& v) { x = Ref<U>(dynamic_cast<U*>(std::get<ComponentRef>(v.v).get())); }
};

template <class E>
struct FieldTraits<std::vector<E>> {
    static TypeInfo type() {
        TypeInfo t = FieldTraits<E>::type();
        t.element = t.kind;
        t.kind = Kind::Array;
        return t;
    }
    static Value toValue(const std::vector<E>& xs) {
        std::vector<Value> out;
        out.reserve(xs.size());
        for (const E& x : xs) out.push_back(FieldTraits<E>::toValue(x));
        return Value(std::move(out));
    }
    static void fromValue(std::vector<E>& xs, const Value& v) {
        const auto& in = std::get<std::vector<Value>>(v.v);
        xs.assign(in.size(), E{});
        for (std::size_t i = 0; i < in.size(); ++i) FieldTraits<E>::fromValue(xs[i], in[i]);
    }
};

template <class A>
using Plain = std::remove_cvref_t<A>;

// Enum name tables live as long as the registry; fields point into them.
std::vector<std::unique_ptr<std::vector<std::string>>>& enumNameStore();

}  // namespace detail

/// Binds one class's fields and operations; used only inside C::bind.
template <class C>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : m_info(info) {}

    /// A field of a supported type (bool, int, float, string, vectors, quaternion,
    /// colour, ObjectRef, Ref<T>, AssetRef, Event, or std::vector of these),
    /// declared by C or by one of its bases.
    template <class T, class Owner>
        requires std::is_base_of_v<Owner, C>
    ClassBuilder& field(const std::string& name, T Owner::*ownerMember) {
        // Members of a base (a data record the class shares with a kit) bind like its own.
        T C::*member = ownerMember;
        using Traits = detail::FieldTraits<T>;
        m_info.fields.push_back({name, Traits::type(),
                                 [member](const Component& c) { return Traits::toValue(static_cast<const C&>(c).*member); },
                                 [member](Component& c, const Value& v) { Traits::fromValue(static_cast<C&>(c).*member, v); }});
        return *this;
    }

    /// A value computed by getter, readable by the console and never written
    /// (a scene file that sets it is refused).
    template <class F>
    ClassBuilder& readOnly(const std::string& name, F getter) {
        using Traits = detail::FieldTraits<std::invoke_result_t<F, const C&>>;
        m_info.fields.push_back({name, Traits::type(),
                                 [getter](const Component& c) { return Traits::toValue(getter(static_cast<const C&>(c))); },
                                 {}});
        return *this;
    }

    /// An enum field, stored in files and shown by its names (index = value).
    template <class E>
        requires std::is_enum_v<E>
    ClassBuilder& field(const std::string& name, E C::*member, const std::vector<std::string>& names) {
        detail::enumNameStore().push_back(std::make_unique<std::vector<std::string>>(names));
        TypeInfo type{Kind::Enum};
        type.enumNames = detail::enumNameStore().back().get();
        m_info.fields.push_back({name, type,
                                 [member](const Component& c) { return Value(static_cast<int>(static_cast<const C&>(c).*member)); },
                                 [member](Component& c, const Value& v) { static_cast<C&>(c).*member = static_cast<E>(std::get<int>(v.v)); }});
        return *this;
    }

    /// A public operation with no argument.
    ClassBuilder& operation(const std::string& name, void (C::*fn)()) {
        OperationInfo op{name, {}, false, [fn](Component& c, const Value&) { (static_cast<C&>(c).*fn)(); }, {}};
        m_info.operations.push_back(std::move(op));
        return *this;
    }

    /// A public operation with one argument.
    template <class A>
    ClassBuilder& operation(const std::string& name, void (C::*fn)(A)) {
        using Traits = detail::FieldTraits<detail::Plain<A>>;
        OperationInfo op{name, Traits::type(), false,
                         [fn](Component& c, const Value& v) {
                             detail::Plain<A> arg{};
                             Traits::fromValue(arg, v);
                             (static_cast<C&>(c).*fn)(arg);
                         },
                         {}};
        m_info.operations.push_back(std::move(op));
        return *this;
    }

    /// What a scene file's object carrying this class gets added when the file
    /// leaves it out (fn adds components to the object, which is not live yet).
    ClassBuilder& authoring(std::function<void(SceneObject&)> fn) {
        m_info.authoring = std::move(fn);
        return *this;
    }

    /// A timed routine that can be started by name.
    ClassBuilder& routine(const std::string& name, Routine (C::*fn)()) {
        OperationInfo op{name, {}, true, {}, [fn](Component& c, const Value&) { return (static_cast<C&>(c).*fn)(); }};
        m_info.operations.push_back(std::move(op));
        return *this;
    }

    /// A timed routine with one argument, startable by name.
    template <class A>
    ClassBuilder& routine(const std::string& name, Routine (C::*fn)(A)) {
        using Traits = detail::FieldTraits<detail::Plain<A>>;
        OperationInfo op{name, Traits::type(), true, {}, [fn](Component& c, const Value& v) {
                             detail::Plain<A> arg{};
                             Traits::fromValue(arg, v);
                             return (static_cast<C&>(c).*fn)(arg);
                         }};
        m_info.operations.push_back(std::move(op));
        return *this;
    }

private:
    ClassInfo& m_info;
};

namespace detail {

// An entry point C leaves alone still names Component's own: &C::onUpdate is then
// a pointer to a member of Component. One C cannot take the address of (it
// overrides it privately) counts as overridden.
template <class C>
std::uint8_t frameEntriesOf() {
    std::uint8_t entries = 0;
    if constexpr (!requires { requires std::is_same_v<decltype(&C::onFixedUpdate), void (Component::*)()>; })
        entries |= kFixedUpdateEntry;
    if constexpr (!requires { requires std::is_same_v<decltype(&C::onUpdate), void (Component::*)()>; })
        entries |= kUpdateEntry;
    if constexpr (!requires { requires std::is_same_v<decltype(&C::onLateUpdate), void (Component::*)()>; })
        entries |= kLateUpdateEntry;
    if constexpr (!requires { requires std::is_same_v<decltype(&C::onGui), void (Component::*)(Gui&)>; })
        entries |= kGuiEntry;
    return entries;
}

}  // namespace detail

template <class C>
void Registry::add(const std::string& name) {
    if (ClassOf<C>::info) return;
    auto info = std::make_unique<ClassInfo>();
    info->name = name;
    info->make = [] { return std::unique_ptr<Component>(new C()); };
    info->frameEntries = detail::frameEntriesOf<C>();
    ClassOf<C>::info = info.get();  // set first so self-references in bind see the name
    ClassBuilder<C> builder(*info);
    C::bind(builder);
    // Bound here, once, so that scene files, clones and the console all read
    // and write a component's enabled state the same way.
    if (!info->field("enabled"))
        info->fields.push_back({"enabled", {Kind::Bool},
                                [](const Component& c) { return Value(static_cast<const C&>(c).enabled()); },
                                [](Component& c, const Value& v) { static_cast<C&>(c).setEnabled(std::get<bool>(v.v)); }});
    m_classes[name] = std::move(info);
}

}  // namespace engine
