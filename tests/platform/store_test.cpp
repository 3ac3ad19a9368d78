// The SQLite preference store on real files: typed values, durability across a killed process, damaged
// files, a second process holding the write lock, a location that cannot be written or only read, and
// processes updating one counter at once.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/DamagedFiles.h"
#include "support/Fakes.h"
#include "tavo/desktop/SqlitePreferenceStore.h"
#include "tavo/platform/Log.h"

namespace fs = std::filesystem;
using tavo::platform::LogSeverity;
using tavo::platform::PreferenceValue;
using tavo::platform::SqlitePreferenceStore;
using ::testing::HasSubstr;

namespace {

using testsupport::CapturingLog;
using testsupport::TempDir;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files in `dir` named as a moved-aside copy of `base`: "<base>.corrupt-YYYYmmdd-HHMMSS".
std::vector<fs::path> asideCopies(const fs::path& dir, const std::string& base) {
    const std::string prefix = base + ".corrupt-";
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 15 || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool shaped = true;
        for (size_t i = prefix.size(); i < name.size(); ++i) {
            const bool dash = i == prefix.size() + 8;
            if (dash ? name[i] != '-' : !std::isdigit(static_cast<unsigned char>(name[i]))) shaped = false;
        }
        if (shaped) found.push_back(entry.path());
    }
    return found;
}

// Forks a child that runs `body(signalFd)`; `body` writes 'y' to the fd once its writes have returned (or 'n'
// when one failed) and then keeps working until it is killed. Answers the byte the child sent; the child has
// been killed with SIGKILL by then.
template <class Body>
char runChildThenKill(Body body) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        for (;;) pause();
    }
    close(fds[1]);
    char byte = 0;
    const bool got = read(fds[0], &byte, 1) == 1;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own";
    return got ? byte : 0;
}

// A second process holding the store's write lock: a raw connection inside BEGIN IMMEDIATE, which has
// written `key` = 'from-holder'. It commits after `holdMs`, or earlier when released. Start it while this
// process has no connection to the file open: SQLite connections must not be carried across fork().
class WriteLockHolder {
  public:
    WriteLockHolder(const fs::path& file, std::string key, int holdMs) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_release) != 0) std::abort();
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(m_release[1]);
            _exit(holdLock(file, key, holdMs, ready[1], m_release[0]));
        }
        close(ready[1]);
        close(m_release[0]);
        char byte = 0;
        m_holding = read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
    }
    ~WriteLockHolder() { finish(); }
    bool holding() const { return m_holding; }
    // Lets the holder commit and answers its exit code (0 when it committed).
    int finish() {
        if (m_pid <= 0) return m_exitCode;
        close(m_release[1]);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
        return m_exitCode;
    }

  private:
    static int holdLock(const fs::path& file, const std::string& key, int holdMs, int readyFd,
                        int releaseFd) {
        sqlite3* db = nullptr;
        sqlite3_stmt* insert = nullptr;
        const bool locked =
            sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO preferences VALUES (?1, 'from-holder')", -1,
                               &insert, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_finalize(insert);
        const char byte = locked ? 'y' : 'n';
        if (write(readyFd, &byte, 1) != 1 || !locked) return 1;
        pollfd released{releaseFd, POLLIN, 0};
        poll(&released, 1, holdMs);
        const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return committed ? 0 : 2;
    }

    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    bool m_holding = false;
    int m_exitCode = 99;
};

// Checks every entry of `expected` through both typed reads and entries().
void expectContents(SqlitePreferenceStore& store, const std::map<std::string, PreferenceValue>& expected) {
    std::vector<tavo::platform::PreferenceEntry> wanted;
    for (const auto& [key, value] : expected) {
        wanted.push_back({key, value});
        if (const auto* text = std::get_if<std::string>(&value)) {
            EXPECT_EQ(store.getString(key, std::nullopt), *text) << key;
            EXPECT_EQ(store.getInt(key, -77), -77) << "a string is not read as an integer: " << key;
        } else {
            EXPECT_EQ(store.getInt(key, -77), std::get<int32_t>(value)) << key;
            EXPECT_EQ(store.getString(key, "dflt"), "dflt") << "an integer is not read as a string: " << key;
        }
    }
    const auto entries = store.entries();
    ASSERT_EQ(entries.size(), wanted.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].key, wanted[i].key) << "entry " << i;
        EXPECT_EQ(entries[i].value, wanted[i].value) << "entry " << i;
    }
    EXPECT_EQ(store.getString("absent", std::nullopt), std::nullopt);
    EXPECT_EQ(store.getString("absent", "dflt"), "dflt");
    EXPECT_EQ(store.getInt("absent", 12), 12);
}

TEST(SqlitePreferenceStore, ValuesKeepTheirTypeAndSurviveReopen) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    const std::map<std::string, PreferenceValue> values = {
        {"digits", std::string("5")},
        {"five", int32_t{5}},
        {"empty", std::string()},
        {"", std::string("empty key")},
        {"min", INT32_MIN},
        {"max", INT32_MAX},
        {"zero", int32_t{0}},
        {"ключ 🔑", std::string("значение ✓")},
        {"nul", std::string("a\0b", 3)},
        {"not utf-8", std::string("\xff\xfe\x80")},
        {"long", std::string(1 << 20, 'x')},
        {"quote'); DROP TABLE preferences; --", std::string("'\"")},
    };
    CapturingLog log;
    {
        SqlitePreferenceStore store(file, log);
        for (const auto& [key, value] : values) {
            if (const auto* text = std::get_if<std::string>(&value)) {
                ASSERT_TRUE(store.setString(key, *text)) << key;
            } else {
                ASSERT_TRUE(store.setInt(key, std::get<int32_t>(value))) << key;
            }
        }
        // A view without data is still the empty string, as a value and as a key.
        ASSERT_TRUE(store.setString("empty", std::string_view()));
        ASSERT_TRUE(store.setString(std::string_view(), "empty key"));
        expectContents(store, values);
    }
    SqlitePreferenceStore reopened(file, log);
    expectContents(reopened, values);
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
    EXPECT_THAT(log.texts(), ::testing::IsEmpty());
}

TEST(SqlitePreferenceStore, SetReplacesValueAndTypeAndRemoveDeletesAcrossReopen) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    CapturingLog log;
    {
        SqlitePreferenceStore store(file, log);
        ASSERT_TRUE(store.setString("a", "text"));
        ASSERT_TRUE(store.setInt("b", 1));
        ASSERT_TRUE(store.setString("c", "gone soon"));
        ASSERT_TRUE(store.setInt("a", 7));
        ASSERT_TRUE(store.setString("b", "now text"));
        ASSERT_TRUE(store.remove("c"));
        ASSERT_TRUE(store.remove("never there"));
        expectContents(store, {{"a", int32_t{7}}, {"b", std::string("now text")}});
    }
    SqlitePreferenceStore reopened(file, log);
    expectContents(reopened, {{"a", int32_t{7}}, {"b", std::string("now text")}});
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
}

TEST(SqlitePreferenceStore, ValueSetBeforeSigkillSurvives) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    const char sent = runChildThenKill([&](int signalFd) {
        CapturingLog childLog;
        SqlitePreferenceStore store(file, childLog);
        const bool kept = store.setInt("score", 4200) && store.setString("name", "kept");
        const char byte = kept ? 'y' : 'n';
        if (write(signalFd, &byte, 1) != 1) _exit(1);
        // Still writing when the kill arrives: the file must stay consistent.
        for (int32_t i = 0;; ++i) store.setInt("counter", i);
    });
    ASSERT_EQ(sent, 'y');

    CapturingLog log;
    SqlitePreferenceStore reopened(file, log);
    EXPECT_EQ(reopened.getInt("score", 0), 4200);
    EXPECT_EQ(reopened.getString("name", std::nullopt), "kept");
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
    EXPECT_TRUE(asideCopies(dir.path(), "prefs.db").empty());
}

struct DamagedFileCase {
    const char* name;
    // Leaves a damaged store at the path; answers the bytes it left there.
    std::string (*make)(const fs::path& file);
    bool withWal;
    // The line naming what was lost, after the one saying the file was moved aside; null: no such line (a
    // file that is no database at all has no rows to speak of).
    const char* lostLine;
};
void PrintTo(const DamagedFileCase& c, std::ostream* os) {
    *os << c.name;
}

std::string garbage(const fs::path& file) {
    std::string bytes;
    for (int i = 0; i < 8192; ++i) bytes.push_back(static_cast<char>((i * 7919 + 13) % 251));
    writeFile(file, bytes);
    return bytes;
}

std::string shortText(const fs::path& file) {
    writeFile(file, "this is not a database\n");
    return readFile(file);
}

// A real store whose header is intact but whose table pages were overwritten.
std::string damagedPages(const fs::path& file) {
    {
        CapturingLog log;
        SqlitePreferenceStore store(file, log);
        for (int i = 0; i < 200; ++i) store.setString("key" + std::to_string(i), std::string(100, 'v'));
    }
    std::string bytes = readFile(file);
    if (bytes.size() < 4 * 4096) std::abort();
    for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i & 0x3f));
    writeFile(file, bytes);
    return bytes;
}

class DamagedFile : public ::testing::TestWithParam<DamagedFileCase> {};

TEST_P(DamagedFile, IsMovedAsideWithAnErrorLineAndAFreshStoreWorks) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    const std::string bytes = GetParam().make(file);
    const std::string walBytes = "a stale write-ahead log that must not be replayed";
    if (GetParam().withWal) writeFile(fs::path(file.string() + "-wal"), walBytes);

    CapturingLog log;
    {
        SqlitePreferenceStore store(file, log);
        EXPECT_THAT(store.entries(), ::testing::IsEmpty());
        ASSERT_TRUE(store.setInt("fresh", 1));
    }
    const auto aside = asideCopies(dir.path(), "prefs.db");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), bytes);
    if (GetParam().withWal) {
        EXPECT_EQ(readFile(aside[0].string() + "-wal"), walBytes);
    }
    const size_t lines = GetParam().lostLine ? 2 : 1;
    ASSERT_EQ(log.errors().size(), lines);
    EXPECT_THAT(log.errors()[0], HasSubstr(file.string()));
    EXPECT_THAT(log.errors()[0], HasSubstr(aside[0].string()));
    if (GetParam().lostLine) {
        EXPECT_THAT(log.errors()[1], HasSubstr(GetParam().lostLine));
    }

    SqlitePreferenceStore reopened(file, log);
    EXPECT_EQ(reopened.getInt("fresh", 0), 1);
    EXPECT_EQ(log.errors().size(), lines) << "the fresh file is not corrupt";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile,
                         ::testing::Values(DamagedFileCase{"garbage", garbage, true, nullptr},
                                           DamagedFileCase{"shortText", shortText, false, nullptr},
                                           DamagedFileCase{"damagedPages", damagedPages, false,
                                                           "every preference could not be read"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A store of 300 keys with one page zeroed or garbled: the rows on that page are lost, every other row
// still reads. "Level" and "appruncount" sort before the damaged page, as in a player's store.
struct PageDamageCase {
    const char* name;
    testsupport::PageDamage damage;
};
void PrintTo(const PageDamageCase& c, std::ostream* os) {
    *os << c.name;
}

class OnePagePrefsDamaged : public ::testing::TestWithParam<PageDamageCase> {
  protected:
    TempDir dir;
    fs::path file = dir.path() / "prefs.db";
    std::map<std::string, PreferenceValue> written;

    // Writes the store and damages a leaf page in its middle; answers the file's bytes after the damage.
    std::string makeDamagedStore() {
        {
            CapturingLog log;
            SqlitePreferenceStore store(file, log);
            written["Level"] = int32_t{17};
            written["appruncount"] = int32_t{42};
            for (int i = 0; i < 300; ++i) {
                char key[16];
                std::snprintf(key, sizeof key, "key%03d", i);
                written[key] = std::string(100, static_cast<char>('a' + i % 26));
            }
            for (const auto& [key, value] : written) {
                if (const auto* text = std::get_if<std::string>(&value)) {
                    if (!store.setString(key, *text)) std::abort();
                } else if (!store.setInt(key, std::get<int32_t>(value))) {
                    std::abort();
                }
            }
        }
        // Page 1 is the schema, page 2 the table's root; the leaves follow.
        const size_t pages = testsupport::sqlitePageCount(file);
        if (pages < 6) std::abort();
        testsupport::damagePage(file, pages / 2 + 1, GetParam().damage);
        return readFile(file);
    }

    // Every value read is the one written; the keys missing are one run of neighbours, named by `line`.
    void expectOneLostRun(SqlitePreferenceStore& store, const std::string& line) {
        std::vector<std::string> missing;
        for (const auto& [key, value] : written) {
            const auto found = store.find(key);
            if (!found) {
                missing.push_back(key);
                continue;
            }
            EXPECT_EQ(*found, value) << key;
        }
        ASSERT_FALSE(missing.empty()) << "the damaged page held rows";
        EXPECT_LT(missing.size(), 60u) << "only the damaged page's rows are lost";
        EXPECT_EQ(store.getInt("Level", 0), 17);
        EXPECT_EQ(store.getInt("appruncount", 0), 42);
        const auto first = written.find(missing.front());
        const auto last = written.find(missing.back());
        EXPECT_EQ(static_cast<size_t>(std::distance(first, last)) + 1, missing.size()) << "one run of keys";
        EXPECT_THAT(line, HasSubstr("after '" + std::prev(first)->first + "' and before '" +
                                    std::next(last)->first + "'"));
        EXPECT_EQ(store.entries().size(), written.size() - missing.size());
    }
};

TEST_P(OnePagePrefsDamaged, RowsThatStillReadAreCopiedToTheFreshStore) {
    makeDamagedStore();
    CapturingLog log;
    {
        SqlitePreferenceStore store(file, log);
        ASSERT_EQ(log.errors().size(), 2u);
        EXPECT_THAT(log.errors()[0], HasSubstr("moved it aside"));
        EXPECT_THAT(log.errors()[1], HasSubstr("could not be read from the damaged file and are lost"));
        EXPECT_THAT(log.errors()[1], HasSubstr("copied to the fresh store"));
        expectOneLostRun(store, log.errors()[1]);
        EXPECT_EQ(store.mode(), tavo::platform::StoreMode::File);
    }
    EXPECT_EQ(asideCopies(dir.path(), "prefs.db").size(), 1u);
    // The fresh file holds them: a second start reads them with no error.
    CapturingLog again;
    SqlitePreferenceStore reopened(file, again);
    EXPECT_THAT(again.errors(), ::testing::IsEmpty());
    expectOneLostRun(reopened, log.errors()[1]);
}

TEST_P(OnePagePrefsDamaged, OpenedToInspectItIsReadAsFarAsItReadsAndLeftAsItIs) {
    const std::string bytes = makeDamagedStore();
    CapturingLog log;
    SqlitePreferenceStore store(file, log, 2000, tavo::platform::StoreAccess::Inspect);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_THAT(log.errors()[0], HasSubstr("left as it is"));
    expectOneLostRun(store, log.errors()[0]);
    EXPECT_EQ(store.mode(), tavo::platform::StoreMode::ReadOnly);
    EXPECT_FALSE(store.setInt("Level", 18));
    EXPECT_TRUE(asideCopies(dir.path(), "prefs.db").empty());
    EXPECT_EQ(readFile(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnePagePrefsDamaged,
                         ::testing::Values(PageDamageCase{"zeroed", testsupport::PageDamage::Zeroed},
                                           PageDamageCase{"garbled", testsupport::PageDamage::Garbled}),
                         [](const auto& info) { return std::string(info.param.name); });

// Opened to inspect, a store that is not there is read as empty and is not made.
TEST(SqlitePreferenceStore, OpenedToInspectAMissingStoreIsEmptyAndNotCreated) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    CapturingLog log;
    SqlitePreferenceStore store(file, log, 2000, tavo::platform::StoreAccess::Inspect);
    EXPECT_THAT(store.entries(), ::testing::IsEmpty());
    EXPECT_EQ(store.find("Level"), std::nullopt);
    EXPECT_EQ(store.mode(), tavo::platform::StoreMode::ReadOnly);
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SqlitePreferenceStore, EmptyFileIsAFreshStoreNotACorruptOne) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    writeFile(file, "");
    CapturingLog log;
    {
        SqlitePreferenceStore store(file, log);
        ASSERT_TRUE(store.setString("k", "v"));
    }
    SqlitePreferenceStore reopened(file, log);
    EXPECT_EQ(reopened.getString("k", std::nullopt), "v");
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
    EXPECT_TRUE(asideCopies(dir.path(), "prefs.db").empty());
}

TEST(SqlitePreferenceStore, WriteWaitsForAnotherProcessHoldingTheLock) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    CapturingLog log;
    { SqlitePreferenceStore(file, log).setString("k", "before"); }

    WriteLockHolder holder(file, "k", 200);
    ASSERT_TRUE(holder.holding());
    {
        SqlitePreferenceStore store(file, log);
        EXPECT_EQ(store.getString("k", std::nullopt), "before") << "the holder has not committed yet";
        EXPECT_TRUE(store.setString("k", "from-store"));
        EXPECT_EQ(store.getString("k", std::nullopt), "from-store");
    }
    EXPECT_EQ(holder.finish(), 0);
    // The store wrote after the holder committed, so its value is the one kept.
    SqlitePreferenceStore reopened(file, log);
    EXPECT_EQ(reopened.getString("k", std::nullopt), "from-store");
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
}

TEST(SqlitePreferenceStore, WriteThatTimesOutAnswersFalseAndKeepsTheOldValue) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    CapturingLog log;
    { SqlitePreferenceStore(file, log).setInt("k", 1); }

    WriteLockHolder holder(file, "other", 60'000);
    ASSERT_TRUE(holder.holding());
    SqlitePreferenceStore store(file, log, /*busyTimeoutMs=*/20);
    EXPECT_EQ(store.getInt("k", 0), 1);
    EXPECT_FALSE(store.setInt("k", 2));
    EXPECT_FALSE(store.setString("k", "two"));
    EXPECT_FALSE(store.setInt("new", 3));
    EXPECT_FALSE(store.remove("k"));
    EXPECT_EQ(store.getInt("k", 0), 1);
    EXPECT_EQ(store.getInt("new", 0), 0);
    ASSERT_EQ(log.errors().size(), 4u);
    EXPECT_THAT(log.errors()[0], HasSubstr(file.string()));
    EXPECT_THAT(log.errors()[0], HasSubstr("'k'"));
    EXPECT_EQ(holder.finish(), 0);

    EXPECT_TRUE(store.setInt("k", 5));
    SqlitePreferenceStore reopened(file, log);
    expectContents(reopened, {{"k", int32_t{5}}, {"other", std::string("from-holder")}});
}

struct UnusableLocationCase {
    const char* name;
    // Prepares the directory; answers a store path in it that no file can be opened at.
    fs::path (*make)(const fs::path& dir);
    // Empty when the path was left as it should be, else what went wrong.
    std::string (*after)(const fs::path& dir);
};
void PrintTo(const UnusableLocationCase& c, std::ostream* os) {
    *os << c.name;
}

class UnusableLocation : public ::testing::TestWithParam<UnusableLocationCase> {};

TEST_P(UnusableLocation, FallsBackToMemoryForTheRunButAnswersEveryWriteAsNotKept) {
    TempDir dir;
    const fs::path file = GetParam().make(dir.path());
    CapturingLog log;
    SqlitePreferenceStore store(file, log);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_THAT(log.errors()[0], HasSubstr(file.string()));
    EXPECT_THAT(log.errors()[0], HasSubstr("in memory"));
    EXPECT_EQ(store.mode(), tavo::platform::StoreMode::Memory);
    EXPECT_THAT(store.modeReason(), HasSubstr(file.string()));
    // The run goes on with its values, but no write claims to have been kept.
    EXPECT_FALSE(store.setInt("k", 3));
    EXPECT_FALSE(store.setString("s", "v"));
    EXPECT_EQ(store.updateInt("n", -1, [](int32_t v) { return v + 2; }), std::nullopt);
    expectContents(store, {{"k", int32_t{3}}, {"n", int32_t{1}}, {"s", std::string("v")}});
    EXPECT_EQ(log.errors().size(), 1u) << "memory mode is said once, at open";

    SqlitePreferenceStore second(file, log);
    EXPECT_EQ(second.getInt("k", 0), 0) << "values were kept in memory only";
    EXPECT_EQ(GetParam().after(dir.path()), "") << "the path was left as it was";
}

// What is at the store's path after the test: empty when the case has nothing to check.
std::string untouched(const fs::path&) {
    return "";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableLocation,
    ::testing::Values(
        UnusableLocationCase{"parentIsAFile",
                             [](const fs::path& dir) {
                                 writeFile(dir / "plain", "x");
                                 return dir / "plain" / "prefs.db";
                             },
                             untouched},
        UnusableLocationCase{"pathIsADirectory",
                             [](const fs::path& dir) {
                                 fs::create_directory(dir / "prefs.db");
                                 return dir / "prefs.db";
                             },
                             [](const fs::path& dir) -> std::string {
                                 return fs::is_empty(dir / "prefs.db") ? "" : "files were put in the folder";
                             }},
        UnusableLocationCase{"pathIsAFifo",
                             [](const fs::path& dir) {
                                 if (mkfifo((dir / "prefs.db").c_str(), 0600) != 0) std::abort();
                                 return dir / "prefs.db";
                             },
                             [](const fs::path& dir) -> std::string {
                                 return fs::is_fifo(dir / "prefs.db") ? "" : "the FIFO was replaced";
                             }},
        UnusableLocationCase{"linkToDevNull",
                             [](const fs::path& dir) {
                                 fs::create_symlink("/dev/null", dir / "prefs.db");
                                 return dir / "prefs.db";
                             },
                             untouched},
        UnusableLocationCase{"danglingLink",
                             [](const fs::path& dir) {
                                 fs::create_symlink(dir / "nowhere" / "prefs.db", dir / "prefs.db");
                                 return dir / "prefs.db";
                             },
                             [](const fs::path& dir) -> std::string {
                                 return fs::exists(dir / "nowhere") ? "the link's target was created" : "";
                             }},
        UnusableLocationCase{"walIsADirectory",
                             [](const fs::path& dir) {
                                 fs::create_directory(dir / "prefs.db-wal");
                                 return dir / "prefs.db";
                             },
                             untouched}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `body` in a child process that cannot write files it does not own (as an unprivileged user when
// the tests run as root, where permissions would not stop a write). Answers the child's exit code.
template <class Body>
int runUnprivileged(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

struct ReadOnlyCase {
    const char* name;
    // Takes away the right to write: the file's, or its folder's.
    void (*lock)(const fs::path& dir, const fs::path& file);
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadOnlyLocation : public ::testing::TestWithParam<ReadOnlyCase> {};

// A store that can be read but not written still gives its values (the game's "Level" and
// "appruncount"), and every write is refused with an error line instead of vanishing.
TEST_P(ReadOnlyLocation, ValuesAreReadAndEveryWriteIsRefusedWithAnErrorLine) {
    TempDir dir;
    // Characters a file: URI reads as an escape, a query and a fragment must reach the file as they are.
    const fs::path folder = dir.path() / "data%41?mode=rw#x";
    fs::create_directory(folder);
    const fs::path file = folder / "prefs.db";
    {
        CapturingLog log;
        SqlitePreferenceStore store(file, log);
        ASSERT_TRUE(store.setInt("Level", 7));
        ASSERT_TRUE(store.setInt("appruncount", 3));
    }
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    GetParam().lock(folder, file);

    const int code = runUnprivileged([&] {
        CapturingLog log;
        SqlitePreferenceStore store(file, log);
        if (store.mode() != tavo::platform::StoreMode::ReadOnly) return 1;
        if (store.getInt("Level", -1) != 7 || store.getInt("appruncount", -1) != 3) return 2;
        if (store.setInt("Level", 8) || store.remove("Level")) return 3;
        if (store.updateInt("appruncount", -1, [](int32_t v) { return v + 1; })) return 4;
        if (store.getInt("Level", -1) != 7 || store.getInt("appruncount", -1) != 3) return 5;
        // One line at open, one for each refused write.
        if (log.errors().size() != 4 || log.errors()[0].find("cannot be written") == std::string::npos)
            return 6;
        return 0;
    });
    EXPECT_EQ(code, 0) << "the step that failed, see the child's checks";
    CapturingLog log;
    SqlitePreferenceStore after(file, log);
    EXPECT_EQ(after.getInt("Level", -1), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyLocation,
    ::testing::Values(ReadOnlyCase{"readOnlyFile",
                                   [](const fs::path& folder, const fs::path& file) {
                                       fs::permissions(folder, fs::perms::all);
                                       fs::permissions(file, fs::perms::owner_read | fs::perms::group_read |
                                                                 fs::perms::others_read);
                                   }},
                      ReadOnlyCase{
                          "readOnlyFolder",
                          [](const fs::path& folder, const fs::path& file) {
                              fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read | fs::perms::others_read);
                              fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                                          fs::perms::group_read | fs::perms::group_exec |
                                                          fs::perms::others_read | fs::perms::others_exec);
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// Processes sharing one file each add to one counter: every increment is counted, none is lost to another
// process's read-modify-write, and no process sees the counter step back.
TEST(SqlitePreferenceStore, UpdateIntFromParallelProcessesLosesNoIncrement) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    {
        CapturingLog log;
        SqlitePreferenceStore(file, log).setInt("other", 1);
    }
    constexpr int kProcesses = 6;
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            int32_t last = 0;
            for (int i = 0; i < kEach; ++i) {
                CapturingLog log;
                SqlitePreferenceStore store(file, log, /*busyTimeoutMs=*/10'000);
                const auto next = store.updateInt("count", -1, [](int32_t v) { return (v < 0 ? 0 : v) + 1; });
                if (!next) _exit(1);
                if (*next <= last) _exit(2);
                last = *next;
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
    }
    CapturingLog log;
    SqlitePreferenceStore store(file, log);
    EXPECT_EQ(store.getInt("count", 0), kProcesses * kEach);
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
}

// The update reads the value in the file, not the copy loaded at open, and treats a string as absent.
TEST(SqlitePreferenceStore, UpdateIntReadsTheFileNotTheCopyLoadedAtOpen) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    CapturingLog log;
    SqlitePreferenceStore early(file, log);
    ASSERT_TRUE(early.setString("s", "text"));
    {
        SqlitePreferenceStore other(file, log);
        ASSERT_TRUE(other.setInt("count", 41));
    }
    EXPECT_EQ(early.updateInt("count", -1, [](int32_t v) { return v + 1; }), 42);
    EXPECT_EQ(early.getInt("count", 0), 42);
    EXPECT_EQ(early.updateInt("s", -1, [](int32_t v) { return v + 1; }), 0);
    SqlitePreferenceStore reopened(file, log);
    expectContents(reopened, {{"count", int32_t{42}}, {"s", int32_t{0}}});
}

}  // namespace
