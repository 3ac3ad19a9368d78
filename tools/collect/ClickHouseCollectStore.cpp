// The collector's ClickHouse store (CollectStore.h), over ClickHouse's HTTP interface with libcurl.
//
// A write of several batches is two requests: one SELECT ... FINAL for the (device, seq) ranges they
// cover, which tells duplicates and conflicts from new events, then one INSERT ... FORMAT JSONEachRow
// of the new rows. ClickHouse stores an INSERT of one block (up to a million rows) as one part, whole or
// not at all; it answers 200 only once the part is written. Two collectors that take the same new event
// at the same moment both insert it: the ReplacingMergeTree keeps one row per (device, seq), and every
// count reads with FINAL.
//
// Values reach SQL only as checked text: device ids are [A-Za-z0-9._-] (EventBatch.h) and are still quoted
// with ClickHouse's escapes; sequence numbers are integers; rows go in the body as JSON.

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <mutex>

#include "CollectStore.h"

namespace ringroll::collect {
namespace {

constexpr std::size_t MAX_ANSWER_BYTES = 64 * 1024 * 1024;

bool identChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool ident(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!identChar(c)) return false;
    return true;
}

// A string literal with ClickHouse's escapes.
std::string sqlQuoted(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

size_t collectBody(char* data, size_t size, size_t n, void* user) {
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * n > MAX_ANSWER_BYTES) return 0;
    out->append(data, size * n);
    return size * n;
}

struct Existing {
    int64_t time = 0;
    std::string vendor, name, params;
};

class ClickHouseCollectStore final : public CollectStore {
  public:
    explicit ClickHouseCollectStore(ClickHouseAddress address) : m_address(std::move(address)) {
        m_base = "http://" + m_address.host + ":" + std::to_string(m_address.port) + "/";
        m_table = m_address.database + ".events";
        if (const char* pw = std::getenv("TAVO_CLICKHOUSE_PASSWORD")) m_password = pw;
    }
    ~ClickHouseCollectStore() override {
        if (m_curl) curl_easy_cleanup(m_curl);
    }

    bool open(std::string* why) {
        m_curl = curl_easy_init();
        if (!m_curl) {
            if (why) *why = "cannot start libcurl";
            return false;
        }
        std::string answer, error;
        if (!query("CREATE DATABASE IF NOT EXISTS " + m_address.database, {}, answer, error) ||
            !query("CREATE TABLE IF NOT EXISTS " + m_table +
                       " (device String, seq UInt64, time Int64, app String, version String, channel String, "
                       "experiment String, vendor String, name String, params String, dropped UInt64, "
                       "received UInt64) ENGINE = ReplacingMergeTree() ORDER BY (device, seq)",
                   {}, answer, error)) {
            if (why) *why = describe() + ": cannot create the table: " + error;
            return false;
        }
        return true;
    }

    std::vector<WriteOutcome> write(const std::vector<const tavo::platform::EventBatch*>& batches) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<WriteOutcome> outcomes(batches.size());
        const auto failAll = [&](const std::string& error) {
            for (auto& o : outcomes) o = WriteOutcome{WriteOutcome::Kind::Failed, 0, 0, error};
            return outcomes;
        };
        // What is already stored in the ranges the batches cover.
        std::string where;
        for (const tavo::platform::EventBatch* b : batches) {
            if (!where.empty()) where += " OR ";
            where += "(device = " + sqlQuoted(b->context.device) +
                     " AND seq >= " + std::to_string(b->events.front().seq) +
                     " AND seq <= " + std::to_string(b->events.back().seq) + ")";
        }
        std::string answer, error;
        if (!query("SELECT device, seq, time, vendor, name, params FROM " + m_table + " FINAL WHERE " +
                       where + " FORMAT JSONEachRow",
                   {}, answer, error))
            return failAll("cannot read the stored events: " + error);
        std::map<std::pair<std::string, int64_t>, Existing> existing;
        std::size_t start = 0;
        while (start < answer.size()) {
            std::size_t end = answer.find('\n', start);
            if (end == std::string::npos) end = answer.size();
            const std::string_view line(answer.data() + start, end - start);
            start = end + 1;
            if (line.empty()) continue;
            const auto row = nlohmann::json::parse(line, nullptr, false);
            if (row.is_discarded() || !row.is_object()) return failAll("cannot read the stored events");
            try {
                existing[{row.at("device").get<std::string>(), row.at("seq").get<int64_t>()}] =
                    Existing{row.at("time").get<int64_t>(), row.at("vendor").get<std::string>(),
                             row.at("name").get<std::string>(), row.at("params").get<std::string>()};
            } catch (const nlohmann::json::exception&) {
                return failAll("cannot read the stored events");
            }
        }

        std::string rows;
        const int64_t received = nowMillis();
        for (std::size_t b = 0; b < batches.size(); ++b) {
            const tavo::platform::EventBatch& batch = *batches[b];
            WriteOutcome& outcome = outcomes[b];
            outcome.kind = WriteOutcome::Kind::Stored;
            std::vector<const tavo::platform::BatchEvent*> fresh;
            for (const tavo::platform::BatchEvent& e : batch.events) {
                const auto it = existing.find({batch.context.device, e.seq});
                if (it == existing.end()) {
                    fresh.push_back(&e);
                    continue;
                }
                const Existing& x = it->second;
                if (x.time == e.time && x.vendor == e.vendor && x.name == e.name && x.params == e.params) {
                    ++outcome.duplicates;
                    continue;
                }
                outcome = WriteOutcome{WriteOutcome::Kind::Conflict, 0, 0,
                                       "event " + std::to_string(e.seq) +
                                           " of this device is already stored with other content"};
                break;
            }
            if (outcome.kind == WriteOutcome::Kind::Conflict) continue;
            for (const tavo::platform::BatchEvent* e : fresh) {
                // A later batch of the same group sees this one's events as stored.
                existing[{batch.context.device, e->seq}] = Existing{e->time, e->vendor, e->name, e->params};
                nlohmann::ordered_json row = {{"device", batch.context.device},
                                              {"seq", e->seq},
                                              {"time", e->time},
                                              {"app", batch.context.app},
                                              {"version", batch.context.version},
                                              {"channel", batch.context.channel},
                                              {"experiment", batch.context.experiment},
                                              {"vendor", e->vendor},
                                              {"name", e->name},
                                              {"params", e->params},
                                              {"dropped", batch.dropped},
                                              {"received", received}};
                rows += row.dump();
                rows.push_back('\n');
                ++outcome.stored;
            }
        }
        if (!rows.empty() && !query("INSERT INTO " + m_table + " FORMAT JSONEachRow", rows, answer, error))
            return failAll("cannot insert: " + error);
        return outcomes;
    }

    std::optional<int64_t> countRows(std::string* why) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string answer, error;
        if (!query("SELECT count() FROM " + m_table + " FINAL", {}, answer, error)) {
            if (why) *why = error;
            return std::nullopt;
        }
        try {
            return std::stoll(answer);
        } catch (const std::exception&) {
            if (why) *why = "unexpected answer " + answer.substr(0, 100);
            return std::nullopt;
        }
    }

    std::string describe() const override {
        return "clickhouse://" + (m_address.user.empty() ? std::string() : m_address.user + "@") +
               m_address.host + ":" + std::to_string(m_address.port) + "/" + m_address.database;
    }

  private:
    // One request: the query alone as the body, or the query in the URL and `data` as the body. False with
    // `error` (ClickHouse's own message, or libcurl's) unless the answer is 200.
    bool query(const std::string& sql, const std::string& data, std::string& answer, std::string& error) {
        answer.clear();
        std::string url = m_base + "?output_format_json_quote_64bit_integers=0";
        const std::string* body = &sql;
        if (!data.empty()) {
            char* escaped = curl_easy_escape(m_curl, sql.data(), static_cast<int>(sql.size()));
            url += "&query=";
            url += escaped ? escaped : "";
            curl_free(escaped);
            body = &data;
        }
        curl_easy_reset(m_curl);
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, 60'000L);
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http");
        if (!m_address.user.empty()) {
            curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_address.user.c_str());
            curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.c_str());
        }
        const CURLcode rc = curl_easy_perform(m_curl);
        if (rc != CURLE_OK) {
            error = curl_easy_strerror(rc);
            return false;
        }
        long status = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            error = "HTTP " + std::to_string(status) + ": " + answer.substr(0, 300);
            while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
            return false;
        }
        return true;
    }

    ClickHouseAddress m_address;
    std::string m_base;
    std::string m_table;
    std::string m_password;
    CURL* m_curl = nullptr;
    std::mutex m_mutex;
};

}  // namespace

std::optional<ClickHouseAddress> parseClickHouseUrl(std::string_view url, std::string* why) {
    const auto bad = [&](const std::string& what) -> std::optional<ClickHouseAddress> {
        if (why) *why = "store \"" + std::string(url.substr(0, 200)) + "\": " + what;
        return std::nullopt;
    };
    constexpr std::string_view SCHEME = "clickhouse://";
    if (url.rfind(SCHEME, 0) != 0) return bad("expected clickhouse://[USER@]HOST:PORT/DB");
    std::string_view rest = url.substr(SCHEME.size());
    ClickHouseAddress a;
    if (const auto at = rest.find('@'); at != std::string_view::npos) {
        a.user = std::string(rest.substr(0, at));
        if (!ident(a.user)) return bad("the user must be 1 to 64 of [A-Za-z0-9_]");
        rest = rest.substr(at + 1);
    }
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return bad("no database (clickhouse://HOST:PORT/DB)");
    a.database = std::string(rest.substr(slash + 1));
    if (!ident(a.database)) return bad("the database must be 1 to 64 of [A-Za-z0-9_]");
    const std::string_view hostPort = rest.substr(0, slash);
    const auto colon = hostPort.rfind(':');
    if (colon == std::string_view::npos) return bad("no port (clickhouse://HOST:PORT/DB)");
    a.host = std::string(hostPort.substr(0, colon));
    if (a.host.empty() || a.host.size() > 253) return bad("no host");
    for (char c : a.host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-'))
            return bad("the host must be a name or an IPv4 address");
    const std::string_view port = hostPort.substr(colon + 1);
    if (port.empty() || port.size() > 5) return bad("the port must be 1 to 65535");
    int p = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return bad("the port must be 1 to 65535");
        p = p * 10 + (c - '0');
    }
    if (p < 1 || p > 65535) return bad("the port must be 1 to 65535");
    a.port = p;
    return a;
}

std::unique_ptr<CollectStore> openClickHouseStore(const ClickHouseAddress& address, std::string* why) {
    auto store = std::make_unique<ClickHouseCollectStore>(address);
    if (!store->open(why)) return nullptr;
    return store;
}

}  // namespace ringroll::collect
