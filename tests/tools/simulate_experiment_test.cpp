// tavo simulate against a configuration server that runs an experiment: each simulated device takes its
// variant through the SDK's own refresh, its delivered events carry the variant's tag, and the report
// tells the variants apart with the figures the rules imply. The player model quits as its options say,
// the same way for the same seed.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CollectEndpoint.h"
#include "ConfigServer.h"
#include "Experiments.h"
#include "report/Report.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "support/WebFixture.h"

namespace ringroll {
namespace {

using testsupport::TempDir;

constexpr const char* EXPERIMENT = R"({"name": "levelinterval",
 "variants": [{"name": "every-1", "weight": 50, "gbcfg": "every-1/gbcfg.json"},
              {"name": "every-3", "weight": 50, "gbcfg": "every-3/gbcfg.json"}]})";

std::string variantConfig(int interval) {
    return R"({"appname": "Ring Roll", "channel": "official", "base_application_id": "com.quillet.ringroll",
 "advertparam_levelend_it_lowerlevel": "2", "advertparam_levelend_it_levelinterval": ")" +
           std::to_string(interval) + R"(", "advertparam_levelend_it_levelcoolingtime": "30"})";
}

// The experiment of every device in the store.
std::map<std::string, std::string> experimentsOfDevices(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::map<std::string, std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT DISTINCT device, experiment FROM events", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string device = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const std::string experiment = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        EXPECT_TRUE(out.emplace(device, experiment).second) << device << " has events of two variants";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

class SimulateExperiment : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto channel = dir / "root" / "com.quillet.ringroll" / "official";
        std::filesystem::create_directories(channel / "every-1");
        std::filesystem::create_directories(channel / "every-3");
        testsupport::writeText(channel / "experiments.json", EXPERIMENT);
        testsupport::writeText(channel / "every-1" / "gbcfg.json", variantConfig(1));
        testsupport::writeText(channel / "every-3" / "gbcfg.json", variantConfig(3));
        std::filesystem::copy_file(testsupport::sourceDir() / "assets" / "data" / "gbcfg.json",
                                   channel / "gbcfg.json");
        std::filesystem::copy_file(testsupport::sourceDir() / "assets" / "data" / "adcfg.json",
                                   channel / "adcfg.json");
        std::string why;
        auto store = collect::openStore("sqlite:" + storePath(), &why);
        ASSERT_TRUE(store) << why;
        ServeSettings settings;
        settings.root = dir / "root";
        settings.tlsCert = testsupport::testPki().good.cert;
        settings.tlsKey = testsupport::testPki().good.key;
        settings.collect = std::make_shared<collect::CollectEndpoint>(std::move(store));
        server = std::make_unique<ConfigServer>(settings, [](std::string_view) {});
        ASSERT_TRUE(server->start(why)) << why;
    }
    std::string storePath() const { return (dir / "events.db").string(); }
    testsupport::ProcessResult simulate(std::vector<std::string> more) {
        std::vector<std::string> args{"simulate",
                                      "--server",
                                      server->baseUrl(),
                                      "--collect",
                                      server->baseUrl(),
                                      "--ca",
                                      testsupport::testPki().caFile,
                                      "--data-dir",
                                      (dir / "devices").string()};
        args.insert(args.end(), more.begin(), more.end());
        return testsupport::runProcess(TAVO_EXE, args);
    }

    TempDir dir;
    std::unique_ptr<ConfigServer> server;
};

TEST_F(SimulateExperiment, EachDeviceGetsItsVariantAndTheReportTellsThemApart) {
    const auto r = simulate({"--devices", "12", "--levels", "12", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("12 devices, 144 level ends"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("12 refreshed from " + server->baseUrl()), std::string::npos) << r.err;

    // Every device's events carry the variant the server's split gives its id.
    const auto experiment = parseExperiment(EXPERIMENT);
    ASSERT_TRUE(experiment);
    const auto devices = experimentsOfDevices(storePath());
    ASSERT_EQ(devices.size(), 12u);
    std::map<std::string, int64_t> players;
    for (const auto& [device, tag] : devices) {
        EXPECT_EQ(tag, experiment->tagOf(experiment->variantFor(device))) << device;
        ++players[tag];
    }
    ASSERT_EQ(players.size(), 2u) << "the seed's twelve devices fall into both variants";

    std::string why;
    auto source = report::openReportSource("sqlite:" + storePath(), &why);
    ASSERT_TRUE(source) << why;
    const auto data = report::buildReport(*source, {}, {}, &why);
    ASSERT_TRUE(data) << why;
    std::map<std::string, report::RuleRow> rules;
    for (const auto& rule : data->rules) rules[rule.variant] = rule;
    for (const auto& v : data->variants) {
        EXPECT_EQ(v.players, players[v.variant]) << v.variant;
        EXPECT_EQ(v.levelEnds, 12 * v.players) << v.variant;
    }
    // Levels 0 to 11, "lowerlevel" 2: every level end from the third is due with "levelinterval" 1, one in
    // three with 3. Fill is 1, so each due level end shows unless the networks' own failures stop it.
    const report::RuleRow& one = rules["levelinterval/every-1"];
    const report::RuleRow& three = rules["levelinterval/every-3"];
    EXPECT_EQ(one.arrivals, 12 * players["levelinterval/every-1"]);
    EXPECT_GE(one.impressions(), 9 * players["levelinterval/every-1"]);
    EXPECT_LE(one.impressions(), 10 * players["levelinterval/every-1"]);
    EXPECT_GE(three.impressions(), 3 * players["levelinterval/every-3"]);
    EXPECT_LE(three.impressions(), 4 * players["levelinterval/every-3"]);
}

TEST_F(SimulateExperiment, ADeviceTheServerGivesNoConfigurationIsAnError) {
    std::filesystem::remove_all(dir / "root" / "com.quillet.ringroll");
    const auto r = simulate({"--devices", "2", "--levels", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("2 of 2 devices got no game configuration from " + server->baseUrl()),
              std::string::npos)
        << r.err;
}

// The rows each device plays, per device (from simulate --json; a summary closes each device's rows).
std::vector<int> levelEndsPerDevice(const std::string& out) {
    std::vector<int> counts{0};
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("{\"summary\"", 0) == 0)
            counts.push_back(0);
        else
            ++counts.back();
    }
    counts.pop_back();
    return counts;
}

TEST(SimulatePlayerModel, PlayersQuitAsTheModelSays) {
    TempDir dir;
    testsupport::writeText(dir / "gbcfg.json", variantConfig(1));
    struct Case {
        std::string perLevel, perInterstitial;
        std::vector<int> levelEnds;
    } cases[] = {
        {"0", "0", {8, 8, 8}},  // nobody quits: every level is played
        {"1", "0", {1, 1, 1}},  // everybody quits after the first level end
        {"0", "1", {3, 3, 3}},  // everybody quits after the first interstitial (levels 0, 1, then 2 shows)
    };
    for (const Case& c : cases) {
        const auto r =
            testsupport::runProcess(TAVO_EXE, {"simulate", "--json", "--gbcfg", (dir / "gbcfg.json").string(),
                                               "--devices", "3", "--levels", "8", "--quit-per-level",
                                               c.perLevel, "--quit-per-interstitial", c.perInterstitial});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(levelEndsPerDevice(r.out), c.levelEnds) << c.perLevel << " " << c.perInterstitial;
    }
    // Chances between: the same seed plays the same players, another seed others.
    const auto run = [&](const std::string& seed) {
        return testsupport::runProcess(
            TAVO_EXE,
            {"simulate", "--json", "--gbcfg", (dir / "gbcfg.json").string(), "--devices", "6", "--levels",
             "12", "--seed", seed, "--quit-per-level", "0.2", "--quit-per-interstitial", "0.2"});
    };
    const auto a = run("5"), b = run("5"), other = run("6");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(levelEndsPerDevice(a.out), levelEndsPerDevice(other.out));
    EXPECT_NE(a.err.find("players quit"), std::string::npos) << a.err;
    EXPECT_EQ(testsupport::runProcess(TAVO_EXE, {"simulate", "--quit-per-level", "1.5"}).exitCode, 2);
    EXPECT_EQ(testsupport::runProcess(TAVO_EXE, {"simulate", "--server", "ftp://x"}).exitCode, 2);
}

}  // namespace
}  // namespace ringroll
