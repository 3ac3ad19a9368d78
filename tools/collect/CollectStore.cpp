#include "CollectStore.h"

#include <openssl/evp.h>

#include <chrono>

namespace ringroll::collect {

int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string keyDigest(std::string_view key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(key.data(), key.size(), digest, &len, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(HEX[digest[i] >> 4]);
        out.push_back(HEX[digest[i] & 15]);
    }
    return out;
}

std::optional<WriteOutcome> keyRefusal(const tavo::platform::DeliveryContext& context,
                                       const std::string& registered) {
    if (registered.empty()) return std::nullopt;
    if (context.key.empty())
        return WriteOutcome{WriteOutcome::Kind::Forbidden, 0, 0,
                            "this device id has a key: its batches must carry it"};
    if (keyDigest(context.key) != registered)
        return WriteOutcome{WriteOutcome::Kind::Forbidden, 0, 0, "the key is not this device id's"};
    return std::nullopt;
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
