#pragma once
// One SQLite connection as the stores use it: a small RAII wrapper over the sqlite3 C API, internal to
// the preference store and the event store.
//
// Opening never fails and never throws:
// - the file is opened (and created, with its folder) in WAL journal mode with synchronous=NORMAL, and a
//   busy timeout so that a second process holding a lock makes us wait instead of failing;
// - opening does not walk the file: a damaged page shows when a statement meets it, and the owner then
//   calls `recover` with the statement's code (the preference store reads every row at open, so its file
//   is checked there; the event store is checked when an append or a listing fails);
// - a file (or its -wal or -shm companion) that is there but is not a regular file (a folder, a FIFO, a
//   device, a link to one or a link to nothing) is not touched: the connection is in memory, with an error
//   line;
// - a file that can be read but not written (a read-only file or folder) is opened read-only, with an error
//   line: its values are read and every write fails;
// - a file that turns out to be corrupt or not a database is renamed aside, untouched, as
//   "<file>.corrupt-<YYYYmmdd-HHMMSS>" (its -wal, -shm and -journal files follow it, as "<aside>-wal" and so
//   on, so SQLite can still open the aside copy for inspection), with an error line, and a fresh database is
//   started in its place;
// - when no file can be used at all (unwritable folder, a path under a regular file ...) the connection is an
//   in-memory database for this run, with an error line.
// Opened to inspect (`StoreAccess::Inspect`, for a command that only reads), the file is never created,
// written or moved aside: it is opened read-only (mode ReadOnly); a file that is absent or empty reads as an
// empty database (in memory, still mode ReadOnly); a damaged one is reported by the statements that meet the
// damage and stays as it is, and one that is not a database at all leaves the connection in memory, with an
// error line.
// Values only ever reach SQL as bound parameters of prepared statements.
//
// Main thread only; no lock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "tavo/desktop/StoreAccess.h"
#include "tavo/platform/Log.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tavo::platform {

class SqliteDatabase {
  public:
    // `schemaSql` is run at every open (so it should be "CREATE ... IF NOT EXISTS"); it is part of the check
    // that the file is a usable database. It is not run on a file opened to inspect.
    SqliteDatabase(std::filesystem::path path, Log& log, int busyTimeoutMs, std::string schemaSql,
                   StoreAccess access = StoreAccess::ReadWrite);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // The statement `sql`, prepared once and kept; the returned handle resets it and clears its bindings
    // when it goes out of scope. Only one handle per statement text may be alive at a time.
    class Statement;
    Statement statement(const char* sql);

    // True when the connection is the in-memory fallback rather than the file.
    bool inMemory() const { return m_mode == Mode::Memory; }
    enum class Mode { File, ReadOnly, Memory };
    Mode mode() const { return m_mode; }
    // Why the connection is read-only or in memory, for a user; empty when it is the file.
    const std::string& modeReason() const { return m_modeReason; }
    // True when the file was opened to inspect: nothing is ever written to it or moved.
    bool inspecting() const { return m_access == StoreAccess::Inspect; }

    // After a statement answered `code`: when the code says the file is damaged, the file is moved aside
    // (with an error line) and a fresh one opened; answers true when that happened and the fresh file (or,
    // failing that, the in-memory fallback) is ready. Statement handles must all be gone. Never on a file
    // opened read-only or to inspect: they answer false and stay as they are.
    bool recover(int code);
    const std::filesystem::path& path() const { return m_path; }
    // The message of the connection's last error.
    std::string errorMessage() const;

    // True for the result codes that mean the file is damaged or is not a database.
    static bool isCorruptionCode(int code);

  private:
    // Busy: another connection held a lock that SQLite does not wait for (a WAL being set up or recovered).
    enum class OpenResult { Ok, Corrupt, Unusable, Busy };
    void open();
    void openToInspect();
    OpenResult openFile(std::string& detail);
    bool openReadOnly(std::string& detail);
    void openInMemory();
    void close();
    bool moveAside(const std::string& detail);
    int queryText(const char* sql, std::string& out);

    std::filesystem::path m_path;
    Log& m_log;
    int m_busyTimeoutMs;
    std::string m_schemaSql;
    StoreAccess m_access;
    sqlite3* m_db = nullptr;
    Mode m_mode = Mode::File;
    std::string m_modeReason;
    std::map<std::string, sqlite3_stmt*, std::less<>> m_statements;
};

// A prepared statement in use. Binding indexes start at 1, columns at 0, as in the C API.
class SqliteDatabase::Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Bind text, as TEXT (an empty view binds the empty string, never NULL), or an integer. The bytes are not
    // copied: they must stay alive until the handle is gone.
    void bind(int index, std::string_view text);
    void bind(int index, int64_t value);

    // SQLITE_ROW, SQLITE_DONE or an error code (a failed bind or prepare answers its own code).
    int step();

    int columnCount() const;
    int columnType(int column) const;
    int64_t columnInt(int column) const;
    std::string columnText(int column) const;
    // The column's bytes as text, valid until the next step or the handle's end: no copy.
    std::string_view columnView(int column) const;

  private:
    friend class SqliteDatabase;
    Statement(sqlite3_stmt* stmt, int error) : m_stmt(stmt), m_error(error) {}
    sqlite3_stmt* m_stmt;
    int m_error;
};

}  // namespace tavo::platform
