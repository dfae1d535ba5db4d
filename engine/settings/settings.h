#pragma once
// The game's settings: a fixed set of named text values read from
// settings.json in the game data, each overridable for one run. The file
// names every key there is; a key it does not hold is an error everywhere.
// Keys declared as pages hold web addresses the game may hand to a browser:
// only http and https ones (or nothing) are accepted, when the file loads and
// for every override.

#include <map>
#include <memory>
#include <string>

#include "engine/scene/world.h"

namespace engine {

class Settings : public System {
public:
    /// An empty set: every key unknown, every read "".
    Settings() = default;
    /// Parses a settings file's text: one JSON object of string values.
    /// Returns nullptr with a reason naming origin when it is malformed.
    static std::unique_ptr<Settings> parse(const std::string& text, const std::string& origin, std::string& error);
    /// Reads path; nullptr with a reason naming it when the file is missing,
    /// not a regular file, malformed or holds a page that is not http(s).
    static std::unique_ptr<Settings> load(const std::string& path, std::string& error);
    /// Declares key, process-wide, as a page setting. Call before any settings
    /// load (the game does so as it registers its classes).
    static void declarePage(const std::string& key);

    /// Applies "KEY=VALUE" (the --setting form). False with a reason when the
    /// text has no '=' or the key is not one of the file's.
    bool applyOverride(const std::string& keyValue, std::string& error);
    /// Sets a known key; false with a reason for an unknown one, or for a
    /// page setting given anything but an http or https address or "".
    bool set(const std::string& key, const std::string& value, std::string& error);
    bool has(const std::string& key) const { return m_values.count(key) != 0; }
    /// The value of key, or "" when the key is unknown.
    std::string get(const std::string& key) const;
    /// True for "true", "1", "yes" and "on".
    bool getBool(const std::string& key) const;

private:
    std::map<std::string, std::string> m_values;
};

/// The world's settings, loaded from DATA/settings.json on first use when the
/// runtime has not installed a set of its own (a missing or malformed file is
/// logged and read as empty). Owned by the world.
Settings& settings(World& world);

}  // namespace engine
