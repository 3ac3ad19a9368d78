// Putting the stores' answers together, and the report as JSON and as text (Report.h).

#include "Report.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <future>
#include <set>
#include <sstream>

#include "tavo/platform/json/Json.h"

namespace ringroll::report {
namespace {

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

int64_t integer(const nlohmann::json& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number()) return static_cast<int64_t>(v.get<double>());
    if (v.is_string()) {
        try {
            return std::stoll(v.get<std::string>());
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

std::string text(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

// "TopOn-Interstitial" -> "TopOn", "Interstitial".
std::pair<std::string, std::string> splitAdName(const std::string& name) {
    const auto dash = name.find('-');
    if (dash == std::string::npos) return {name, ""};
    return {name.substr(0, dash), name.substr(dash + 1)};
}

const char* queryName(Query q) {
    switch (q) {
        case Query::Totals:
            return "totals";
        case Query::Funnel:
            return "level funnel";
        case Query::Medians:
            return "level durations";
        case Query::Ads:
            return "ad units";
        case Query::Revenue:
            return "ad revenue";
        case Query::Rule:
            return "level-end rule";
        case Query::Cohorts:
            return "retention";
        case Query::OverTime:
            return "impressions over time";
    }
    return "?";
}

double ratio(int64_t a, int64_t b) {
    return b == 0 ? 0.0 : static_cast<double>(a) / static_cast<double>(b);
}

nlohmann::ordered_json shareOrNull(int64_t part, int64_t whole) {
    if (whole == 0) return nullptr;
    return ratio(part, whole);
}

std::string placementText(const PlacementMap& placements, const std::string& unit) {
    const auto it = placements.find(unit);
    if (it == placements.end()) return {};
    std::string out;
    for (const auto& p : it->second) out += (out.empty() ? "" : ",") + p;
    return out;
}

}  // namespace

std::optional<int64_t> parseTime(std::string_view s) {
    const auto digits = [&](std::size_t at, std::size_t n, int64_t& out) {
        if (at + n > s.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (!digits(0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' ||
        !digits(8, 2, d))
        return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || !digits(11, 2, h) || s.size() < 16 || s[13] != ':' ||
            !digits(14, 2, mi))
            return std::nullopt;
        if (s.size() > 16 && (s.size() != 19 || s[16] != ':' || !digits(17, 2, se))) return std::nullopt;
    }
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || se > 59) return std::nullopt;
    static constexpr int DAYS_IN[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > DAYS_IN[mo - 1] || (mo == 2 && d == 29 && !leap)) return std::nullopt;
    const int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    return days * TICKS_PER_DAY + (h * 3600 + mi * 60 + se) * TICKS_PER_SECOND;
}

std::string formatDay(int64_t day) {
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(day, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04" PRId64 "-%02u-%02u", y, m, d);
    return buf;
}

std::string formatTime(int64_t ticks) {
    const int64_t day = ticks >= 0 ? ticks / TICKS_PER_DAY : (ticks - TICKS_PER_DAY + 1) / TICKS_PER_DAY;
    const int64_t secs = (ticks - day * TICKS_PER_DAY) / TICKS_PER_SECOND;
    char buf[32];
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    return formatDay(day) + buf;
}

void addPlacements(std::string_view adConfigText, PlacementMap& into) {
    const auto parsed = tavo::platform::parseJsonObject(adConfigText);
    if (!parsed) return;
    for (const auto& place : parsed->get("placeList").elements()) {
        const auto name = place.get("name").asString();
        if (!name) continue;
        for (const auto& ad : place.get("adList").elements()) {
            const auto id = ad.get("adid").asString();
            if (!id) continue;
            auto& names = into[*id];
            if (std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
        }
    }
}

std::optional<ReportData> buildReport(ReportSource& source, const Range& range,
                                      const PlacementMap& placements, std::string* why) {
    constexpr Query ALL[] = {Query::Totals,  Query::Funnel, Query::Medians, Query::Ads,
                             Query::Revenue, Query::Rule,   Query::Cohorts, Query::OverTime};
    // Each query scans the events once; they run side by side.
    std::map<Query, std::future<std::pair<std::optional<Table>, std::string>>> pending;
    for (Query q : ALL)
        pending[q] = std::async(std::launch::async, [&source, &range, q] {
            std::string error;
            auto table = source.run(q, range, &error);
            return std::make_pair(std::move(table), error);
        });
    std::map<Query, Table> t;
    std::string failure;
    for (auto& [q, f] : pending) {
        auto [table, error] = f.get();
        if (!table) {
            if (failure.empty()) failure = std::string("the ") + queryName(q) + " query failed: " + error;
            continue;
        }
        t[q] = std::move(*table);
    }
    if (!failure.empty()) {
        if (why) *why = failure;
        return std::nullopt;
    }

    ReportData data;
    data.range = range;
    std::map<std::string, VariantTotals> totals;
    for (const auto& r : t[Query::Totals]) {
        VariantTotals v;
        v.variant = text(r.at(0));
        v.players = integer(r.at(1));
        v.events = integer(r.at(2));
        v.playerDays = integer(r.at(3));
        v.firstTime = integer(r.at(4));
        v.lastTime = integer(r.at(5));
        totals[v.variant] = v;
    }
    for (const auto& r : t[Query::Rule]) totals[text(r.at(0))].levelEnds = integer(r.at(4));
    int64_t lastTime = 0;
    for (auto& [name, v] : totals) {
        v.variant = name;
        lastTime = std::max(lastTime, v.lastTime);
        data.variants.push_back(v);
    }
    data.lastDay = lastTime / TICKS_PER_DAY;
    if (range.until) data.lastDay = std::min(data.lastDay, (*range.until - 1) / TICKS_PER_DAY);

    std::map<std::pair<std::string, int64_t>, std::optional<double>> medians;
    for (const auto& r : t[Query::Medians])
        if (r.at(2).is_number()) medians[{text(r.at(0)), integer(r.at(1))}] = r.at(2).get<double>();
    for (const auto& r : t[Query::Funnel]) {
        if (r.at(1).is_null()) continue;  // a level event without a level
        LevelRow l{text(r.at(0)), integer(r.at(1)), integer(r.at(2)), integer(r.at(3)), integer(r.at(4)), {}};
        if (const auto it = medians.find({l.variant, l.level}); it != medians.end()) l.medianMs = it->second;
        data.levels.push_back(l);
    }
    std::sort(data.levels.begin(), data.levels.end(), [](const LevelRow& a, const LevelRow& b) {
        return std::tie(a.variant, a.level) < std::tie(b.variant, b.level);
    });

    using UnitKey = std::tuple<std::string, std::string, std::string>;  // variant, event name, unit
    std::map<UnitKey, AdRow> ads;
    const auto unitOf = [&](const std::vector<nlohmann::json>& r) -> AdRow& {
        const UnitKey key{text(r.at(0)), text(r.at(1)), text(r.at(2))};
        AdRow& a = ads[key];
        if (a.network.empty()) {
            a.variant = std::get<0>(key);
            std::tie(a.network, a.type) = splitAdName(std::get<1>(key));
            a.unit = std::get<2>(key);
            a.placement = placementText(placements, a.unit);
        }
        return a;
    };
    for (const auto& r : t[Query::Ads]) {
        AdRow& a = unitOf(r);
        a.loads = integer(r.at(3));
        a.fills = integer(r.at(4));
        a.impressions = integer(r.at(5));
        a.clicks = integer(r.at(6));
        a.failures = integer(r.at(7));
        a.failedShows = integer(r.at(8));
    }
    for (const auto& r : t[Query::Revenue]) unitOf(r).revenueMicros[text(r.at(3))] += integer(r.at(4));
    for (auto& [key, a] : ads) data.ads.push_back(a);

    for (const auto& r : t[Query::Rule])
        data.rules.push_back({text(r.at(0)), integer(r.at(1)), integer(r.at(2)), integer(r.at(3))});
    for (const auto& r : t[Query::Cohorts])
        data.cohorts.push_back(
            {text(r.at(0)), integer(r.at(1)), integer(r.at(2)), integer(r.at(3)), integer(r.at(4))});
    std::sort(data.cohorts.begin(), data.cohorts.end(), [](const CohortRow& a, const CohortRow& b) {
        return std::tie(a.variant, a.day) < std::tie(b.variant, b.day);
    });
    for (const auto& r : t[Query::OverTime])
        data.overTime.push_back({text(r.at(0)), integer(r.at(1)), text(r.at(2)), integer(r.at(3))});
    std::sort(data.overTime.begin(), data.overTime.end(), [](const TimeRow& a, const TimeRow& b) {
        return std::tie(a.variant, a.hour, a.network) < std::tie(b.variant, b.hour, b.network);
    });
    return data;
}

std::vector<std::string> variantsOf(const ReportData& data) {
    std::set<std::string> names;
    for (const auto& v : data.variants) names.insert(v.variant);
    return {names.begin(), names.end()};
}

namespace {

struct Retention {
    int64_t players1 = 0, back1 = 0, players7 = 0, back7 = 0;
};

Retention retentionOf(const ReportData& data, const std::string& variant) {
    Retention r;
    for (const auto& c : data.cohorts) {
        if (c.variant != variant) continue;
        if (c.day + 1 <= data.lastDay) {
            r.players1 += c.players;
            r.back1 += c.back1;
        }
        if (c.day + 7 <= data.lastDay) {
            r.players7 += c.players;
            r.back7 += c.back7;
        }
    }
    return r;
}

const VariantTotals& totalsOf(const ReportData& data, const std::string& variant) {
    static const VariantTotals NONE;
    for (const auto& v : data.variants)
        if (v.variant == variant) return v;
    return NONE;
}

RuleRow ruleOf(const ReportData& data, const std::string& variant) {
    for (const auto& r : data.rules)
        if (r.variant == variant) return r;
    return RuleRow{variant, 0, 0, 0};
}

nlohmann::ordered_json money(const std::map<std::string, int64_t>& micros) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [currency, v] : micros) j[currency] = v;
    return j;
}

// The players of a variant who started level `level`.
int64_t reached(const ReportData& data, const std::string& variant, int64_t level) {
    for (const auto& l : data.levels)
        if (l.variant == variant && l.level == level) return l.started;
    return 0;
}

struct Comparison {
    std::string metric, baseline, variant;
    int64_t baseHits = 0, baseTrials = 0, hits = 0, trials = 0;
    double baseValue() const { return ratio(baseHits, baseTrials); }
    double value() const { return ratio(hits, trials); }
    double difference() const { return value() - baseValue(); }
    // The 95% interval of the difference of two proportions (normal approximation, unpooled).
    double halfWidth() const {
        const double p1 = baseValue(), p2 = value();
        return 1.96 * std::sqrt(p1 * (1 - p1) / static_cast<double>(baseTrials) +
                                p2 * (1 - p2) / static_cast<double>(trials));
    }
    bool significant() const {
        const double h = halfWidth();
        return difference() - h > 0 || difference() + h < 0;
    }
};

// Each variant of an experiment against the experiment's first variant (by name), for the proportions
// where both have trials.
std::vector<Comparison> comparisonsOf(const ReportData& data) {
    std::vector<Comparison> out;
    std::map<std::string, std::vector<std::string>> experiments;  // "levelinterval" -> its variant tags
    for (const std::string& v : variantsOf(data)) {
        const auto slash = v.find('/');
        if (!v.empty() && slash != std::string::npos) experiments[v.substr(0, slash)].push_back(v);
    }
    for (const auto& [name, tags] : experiments) {
        const std::string& base = tags.front();
        for (std::size_t i = 1; i < tags.size(); ++i) {
            const std::string& v = tags[i];
            const RuleRow rb = ruleOf(data, base), rv = ruleOf(data, v);
            const Retention tb = retentionOf(data, base), tv = retentionOf(data, v);
            const std::vector<Comparison> all{
                {"level-end impressions per level end", base, v, rb.impressions(),
                 totalsOf(data, base).levelEnds, rv.impressions(), totalsOf(data, v).levelEnds},
                {"players reaching level " + std::to_string(REACH_LEVEL), base, v,
                 reached(data, base, REACH_LEVEL), totalsOf(data, base).players,
                 reached(data, v, REACH_LEVEL), totalsOf(data, v).players},
                {"day 1 retention", base, v, tb.back1, tb.players1, tv.back1, tv.players1},
                {"day 7 retention", base, v, tb.back7, tb.players7, tv.back7, tv.players7}};
            for (const auto& c : all)
                if (c.baseTrials > 0 && c.trials > 0) out.push_back(c);
        }
    }
    return out;
}

}  // namespace

nlohmann::ordered_json toJson(const ReportData& data) {
    nlohmann::ordered_json out;
    out["since"] = data.range.since ? nlohmann::ordered_json(formatTime(*data.range.since)) : nullptr;
    out["until"] = data.range.until ? nlohmann::ordered_json(formatTime(*data.range.until)) : nullptr;
    out["lastDay"] = data.variants.empty() ? nlohmann::ordered_json(nullptr)
                                           : nlohmann::ordered_json(formatDay(data.lastDay));
    auto& variants = out["variants"] = nlohmann::ordered_json::array();
    for (const std::string& name : variantsOf(data)) {
        const VariantTotals& v = totalsOf(data, name);
        const RuleRow rule = ruleOf(data, name);
        const Retention ret = retentionOf(data, name);
        nlohmann::ordered_json j;
        j["variant"] = name;
        j["players"] = v.players;
        j["events"] = v.events;
        j["playerDays"] = v.playerDays;
        j["levelEnds"] = v.levelEnds;
        j["first"] = formatTime(v.firstTime);
        j["last"] = formatTime(v.lastTime);
        j["rule"] = {{"arrivals", rule.arrivals},
                     {"triggers", rule.triggers},
                     {"failedTriggers", rule.failedTriggers},
                     {"impressions", rule.impressions()},
                     {"impressionsPerLevelEnd", shareOrNull(rule.impressions(), v.levelEnds)}};
        j["retention"] = {{"day1", shareOrNull(ret.back1, ret.players1)},
                          {"day1Cohort", ret.players1},
                          {"day7", shareOrNull(ret.back7, ret.players7)},
                          {"day7Cohort", ret.players7}};
        std::map<std::string, int64_t> revenue;
        auto& ads = j["ads"] = nlohmann::ordered_json::array();
        for (const auto& a : data.ads) {
            if (a.variant != name) continue;
            for (const auto& [c, m] : a.revenueMicros) revenue[c] += m;
            ads.push_back({{"network", a.network},
                           {"type", a.type},
                           {"unit", a.unit},
                           {"placement", a.placement},
                           {"loads", a.loads},
                           {"fills", a.fills},
                           {"fillRate", shareOrNull(a.fills, a.loads)},
                           {"impressions", a.impressions},
                           {"clicks", a.clicks},
                           {"failures", a.failures},
                           {"failedShows", a.failedShows},
                           {"impressionsPerLevelEnd", shareOrNull(a.impressions, v.levelEnds)},
                           {"impressionsPerPlayerDay", shareOrNull(a.impressions, v.playerDays)},
                           {"revenueMicros", money(a.revenueMicros)}});
        }
        j["revenueMicros"] = money(revenue);
        auto& funnel = j["funnel"] = nlohmann::ordered_json::array();
        for (const auto& l : data.levels) {
            if (l.variant != name) continue;
            funnel.push_back({{"level", l.level},
                              {"started", l.started},
                              {"won", l.won},
                              {"reachedNext", l.reachedNext},
                              {"medianMs", l.medianMs ? nlohmann::ordered_json(*l.medianMs) : nullptr}});
        }
        auto& cohorts = j["cohorts"] = nlohmann::ordered_json::array();
        for (const auto& c : data.cohorts) {
            if (c.variant != name) continue;
            cohorts.push_back(
                {{"day", formatDay(c.day)},
                 {"players", c.players},
                 {"back1", c.day + 1 <= data.lastDay ? nlohmann::ordered_json(c.back1) : nullptr},
                 {"back7", c.day + 7 <= data.lastDay ? nlohmann::ordered_json(c.back7) : nullptr}});
        }
        auto& overTime = j["overTime"] = nlohmann::ordered_json::array();
        for (const auto& r : data.overTime) {
            if (r.variant != name) continue;
            overTime.push_back({{"hour", formatTime(r.hour * TICKS_PER_HOUR)},
                                {"network", r.network},
                                {"impressions", r.impressions}});
        }
        variants.push_back(std::move(j));
    }
    auto& comparisons = out["comparisons"] = nlohmann::ordered_json::array();
    for (const Comparison& c : comparisonsOf(data))
        comparisons.push_back({{"metric", c.metric},
                               {"baseline", c.baseline},
                               {"variant", c.variant},
                               {"baselineValue", c.baseValue()},
                               {"variantValue", c.value()},
                               {"difference", c.difference()},
                               {"low", c.difference() - c.halfWidth()},
                               {"high", c.difference() + c.halfWidth()},
                               {"significant", c.significant()}});
    return out;
}

namespace {

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string percent(int64_t part, int64_t whole) {
    if (whole == 0) return "-";
    return fixed(100.0 * ratio(part, whole), 1) + "%";
}

std::string moneyText(const std::map<std::string, int64_t>& micros) {
    if (micros.empty()) return "-";
    std::string out;
    for (const auto& [c, m] : micros)
        out += (out.empty() ? "" : " ") + fixed(static_cast<double>(m) / 1e6, 4) + " " + c;
    return out;
}

// Columns padded to their widest cell, the first left-aligned and the rest right-aligned.
std::string table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& r : rows)
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (width.size() <= i) width.push_back(0);
            width[i] = std::max(width[i], r[i].size());
        }
    std::string out;
    for (const auto& r : rows) {
        std::string line = "  ";
        for (std::size_t i = 0; i < r.size(); ++i) {
            const std::string pad(width[i] - r[i].size(), ' ');
            line += i == 0 ? r[i] + pad : pad + r[i];
            if (i + 1 < r.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace

std::string toText(const ReportData& data) {
    std::ostringstream out;
    if (data.variants.empty()) {
        out << "no events in the store";
        if (data.range.since || data.range.until) out << " in this range";
        out << "\n";
        return out.str();
    }
    for (const std::string& name : variantsOf(data)) {
        const VariantTotals& v = totalsOf(data, name);
        const RuleRow rule = ruleOf(data, name);
        const Retention ret = retentionOf(data, name);
        out << (name.empty() ? std::string("no experiment") : "variant " + name) << ": " << v.players
            << " players, " << v.events << " events, " << v.playerDays << " player-days, " << v.levelEnds
            << " level ends (" << formatTime(v.firstTime) << " to " << formatTime(v.lastTime) << ")\n";
        out << "  level-end ad: " << rule.arrivals << " arrivals, " << rule.triggers << " triggers, "
            << rule.failedTriggers << " failed, " << rule.impressions() << " impressions, "
            << (v.levelEnds ? fixed(ratio(rule.impressions(), v.levelEnds), 3) : std::string("-"))
            << " per level end\n";
        out << "  retention: day 1 " << percent(ret.back1, ret.players1) << " of " << ret.players1
            << ", day 7 " << percent(ret.back7, ret.players7) << " of " << ret.players7 << "\n";
        std::vector<std::vector<std::string>> levels{{"level", "started", "won", "reached next", "median s"}};
        for (const auto& l : data.levels)
            if (l.variant == name)
                levels.push_back({std::to_string(l.level), std::to_string(l.started), std::to_string(l.won),
                                  std::to_string(l.reachedNext),
                                  l.medianMs ? fixed(*l.medianMs / 1000.0, 1) : std::string("-")});
        if (levels.size() > 1) out << "  funnel\n" << table(levels);
        std::vector<std::vector<std::string>> ads{{"placement", "network", "type", "unit", "loads", "fills",
                                                   "fill", "impr", "clicks", "failed", "failed shows",
                                                   "per end", "per day", "revenue"}};
        std::map<std::string, int64_t> revenue;
        for (const auto& a : data.ads) {
            if (a.variant != name) continue;
            for (const auto& [c, m] : a.revenueMicros) revenue[c] += m;
            ads.push_back({a.placement.empty() ? "-" : a.placement, a.network, a.type, a.unit,
                           std::to_string(a.loads), std::to_string(a.fills), percent(a.fills, a.loads),
                           std::to_string(a.impressions), std::to_string(a.clicks),
                           std::to_string(a.failures), std::to_string(a.failedShows),
                           v.levelEnds ? fixed(ratio(a.impressions, v.levelEnds), 3) : "-",
                           v.playerDays ? fixed(ratio(a.impressions, v.playerDays), 2) : "-",
                           moneyText(a.revenueMicros)});
        }
        if (ads.size() > 1) out << "  ads\n" << table(ads);
        out << "  estimated revenue: " << moneyText(revenue) << "\n";
        out << "\n";
    }
    for (const Comparison& c : comparisonsOf(data)) {
        const double h = c.halfWidth();
        out << c.variant << " against " << c.baseline << ", " << c.metric << ": " << fixed(c.value(), 3)
            << " against " << fixed(c.baseValue(), 3) << ", difference " << fixed(c.difference(), 3)
            << " (95% interval " << fixed(c.difference() - h, 3) << " to " << fixed(c.difference() + h, 3)
            << ")" << (c.significant() ? "" : ": not yet significant") << "\n";
    }
    return out.str();
}

}  // namespace ringroll::report
