#include "engine/prefs/prefs.h"

#include <sqlite3.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/log/log.h"

namespace engine {
namespace {

constexpr int kKindInt = 0;
constexpr int kKindFloat = 1;
constexpr int kKindString = 2;

struct StmtDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// How an attempt to open a file went: NotAStore means the file must be moved
// aside; Failed means something else (permissions, locks) that renaming would
// not fix.
enum class Verdict { Ok, NotAStore, Failed };

Verdict verdictFor(int rc) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_OK || primary == SQLITE_DONE || primary == SQLITE_ROW) return Verdict::Ok;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return Verdict::NotAStore;
    return Verdict::Failed;
}

int prepare(sqlite3* db, const char* sql, Stmt& out) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    out.reset(raw);
    return rc;
}

int exec(sqlite3* db, const char* sql) {
    Stmt stmt;
    int rc = prepare(db, sql, stmt);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int bytes = sqlite3_column_bytes(stmt, column);
    return text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string();
}

// quick_check catches damage that the header read alone does not, such as a
// file cut short after its first page.
int quickCheck(sqlite3* db, std::string& why) {
    Stmt stmt;
    int rc = prepare(db, "PRAGMA quick_check(1)", stmt);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return rc;
    const std::string result = columnText(stmt.get(), 0);
    if (result == "ok") return SQLITE_OK;
    why = "integrity check failed: " + result;
    return SQLITE_CORRUPT;
}

// A table named prefs that was not made by this store (another program's
// database) cannot be written safely, so it counts as not a store.
int schemaCheck(sqlite3* db, std::string& why) {
    struct Column {
        const char* name;
        const char* type;
        int pk;
    };
    constexpr std::array<Column, 3> kExpected{{{"key", "TEXT", 1}, {"kind", "INTEGER", 0}, {"value", "", 0}}};

    Stmt stmt;
    int rc = prepare(db, "SELECT name, type, pk FROM pragma_table_info(?1)", stmt);
    if (rc != SQLITE_OK) return rc;
    rc = bindText(stmt.get(), 1, "prefs");
    if (rc != SQLITE_OK) return rc;
    std::size_t count = 0;
    bool matches = true;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (count < kExpected.size()) {
            const Column& want = kExpected[count];
            matches = matches && columnText(stmt.get(), 0) == want.name &&
                      sqlite3_stricmp(columnText(stmt.get(), 1).c_str(), want.type) == 0 &&
                      sqlite3_column_int(stmt.get(), 2) == want.pk;
        }
        ++count;
    }
    if (rc != SQLITE_DONE) return rc;
    if (count != 0 && (count != kExpected.size() || !matches)) {
        why = "it has a prefs table with other columns";
        return SQLITE_NOTADB;
    }
    if (count != 0) return SQLITE_OK;
    // No prefs table: a fresh file has no schema at all; anything else is
    // another program's database, which must not be written into.
    if ((rc = prepare(db, "SELECT count(*) FROM sqlite_master", stmt)) != SQLITE_OK) return rc;
    if ((rc = sqlite3_step(stmt.get())) != SQLITE_ROW) return rc;
    if (sqlite3_column_int64(stmt.get(), 0) != 0) {
        why = "it is another program's database, without a prefs table";
        return SQLITE_NOTADB;
    }
    return SQLITE_OK;
}

// The write-ahead log makes a save one append and one sync; with
// synchronous=FULL that sync happens before the save returns.
int useWriteAheadLog(sqlite3* db, const std::string& path) {
#ifdef __EMSCRIPTEN__
    // A browser page has no shared memory for the log's index: the rollback
    // journal it is, and the page copies every file a save wrote.
    (void)path;
    return exec(db, "PRAGMA journal_mode=DELETE");
#else
    Stmt stmt;
    int rc = prepare(db, "PRAGMA journal_mode=WAL", stmt);
    if (rc != SQLITE_OK) return rc;
    if ((rc = sqlite3_step(stmt.get())) != SQLITE_ROW) return rc;
    const std::string mode = columnText(stmt.get(), 0);
    // Some file systems cannot share the log's memory map; the rollback
    // journal is as durable, only slower.
    if (mode != "wal" && mode != "memory") log::warning("prefs: " + path + " keeps a " + mode + " journal instead of a write-ahead log");
    return SQLITE_OK;
#endif
}

// First free "<path>.corrupt-N"; existing files are never overwritten.
std::string moveAside(const std::string& path, std::string& why) {
    namespace fs = std::filesystem;
    for (int n = 1; n < 1000; ++n) {
        const std::string target = path + ".corrupt-" + std::to_string(n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        fs::rename(path, target, ec);
        if (ec) {
            why = "cannot rename it to " + target + ": " + ec.message();
            return {};
        }
        // A leftover journal belongs to the old file; left here it could be
        // replayed into, or deleted by, the fresh store.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            if (fs::exists(fs::symlink_status(path + suffix, ec))) fs::rename(path + suffix, target + suffix, ec);
        }
        return target;
    }
    why = "no free .corrupt-N name next to it";
    return {};
}

// SQLite takes file names of up to 512 bytes, and names the journal
// "<store>-journal": the store's own name must leave room for that.
constexpr std::size_t kMaxStorePath = 504;

bool diskFull(int rc, int systemErrno, const std::string& folder) {
    if ((rc & 0xff) == SQLITE_FULL || systemErrno == ENOSPC || systemErrno == EDQUOT) return true;
    struct statvfs fs {};
    return statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

// Why no store can be opened at path before anything is tried, in words a
// player can act on; "" when nothing is in the way that can be told.
std::string obstacle(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string absolute = fs::absolute(path, ec).string();
    if (absolute.size() > kMaxStorePath)
        return "the path is too long: " + std::to_string(absolute.size()) + " bytes, more than the " +
               std::to_string(kMaxStorePath) + " a store's path may have";
    // The folder, or the nearest one above it that exists: it must take new files.
    fs::path folder = fs::path(absolute).parent_path();
    while (::access(folder.c_str(), F_OK) != 0 && folder.has_relative_path()) folder = folder.parent_path();
    if (::access(folder.c_str(), W_OK) != 0)
        return "the folder " + folder.string() + " is not writable (" + std::strerror(errno) + ")";
    if (folder != fs::path(absolute).parent_path()) return "the folder " + fs::path(absolute).parent_path().string() + " does not exist";
    if (::access(absolute.c_str(), F_OK) == 0 && ::access(absolute.c_str(), W_OK) != 0)
        return "the file is not writable (" + std::string(std::strerror(errno)) + ")";
    return {};
}

}  // namespace

Prefs::Prefs(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}

Prefs::~Prefs() { sqlite3_close(m_db); }

std::unique_ptr<Prefs> Prefs::open(const std::string& path) {
    if (path != ":memory:") {
        if (const std::string why = obstacle(path); !why.empty()) {
            log::error("prefs: cannot open " + path + ": " + why);
            return nullptr;
        }
    }
    int failedCode = SQLITE_OK;
    int failedErrno = 0;
    auto attempt = [&](std::string& why) -> std::pair<std::unique_ptr<Prefs>, Verdict> {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The object owns the handle from here on, so every exit closes it.
        std::unique_ptr<Prefs> prefs(new Prefs(raw, path));
        auto fail = [&](int code) {
            if (why.empty()) why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code);
            failedCode = code;
            failedErrno = raw ? sqlite3_system_errno(raw) : 0;
            return std::pair{std::unique_ptr<Prefs>(), verdictFor(code)};
        };
        if (rc != SQLITE_OK) return fail(rc);
        // Another process saving at the same moment holds the lock only briefly.
        sqlite3_busy_timeout(raw, 2000);
        // Checked before anything is written, so a file moved aside is moved unchanged.
        if ((rc = quickCheck(raw, why)) != SQLITE_OK) return fail(rc);
        if ((rc = schemaCheck(raw, why)) != SQLITE_OK) return fail(rc);
        if ((rc = useWriteAheadLog(raw, path)) != SQLITE_OK) return fail(rc);
        if ((rc = exec(raw, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);
        rc = exec(raw, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)");
        if (rc != SQLITE_OK) return fail(rc);
        if ((rc = prefs->load()) != SQLITE_OK) return fail(rc);
        return std::pair{std::move(prefs), Verdict::Ok};
    };

    // An empty file is what a store cut short at its creation looks like.
    std::error_code ec;
    const bool wasEmpty = path != ":memory:" && std::filesystem::file_size(path, ec) == 0 && !ec;
    // The store's files that are not there yet: a store that cannot be made
    // on a full disk takes away what it began.
    std::vector<std::string> absent;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        if (path != ":memory:" && !std::filesystem::exists(std::filesystem::symlink_status(path + suffix, ec)))
            absent.push_back(path + suffix);

    std::string why;
    auto [prefs, verdict] = attempt(why);
    if (verdict == Verdict::NotAStore && path != ":memory:") {
        const std::string reason = why;
        why.clear();
        const std::string moved = moveAside(path, why);
        if (moved.empty()) {
            log::error("prefs: " + path + " is not a valid preferences store (" + reason + ") and " + why);
            return nullptr;
        }
        log::error("prefs: " + path + " is not a valid preferences store (" + reason + "); moved it to " + moved +
                   " and started a fresh store");
        std::tie(prefs, verdict) = attempt(why);
    }
    if (verdict != Verdict::Ok) {
        const std::string folder = std::filesystem::absolute(path, ec).parent_path().string();
        if (path != ":memory:" && diskFull(failedCode, failedErrno, folder)) {
            why = "the disk is full (" + why + ")";
            // Only files this attempt made, and only while the store holds nothing.
            std::error_code sizeEc;
            const auto size = std::filesystem::file_size(path, sizeEc);
            if (sizeEc || size == 0)
                for (const std::string& file : absent) std::filesystem::remove(file, ec);
        }
        log::error("prefs: cannot open " + path + ": " + why);
        return nullptr;
    }
    if (wasEmpty && prefs->m_values.empty()) log::warning("prefs: " + path + " was an empty file; started a fresh store in it");
    return std::move(prefs);
}

int Prefs::load() {
    Stmt stmt;
    int rc = prepare(m_db, "SELECT key, kind, value FROM prefs", stmt);
    if (rc != SQLITE_OK) return rc;
    int ignored = 0;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = stmt.get();
        const int valueType = sqlite3_column_type(row, 2);
        if (sqlite3_column_type(row, 0) != SQLITE_TEXT || sqlite3_column_type(row, 1) != SQLITE_INTEGER) {
            ++ignored;
            continue;
        }
        std::string key = columnText(row, 0);
        const sqlite3_int64 kind = sqlite3_column_int64(row, 1);
        if (kind == kKindInt && valueType == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(row, 2);
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                ++ignored;
                continue;
            }
            m_values[std::move(key)] = static_cast<int>(v);
        } else if (kind == kKindFloat && valueType == SQLITE_FLOAT) {
            m_values[std::move(key)] = static_cast<float>(sqlite3_column_double(row, 2));
        } else if (kind == kKindFloat && valueType == SQLITE_NULL) {
            // SQLite stores a NaN as NULL.
            m_values[std::move(key)] = std::numeric_limits<float>::quiet_NaN();
        } else if (kind == kKindString && valueType == SQLITE_TEXT) {
            m_values[std::move(key)] = columnText(row, 2);
        } else {
            ++ignored;
        }
    }
    if (rc != SQLITE_DONE) return rc;
    if (ignored > 0) {
        log::warning("prefs: ignored " + std::to_string(ignored) + " unreadable row(s) in " + m_path);
    }
    return SQLITE_OK;
}

bool Prefs::has(const std::string& key) const { return m_values.contains(key); }

std::optional<Prefs::Value> Prefs::get(const std::string& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

int Prefs::getInt(const std::string& key) const {
    const auto it = m_values.find(key);
    const int* v = it == m_values.end() ? nullptr : std::get_if<int>(&it->second);
    return v ? *v : 0;
}

float Prefs::getFloat(const std::string& key) const {
    const auto it = m_values.find(key);
    const float* v = it == m_values.end() ? nullptr : std::get_if<float>(&it->second);
    return v ? *v : 0.0f;
}

std::string Prefs::getString(const std::string& key) const {
    const auto it = m_values.find(key);
    const std::string* v = it == m_values.end() ? nullptr : std::get_if<std::string>(&it->second);
    return v ? *v : std::string();
}

void Prefs::setInt(const std::string& key, int value) {
    m_values[key] = value;
    m_pending[key] = Value(value);
}

void Prefs::setFloat(const std::string& key, float value) {
    m_values[key] = value;
    m_pending[key] = Value(value);
}

void Prefs::setString(const std::string& key, const std::string& value) {
    m_values[key] = value;
    m_pending[key] = Value(value);
}

void Prefs::deleteKey(const std::string& key) {
    m_values.erase(key);
    m_pending[key] = std::nullopt;
}

void Prefs::deleteAll() {
    m_values.clear();
    m_pending.clear();
    m_clearAll = true;
}

bool Prefs::save() {
    if (!dirty()) return true;

    auto apply = [this]() -> int {
        int rc = SQLITE_OK;
        if (m_clearAll && (rc = exec(m_db, "DELETE FROM prefs")) != SQLITE_OK) return rc;
        Stmt upsert;
        Stmt remove;
        rc = prepare(m_db, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", upsert);
        if (rc != SQLITE_OK) return rc;
        if ((rc = prepare(m_db, "DELETE FROM prefs WHERE key = ?1", remove)) != SQLITE_OK) return rc;
        for (const auto& [key, value] : m_pending) {
            sqlite3_stmt* stmt = value ? upsert.get() : remove.get();
            sqlite3_reset(stmt);
            if ((rc = bindText(stmt, 1, key)) != SQLITE_OK) return rc;
            if (value) {
                if (const int* i = std::get_if<int>(&*value)) {
                    rc = sqlite3_bind_int(stmt, 2, kKindInt);
                    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 3, *i);
                } else if (const float* f = std::get_if<float>(&*value)) {
                    rc = sqlite3_bind_int(stmt, 2, kKindFloat);
                    if (rc == SQLITE_OK) rc = sqlite3_bind_double(stmt, 3, static_cast<double>(*f));
                } else {
                    rc = sqlite3_bind_int(stmt, 2, kKindString);
                    if (rc == SQLITE_OK) rc = bindText(stmt, 3, std::get<std::string>(*value));
                }
                if (rc != SQLITE_OK) return rc;
            }
            if ((rc = sqlite3_step(stmt)) != SQLITE_DONE) return rc;
        }
        return SQLITE_OK;
    };

    int rc = exec(m_db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = apply();
    if (rc == SQLITE_OK) rc = exec(m_db, "COMMIT");
    if (rc != SQLITE_OK) {
        std::string why = sqlite3_errmsg(m_db);
        std::error_code ec;
        if (m_path != ":memory:" &&
            diskFull(rc, sqlite3_system_errno(m_db), std::filesystem::absolute(m_path, ec).parent_path().string()))
            why = "the disk is full (" + why + ")";
        if (!sqlite3_get_autocommit(m_db)) exec(m_db, "ROLLBACK");
        log::error("prefs: saving " + m_path + " failed, changes kept unsaved: " + why);
        return false;
    }
    m_pending.clear();
    m_clearAll = false;
#ifdef __EMSCRIPTEN__
    // In a browser the file lives in memory until the page copies it to its
    // persistent storage; the page does that after every save.
    emscripten_run_script("if (Module.syncStore) Module.syncStore()");
#endif
    return true;
}

void Prefs::requestPersistence() {
    ++m_persistenceRequests;
#ifdef __EMSCRIPTEN__
    emscripten_run_script("if (Module.keepStore) Module.keepStore()");
#endif
}

std::string defaultPrefsPath(const std::string& dataDir) {
    namespace fs = std::filesystem;
    fs::path dir;
    if (!dataDir.empty()) {
        dir = dataDir;
    } else {
        // Relative or empty values are invalid per the XDG base directory rules.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && fs::path(xdg).is_absolute()) {
            dir = fs::path(xdg) / "bottle-shooter";
        } else if (home && *home) {
            dir = fs::path(home) / ".local" / "share" / "bottle-shooter";
        } else {
            log::warning("prefs: neither XDG_DATA_HOME nor HOME is set; keeping preferences in the current folder");
            dir = "bottle-shooter";
        }
    }
    std::error_code ec;
    // A path too long for the store is refused by open(); no folder is left for it.
    if (fs::absolute(dir / "prefs.db", ec).string().size() > kMaxStorePath) return (dir / "prefs.db").string();
    fs::create_directories(dir, ec);
    if (ec) log::warning("prefs: cannot create " + dir.string() + ": " + ec.message());
    return (dir / "prefs.db").string();
}

}  // namespace engine
