#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/Fakes.h"

using testsupport::ProcessResult;
using testsupport::TempDir;

namespace {

class TavoLint : public ::testing::Test {
  protected:
    TempDir dir;

    ProcessResult tavo(std::vector<std::string> args) {
        return testsupport::runProcess(TAVO_EXE, args, {{"LANG", "en_US.UTF-8"}});
    }
    std::string file(const std::string& name, const std::string& text) {
        testsupport::writeText(dir / name, text);
        return (dir / name).string();
    }
};

}  // namespace

TEST_F(TavoLint, PackagedPairIsCleanByDefault) {
    const auto r = tavo({"lint"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tavo lint: clean\n");
}

TEST_F(TavoLint, FindingsOneALineWithFileAndPath) {
    const std::string ad = file("adcfg.json", R"({"vendorList": [{"name": "TopOn", "appid": "nobar"}],
        "placeList": [{"name": "levelend_it", "type": "Interstitial", "launchTime": 0, "show": true,
                       "adList": [{"source": "Topon", "adid": "x", "loadSecond": 60, "showTimes": 1}]},
                      {"name": "banner_position", "type": "Banner", "launchTime": 0, "show": true, "adList": []},
                      {"name": "gethint_rv", "type": "RewardVideo", "launchTime": 0, "show": true, "adList": []}]})");
    const std::string gb = file("gbcfg.json", R"({"advertparam_levelend_it_levelinterval": "every 3"})");
    const auto r = tavo({"lint", "--adcfg", ad, "--gbcfg", gb});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              ad +
                  ": vendorList[0].appid: \"nobar\" has no '|': TopOn needs \"appid|appkey\"; the network is "
                  "not initialised\n" +
                  ad +
                  ": placeList[0].adList[0].source: \"Topon\" is not in vendorList (it lists \"TopOn\"; "
                  "names are case-sensitive); the ad gets no controller\n" +
                  gb +
                  ": advertparam_levelend_it_levelinterval: \"every 3\" is not a decimal integer; "
                  "the rule counts it as absent (0)\n");
    EXPECT_EQ(r.err, "tavo lint: 3 findings\n");
}

TEST_F(TavoLint, OneFileAloneIsCheckedAlone) {
    // Without the ad configuration an ad rule for any placement name is accepted.
    const auto r = tavo({"lint", "--gbcfg", file("g.json", R"({"advertparam_other_lowerlevel": 4})")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const auto notObject = tavo({"lint", "--adcfg", file("a.json", "[]")});
    EXPECT_EQ(notObject.exitCode, 1);
    EXPECT_EQ(notObject.out,
              (dir / "a.json").string() + ": $: is an array, the configuration must be a JSON object\n");
}

TEST_F(TavoLint, UnreadableFileIsExitTwoAndTheOtherIsStillChecked) {
    const std::string gb = file("gbcfg.json", R"({"debug": "yes"})");
    const auto r = tavo({"lint", "--adcfg", (dir / "missing.json").string(), "--gbcfg", gb});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("missing.json"), std::string::npos) << r.err;
    EXPECT_EQ(
        r.out,
        gb + ": debug: is a string (\"yes\"), must be true or false; start-up keeps the flag as it was\n");
    EXPECT_EQ(tavo({"lint", "--adcfg", dir.path().string()}).exitCode, 2);
}

TEST_F(TavoLint, Help) {
    const auto r = tavo({"lint", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--adcfg"), std::string::npos) << r.out;
}

// Another game's valid pair is clean: the placements a game requires are named with --placements.
TEST_F(TavoLint, RequiredPlacementsComeFromTheOptions) {
    const std::string ad = file("adcfg.json", R"({"vendorList": [{"name": "Admob", "appid": "ca-1"}],
        "placeList": [{"name": "stage_end", "type": "Interstitial", "launchTime": 0, "show": true,
                       "adList": [{"source": "Admob", "adid": "a", "loadSecond": 0, "showTimes": 0}]}]})");
    const std::string gb = file("gbcfg.json", R"({"advertparam_stage_end_levelinterval": 2})");
    const auto clean = tavo({"lint", "--adcfg", ad, "--gbcfg", gb, "--placement", "stage_end"});
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    const auto missing =
        tavo({"lint", "--adcfg", ad, "--placements", "stage_end:Interstitial,shop_banner:Banner"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out,
              ad + ": placeList: no place named \"shop_banner\" (the game requires it); the game's "
                   "calls for it find nothing\n");
    const auto bad = tavo({"lint", "--adcfg", ad, "--placements", "shop:Poster"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown type \"Poster\""), std::string::npos) << bad.err;
}
