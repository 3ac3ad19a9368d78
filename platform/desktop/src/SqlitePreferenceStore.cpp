#include "tavo/desktop/SqlitePreferenceStore.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

#include "SqliteDatabase.h"

namespace platform {

namespace {

// `value` has no declared type, so SQLite keeps each value as it was bound: TEXT for strings, INTEGER for
// integers, and the two stay distinguishable.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value) WITHOUT ROWID";
constexpr const char* kSelectAll = "SELECT key, value FROM preferences";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO preferences (key, value) VALUES (?1, ?2)";
constexpr const char* kDelete = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kSelectOne = "SELECT value FROM preferences WHERE key = ?1";
constexpr const char* kBeginImmediate = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";

// A key as it appears in a log line: long keys are cut short.
std::string logKey(std::string_view key) {
    constexpr size_t kMax = 80;
    std::string text = "'";
    text.append(key.substr(0, kMax));
    if (key.size() > kMax) text.append("...");
    text.push_back('\'');
    return text;
}

}  // namespace

SqlitePreferenceStore::SqlitePreferenceStore(std::filesystem::path path, Log& log, int busyTimeoutMs)
    : m_log(log), m_db(std::make_unique<SqliteDatabase>(std::move(path), log, busyTimeoutMs, kSchema)) {
    // A damaged page shows while the rows are read: the file is then moved aside and the fresh one read.
    if (!load() && m_db->recover(m_loadError)) {
        m_cache.clear();
        load();
    }
}

bool SqlitePreferenceStore::load() {
    auto select = m_db->statement(kSelectAll);
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        std::string key = select.columnText(0);
        const int type = select.columnType(1);
        const int64_t number = type == SQLITE_INTEGER ? select.columnInt(1) : 0;
        if (type == SQLITE_TEXT) {
            m_cache.emplace(std::move(key), select.columnText(1));
        } else if (type == SQLITE_INTEGER && number >= std::numeric_limits<int32_t>::min() &&
                   number <= std::numeric_limits<int32_t>::max()) {
            m_cache.emplace(std::move(key), static_cast<int32_t>(number));
        } else {
            // Nothing this store writes; a row put there by hand is left alone and reads as absent.
            m_log.write(LogSeverity::Warning, m_db->path().string() + ": ignoring preference " + logKey(key) +
                                                  " of an unknown type");
        }
    }
    m_loadError = rc;
    if (rc == SQLITE_DONE) return true;
    if (!SqliteDatabase::isCorruptionCode(rc)) {
        m_log.write(LogSeverity::Error, m_db->path().string() + ": could not read the preferences (" +
                                            m_db->errorMessage() + ")");
    }
    return false;
}

StoreMode SqlitePreferenceStore::mode() const {
    switch (m_db->mode()) {
        case SqliteDatabase::Mode::File:
            return StoreMode::File;
        case SqliteDatabase::Mode::ReadOnly:
            return StoreMode::ReadOnly;
        case SqliteDatabase::Mode::Memory:
            break;
    }
    return StoreMode::Memory;
}

std::string SqlitePreferenceStore::modeReason() const {
    return m_db->modeReason();
}

SqlitePreferenceStore::~SqlitePreferenceStore() = default;

OptString SqlitePreferenceStore::getString(std::string_view key, OptString defaultValue) {
    auto found = m_cache.find(key);
    if (found == m_cache.end()) return defaultValue;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return defaultValue;
}

int32_t SqlitePreferenceStore::getInt(std::string_view key, int32_t defaultValue) {
    auto found = m_cache.find(key);
    if (found == m_cache.end()) return defaultValue;
    if (const auto* number = std::get_if<int32_t>(&found->second)) return *number;
    return defaultValue;
}

bool SqlitePreferenceStore::setString(std::string_view key, std::string_view value) {
    return write(key, PreferenceValue(std::in_place_type<std::string>, value));
}

bool SqlitePreferenceStore::setInt(std::string_view key, int32_t value) {
    return write(key, PreferenceValue(value));
}

bool SqlitePreferenceStore::writable(std::string_view what, std::string_view key) {
    switch (m_db->mode()) {
        case SqliteDatabase::Mode::File:
            return true;
        case SqliteDatabase::Mode::ReadOnly:
            m_log.write(LogSeverity::Error, m_db->path().string() + ": could not " + std::string(what) +
                                                " preference " + logKey(key) + " (the store is read-only)");
            return false;
        case SqliteDatabase::Mode::Memory:
            break;
    }
    return false;
}

void SqlitePreferenceStore::keep(std::string_view key, const PreferenceValue& value) {
    auto found = m_cache.find(key);
    if (found != m_cache.end()) {
        found->second = value;
    } else {
        m_cache.emplace(std::string(key), value);
    }
}

bool SqlitePreferenceStore::write(std::string_view key, const PreferenceValue& value) {
    if (!writable("store", key)) {
        // In memory the run goes on with the new value; it is only not kept.
        if (m_db->inMemory()) keep(key, value);
        return false;
    }
    {
        auto upsert = m_db->statement(kUpsert);
        upsert.bind(1, key);
        if (const auto* text = std::get_if<std::string>(&value)) {
            upsert.bind(2, std::string_view(*text));
        } else {
            upsert.bind(2, static_cast<int64_t>(std::get<int32_t>(value)));
        }
        if (upsert.step() != SQLITE_DONE) {
            m_log.write(LogSeverity::Error, m_db->path().string() + ": could not store preference " +
                                                logKey(key) + " (" + m_db->errorMessage() + ")");
            return false;
        }
    }
    // The file has it; only now does the copy change.
    keep(key, value);
    return true;
}

std::optional<int32_t> SqlitePreferenceStore::updateInt(std::string_view key, int32_t defaultValue,
                                                        const std::function<int32_t(int32_t)>& update) {
    if (!writable("update", key)) {
        if (!m_db->inMemory()) return std::nullopt;
        const int32_t next = update(getInt(key, defaultValue));
        keep(key, next);
        return std::nullopt;
    }
    const auto failed = [&] {
        m_log.write(LogSeverity::Error, m_db->path().string() + ": could not update preference " +
                                            logKey(key) + " (" + m_db->errorMessage() + ")");
        auto rollback = m_db->statement(kRollback);
        rollback.step();
        return std::nullopt;
    };
    // BEGIN IMMEDIATE takes the write lock first (waiting for it as any write does), so the value read
    // below is the one in the file and no other process can change it before the commit.
    if (m_db->statement(kBeginImmediate).step() != SQLITE_DONE) {
        m_log.write(LogSeverity::Error, m_db->path().string() + ": could not update preference " +
                                            logKey(key) + " (" + m_db->errorMessage() + ")");
        return std::nullopt;
    }
    int32_t current = defaultValue;
    {
        auto select = m_db->statement(kSelectOne);
        select.bind(1, key);
        const int rc = select.step();
        if (rc == SQLITE_ROW) {
            const int64_t number = select.columnInt(0);
            if (select.columnType(0) == SQLITE_INTEGER && number >= std::numeric_limits<int32_t>::min() &&
                number <= std::numeric_limits<int32_t>::max())
                current = static_cast<int32_t>(number);
        } else if (rc != SQLITE_DONE) {
            return failed();
        }
    }
    const int32_t next = update(current);
    {
        auto upsert = m_db->statement(kUpsert);
        upsert.bind(1, key);
        upsert.bind(2, static_cast<int64_t>(next));
        if (upsert.step() != SQLITE_DONE) return failed();
    }
    if (m_db->statement(kCommit).step() != SQLITE_DONE) return failed();
    keep(key, next);
    return next;
}

bool SqlitePreferenceStore::remove(std::string_view key) {
    if (!writable("remove", key)) {
        if (m_db->inMemory()) m_cache.erase(std::string(key));
        return false;
    }
    {
        auto erase = m_db->statement(kDelete);
        erase.bind(1, key);
        if (erase.step() != SQLITE_DONE) {
            m_log.write(LogSeverity::Error, m_db->path().string() + ": could not remove preference " +
                                                logKey(key) + " (" + m_db->errorMessage() + ")");
            return false;
        }
    }
    auto found = m_cache.find(key);
    if (found != m_cache.end()) m_cache.erase(found);
    return true;
}

std::vector<PreferenceEntry> SqlitePreferenceStore::entries() {
    std::vector<PreferenceEntry> result;
    result.reserve(m_cache.size());
    for (const auto& [key, value] : m_cache) result.push_back({key, value});
    return result;
}

}  // namespace platform
