#include "tavo/desktop/EventStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "SqliteDatabase.h"

namespace tavo::platform {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL, "
    "vendor TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL); "
    "CREATE TABLE IF NOT EXISTS delivery (id INTEGER PRIMARY KEY CHECK (id = 1), delivered INTEGER NOT NULL, "
    "dropped INTEGER NOT NULL)";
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
// The events salvaged from a damaged file keep their numbers, and the numbers given stay given.
constexpr const char* kRestore =
    "INSERT INTO events (seq, time, vendor, name, params) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kForgetLastGiven = "DELETE FROM sqlite_sequence WHERE name = 'events'";
constexpr const char* kSetLastGiven = "INSERT INTO sqlite_sequence (name, seq) VALUES ('events', ?1)";

constexpr int64_t kMaxSeq = std::numeric_limits<int64_t>::max();

constexpr const char* kMark = "SELECT delivered, dropped FROM delivery WHERE id = 1";
constexpr const char* kSetMark =
    "INSERT INTO delivery (id, delivered, dropped) VALUES (1, ?1, ?2) "
    "ON CONFLICT (id) DO UPDATE SET delivered = max(delivered, ?1), dropped = dropped + ?2";

}  // namespace

EventStore::EventStore(std::filesystem::path path, Log& log, int busyTimeoutMs, int64_t maxEvents,
                       StoreAccess access)
    : m_log(log),
      m_db(std::make_unique<SqliteDatabase>(std::move(path), log, busyTimeoutMs, kSchema, access)),
      m_maxEvents(maxEvents < 1 ? 1 : maxEvents) {}

EventStore::~EventStore() = default;

bool EventStore::append(std::string_view vendor, std::string_view name, std::string_view params,
                        int64_t timeTicks) {
    int code = SQLITE_OK;
    if (appendOnce(vendor, name, params, timeTicks, code)) return !m_db->inMemory();
    if (recoverKeeping(code) && appendOnce(vendor, name, params, timeTicks, code)) return !m_db->inMemory();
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
    std::vector<LostRange> lost;
    int code = SQLITE_OK;
    if (readEvents(afterSeq, limit, visit, lost, code)) return true;
    if (!SqliteDatabase::isCorruptionCode(code)) {
        m_log.write(LogSeverity::Error,
                    m_db->path().string() + ": could not read the events (" + m_db->errorMessage() + ")");
        return false;
    }
    // Damaged: the events that still read were given; the rest is named. A store that may write moves the
    // file aside and goes on with what still reads; one opened to inspect leaves it as it is.
    if (recoverKeeping(code)) return false;
    m_log.write(LogSeverity::Error, m_db->path().string() + " is damaged: " + describe(lost) +
                                        " cannot be read; the file is left as it is");
    return false;
}

bool EventStore::readEvents(int64_t afterSeq, int64_t limit,
                            const std::function<bool(const StoredEvent&)>& visit,
                            std::vector<LostRange>& lost, int& code) {
    StoredEvent event;
    int64_t after = afterSeq;
    int64_t left = limit;  // negative: no limit
    bool gap = false;      // a lost range is open until the next event read
    for (;;) {
        {
            auto select = m_db->statement(kSelect);
            select.bind(1, after);
            select.bind(2, left);
            while ((code = select.step()) == SQLITE_ROW) {
                event.seq = select.columnInt(0);
                event.timeTicks = select.columnInt(1);
                // The rows' strings are assigned into the same buffers, row after row.
                event.vendor.assign(select.columnView(2));
                event.name.assign(select.columnView(3));
                event.params.assign(select.columnView(4));
                if (gap) {
                    lost.back().last = event.seq - 1;
                    gap = false;
                }
                after = event.seq;
                if (left > 0) --left;
                if (!visit(event)) return lost.empty();
            }
        }
        if (code == SQLITE_DONE) {
            if (!lost.empty()) code = SQLITE_CORRUPT;
            return lost.empty();
        }
        if (!SqliteDatabase::isCorruptionCode(code)) return false;
        if (!gap) {
            lost.push_back({after + 1, kMaxSeq});
            gap = true;
        }
        const std::optional<int64_t> resume = nextReadable(after);
        if (!resume) {
            code = SQLITE_CORRUPT;
            return false;
        }
        after = *resume;
    }
}

bool EventStore::readsAfter(int64_t after) {
    auto select = m_db->statement(kSelect);
    select.bind(1, after);
    select.bind(2, int64_t{1});
    const int rc = select.step();
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

std::optional<int64_t> EventStore::nextReadable(int64_t after) {
    // A seek past `after` lands on a damaged page. Seeks further on pass it by: find, by doubling the
    // distance and then halving it, the first position from which a seek reads again.
    int64_t bad = after;
    int64_t step = 1;
    int64_t good = 0;
    for (;;) {
        good = step > kMaxSeq - after ? kMaxSeq : after + step;
        if (readsAfter(good)) break;
        bad = good;
        if (good == kMaxSeq) return std::nullopt;
        step = step > kMaxSeq / 2 ? kMaxSeq : step * 2;
    }
    while (good - bad > 1) {
        const int64_t middle = bad + (good - bad) / 2;
        if (readsAfter(middle)) {
            good = middle;
        } else {
            bad = middle;
        }
    }
    return good;
}

std::string EventStore::describe(const std::vector<LostRange>& lost) {
    std::string text;
    for (const LostRange& range : lost) {
        if (!text.empty()) text += ", ";
        if (range.last == kMaxSeq) {
            text += range.first <= 1 ? "every event" : "the events from " + std::to_string(range.first);
        } else if (range.first == range.last) {
            text += "event " + std::to_string(range.first);
        } else {
            text += "events " + std::to_string(range.first) + " to " + std::to_string(range.last);
        }
    }
    return text.empty() ? "no event" : text;
}

bool EventStore::recoverKeeping(int code) {
    if (!SqliteDatabase::isCorruptionCode(code) || m_db->mode() != SqliteDatabase::Mode::File) return false;
    // What still reads, before the file is moved aside. The store is bounded, so this fits in memory.
    std::vector<StoredEvent> kept;
    std::vector<LostRange> lost;
    int readCode = SQLITE_OK;
    readEvents(
        0, -1,
        [&](const StoredEvent& e) {
            kept.push_back(e);
            return true;
        },
        lost, readCode);
    int64_t lastGiven = kept.empty() ? 0 : kept.back().seq;
    {
        auto last = m_db->statement(kLastGiven);
        if (last.step() == SQLITE_ROW) lastGiven = std::max(lastGiven, last.columnInt(0));
    }
    for (const LostRange& range : lost) {
        if (range.last != kMaxSeq) lastGiven = std::max(lastGiven, range.last);
    }
    if (!m_db->recover(code)) return false;
    const std::string file = m_db->path().string();
    const std::string what = describe(lost);
    if (m_db->mode() != SqliteDatabase::Mode::File) {
        m_log.write(LogSeverity::Error, file + ": " + what +
                                            " could not be read from the damaged file; the " +
                                            std::to_string(kept.size()) + " that still read are not kept");
        return true;
    }
    const auto failed = [&] {
        m_log.write(LogSeverity::Error, file + ": " + what +
                                            " could not be read from the damaged file, and the " +
                                            std::to_string(kept.size()) +
                                            " that still read could not be copied to the fresh store (" +
                                            m_db->errorMessage() + ")");
        m_db->statement(kRollback).step();
        return true;
    };
    if (m_db->statement(kBegin).step() != SQLITE_DONE) return failed();
    for (const StoredEvent& e : kept) {
        auto insert = m_db->statement(kRestore);
        insert.bind(1, e.seq);
        insert.bind(2, e.timeTicks);
        insert.bind(3, std::string_view(e.vendor));
        insert.bind(4, std::string_view(e.name));
        insert.bind(5, std::string_view(e.params));
        if (insert.step() != SQLITE_DONE) return failed();
    }
    if (m_db->statement(kForgetLastGiven).step() != SQLITE_DONE) return failed();
    {
        auto given = m_db->statement(kSetLastGiven);
        given.bind(1, lastGiven);
        if (given.step() != SQLITE_DONE) return failed();
    }
    if (m_db->statement(kCommit).step() != SQLITE_DONE) return failed();
    m_log.write(LogSeverity::Error, file + ": " + what + " could not be read from the damaged file and " +
                                        (lost.size() == 1 && lost[0].first == lost[0].last ? "is" : "are") +
                                        " lost; the " + std::to_string(kept.size()) +
                                        " events that still read were copied to the fresh store");
    return true;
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

std::optional<EventStore::DeliveryMark> EventStore::deliveryMark(bool settle) {
    const auto read = [&](int& code) -> std::optional<DeliveryMark> {
        auto mark = m_db->statement(kMark);
        code = mark.step();
        if (code == SQLITE_DONE) return DeliveryMark{};
        if (code != SQLITE_ROW) return std::nullopt;
        return DeliveryMark{mark.columnInt(0), mark.columnInt(1)};
    };
    int code = SQLITE_OK;
    if (!settle || m_db->mode() != SqliteDatabase::Mode::File) {
        auto mark = read(code);
        if (!mark)
            m_log.write(LogSeverity::Error, m_db->path().string() + ": could not read the delivery mark (" +
                                                m_db->errorMessage() + ")");
        return mark;
    }
    // The mark and the first kept event are read and moved in one transaction, so an append that trims
    // meanwhile cannot slip between them.
    if ((code = m_db->statement(kBegin).step()) != SQLITE_DONE) {
        m_log.write(LogSeverity::Error, m_db->path().string() + ": could not read the delivery mark (" +
                                            m_db->errorMessage() + ")");
        return std::nullopt;
    }
    auto mark = read(code);
    bool ok = mark.has_value();
    if (ok) {
        const int64_t gone = dropped();  // every sequence number below the first kept event
        if (gone > mark->delivered) {
            auto set = m_db->statement(kSetMark);
            set.bind(1, gone);
            set.bind(2, gone - mark->delivered);
            ok = set.step() == SQLITE_DONE;
            mark->dropped += gone - mark->delivered;
            mark->delivered = gone;
        }
    }
    if (ok && m_db->statement(kCommit).step() == SQLITE_DONE) return mark;
    m_log.write(LogSeverity::Error, m_db->path().string() + ": could not settle the delivery mark (" +
                                        m_db->errorMessage() + ")");
    m_db->statement(kRollback).step();
    return std::nullopt;
}

bool EventStore::markDelivered(int64_t seq, int64_t refused) {
    auto set = m_db->statement(kSetMark);
    set.bind(1, seq);
    set.bind(2, refused < 0 ? 0 : refused);
    if (set.step() == SQLITE_DONE) return true;
    m_log.write(LogSeverity::Error,
                m_db->path().string() + ": could not store the delivery mark (" + m_db->errorMessage() + ")");
    return false;
}

}  // namespace tavo::platform
