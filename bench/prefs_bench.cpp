// The cost of saving the game's 61 progress keys (the selected level, and
// for each of the 20 levels its lock, ammunition budget and time limit):
// the preferences store against a raw SQLite transaction of the same rows in
// WAL mode with synchronous=FULL, the library's own cost for a durable save.
// Both files live beside the executable, so both pay the same disk's sync.
// Run pinned: taskset -c 0,1 build/bench/benchmarks --benchmark_filter=Save

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string key;
    int kind;  // 0 int, 1 float
};

std::vector<Row> gameRows() {
    std::vector<Row> rows{{"levelSelected", 0}};
    for (int n = 1; n <= 20; ++n) {
        rows.push_back({"level" + std::to_string(n) + "Locked", 0});
        rows.push_back({"level" + std::to_string(n) + "Ammo", 0});
        rows.push_back({"Level" + std::to_string(n) + "Time", 1});
    }
    return rows;
}

// A fresh folder on the disk that holds the build, removed at the end.
class BenchDir {
public:
    BenchDir() {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        std::string pattern = ((ec ? fs::current_path() : exe.parent_path()) / "prefs-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

class StoreSave {
public:
    explicit StoreSave(const std::string& path) : m_rows(gameRows()), m_prefs(engine::Prefs::open(path)) {
        if (!m_prefs) std::abort();
    }
    void save(int round) {
        for (const Row& r : m_rows) {
            if (r.kind == 0) m_prefs->setInt(r.key, round);
            else m_prefs->setFloat(r.key, static_cast<float>(round) + 0.5f);
        }
        if (!m_prefs->save()) std::abort();
    }

private:
    std::vector<Row> m_rows;
    std::unique_ptr<engine::Prefs> m_prefs;
};

class RawSave {
public:
    explicit RawSave(const std::string& path) : m_rows(gameRows()) {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) std::abort();
        run("PRAGMA journal_mode=WAL");
        run("PRAGMA synchronous=FULL");
        run("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)");
        if (sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", -1,
                               &m_upsert, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~RawSave() {
        sqlite3_finalize(m_upsert);
        sqlite3_close(m_db);
    }
    RawSave(const RawSave&) = delete;
    RawSave& operator=(const RawSave&) = delete;

    void save(int round) {
        run("BEGIN IMMEDIATE");
        for (const Row& r : m_rows) {
            sqlite3_reset(m_upsert);
            sqlite3_bind_text(m_upsert, 1, r.key.data(), static_cast<int>(r.key.size()), SQLITE_STATIC);
            sqlite3_bind_int(m_upsert, 2, r.kind);
            if (r.kind == 0) sqlite3_bind_int(m_upsert, 3, round);
            else sqlite3_bind_double(m_upsert, 3, round + 0.5);
            if (sqlite3_step(m_upsert) != SQLITE_DONE) std::abort();
        }
        run("COMMIT");
    }

private:
    void run(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    std::vector<Row> m_rows;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
};

void BM_StoreSave61Keys(benchmark::State& state) {
    engine::log::setQuiet(true);
    BenchDir dir;
    StoreSave store(dir.file("prefs.db"));
    int round = 0;
    for (auto _ : state) store.save(++round);
}
BENCHMARK(BM_StoreSave61Keys)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RawWalFullSave61Keys(benchmark::State& state) {
    BenchDir dir;
    RawSave raw(dir.file("raw.db"));
    int round = 0;
    for (auto _ : state) raw.save(++round);
}
BENCHMARK(BM_RawWalFullSave61Keys)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The two saves taken in turns, so that both see the same disk at the same
// moment; the time shown is the store's, "ratio" is store over raw.
void BM_StoreSaveAgainstRawWalFull(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    engine::log::setQuiet(true);
    BenchDir dir;
    StoreSave store(dir.file("prefs.db"));
    RawSave raw(dir.file("raw.db"));
    int round = 0;
    double storeSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state) {
        ++round;
        const auto t0 = Clock::now();
        store.save(round);
        const auto t1 = Clock::now();
        raw.save(round);
        const auto t2 = Clock::now();
        storeSeconds += std::chrono::duration<double>(t1 - t0).count();
        rawSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["store_ms"] = storeSeconds * 1000 / n;
    state.counters["raw_ms"] = rawSeconds * 1000 / n;
    state.counters["ratio"] = storeSeconds / rawSeconds;
}
BENCHMARK(BM_StoreSaveAgainstRawWalFull)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace
