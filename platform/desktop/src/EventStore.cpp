#include "tavo/desktop/EventStore.h"

#include <sqlite3.h>

#include <utility>

#include "tavo/desktop/SqliteDatabase.h"

namespace platform {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL, "
    "vendor TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL)";
constexpr const char* kInsert = "INSERT INTO events (time, vendor, name, params) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kSelectAll = "SELECT seq, time, vendor, name, params FROM events ORDER BY seq";

}  // namespace

EventStore::EventStore(std::filesystem::path path, Log& log, int busyTimeoutMs)
    : m_log(log), m_db(std::make_unique<SqliteDatabase>(std::move(path), log, busyTimeoutMs, kSchema)) {}

EventStore::~EventStore() = default;

bool EventStore::append(std::string_view vendor, std::string_view name, std::string_view params,
                        int64_t timeTicks) {
    auto insert = m_db->statement(kInsert);
    insert.bind(1, timeTicks);
    insert.bind(2, vendor);
    insert.bind(3, name);
    insert.bind(4, params);
    if (insert.step() == SQLITE_DONE) return true;
    m_log.write(LogSeverity::Error, m_db->path().string() + ": could not store event " + std::string(vendor) +
                                        "/" + std::string(name) + " (" + m_db->errorMessage() + ")");
    return false;
}

std::vector<StoredEvent> EventStore::list() {
    std::vector<StoredEvent> events;
    auto select = m_db->statement(kSelectAll);
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        events.push_back({select.columnInt(0), select.columnInt(1), select.columnText(2),
                          select.columnText(3), select.columnText(4)});
    }
    if (rc != SQLITE_DONE) {
        m_log.write(LogSeverity::Error,
                    m_db->path().string() + ": could not read the events (" + m_db->errorMessage() + ")");
    }
    return events;
}

}  // namespace platform
