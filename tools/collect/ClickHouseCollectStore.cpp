// The collector's ClickHouse store (CollectStore.h), over ClickHouse's HTTP interface with libcurl.
//
// The table is a ReplacingMergeTree ordered by (device, seq) with a version column, `ver`, that counts
// down with the collector's clock (2^64 - 1 less microseconds since 1970, never repeating within one
// collector): where rows of one (device, seq) meet, in a merge or in a read with FINAL, the one kept is
// the one with the largest `ver`, so the first one stored. A row written again later, by this collector
// or another one, whatever it holds, loses to it; it never replaces what is stored.
//
// So most writes need no read. The store keeps, per device, the highest sequence number it knows to be
// stored (its mark: learned from the table the first time this collector sees the device, then moved by
// its own writes). A batch's numbers above the mark are taken as new and go straight into the INSERT;
// only numbers at or below it are read first (one SELECT ... FINAL for the whole group), to tell a resend
// (the same content: a duplicate, not written again) from a replay with other content (a conflict: none of
// the batch is written). A write of several batches is thus one INSERT ... FORMAT JSONEachRow, with a
// read before it only for devices seen for the first time or for numbers at or below their marks.
//
// With several collectors on one table each has its own marks, which lag behind what the others stored.
// Numbers above this collector's mark that another one stored since are written again: a resend of the
// same events is then counted as stored rather than as duplicates, and a replay with other content is
// answered as stored although its rows lose to the first ones; either way the table keeps each
// (device, seq) once, with the content first stored. Two writes of one (device, seq) at the same moment on
// two collectors are told apart by their clocks.
//
// Device keys (CollectStore.h) live in DB.device_keys, a ReplacingMergeTree(ver) ordered by device, with
// the same first-wins version. The store keeps what it read of each id's key; it reads again for an id it
// does not know, for one it knows without a key once KEYLESS_RECHECK_MS has passed or when a keyed batch
// comes for it (to register that key: inserted, then read back, since another collector may have
// registered one first), and for a batch whose key is not the one it knows. A keyed device's batches thus
// cost no read once its key is known.
//
// Up to WRITERS writes run at once (the endpoint gives them no device in common), each on a kept-alive
// connection of its own; the marks are shared under a lock.
//
// ClickHouse stores an INSERT of one block (up to a million rows) as one part, whole or not at all; it
// answers 200 only once the part is written. Every count reads with FINAL.
//
// Values reach SQL only as checked text: device ids are [A-Za-z0-9._-] (EventBatch.h) and are still quoted
// with ClickHouse's escapes; sequence numbers are integers; rows go in the body as JSON.

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "CollectStore.h"

namespace ringroll::collect {
namespace {

constexpr std::size_t MAX_ANSWER_BYTES = 64 * 1024 * 1024;
// Devices whose marks are kept; past it they are all forgotten (and learned again from the table).
constexpr std::size_t MAX_MARKS = 1'000'000;
// Writes at once, each on a connection of its own.
constexpr std::size_t WRITERS = 4;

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

// `s` as a JSON string (its UTF-8 as it is, checked by the batch's rules; quotes, backslashes and control
// characters escaped).
void appendJson(std::string& out, std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0;  // the start of the run of characters not yet appended
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u >= 0x20 && u != '"' && u != '\\') continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        if (u >= 0x20) {
            out.push_back('\\');
            out.push_back(s[i]);
        } else {
            out += "\\u00";
            out.push_back(HEX[u >> 4]);
            out.push_back(HEX[u & 15]);
        }
    }
    out.append(s.data() + plain, s.size() - plain);
    out.push_back('"');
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

// The lines of a JSONEachRow answer, each parsed; false when one is not a JSON object.
template <typename Each>
bool eachRow(const std::string& answer, Each&& each) {
    std::size_t start = 0;
    while (start < answer.size()) {
        std::size_t end = answer.find('\n', start);
        if (end == std::string::npos) end = answer.size();
        const std::string_view line(answer.data() + start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const auto row = nlohmann::json::parse(line, nullptr, false);
        if (row.is_discarded() || !row.is_object()) return false;
        try {
            each(row);
        } catch (const nlohmann::json::exception&) {
            return false;
        }
    }
    return true;
}

class ClickHouseCollectStore final : public CollectStore {
  public:
    explicit ClickHouseCollectStore(ClickHouseAddress address) : m_address(std::move(address)) {
        m_base = "http://" + m_address.host + ":" + std::to_string(m_address.port) + "/";
        m_table = m_address.database + ".events";
        if (const char* pw = std::getenv("TAVO_CLICKHOUSE_PASSWORD")) m_password = pw;
    }
    ~ClickHouseCollectStore() override {
        for (CURL* c : m_idle) curl_easy_cleanup(c);
        curl_slist_free_all(m_headers);
    }

    bool open(std::string* why) {
        m_headers = curl_slist_append(nullptr, "Expect:");
        if (!m_headers) {
            if (why) *why = "cannot start libcurl";
            return false;
        }
        Connection conn(*this);
        if (!conn) {
            if (why) *why = "cannot start libcurl";
            return false;
        }
        std::string answer, error;
        if (!query(conn, "CREATE DATABASE IF NOT EXISTS " + m_address.database, {}, answer, error) ||
            !query(conn,
                   "CREATE TABLE IF NOT EXISTS " + m_table +
                       " (device String, seq UInt64, time Int64, app String, version String, channel String, "
                       "experiment String, vendor String, name String, params String, dropped UInt64, "
                       "received UInt64, ver UInt64) ENGINE = ReplacingMergeTree(ver) ORDER BY (device, seq)",
                   {}, answer, error) ||
            !query(conn,
                   "CREATE TABLE IF NOT EXISTS " + m_address.database +
                       ".device_keys (device String, key_hash String, registered UInt64, ver UInt64) "
                       "ENGINE = ReplacingMergeTree(ver) ORDER BY device",
                   {}, answer, error)) {
            if (why) *why = describe() + ": cannot create the tables: " + error;
            return false;
        }
        // A table made before the version column keeps the last row written of a key, which a replay
        // would replace: it is not used.
        if (!query(conn,
                   "SELECT count() FROM system.columns WHERE database = " + sqlQuoted(m_address.database) +
                       " AND table = 'events' AND name = 'ver'",
                   {}, answer, error)) {
            if (why) *why = describe() + ": cannot read the table's columns: " + error;
            return false;
        }
        if (answer.rfind('1', 0) != 0) {
            if (why)
                *why = describe() + ": " + m_table +
                       " has no column ver (it was made by an earlier collector); rename it and copy its "
                       "rows into a new table (docs/delivery.md)";
            return false;
        }
        return true;
    }

    std::size_t writers() const override { return WRITERS; }

    std::vector<WriteOutcome> write(const std::vector<const tavo::platform::EventBatch*>& batches) override {
        std::vector<WriteOutcome> outcomes(batches.size());
        const auto failAll = [&](const std::string& error) {
            for (auto& o : outcomes) o = WriteOutcome{WriteOutcome::Kind::Failed, 0, 0, error};
            return outcomes;
        };
        Connection conn(*this);
        if (!conn) return failAll("cannot start libcurl");
        std::string answer, error;
        const std::vector<bool> refused = checkKeys(conn, batches, outcomes, error);
        if (!error.empty()) return failAll(error);

        // The marks of devices this collector has not seen yet, from the table.
        std::set<std::string> unknown;
        std::unordered_map<std::string, int64_t> marks;  // this group's view: the marks before it
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const tavo::platform::EventBatch* b : batches) {
                const auto it = m_marks.find(b->context.device);
                if (it == m_marks.end())
                    unknown.insert(b->context.device);
                else
                    marks[b->context.device] = it->second;
            }
        }
        if (!unknown.empty()) {
            std::string list;
            for (const std::string& d : unknown) list += (list.empty() ? "" : ",") + sqlQuoted(d);
            if (!query(conn,
                       "SELECT device, max(seq) AS mark FROM " + m_table + " WHERE device IN (" + list +
                           ") GROUP BY device FORMAT JSONEachRow",
                       {}, answer, error))
                return failAll("cannot read the stored marks: " + error);
            std::unordered_map<std::string, int64_t> found;
            if (!eachRow(answer, [&](const nlohmann::json& row) {
                    found[row.at("device").get<std::string>()] = row.at("mark").get<int64_t>();
                }))
                return failAll("cannot read the stored marks");
            for (const std::string& d : unknown) marks[d] = found.count(d) ? found[d] : 0;
        }

        // What is stored at or below the marks, in the ranges the batches cover there.
        std::string where;
        for (std::size_t i = 0; i < batches.size(); ++i) {
            const tavo::platform::EventBatch* b = batches[i];
            const int64_t mark = marks[b->context.device];
            if (refused[i] || b->events.front().seq > mark) continue;
            if (!where.empty()) where += " OR ";
            where += "(device = " + sqlQuoted(b->context.device) +
                     " AND seq >= " + std::to_string(b->events.front().seq) +
                     " AND seq <= " + std::to_string(std::min(b->events.back().seq, mark)) + ")";
        }
        std::map<std::pair<std::string, int64_t>, Existing> existing;
        if (!where.empty()) {
            if (!query(conn,
                       "SELECT device, seq, time, vendor, name, params FROM " + m_table + " FINAL WHERE " +
                           where + " FORMAT JSONEachRow",
                       {}, answer, error))
                return failAll("cannot read the stored events: " + error);
            if (!eachRow(answer, [&](const nlohmann::json& row) {
                    existing[{row.at("device").get<std::string>(), row.at("seq").get<int64_t>()}] =
                        Existing{row.at("time").get<int64_t>(), row.at("vendor").get<std::string>(),
                                 row.at("name").get<std::string>(), row.at("params").get<std::string>()};
                }))
                return failAll("cannot read the stored events");
        }

        std::string rows;
        const int64_t received = nowMillis();
        const std::string ver = std::to_string(nextVersion());
        std::unordered_map<std::string, int64_t> moved;  // the marks once the insert is in
        for (std::size_t b = 0; b < batches.size(); ++b) {
            if (refused[b]) continue;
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
            int64_t& to = moved[batch.context.device];
            to = std::max(to, batch.events.back().seq);
            for (const tavo::platform::BatchEvent* e : fresh) {
                // A later batch of the same group sees this one's events as stored.
                existing[{batch.context.device, e->seq}] = Existing{e->time, e->vendor, e->name, e->params};
                appendRow(rows, batch, *e, received, ver);
                ++outcome.stored;
            }
        }
        if (!rows.empty() &&
            !query(conn, "INSERT INTO " + m_table + " FORMAT JSONEachRow", rows, answer, error))
            return failAll("cannot insert: " + error);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_marks.size() + marks.size() > MAX_MARKS) m_marks.clear();
        for (const auto& [device, before] : marks) {
            int64_t& mark = m_marks[device];
            mark = std::max({mark, before, moved.count(device) ? moved[device] : 0});
        }
        return outcomes;
    }

    std::optional<int64_t> countRows(std::string* why) override {
        Connection conn(*this);
        std::string answer, error;
        if (!conn || !query(conn, "SELECT count() FROM " + m_table + " FINAL", {}, answer, error)) {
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
    // A libcurl handle (and so a kept-alive connection) of the store's, taken for one write or count.
    class Connection {
      public:
        explicit Connection(ClickHouseCollectStore& store) : m_store(store) {
            std::lock_guard<std::mutex> lock(store.m_mutex);
            if (!store.m_idle.empty()) {
                m_curl = store.m_idle.back();
                store.m_idle.pop_back();
            }
            if (!m_curl) m_curl = curl_easy_init();
        }
        ~Connection() {
            if (!m_curl) return;
            std::lock_guard<std::mutex> lock(m_store.m_mutex);
            m_store.m_idle.push_back(m_curl);
        }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        explicit operator bool() const { return m_curl != nullptr; }
        CURL* get() const { return m_curl; }

      private:
        ClickHouseCollectStore& m_store;
        CURL* m_curl = nullptr;
    };

    struct KeyState {
        std::string digest;   // "" when the id has none
        int64_t checked = 0;  // when it was read (nowMillis)
    };

    // The device keys of the batches (CollectStore.h): read where this collector does not know them, or
    // where what it knows may have changed (an id without a key, read KEYLESS_RECHECK_MS ago or more; a
    // key other than the one known), registered for ids that have none by their first keyed batch (the
    // first written wins: read back after the insert). Per batch, whether it is refused, with its outcome
    // set; `error` set when the store failed.
    std::vector<bool> checkKeys(const Connection& conn,
                                const std::vector<const tavo::platform::EventBatch*>& batches,
                                std::vector<WriteOutcome>& outcomes, std::string& error) {
        std::vector<bool> refused(batches.size(), false);
        std::vector<std::string> digests;  // of each batch's key, "" for none
        for (const auto* b : batches)
            digests.push_back(b->context.key.empty() ? std::string() : keyDigest(b->context.key));
        const int64_t now = nowMillis();
        std::set<std::string> unread;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (std::size_t i = 0; i < batches.size(); ++i) {
                const auto it = m_keys.find(batches[i]->context.device);
                if (it == m_keys.end() ||
                    (it->second.digest.empty() &&
                     (!digests[i].empty() || now - it->second.checked >= KEYLESS_RECHECK_MS)) ||
                    (!it->second.digest.empty() && !digests[i].empty() && digests[i] != it->second.digest))
                    unread.insert(batches[i]->context.device);
            }
        }
        if (!unread.empty() && !readKeys(conn, unread, now, error)) return refused;
        std::map<std::string, std::string> fresh;  // device -> the digest it registers
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (std::size_t i = 0; i < batches.size(); ++i)
                if (!digests[i].empty() && m_keys[batches[i]->context.device].digest.empty())
                    fresh.emplace(batches[i]->context.device, digests[i]);
        }
        if (!fresh.empty()) {
            std::string rows, answer;
            const std::string ver = std::to_string(nextVersion());
            std::set<std::string> devices;
            for (const auto& [device, digest] : fresh) {
                devices.insert(device);
                rows += "{\"device\":";
                appendJson(rows, device);
                rows += ",\"key_hash\":\"" + digest + "\",\"registered\":" + std::to_string(now) +
                        ",\"ver\":" + ver + "}\n";
            }
            if (!query(conn, "INSERT INTO " + m_address.database + ".device_keys FORMAT JSONEachRow", rows,
                       answer, error)) {
                error = "cannot keep the device keys: " + error;
                return refused;
            }
            if (!readKeys(conn, devices, now, error)) return refused;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < batches.size(); ++i)
            if (auto r = keyRefusal(batches[i]->context, m_keys[batches[i]->context.device].digest)) {
                outcomes[i] = std::move(*r);
                refused[i] = true;
            }
        return refused;
    }

    bool readKeys(const Connection& conn, const std::set<std::string>& devices, int64_t now,
                  std::string& error) {
        std::string list, answer;
        for (const std::string& d : devices) list += (list.empty() ? "" : ",") + sqlQuoted(d);
        if (!query(conn,
                   "SELECT device, key_hash FROM " + m_address.database +
                       ".device_keys FINAL WHERE device IN (" + list + ") FORMAT JSONEachRow",
                   {}, answer, error)) {
            error = "cannot read the device keys: " + error;
            return false;
        }
        std::map<std::string, std::string> found;
        if (!eachRow(answer, [&](const nlohmann::json& row) {
                found[row.at("device").get<std::string>()] = row.at("key_hash").get<std::string>();
            })) {
            error = "cannot read the device keys";
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_keys.size() + devices.size() > MAX_MARKS) m_keys.clear();
        for (const std::string& d : devices)
            m_keys[d] = KeyState{found.count(d) ? found[d] : std::string(), now};
        return true;
    }

    // The version of the rows of the next INSERT: counts down with the clock, a step at least each time.
    uint64_t nextVersion() {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto micros = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count());
        m_lastMicros = std::max(micros, m_lastMicros + 1);
        return std::numeric_limits<uint64_t>::max() - m_lastMicros;
    }

    static void appendRow(std::string& rows, const tavo::platform::EventBatch& batch,
                          const tavo::platform::BatchEvent& e, int64_t received, const std::string& ver) {
        rows += "{\"device\":";
        appendJson(rows, batch.context.device);
        rows += ",\"seq\":" + std::to_string(e.seq) + ",\"time\":" + std::to_string(e.time) + ",\"app\":";
        appendJson(rows, batch.context.app);
        rows += ",\"version\":";
        appendJson(rows, batch.context.version);
        rows += ",\"channel\":";
        appendJson(rows, batch.context.channel);
        rows += ",\"experiment\":";
        appendJson(rows, batch.context.experiment);
        rows += ",\"vendor\":";
        appendJson(rows, e.vendor);
        rows += ",\"name\":";
        appendJson(rows, e.name);
        rows += ",\"params\":";
        appendJson(rows, e.params);
        rows += ",\"dropped\":" + std::to_string(batch.dropped) +
                ",\"received\":" + std::to_string(received) + ",\"ver\":" + ver + "}\n";
    }

    // One request: the query alone as the body, or the query in the URL and `data` as the body. False with
    // `error` (ClickHouse's own message, or libcurl's) unless the answer is 200.
    bool query(const Connection& conn, const std::string& sql, const std::string& data, std::string& answer,
               std::string& error) {
        CURL* const curl = conn.get();
        answer.clear();
        std::string url = m_base + "?output_format_json_quote_64bit_integers=0";
        const std::string* body = &sql;
        if (!data.empty()) {
            char* escaped = curl_easy_escape(curl, sql.data(), static_cast<int>(sql.size()));
            url += "&query=";
            url += escaped ? escaped : "";
            curl_free(escaped);
            body = &data;
        }
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 60'000L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        // No "Expect: 100-continue" wait before the body: the server reads it in any case.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers);
        if (!m_address.user.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, m_address.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
        }
        const CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK) {
            error = curl_easy_strerror(rc);
            return false;
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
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
    curl_slist* m_headers = nullptr;
    std::mutex m_mutex;  // the idle handles, the marks, the clock
    std::vector<CURL*> m_idle;
    // Per device, the highest sequence number known to be stored (0: none).
    std::unordered_map<std::string, int64_t> m_marks;
    // Per device, its key's digest as last read, and when.
    std::unordered_map<std::string, KeyState> m_keys;
    uint64_t m_lastMicros = 0;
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
