// The preference store's cost per call on a real file: a durable write (one WAL transaction) and a cached
// read, next to a raw sqlite3 INSERT OR REPLACE on the same kind of file with the same pragmas, the floor
// any SQLite-backed store stands on; and opening a store of 10 000 keys next to a bare SELECT of every row.
// Medians over repetitions; the aims are a write of 30 us or less and an open within 1.5x of the SELECT.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tavo/desktop/SqlitePreferenceStore.h"
#include "tavo/platform/Log.h"

namespace fs = std::filesystem;

namespace {

class CountingLog : public tavo::platform::Log {
  public:
    void write(tavo::platform::LogSeverity, std::string_view) override { ++lines; }
    int lines = 0;
};

// A fresh directory for one benchmark call, removed with its contents on destruction. The
// benchmarks declare it before the store or database they put in it, so in the store benchmarks
// the store is destroyed before its files are deleted.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "ringroll-bench-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer, and the path is taken only after it succeeds.
        if (!mkdtemp(pattern.data())) abort();
        m_path = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// Fails the run if the store has logged by the end of the loop, setup writes included, since
// logging inside the loop would be timed as part of the call.
void checkNoLogLines(benchmark::State& state, const CountingLog& log) {
    if (log.lines != 0) state.SkipWithError("the store wrote log lines");
}

void BM_PrefSetInt(benchmark::State& state) {
    TempDir dir;
    CountingLog log;
    tavo::platform::SqlitePreferenceStore store(dir.path() / "prefs.db", log);
    int32_t value = 0;
    for (auto _ : state) {
        if (!store.setInt("level.best_score", ++value)) state.SkipWithError("setInt failed");
    }
    checkNoLogLines(state, log);
}

void BM_PrefSetString(benchmark::State& state) {
    TempDir dir;
    CountingLog log;
    tavo::platform::SqlitePreferenceStore store(dir.path() / "prefs.db", log);
    std::string value = "player-0000";
    for (auto _ : state) {
        value.back() = static_cast<char>('0' + state.iterations() % 10);
        if (!store.setString("player.name", value)) state.SkipWithError("setString failed");
    }
    checkNoLogLines(state, log);
}

void BM_PrefGetInt(benchmark::State& state) {
    TempDir dir;
    CountingLog log;
    tavo::platform::SqlitePreferenceStore store(dir.path() / "prefs.db", log);
    for (int i = 0; i < 100; ++i) store.setInt("key." + std::to_string(i), i);
    for (auto _ : state) benchmark::DoNotOptimize(store.getInt("key.42", -1));
    checkNoLogLines(state, log);
}

void BM_PrefGetString(benchmark::State& state) {
    TempDir dir;
    CountingLog log;
    tavo::platform::SqlitePreferenceStore store(dir.path() / "prefs.db", log);
    for (int i = 0; i < 100; ++i) store.setString("key." + std::to_string(i), "value");
    for (auto _ : state) benchmark::DoNotOptimize(store.getString("key.42", std::nullopt));
    checkNoLogLines(state, log);
}

// The baseline: the same pragmas and a single prepared INSERT OR REPLACE, each its own transaction.
void BM_RawSqliteInsertOrReplace(benchmark::State& state) {
    TempDir dir;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    const fs::path file = dir.path() / "raw.db";
    // The chain stops at the first failing step, leaving ok false and insert null; the loop then
    // breaks before it touches the statement.
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                           nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "CREATE TABLE t (key TEXT PRIMARY KEY, value) WITHOUT ROWID", nullptr, nullptr,
                           nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t (key, value) VALUES (?1, ?2)", -1, &insert,
                                 nullptr) == SQLITE_OK;
    if (!ok) state.SkipWithError("could not set up the raw database");
    int64_t value = 0;
    for (auto _ : state) {
        if (!ok) break;
        // SQLITE_STATIC lets SQLite use the literal without copying it, which holds because a
        // literal outlives the statement; -1 means the length runs up to the terminating zero.
        sqlite3_bind_text(insert, 1, "level.best_score", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, ++value);
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
        // A statement that has been stepped must be reset before it is bound again, or the next
        // bind fails with SQLITE_MISUSE.
        sqlite3_reset(insert);
    }
    // The statement goes first because sqlite3_close refuses a connection that still has one. Both
    // calls accept null, so a failed setup takes the same path.
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// A store of `keys` keys as the game leaves it: every other value an integer, the others short strings.
void writeStore(const fs::path& file, int keys) {
    CountingLog log;
    tavo::platform::SqlitePreferenceStore store(file, log);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(keys) +
                             ") INSERT OR REPLACE INTO preferences (key, value) SELECT "
                             "printf('level.%05d.best', i), CASE WHEN i % "
                             "2 = 0 THEN i ELSE printf('player-%d-%s', i, hex(randomblob(16))) END FROM n";
    ok = ok && sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok) abort();
}

// Opening a store of 10 000 keys (every row read and kept, so a damaged page shows at open) and answering
// one key, as `tavo prefs get` does.
void BM_PrefOpen10000Keys(benchmark::State& state) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    writeStore(file, 10000);
    CountingLog log;
    for (auto _ : state) {
        tavo::platform::SqlitePreferenceStore store(file, log, 2000, tavo::platform::StoreAccess::Inspect);
        benchmark::DoNotOptimize(store.find("level.05000.best"));
    }
    checkNoLogLines(state, log);
}

// The game's open of the same store: every row read into the in-memory copy its reads come from.
void BM_PrefOpenToWrite10000Keys(benchmark::State& state) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    writeStore(file, 10000);
    CountingLog log;
    for (auto _ : state) {
        tavo::platform::SqlitePreferenceStore store(file, log);
        benchmark::DoNotOptimize(store.getInt("level.05000.best", -1));
    }
    checkNoLogLines(state, log);
}

// The baseline: a bare connection on the same file stepping SELECT key, value over every row and reading
// both columns, as the sqlite3 shell does for a SELECT of every row.
void BM_RawSqliteSelectAll10000Keys(benchmark::State& state) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    writeStore(file, 10000);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_stmt* select = nullptr;
        bool ok =
            sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
                SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT key, value FROM preferences", -1, &select, nullptr) == SQLITE_OK;
        size_t bytes = 0;
        while (ok && sqlite3_step(select) == SQLITE_ROW) {
            bytes += static_cast<size_t>(sqlite3_column_bytes(select, 0));
            if (sqlite3_column_type(select, 1) == SQLITE_TEXT) {
                benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
                bytes += static_cast<size_t>(sqlite3_column_bytes(select, 1));
            } else {
                bytes += static_cast<size_t>(sqlite3_column_int64(select, 1) & 1);
            }
        }
        benchmark::DoNotOptimize(bytes);
        sqlite3_finalize(select);
        sqlite3_close(db);
        if (!ok) state.SkipWithError("could not read the raw database");
    }
}

void medians(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PrefSetInt)->Apply(medians);
BENCHMARK(BM_PrefSetString)->Apply(medians);
BENCHMARK(BM_RawSqliteInsertOrReplace)->Apply(medians);
BENCHMARK(BM_PrefGetInt)->Apply(medians);
BENCHMARK(BM_PrefGetString)->Apply(medians);
BENCHMARK(BM_PrefOpen10000Keys)->Apply(medians);
BENCHMARK(BM_PrefOpenToWrite10000Keys)->Apply(medians);
BENCHMARK(BM_RawSqliteSelectAll10000Keys)->Apply(medians);

}  // namespace

BENCHMARK_MAIN();
