// The preference store's cost per call on a real file: a durable write (one WAL transaction) and a cached
// read, next to a raw sqlite3 INSERT OR REPLACE on the same kind of file with the same pragmas, the floor
// any SQLite-backed store stands on. Medians over repetitions; the aim is a write of 30 us or less.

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

// Counts lines of whatever severity and drops their text, so a benchmark can tell afterwards
// whether the store logged.
class CountingLog : public platform::Log {
  public:
    void write(platform::LogSeverity, std::string_view) override { ++lines; }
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
    platform::SqlitePreferenceStore store(dir.path() / "prefs.db", log);
    int32_t value = 0;
    for (auto _ : state) {
        // Counting up from 1 means no pass repeats the number already stored under the key.
        if (!store.setInt("level.best_score", ++value)) state.SkipWithError("setInt failed");
    }
    checkNoLogLines(state, log);
}

void BM_PrefSetString(benchmark::State& state) {
    TempDir dir;
    CountingLog log;
    platform::SqlitePreferenceStore store(dir.path() / "prefs.db", log);
    // Eleven characters; the loop assigns only the last one, so the length written stays the same.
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
    platform::SqlitePreferenceStore store(dir.path() / "prefs.db", log);
    // The hundred keys are written before the loop, outside the timing, so the lookup of key.42
    // picks one entry among many.
    for (int i = 0; i < 100; ++i) store.setInt("key." + std::to_string(i), i);
    for (auto _ : state) benchmark::DoNotOptimize(store.getInt("key.42", -1));
    checkNoLogLines(state, log);
}

void BM_PrefGetString(benchmark::State& state) {
    TempDir dir;
    CountingLog log;
    platform::SqlitePreferenceStore store(dir.path() / "prefs.db", log);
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

void medians(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PrefSetInt)->Apply(medians);
BENCHMARK(BM_PrefSetString)->Apply(medians);
BENCHMARK(BM_RawSqliteInsertOrReplace)->Apply(medians);
BENCHMARK(BM_PrefGetInt)->Apply(medians);
BENCHMARK(BM_PrefGetString)->Apply(medians);

}  // namespace

BENCHMARK_MAIN();
