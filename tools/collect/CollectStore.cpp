#include "CollectStore.h"

#include <chrono>

namespace ringroll::collect {

int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<CollectStore> openStore(std::string_view text, std::string* why) {
    if (text.rfind("sqlite:", 0) == 0) {
        const std::string path(text.substr(7));
        if (path.empty()) {
            if (why) *why = "sqlite: needs a path (sqlite:PATH)";
            return nullptr;
        }
        return openSqliteStore(path, why);
    }
    if (text.rfind("clickhouse://", 0) == 0) {
        const auto address = parseClickHouseUrl(text, why);
        if (!address) return nullptr;
        return openClickHouseStore(*address, why);
    }
    if (why)
        *why = "unknown store \"" + std::string(text.substr(0, 100)) +
               "\": expected sqlite:PATH or clickhouse://HOST:PORT/DB";
    return nullptr;
}

}  // namespace ringroll::collect
