#pragma once
// Where the collector keeps the events it takes: one table "events" with a row per event, keyed by the
// device and its sequence number, so that a batch sent again is stored once. Two stores:
//
//   sqlite:PATH                   a SQLite file (WAL, synchronous=FULL: a commit is on disk when it
//                                 returns); the primary key (device, seq) is unique
//   clickhouse://[USER@]HOST:PORT/DB
//                                 a ClickHouse server through its HTTP interface: the table DB.events,
//                                 a ReplacingMergeTree ordered by (device, seq), read with FINAL; the
//                                 password, when the user needs one, comes from $TAVO_CLICKHOUSE_PASSWORD
//
// Both create their table when it is missing. The columns: device, seq, time (the device's ticks), app,
// version, channel, experiment, vendor, name, params, dropped (the device's running count of events it
// let go undelivered, as of that batch), received (the collector's clock, milliseconds since 1970 UTC).
//
// write() takes several batches at once (the collector groups the batches that arrive while a commit
// runs) and writes them in one commit. Each batch is all or nothing: an event whose (device, seq) is
// already stored with the same time, vendor, name and parameters is a duplicate and counts as stored;
// one stored with other content is a conflict, and then none of that batch's events is written and the
// stored row stays as it is. An outcome of Stored is only given once the commit has returned.
//
// Device keys (EventBatch.h): a second table, "device_keys", holds per device id the SHA-256 (hex) of the
// key its first keyed batch carried. A batch of an id that has one is Forbidden (nothing of it written)
// without that key or with another; a keyed batch of an id without one makes its key that id's, in the
// same commit as its events. A batch without a key of an id without one is taken, as devices from before
// keys send. In ClickHouse the first key written for an id wins (as the first row of an event does), and
// a collector takes a keyless batch on what it read of the id at most KEYLESS_RECHECK_MS before.
//
// write() and the counts may be called from any thread. writers() says how many write() calls the store
// runs at once (SQLite: one, the others wait; ClickHouse: several, each on a connection of its own).
// Calls that run at once must not share a device (CollectEndpoint sees to it): within one collector, a
// device's batches are then written one after the other, and a replay is told from a resend as above.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/desktop/EventBatch.h"

namespace ringroll::collect {

struct WriteOutcome {
    enum class Kind { Stored, Conflict, Forbidden, Failed };
    Kind kind = Kind::Failed;
    std::size_t stored = 0;      // rows written by this batch
    std::size_t duplicates = 0;  // events of the batch already stored, the same
    std::string error;           // Conflict: which event; Forbidden: why; Failed: what the store said
};

class CollectStore {
  public:
    virtual ~CollectStore() = default;
    // One outcome per batch, in order.
    virtual std::vector<WriteOutcome> write(
        const std::vector<const tavo::platform::EventBatch*>& batches) = 0;
    // How many write() calls may run at once.
    virtual std::size_t writers() const { return 1; }
    // Rows stored (each (device, seq) once), or nothing with `why`.
    virtual std::optional<int64_t> countRows(std::string* why = nullptr) = 0;
    // "sqlite:PATH" or "clickhouse://HOST:PORT/DB", as opened (never a password).
    virtual std::string describe() const = 0;
};

// Opens (and creates the table of) the store that `address` names; nothing, with `why`, when the address is
// not one of the forms above or the store cannot be used.
std::unique_ptr<CollectStore> openStore(std::string_view address, std::string* why);

std::unique_ptr<CollectStore> openSqliteStore(const std::string& path, std::string* why);
struct ClickHouseAddress {
    std::string user;  // empty: ClickHouse's "default"
    std::string host;
    int port = 8123;
    std::string database;
};
// The parts of "clickhouse://[USER@]HOST:PORT/DB": a host name or IPv4 address, a port of 1 to 65535, a
// database and user of [A-Za-z0-9_]; nothing, with `why`, for anything else.
std::optional<ClickHouseAddress> parseClickHouseUrl(std::string_view url, std::string* why);
std::unique_ptr<CollectStore> openClickHouseStore(const ClickHouseAddress& address, std::string* why);

// How long a collector of several (ClickHouse) trusts what it read of a device id having no key.
inline constexpr int64_t KEYLESS_RECHECK_MS = 60'000;

// Milliseconds since 1970 UTC, the "received" column.
int64_t nowMillis();

// The SHA-256 of a device key, in hex: what "device_keys" holds.
std::string keyDigest(std::string_view key);
// A batch of `context` against the digest registered for its device ("" when none): the Forbidden
// outcome, or nothing when it may be written.
std::optional<WriteOutcome> keyRefusal(const tavo::platform::DeliveryContext& context,
                                       const std::string& registered);

}  // namespace ringroll::collect
