#pragma once
// The desktop native component's event store: the analytics events it received, in order and durably, as
// rows of one SQLite table in the data folder ("events.db"). Same durability, busy waiting and file
// handling as the preference store (SqliteDatabase.h).
//
// The store is bounded: it keeps the newest `maxEvents` events (MAX_EVENTS unless told otherwise) and drops
// the oldest as new ones arrive, in the same transaction as the append (at most 1000 per append, so a
// larger store left by an older version shrinks over a few appends). The real component hands its
// events on and forgets them; this one keeps enough to inspect a few sessions. Sequence numbers are never
// reused, so the events dropped so far are the first kept sequence number less one.
//
// Delivery (EventDelivery.h) keeps its mark in the same file: the sequence number up to which every event
// was delivered, and how many events the bound let go before they were delivered. Events after the mark
// are pending. The mark only moves forward, each move one transaction.
//
// Opening does not walk the file. A listing that meets a damaged page steps past it (seeking further on
// until a seek reads again) and gives every event that still reads. An append or a listing that meets a
// damaged file moves it aside and carries on with a fresh one holding the events that still read, with their
// sequence numbers, and an error line names the events lost; the append is then tried once more. Opened to
// inspect (a command that only reads), the file is never created, written or moved aside: a listing gives
// what still reads and names the rest in an error line, and every append is refused.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/desktop/StoreAccess.h"
#include "tavo/platform/Log.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class SqliteDatabase;  // the internal SQLite connection (src/SqliteDatabase.h)

struct StoredEvent {
    int64_t seq = 0;        // 1, 2, 3 ... in the order received
    int64_t timeTicks = 0;  // local wall-clock time (Clock.h)
    std::string vendor;
    std::string name;
    std::string params;
};

class EventStore {
  public:
    static constexpr int64_t MAX_EVENTS = 10'000;

    EventStore(std::filesystem::path path, Log& log, int busyTimeoutMs = 2000, int64_t maxEvents = MAX_EVENTS,
               StoreAccess access = StoreAccess::ReadWrite);
    ~EventStore();
    // Appends one event (dropping the oldest beyond the bound); false, with an error line, when it could not
    // be kept, and false alone when the store is in memory for this run (said once, at open).
    bool append(std::string_view vendor, std::string_view name, std::string_view params, int64_t timeTicks);
    // The events after sequence number `afterSeq`, oldest first, at most `limit` of them (all when negative),
    // one at a time to `visit`, which answers false to stop. Answers false, with an error line, when the
    // file could not be read to the end (the events that still read past a damaged page are given).
    bool forEach(int64_t afterSeq, int64_t limit, const std::function<bool(const StoredEvent&)>& visit);
    // Every event kept, oldest first.
    std::vector<StoredEvent> list();
    // True when the file could not be used and the events of this run are kept in memory only.
    bool inMemory() const;
    // How many events were dropped to keep the bound (0 when none, or when the count cannot be read).
    int64_t dropped();

    struct DeliveryMark {
        int64_t delivered = 0;  // every event up to this sequence number is delivered
        int64_t dropped = 0;    // events the bound (or a refusal) let go undelivered, so far
    };
    // The mark. With `settle`, first moves it past the events the bound dropped before they were delivered,
    // counting them (one transaction). Nothing, with an error line, when the file cannot be read.
    std::optional<DeliveryMark> deliveryMark(bool settle = false);
    // Every event up to `seq` is delivered; `refused` more events count as let go. False, with an error
    // line, when the mark could not be stored.
    bool markDelivered(int64_t seq, int64_t refused = 0);

  private:
    bool appendOnce(std::string_view vendor, std::string_view name, std::string_view params,
                    int64_t timeTicks, int& code);
    // Sequence numbers from `first` to `last` (kept at the largest int64 while unknown) that did not read.
    struct LostRange {
        int64_t first, last;
    };
    // The events after `afterSeq` as forEach gives them, stepping past damaged pages; `lost` gets what did
    // not read. False when not read to the end, with `code` the reason (SQLITE_CORRUPT when damaged).
    bool readEvents(int64_t afterSeq, int64_t limit, const std::function<bool(const StoredEvent&)>& visit,
                    std::vector<LostRange>& lost, int& code);
    // Whether a seek past `after` reads (finds a row, or the end) instead of meeting damage.
    bool readsAfter(int64_t after);
    // The first position past `after` from which a seek reads again; nothing when none does.
    std::optional<int64_t> nextReadable(int64_t after);
    static std::string describe(const std::vector<LostRange>& lost);
    // After `code` said the file is damaged: moves it aside (when the store may write), copies the events
    // that still read to the fresh file and names the lost ones; true when the file was moved aside.
    bool recoverKeeping(int code);

    Log& m_log;
    std::unique_ptr<SqliteDatabase> m_db;
    int64_t m_maxEvents;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
