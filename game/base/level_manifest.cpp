/*
 * Reads the level list from a JSON file and keeps it in memory per data folder. levelManifest is
 * the cached way in; on a folder's first use it calls readLevelManifest, which checks the
 * document's outer shape and hands each entry to readEntry. Checking is strict and all or nothing:
 * the first problem ends the reading with one message, and no levels are kept.
 */
#include "game/base/level_manifest.h"

#include <cmath>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/data_file.h"
#include "engine/log/log.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kManifestFile = "levels.json";

bool wholeNumber(const Json& v, int low, int& out) {
    // Numbers written with a fraction, even 6.0, are not integers to the JSON library and are
    // refused. The range is tested as long long, before the value is narrowed to int.
    if (!v.is_number_integer() || v.get<long long>() < low || v.get<long long>() > 100000) return false;
    out = v.get<int>();
    return true;
}

// On failure, why holds the reason and field the key at fault, or stays empty when the entry as a
// whole is wrong. level may then be half filled, so the caller must drop it.
bool readEntry(const Json& e, LevelEntry& level, std::string& field, std::string& why) {
    static const char* const kFields[] = {"file", "spawnRotation", "ammo", "time", "parShots", "parSeconds"};
    if (!e.is_object()) {
        why = "expected an object";
        return false;
    }
    // Unknown keys are looked for before missing ones, so a misspelt "amo" is reported by that
    // name and not as a missing "ammo".
    for (const auto& [key, value] : e.items()) {
        bool known = false;
        for (const char* k : kFields) known = known || key == k;
        if (!known) {
            field = key;
            why = "unknown key";
            return false;
        }
    }
    // The reads below use [] on a const Json, which must not be given an absent key; this loop
    // makes sure that each one is there.
    for (const char* k : kFields) {
        if (!e.contains(k)) {
            field = k;
            why = "missing";
            return false;
        }
    }
    const auto refuse = [&why](const char* reason) {
        why = reason;
        return false;
    };
    // field is set ahead of each check so that a refusal names the key being read.
    field = "file";
    if (!e["file"].is_string() || e["file"].get<std::string>().empty()) return refuse("expected a file path");
    level.file = e["file"].get<std::string>();
    field = "spawnRotation";
    if (!e["spawnRotation"].is_number() || !std::isfinite(e["spawnRotation"].get<double>()))
        return refuse("expected degrees");
    level.spawnRotation = e["spawnRotation"].get<float>();
    field = "ammo";
    if (!wholeNumber(e["ammo"], 1, level.ammo)) return refuse("expected a whole number of shots, 1 or more");
    field = "time";
    if (!e["time"].is_number() || !(e["time"].get<double>() > 0) || e["time"].get<double>() > 100000)
        return refuse("expected seconds above 0");
    level.time = e["time"].get<float>();
    field = "parShots";
    if (!wholeNumber(e["parShots"], 0, level.parShots)) return refuse("expected a whole number of shots");
    field = "parSeconds";
    if (!wholeNumber(e["parSeconds"], 0, level.parSeconds)) return refuse("expected whole seconds");
    return true;
}

}  // namespace

bool readLevelManifest(const std::string& dataDir, std::vector<LevelEntry>& levels, std::string& error) {
    const std::string path = dataDir + "/" + kManifestFile;
    levels.clear();
    std::string text;
    std::string unread;
    if (!engine::readDataFile(path, text, unread)) {
        error = path + ": cannot be read: " + unread;
        return false;
    }
    // With exceptions turned off, malformed text gives a discarded value, tested next.
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = path + ": not a JSON object";
        return false;
    }
    for (const auto& [key, value] : doc.items())
        if (key != "levels") {
            error = path + ": \"" + key + "\": unknown key";
            return false;
        }
    if (!doc.contains("levels") || !doc["levels"].is_array() || doc["levels"].empty()) {
        error = path + ": \"levels\": expected a list of one level or more";
        return false;
    }
    for (std::size_t i = 0; i < doc["levels"].size(); ++i) {
        LevelEntry level;
        std::string field, why;
        if (!readEntry(doc["levels"][i], level, field, why)) {
            // Entries are counted from 1 in the message: a bad ammo at i = 2 reads as level 3:
            // "ammo": and the reason.
            error = path + ": level " + std::to_string(i + 1) + (field.empty() ? "" : ": \"" + field + "\"") + ": " + why;
            levels.clear();
            return false;
        }
        levels.push_back(level);
    }
    return true;
}

const std::vector<LevelEntry>& levelManifest(const std::string& dataDir) {
    static std::map<std::string, std::vector<LevelEntry>> cache;
    auto found = cache.find(dataDir);
    if (found != cache.end()) return found->second;
    // The empty list enters the cache before the file is read, so a refused manifest is neither
    // read nor logged again. The returned reference stays valid as other folders are added, since
    // a std::map does not move its elements.
    std::vector<LevelEntry>& levels = cache[dataDir];
    std::string error;
    // A data folder without a manifest (a runtime demo's) has no levels.
    if (std::filesystem::exists(dataDir + "/" + kManifestFile) && !readLevelManifest(dataDir, levels, error))
        engine::log::error(error);
    return levels;
}

}  // namespace game
