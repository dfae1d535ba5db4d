/*
 * Checks the preference store through its public calls and through the file it leaves on disk.
 * Most tests write, save, close and reopen, because only a second open shows what really reached
 * the file; others damage the file, block a save or kill a child process first. The fixture gives
 * each test its own temporary directory and an emptied log, and the log is shared by the whole
 * process, so tests that loop over cases clear both themselves where it matters. Failures inside
 * helpers end only the helper, not the test that called it.
 */
#include "engine/prefs/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/log/log.h"

namespace {

namespace fs = std::filesystem;
using engine::Prefs;
using namespace std::string_literals;

// Gives an empty string when the file cannot be opened, so comparing against non-empty bytes also
// proves that the file exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller goes on.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on the file through a separate connection, as another process would.
void rawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied before it is freed, and the connection is closed before the assertion,
    // because a failing ASSERT returns at once and would leave the database open.
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

void set(Prefs& prefs, const std::string& key, const Prefs::Value& value) {
    // A variant holds one type at a time, so exactly one of these three setters runs.
    if (const int* i = std::get_if<int>(&value)) prefs.setInt(key, *i);
    if (const float* f = std::get_if<float>(&value)) prefs.setFloat(key, *f);
    if (const std::string* s = std::get_if<std::string>(&value)) prefs.setString(key, *s);
}

// Floats must come back bit for bit (so -0.0 differs from 0.0); any NaN matches NaN.
bool sameValue(const std::optional<Prefs::Value>& got, const Prefs::Value& want) {
    // Absence and type are settled first; the std::get below would throw on a value of another
    // type.
    if (!got || got->index() != want.index()) return false;
    if (const float* w = std::get_if<float>(&want)) {
        const float g = std::get<float>(*got);
        if (std::isnan(*w)) return std::isnan(g);
        return std::bit_cast<std::uint32_t>(g) == std::bit_cast<std::uint32_t>(*w);
    }
    return *got == want;
}

// A store spanning several pages, so that damage can hit pages past the first.
void writeLargeStore(const std::string& path) {
    auto prefs = Prefs::open(path);
    ASSERT_NE(prefs, nullptr);
    // 300 values of 100 bytes are 30000 bytes of text alone, more than seven pages of 4096 bytes.
    for (int i = 0; i < 300; ++i) prefs->setString("key" + std::to_string(i), std::string(100, 'v'));
    ASSERT_TRUE(prefs->save());
}

std::size_t linesContaining(const std::string& text) {
    std::size_t n = 0;
    // Adds 0 or 1 per line, so a line that holds the text twice still counts once.
    for (const std::string& line : engine::log::lines()) n += line.find(text) != std::string::npos;
    return n;
}

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::setQuiet(true);
        engine::log::clear();
        // mkdtemp replaces the six X in place, so the pattern must be a writable string;
        // afterwards it holds the real directory name.
        std::string pattern = (fs::path(::testing::TempDir()) / "prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_path = m_dir + "/prefs.db";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::unique_ptr<Prefs> openStore() {
        auto prefs = Prefs::open(m_path);
        // A fatal assertion cannot be used in a function that returns a value, so the caller may
        // receive null after a failed open.
        EXPECT_NE(prefs, nullptr);
        return prefs;
    }

    std::string m_dir;
    std::string m_path;
};

TEST_F(PrefsTest, AbsentKeysReadAsDefaults) {
    auto prefs = Prefs::open(":memory:");
    ASSERT_NE(prefs, nullptr);
    EXPECT_FALSE(prefs->has("missing"));
    EXPECT_EQ(prefs->getInt("missing"), 0);
    EXPECT_EQ(prefs->getFloat("missing"), 0.0f);
    EXPECT_EQ(prefs->getString("missing"), "");
    EXPECT_FALSE(prefs->get("missing").has_value());
    // Reading absent keys must not count as a change.
    EXPECT_FALSE(prefs->dirty());
}

// Each write replaces the previous value of the same key whatever its type,
// and getters of the other types read the defaults.
TEST_F(PrefsTest, TypedReadsFollowTheLastWrite) {
    auto prefs = Prefs::open(":memory:");
    ASSERT_NE(prefs, nullptr);
    // The empty string and 0.0f equal what the getters return for absent keys, so for those two
    // only has() and get() show that something is stored.
    const std::vector<Prefs::Value> writes{7, 2.5f, "text"s, -3, ""s, 0.0f};
    for (const Prefs::Value& value : writes) {
        SCOPED_TRACE(value.index());
        set(*prefs, "k", value);
        EXPECT_TRUE(prefs->has("k"));
        EXPECT_TRUE(sameValue(prefs->get("k"), value));
        const int* i = std::get_if<int>(&value);
        const float* f = std::get_if<float>(&value);
        const std::string* s = std::get_if<std::string>(&value);
        EXPECT_EQ(prefs->getInt("k"), i ? *i : 0);
        EXPECT_EQ(prefs->getFloat("k"), f ? *f : 0.0f);
        EXPECT_EQ(prefs->getString("k"), s ? *s : "");
    }
    prefs->deleteKey("k");
    EXPECT_FALSE(prefs->has("k"));
    // A deletion is a pending change too, even though no key is left.
    EXPECT_TRUE(prefs->dirty());
}

TEST_F(PrefsTest, UnsavedWritesAreReadableButDiscardedOnClose) {
    {
        auto prefs = openStore();
        prefs->setInt("level", 1);
        ASSERT_TRUE(prefs->save());
        EXPECT_FALSE(prefs->dirty());
        prefs->setInt("level", 2);
        prefs->setString("name", "ann");
        prefs->deleteKey("level");
        prefs->setInt("level", 3);
        // Traced through: 1 is saved, then 2, a deletion and 3 stay pending. Reads see 3 while the
        // store is open, and the reopened store sees 1 again.
        EXPECT_EQ(prefs->getInt("level"), 3);
        EXPECT_EQ(prefs->getString("name"), "ann");
        EXPECT_TRUE(prefs->dirty());
    }
    auto prefs = openStore();
    EXPECT_EQ(prefs->getInt("level"), 1);
    EXPECT_FALSE(prefs->has("name"));
}

// Extreme values and keys that look like SQL survive a save and reopen exactly.
TEST_F(PrefsTest, ValuesSurviveSaveAndReopenVerbatim) {
    struct Case {
        std::string key;
        Prefs::Value value;
    };
    // The s suffix keeps bytes after an embedded nul, which a plain literal would lose when turned
    // into a string. The text "1.5" must come back as a string and not as a float.
    const std::vector<Case> cases{
        {"int.min", INT_MIN},
        {"int.max", INT_MAX},
        {"float.tenth", 0.1f},
        {"float.third", 1.0f / 3.0f},
        {"float.negzero", -0.0f},
        {"float.max", std::numeric_limits<float>::max()},
        {"float.denorm", std::numeric_limits<float>::denorm_min()},
        {"float.inf", -std::numeric_limits<float>::infinity()},
        {"float.nan", std::numeric_limits<float>::quiet_NaN()},
        {"str.empty", ""s},
        {"str.nul", "a\0b"s},
        {"str.utf8", "h\xc3\xa9llo \xe2\x9c\x93"s},
        {"str.long", std::string(100000, 'x')},
        {"", "empty key"s},
        {"it's", 1},
        {"\"quoted\"", 2},
        {"'); DROP TABLE prefs; --", "bobby"s},
        {"key\0with nul"s, 3},
        {"%_*? [x]", "1.5"s},
    };
    {
        auto prefs = openStore();
        for (const Case& c : cases) set(*prefs, c.key, c.value);
        // Saved once and then deleted, so the second save has to remove a row that is already in
        // the file.
        prefs->setInt("gone", 9);
        ASSERT_TRUE(prefs->save());
        prefs->deleteKey("gone");
        ASSERT_TRUE(prefs->save());
    }
    auto prefs = openStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(sameValue(prefs->get(c.key), c.value));
    }
    EXPECT_FALSE(prefs->has("gone"));
    EXPECT_FALSE(engine::log::contains("ignored"));
}

// A killed process keeps what it saved and loses what it had not.
TEST_F(PrefsTest, KilledProcessKeepsOnlySavedWrites) {
    // The child reports through exit codes, since a failed assertion there would not reach the
    // parent's results; _exit also keeps it from running the parent's test teardown.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        auto prefs = Prefs::open(m_path);
        if (!prefs) _exit(1);
        prefs->setInt("score", 10);
        prefs->setFloat("volume", 0.75f);
        prefs->setString("name", "saved");
        if (!prefs->save()) _exit(2);
        prefs->setInt("score", 99);
        prefs->deleteKey("name");
        prefs->setString("late", "unsaved");
        // SIGKILL cannot be caught, so no destructor gets to close or save the store. The exit
        // after it is reached only if raise fails.
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

    auto prefs = openStore();
    // The saved 10 wins over the pending 99, and the pending deletion of the name is lost as well.
    EXPECT_EQ(prefs->getInt("score"), 10);
    EXPECT_EQ(prefs->getFloat("volume"), 0.75f);
    EXPECT_EQ(prefs->getString("name"), "saved");
    EXPECT_FALSE(prefs->has("late"));
}

// A process killed in the middle of saving leaves one whole save: every key
// of the last save that began to be written, or of the one before, and never
// older than a save that had returned.
TEST_F(PrefsTest, KillsMidSaveLeaveOneWholeSave) {
    constexpr int kKeys = 61;
    for (int killAfter : {1, 2, 3, 5, 8}) {
        SCOPED_TRACE(killAfter);
        // Without a new directory, rounds saved by the previous child could pass for this one's.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        int saved[2];
        ASSERT_EQ(pipe(saved), 0);
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            close(saved[0]);
            auto prefs = Prefs::open(m_path);
            if (!prefs) _exit(1);
            for (int round = 1;; ++round) {
                // Every key gets the round number, so a file mixing two saves would show two
                // different values.
                for (int k = 0; k < kKeys; ++k) prefs->setInt("key" + std::to_string(k), round);
                if (!prefs->save()) _exit(2);
                // The number is sent only after save() has returned, so whatever the parent reads
                // is a finished save.
                if (write(saved[1], &round, sizeof round) != sizeof round) _exit(3);
            }
        }
        // With the parent's write end closed, a child that dies early makes the read return 0 and
        // fail the test; left open, the read would wait forever.
        close(saved[1]);
        int round = 0;
        // With killAfter 3 this reads 1, 2 and 3 and leaves round at 3. The child keeps running
        // meanwhile, so the file may hold 3 or a later round, but never less.
        for (int n = 0; n < killAfter; ++n) ASSERT_EQ(read(saved[0], &round, sizeof round), ssize_t(sizeof round));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(saved[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child status " << status;

        auto prefs = openStore();
        ASSERT_NE(prefs, nullptr);
        const int kept = prefs->getInt("key0");
        EXPECT_GE(kept, round) << "a save that returned is durable";
        // key0 sets the expected round and the other 60 keys must agree with it.
        for (int k = 1; k < kKeys; ++k) EXPECT_EQ(prefs->getInt("key" + std::to_string(k)), kept) << "key" << k;
        EXPECT_FALSE(fs::exists(m_path + ".corrupt-1"));
    }
}

TEST_F(PrefsTest, InvalidFilesAreMovedAsideUnchanged) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
    };
    const Case cases[]{
        {"garbage",
         [](const std::string& path) { writeFile(path, "not a database\n\x01\x02\xff"s + std::string(5000, 'z')); }},
        {"truncated store",
         [](const std::string& path) {
             // The store is closed when the helper returns, so the file is cut after writing has
             // ended.
             writeLargeStore(path);
             fs::resize_file(path, fs::file_size(path) / 2);
         }},
        // Page 3 is the root of the key index, which reading the rows never
        // touches; only the integrity check sees the damage.
        {"damaged index page",
         [](const std::string& path) {
             writeLargeStore(path);
             // Opening for both reading and writing keeps the existing content; output mode alone
             // would truncate the file.
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             // Pages count from 1, so page 3 of 4096 bytes starts at offset 8192.
             file.seekp(2 * 4096);
             file << std::string(16, '\xff');
         }},
        {"foreign prefs table",
         [](const std::string& path) {
             rawExec(path, "CREATE TABLE prefs(id INTEGER, name TEXT); INSERT INTO prefs VALUES(1, 'x');");
         }},
        {"prefs table of other types",
         [](const std::string& path) {
             rawExec(path, "CREATE TABLE prefs(key INTEGER PRIMARY KEY, kind INTEGER NOT NULL, value REAL);");
         }},
        {"another program's database",
         [](const std::string& path) {
             rawExec(path, "CREATE TABLE scores(v INTEGER); INSERT INTO scores VALUES(5);");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        engine::log::clear();
        c.make(m_path);
        // Must be read before the store opens, since opening moves this file away and puts a new
        // one in its place.
        const std::string original = readFile(m_path);
        const std::string moved = m_path + ".corrupt-1";

        auto prefs = openStore();
        ASSERT_NE(prefs, nullptr);
        // The large stores held key0, so its absence shows that the new store starts empty and
        // salvages nothing.
        EXPECT_FALSE(prefs->has("key0"));
        EXPECT_EQ(readFile(moved), original);
        EXPECT_EQ(linesContaining(moved), 1u);

        prefs->setString("key0", "fresh");
        ASSERT_TRUE(prefs->save());
        // Closes the first store before the second opens. The missing second copy then shows that
        // the replacement file is itself accepted as valid.
        prefs.reset();
        prefs = openStore();
        EXPECT_EQ(prefs->getString("key0"), "fresh");
        EXPECT_FALSE(fs::exists(m_path + ".corrupt-2"));
    }
}

TEST_F(PrefsTest, MovingAsideNeverOverwritesAnEarlierCopy) {
    const std::string garbage(200, 'g');
    // With number 1 taken, the garbage has to go to number 2 and both files keep their bytes.
    writeFile(m_path + ".corrupt-1", "first");
    writeFile(m_path, garbage);
    auto prefs = openStore();
    EXPECT_EQ(readFile(m_path + ".corrupt-1"), "first");
    EXPECT_EQ(readFile(m_path + ".corrupt-2"), garbage);
    EXPECT_TRUE(engine::log::contains(m_path + ".corrupt-2"));
}

// An empty file and an SQLite file with no schema yet (a store cut short at
// its creation) hold nothing to keep, so the store starts in them; the empty
// file says so in the log.
TEST_F(PrefsTest, EmptyFilesAreKeptInPlace) {
    const std::vector<std::tuple<const char*, std::string, bool>> cases{
        {"empty file", "", true},
        {"database without a schema", "PRAGMA user_version = 1;", false},
    };
    for (const auto& [name, sql, logged] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        engine::log::clear();
        if (sql.empty()) {
            writeFile(m_path, "");
        } else {
            rawExec(m_path, sql);
        }
        {
            auto prefs = openStore();
            ASSERT_NE(prefs, nullptr);
            prefs->setInt("a", 1);
            ASSERT_TRUE(prefs->save());
        }
        EXPECT_EQ(linesContaining(m_path + " was an empty file"), logged ? 1u : 0u);
        EXPECT_FALSE(fs::exists(m_path + ".corrupt-1"));
        // The scope above has closed the store, so this reads what was saved into the file kept in
        // place.
        EXPECT_EQ(openStore()->getInt("a"), 1);
    }
}

TEST_F(PrefsTest, DeleteAllThenSaveKeepsOnlyLaterWrites) {
    {
        auto prefs = openStore();
        prefs->setInt("a", 1);
        prefs->setString("b", "two");
        ASSERT_TRUE(prefs->save());
        // The clearing and the later write go out in one save, and their order counts: c was set
        // afterwards and must survive.
        prefs->deleteAll();
        EXPECT_FALSE(prefs->has("a"));
        EXPECT_TRUE(prefs->dirty());
        prefs->setInt("c", 3);
        ASSERT_TRUE(prefs->save());
        EXPECT_FALSE(prefs->dirty());
    }
    auto prefs = openStore();
    EXPECT_FALSE(prefs->has("a"));
    EXPECT_FALSE(prefs->has("b"));
    EXPECT_EQ(prefs->getInt("c"), 3);
}

// A save that fails halfway leaves the file as it was and the writes pending,
// so a later save can still apply them.
TEST_F(PrefsTest, FailedSaveRollsBackAndKeepsWritesPending) {
    auto prefs = openStore();
    prefs->setInt("a", 1);
    ASSERT_TRUE(prefs->save());
    // The trigger refuses only the key b, so the save fails on its insert while the clearing of a
    // belongs to the same save and must be undone with it.
    rawExec(m_path,
            "CREATE TRIGGER block BEFORE INSERT ON prefs WHEN NEW.key = 'b' "
            "BEGIN SELECT RAISE(ABORT, 'blocked'); END;");

    prefs->deleteAll();
    prefs->setInt("b", 2);
    EXPECT_FALSE(prefs->save());
    EXPECT_TRUE(prefs->dirty());
    EXPECT_EQ(linesContaining("blocked"), 1u);
    EXPECT_EQ(prefs->getInt("b"), 2);
    // A second store opened beside the first reads the file itself, where a is still 1, while the
    // first store goes on showing its pending writes.
    EXPECT_EQ(Prefs::open(m_path)->getInt("a"), 1);

    rawExec(m_path, "DROP TRIGGER block;");
    // Nothing is set again before this retry, so a vanishing and b arriving prove that the failed
    // save kept both changes.
    ASSERT_TRUE(prefs->save());
    EXPECT_FALSE(prefs->dirty());
    auto reopened = openStore();
    EXPECT_FALSE(reopened->has("a"));
    EXPECT_EQ(reopened->getInt("b"), 2);
}

// Sets a variable for the length of a scope, or removes it when the value is null, and puts the
// former state back at the end. Copying is disabled because each copy would restore the variable
// again. The name is kept as a pointer, so it must outlive the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name) {
        // Copied into a string at once, because changing the environment may invalidate the
        // pointer getenv returned. An unset variable leaves m_old empty, which the destructor
        // answers by unsetting it again.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(PrefsTest, DefaultPathComesFromDataDirThenXdgThenHome) {
    const std::string xdg = m_dir + "/xdg";
    const std::string home = m_dir + "/home";
    struct Case {
        std::string dataDir;
        std::optional<std::string> xdgValue;
        std::string expectedDir;
    };
    // A given directory wins even with XDG set and is used without the added subfolder. An unset,
    // empty or relative XDG value falls back to the home directory.
    const std::vector<Case> cases{
        {m_dir + "/given/nested", xdg, m_dir + "/given/nested"},
        {"", xdg, xdg + "/bottle-shooter"},
        {"", std::nullopt, home + "/.local/share/bottle-shooter"},
        {"", "", home + "/.local/share/bottle-shooter"},
        {"", "relative/dir", home + "/.local/share/bottle-shooter"},
    };
    // Stays in force for the whole loop, while the XDG variable is set and restored for each case.
    // Both point below the temporary directory, so the user's real folders are not touched.
    const EnvVar homeVar("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedDir + " from '" + c.dataDir + "'");
        const EnvVar xdgVar("XDG_DATA_HOME", c.xdgValue ? c.xdgValue->c_str() : nullptr);
        EXPECT_EQ(engine::defaultPrefsPath(c.dataDir), c.expectedDir + "/prefs.db");
        // Asking for the path also creates the directory, nested levels included. The last three
        // cases share one directory, so only the first of them shows that it gets created.
        EXPECT_TRUE(fs::is_directory(c.expectedDir));
    }
}

}  // namespace
