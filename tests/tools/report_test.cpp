// tavo report's figures over a small, hand-made set of events, from a SQLite file and from a ClickHouse
// server of the test's own (skipped, saying so, when clickhouse-server is not installed), and the two stores
// answering the same; the command's options and refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CollectStore.h"
#include "Report.h"
#include "support/ChildProcess.h"
#include "support/ClickHouseServer.h"
#include "support/Fakes.h"

namespace ringroll::report {
namespace {

using tavo::platform::EventBatch;
using testsupport::ClickHouseServer;
using testsupport::TempDir;

const int64_t DAY0 = *parseTime("2024-01-01");

int64_t at(int day, int hour, int minute = 0) {
    return DAY0 + day * TICKS_PER_DAY + (hour * 60 + minute) * 60 * TICKS_PER_SECOND;
}

struct Event {
    int day, hour, minute;
    std::string name, params;
};

std::string level(int n, int status, int ms = 0) {
    return "reporter,unity|game_level," + std::to_string(n) + "|game_status," + std::to_string(status) +
           "|game_duration," + std::to_string(ms) + "|game_user_level,0";
}
std::string ad(const std::string& unit, const std::string& event, const std::string& value = "") {
    return "reporter,unity|ad-id," + unit + "|event-name," + event +
           (value.empty() ? "" : "|event-value," + value);
}

EventBatch batchOf(const std::string& device, const std::string& experiment,
                   const std::vector<Event>& events) {
    EventBatch b;
    b.context = {"com.quillet.ringroll", "1.0.0", "official", device, experiment};
    int64_t seq = 0;
    for (const Event& e : events)
        b.events.push_back({++seq, at(e.day, e.hour, e.minute), "umeng", e.name, e.params});
    return b;
}

// Three players: A and B in variant "exp/a", C in "exp/b".
std::vector<EventBatch> fixture() {
    const std::string L = "um_plus_game_level", T = "TopOn-Interstitial", M = "Admob-Interstitial";
    return {
        batchOf("device-a", "exp/a",
                {{0, 9, 0, L, level(0, 0)},
                 {0, 9, 1, L, level(0, 1, 1000)},
                 {0, 9, 2, L, level(1, 0)},
                 {0, 9, 3, L, level(1, 1, 3000)},
                 {0, 9, 4, T, ad("u1", "request")},
                 {0, 9, 5, T, ad("u1", "onAdReady")},
                 {0, 9, 6, "iner_arrive", "reporter,unity"},
                 {0, 9, 6, "iner_trigger", "reporter,unity"},
                 {0, 9, 7, T, ad("u1", "onAdShow")},
                 {0, 9, 7, T, ad("u1", "onAdPaid", "6000 USD")},
                 {0, 9, 8, T, ad("u1", "onAdClick")},
                 {0, 9, 9, T, ad("u1", "onAdClosed", "AdClosed")},
                 {1, 10, 0, L, level(2, 0)},
                 {1, 10, 1, T, ad("u1", "request")},
                 {1, 10, 2, T, ad("u1", "onAdFailed", "no fill")}}),  // a failed load
        batchOf(
            "device-b", "exp/a",
            {{0, 11, 0, L, level(0, 0)},
             {0, 11, 1, L, level(0, 1, 2000)},
             {0, 11, 2, T, ad("u1", "request")},
             {0, 11, 3, T, ad("u1", "onAdReady")},
             {0, 11, 4, "iner_trigger", "reporter,unity"},
             {0, 11, 4, T, ad("u1", "onAdFailed", "failed to show")},  // a failed show: the unit held an ad
             {0, 11, 4, "iner_trigger_failed", "reporter,unity"},
             {0, 11, 5, T, ad("u1", "onAdPaid", "12x USD")},              // not a value: left out
             {0, 11, 5, T, ad("u1", "onAdPaid", "99999999999 USD")},      // 11 digits: left out
             {0, 11, 6, L, "reporter,unity|game_level,x|game_status,0"},  // no level: left out
             {7, 12, 0, L, level(1, 0)}}),
        batchOf("device-c", "exp/b",
                {{0, 13, 0, L, level(0, 0)},
                 {0, 13, 1, L, level(0, 1, 5000)},
                 {0, 13, 2, M, ad("u2", "request")},
                 {0, 13, 3, M, ad("u2", "onAdReady")},
                 {0, 13, 4, M, ad("u2", "onAdShow")},
                 {0, 13, 4, M, ad("u2", "onAdPaid", "9000 USD")},
                 {0, 13, 4, M, ad("u2", "onAdPaid", "1000 EUR")}}),
    };
}

ClickHouseServer* sharedClickHouse() {
    static std::unique_ptr<ClickHouseServer> server;
    if (!server && ClickHouseServer::program()) server = std::make_unique<ClickHouseServer>();
    return server.get();
}

enum class Kind { Sqlite, ClickHouse };

// Opens a fresh store of the kind, writes the fixture through the collector's store and answers its spec.
std::string storeWithFixture(Kind kind, const TempDir& dir, std::string* skip) {
    std::string spec;
    if (kind == Kind::Sqlite) {
        spec = "sqlite:" + (dir / "collect.db").string();
    } else {
        ClickHouseServer* ch = sharedClickHouse();
        if (!ch) {
            *skip = "clickhouse-server is not installed (tools/install-deps.sh installs it)";
            return {};
        }
        if (!ch->ready()) {
            *skip = "clickhouse-server did not start: " + ch->problem();
            return {};
        }
        static int databases = 0;
        spec = ch->url("r" + std::to_string(++databases));
    }
    std::string why;
    auto store = collect::openStore(spec, &why);
    EXPECT_TRUE(store) << why;
    if (!store) return {};
    const auto batches = fixture();
    std::vector<const EventBatch*> all;
    for (const auto& b : batches) all.push_back(&b);
    for (const auto& o : store->write(all)) EXPECT_EQ(o.kind, collect::WriteOutcome::Kind::Stored) << o.error;
    return spec;
}

class ReportTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        std::string skip;
        m_spec = storeWithFixture(GetParam(), m_dir, &skip);
        if (!skip.empty()) GTEST_SKIP() << skip;
        ASSERT_FALSE(m_spec.empty());
    }
    nlohmann::ordered_json report(const Range& range = {}) {
        std::string why;
        auto source = openReportSource(m_spec, &why);
        EXPECT_TRUE(source) << why;
        if (!source) return {};
        PlacementMap placements;
        addPlacements(R"({"placeList":[{"name":"levelend_it","adList":[{"source":"TopOn","adid":"u1"}]},
                                      {"name":"other_it","adList":[{"source":"TopOn","adid":"u1"}]}]})",
                      placements);
        const auto data = buildReport(*source, range, placements, &why);
        EXPECT_TRUE(data) << why;
        return data ? toJson(*data) : nlohmann::ordered_json{};
    }
    static const nlohmann::ordered_json& variant(const nlohmann::ordered_json& r, const std::string& name) {
        for (const auto& v : r["variants"])
            if (v["variant"] == name) return v;
        static const nlohmann::ordered_json NONE;
        ADD_FAILURE() << "no variant " << name << " in " << r.dump();
        return NONE;
    }

    TempDir m_dir;
    std::string m_spec;
};

TEST_P(ReportTest, EachVariantHasItsPlayersLevelEndsAndRetention) {
    const auto r = report();
    ASSERT_EQ(r["variants"].size(), 2u) << r.dump();
    EXPECT_EQ(r["lastDay"], "2024-01-08");
    const auto& a = variant(r, "exp/a");
    EXPECT_EQ(a["players"], 2);
    EXPECT_EQ(a["events"], 26);
    EXPECT_EQ(a["playerDays"], 4);  // A on days 0 and 1, B on days 0 and 7
    EXPECT_EQ(a["levelEnds"], 3);
    EXPECT_EQ(a["first"], "2024-01-01T09:00:00");
    EXPECT_EQ(a["last"], "2024-01-08T12:00:00");
    // Two triggers, one failed: one impression of the level-end rule over three level ends.
    EXPECT_EQ(a["rule"]["arrivals"], 1);
    EXPECT_EQ(a["rule"]["triggers"], 2);
    EXPECT_EQ(a["rule"]["failedTriggers"], 1);
    EXPECT_EQ(a["rule"]["impressions"], 1);
    EXPECT_DOUBLE_EQ(a["rule"]["impressionsPerLevelEnd"].get<double>(), 1.0 / 3);
    EXPECT_DOUBLE_EQ(a["retention"]["day1"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(a["retention"]["day7"].get<double>(), 0.5);
    const auto& b = variant(r, "exp/b");
    EXPECT_EQ(b["players"], 1);
    EXPECT_DOUBLE_EQ(b["retention"]["day1"].get<double>(), 0.0);
    EXPECT_EQ(b["revenueMicros"], (nlohmann::ordered_json{{"EUR", 1000}, {"USD", 9000}}));
}

TEST_P(ReportTest, TheFunnelCountsPlayersPerLevelWithTheMedianOfItsWins) {
    const auto r = report();
    const auto& funnel = variant(r, "exp/a")["funnel"];
    // level, started, won, started the next, median ms (1000 and 2000: the mean of the middle two)
    const std::vector<std::tuple<int, int, int, int, nlohmann::ordered_json>> expected{
        {0, 2, 2, 2, 1500.0}, {1, 2, 1, 1, 3000.0}, {2, 1, 0, 0, nullptr}};
    ASSERT_EQ(funnel.size(), expected.size()) << funnel.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [lvl, started, won, next, median] = expected[i];
        EXPECT_EQ(funnel[i]["level"], lvl);
        EXPECT_EQ(funnel[i]["started"], started) << "level " << lvl;
        EXPECT_EQ(funnel[i]["won"], won) << "level " << lvl;
        EXPECT_EQ(funnel[i]["reachedNext"], next) << "level " << lvl;
        EXPECT_EQ(funnel[i]["medianMs"], median) << "level " << lvl;
    }
}

TEST_P(ReportTest, AdUnitsCountLoadsFillsShowsFailedShowsAndRevenue) {
    const auto r = report();
    const auto& ads = variant(r, "exp/a")["ads"];
    ASSERT_EQ(ads.size(), 1u) << ads.dump();
    const auto& u = ads[0];
    EXPECT_EQ(u["network"], "TopOn");
    EXPECT_EQ(u["type"], "Interstitial");
    EXPECT_EQ(u["unit"], "u1");
    EXPECT_EQ(u["placement"], "levelend_it,other_it");
    EXPECT_EQ(u["loads"], 3);
    EXPECT_EQ(u["fills"], 2);
    EXPECT_DOUBLE_EQ(u["fillRate"].get<double>(), 2.0 / 3);
    EXPECT_EQ(u["impressions"], 1);
    EXPECT_EQ(u["clicks"], 1);
    EXPECT_EQ(u["failures"], 2);
    EXPECT_EQ(u["failedShows"], 1);  // B's; A's failure answered a request
    EXPECT_DOUBLE_EQ(u["impressionsPerLevelEnd"].get<double>(), 1.0 / 3);
    EXPECT_DOUBLE_EQ(u["impressionsPerPlayerDay"].get<double>(), 1.0 / 4);
    EXPECT_EQ(u["revenueMicros"], (nlohmann::ordered_json{{"USD", 6000}}));  // the malformed values left out
    const auto& other = variant(r, "exp/b")["ads"];
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0]["placement"], "");  // no configuration names u2
    EXPECT_EQ(variant(r, "exp/b")["overTime"],
              (nlohmann::ordered_json::array(
                  {{{"hour", "2024-01-01T13:00:00"}, {"network", "Admob"}, {"impressions", 1}}})));
}

TEST_P(ReportTest, TheRangeLeavesOutEventsOutsideItAndCohortsNotYetComplete) {
    const auto r = report(Range{parseTime("2024-01-01T10:00"), parseTime("2024-01-08")});
    EXPECT_EQ(r["lastDay"], "2024-01-02");
    const auto& a = variant(r, "exp/a");
    EXPECT_EQ(a["players"], 2);
    EXPECT_EQ(a["events"], 3 + 10);  // A's day 1, B's day 0
    // Within the range A is first seen on day 1, whose next day has no events yet: only B's cohort counts.
    EXPECT_DOUBLE_EQ(a["retention"]["day1"].get<double>(), 0.0);
    EXPECT_EQ(a["retention"]["day1Cohort"], 1);
    EXPECT_EQ(a["retention"]["day7"], nullptr);  // day 7 is past the range
    EXPECT_EQ(a["retention"]["day7Cohort"], 0);
    // An empty range: no variant at all.
    EXPECT_TRUE(report(Range{parseTime("2025-01-01"), std::nullopt})["variants"].empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, ReportTest, ::testing::Values(Kind::Sqlite, Kind::ClickHouse),
                         [](const auto& info) {
                             return info.param == Kind::Sqlite ? "Sqlite" : "ClickHouse";
                         });

TEST(ReportStores, BothStoresGiveTheSameReport) {
    TempDir dir;
    std::string skip;
    const std::string sqlite = storeWithFixture(Kind::Sqlite, dir, &skip);
    const std::string clickhouse = storeWithFixture(Kind::ClickHouse, dir, &skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    std::string why;
    auto a = openReportSource(sqlite, &why);
    auto b = openReportSource(clickhouse, &why);
    ASSERT_TRUE(a && b) << why;
    const auto ra = buildReport(*a, {}, {}, &why);
    const auto rb = buildReport(*b, {}, {}, &why);
    ASSERT_TRUE(ra && rb) << why;
    EXPECT_EQ(toJson(*ra).dump(1), toJson(*rb).dump(1));
}

// Variants of one experiment compared on proportions, with the interval of the difference.
TEST(ReportComparisons, ADifferenceIsSignificantOnlyWhenItsIntervalLeavesOutZero) {
    const auto dataOf = [](int64_t endsA, int64_t shownA, int64_t endsB, int64_t shownB) {
        ReportData d;
        d.variants = {
            {"e/a", 10, 0, 10, endsA, 0, 0}, {"e/b", 10, 0, 10, endsB, 0, 0}, {"", 3, 0, 3, 9, 0, 0}};
        d.rules = {{"e/a", endsA, shownA, 0}, {"e/b", endsB, shownB, 0}};
        return d;
    };
    // 50 of 100 against 20 of 100: -0.3, interval about -0.43 to -0.17.
    auto j = toJson(dataOf(100, 50, 100, 20));
    // Retention has no cohort to count; "" is no experiment.
    ASSERT_EQ(j["comparisons"].size(), 2u) << j.dump();
    EXPECT_EQ(j["comparisons"][1]["metric"], "players reaching level 10");
    EXPECT_EQ(j["comparisons"][1]["significant"], false);  // none of either
    const auto& c = j["comparisons"][0];
    EXPECT_EQ(c["metric"], "level-end impressions per level end");
    EXPECT_EQ(c["baseline"], "e/a");
    EXPECT_EQ(c["variant"], "e/b");
    EXPECT_NEAR(c["difference"].get<double>(), -0.3, 1e-9);
    EXPECT_NEAR(c["low"].get<double>(), -0.3 - 1.96 * std::sqrt(0.25 / 100 + 0.16 / 100), 1e-9);
    EXPECT_EQ(c["significant"], true);
    // 5 of 10 against 4 of 10: too few to tell.
    j = toJson(dataOf(10, 5, 10, 4));
    EXPECT_EQ(j["comparisons"][0]["significant"], false);
    const std::string text = toText(dataOf(10, 5, 10, 4));
    EXPECT_NE(
        text.find("e/b against e/a, level-end impressions per level end: 0.400 against 0.500, difference "
                  "-0.100 (95% interval"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("): not yet significant"), std::string::npos) << text;
}

TEST(ReportTime, ParsesDatesAndTimesAndRefusesTheRest) {
    EXPECT_EQ(parseTime("1970-01-01"), 0);
    EXPECT_EQ(parseTime("1970-01-02T00:00:01"), TICKS_PER_DAY + TICKS_PER_SECOND);
    EXPECT_EQ(formatTime(*parseTime("2024-02-29T23:59:58")), "2024-02-29T23:59:58");
    EXPECT_EQ(formatTime(*parseTime("2024-03-01 08:05")), "2024-03-01T08:05:00");
    for (const char* bad :
         {"", "2024", "2024-1-01", "2023-02-29", "2024-13-01", "2024-01-01T24:00", "2024-01-01T10",
          "2024-01-01T10:00:0", "2024-01-01T10:00:00Z", "1969-12-31", "now"})
        EXPECT_FALSE(parseTime(bad)) << bad;
}

TEST(ReportStores, AMissingFileOrAnotherDatabaseIsAnErrorAndNothingIsCreated) {
    TempDir dir;
    std::string why;
    EXPECT_FALSE(openReportSource("sqlite:" + (dir / "none.db").string(), &why));
    EXPECT_NE(why.find("no collector's database"), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
    testsupport::writeText(dir / "other.db", "not a database at all, just text");
    EXPECT_FALSE(openReportSource("sqlite:" + (dir / "other.db").string(), &why));
    EXPECT_NE(why.find("not a collector's database"), std::string::npos) << why;
    for (const char* spec : {"", "postgres://x", "clickhouse://h:1/db;DROP", "sqlite:"})
        EXPECT_FALSE(openReportSource(spec, &why)) << spec;
}

TEST(ReportCommand, PrintsTheReportAndRefusesBadOptions) {
    TempDir dir;
    std::string skip;
    const std::string spec = storeWithFixture(Kind::Sqlite, dir, &skip);
    const auto run = [](std::vector<std::string> args) {
        args.insert(args.begin(), "report");
        return testsupport::runProcess(TAVO_EXE, args, {{"LANG", "en_US.UTF-8"}});
    };
    const auto text = run({"--store", spec});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("variant exp/a: 2 players, 26 events, 4 player-days, 3 level ends"),
              std::string::npos)
        << text.out;
    EXPECT_NE(
        text.out.find("level-end ad: 1 arrivals, 2 triggers, 1 failed, 1 impressions, 0.333 per level end"),
        std::string::npos)
        << text.out;
    const auto json = run({"--store", spec, "--json", "--since", "2024-01-02"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["since"], "2024-01-02T00:00:00");
    EXPECT_EQ(parsed["variants"][0]["events"], 4);
    EXPECT_EQ(run({"--help"}).exitCode, 0);
    for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--store", spec, "--since", "yesterday"}, "is not a time"},
             {{"--store", spec, "--since", "2024-01-02", "--until", "2024-01-01"}, "must come before"},
             {{"--store", "sqlite:" + (dir / "missing.db").string()}, "no collector's database"},
             {{"--store", "mysql://x"}, "unknown store"},
             {{"--store", spec, "--adcfg", (dir / "none.json").string()}, "none.json"}}) {
        const auto r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace ringroll::report
