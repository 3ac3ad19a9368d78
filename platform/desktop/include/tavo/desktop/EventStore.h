#pragma once
// The desktop native component's event store: every analytics event it received, in order and durably,
// as rows of one SQLite table in the data folder ("events.db"). Same durability, busy waiting and
// corrupt-file handling as the preference store.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/platform/Log.h"

namespace platform {

class SqliteDatabase;

struct StoredEvent {
    int64_t seq = 0;        // 1, 2, 3 ... in the order received
    int64_t timeTicks = 0;  // local wall-clock time (Clock.h)
    std::string vendor;
    std::string name;
    std::string params;
};

class EventStore {
public:
    EventStore(std::filesystem::path path, Log& log, int busyTimeoutMs = 2000);
    ~EventStore();
    // Appends one event; false, with an error line, when it could not be kept.
    bool append(std::string_view vendor, std::string_view name, std::string_view params, int64_t timeTicks);
    // Every event, oldest first.
    std::vector<StoredEvent> list();

private:
    Log& m_log;
    std::unique_ptr<SqliteDatabase> m_db;
};

}  // namespace platform
