#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>
#include <utility>

#include "tavo/platform/Text.h"

namespace tavo::platform {

namespace {

// "20240131-235959", local time: the suffix of a file moved aside.
std::string timestampNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += std::string(suffix);
    return result;
}

bool pathTaken(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// Why `path` (when it is there) cannot be a database file: a folder, FIFO, socket, device, or a link to
// one of them or to nothing. Empty when it is a regular file, a link to one, or absent.
std::string notAFile(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (own.type() == fs::file_type::not_found) return {};
    fs::file_type type = own.type();
    if (type == fs::file_type::symlink) {
        const fs::file_status target = fs::status(path, ec);
        if (target.type() == fs::file_type::not_found) return path.string() + " is a link to nothing";
        type = target.type();
    }
    switch (type) {
        case fs::file_type::regular:
            return {};
        case fs::file_type::directory:
            return path.string() + " is a folder";
        case fs::file_type::fifo:
            return path.string() + " is a FIFO";
        case fs::file_type::socket:
            return path.string() + " is a socket";
        case fs::file_type::character:
        case fs::file_type::block:
            return path.string() + " is a device";
        default:
            return path.string() + " is not a regular file";
    }
}

// "file:" URI of a path, for the immutable read-only open.
std::string fileUri(const std::filesystem::path& path) {
    std::string uri = "file:";
    for (char c : path.string()) {
        if (c == '%' || c == '?' || c == '#') {
            uri.push_back('%');
            text::appendHexByte(uri, static_cast<unsigned char>(c), true);
        } else {
            uri.push_back(c);
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

SqliteDatabase::SqliteDatabase(std::filesystem::path path, Log& log, int busyTimeoutMs, std::string schemaSql,
                               StoreAccess access)
    : m_path(std::move(path)),
      m_log(log),
      m_busyTimeoutMs(busyTimeoutMs),
      m_schemaSql(std::move(schemaSql)),
      m_access(access) {
    if (m_access == StoreAccess::Inspect) {
        openToInspect();
    } else {
        open();
    }
}

void SqliteDatabase::openToInspect() {
    std::string detail;
    for (const char* companion : {"", "-wal", "-shm"}) {
        detail = notAFile(withSuffix(m_path, companion));
        if (!detail.empty()) break;
    }
    std::error_code ec;
    if (detail.empty() && (!pathTaken(m_path) || std::filesystem::file_size(m_path, ec) == 0)) {
        // Nothing stored yet: an empty database of the same tables, and no file is made.
        m_mode = Mode::ReadOnly;
        m_modeReason = m_path.string() + " holds nothing yet";
        openInMemory();
        return;
    }
    if (detail.empty() && openReadOnly(detail)) {
        m_mode = Mode::ReadOnly;
        m_modeReason = m_path.string() + " is opened only to read";
        return;
    }
    close();
    m_mode = Mode::Memory;
    m_modeReason = m_path.string() + " cannot be read (" + detail + "); it was left as it is";
    m_log.write(LogSeverity::Error, m_modeReason);
    openInMemory();
}

void SqliteDatabase::open() {
    m_mode = Mode::File;
    m_modeReason.clear();
    std::string detail;
    for (const char* companion : {"", "-wal", "-shm"}) {
        detail = notAFile(withSuffix(m_path, companion));
        if (!detail.empty()) break;
    }
    OpenResult result = detail.empty() ? openFile(detail) : OpenResult::Unusable;
    // Another process opening the same new file at the same moment (two starts of the game, the tool
    // beside the game) can hold a lock that SQLite reports at once instead of waiting for: that is not a
    // file that cannot be written. Try again for as long as a busy write would wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_busyTimeoutMs);
    while (result == OpenResult::Busy && std::chrono::steady_clock::now() < until) {
        close();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        result = openFile(detail);
    }
    if (result == OpenResult::Corrupt) {
        // Leave the damaged files as they were found: no checkpoint into them, and the WAL is not deleted.
        if (m_db) sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        close();
        if (moveAside(detail)) {
            result = openFile(detail);
        } else {
            result = OpenResult::Unusable;
            detail = "it is not a usable database and could not be moved aside";
        }
    }
    if (result == OpenResult::Ok) return;
    close();
    // A file that is there and can be read still gives its values.
    std::string readDetail;
    if (pathTaken(m_path) && notAFile(m_path).empty() && openReadOnly(readDetail)) {
        m_mode = Mode::ReadOnly;
        m_modeReason = m_path.string() + " cannot be written (" + detail + ")";
        m_log.write(LogSeverity::Error, m_modeReason + "; reading its values, and no change will be kept");
        return;
    }
    close();
    m_mode = Mode::Memory;
    m_modeReason = m_path.string() + " cannot be used (" + detail + ")";
    m_log.write(LogSeverity::Error, m_modeReason + "; keeping the data in memory for this run");
    openInMemory();
}

SqliteDatabase::~SqliteDatabase() {
    close();
}

bool SqliteDatabase::isCorruptionCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool SqliteDatabase::recover(int code) {
    if (!isCorruptionCode(code) || m_mode != Mode::File) return false;
    const std::string detail = errorMessage();
    if (m_db) sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
    if (!moveAside(detail)) {
        m_mode = Mode::Memory;
        m_modeReason =
            m_path.string() + " cannot be used (it is damaged (" + detail + ") and could not be moved aside)";
        m_log.write(LogSeverity::Error, m_modeReason + "; keeping the data in memory for this run");
        openInMemory();
        return true;
    }
    open();
    return true;
}

SqliteDatabase::OpenResult SqliteDatabase::openFile(std::string& detail) {
    const auto fail = [&](int code) {
        detail = errorMessage();
        const int primary = code & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return OpenResult::Busy;
        return isCorruptionCode(code) ? OpenResult::Corrupt : OpenResult::Unusable;
    };

    if (m_path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(m_path.parent_path(), ec);  // a failure shows at open below
    }
    int rc = sqlite3_open_v2(m_path.c_str(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        detail = "the file is read-only";
        return OpenResult::Unusable;
    }

    // The first statements that read the file: a file that is not a database fails here.
    std::string mode;
#ifdef __EMSCRIPTEN__
    // The browser's SQLite is built without WAL (no shared memory there, one tab writes): the rollback
    // journal, whose commits the browser's file system sync picks up.
    rc = queryText("PRAGMA journal_mode=DELETE", mode);
    if (rc != SQLITE_OK) return fail(rc);
    if (mode != "delete") {
#else
    rc = queryText("PRAGMA journal_mode=WAL", mode);
    if (rc != SQLITE_OK) return fail(rc);
    if (mode != "wal") {
#endif
        m_log.write(LogSeverity::Warning,
                    m_path.string() + ": WAL journal unavailable, using journal mode " + mode);
    }
    rc = sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);

    rc = sqlite3_exec(m_db, m_schemaSql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    return OpenResult::Ok;
}

bool SqliteDatabase::openReadOnly(std::string& detail) {
    // A WAL file in a read-only folder may lack its -shm file, which a plain read-only open cannot create;
    // it is then read as an immutable snapshot.
    for (bool immutable : {false, true}) {
        close();
        const std::string name = immutable ? fileUri(m_path) : m_path.string();
        const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (immutable ? SQLITE_OPEN_URI : 0);
        int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(m_db, 1);
            sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
            std::string count;
            rc = queryText("SELECT count(*) FROM sqlite_schema", count);
            if (rc == SQLITE_OK) return true;
        }
        detail = errorMessage();
    }
    close();
    return false;
}

void SqliteDatabase::openInMemory() {
    if (sqlite3_open(":memory:", &m_db) == SQLITE_OK) {
        sqlite3_extended_result_codes(m_db, 1);
        if (sqlite3_exec(m_db, m_schemaSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return;
    }
    // Only an out-of-memory condition gets here; every statement will then answer an error.
    m_log.write(LogSeverity::Error,
                m_path.string() + ": cannot start an in-memory database (" + errorMessage() + ")");
}

void SqliteDatabase::close() {
    for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
    m_statements.clear();
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteDatabase::moveAside(const std::string& detail) {
    const std::string stamp = ".corrupt-" + timestampNow();
    std::filesystem::path aside = withSuffix(m_path, stamp);
    // Two damaged files within one second must not overwrite each other's evidence.
    for (int n = 2;
         pathTaken(aside) || pathTaken(withSuffix(aside, "-wal")) || pathTaken(withSuffix(aside, "-shm"));
         ++n) {
        aside = withSuffix(m_path, stamp + "-" + std::to_string(n));
    }
    std::error_code ec;
    std::filesystem::rename(m_path, aside, ec);
    if (ec) return false;
    // A WAL or rollback journal must not stay behind: SQLite would replay it onto the fresh file.
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        const std::filesystem::path from = withSuffix(m_path, companion);
        if (!pathTaken(from)) continue;
        std::filesystem::rename(from, withSuffix(aside, companion), ec);
        if (ec && (!std::filesystem::remove(from, ec) || ec)) return false;
    }
    m_log.write(LogSeverity::Error, m_path.string() + ": corrupt or not a database (" + detail +
                                        "); moved it aside to " + aside.string() +
                                        " and started a fresh one");
    return true;
}

int SqliteDatabase::queryText(const char* sql, std::string& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

std::string SqliteDatabase::errorMessage() const {
    return m_db ? sqlite3_errmsg(m_db) : "no connection";
}

SqliteDatabase::Statement SqliteDatabase::statement(const char* sql) {
    auto found = m_statements.find(std::string_view(sql));
    if (found != m_statements.end()) return Statement(found->second, SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Statement(nullptr, rc);
    }
    m_statements.emplace(sql, stmt);
    return Statement(stmt, SQLITE_OK);
}

SqliteDatabase::Statement::Statement(Statement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_error(other.m_error) {}

SqliteDatabase::Statement::~Statement() {
    if (!m_stmt) return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void SqliteDatabase::Statement::bind(int index, std::string_view text) {
    if (!m_stmt || m_error != SQLITE_OK) return;
    // A default-constructed view has no data pointer, and a null pointer would bind NULL, not "".
    const char* data = text.data() ? text.data() : "";
    m_error = sqlite3_bind_text64(m_stmt, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void SqliteDatabase::Statement::bind(int index, int64_t value) {
    if (!m_stmt || m_error != SQLITE_OK) return;
    m_error = sqlite3_bind_int64(m_stmt, index, value);
}

int SqliteDatabase::Statement::step() {
    if (m_error != SQLITE_OK) return m_error;
    if (!m_stmt) return SQLITE_MISUSE;
    return sqlite3_step(m_stmt);
}

int SqliteDatabase::Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

int SqliteDatabase::Statement::columnType(int column) const {
    return sqlite3_column_type(m_stmt, column);
}

int64_t SqliteDatabase::Statement::columnInt(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::string SqliteDatabase::Statement::columnText(int column) const {
    return std::string(columnView(column));
}

std::string_view SqliteDatabase::Statement::columnView(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text) return {};
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}

}  // namespace tavo::platform
