#include "tavo/desktop/EventStore.h"

#include <sqlite3.h>

#include <utility>

#include "SqliteDatabase.h"

namespace platform {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL, "
    "vendor TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL)";
constexpr const char* kBegin = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";
constexpr const char* kInsert =
    "INSERT INTO events (time, vendor, name, params) VALUES (?1, ?2, ?3, ?4) RETURNING seq";
// At most TRIM_STEP events go per append, so a larger store left by an older version shrinks over a few
// appends instead of holding one append for a long delete.
constexpr const char* kTrim =
    "DELETE FROM events WHERE seq IN (SELECT seq FROM events WHERE seq <= ?1 ORDER BY seq LIMIT 1000)";
constexpr const char* kSelect =
    "SELECT seq, time, vendor, name, params FROM events WHERE seq > ?1 ORDER BY seq LIMIT ?2";
constexpr const char* kFirst = "SELECT min(seq) FROM events";
constexpr const char* kLastGiven = "SELECT seq FROM sqlite_sequence WHERE name = 'events'";

}  // namespace

EventStore::EventStore(std::filesystem::path path, Log& log, int busyTimeoutMs, int64_t maxEvents)
    : m_log(log),
      m_db(std::make_unique<SqliteDatabase>(std::move(path), log, busyTimeoutMs, kSchema)),
      m_maxEvents(maxEvents < 1 ? 1 : maxEvents) {}

EventStore::~EventStore() = default;

bool EventStore::append(std::string_view vendor, std::string_view name, std::string_view params,
                        int64_t timeTicks) {
    int code = SQLITE_OK;
    if (appendOnce(vendor, name, params, timeTicks, code)) return !m_db->inMemory();
    if (m_db->recover(code) && appendOnce(vendor, name, params, timeTicks, code)) return !m_db->inMemory();
    m_log.write(LogSeverity::Error, m_db->path().string() + ": could not store event " + std::string(vendor) +
                                        "/" + std::string(name) + " (" + m_db->errorMessage() + ")");
    return false;
}

bool EventStore::appendOnce(std::string_view vendor, std::string_view name, std::string_view params,
                            int64_t timeTicks, int& code) {
    if (m_db->mode() == SqliteDatabase::Mode::ReadOnly) {
        code = SQLITE_READONLY;
        return false;
    }
    // The append and the trim are one transaction: one durable write, and the bound always holds.
    if ((code = m_db->statement(kBegin).step()) != SQLITE_DONE) return false;
    const auto fail = [&](int rc) {
        code = rc;
        m_db->statement(kRollback).step();
        return false;
    };
    int64_t seq = 0;
    {
        auto insert = m_db->statement(kInsert);
        insert.bind(1, timeTicks);
        insert.bind(2, vendor);
        insert.bind(3, name);
        insert.bind(4, params);
        const int rc = insert.step();
        if (rc != SQLITE_ROW) return fail(rc);
        seq = insert.columnInt(0);
        if (const int done = insert.step(); done != SQLITE_DONE) return fail(done);
    }
    if (seq > m_maxEvents) {
        auto trim = m_db->statement(kTrim);
        trim.bind(1, seq - m_maxEvents);
        if (const int rc = trim.step(); rc != SQLITE_DONE) return fail(rc);
    }
    if (const int rc = m_db->statement(kCommit).step(); rc != SQLITE_DONE) return fail(rc);
    return true;
}

bool EventStore::forEach(int64_t afterSeq, int64_t limit,
                         const std::function<bool(const StoredEvent&)>& visit) {
    int code = SQLITE_OK;
    if (forEachOnce(afterSeq, limit, visit, code)) return true;
    if (m_db->recover(code)) return false;  // moved aside, with its own error line: nothing more to read
    m_log.write(LogSeverity::Error,
                m_db->path().string() + ": could not read the events (" + m_db->errorMessage() + ")");
    return false;
}

bool EventStore::forEachOnce(int64_t afterSeq, int64_t limit,
                             const std::function<bool(const StoredEvent&)>& visit, int& code) {
    auto select = m_db->statement(kSelect);
    select.bind(1, afterSeq);
    select.bind(2, limit);  // a negative LIMIT is no limit
    StoredEvent event;
    while ((code = select.step()) == SQLITE_ROW) {
        event.seq = select.columnInt(0);
        event.timeTicks = select.columnInt(1);
        event.vendor = select.columnText(2);
        event.name = select.columnText(3);
        event.params = select.columnText(4);
        if (!visit(event)) return true;
    }
    return code == SQLITE_DONE;
}

std::vector<StoredEvent> EventStore::list() {
    std::vector<StoredEvent> events;
    forEach(0, -1, [&](const StoredEvent& e) {
        events.push_back(e);
        return true;
    });
    return events;
}

bool EventStore::inMemory() const {
    return m_db->inMemory();
}

int64_t EventStore::dropped() {
    {
        auto first = m_db->statement(kFirst);
        if (first.step() == SQLITE_ROW && first.columnType(0) == SQLITE_INTEGER)
            return first.columnInt(0) - 1;
    }
    // No event kept: every number given so far was dropped.
    auto last = m_db->statement(kLastGiven);
    if (last.step() == SQLITE_ROW) return last.columnInt(0);
    return 0;
}

}  // namespace platform
