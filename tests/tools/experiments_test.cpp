// Experiments: the rules of experiments.json, the stable split of devices by weight, the server answering
// each device its variant's files with the game configuration marked, a device keeping its variant over
// refreshes and restarts (its stored copy keeping the tag), and `tavo lint --experiments`.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConfigServer.h"
#include "Experiments.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "support/WebFixture.h"

namespace ringroll {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeText;

constexpr const char* PACKAGE = "com.quillet.ringroll";
constexpr const char* BASE_GB =
    R"({"appname":"Ring Roll","channel":"official","base_application_id":"com.quillet.ringroll",)"
    R"("advertparam_levelend_it_levelinterval":"3"})";
constexpr const char* EVERY_1_GB =
    R"({"appname":"Ring Roll","channel":"official","base_application_id":"com.quillet.ringroll",)"
    R"("advertparam_levelend_it_levelinterval":"1","experiment":"stale"})";
constexpr const char* BASE_AD = R"({"vendorList":[],"placeList":[]})";
constexpr const char* EVERY_3_AD = R"({"vendorList":[{"name":"Admob","appid":"a"}],"placeList":[]})";
constexpr const char* EXPERIMENT = R"({"name":"levelinterval","variants":[
    {"name":"every-1","weight":1,"gbcfg":"every-1/gbcfg.json"},
    {"name":"every-3","weight":1,"adcfg":"every-3/adcfg.json"}]})";

TEST(Experiments, TheRulesOfTheFileEachNamedByItsPath) {
    const std::vector<std::pair<std::string, std::string>> bad{
        {"[]", "$"},
        {R"({"name":"x"})", "$.variants"},
        {R"({"name":"x","variants":[]})", "$.variants"},
        {R"({"name":"x y","variants":[{"name":"a","weight":1}]})", "$.name"},
        {R"({"name":".x","variants":[{"name":"a","weight":1}]})", "$.name"},
        {R"({"name":"x","variants":[{"name":"a","weight":1},{"name":"a","weight":1}]})",
         "$.variants[1].name"},
        {R"({"name":"x","variants":[{"name":"a","weight":-1}]})", "$.variants[0].weight"},
        {R"({"name":"x","variants":[{"name":"a","weight":1.5}]})", "$.variants[0].weight"},
        {R"({"name":"x","variants":[{"name":"a","weight":"1"}]})", "$.variants[0].weight"},
        {R"({"name":"x","variants":[{"name":"a","weight":0}]})", "$.variants"},
        {R"({"name":"x","variants":[{"name":"a","weight":1,"gbcfg":"../gbcfg.json"}]})",
         "$.variants[0].gbcfg"},
        {R"({"name":"x","variants":[{"name":"a","weight":1,"gbcfg":"/etc/passwd"}]})", "$.variants[0].gbcfg"},
        {R"({"name":"x","variants":[{"name":"a","weight":1,"adcfg":"a//b.json"}]})", "$.variants[0].adcfg"},
        {R"({"name":"x","variants":[{"name":"a","weight":1,"gbcfg":3}]})", "$.variants[0].gbcfg"},
        {R"({"name":"x","variants":[{"name":"a","weight":1,"wieght":2}]})", "$.variants[0].wieght"},
        {R"({"name":"x","variant":[{"name":"a","weight":1}]})", "$.variant"},
    };
    for (const auto& c : bad) {
        const auto& text = c.first;
        const auto& path = c.second;  // a plain reference: clang 14 takes no structured binding into a lambda
        std::vector<lint::Finding> findings;
        EXPECT_FALSE(parseExperiment(text, &findings)) << text;
        const bool named = std::any_of(findings.begin(), findings.end(), [&](const lint::Finding& f) {
            return f.path == path && f.severity == lint::Severity::Error;
        });
        EXPECT_TRUE(named) << text << " should name " << path;
    }
    const auto good = parseExperiment(EXPERIMENT);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->name, "levelinterval");
    ASSERT_EQ(good->variants.size(), 2u);
    EXPECT_EQ(good->variants[0].gbcfg, "every-1/gbcfg.json");
    EXPECT_EQ(good->variants[1].adcfg, "every-3/adcfg.json");
    EXPECT_EQ(good->tagOf(good->variants[1]), "levelinterval/every-3");
}

TEST(Experiments, DevicesSplitByWeightTheSameWayEveryTime) {
    const auto e = parseExperiment(
        R"({"name":"split","variants":[{"name":"a","weight":1},{"name":"b","weight":3},{"name":"none","weight":0}]})");
    ASSERT_TRUE(e);
    std::map<std::string, int> counts;
    for (int i = 0; i < 4000; ++i) {
        const std::string did = "device-" + std::to_string(i);
        const std::string& v = e->variantFor(did).name;
        ++counts[v];
        EXPECT_EQ(e->variantFor(did).name, v);
    }
    EXPECT_EQ(counts["none"], 0);
    EXPECT_GT(counts["a"], 850);  // 1000 expected
    EXPECT_LT(counts["a"], 1150);
    // Fixed values: the split must not change between builds, or devices would change their variant.
    EXPECT_EQ(assignmentHash("split", "device-1"), assignmentHash("split", "device-1"));
    EXPECT_NE(assignmentHash("split", "device-1"), assignmentHash("other", "device-1"));
    EXPECT_EQ(assignmentHash("levelinterval", "7f3e9a01c2b4d5e6f708192a3b4c5d6e"), 0xfd7d58fb82fc4bfdULL);
}

class ExperimentServer : public ::testing::Test {
  protected:
    ExperimentServer() {
        writeText(root / PACKAGE / "official" / "gbcfg.json", BASE_GB);
        writeText(root / PACKAGE / "official" / "adcfg.json", BASE_AD);
        writeText(root / PACKAGE / "official" / "every-1" / "gbcfg.json", EVERY_1_GB);
        writeText(root / PACKAGE / "official" / "every-3" / "adcfg.json", EVERY_3_AD);
        writeText(root / PACKAGE / "official" / "experiments.json", EXPERIMENT);
    }
    void start() {
        ServeSettings settings;
        settings.root = root.path();
        server = std::make_unique<ConfigServer>(settings, [this](std::string_view line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.emplace_back(line);
        });
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
    }
    // The body of an answer, "" unless 200.
    std::string ask(const char* path, const std::string& did) {
        httplib::Client client("127.0.0.1", server->port());
        std::string form = "package_name=" + std::string(PACKAGE) + "&channel=official&os=android";
        if (!did.empty()) form += "&did=" + did;
        const auto res = client.Post(path, form, "application/x-www-form-urlencoded");
        return res && res->status == 200 ? res->body : std::string();
    }
    std::string gb(const std::string& did) { return ask("/appserver/index.php/GetGBConfig", did); }
    std::string ad(const std::string& did) { return ask("/appserver/index.php/GetADConfig", did); }
    std::vector<std::string> log() {
        server->flushLog();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    // A device id of each variant.
    std::string deviceOf(const std::string& variant) {
        const auto e = parseExperiment(EXPERIMENT);
        for (int i = 0;; ++i)
            if (e->variantFor("d" + std::to_string(i)).name == variant) return "d" + std::to_string(i);
    }

    TempDir root;
    std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::unique_ptr<ConfigServer> server;  // last: it goes first, so its log thread never finds m_log gone
};

TEST_F(ExperimentServer, EachDeviceGetsItsVariantsFilesMarkedWithItsTag) {
    start();
    const std::string one = deviceOf("every-1"), three = deviceOf("every-3");
    const auto g1 = nlohmann::json::parse(gb(one));
    EXPECT_EQ(g1["advertparam_levelend_it_levelinterval"], "1");
    EXPECT_EQ(g1["experiment"], "levelinterval/every-1");  // the file's own value replaced
    EXPECT_EQ(ad(one), BASE_AD);                           // no adcfg of its own: the channel's
    const auto g3 = nlohmann::json::parse(gb(three));
    EXPECT_EQ(g3["advertparam_levelend_it_levelinterval"], "3");  // the channel's, marked
    EXPECT_EQ(g3["experiment"], "levelinterval/every-3");
    EXPECT_EQ(ad(three), EVERY_3_AD);
    // Again, and from a server started afresh: the same.
    EXPECT_EQ(nlohmann::json::parse(gb(one))["experiment"], "levelinterval/every-1");
    server.reset();
    start();
    EXPECT_EQ(nlohmann::json::parse(gb(three))["experiment"], "levelinterval/every-3");
    // Without a device id: the channel's files as they are.
    EXPECT_EQ(gb(""), BASE_GB);
    const auto lines = log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(
                   "loaded com.quillet.ringroll/official/experiments.json (experiment levelinterval, 2 "
                   "variants)") != std::string::npos;
    }));
}

TEST_F(ExperimentServer, ABrokenOrRemovedExperimentRunsNoneAndAChangeIsPickedUp) {
    start();
    const std::string one = deviceOf("every-1");
    ASSERT_NE(gb(one).find("every-1"), std::string::npos);
    writeText(root / PACKAGE / "official" / "experiments.json", R"({"name":"levelinterval","variants":[]})");
    EXPECT_EQ(gb(one), BASE_GB);
    const auto lines = log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("warning: com.quillet.ringroll/official/experiments.json: error: $.variants") !=
               std::string::npos;
    }));
    writeText(root / PACKAGE / "official" / "experiments.json",
              R"({"name":"all-one","variants":[{"name":"only","weight":5,"gbcfg":"every-1/gbcfg.json"}]})");
    EXPECT_EQ(nlohmann::json::parse(gb(one))["experiment"], "all-one/only");
    // A variant file that leads out of the root is never answered.
    TempDir outside;
    writeText(outside / "gbcfg.json", R"({"secret":true})");
    fs::remove(root / PACKAGE / "official" / "every-1" / "gbcfg.json");
    fs::create_symlink(outside / "gbcfg.json", root / PACKAGE / "official" / "every-1" / "gbcfg.json");
    EXPECT_EQ(gb(one).find("secret"), std::string::npos);
    fs::remove(root / PACKAGE / "official" / "experiments.json");
    EXPECT_EQ(gb(one), BASE_GB);
}

// The device's own refresh stores the marked answer: its delivered events carry the tag.
TEST_F(ExperimentServer, TheStoredCopyKeepsTheTagOverRefreshes) {
    ServeSettings settings;
    settings.root = root.path();
    settings.tlsCert = testsupport::testPki().good.cert;
    settings.tlsKey = testsupport::testPki().good.key;
    server = std::make_unique<ConfigServer>(settings, [](std::string_view) {});
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;
    TempDir data;
    const auto tavo = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--data-dir", data.path().string()});
        return testsupport::runProcess(TAVO_EXE, args, {{"LANG", "en_US.UTF-8"}});
    };
    std::string tag;
    for (int run = 0; run < 2; ++run) {
        const auto r =
            tavo({"refresh", "--server", server->baseUrl(), "--ca", testsupport::testPki().caFile});
        ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
        const auto stored = tavo({"prefs", "get", "gbconfig"});
        ASSERT_EQ(stored.exitCode, 0) << stored.err;
        const auto json = nlohmann::json::parse(stored.out);
        ASSERT_TRUE(json["experiment"].is_string()) << stored.out;
        if (run == 0) tag = json["experiment"];
        EXPECT_EQ(json["experiment"], tag);
        EXPECT_EQ(json["advertparam_levelend_it_levelinterval"], tag == "levelinterval/every-1" ? "1" : "3");
    }
}

TEST(LintExperiments, NamesBrokenRulesMissingFilesAndTheVariantsFindings) {
    TempDir dir;
    writeText(dir / "experiments.json", R"({"name":"x","variants":[
        {"name":"a","weight":1,"gbcfg":"a/gbcfg.json"},
        {"name":"b","weight":1,"adcfg":"b/adcfg.json"}]})");
    writeText(dir / "a" / "gbcfg.json",
              R"({"channel":"official","advertparam_levelend_it_levelintervl":"1"})");
    const auto run = [&] {
        return testsupport::runProcess(TAVO_EXE,
                                       {"lint", "--experiments", (dir / "experiments.json").string()});
    };
    auto r = run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("experiments.json: error: $.variants[1].adcfg: \"b/adcfg.json\" is not a file"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("a/gbcfg.json:1:"), std::string::npos) << r.out;  // the variant's own finding
    writeText(dir / "b" / "adcfg.json", R"({"vendorList":[],"placeList":[]})");
    writeText(dir / "a" / "gbcfg.json", R"({"channel":"official","experiment":"old"})");
    r = run();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("$.experiment: is replaced by the variant's tag \"x/a\" when served"),
              std::string::npos)
        << r.out;
    writeText(dir / "experiments.json", R"({"name":"x","variants":[{"name":"a","weight":0}]})");
    r = run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("error: $.variants: the weights add up to 0"), std::string::npos) << r.out;
    EXPECT_EQ(
        testsupport::runProcess(TAVO_EXE, {"lint", "--experiments", (dir / "none.json").string()}).exitCode,
        2);
}

}  // namespace
}  // namespace ringroll
