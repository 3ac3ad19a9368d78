#include "tavo/desktop/SqlitePreferenceStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "SqliteDatabase.h"

namespace tavo::platform {

namespace {

// `value` has no declared type, so SQLite keeps each value as it was bound: TEXT for strings, INTEGER for
// integers, and the two stay distinguishable.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value) WITHOUT ROWID";
constexpr const char* kSelectAll = "SELECT key, value FROM preferences ORDER BY key";
// From the other end: what still reads beyond a damaged page.
constexpr const char* kSelectAllBackwards = "SELECT key, value FROM preferences ORDER BY key DESC";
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

// The value in the last column of a row, or nothing (with a warning) when it is of no known type.
std::optional<PreferenceValue> rowValue(SqliteDatabase::Statement& row, std::string_view key, Log& log,
                                        const std::filesystem::path& path) {
    const int column = row.columnCount() - 1;
    const int type = row.columnType(column);
    if (type == SQLITE_TEXT) return PreferenceValue(std::in_place_type<std::string>, row.columnView(column));
    const int64_t number = type == SQLITE_INTEGER ? row.columnInt(column) : 0;
    if (type == SQLITE_INTEGER && number >= std::numeric_limits<int32_t>::min() &&
        number <= std::numeric_limits<int32_t>::max())
        return PreferenceValue(static_cast<int32_t>(number));
    // Nothing this store writes; a row put there by hand is left alone and reads as absent.
    log.write(LogSeverity::Warning,
              path.string() + ": ignoring preference " + logKey(key) + " of an unknown type");
    return std::nullopt;
}

}  // namespace

SqlitePreferenceStore::SqlitePreferenceStore(std::filesystem::path path, Log& log, int busyTimeoutMs,
                                             StoreAccess access)
    : m_log(log),
      m_db(std::make_unique<SqliteDatabase>(std::move(path), log, busyTimeoutMs, kSchema, access)) {
    // Opened to inspect, often for one key (`tavo prefs get`): every row is stepped through once, so a
    // damaged page shows at open as it does for the game, but no copy is kept; reads then ask the file.
    if (access == StoreAccess::Inspect && m_db->mode() == SqliteDatabase::Mode::ReadOnly && readsWhole()) {
        m_direct = true;
        return;
    }
    if (load()) return;
    // A damaged page shows while the rows are read. What reads before it is in the copy; what reads after
    // it is read from the other end. The file is then moved aside (when it may be) and what was read is
    // written to the fresh one.
    const int code = m_loadError;
    if (!SqliteDatabase::isCorruptionCode(code)) return;
    const std::optional<std::string> lastBefore =
        m_cache.empty() ? std::nullopt : std::optional<std::string>(m_cache.back().key);
    const size_t before = m_cache.size();
    std::optional<std::string> firstAfter;
    std::vector<PreferenceEntry> fromTheEnd;
    scan(kSelectAllBackwards, fromTheEnd, &firstAfter);
    // Every key read from the end is above the ones read before the damage: in order, at the end.
    for (auto entry = fromTheEnd.rbegin(); entry != fromTheEnd.rend(); ++entry) {
        if (m_cache.empty() || m_cache.back().key < entry->key) m_cache.push_back(std::move(*entry));
    }
    const std::string lost = lostRange(lastBefore, m_cache.size() > before ? firstAfter : std::nullopt);
    const std::string& file = m_db->path().string();
    if (!m_db->recover(code)) {
        m_log.write(LogSeverity::Error, file + " is damaged (" + m_db->errorMessage() + "): " + lost +
                                            " cannot be read; " + std::to_string(m_cache.size()) +
                                            " preferences read, and the file is left as it is");
        return;
    }
    const size_t kept = restore();
    m_log.write(LogSeverity::Error, file + ": " + lost + " could not be read from the damaged file and " +
                                        "are lost; " + std::to_string(kept) +
                                        " of the preferences that still read were " +
                                        (m_db->inMemory() ? "kept in memory" : "copied to the fresh store"));
}

std::string SqlitePreferenceStore::lostRange(const std::optional<std::string>& lastBefore,
                                             const std::optional<std::string>& firstAfter) {
    if (lastBefore && firstAfter)
        return "the preferences after " + logKey(*lastBefore) + " and before " + logKey(*firstAfter);
    if (lastBefore) return "the preferences after " + logKey(*lastBefore);
    if (firstAfter) return "the preferences before " + logKey(*firstAfter);
    return "every preference";
}

size_t SqlitePreferenceStore::restore() {
    if (m_db->mode() != SqliteDatabase::Mode::File || m_cache.empty())
        return m_db->inMemory() ? m_cache.size() : 0;
    // One transaction: the fresh store holds all of them or, failing that, none.
    if (m_db->statement(kBeginImmediate).step() != SQLITE_DONE) return 0;
    for (const auto& [key, value] : m_cache) {
        auto upsert = m_db->statement(kUpsert);
        upsert.bind(1, std::string_view(key));
        if (const auto* text = std::get_if<std::string>(&value)) {
            upsert.bind(2, std::string_view(*text));
        } else {
            upsert.bind(2, static_cast<int64_t>(std::get<int32_t>(value)));
        }
        if (upsert.step() != SQLITE_DONE) {
            m_log.write(LogSeverity::Error, m_db->path().string() +
                                                ": could not copy the preferences to the fresh store (" +
                                                m_db->errorMessage() + "); they are kept for this run only");
            m_db->statement(kRollback).step();
            return 0;
        }
    }
    if (m_db->statement(kCommit).step() != SQLITE_DONE) {
        m_log.write(LogSeverity::Error, m_db->path().string() +
                                            ": could not copy the preferences to the fresh store (" +
                                            m_db->errorMessage() + "); they are kept for this run only");
        m_db->statement(kRollback).step();
        return 0;
    }
    return m_cache.size();
}

bool SqlitePreferenceStore::load() {
    m_loadError = scan(kSelectAll, m_cache, nullptr);
    // The file gives its keys in order; the copy's lookups rely on it, so a file that did not is put right.
    const auto byKey = [](const PreferenceEntry& a, const PreferenceEntry& b) { return a.key < b.key; };
    if (!std::is_sorted(m_cache.begin(), m_cache.end(), byKey)) {
        std::stable_sort(m_cache.begin(), m_cache.end(), byKey);
        m_cache.erase(
            std::unique(m_cache.begin(), m_cache.end(),
                        [](const PreferenceEntry& a, const PreferenceEntry& b) { return a.key == b.key; }),
            m_cache.end());
    }
    if (m_loadError == SQLITE_DONE) return true;
    if (!SqliteDatabase::isCorruptionCode(m_loadError)) {
        m_log.write(LogSeverity::Error, m_db->path().string() + ": could not read the preferences (" +
                                            m_db->errorMessage() + ")");
    }
    return false;
}

int SqlitePreferenceStore::scan(const char* sql, std::vector<PreferenceEntry>& into,
                                std::optional<std::string>* lastKey) {
    auto select = m_db->statement(sql);
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        const std::string_view key = select.columnView(0);
        if (lastKey) *lastKey = std::string(key);
        if (auto value = rowValue(select, key, m_log, m_db->path()))
            into.push_back({std::string(key), std::move(*value)});
    }
    return rc;
}

bool SqlitePreferenceStore::readsWhole() {
    auto select = m_db->statement(kSelectAll);
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

std::optional<PreferenceValue> SqlitePreferenceStore::readOne(std::string_view key) {
    auto select = m_db->statement(kSelectOne);
    select.bind(1, key);
    const int rc = select.step();
    if (rc == SQLITE_ROW) return rowValue(select, key, m_log, m_db->path());
    if (rc != SQLITE_DONE) {
        m_log.write(LogSeverity::Error, m_db->path().string() + ": could not read preference " + logKey(key) +
                                            " (" + m_db->errorMessage() + ")");
    }
    return std::nullopt;
}

std::vector<PreferenceEntry>::iterator SqlitePreferenceStore::lowerBound(std::string_view key) {
    return std::lower_bound(m_cache.begin(), m_cache.end(), key,
                            [](const PreferenceEntry& entry, std::string_view k) { return entry.key < k; });
}

const PreferenceValue* SqlitePreferenceStore::cached(std::string_view key) {
    const auto found = lowerBound(key);
    if (found == m_cache.end() || found->key != key) return nullptr;
    return &found->value;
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
    if (m_direct) {
        auto value = readOne(key);
        if (auto* text = value ? std::get_if<std::string>(&*value) : nullptr) return std::move(*text);
        return defaultValue;
    }
    const PreferenceValue* found = cached(key);
    if (found == nullptr) return defaultValue;
    if (const auto* text = std::get_if<std::string>(found)) return *text;
    return defaultValue;
}

int32_t SqlitePreferenceStore::getInt(std::string_view key, int32_t defaultValue) {
    if (m_direct) {
        const auto value = readOne(key);
        const auto* number = value ? std::get_if<int32_t>(&*value) : nullptr;
        return number ? *number : defaultValue;
    }
    const PreferenceValue* found = cached(key);
    if (found == nullptr) return defaultValue;
    if (const auto* number = std::get_if<int32_t>(found)) return *number;
    return defaultValue;
}

std::optional<PreferenceValue> SqlitePreferenceStore::find(std::string_view key) {
    if (m_direct) return readOne(key);
    const PreferenceValue* found = cached(key);
    if (found == nullptr) return std::nullopt;
    return *found;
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

void SqlitePreferenceStore::forget(std::string_view key) {
    const auto found = lowerBound(key);
    if (found != m_cache.end() && found->key == key) m_cache.erase(found);
}

void SqlitePreferenceStore::keep(std::string_view key, const PreferenceValue& value) {
    auto found = lowerBound(key);
    if (found != m_cache.end() && found->key == key) {
        found->value = value;
    } else {
        m_cache.insert(found, {std::string(key), value});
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
        if (m_db->inMemory()) forget(key);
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
    forget(key);
    return true;
}

std::vector<PreferenceEntry> SqlitePreferenceStore::entries() {
    if (m_direct) {
        std::vector<PreferenceEntry> result;
        if (const int rc = scan(kSelectAll, result, nullptr); rc != SQLITE_DONE) {
            m_log.write(LogSeverity::Error, m_db->path().string() + ": could not read the preferences (" +
                                                m_db->errorMessage() + ")");
        }
        return result;
    }
    return m_cache;
}

}  // namespace tavo::platform
