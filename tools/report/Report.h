#pragma once
// What the delivered events say: the figures behind `tavo report` and the dashboard, read from the
// collector's store (its table "events", see CollectStore.h) by queries that aggregate in the database.
//
// Events, as the SDK reports them:
//   um_plus_game_level   "game_level", "game_status" ("0" entered, "1" won, "-1" lost), "game_duration" (ms)
//   <Network>-<Type>     an ad event ("TopOn-Interstitial"): "ad-id", "event-name" ("request", "onAdReady",
//                        "onAdShow", "onAdClick", "onAdFailed", "onAdClosed", "onAdPaid" ...), "event-value"
//                        ("onAdPaid": "<millionths> <currency>", "6000 USD")
//   iner_arrive          a level end that may show the level-end ad
//   iner_trigger         the level-end rule started a show; "iner_trigger_failed" follows when it failed
//                        before reaching the screen, so an impression of the rule is a trigger without one
//
// The figures (each split by the events' "experiment", the variant tag of the configuration the device
// ran; "" when it ran none):
//   variants   players (devices), events, player-days (a device seen on a day), level ends, the first and
//              last event's time
//   funnel     per level: players who started it, won it, and, of those who started it, started the next;
//              the median duration of its wins (the middle one, or the mean of the two middle ones)
//   ads        per ad unit (network, type, unit id, and the placements the ad configurations give it):
//              loads ("request"), fills ("onAdReady"), impressions ("onAdShow"), clicks ("onAdClick"),
//              failures ("onAdFailed", of loads and shows alike), failed shows (an "onAdFailed" of a unit
//              whose previous event on that device was not its "request": the unit held an ad), and the
//              "onAdPaid" values summed by currency (values of 1 to 10 digits only)
//   rule       level-end rule: arrivals, triggers, failed triggers, impressions (the difference)
//   cohorts    per first day a device was seen: players, and how many of them were seen 1 and 7 days later
//   over time  full-screen and banner impressions per network per hour
// Days and hours are those of the devices' clocks (their local wall clock), as the events carry them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ringroll::report {

inline constexpr int64_t TICKS_PER_SECOND = 10'000'000;
inline constexpr int64_t TICKS_PER_HOUR = 3600 * TICKS_PER_SECOND;
inline constexpr int64_t TICKS_PER_DAY = 24 * TICKS_PER_HOUR;

// The events' times taken: since <= time < until (device ticks); either may be open.
struct Range {
    std::optional<int64_t> since;
    std::optional<int64_t> until;
    int64_t from() const { return since.value_or(0); }
    int64_t to() const { return until.value_or(INT64_MAX); }
};

// "2024-01-01", "2024-01-01T09:30" or "2024-01-01T09:30:15" (a device's wall-clock time) as ticks; nothing
// for anything else.
std::optional<int64_t> parseTime(std::string_view text);
// "2024-01-01T09:30:15" of ticks.
std::string formatTime(int64_t ticks);
std::string formatDay(int64_t day);

struct VariantTotals {
    std::string variant;
    int64_t players = 0, events = 0, playerDays = 0, levelEnds = 0;
    int64_t firstTime = 0, lastTime = 0;
};

struct LevelRow {
    std::string variant;
    int64_t level = 0;
    int64_t started = 0, won = 0, reachedNext = 0;
    std::optional<double> medianMs;
};

struct AdRow {
    std::string variant;
    std::string network, type, unit;
    std::string placement;  // "" when no ad configuration names the unit; "a,b" when several do
    int64_t loads = 0, fills = 0, impressions = 0, clicks = 0, failures = 0, failedShows = 0;
    std::map<std::string, int64_t> revenueMicros;  // by currency
};

struct RuleRow {
    std::string variant;
    int64_t arrivals = 0, triggers = 0, failedTriggers = 0;
    int64_t impressions() const { return triggers - failedTriggers; }
};

struct CohortRow {
    std::string variant;
    int64_t day = 0;  // days since 1970-01-01 of the devices' clocks
    int64_t players = 0, back1 = 0, back7 = 0;
};

struct TimeRow {
    std::string variant;
    int64_t hour = 0;  // hours since 1970-01-01 00:00
    std::string network;
    int64_t impressions = 0;
};

struct ReportData {
    Range range;
    std::vector<VariantTotals> variants;
    std::vector<LevelRow> levels;
    std::vector<AdRow> ads;
    std::vector<RuleRow> rules;
    std::vector<CohortRow> cohorts;
    std::vector<TimeRow> overTime;
    // The last day events were seen on (or the last day of the range): a cohort is complete for day N
    // retention once this is at least its day + N.
    int64_t lastDay = 0;
};

// Table answers of the stores: rows of JSON values (numbers, strings, null), columns as each query names.
using Table = std::vector<std::vector<nlohmann::json>>;

enum class Query { Totals, Funnel, Medians, Ads, Revenue, Rule, Cohorts, OverTime };

// A store the figures can be read from.
class ReportSource {
  public:
    virtual ~ReportSource() = default;
    // One query's rows over the range, or nothing with `why`. May be called from several threads at once.
    virtual std::optional<Table> run(Query query, const Range& range, std::string* why) = 0;
    virtual std::string describe() const = 0;
};

// "sqlite:PATH" (opened read-only; a missing file is an error, never created) or
// "clickhouse://[USER@]HOST:PORT/DB" (the password from $TAVO_CLICKHOUSE_PASSWORD, as the collector takes
// it); nothing, with `why`, when it is neither or cannot be used.
std::unique_ptr<ReportSource> openReportSource(std::string_view spec, std::string* why);
std::unique_ptr<ReportSource> openSqliteReportSource(const std::string& path, std::string* why);

// Unit id -> placement names, from ad configuration texts ("placeList"[].name, "adList"[].adid).
using PlacementMap = std::map<std::string, std::vector<std::string>, std::less<>>;
void addPlacements(std::string_view adConfigText, PlacementMap& into);

// Runs the queries (at once, each on its own connection where the store has them) and puts the answers
// together; nothing, with `why` naming the query and the store's message, when one fails.
std::optional<ReportData> buildReport(ReportSource& source, const Range& range,
                                      const PlacementMap& placements, std::string* why);

// The variants of a report in order: "" first, then by name.
std::vector<std::string> variantsOf(const ReportData& data);

// Comparisons: within an experiment (the variants tagged "<experiment>/<variant>"), each variant against
// the first by name, on proportions: level-end impressions per level end, players who started level
// REACH_LEVEL among the variant's players, day 1 and day 7 retention. Each gives both values, their
// difference and its 95% interval (normal approximation for two independent proportions; level ends are
// taken as independent trials, though one player plays many), and whether the interval leaves out 0;
// when it does not, the text says "not yet significant".
inline constexpr int64_t REACH_LEVEL = 10;

// The report as JSON (the dashboard's data too) and as text for a terminal.
nlohmann::ordered_json toJson(const ReportData& data);
std::string toText(const ReportData& data);

}  // namespace ringroll::report
