#include "engine/scenefile/scenefile.h"

#include <cfloat>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/data_file.h"
#include "engine/log/log.h"

namespace engine {

using Json = nlohmann::ordered_json;

namespace {

// A failure while reading a file; carries the full message.
struct Refusal {
    std::string message;
};


struct FieldSet {
    const Json* fields;
    std::string file;
    int scope;  // template instance whose root references start from; -1: the scene's roots
};

struct ComponentNode {
    const ClassInfo* cls;
    std::vector<FieldSet> fieldSets;
};

// One object of the expanded tree, before it is built.
struct Node {
    std::string file;
    std::string path;
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    glm::vec3 position{0};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1};
    std::vector<ComponentNode> components;
    std::vector<Node> children;
    // Template instances rooted here: more than one when a template's object
    // is itself an instance of another template.
    std::vector<int> instances;
};

std::string typeOf(const Json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "bool " + j.dump();
    if (j.is_number_integer()) return "integer " + j.dump();
    if (j.is_number()) return "number " + j.dump();
    if (j.is_string()) return "string " + j.dump();
    if (j.is_array()) return "array";
    return "object";
}

bool safeRelative(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return false;
    return true;
}

// Deeper trees are refused: expanding and building them recurse once per level.
constexpr int kMaxDepth = 256;

// Within the float range, so that narrowing the parsed double is defined.
bool fitsFloat(const Json& j) {
    const double d = j.get<double>();
    return d >= -FLT_MAX && d <= FLT_MAX;
}

// A JSON integer from lo to hi, whether stored signed or unsigned.
bool integerIn(const Json& j, long long lo, long long hi) {
    if (j.is_number_unsigned()) return j.get<unsigned long long>() <= static_cast<unsigned long long>(hi);
    return j.is_number_integer() && j.get<long long>() >= lo && j.get<long long>() <= hi;
}

// One step from a JSON value into one of its members: a key, or an index.
struct JsonStep {
    std::string key;
    std::size_t index = 0;
};

// The first key met twice in one JSON object while a file is parsed, and
// where: the steps from the document's root to the object that holds it.
struct Duplicate {
    std::vector<JsonStep> where;
    std::string key;
};

// Parses text, throwing Json::exception when it is malformed; the first key
// that an object repeats goes to duplicate, as a later copy would
// otherwise win in silence.
Json parseNoting(const std::string& text, std::optional<Duplicate>& duplicate) {
    struct Open {
        bool object;
        std::set<std::string> keys;
        JsonStep at;  // the member being read
    };
    std::vector<Open> open;
    auto afterValue = [&open] {
        if (!open.empty() && !open.back().object) ++open.back().at.index;
    };
    const Json::parser_callback_t note = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: open.push_back({true, {}, {}}); break;
            case Json::parse_event_t::array_start: open.push_back({false, {}, {}}); break;
            case Json::parse_event_t::key: {
                Open& o = open.back();
                o.at.key = parsed.get<std::string>();
                if (!o.keys.insert(o.at.key).second && !duplicate) {
                    Duplicate d{{}, o.at.key};
                    for (std::size_t i = 0; i + 1 < open.size(); ++i) d.where.push_back(open[i].at);
                    duplicate = std::move(d);
                }
                break;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                open.pop_back();
                afterValue();
                break;
            case Json::parse_event_t::value: afterValue(); break;
        }
        return true;
    };
    return Json::parse(text, note);
}

// The object path ("A/B", an unnamed entry as "#N") and the rest of the way
// ("components/0/Holder") from doc's root along where.
std::pair<std::string, std::string> describe(const Json& doc, const std::vector<JsonStep>& where) {
    std::string objectPath;
    std::string rest;
    const Json* at = &doc;
    bool inObjects = true;  // still walking "objects" and "children" lists
    for (std::size_t i = 0; i < where.size(); ++i) {
        const JsonStep& step = where[i];
        if (at->is_object()) {
            const bool list = step.key == "objects" || step.key == "children";
            if (inObjects && list && i + 1 < where.size() && at->contains(step.key) && (*at)[step.key].is_array() &&
                where[i + 1].index < (*at)[step.key].size()) {
                at = &(*at)[step.key][where[i + 1].index];
                const bool named = at->is_object() && at->contains("name") && (*at)["name"].is_string();
                const std::string name = named ? (*at)["name"].get<std::string>() : "#" + std::to_string(where[i + 1].index);
                objectPath += (objectPath.empty() ? "" : "/") + name;
                ++i;
                continue;
            }
            inObjects = false;
            rest += (rest.empty() ? "" : "/") + step.key;
            if (!at->contains(step.key)) break;
            at = &(*at)[step.key];
        } else {
            inObjects = false;
            rest += (rest.empty() ? "" : "/") + std::to_string(step.index);
            if (!at->is_array() || step.index >= at->size()) break;
            at = &(*at)[step.index];
        }
    }
    return {objectPath, rest};
}

}  // namespace

struct SceneLibrary::Impl {
    std::string dataDir;
    std::map<std::string, std::shared_ptr<const Json>> cache;
    int instances = 0;
    int depth = 0;  // levels of "children" being expanded

    [[noreturn]] static void refuse(const std::string& file, const std::string& path, const std::string& what) {
        std::string message = file;
        if (!path.empty()) message += ": object \"" + path + "\"";
        throw Refusal{message + ": " + what};
    }

    std::shared_ptr<const Json> read(const std::string& relative, const std::string& from, const std::string& fromPath) {
        if (!safeRelative(relative))
            refuse(from, fromPath, "\"" + relative + "\" must be a relative path inside the data folder");
        const std::string full = dataDir + "/" + relative;
        if (auto it = cache.find(full); it != cache.end()) return it->second;
        std::string text;
        std::string why;
        if (!readDataFile(full, text, why)) refuse(from, fromPath, "cannot open \"" + relative + "\": " + why);
        std::shared_ptr<Json> doc;
        std::optional<Duplicate> duplicate;
        try {
            doc = std::make_shared<Json>(parseNoting(text, duplicate));
        } catch (const Json::exception& e) {
            refuse(full, "", std::string("not valid JSON: ") + e.what());
        }
        if (duplicate) {
            const auto [objectPath, rest] = describe(*doc, duplicate->where);
            refuse(full, objectPath, "duplicate key \"" + duplicate->key + "\"" + (rest.empty() ? "" : " in " + rest));
        }
        if (!doc->is_object() || !doc->contains("objects") || !(*doc)["objects"].is_array())
            refuse(full, "", "expected an object with an \"objects\" array");
        for (const auto& [key, value] : doc->items())
            if (key != "objects") refuse(full, "", "unknown key \"" + key + "\"");
        cache[full] = doc;
        return doc;
    }

    std::string fileName(const std::string& relative) const { return dataDir + "/" + relative; }

    // The files an "includeEach" entry names: field "field" of each row of the
    // list "list" in the data table "includeEach", in the table's order.
    std::vector<std::string> tableFiles(const Json& j, const std::string& file, const std::string& prefix) {
        for (const auto& [key, value] : j.items())
            if (key != "includeEach" && key != "list" && key != "field")
                refuse(file, prefix, "an \"includeEach\" entry takes only \"list\" and \"field\", not \"" + key + "\"");
        for (const char* key : {"includeEach", "list", "field"})
            if (!j.contains(key) || !j[key].is_string())
                refuse(file, prefix, std::string("\"") + key + "\": expected a string");
        const std::string rel = j["includeEach"].get<std::string>();
        const std::string list = j["list"].get<std::string>();
        const std::string field = j["field"].get<std::string>();
        if (!safeRelative(rel)) refuse(file, prefix, "\"" + rel + "\" must be a relative path inside the data folder");
        std::string text;
        std::string why;
        if (!readDataFile(fileName(rel), text, why)) refuse(file, prefix, "cannot open \"" + rel + "\": " + why);
        const Json table = Json::parse(text, nullptr, false);
        if (table.is_discarded() || !table.is_object() || !table.contains(list) || !table[list].is_array())
            refuse(file, prefix, "\"" + rel + "\": expected an object with a \"" + list + "\" array");
        std::vector<std::string> files;
        for (std::size_t i = 0; i < table[list].size(); ++i) {
            const Json& row = table[list][i];
            if (!row.is_object() || !row.contains(field) || !row[field].is_string())
                refuse(file, prefix, "\"" + rel + "\": " + list + "[" + std::to_string(i) + "]: \"" + field + "\": expected a file path");
            files.push_back(row[field].get<std::string>());
        }
        return files;
    }

    // --- Expansion: JSON to Node trees ------------------------------------

    static glm::vec3 readVec3(const Json& j, const std::string& file, const std::string& path, const char* key) {
        if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
            refuse(file, path, std::string("\"") + key + "\": expected [x, y, z], got " + typeOf(j));
        for (const Json& n : j)
            if (!fitsFloat(n)) refuse(file, path, std::string("\"") + key + "\": " + n.dump() + " is out of the float range");
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    }

    // Reads the transform and identity keys shared by plain objects and template instances.
    static bool readCommon(Node& node, const std::string& key, const Json& value) {
        const std::string& f = node.file;
        const std::string& p = node.path;
        if (key == "name") {
            if (!value.is_string()) refuse(f, p, "\"name\": expected a string, got " + typeOf(value));
        } else if (key == "tag") {
            if (!value.is_string()) refuse(f, p, "\"tag\": expected a string, got " + typeOf(value));
            node.tag = value.get<std::string>();
        } else if (key == "layer") {
            if (!integerIn(value, 0, 31))
                refuse(f, p, "\"layer\": expected an integer 0..31, got " + typeOf(value));
            node.layer = value.get<int>();
        } else if (key == "active") {
            if (!value.is_boolean()) refuse(f, p, "\"active\": expected true or false, got " + typeOf(value));
            node.active = value.get<bool>();
        } else if (key == "position") {
            node.position = readVec3(value, f, p, "position");
        } else if (key == "rotation") {
            node.rotation = eulerToQuat(readVec3(value, f, p, "rotation"));
        } else if (key == "scale") {
            node.scale = readVec3(value, f, p, "scale");
        } else {
            return false;
        }
        return true;
    }

    static std::string nameOf(const Json& j, const std::string& fallback) {
        if (j.contains("name") && j["name"].is_string()) return j["name"].get<std::string>();
        return fallback;
    }

    void readChildren(Node& node, const Json& list, int scope, std::vector<std::string>& stack) {
        if (!list.is_array()) refuse(node.file, node.path, "\"children\": expected an array");
        if (depth >= kMaxDepth)
            refuse(node.file, node.path, "\"children\": objects nested more than " + std::to_string(kMaxDepth) + " levels deep");
        ++depth;
        for (const Json& c : list) expandInto(node.children, c, node.file, node.path + "/", scope, stack);
        --depth;
    }

    // Expands one entry of an "objects" or "children" list into out.
    void expandInto(std::vector<Node>& out, const Json& j, const std::string& file, const std::string& prefix,
                    int scope, std::vector<std::string>& stack) {
        if (!j.is_object()) refuse(file, prefix, "expected an object entry, got " + typeOf(j));
        if (j.contains("include")) {
            if (j.size() != 1) refuse(file, prefix, "an \"include\" entry takes no other keys");
            if (!j["include"].is_string()) refuse(file, prefix, "\"include\": expected a file path");
            const std::string rel = j["include"].get<std::string>();
            enter(stack, rel, file, prefix);
            const auto doc = read(rel, file, prefix);
            for (const Json& o : (*doc)["objects"]) expandInto(out, o, fileName(rel), prefix, scope, stack);
            stack.pop_back();
            return;
        }
        if (j.contains("includeEach")) {
            for (const std::string& rel : tableFiles(j, file, prefix)) {
                enter(stack, rel, file, prefix);
                const auto doc = read(rel, file, prefix);
                for (const Json& o : (*doc)["objects"]) expandInto(out, o, fileName(rel), prefix, scope, stack);
                stack.pop_back();
            }
            return;
        }
        if (j.contains("template")) {
            expandTemplate(out, j, file, prefix, scope, stack);
            return;
        }
        Node node;
        node.file = file;
        node.name = nameOf(j, "");
        node.path = prefix + node.name;
        if (!j.contains("name")) refuse(file, prefix.empty() ? "(unnamed)" : prefix + "(unnamed)", "missing \"name\"");
        out.push_back(std::move(node));
        Node& n = out.back();
        for (const auto& [key, value] : j.items()) {
            if (readCommon(n, key, value)) continue;
            if (key == "components") {
                readComponents(n, value, scope);
            } else if (key == "children") {
                // Careful: children may reallocate siblings; n stays valid as out is not touched.
                readChildren(n, value, scope, stack);
            } else {
                refuse(file, n.path, "unknown key \"" + key + "\"");
            }
        }
    }

    void readComponents(Node& node, const Json& list, int scope) {
        if (!list.is_array()) refuse(node.file, node.path, "\"components\": expected an array");
        for (const Json& c : list) {
            if (!c.is_object() || c.size() != 1 || !c.begin().value().is_object())
                refuse(node.file, node.path, "a component entry is { \"ClassName\": { fields } }");
            const std::string clsName = c.begin().key();
            const ClassInfo* cls = registry().find(clsName);
            if (!cls) refuse(node.file, node.path, "unknown component \"" + clsName + "\"");
            node.components.push_back({cls, {{&c.begin().value(), node.file, scope}}});
        }
    }

    void expandTemplate(std::vector<Node>& out, const Json& j, const std::string& file, const std::string& prefix,
                        int scope, std::vector<std::string>& stack) {
        if (!j["template"].is_string()) refuse(file, prefix, "\"template\": expected a file path");
        const std::string rel = j["template"].get<std::string>();
        enter(stack, rel, file, prefix);
        const auto doc = read(rel, file, prefix);
        const Json& objects = (*doc)["objects"];
        if (objects.size() != 1) refuse(fileName(rel), "", "a template file holds exactly one object");
        std::vector<Node> built;
        // Inside the template, references resolve from the instance's own root.
        const int instance = instances++;
        expandInto(built, objects[0], fileName(rel), prefix, instance, stack);
        stack.pop_back();
        if (built.size() != 1) refuse(fileName(rel), "", "a template file holds exactly one object");
        Node node = std::move(built.front());
        node.instances.push_back(instance);
        if (j.contains("name")) {
            if (!j["name"].is_string()) refuse(file, prefix, "\"name\": expected a string");
            renamePaths(node, node.path, prefix + j["name"].get<std::string>());
            node.name = j["name"].get<std::string>();
        }
        for (const auto& [key, value] : j.items()) {
            if (key == "template" || readCommon(node, key, value)) continue;
            if (key == "override") {
                applyOverrides(node, value, file, scope);
            } else if (key == "children") {
                const std::string templateFile = node.file;
                node.file = file;  // children written here belong to this file
                readChildren(node, value, scope, stack);
                node.file = templateFile;
            } else {
                refuse(file, node.path, "unknown key \"" + key + "\"");
            }
        }
        out.push_back(std::move(node));
    }

    static void renamePaths(Node& node, const std::string& from, const std::string& to) {
        if (node.path.compare(0, from.size(), from) == 0) node.path = to + node.path.substr(from.size());
        for (Node& c : node.children) renamePaths(c, from, to);
    }

    static void applyOverrides(Node& node, const Json& value, const std::string& file, int scope) {
        if (!value.is_object()) refuse(file, node.path, "\"override\": expected { \"ClassName\": { fields } }");
        for (const auto& [clsName, fields] : value.items()) {
            ComponentNode* target = nullptr;
            for (ComponentNode& c : node.components)
                if (c.cls->name == clsName) target = &c;
            if (!target) refuse(file, node.path, "\"override\": the template has no component \"" + clsName + "\"");
            if (!fields.is_object()) refuse(file, node.path, "\"override\": " + clsName + ": expected an object of fields");
            target->fieldSets.push_back({&fields, file, scope});
        }
    }

    void enter(std::vector<std::string>& stack, const std::string& rel, const std::string& file, const std::string& path) {
        for (const std::string& s : stack)
            if (s == rel) refuse(file, path, "\"" + rel + "\" includes itself");
        if (stack.size() > 32) refuse(file, path, "files nested too deeply");
        stack.push_back(rel);
    }

    // --- Building: Node trees to staged objects ----------------------------

    struct Built {
        std::vector<SceneObject*> roots;
        std::map<int, SceneObject*> instances;
        std::vector<std::pair<Component*, const ComponentNode*>> components;
        std::vector<std::pair<Component*, std::string>> paths;  // object path of each component, for errors
    };

    void build(World& world, const Node& node, SceneObject* parent, Built& out) {
        SceneObject* o = makeObject(world, node.name, parent);
        if (!parent) out.roots.push_back(o);
        o->setTag(node.tag);
        o->setLayer(node.layer);
        o->setActive(node.active);
        o->setLocalPosition(node.position);
        o->setLocalRotation(node.rotation);
        o->setLocalScale(node.scale);
        for (int instance : node.instances) out.instances[instance] = o;
        for (const ComponentNode& c : node.components) {
            Component* component = makeComponent(world, *o, *c.cls);
            out.components.push_back({component, &c});
            out.paths.push_back({component, node.path});
        }
        for (const Node& child : node.children) build(world, child, o, out);
    }

    struct Context {
        const std::string& file;
        const std::string& path;
        std::string field;
        std::function<SceneObject*(const std::string&)> resolve;

        [[noreturn]] void fail(const std::string& what) const { refuse(file, path, field + ": " + what); }
    };

    static float number(const Json& j, const Context& ctx, const char* what) {
        if (!j.is_number()) ctx.fail(std::string("expected ") + what + ", got " + typeOf(j));
        if (!fitsFloat(j)) ctx.fail(j.dump() + " is out of the float range");
        return j.get<float>();
    }

    static void numbers(const Json& j, float* out, std::size_t n, const Context& ctx, const char* what) {
        if (!j.is_array() || j.size() != n) ctx.fail(std::string("expected ") + what + ", got " + typeOf(j));
        for (std::size_t i = 0; i < n; ++i) out[i] = number(j[i], ctx, what);
    }

    SceneObject* target(const Json& j, const Context& ctx) const {
        if (!j.is_string()) ctx.fail("expected an object path or null, got " + typeOf(j));
        SceneObject* o = ctx.resolve(j.get<std::string>());
        if (!o) ctx.fail("no object at \"" + j.get<std::string>() + "\" in this file");
        return o;
    }

    Value element(const Json& j, Kind kind, const TypeInfo& type, const Context& ctx) const {
        switch (kind) {
            case Kind::None: return Value();
            case Kind::Bool:
                if (!j.is_boolean()) ctx.fail("expected true or false, got " + typeOf(j));
                return Value(j.get<bool>());
            case Kind::Int:
                if (!integerIn(j, INT32_MIN, INT32_MAX))
                    ctx.fail("expected an integer, got " + typeOf(j));
                return Value(j.get<int>());
            case Kind::Float: return Value(number(j, ctx, "a number"));
            case Kind::String:
                if (!j.is_string()) ctx.fail("expected a string, got " + typeOf(j));
                return Value(j.get<std::string>());
            case Kind::Vec2: {
                glm::vec2 v;
                numbers(j, &v.x, 2, ctx, "[x, y]");
                return Value(v);
            }
            case Kind::Vec3: {
                glm::vec3 v;
                numbers(j, &v.x, 3, ctx, "[x, y, z]");
                return Value(v);
            }
            case Kind::Quat: {
                glm::vec3 e;
                numbers(j, &e.x, 3, ctx, "Euler angles [x, y, z] in degrees");
                return Value(eulerToQuat(e));
            }
            case Kind::Color: {
                Color c;
                if (j.is_array() && j.size() == 3) {
                    numbers(j, &c.r, 3, ctx, "[r, g, b] or [r, g, b, a]");
                } else {
                    numbers(j, &c.r, 4, ctx, "[r, g, b] or [r, g, b, a]");
                }
                return Value(c);
            }
            case Kind::Enum: {
                if (j.is_string() && type.enumNames)
                    for (std::size_t i = 0; i < type.enumNames->size(); ++i)
                        if ((*type.enumNames)[i] == j.get<std::string>()) return Value(static_cast<int>(i));
                std::string names;
                if (type.enumNames)
                    for (const std::string& n : *type.enumNames) names += (names.empty() ? "" : ", ") + n;
                ctx.fail("expected one of " + names + ", got " + typeOf(j));
            }
            case Kind::Object:
                if (j.is_null()) return Value(ObjectRef());
                return Value(ObjectRef(target(j, ctx)));
            case Kind::Component: {
                if (j.is_null()) return Value(ComponentRef{});
                SceneObject* o = target(j, ctx);
                for (const auto& c : o->components())
                    if (!type.accepts || type.accepts(c.get())) return Value(ComponentRef{c->handle()});
                ctx.fail("\"" + j.get<std::string>() + "\" has no " + type.componentClassName());
            }
            case Kind::Asset: {
                if (!j.is_string()) ctx.fail("expected a file path, got " + typeOf(j));
                const std::string rel = j.get<std::string>();
                if (!safeRelative(rel)) ctx.fail("\"" + rel + "\" must be a relative path inside the data folder");
                // The non-throwing form: a name too long for the file system is just not there.
                std::error_code ec;
                if (!std::filesystem::exists(dataDir + "/" + rel, ec)) ctx.fail("no file \"" + rel + "\" in the data folder");
                return Value(AssetRef{rel});
            }
            case Kind::Event: return Value(event(j, ctx));
            case Kind::Array: break;
        }
        ctx.fail("unsupported field type");
    }

    Event event(const Json& j, const Context& ctx) const {
        if (!j.is_array()) ctx.fail("expected a list of { \"target\", \"component\", \"operation\" }");
        Event e;
        for (const Json& b : j) {
            if (!b.is_object()) ctx.fail("expected a binding object, got " + typeOf(b));
            for (const auto& [key, value] : b.items())
                if (key != "target" && key != "component" && key != "operation" && key != "argument")
                    ctx.fail("unknown binding key \"" + key + "\"");
            if (!b.contains("target") || !b.contains("component") || !b.contains("operation") ||
                !b["component"].is_string() || !b["operation"].is_string())
                ctx.fail("a binding needs \"target\", \"component\" and \"operation\"");
            SceneObject* o = target(b["target"], ctx);
            const std::string cls = b["component"].get<std::string>();
            const std::string opName = b["operation"].get<std::string>();
            Component* c = o->component(cls);
            if (!c) ctx.fail("\"" + o->path() + "\" has no component \"" + cls + "\"");
            const OperationInfo* op = c->classInfo().operation(opName);
            if (!op) ctx.fail(cls + " has no operation \"" + opName + "\"");
            Binding binding{ObjectRef(o), cls, opName, nullptr};
            if (op->argument.kind != Kind::None) {
                if (!b.contains("argument")) ctx.fail(cls + "." + opName + " needs an \"argument\"");
                Context inner{ctx.file, ctx.path, ctx.field + " argument", ctx.resolve};
                binding.argument = std::make_shared<Value>(value(b["argument"], op->argument, inner));
            } else if (b.contains("argument")) {
                ctx.fail(cls + "." + opName + " takes no argument");
            }
            e.bindings.push_back(std::move(binding));
        }
        return e;
    }

    Value value(const Json& j, const TypeInfo& type, const Context& ctx) const {
        if (type.kind != Kind::Array) return element(j, type.kind, type, ctx);
        if (!j.is_array()) ctx.fail("expected an array, got " + typeOf(j));
        std::vector<Value> list;
        for (const Json& x : j) list.push_back(element(x, type.element, type, ctx));
        return Value(std::move(list));
    }

    static SceneObject* resolveFrom(const std::vector<SceneObject*>& roots, const std::string& path) {
        const auto slash = path.find('/');
        const std::string first = path.substr(0, slash);
        for (SceneObject* r : roots)
            if (r->name() == first) return slash == std::string::npos ? r : r->findPath(path.substr(slash + 1));
        return nullptr;
    }

    void fill(Built& built) const {
        for (std::size_t i = 0; i < built.components.size(); ++i) {
            Component* c = built.components[i].first;
            const ComponentNode* node = built.components[i].second;
            const std::string& path = built.paths[i].second;
            for (const FieldSet& set : node->fieldSets) {
                std::function<SceneObject*(const std::string&)> resolve;
                if (set.scope < 0) {
                    resolve = [&built](const std::string& p) { return resolveFrom(built.roots, p); };
                } else {
                    SceneObject* root = built.instances.at(set.scope);
                    resolve = [root](const std::string& p) { return p == "." ? root : root->findPath(p); };
                }
                for (const auto& [name, j] : set.fields->items()) {
                    Context ctx{set.file, path, node->cls->name + "." + name, resolve};
                    const FieldInfo* field = node->cls->field(name);
                    if (!field) refuse(set.file, path, "component " + node->cls->name + " has no field \"" + name + "\"");
                    if (field->readOnly()) refuse(set.file, path, "component " + node->cls->name + ": field \"" + name + "\" is read-only");
                    field->set(*c, value(j, field->type, ctx));
                }
            }
        }
        for (const auto& [c, node] : built.components)
            if (node->cls->authoring) node->cls->authoring(c->object());
    }

    // Expands, builds and fills; on any refusal removes what was built. Any
    // other fault is refused the same way, naming the file: no file may end the game.
    bool stage(World& world, const std::string& what, const std::string& file,
               const std::function<std::vector<Node>()>& expand, std::vector<SceneObject*>& roots, std::string& error) {
        Built built;
        try {
            instances = 0;
            depth = 0;
            const std::vector<Node> nodes = expand();  // fill reads them: keep them until it is done
            for (const Node& n : nodes) build(world, n, nullptr, built);
            fill(built);
        } catch (const Refusal& r) {
            discard(world, built.roots);
            error = what + " refused: " + r.message;
            return false;
        } catch (const std::exception& e) {
            discard(world, built.roots);
            error = what + " refused: " + file + ": " + e.what();
            return false;
        }
        roots = std::move(built.roots);
        return true;
    }
};

SceneLibrary::SceneLibrary(std::string dataDir) : m_dataDir(std::move(dataDir)), m_impl(std::make_unique<Impl>()) {
    m_impl->dataDir = m_dataDir;
}

SceneLibrary::~SceneLibrary() = default;

bool SceneLibrary::loadBuildList(std::string& error) {
    const std::string path = m_dataDir + "/scenes/build.json";
    std::string text;
    std::string why;
    if (!readDataFile(path, text, why)) {
        error = "build list " + path + ": cannot open the file: " + why;
        return false;
    }
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || doc.size() != 1 || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        error = "build list " + path + ": expected { \"scenes\": [names] }";
        return false;
    }
    std::vector<std::string> names;
    for (const Json& n : doc["scenes"]) {
        if (!n.is_string() || !safeRelative(n.get<std::string>() + ".json")) {
            error = "build list " + path + ": scene names are plain strings";
            return false;
        }
        names.push_back(n.get<std::string>());
    }
    m_buildList = std::move(names);
    return true;
}

int SceneLibrary::indexOf(const std::string& scene) const {
    for (std::size_t i = 0; i < m_buildList.size(); ++i)
        if (m_buildList[i] == scene) return static_cast<int>(i);
    return -1;
}

std::string SceneLibrary::sceneFile(const std::string& scene) const { return m_dataDir + "/scenes/" + scene + ".json"; }

}  // namespace engine

namespace engine {

void SceneLibrary::discard(World& world, std::vector<SceneObject*>& roots) { discardStaged(world, roots); }

bool SceneLibrary::stageScene(World& world, const std::string& scene, std::vector<SceneObject*>& roots, std::string& error) {
    return m_impl->stage(world, "scene", sceneFile(scene), [&] {
        if (indexOf(scene) < 0) throw Refusal{"scene \"" + scene + "\" is not in the build list"};
        const std::string rel = "scenes/" + scene + ".json";
        std::vector<std::string> stack{rel};
        const auto doc = m_impl->read(rel, m_dataDir + "/scenes/build.json", "");
        std::vector<Node> nodes;
        for (const Json& o : (*doc)["objects"]) m_impl->expandInto(nodes, o, sceneFile(scene), "", -1, stack);
        return nodes;
    }, roots, error);
}

bool SceneLibrary::stageTemplate(World& world, const std::string& file, SceneObject*& root, std::string& error) {
    std::vector<SceneObject*> roots;
    const bool ok = m_impl->stage(world, "template", m_impl->fileName(file), [&] {
        std::vector<std::string> stack;
        std::vector<Node> nodes;
        m_impl->expandInto(nodes, Json{{"template", file}}, "spawn", "", -1, stack);
        return nodes;
    }, roots, error);
    if (ok) root = roots.front();
    return ok;
}

}  // namespace engine
