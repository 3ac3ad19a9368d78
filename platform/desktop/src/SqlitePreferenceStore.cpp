#include "tavo/desktop/SqlitePreferenceStore.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

#include "tavo/desktop/SqliteDatabase.h"

namespace platform {

namespace {

// `value` has no declared type, so SQLite keeps each value as it was bound: TEXT for strings, INTEGER for
// integers, and the two stay distinguishable.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value) WITHOUT ROWID";
constexpr const char* kSelectAll = "SELECT key, value FROM preferences";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO preferences (key, value) VALUES (?1, ?2)";
constexpr const char* kDelete = "DELETE FROM preferences WHERE key = ?1";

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
    if (rc != SQLITE_DONE) {
        m_log.write(LogSeverity::Error, m_db->path().string() + ": could not read the preferences (" +
                                            m_db->errorMessage() + ")");
    }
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

bool SqlitePreferenceStore::write(std::string_view key, const PreferenceValue& value) {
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
    auto found = m_cache.find(key);
    if (found != m_cache.end()) {
        found->second = value;
    } else {
        m_cache.emplace(std::string(key), value);
    }
    return true;
}

bool SqlitePreferenceStore::remove(std::string_view key) {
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
