/*
 * Settings text becomes a key-value map in one step here: load reads the file and hands it to
 * parse, which accepts or refuses it as a whole. From then on the set of keys is closed, since set
 * and applyOverride replace values but add no key. The settings function ties one such set to a
 * world, so overrides have to come after the file is loaded.
 */
#include "engine/settings/settings.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/log/log.h"

namespace engine {

std::unique_ptr<Settings> Settings::parse(const std::string& text, const std::string& origin, std::string& error) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = origin + ": not a JSON object of settings";
        return nullptr;
    }
    auto out = std::make_unique<Settings>();
    for (const auto& [key, value] : doc.items()) {
        // Numbers and booleans are refused too: 5 must be written as "5". One bad value drops the
        // whole set built so far.
        if (!value.is_string()) {
            error = origin + ": setting \"" + key + "\" must be text";
            return nullptr;
        }
        out->m_values[key] = value.get<std::string>();
    }
    return out;
}

std::unique_ptr<Settings> Settings::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::make_unique<Settings>();
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path, error);
}

bool Settings::applyOverride(const std::string& keyValue, std::string& error) {
    // The first '=' splits, so "a=b=c" gives key a with value "b=c", and "a=" stores an empty
    // value.
    const auto eq = keyValue.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "--setting takes KEY=VALUE, got \"" + keyValue + "\"";
        return false;
    }
    return set(keyValue.substr(0, eq), keyValue.substr(eq + 1), error);
}

bool Settings::set(const std::string& key, const std::string& value, std::string& error) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        std::string known;
        for (const auto& [k, v] : m_values) known += (known.empty() ? "" : ", ") + k;
        error = "unknown setting \"" + key + "\" (known: " + known + ")";
        return false;
    }
    it->second = value;
    return true;
}

std::string Settings::get(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

bool Settings::getBool(const std::string& key) const {
    // Matching is exact and case-sensitive, so "True" reads as false.
    const std::string v = get(key);
    return v == "true" || v == "1" || v == "yes" || v == "on";
}

Settings& settings(World& world) {
    if (auto* s = world.system<Settings>()) return *s;
    std::string error;
    auto loaded = Settings::load(world.dataDir() + "/settings.json", error);
    if (!loaded) {
        log::error(error + "; every setting reads empty");
        // Installing an empty set means later calls neither read nor report the malformed file
        // again.
        loaded = std::make_unique<Settings>();
    }
    Settings& out = *loaded;
    world.addSystem(std::move(loaded));
    return out;
}

}  // namespace engine
