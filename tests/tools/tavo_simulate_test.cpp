#include <gtest/gtest.h>

#include <sstream>

#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "tavo/platform/json/Json.h"

using testsupport::ProcessResult;
using testsupport::TempDir;

namespace {

struct Row {
    int64_t run;
    int64_t level;
    std::optional<int64_t> before;
    bool shown;
    std::string reason;
    std::optional<int64_t> countdown;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << "{run " << r.run << " level " << r.level << " before "
        << (r.before ? std::to_string(*r.before) : "null") << " shown " << r.shown << " " << r.reason
        << " countdown " << (r.countdown ? std::to_string(*r.countdown) : "null") << "}";
}

class TavoSimulate : public ::testing::Test {
  protected:
    TempDir dir;
    tavo::platform::JsonObject summary;  // of the last run of rows()

    ProcessResult tavo(std::vector<std::string> args) {
        return testsupport::runProcess(TAVO_EXE, args, {{"LANG", "en_US.UTF-8"}});
    }
    std::string gbcfg(const std::string& rules) {
        testsupport::writeText(dir / "gbcfg.json", R"({"appname": "Ring", "channel": "official")" +
                                                       (rules.empty() ? "" : ", " + rules) + "}");
        return (dir / "gbcfg.json").string();
    }
    // Runs simulate --json with the packaged ad configuration and reads its rows.
    std::vector<Row> rows(const std::string& rules, std::vector<std::string> args) {
        args.insert(args.begin(), {"simulate", "--json", "--gbcfg", gbcfg(rules)});
        const auto r = tavo(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<Row> out;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const auto parsed = tavo::platform::parseJsonObject(line);
            EXPECT_TRUE(parsed) << line;
            if (!parsed) continue;
            const auto& j = *parsed;
            if (j.contains("summary")) {
                summary = j.get("summary");
                continue;
            }
            auto optInt = [](const tavo::platform::JsonObject& v) {
                return v.isNull() ? std::nullopt : std::optional<int64_t>(v.asInt());
            };
            out.push_back({*j.get("run").asInt(), *j.get("level").asInt(), optInt(j.get("before")),
                           *j.get("shown").asBool(), *j.get("reason").asString(),
                           optInt(j.get("countdown"))});
        }
        return out;
    }
};

}  // namespace

TEST_F(TavoSimulate, WorkedExampleRowForRow) {
    const auto got =
        rows(R"("advertparam_levelend_it_lowerlevel": "2", "advertparam_levelend_it_levelinterval": "3")",
             {"--start-level", "1", "--levels", "5"});
    EXPECT_EQ(got, (std::vector<Row>{{1, 1, std::nullopt, false, "below-lowest", std::nullopt},
                                     {1, 2, std::nullopt, true, "shown", 3},
                                     {1, 3, 3, false, "not-due", 2},
                                     {1, 4, 2, false, "not-due", 1},
                                     {1, 5, 1, true, "shown", 3}}));
}

TEST_F(TavoSimulate, TextRowsNameTheEventsOfEachLevelEnd) {
    const auto r =
        tavo({"simulate", "--gbcfg", gbcfg(R"("advertparam_levelend_it_lowerlevel": 1)"), "--levels", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "run  level  before  shown  reason        countdown  events\n"
        "1    0      absent  no     below-lowest  absent     um_plus_game_level,level0_success,iner_arrive\n"
        "1    1      absent  yes    shown         0          um_plus_game_level,level1_success,iner_arrive,"
        "ADSHOW_levelend_it_show,iner_trigger,TopOn-Interstitial:onAdShow,TopOn-Interstitial:request,"
        "TopOn-Interstitial:onAdPaid,TopOn-Interstitial:onAdClosed\n"
        "\n"
        "summary: 2 level ends, 1 due, 1 shown, 0 phantom shows\n"
        "faults: 0 double reports, 0 unrequested shows, 0 missed shows\n"
        "network   requests     fills     shows  failures impressions     revenue\n"
        "Admob            1         1         0         0           0      0.0000\n"
        "TopOn            2         1         1         0           1      0.0050\n"
        "Unity          n/a         2         0         0           0      0.0000\n"
        "requests: loads asked of the network (\"request\"); fills: ads it loaded (\"onAdReady\"); shows: "
        "ads on screen (\"onAdShow\"); failures: loads or shows that failed (\"onAdFailed\"); impressions "
        "and revenue: as the network counted and valued them (US dollars); all placements, whole run.\n"
        "n/a: Unity Ads loads its full-screen units by itself and reports no request for them.\n"
        "estimated revenue: 0.0050 USD\n");
    EXPECT_EQ(r.err, "tavo simulate: 1 of 2 level ends showed \"levelend_it\"\n");
}

TEST_F(TavoSimulate, RestartKeepsTheCountdownAndForgetsTheCooling) {
    const std::string rules =
        R"("advertparam_levelend_it_levelinterval": 2, "advertparam_levelend_it_levelcoolingtime": 600)";
    EXPECT_EQ(
        rows(rules, {"--levels", "5", "--seconds-between", "10", "--restart-every", "2"}),
        (std::vector<Row>{{1, 0, std::nullopt, true, "shown", 2},
                          {1, 1, 2, false, "not-due", 1},
                          {2, 2, 1, true, "shown", 2},  // the countdown ran on; the cooling table is new
                          {2, 3, 2, false, "not-due", 1},
                          {3, 4, 1, true, "shown", 2}}));
    // Without restarts the third level end is 20 seconds after the show: not cooled, and due again next time.
    const auto still = rows(rules, {"--levels", "4", "--seconds-between", "10"});
    ASSERT_EQ(still.size(), 4u);
    EXPECT_EQ(still[2], (Row{1, 2, 1, false, "not-cooled", 1}));
    EXPECT_EQ(still[3], (Row{1, 3, 1, false, "not-cooled", 1}));
}

TEST_F(TavoSimulate, NoFillStartsALoadAtEveryDueLevelEnd) {
    EXPECT_EQ(rows("", {"--levels", "3", "--fill", "0"}),
              (std::vector<Row>{{1, 0, std::nullopt, false, "no-ad", -2},
                                {1, 1, -2, false, "no-ad", -3},
                                {1, 2, -3, false, "no-ad", -4}}));
}

TEST_F(TavoSimulate, UnityPlacementsBecomeReadyByThemselves) {
    // Unity Ads is never asked to load: its placements of the configuration fill after initialisation.
    testsupport::writeText(dir / "adcfg.json",
                           R"({"vendorList": [{"name": "Unity", "appid": "1"}], "placeList": [
        {"name": "levelend_it", "type": "Interstitial", "launchTime": 0, "show": true,
         "adList": [{"source": "Unity", "adid": "it", "loadSecond": 600, "showTimes": 1}]}]})");
    const auto r = tavo({"simulate", "--json", "--gbcfg", gbcfg(""), "--adcfg", (dir / "adcfg.json").string(),
                         "--levels", "2", "--seconds-between", "30"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("{\"summary\"", 0) == 0) continue;
        EXPECT_NE(line.find("\"reason\":\"shown\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"Unity-Interstitial:onAdShow\""), std::string::npos) << line;
    }
}

TEST_F(TavoSimulate, SameSeedSameRun) {
    const std::vector<std::string> args{"simulate", "--json", "--gbcfg",           gbcfg(""),
                                        "--fill",   "0.3",    "--levels",          "30",
                                        "--seed",   "7",      "--seconds-between", "5"};
    const auto a = tavo(args);
    const auto b = tavo(args);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("\"reason\":\"no-ad\""), std::string::npos);  // a fill of 0.3 does miss
    EXPECT_NE(a.out.find("\"reason\":\"shown\""), std::string::npos);
}

TEST_F(TavoSimulate, DataDirCarriesTheCountdownIntoTheNextSimulation) {
    const std::string data = (dir / "data").string();
    const std::string rules = R"("advertparam_levelend_it_levelinterval": 3)";
    EXPECT_EQ(rows(rules, {"--levels", "2", "--data-dir", data}).back(), (Row{1, 1, 3, false, "not-due", 2}));
    EXPECT_EQ(rows(rules, {"--levels", "1", "--start-level", "2", "--data-dir", data}).back(),
              (Row{1, 2, 2, false, "not-due", 1}));
    EXPECT_EQ(tavo({"prefs", "get", "advertparam_levelend_it_levelinterval", "--data-dir", data}).out, "1\n");
    EXPECT_EQ(tavo({"prefs", "get", "appruncount", "--data-dir", data}).out, "2\n");
}

TEST_F(TavoSimulate, BadInputIsAClearError) {
    const auto missing = tavo({"simulate", "--gbcfg", (dir / "missing.json").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("missing.json"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(tavo({"simulate", "--fill", "1.5"}).exitCode, 0);
    EXPECT_NE(tavo({"simulate", "--levels", "-1"}).exitCode, 0);

    // An ad configuration without the level-end placement is simulated, and named.
    testsupport::writeText(dir / "adcfg.json", R"({"vendorList": [], "placeList": []})");
    const auto none = tavo({"simulate", "--adcfg", (dir / "adcfg.json").string(), "--gbcfg", gbcfg(""),
                            "--levels", "1", "--json"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_NE(none.err.find("has no placement \"levelend_it\""), std::string::npos) << none.err;
    EXPECT_NE(none.out.find("\"reason\":\"no-ad\""), std::string::npos) << none.out;
}

// What simulate cannot run, it says why with the very line `tavo lint` prints for the same file.
TEST_F(TavoSimulate, AgreesWithLintOnWhatItCannotRun) {
    struct Case {
        const char* what;
        const char* option;
        const char* text;
    };
    const Case cases[] = {
        {"game configuration not an object", "--gbcfg", "[1]"},
        {"game configuration not JSON", "--gbcfg", "{\"channel\": \"a\",}"},
        {"ad configuration without placeList", "--adcfg", R"({"vendorList": []})"},
        {"ad configuration with a vendorList object", "--adcfg", R"({"vendorList": {}, "placeList": []})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / "config.json").string();
        testsupport::writeText(file, c.text);
        const auto lint = tavo({"lint", c.option, file});
        EXPECT_EQ(lint.exitCode, 1);
        ASSERT_NE(lint.out, "");
        const std::string line = lint.out.substr(0, lint.out.find('\n'));
        EXPECT_NE(line.find(": error: "), std::string::npos) << line;
        const auto sim = tavo({"simulate", c.option, file, "--levels", "1"});
        EXPECT_EQ(sim.exitCode, 2);
        EXPECT_NE(sim.err.find("\n" + line + "\n"), std::string::npos) << sim.err << "\nlint: " << line;
    }
    // A missing level-end placement: simulate runs, and names it as lint does when the game requires it.
    const std::string ad = (dir / "adcfg.json").string();
    testsupport::writeText(ad, R"({"vendorList": [{"name": "Admob", "appid": "ca-1"}], "placeList": [
        {"name": "levelend_it", "type": "Interstitial", "show": true, "adList": []}]})");
    const auto lint = tavo({"lint", "--adcfg", ad, "--placements", "levelend_it"});
    const auto at = lint.out.find(ad + ":1:54: error: placeList: \"levelend_it\" is only at placeList[0]");
    ASSERT_NE(at, std::string::npos) << lint.out;
    const std::string line = lint.out.substr(at, lint.out.find('\n', at) - at);
    const auto sim = tavo({"simulate", "--adcfg", ad, "--gbcfg", gbcfg(""), "--levels", "1"});
    EXPECT_EQ(sim.exitCode, 0);
    EXPECT_NE(sim.err.find(line + "\n"), std::string::npos) << sim.err << "\nlint: " << line;
}

TEST_F(TavoSimulate, Help) {
    const auto r = tavo({"simulate", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--restart-every", "--show-failures", "--clicks", "--unity-errors",
                               "--latency", "--steady", "revenue"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// Every due level end of a placement shows when its network has an ad, and the row carries that network's
// show event: for a placement of only Unity units (which the network prepares again after each show), of only
// TopOn units that are never reloaded by a show limit, and of only AdMob units.
TEST_F(TavoSimulate, EveryDueLevelEndShowsWhateverTheNetwork) {
    const std::string rules =
        R"("advertparam_levelend_it_lowerlevel": 0, "advertparam_levelend_it_levelinterval": 4,
                                 "advertparam_levelend_it_levelcoolingtime": 0)";
    struct Case {
        const char* network;
        const char* vendor;
        const char* ads;
    };
    const Case cases[] = {
        {"Unity", R"({"name": "Unity", "appid": 5318207})",
         R"({"source": "Unity", "adid": "u1", "loadSecond": 3000, "showTimes": 1},
            {"source": "Unity", "adid": "u2", "loadSecond": 3000, "showTimes": 1})"},
        {"TopOn", R"({"name": "TopOn", "appid": "a|k"})",
         R"({"source": "TopOn", "adid": "t1", "loadSecond": 3000, "showTimes": 0},
            {"source": "TopOn", "adid": "t2", "loadSecond": 3000, "showTimes": 0})"},
        {"Admob", R"({"name": "Admob", "appid": "ca-1"})",
         R"({"source": "Admob", "adid": "a1", "loadSecond": 3000, "showTimes": 0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        testsupport::writeText(dir / "adcfg.json",
                               std::string(R"({"vendorList": [)") + c.vendor +
                                   R"(], "placeList": [{"name": "levelend_it", "type": "Interstitial",
            "launchTime": 0, "show": true, "adList": [)" +
                                   c.ads + "]}]}");
        // The plain networks: the made-up app ids initialise, and no show fails by chance.
        const auto got = rows(rules, {"--adcfg", (dir / "adcfg.json").string(), "--levels", "16",
                                      "--seconds-between", "100", "--steady"});
        ASSERT_EQ(got.size(), 16u);
        for (const Row& row : got) EXPECT_EQ(row.shown, row.level % 4 == 0) << row.level;
        ASSERT_TRUE(summary.isObject());
        EXPECT_EQ(summary.get("due").asInt(), 4);
        EXPECT_EQ(summary.get("shown").asInt(), 4);
        EXPECT_EQ(summary.get("phantomShows").asInt(), 0);
        EXPECT_EQ(summary.get("networks").get(c.network).get("shows").asInt(), 4);
        EXPECT_EQ(summary.get("networks").get(c.network).get("impressions").asInt(), 4);
        EXPECT_TRUE(summary.get("networks").get(c.network).get("revenue").isNumber());
        EXPECT_NE(summary.get("networks").get(c.network).get("revenue").asString(),
                  std::optional<std::string>("0"));
    }
}

TEST_F(TavoSimulate, AnotherGamesPlacementsAndLevelEnd) {
    testsupport::writeText(dir / "adcfg.json",
                           R"({"vendorList": [{"name": "Admob", "appid": "ca-1"}], "placeList": [
        {"name": "stage_end", "type": "Interstitial", "launchTime": 0, "show": true,
         "adList": [{"source": "Admob", "adid": "a1", "loadSecond": 0, "showTimes": 1}]},
        {"name": "shop_banner", "type": "Banner", "launchTime": 0, "show": true,
         "adList": [{"source": "Admob", "adid": "b1", "loadSecond": 0, "showTimes": 0}]}]})");
    const auto got = rows(R"("advertparam_stage_end_levelinterval": 2)",
                          {"--adcfg", (dir / "adcfg.json").string(), "--levels", "4", "--placement",
                           "stage_end", "--placements", "shop_banner"});
    EXPECT_EQ(got, (std::vector<Row>{{1, 0, std::nullopt, true, "shown", 2},
                                     {1, 1, 2, false, "not-due", 1},
                                     {1, 2, 1, true, "shown", 2},
                                     {1, 3, 2, false, "not-due", 1}}));
    EXPECT_EQ(summary.get("networks").get("Admob").get("requests").asInt(),
              4);  // banner, interstitial, 2 reloads
}

TEST_F(TavoSimulate, RefusedConfigurationsAndNonFiniteNumbersAreErrors) {
    testsupport::writeText(dir / "bad.json", "[1]");
    const auto gb = tavo({"simulate", "--gbcfg", (dir / "bad.json").string(), "--levels", "3"});
    EXPECT_EQ(gb.exitCode, 2);
    EXPECT_EQ(gb.out, "");
    EXPECT_NE(gb.err.find("refuses the game configuration"), std::string::npos) << gb.err;
    testsupport::writeText(dir / "noplaces.json", R"({"vendorList": []})");
    const auto ad = tavo({"simulate", "--adcfg", (dir / "noplaces.json").string(), "--levels", "3"});
    EXPECT_EQ(ad.exitCode, 2);
    EXPECT_NE(ad.err.find("refuses the ad configuration"), std::string::npos) << ad.err;
    EXPECT_NE(ad.err.find("placeList: missing: an array of places is required"), std::string::npos) << ad.err;
    for (const char* option :
         {"--fill", "--seconds-between", "--show-failures", "--clicks", "--unity-errors", "--latency"})
        for (const char* value : {"nan", "inf", "-1"}) {
            SCOPED_TRACE(std::string(option) + " " + value);
            const auto r = tavo({"simulate", option, value, "--levels", "1"});
            EXPECT_NE(r.exitCode, 0);
            EXPECT_EQ(r.out, "");
        }
}

// A few cells of the sweep in bench/ad_sweep.py: at real paces (an hour between level ends among them), with
// restarts and poor fill, the mediation shows no ad it did not confirm, reports none twice, puts nothing on
// screen unasked and misses no level end while a unit held a usable ad.
TEST_F(TavoSimulate, MediationFaultsStayAtZeroAcrossPacesFillsAndRestarts) {
    struct Cell {
        const char* fill;
        const char* pace;
        const char* restart;
        const char* seed;
    };
    const Cell cells[] = {{"0.3", "600", "0", "2"},
                          {"1", "3100", "4", "1"},
                          {"0.05", "1900", "4", "3"},
                          {"0.7", "60", "0", "4"}};
    for (const Cell& c : cells) {
        SCOPED_TRACE(std::string(c.fill) + " " + c.pace + " " + c.restart + " " + c.seed);
        rows("", {"--levels", "30", "--fill", c.fill, "--seconds-between", c.pace, "--restart-every",
                  c.restart, "--seed", c.seed, "--placements", "banner_position,gethint_rv"});
        ASSERT_TRUE(summary.isObject());
        for (const char* count : {"phantomShows", "doubleReports", "unrequestedShows", "missedShows"})
            EXPECT_EQ(summary.get(count).asInt(), 0) << count;
        if (std::string(c.fill) == "1") {
            EXPECT_EQ(summary.get("shown").asInt(), summary.get("due").asInt());
        }
    }
}
