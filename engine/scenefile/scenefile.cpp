#include "engine/scenefile/scenefile.h"

#include <algorithm>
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


// The fields one file writes for a component. The pointer is borrowed from a document in the
// cache, which must stay there until fill has read it. File and scope belong to whoever wrote the
// fields, so an override is reported and resolved from the file that holds the override, not from
// the template.
struct FieldSet {
    const Json* fields;
    std::string file;
    int scope;  // template instance whose root references start from; -1: the scene's roots
};

// Field sets are applied in order, the component's own first and overrides after it, so the last
// one to write a field wins.
struct ComponentNode {
    const ClassInfo* cls;
    std::vector<FieldSet> fieldSets;
};

// A parsed file. Read for an include, an inactive object's children at the
// top of the file are left out of the tree; the text stays to read them later.
struct Source {
    Json doc;
    std::string text;
    std::vector<std::size_t> leftOut;  // indexes in "objects" whose "children" were left out
};

// Where the children of an inactive included object are, to build them later.
struct Later {
    std::shared_ptr<const Source> source;
    std::size_t index;              // in the file's "objects"
    std::string relative;           // the file, in the data folder
    std::string file;               // its full name, for errors
    std::vector<std::string> stack;  // files being included when it was read
    int depth;                      // levels of "children" above its own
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
    std::shared_ptr<const Later> later;  // set: the children are built when first needed
};

std::string typeOf(const Json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "bool " + j.dump();
    // Integers must be tested before is_number, which is true for them as well.
    if (j.is_number_integer()) return "integer " + j.dump();
    if (j.is_number()) return "number " + j.dump();
    if (j.is_string()) return "string " + j.dump();
    if (j.is_array()) return "array";
    return "object";
}

// Judges the text alone, without looking at the disk. "props/../door.json" fails because one of
// its parts is "..", while "props/door..json" passes.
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
    // The value must already be known to be a number, since get throws on other types. 1e39 fits a
    // double but is refused here, FLT_MAX being about 3.4e38.
    const double d = j.get<double>();
    return d >= -FLT_MAX && d <= FLT_MAX;
}

// A JSON integer from lo to hi, whether stored signed or unsigned.
bool integerIn(const Json& j, long long lo, long long hi) {
    // The parser stores integers without a minus sign as unsigned, so this branch handles them and
    // compares with hi alone. That is enough only while lo is not above zero and hi is not
    // negative. The comparison is made unsigned so that a value beyond the signed range is not
    // turned into a negative one.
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

// Builds a document from parse events: notes the first key an object
// repeats, and, when asked, leaves out the "children" of each object of the
// document's "objects" list that said "active": false before them.
class TreeReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    TreeReader(std::optional<Duplicate>& duplicate, std::vector<std::size_t>* leftOut)
        : m_duplicate(duplicate), m_leftOut(leftOut) {}

    Json take() { return std::move(m_root); }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool b) {
        if (m_leftOut && topObject() && m_open.back().at.key == "active") m_open.back().inactive = !b;
        return put(Json(b));
    }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& k) {
        Open& o = m_open.back();
        o.at.key = k;
        o.dropNext = false;
        if (!o.keys.insert(k).second && !m_duplicate) {
            Duplicate d{{}, k};
            for (std::size_t i = 0; i + 1 < m_open.size(); ++i) d.where.push_back(m_open[i].at);
            m_duplicate = std::move(d);
        }
        if (m_leftOut && topObject() && o.inactive && k == "children") {
            m_leftOut->push_back(m_open[1].at.index);
            o.dropNext = true;
        }
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }

private:
    struct Open {
        Json* value;  // nullptr: left out
        bool object;
        std::set<std::string> keys;
        JsonStep at;  // the member being read
        bool inactive = false;
        bool dropNext = false;  // the member being read is left out
    };

    // An object of the document's "objects" list, open now.
    bool topObject() const { return m_open.size() == 3 && m_open[0].at.key == "objects" && m_open[2].object; }

    // Where the next value goes, or nullptr when it is left out.
    Json* slot(Json&& v) {
        if (m_open.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Open& o = m_open.back();
        if (!o.value || o.dropNext) return nullptr;
        if (o.object) return &((*o.value)[o.at.key] = std::move(v));
        o.value->push_back(std::move(v));
        return &o.value->back();
    }
    void afterValue() {
        if (!m_open.empty() && !m_open.back().object) ++m_open.back().at.index;
    }
    bool put(Json&& v) {
        slot(std::move(v));
        afterValue();
        return true;
    }
    bool open(bool object) {
        Json* at = slot(object ? Json::object() : Json::array());
        m_open.push_back({at, object, {}, {}});
        return true;
    }
    bool close() {
        m_open.pop_back();
        afterValue();
        return true;
    }

    Json m_root;
    std::vector<Open> m_open;
    std::optional<Duplicate>& m_duplicate;
    std::vector<std::size_t>* m_leftOut;
};

// Parses text, throwing Json::exception when it is malformed; the first key
// that an object repeats goes to duplicate, as a later copy would
// otherwise win in silence. With leftOut, the "children" of each object of
// the document's "objects" list that said "active": false before them are
// checked but not kept, and that object's index goes to leftOut.
Json parseNoting(const std::string& text, std::optional<Duplicate>& duplicate,
                 std::vector<std::size_t>* leftOut = nullptr) {
    TreeReader reader(duplicate, leftOut);
    Json::sax_parse(text, &reader);
    return reader.take();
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
    std::map<std::pair<std::string, bool>, std::shared_ptr<const Source>> cache;  // by file and leaving out
    int instances = 0;
    int depth = 0;  // levels of "children" being expanded
    bool deferring = false;  // inactive included objects' children are left for later

    // Builds messages such as: data/scenes/a.json: object "Level/Door": unknown key "x". An empty
    // path leaves the object part out, for faults that concern the file as a whole.
    [[noreturn]] static void refuse(const std::string& file, const std::string& path, const std::string& what) {
        std::string message = file;
        if (!path.empty()) message += ": object \"" + path + "\"";
        throw Refusal{message + ": " + what};
    }

    // With leaveOut, inactive top objects' children are left out (see Source).
    std::shared_ptr<const Source> read(const std::string& relative, const std::string& from, const std::string& fromPath,
                                       bool leaveOut = false) {
        if (!safeRelative(relative))
            refuse(from, fromPath, "\"" + relative + "\" must be a relative path inside the data folder");
        const std::string full = dataDir + "/" + relative;
        if (auto it = cache.find({full, leaveOut}); it != cache.end()) return it->second;
        auto source = std::make_shared<Source>();
        std::string why;
        if (!readDataFile(full, source->text, why)) refuse(from, fromPath, "cannot open \"" + relative + "\": " + why);
        Json& doc = source->doc;
        std::optional<Duplicate> duplicate;
        try {
            doc = parseNoting(source->text, duplicate, leaveOut ? &source->leftOut : nullptr);
            // Named against the whole tree, as the key may be in what was left out.
            if (duplicate && leaveOut) doc = parseNoting(source->text, duplicate);
        } catch (const Json::exception& e) {
            refuse(full, "", std::string("not valid JSON: ") + e.what());
        }
        if (duplicate) {
            const auto [objectPath, rest] = describe(doc, duplicate->where);
            refuse(full, objectPath, "duplicate key \"" + duplicate->key + "\"" + (rest.empty() ? "" : " in " + rest));
        }
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
            refuse(full, "", "expected an object with an \"objects\" array");
        for (const auto& [key, value] : doc.items())
            if (key != "objects") refuse(full, "", "unknown key \"" + key + "\"");
        if (source->leftOut.empty()) source->text.clear();
        cache[{full, leaveOut}] = source;
        return source;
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
        // Runs after the type check, because fitsFloat needs numbers.
        for (const Json& n : j)
            if (!fitsFloat(n)) refuse(file, path, std::string("\"") + key + "\": " + n.dump() + " is out of the float range");
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    }

    // Reads the transform and identity keys shared by plain objects and template instances.
    static bool readCommon(Node& node, const std::string& key, const Json& value) {
        const std::string& f = node.file;
        const std::string& p = node.path;
        // Only the type is checked here. The name itself is set by the callers beforehand, as the
        // node's path is built from it.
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
            // Not an error yet: the caller goes on to try its own keys and refuses the key if none
            // fits.
            return false;
        }
        return true;
    }

    // Returns the fallback for a name that is absent or not a string. expandInto then refuses the
    // absent one itself and leaves the other to readCommon.
    static std::string nameOf(const Json& j, const std::string& fallback) {
        if (j.contains("name") && j["name"].is_string()) return j["name"].get<std::string>();
        return fallback;
    }

    void readChildren(Node& node, const Json& list, int scope, std::vector<std::string>& stack) {
        if (!list.is_array()) refuse(node.file, node.path, "\"children\": expected an array");
        // Depth counts through includes and templates too, since they expand within the same
        // recursion. A refusal skips the decrement below, which does no harm because stage starts
        // again from zero.
        if (depth >= kMaxDepth)
            refuse(node.file, node.path, "\"children\": objects nested more than " + std::to_string(kMaxDepth) + " levels deep");
        ++depth;
        for (const Json& c : list) expandInto(node.children, c, node.file, node.path + "/", scope, stack);
        --depth;
    }

    // Expands one entry of an "objects" or "children" list into out. With
    // later, a plain object that is inactive leaves its children for later.
    void expandInto(std::vector<Node>& out, const Json& j, const std::string& file, const std::string& prefix,
                    int scope, std::vector<std::string>& stack, const Later* later = nullptr) {
        if (!j.is_object()) refuse(file, prefix, "expected an object entry, got " + typeOf(j));
        if (later && (j.contains("template") || j.contains("include") || j.contains("includeEach")) &&
            leftOut(*later)) {
            // Only a plain object's children wait; this entry needs them now.
            const auto whole = read(later->relative, file, prefix);
            expandInto(out, whole->doc["objects"][later->index], file, prefix, scope, stack);
            return;
        }
        if (j.contains("include")) {
            if (j.size() != 1) refuse(file, prefix, "an \"include\" entry takes no other keys");
            if (!j["include"].is_string()) refuse(file, prefix, "\"include\": expected a file path");
            expandIncluded(out, j["include"].get<std::string>(), file, prefix, scope, stack);
            return;
        }
        if (j.contains("includeEach")) {
            for (const std::string& rel : tableFiles(j, file, prefix)) expandIncluded(out, rel, file, prefix, scope, stack);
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
        const Json* children = nullptr;
        for (const auto& [key, value] : j.items()) {
            if (readCommon(n, key, value)) continue;
            if (key == "components") {
                readComponents(n, value, scope);
            } else if (key == "children") {
                children = &value;
                // Careful: children may reallocate siblings; n stays valid as out is not touched.
                if (!later) readChildren(n, value, scope, stack);
            } else {
                refuse(file, n.path, "unknown key \"" + key + "\"");
            }
        }
        if (!later) return;
        if (!n.active && (children || leftOut(*later))) {
            auto deferred = std::make_shared<Later>(*later);
            deferred->stack = stack;
            deferred->depth = depth;
            n.later = std::move(deferred);
        } else if (children) {
            readChildren(n, *children, scope, stack);
        }
    }

    static bool leftOut(const Later& later) {
        const std::vector<std::size_t>& list = later.source->leftOut;
        return std::find(list.begin(), list.end(), later.index) != list.end();
    }

    // The objects of an included file. Outside templates, while deferring, an
    // object that is inactive keeps its children for when they are first needed.
    void expandIncluded(std::vector<Node>& out, const std::string& rel, const std::string& file,
                        const std::string& prefix, int scope, std::vector<std::string>& stack) {
        enter(stack, rel, file, prefix);
        const bool defer = deferring && scope < 0;
        const auto source = read(rel, file, prefix, defer);
        const Json& objects = source->doc["objects"];
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const Later later{source, i, rel, fileName(rel), {}, 0};
            expandInto(out, objects[i], fileName(rel), prefix, scope, stack, defer ? &later : nullptr);
        }
        stack.pop_back();
    }

    void readComponents(Node& node, const Json& list, int scope) {
        if (!list.is_array()) refuse(node.file, node.path, "\"components\": expected an array");
        for (const Json& c : list) {
            // The size test comes before begin().value(), which needs an entry to look at.
            if (!c.is_object() || c.size() != 1 || !c.begin().value().is_object())
                refuse(node.file, node.path, "a component entry is { \"ClassName\": { fields } }");
            const std::string clsName = c.begin().key();
            const ClassInfo* cls = registry().find(clsName);
            if (!cls) refuse(node.file, node.path, "unknown component \"" + clsName + "\"");
            // Keeps a pointer to the fields and doesn't read them: whether they exist and have the
            // right type is checked in fill. Naming a class twice in the list gives two
            // components.
            node.components.push_back({cls, {{&c.begin().value(), node.file, scope}}});
        }
    }

    void expandTemplate(std::vector<Node>& out, const Json& j, const std::string& file, const std::string& prefix,
                        int scope, std::vector<std::string>& stack) {
        if (!j["template"].is_string()) refuse(file, prefix, "\"template\": expected a file path");
        const std::string rel = j["template"].get<std::string>();
        enter(stack, rel, file, prefix);
        const auto doc = read(rel, file, prefix);
        const Json& objects = doc->doc["objects"];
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

    // Replaces the leading part of each path in the subtree. Renaming "Level/Enemy" to
    // "Level/Boss" turns "Level/Enemy/Gun" into "Level/Boss/Gun".
    static void renamePaths(Node& node, const std::string& from, const std::string& to) {
        if (node.path.compare(0, from.size(), from) == 0) node.path = to + node.path.substr(from.size());
        for (Node& c : node.children) renamePaths(c, from, to);
    }

    // Appends a field set instead of merging values: fill first sets the template's value and then
    // this one, and fields not named here keep what the template gave them.
    static void applyOverrides(Node& node, const Json& value, const std::string& file, int scope) {
        if (!value.is_object()) refuse(file, node.path, "\"override\": expected { \"ClassName\": { fields } }");
        for (const auto& [clsName, fields] : value.items()) {
            ComponentNode* target = nullptr;
            // The search runs to the end, so of two components with the same class the last one is
            // overridden.
            for (ComponentNode& c : node.components)
                if (c.cls->name == clsName) target = &c;
            if (!target) refuse(file, node.path, "\"override\": the template has no component \"" + clsName + "\"");
            if (!fields.is_object()) refuse(file, node.path, "\"override\": " + clsName + ": expected an object of fields");
            target->fieldSets.push_back({&fields, file, scope});
        }
    }

    // Compares paths as written, so two spellings of one file count as different. A loop through
    // such spellings still ends, at the nesting limit.
    void enter(std::vector<std::string>& stack, const std::string& rel, const std::string& file, const std::string& path) {
        for (const std::string& s : stack)
            if (s == rel) refuse(file, path, "\"" + rel + "\" includes itself");
        if (stack.size() > 32) refuse(file, path, "files nested too deeply");
        stack.push_back(rel);
    }

    // --- Building: Node trees to staged objects ----------------------------

    // Creation orders set aside for each subtree left for later, twice: for
    // its own components, and for those its authoring steps add. Far more than
    // any file holds.
    static constexpr std::uint64_t kOrderBlock = std::uint64_t{1} << 32;

    // The children of an inactive included object, built when first needed.
    // Their components take the orders set aside when the object was built,
    // so that they are called in the order a whole load would give.
    class LaterChildren : public DeferredChildren {
    public:
        LaterChildren(Impl& library, std::shared_ptr<const Later> later, std::shared_ptr<std::vector<Handle>> scene,
                      std::string path, std::uint64_t firstOrder)
            : m_library(library), m_later(std::move(later)), m_scene(std::move(scene)), m_path(std::move(path)),
              m_firstOrder(firstOrder) {}
        void build(World& world, SceneObject& object) override { m_library.buildLater(world, object, *this); }
        // Set by the load's authoring pass, which may outlive this.
        const std::shared_ptr<std::uint64_t>& authoringOrder() const { return m_authoringOrder; }

    private:
        friend struct Impl;
        Impl& m_library;
        std::shared_ptr<const Later> m_later;
        std::shared_ptr<std::vector<Handle>> m_scene;  // roots of the scene it was loaded with
        std::string m_path;
        std::uint64_t m_firstOrder;
        std::shared_ptr<std::uint64_t> m_authoringOrder = std::make_shared<std::uint64_t>(0);  // 0: not set aside yet
    };

    struct Built {
        std::vector<SceneObject*> top;    // where references from the scene's roots start
        std::shared_ptr<std::vector<Handle>> scene = std::make_shared<std::vector<Handle>>();  // the same, kept for later
        std::vector<SceneObject*> roots;
        std::map<int, SceneObject*> instances;
        std::vector<std::pair<Component*, const ComponentNode*>> components;
        std::vector<std::pair<Component*, std::string>> paths;  // object path of each component, for errors
        // Subtrees left for later, each after the components built before it.
        std::vector<std::pair<std::size_t, std::shared_ptr<std::uint64_t>>> later;  // with the authoring orders' first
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
        if (node.later) {
            auto later = std::make_unique<LaterChildren>(*this, node.later, out.scene, node.path,
                                                         reserveOrders(world, kOrderBlock));
            out.later.push_back({out.components.size(), later->authoringOrder()});
            deferChildren(*o, std::move(later));
        }
    }

    // Where a value is being read, for messages and for resolving paths. File and path are
    // references, so a Context must not outlive the field set and path it was made from.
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

    // Writes n floats in a row from out, so callers pass the first member of a type that holds at
    // least n adjacent floats. The length is checked before anything is written.
    static void numbers(const Json& j, float* out, std::size_t n, const Context& ctx, const char* what) {
        if (!j.is_array() || j.size() != n) ctx.fail(std::string("expected ") + what + ", got " + typeOf(j));
        for (std::size_t i = 0; i < n; ++i) out[i] = number(j[i], ctx, what);
    }

    // Never returns null. Callers for which null is a legal value must test for it first, as the
    // Object and Component cases do; an event target has no such test, so null is refused there.
    SceneObject* target(const Json& j, const Context& ctx) const {
        if (!j.is_string()) ctx.fail("expected an object path or null, got " + typeOf(j));
        SceneObject* o = ctx.resolve(j.get<std::string>());
        if (!o) ctx.fail("no object at \"" + j.get<std::string>() + "\" in this file");
        return o;
    }

    // Converts a single value. For an array field, kind is the element's kind while type still
    // describes the whole field, which is where enum names and the accepted component class come
    // from.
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
                // With three numbers, alpha keeps the value a new Color starts with.
                if (j.is_array() && j.size() == 3) {
                    numbers(j, &c.r, 3, ctx, "[r, g, b] or [r, g, b, a]");
                } else {
                    numbers(j, &c.r, 4, ctx, "[r, g, b] or [r, g, b, a]");
                }
                return Value(c);
            }
            case Kind::Enum: {
                // The stored value is the position in the list: with the names "Box" and "Sphere",
                // "Sphere" becomes 1. The match is exact, including case. Falling out of the loop
                // means no name fitted, and the message lists those allowed.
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
                // Takes the first component the field accepts, or simply the first one if the type
                // sets no test. The reference holds a handle, not a pointer.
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
            // Reached for an array within an array, which is refused below: value unpacks one
            // level only.
            case Kind::Array: break;
        }
        ctx.fail("unsupported field type");
    }

    // Resolves each binding fully while loading, so a wrong target, component, operation or
    // argument is refused now and not when the event fires. An empty list gives an event without
    // bindings.
    Event event(const Json& j, const Context& ctx) const {
        if (!j.is_array()) ctx.fail("expected a list of { \"target\", \"component\", \"operation\" }");
        Event e;
        for (const Json& b : j) {
            if (!b.is_object()) ctx.fail("expected a binding object, got " + typeOf(b));
            for (const auto& [key, value] : b.items())
                if (key != "target" && key != "component" && key != "operation" && key != "argument")
                    ctx.fail("unknown binding key \"" + key + "\"");
            // The contains tests must come first, because [] on a const object requires the key to
            // be there.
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
                // Adds " argument" to the field name, so that a fault in the argument isn't
                // mistaken for one in the event. The call to value can lead back here if the
                // argument is itself an event.
                Context inner{ctx.file, ctx.path, ctx.field + " argument", ctx.resolve};
                binding.argument = std::make_shared<Value>(value(b["argument"], op->argument, inner));
            } else if (b.contains("argument")) {
                ctx.fail(cls + "." + opName + " takes no argument");
            }
            e.bindings.push_back(std::move(binding));
        }
        return e;
    }

    // An array is refused as a whole if one element is bad, and the message names the field
    // without the element's index.
    Value value(const Json& j, const TypeInfo& type, const Context& ctx) const {
        if (type.kind != Kind::Array) return element(j, type.kind, type, ctx);
        if (!j.is_array()) ctx.fail("expected an array, got " + typeOf(j));
        std::vector<Value> list;
        for (const Json& x : j) list.push_back(element(x, type.element, type, ctx));
        return Value(std::move(list));
    }

    // The first part of the path picks the root and the rest is searched below it:
    // "Level/Door/Handle" finds root "Level" and then "Door/Handle" from there. The first root
    // with that name decides, even if a later one of the same name would have the rest of the
    // path.
    static SceneObject* resolveFrom(const std::vector<SceneObject*>& roots, const std::string& path) {
        const auto slash = path.find('/');
        const std::string first = path.substr(0, slash);
        for (SceneObject* r : roots)
            if (r->name() == first) return slash == std::string::npos ? r : r->findPath(path.substr(slash + 1));
        return nullptr;
    }

    // Sets every field, then runs the authoring steps in build order; those of
    // a subtree built later get their orders from authoringOrders.
    void fill(World& world, Built& built, std::uint64_t* authoringOrders = nullptr) const {
        for (std::size_t i = 0; i < built.components.size(); ++i) {
            Component* c = built.components[i].first;
            const ComponentNode* node = built.components[i].second;
            const std::string& path = built.paths[i].second;
            for (const FieldSet& set : node->fieldSets) {
                std::function<SceneObject*(const std::string&)> resolve;
                if (set.scope < 0) {
                    resolve = [&built](const std::string& p) { return resolveFrom(built.top, p); };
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
        if (authoringOrders) orderFrom(world, authoringOrders);
        std::size_t next = 0;
        for (std::size_t i = 0; i <= built.components.size(); ++i) {
            for (; next < built.later.size() && built.later[next].first == i; ++next)
                *built.later[next].second = reserveOrders(world, kOrderBlock);
            if (i == built.components.size()) break;
            const auto& [c, node] = built.components[i];
            if (node->cls->authoring) node->cls->authoring(c->object());
        }
    }

    // Builds the children a LaterChildren stands for under object, as a whole
    // load would have; a refusal is logged and removes what was built of them.
    void buildLater(World& world, SceneObject& object, const LaterChildren& pending) {
        const Later& later = *pending.m_later;
        Built built;
        for (Handle h : *pending.m_scene)
            if (SceneObject* root = objectTable().get(h); root && root->alive()) built.top.push_back(root);
        const std::size_t before = object.children().size();
        std::uint64_t order = pending.m_firstOrder;
        // Reached by a field of its own load, before that load set its authoring orders aside.
        std::uint64_t authoringOrder = *pending.m_authoringOrder ? *pending.m_authoringOrder : reserveOrders(world, kOrderBlock);
        std::uint64_t* const outerOrders = orderFrom(world, &order);
        const int outerInstances = instances;
        const int outerDepth = depth;
        const bool outerDeferring = deferring;
        instances = 0;
        depth = later.depth;
        deferring = false;
        try {
            Json whole;
            if (leftOut(later)) {
                std::optional<Duplicate> duplicate;  // none: the file was checked whole when it was read
                whole = parseNoting(later.source->text, duplicate);
            }
            const Json& entry = (leftOut(later) ? whole : later.source->doc).at("objects").at(later.index);
            Node holder;
            holder.file = later.file;
            holder.path = pending.m_path;
            std::vector<std::string> stack = later.stack;
            readChildren(holder, entry.at("children"), -1, stack);
            for (const Node& child : holder.children) build(world, child, &object, built);
            if (order - pending.m_firstOrder > kOrderBlock)
                refuse(later.file, pending.m_path, "more components below it than one load may hold");
            fill(world, built, &authoringOrder);
        } catch (const Refusal& r) {
            discardChildren(world, object, before);
            log::error("children of \"" + pending.m_path + "\" refused: " + r.message);
        } catch (const std::exception& e) {
            discardChildren(world, object, before);
            log::error("children of \"" + pending.m_path + "\" refused: " + later.file + ": " + e.what());
        }
        orderFrom(world, outerOrders);
        instances = outerInstances;
        depth = outerDepth;
        deferring = outerDeferring;
    }

    // Expands, builds and fills; on any refusal removes what was built. Any
    // other fault is refused the same way, naming the file: no file may end the game.
    bool stage(World& world, const std::string& what, const std::string& file,
               const std::function<std::vector<Node>()>& expand, std::vector<SceneObject*>& roots, std::string& error) {
        Built built;
        try {
            instances = 0;
            depth = 0;
            deferring = world.defersChildren();
            const std::vector<Node> nodes = expand();  // fill reads them: keep them until it is done
            for (const Node& n : nodes) build(world, n, nullptr, built);
            built.top = built.roots;
            for (SceneObject* root : built.roots) built.scene->push_back(root->handle());
            fill(world, built);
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
    // Copied from the member because the parameter has already been moved from.
    m_impl->dataDir = m_dataDir;
}

// Defined here, where Impl is a complete type, as unique_ptr needs that to delete it.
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

// Gives the position in the build list, the first one for a name listed twice, or -1 if it is
// absent.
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
        for (const Json& o : doc->doc["objects"]) m_impl->expandInto(nodes, o, sceneFile(scene), "", -1, stack);
        return nodes;
    }, roots, error);
}

bool SceneLibrary::stageTemplate(World& world, const std::string& file, SceneObject*& root, std::string& error) {
    std::vector<SceneObject*> roots;
    const bool ok = m_impl->stage(world, "template", m_impl->fileName(file), [&] {
        std::vector<std::string> stack;
        std::vector<Node> nodes;
        // Wraps the path in a one-key entry, so that spawning takes the same route as a template
        // used in a scene. The entry is a temporary, which is fine because it has no overrides or
        // components for a FieldSet to point to. "spawn" stands in for a file name in messages.
        m_impl->expandInto(nodes, Json{{"template", file}}, "spawn", "", -1, stack);
        return nodes;
    }, roots, error);
    // On success there is exactly one root, as expandTemplate adds one node per entry. On failure
    // the caller's root is left as it was.
    if (ok) root = roots.front();
    return ok;
}

}  // namespace engine
