/*
 * Reads the game's named text values from a JSON file and guards what may be stored under them.
 * Loading goes from load through parse to a finished Settings, or to nullptr with a reason. Later
 * changes pass through set, which refuses unknown keys. The page keys sit in one process-wide set
 * that both parse and set consult at the moment a value comes in, so a key declared after loading
 * does not get its loaded value checked.
 */
#include "engine/settings/settings.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/data_file.h"
#include "engine/log/log.h"

namespace engine {

namespace {

// Created on the first call, so declarePage works even during static initialisation, and shared by
// every Settings object.
std::set<std::string>& pageKeys() {
    static std::set<std::string> keys;
    return keys;
}

// Why value cannot be the page setting key's, or "" when it can: a link of
// another scheme (javascript:, file:, ...) would be run or shown by the desktop.
std::string pageProblem(const std::string& key, const std::string& value) {
    if (value.empty() || !pageKeys().contains(key)) return {};
    std::string lower = value.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t scheme = lower.starts_with("http://") ? 7 : lower.starts_with("https://") ? 8 : 0;
    // The cast keeps UTF-8 bytes of 0x80 and up from turning negative where char is signed and
    // counting as control characters.
    const bool plain = std::none_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
    if (scheme != 0 && value.size() > scheme && plain) return {};
    return "setting \"" + key + "\": \"" + value + "\" is not an http or https address";
}

}  // namespace

void Settings::declarePage(const std::string& key) { pageKeys().insert(key); }

std::unique_ptr<Settings> Settings::parse(const std::string& text, const std::string& origin, std::string& error) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = origin + ": not a JSON object of settings";
        return nullptr;
    }
    auto out = std::make_unique<Settings>();
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string()) {
            error = origin + ": setting \"" + key + "\" must be text";
            return nullptr;
        }
        out->m_values[key] = value.get<std::string>();
        if (const std::string problem = pageProblem(key, out->m_values[key]); !problem.empty()) {
            error = origin + ": " + problem;
            return nullptr;
        }
    }
    return out;
}

std::unique_ptr<Settings> Settings::load(const std::string& path, std::string& error) {
    std::string text;
    std::string why;
    if (!readDataFile(path, text, why, 1u << 20)) {
        error = path + ": cannot read the game's settings: " + why;
        return nullptr;
    }
    return parse(text, path, error);
}

bool Settings::applyOverride(const std::string& keyValue, std::string& error) {
    const auto eq = keyValue.find('=');
    // The split is at the first '=': "a=b=c" sets a to "b=c", and "a=" sets it to empty.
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
    if (const std::string problem = pageProblem(key, value); !problem.empty()) {
        error = problem;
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
    const std::string v = get(key);
    return v == "true" || v == "1" || v == "yes" || v == "on";
}

Settings& settings(World& world) {
    if (auto* s = world.system<Settings>()) return *s;
    std::string error;
    auto loaded = Settings::load(world.dataDir() + "/settings.json", error);
    if (!loaded) {
        log::error(error + "; every setting reads empty");
        loaded = std::make_unique<Settings>();
    }
    // Taken before the move: ownership passes to the world, but the object stays where it is. The
    // empty set made after a failed load is installed too, so the next call finds it and the file
    // is not read again.
    Settings& out = *loaded;
    world.addSystem(std::move(loaded));
    return out;
}

}  // namespace engine
