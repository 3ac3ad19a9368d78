// The report's queries in ClickHouse's SQL, over its HTTP interface with libcurl, each on a connection of
// its own. The table is read with FINAL (the collector's ReplacingMergeTree keeps one row per (device, seq)
// only after a merge). Every query is sent with readonly=2: a report never changes the store. The range
// reaches the SQL text as two integers formatted here; nothing else from outside does.

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "CollectStore.h"
#include "Report.h"

namespace ringroll::report {
namespace {

constexpr std::size_t MAX_ANSWER_BYTES = 64 * 1024 * 1024;

// The value of `key` in the parameter string, "" when it is absent (`key` is one of this file's constants).
std::string param(const std::string& key, const std::string& from = "params") {
    return "extract(" + from + ", '\\\\|" + key + ",([^|]*)')";
}

const std::string DAY = std::to_string(TICKS_PER_DAY);
const std::string HOUR = std::to_string(TICKS_PER_HOUR);
const std::string AD = "match(name, '^.+-.+$') AND position(params, '|event-name,') > 0";
// A level event's level, checked as the SQLite queries check it.
const std::string LEVEL_OK = "match(" + param("game_level") + ", '^[0-9]{1,9}$')";

size_t collectBody(char* data, size_t size, size_t n, void* user) {
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * n > MAX_ANSWER_BYTES) return 0;
    out->append(data, size * n);
    return size * n;
}

class ClickHouseReportSource final : public ReportSource {
  public:
    explicit ClickHouseReportSource(collect::ClickHouseAddress address) : m_address(std::move(address)) {
        m_table = m_address.database + ".events";
        if (const char* pw = std::getenv("TAVO_CLICKHOUSE_PASSWORD")) m_password = pw;
    }

    std::optional<Table> run(Query query, const Range& range, std::string* why) override {
        std::string answer, error;
        if (!request(sqlOf(query, range) + " FORMAT JSONCompact", answer, error)) {
            if (why) *why = describe() + ": " + error;
            return std::nullopt;
        }
        const auto parsed = nlohmann::json::parse(answer, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("data") ||
            !parsed["data"].is_array()) {
            if (why) *why = describe() + ": an answer that is not ClickHouse's JSONCompact";
            return std::nullopt;
        }
        Table table;
        for (const auto& row : parsed["data"]) {
            if (!row.is_array()) continue;
            table.push_back(row.get<std::vector<nlohmann::json>>());
        }
        return table;
    }

    std::string describe() const override {
        return "clickhouse://" + (m_address.user.empty() ? std::string() : m_address.user + "@") +
               m_address.host + ":" + std::to_string(m_address.port) + "/" + m_address.database;
    }

    // Whether the table is there with the collector's columns.
    bool check(std::string* why) {
        std::string answer, error;
        if (!request("SELECT device, seq, time, experiment, name, params FROM " + m_table + " LIMIT 0",
                     answer, error)) {
            if (why) *why = describe() + ": not a collector's store (" + error + ")";
            return false;
        }
        return true;
    }

  private:
    std::string sqlOf(Query q, const Range& range) const {
        const std::string from = m_table + " FINAL WHERE time >= " + std::to_string(range.from()) +
                                 " AND time < " + std::to_string(range.to());
        switch (q) {
            case Query::Totals:
                return "SELECT x, uniqExact(device), sum(n), count(), min(lo), max(hi) FROM (SELECT "
                       "experiment "
                       "AS x, device, intDiv(time, " +
                       DAY + ") AS day, count() AS n, min(time) AS lo, max(time) AS hi FROM " + from +
                       " GROUP BY x, device, day) GROUP BY x";
            case Query::Funnel:
                return "SELECT x, level, sum(started), sum(won), sum(started AND has(startedLevels, level + "
                       "1)) "
                       "FROM (SELECT x, device, groupArray(level) AS levels, groupArray(s) AS starts, "
                       "groupArray(w) AS wins, groupArrayIf(level, s = 1) AS startedLevels FROM (SELECT "
                       "experiment AS x, device, toInt64(" +
                       param("game_level") + ") AS level, max(" + param("game_status") +
                       " = '0') AS s, max(" + param("game_status") + " = '1') AS w FROM " + from +
                       " AND name = 'um_plus_game_level' AND " + LEVEL_OK +
                       " GROUP BY x, device, level) GROUP BY x, device) "
                       "ARRAY JOIN levels AS level, starts AS started, wins AS won GROUP BY x, level";
            case Query::Medians:
                return "SELECT x, level, (a[intDiv(length(a) + 1, 2)] + a[intDiv(length(a) + 2, 2)]) / 2 "
                       "FROM "
                       "(SELECT experiment AS x, toInt64(" +
                       param("game_level") + ") AS level, arraySort(groupArray(toInt64(" +
                       param("game_duration") + "))) AS a FROM " + from +
                       " AND name = 'um_plus_game_level' AND " + LEVEL_OK + " AND " + param("game_status") +
                       " = '1' AND match(" + param("game_duration") + ", '^[0-9]{1,12}$') GROUP BY x, level)";
            case Query::Ads:
                // Per device and unit its events in order: a failed show is a failure whose previous event
                // is not the unit's request.
                return "SELECT x, name, unit, sum(arrayCount(e -> e = 'request', evs)), "
                       "sum(arrayCount(e -> e = 'onAdReady', evs)), sum(arrayCount(e -> e = 'onAdShow', "
                       "evs)), "
                       "sum(arrayCount(e -> e = 'onAdClick', evs)), sum(arrayCount(e -> e = 'onAdFailed', "
                       "evs)), "
                       "sum(length(arrayFilter((e, i) -> e = 'onAdFailed' AND i > 1 AND evs[i - 1] != "
                       "'request', "
                       "evs, arrayEnumerate(evs)))) FROM (SELECT x, name, unit, arrayMap(e -> e.2, "
                       "arraySort(groupArray((seq, ev)))) AS evs FROM (SELECT experiment AS x, device, seq, "
                       "name, " +
                       param("ad-id") + " AS unit, " + param("event-name") + " AS ev FROM " + from + " AND " +
                       AD + ") GROUP BY x, device, name, unit) GROUP BY x, name, unit";
            case Query::Revenue:
                return "SELECT experiment, name, unit, currency, sum(toInt64(digits)) FROM (SELECT "
                       "experiment, "
                       "name, " +
                       param("ad-id") + " AS unit, " + param("event-value") +
                       " AS v, extract(v, '^([0-9]{1,10}) [A-Z]{3}$') AS digits, extract(v, '^[0-9]{1,10} "
                       "([A-Z]{3})$') AS currency FROM " +
                       from + " AND " + AD + " AND " + param("event-name") +
                       " = 'onAdPaid') WHERE digits != '' GROUP BY experiment, name, unit, currency";
            case Query::Rule:
                return "SELECT experiment, countIf(name = 'iner_arrive'), countIf(name = 'iner_trigger'), "
                       "countIf(name = 'iner_trigger_failed'), countIf(name = 'um_plus_game_level' AND " +
                       param("game_status") + " IN ('1', '-1')) FROM " + from +
                       " AND name IN ('iner_arrive', 'iner_trigger', 'iner_trigger_failed', "
                       "'um_plus_game_level') GROUP BY experiment";
            case Query::Cohorts:
                return "SELECT x, first, count(), countIf(has(days, first + 1)), countIf(has(days, first + "
                       "7)) "
                       "FROM (SELECT experiment AS x, device, groupUniqArray(intDiv(time, " +
                       DAY + ")) AS days, arrayReduce('min', days) AS first FROM " + from +
                       " GROUP BY x, device) GROUP BY x, first";
            case Query::OverTime:
                return "SELECT experiment, intDiv(time, " + HOUR +
                       ") AS hour, substring(name, 1, position(name, '-') - 1) AS network, count() FROM " +
                       from + " AND " + AD + " AND " + param("event-name") +
                       " = 'onAdShow' GROUP BY experiment, hour, network";
        }
        return {};
    }

    bool request(const std::string& sql, std::string& answer, std::string& error) const {
        static std::once_flag curlReady;
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        CURL* curl = curl_easy_init();
        if (!curl) {
            error = "cannot start libcurl";
            return false;
        }
        const std::string url = "http://" + m_address.host + ":" + std::to_string(m_address.port) +
                                "/?readonly=2&output_format_json_quote_64bit_integers=0";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, sql.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sql.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 120'000L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        if (!m_address.user.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, m_address.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
        }
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        if (rc != CURLE_OK) {
            error = curl_easy_strerror(rc);
            return false;
        }
        if (status != 200) {
            error = "HTTP " + std::to_string(status) + ": " + answer.substr(0, 300);
            while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
            return false;
        }
        return true;
    }

    collect::ClickHouseAddress m_address;
    std::string m_table;
    std::string m_password;
};

}  // namespace

std::unique_ptr<ReportSource> openReportSource(std::string_view spec, std::string* why) {
    if (spec.rfind("sqlite:", 0) == 0) {
        const std::string path(spec.substr(7));
        if (path.empty()) {
            if (why) *why = "sqlite: needs a path (sqlite:PATH)";
            return nullptr;
        }
        return openSqliteReportSource(path, why);
    }
    if (spec.rfind("clickhouse://", 0) == 0) {
        const auto address = collect::parseClickHouseUrl(spec, why);
        if (!address) return nullptr;
        auto source = std::make_unique<ClickHouseReportSource>(*address);
        if (!source->check(why)) return nullptr;
        return source;
    }
    if (why)
        *why = "unknown store \"" + std::string(spec.substr(0, 100)) +
               "\": expected sqlite:PATH or clickhouse://HOST:PORT/DB";
    return nullptr;
}

}  // namespace ringroll::report
