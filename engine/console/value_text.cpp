/*
 * Converts field values to the console's text and back. formatValue() and parseValue() are the
 * ways in: each handles the array layer itself and passes single values, or the array's elements
 * one by one, to formatElement() or parseElement(). Those two switch on the same kinds, so a
 * change to one kind's text form usually has to be made in both. Parsing reports failure through a
 * bool and a reason, and leaves out unwritten.
 */
#include "engine/console/value_text.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/scene/world.h"

namespace engine {
namespace {

// kind is passed apart from type because an array's elements have the kind type.element, while
// enum names and the like still come from the array's own type.
std::string formatElement(const Value& value, Kind kind, const TypeInfo& type) {
    // Takes the address of the first component and reads the rest as consecutive floats, so the
    // vector types and Color must keep their floats adjacent and in order.
    const auto vec = [](const float* f, int n) {
        std::string s = "(";
        for (int i = 0; i < n; ++i) s += (i ? ", " : "") + formatFloat(f[i]);
        return s + ")";
    };
    switch (kind) {
        case Kind::None: return "";
        case Kind::Bool: return std::get<bool>(value.v) ? "true" : "false";
        case Kind::Int: return std::to_string(std::get<int>(value.v));
        case Kind::Enum: {
            const int i = std::get<int>(value.v);
            // An index with no name, or an enum without a name list, prints as its number instead
            // of failing.
            if (type.enumNames && i >= 0 && static_cast<std::size_t>(i) < type.enumNames->size())
                return (*type.enumNames)[static_cast<std::size_t>(i)];
            return std::to_string(i);
        }
        case Kind::Float: return formatFloat(std::get<float>(value.v));
        case Kind::String: return std::get<std::string>(value.v);
        case Kind::Vec2: return vec(&std::get<glm::vec2>(value.v).x, 2);
        case Kind::Vec3: return vec(&std::get<glm::vec3>(value.v).x, 3);
        case Kind::Quat: {
            // Rotations are shown as three Euler angles, the form parseElement() turns back into a
            // quaternion.
            const glm::vec3 e = quatToEuler(std::get<glm::quat>(value.v));
            return vec(&e.x, 3);
        }
        case Kind::Color: return vec(&std::get<Color>(value.v).r, 4);
        case Kind::Object: {
            // A reference that resolves to nothing prints as null, the word that parseElement()
            // reads as an empty reference.
            const SceneObject* o = std::get<ObjectRef>(value.v).get();
            return o ? o->path() : "null";
        }
        case Kind::Component: {
            // Prints the path of the owning object, not the component's class. That is also what
            // parseElement() expects, the class being known from the type.
            const Component* c = std::get<ComponentRef>(value.v).get();
            return c ? c->object().path() : "null";
        }
        case Kind::Asset: return std::get<AssetRef>(value.v).path;
        case Kind::Event: {
            std::string s = "[";
            const auto& bindings = std::get<Event>(value.v).bindings;
            for (std::size_t i = 0; i < bindings.size(); ++i) {
                const SceneObject* t = bindings[i].target.get();
                s += (i ? ", " : "") + (t ? t->path() : std::string("null")) + " " + bindings[i].component + "." +
                     bindings[i].operation;
            }
            return s + "]";
        }
        case Kind::Array: return "";
    }
    return "";
}

std::vector<std::string> splitNumbers(std::string text) {
    // Brackets and commas become spaces, so "(1, 2, 3)", "1,2,3" and "1 2 3" all give the same
    // three parts.
    for (char& c : text)
        if (c == '(' || c == ')' || c == ',') c = ' ';
    std::istringstream in(text);
    std::vector<std::string> parts;
    for (std::string p; in >> p;) parts.push_back(p);
    return parts;
}

bool parseFloat(const std::string& text, float& out) {
    // strtod reads nothing from an empty string and leaves end at its terminator, which would pass
    // the check below as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Read as a double first, so that 1e39 arrives as a finite number and can be compared with
    // FLT_MAX. The negated comparison also turns away NaN and infinity.
    const double d = std::strtod(text.c_str(), &end);
    // Beyond the float range the narrowing below would be undefined.
    if (*end != '\0' || errno == ERANGE || !(std::abs(d) <= FLT_MAX)) return false;
    out = static_cast<float>(d);
    return true;
}

bool parseFloats(const std::string& text, float* out, std::size_t n) {
    const auto parts = splitNumbers(text);
    // The count must match exactly; a color without its alpha is refused. If a later part fails,
    // the earlier ones are already in out, so callers must discard it on false.
    if (parts.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!parseFloat(parts[i], out[i])) return false;
    return true;
}

bool parseElement(const std::string& text, Kind kind, const TypeInfo& type, Value& out, std::string& error,
                  const std::function<SceneObject*(const std::string&)>& resolvePath) {
    auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    switch (kind) {
        case Kind::None: out = Value(); return true;
        case Kind::Bool:
            if (text == "true" || text == "false") {
                out = Value(text == "true");
                return true;
            }
            return fail("expected true or false, got \"" + text + "\"");
        case Kind::Int: {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(text.c_str(), &end, 10);
            // long may be wider than int, in which case 3000000000 parses without ERANGE and only
            // the explicit bounds stop it. Where long has 32 bits, ERANGE does.
            if (text.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
                return fail("expected an integer, got \"" + text + "\"");
            out = Value(static_cast<int>(v));
            return true;
        }
        case Kind::Enum: {
            // Names must match exactly, case included, and the value stored is the position in the
            // list. An index written as a number is not accepted.
            if (type.enumNames)
                for (std::size_t i = 0; i < type.enumNames->size(); ++i)
                    if ((*type.enumNames)[i] == text) {
                        out = Value(static_cast<int>(i));
                        return true;
                    }
            return fail("\"" + text + "\" is not one of the enum's names");
        }
        case Kind::Float: {
            float f;
            if (!parseFloat(text, f)) return fail("expected a number, got \"" + text + "\"");
            out = Value(f);
            return true;
        }
        case Kind::String: out = Value(text); return true;
        case Kind::Vec2: {
            glm::vec2 v;
            if (!parseFloats(text, &v.x, 2)) return fail("expected two numbers, got \"" + text + "\"");
            out = Value(v);
            return true;
        }
        case Kind::Vec3: {
            glm::vec3 v;
            if (!parseFloats(text, &v.x, 3)) return fail("expected three numbers, got \"" + text + "\"");
            out = Value(v);
            return true;
        }
        case Kind::Quat: {
            glm::vec3 e;
            if (!parseFloats(text, &e.x, 3)) return fail("expected three angles in degrees, got \"" + text + "\"");
            out = Value(eulerToQuat(e));
            return true;
        }
        case Kind::Color: {
            Color c;
            if (!parseFloats(text, &c.r, 4)) return fail("expected four numbers r g b a, got \"" + text + "\"");
            out = Value(c);
            return true;
        }
        case Kind::Object:
        case Kind::Component: {
            // Tested before any lookup, so the word null is never taken for an object's path.
            if (text == "null") {
                out = kind == Kind::Object ? Value(ObjectRef()) : Value(ComponentRef{});
                return true;
            }
            SceneObject* o = resolvePath ? resolvePath(text) : nullptr;
            if (!o) return fail("no object at \"" + text + "\"");
            if (kind == Kind::Object) {
                out = Value(ObjectRef(o));
                return true;
            }
            // The text names only an object, so the first component the type accepts is taken. A
            // type without an accepts test takes the object's first component.
            for (const auto& c : o->components())
                if (!type.accepts || type.accepts(c.get())) {
                    out = Value(ComponentRef{c->handle()});
                    return true;
                }
            return fail("\"" + text + "\" has no " + type.componentClassName());
        }
        case Kind::Asset: out = Value(AssetRef{text}); return true;
        case Kind::Event:
        case Kind::Array: return fail(std::string("a ") + kindName(kind) + " cannot be written as text");
    }
    return false;
}

}  // namespace

std::string formatValue(const Value& value, const TypeInfo& type) {
    // formatElement() uses std::get, which throws when the value holds another alternative. This
    // check turns such a mismatch into "?".
    if (!valueHasType(value, type)) return "?";
    if (type.kind != Kind::Array) return formatElement(value, type.kind, type);
    std::string s = "[";
    const auto& list = std::get<std::vector<Value>>(value.v);
    for (std::size_t i = 0; i < list.size(); ++i) s += (i ? ", " : "") + formatElement(list[i], type.element, type);
    return s + "]";
}

bool parseValue(const std::string& text, const TypeInfo& type, Value& out, std::string& error,
                const std::function<SceneObject*(const std::string&)>& resolvePath) {
    if (type.kind != Kind::Array) return parseElement(text, type.kind, type, out, error, resolvePath);
    std::string inner = text;
    // The outer brackets are optional: "[1, 2]" and "1, 2" give the same list.
    if (inner.size() >= 2 && inner.front() == '[' && inner.back() == ']') inner = inner.substr(1, inner.size() - 2);
    std::vector<Value> list;
    std::istringstream in(inner);
    for (std::string part; std::getline(in, part, ',');) {
        const auto b = part.find_first_not_of(' ');
        const auto e = part.find_last_not_of(' ');
        // Blank parts are skipped, so "[]" is an empty array and "[1, , 2]" has two elements.
        if (b == std::string::npos) continue;
        Value v;
        if (!parseElement(part.substr(b, e - b + 1), type.element, type, v, error, resolvePath)) return false;
        list.push_back(std::move(v));
    }
    out = Value(std::move(list));
    return true;
}

}  // namespace engine
