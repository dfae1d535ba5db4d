#pragma once
// Preferences store: integers, floats and strings under string keys, kept in
// an SQLite file. Reads see unsaved writes; save() makes every write so far
// durable in one transaction; writes not saved are lost if the process dies.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

struct sqlite3;

namespace engine {

class Prefs {
public:
    using Value = std::variant<int, float, std::string>;

    /// Opens (or creates) the store at path; ":memory:" keeps it in memory.
    /// A file that is not a valid store is renamed to "<path>.corrupt-N" with a
    /// log line and a fresh store is created in its place; nothing is deleted.
    /// Returns nullptr with a logged reason only when no store can be opened:
    /// a path too long, a folder not writable and a full disk are told as such,
    /// and on a full disk the files the attempt made are removed.
    static std::unique_ptr<Prefs> open(const std::string& path);
    /// Closes the store; writes not saved are discarded.
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    /// True when the key holds a value of any type (saved or not).
    bool has(const std::string& key) const;
    /// Reads of an absent key, or of a key holding another type, give 0, 0.0, "".
    int getInt(const std::string& key) const;
    float getFloat(const std::string& key) const;
    std::string getString(const std::string& key) const;
    /// The stored value with its type, or nothing when absent.
    std::optional<Value> get(const std::string& key) const;

    /// Writes replace any earlier value of the key, whatever its type.
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    void deleteAll();

    /// Commits every write since the last save in one transaction; durable
    /// when it returns true. On failure the writes stay pending and are logged.
    bool save();
    /// Asks the platform to keep the store when it clears storage to free space
    /// (a browser's persistent storage); returns at once. Nothing to ask where
    /// the store is an ordinary file. Counted in persistenceRequests().
    void requestPersistence();
    /// How often requestPersistence() was called on this store.
    int persistenceRequests() const { return m_persistenceRequests; }
    /// True when there are writes not yet saved.
    bool dirty() const { return !m_pending.empty() || m_clearAll; }
    const std::string& path() const { return m_path; }

private:
    Prefs(sqlite3* db, std::string path);
    // Reads every row into m_values; returns an SQLite result code.
    int load();

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::map<std::string, Value> m_values;
    // Keys written since the last save; nullopt marks a deletion.
    std::map<std::string, std::optional<Value>> m_pending;
    bool m_clearAll = false;
    int m_persistenceRequests = 0;
};

/// The store's default file: DIR/prefs.db for --data-dir DIR, otherwise under
/// $XDG_DATA_HOME (or ~/.local/share)/bottle-shooter/. Creates the folder,
/// unless that path would be too long for a store.
std::string defaultPrefsPath(const std::string& dataDir);

}  // namespace engine
