// The report's queries in SQLite's SQL, over the collector's file opened read-only. Each query opens a
// connection of its own, so several run at once (WAL lets them read beside a collector that writes).
// The range is bound (?1, ?2); nothing else from outside reaches the SQL text.

#include <sqlite3.h>

#include <filesystem>

#include "Report.h"

namespace ringroll::report {
namespace {

// The value of `key` in the parameter string ("reporter,unity|key,value|..."), NULL when it is absent:
// tavo_param(params, 'key'), a function of each connection (below). `key` is one of this file's constants.
std::string param(const std::string& key) {
    return "tavo_param(params, '" + key + "')";
}

void paramFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::size_t pn = p ? static_cast<std::size_t>(sqlite3_value_bytes(argv[0])) : 0;
    const auto* k = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const std::size_t kn = k ? static_cast<std::size_t>(sqlite3_value_bytes(argv[1])) : 0;
    const std::string_view params(p ? p : "", pn), key(k ? k : "", kn);
    for (std::size_t at = params.find('|'); at != std::string_view::npos; at = params.find('|', at + 1)) {
        const std::string_view rest = params.substr(at + 1);
        if (rest.size() > key.size() && rest.compare(0, key.size(), key) == 0 && rest[key.size()] == ',') {
            const std::string_view value = rest.substr(key.size() + 1, rest.find('|') - key.size() - 1);
            sqlite3_result_text(ctx, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            return;
        }
    }
    sqlite3_result_null(ctx);
}

// Whether the ad event's "event-name" is exactly `name`.
std::string adEvent(const std::string& name) {
    return "instr(params || '|', '|event-name," + name + "|') > 0";
}

const std::string RANGE = "time >= ?1 AND time < ?2";
const std::string DAY = std::to_string(TICKS_PER_DAY);
const std::string HOUR = std::to_string(TICKS_PER_HOUR);
const std::string AD = "name GLOB '?*-?*' AND instr(params, '|event-name,') > 0";

// Whether a parameter is 1 to `digits` decimal digits.
std::string digitsOnly(const std::string& key, int digits) {
    const std::string v = param(key);
    return "length(" + v + ") BETWEEN 1 AND " + std::to_string(digits) + " AND " + v + " NOT GLOB '*[^0-9]*'";
}
const std::string LEVEL_OK = digitsOnly("game_level", 9);

std::string sqlOf(Query q) {
    switch (q) {
        case Query::Totals:
            // experiment, players, events, player-days, first time, last time
            return "SELECT x, count(DISTINCT device), sum(n), count(*), min(lo), max(hi) FROM "
                   "(SELECT experiment AS x, device, time / " +
                   DAY + " AS day, count(*) AS n, min(time) AS lo, max(time) AS hi FROM events WHERE " +
                   RANGE + " GROUP BY x, device, day) GROUP BY x";
        case Query::Funnel:
            // experiment, level, started, won, started the next too
            return "WITH lv AS (SELECT experiment AS x, device, CAST(" + param("game_level") +
                   " AS INTEGER) AS level, " + param("game_status") + " AS status FROM events WHERE " +
                   RANGE + " AND name = 'um_plus_game_level' AND " + LEVEL_OK +
                   "), "
                   "per AS MATERIALIZED (SELECT x, device, level, max(status = '0') AS started, "
                   "max(status = '1') AS won FROM lv GROUP BY x, device, level) "
                   "SELECT p.x, p.level, sum(p.started), sum(p.won), sum(p.started AND n.device IS NOT NULL) "
                   "FROM per p LEFT JOIN per n ON n.x = p.x AND n.device = p.device AND n.level = p.level + "
                   "1 "
                   "AND n.started = 1 GROUP BY p.x, p.level";
        case Query::Medians:
            // experiment, level, median duration of its wins
            return "WITH w AS (SELECT experiment AS x, CAST(" + param("game_level") +
                   " AS INTEGER) AS level, CAST(" + param("game_duration") +
                   " AS INTEGER) AS ms FROM events WHERE " + RANGE + " AND name = 'um_plus_game_level' AND " +
                   LEVEL_OK + " AND " + digitsOnly("game_duration", 12) + " AND " + param("game_status") +
                   " = '1'), r AS (SELECT x, level, ms, row_number() OVER (PARTITION BY x, level ORDER BY "
                   "ms) "
                   "AS i, count(*) OVER (PARTITION BY x, level) AS c FROM w) "
                   "SELECT x, level, avg(ms) FROM r WHERE i IN ((c + 1) / 2, (c + 2) / 2) GROUP BY x, level";
        case Query::Ads:
            // experiment, event name, unit, loads, fills, impressions, clicks, failures, failed shows (a
            // failure whose previous event of the unit on that device is not its request)
            return "WITH a AS (SELECT experiment AS x, device, seq, name, " + param("ad-id") + " AS unit, " +
                   param("event-name") + " AS ev FROM events WHERE " + RANGE + " AND " + AD +
                   "), l AS (SELECT x, name, unit, ev, lag(ev) OVER (PARTITION BY device, name, unit ORDER "
                   "BY "
                   "seq) AS prev FROM a) SELECT x, name, unit, sum(ev = 'request'), sum(ev = 'onAdReady'), "
                   "sum(ev = 'onAdShow'), sum(ev = 'onAdClick'), sum(ev = 'onAdFailed'), sum(ev = "
                   "'onAdFailed' "
                   "AND prev IS NOT NULL AND prev <> 'request') FROM l GROUP BY x, name, unit";
        case Query::Revenue:
            // experiment, event name, unit, currency, millionths
            return "WITH p AS (SELECT experiment AS x, name, " + param("ad-id") + " AS unit, " +
                   param("event-value") + " AS v FROM events WHERE " + RANGE + " AND " + AD + " AND " +
                   adEvent("onAdPaid") +
                   "), m AS (SELECT x, name, unit, substr(v, 1, instr(v, ' ') - 1) AS digits, "
                   "substr(v, instr(v, ' ') + 1) AS currency FROM p WHERE v GLOB '[0-9]* [A-Z][A-Z][A-Z]') "
                   "SELECT x, name, unit, currency, sum(CAST(digits AS INTEGER)) FROM m WHERE length(digits) "
                   "<= 10 AND digits NOT GLOB '*[^0-9]*' AND length(currency) = 3 GROUP BY x, name, unit, "
                   "currency";
        case Query::Rule:
            // experiment, arrivals, triggers, failed triggers, level ends
            return "SELECT experiment, sum(name = 'iner_arrive'), sum(name = 'iner_trigger'), "
                   "sum(name = 'iner_trigger_failed'), sum(name = 'um_plus_game_level' AND " +
                   param("game_status") + " IN ('1', '-1')) FROM events WHERE " + RANGE +
                   " AND name IN ('iner_arrive', 'iner_trigger', 'iner_trigger_failed', "
                   "'um_plus_game_level') "
                   "GROUP BY experiment";
        case Query::Cohorts:
            // experiment, first day, players, seen the next day, seen 7 days later
            return "WITH d AS MATERIALIZED (SELECT DISTINCT experiment AS x, device, time / " + DAY +
                   " AS day FROM events WHERE " + RANGE +
                   "), f AS (SELECT x, device, min(day) AS first FROM d GROUP BY x, device) "
                   "SELECT f.x, f.first, count(DISTINCT f.device), "
                   "count(DISTINCT CASE WHEN d.day = f.first + 1 THEN d.device END), "
                   "count(DISTINCT CASE WHEN d.day = f.first + 7 THEN d.device END) "
                   "FROM f JOIN d ON d.x = f.x AND d.device = f.device GROUP BY f.x, f.first";
        case Query::OverTime:
            // experiment, hour, network, impressions
            return "SELECT experiment, time / " + HOUR +
                   " AS hour, substr(name, 1, instr(name, '-') - 1) AS network, count(*) FROM events WHERE " +
                   RANGE + " AND " + AD + " AND " + adEvent("onAdShow") +
                   " GROUP BY experiment, hour, network";
    }
    return {};
}

class Connection {
  public:
    ~Connection() {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_db);
    }
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

class SqliteReportSource final : public ReportSource {
  public:
    explicit SqliteReportSource(std::string path) : m_path(std::move(path)) {}

    std::optional<Table> run(Query query, const Range& range, std::string* why) override {
        Connection c;
        const auto fail = [&](const char* what) -> std::optional<Table> {
            if (why)
                *why =
                    m_path + ": " + what + " (" + (c.m_db ? sqlite3_errmsg(c.m_db) : "out of memory") + ")";
            return std::nullopt;
        };
        if (sqlite3_open_v2(m_path.c_str(), &c.m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK)
            return fail("cannot open the store");
        sqlite3_busy_timeout(c.m_db, 10'000);
        sqlite3_create_function_v2(c.m_db, "tavo_param", 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   paramFunction, nullptr, nullptr, nullptr);
        const std::string sql = sqlOf(query);
        if (sqlite3_prepare_v2(c.m_db, sql.c_str(), -1, &c.m_stmt, nullptr) != SQLITE_OK)
            return fail("cannot read the events");
        sqlite3_bind_int64(c.m_stmt, 1, range.from());
        sqlite3_bind_int64(c.m_stmt, 2, range.to());
        Table table;
        for (;;) {
            const int rc = sqlite3_step(c.m_stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return fail("cannot read the events");
            auto& row = table.emplace_back();
            const int n = sqlite3_column_count(c.m_stmt);
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(c.m_stmt, i)) {
                    case SQLITE_INTEGER:
                        row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(c.m_stmt, i)));
                        break;
                    case SQLITE_FLOAT:
                        row.emplace_back(sqlite3_column_double(c.m_stmt, i));
                        break;
                    case SQLITE_NULL:
                        row.emplace_back(nullptr);
                        break;
                    default: {
                        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(c.m_stmt, i));
                        row.emplace_back(std::string(
                            p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(c.m_stmt, i))));
                    }
                }
            }
        }
        return table;
    }

    std::string describe() const override { return "sqlite:" + m_path; }

  private:
    std::string m_path;
};

}  // namespace

std::unique_ptr<ReportSource> openSqliteReportSource(const std::string& path, std::string* why) {
    // The queries run side by side, each on its own connection; SQLite's count of memory in use takes a
    // process-wide lock at each allocation, which made them wait on each other. Off, when SQLite has not
    // started yet in this process (otherwise the call is refused and changes nothing).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (why) *why = path + ": no collector's database there";
        return nullptr;
    }
    // Whether it is one: a table "events" with the collector's columns.
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    const bool ok =
        opened &&
        sqlite3_prepare_v2(db, "SELECT device, seq, time, experiment, name, params FROM events LIMIT 0", -1,
                           &stmt, nullptr) == SQLITE_OK;
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (!ok) {
        if (why) *why = path + ": not a collector's database (" + message + ")";
        return nullptr;
    }
    return std::make_unique<SqliteReportSource>(path);
}

}  // namespace ringroll::report
