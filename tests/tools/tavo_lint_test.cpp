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
                  ":1:35: error: vendorList[0].appid: \"nobar\" has no '|': TopOn needs \"appid|appkey\"; "
                  "the network is not initialised\n" +
                  ad +
                  ":3:36: error: placeList[0].adList[0].source: \"Topon\" is not in vendorList (it lists "
                  "\"TopOn\"; names are case-sensitive); the ad gets no controller\n" +
                  gb +
                  ":1:2: warning: advertparam_levelend_it_levelinterval: \"every 3\" is not a decimal "
                  "integer; the rule counts it as absent (0)\n");
    EXPECT_EQ(r.err, "tavo lint: 2 errors, 1 warning\n");
}

TEST_F(TavoLint, OneFileAloneIsCheckedAlone) {
    // Without the ad configuration an ad rule for any placement name is accepted.
    const auto r = tavo({"lint", "--gbcfg", file("g.json", R"({"advertparam_other_lowerlevel": 4})")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const auto notObject = tavo({"lint", "--adcfg", file("a.json", "[]")});
    EXPECT_EQ(notObject.exitCode, 1);
    EXPECT_EQ(notObject.out, (dir / "a.json").string() +
                                 ":1:1: error: $: is an array, the configuration must be a JSON object\n");
}

TEST_F(TavoLint, UnreadableFileIsExitTwoAndTheOtherIsStillChecked) {
    const std::string gb = file("gbcfg.json", R"({"debug": "yes"})");
    const auto r = tavo({"lint", "--adcfg", (dir / "missing.json").string(), "--gbcfg", gb});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("missing.json"), std::string::npos) << r.err;
    EXPECT_EQ(
        r.out,
        gb + ":1:2: warning: debug: is a string (\"yes\"), must be true or false; start-up keeps the flag "
             "as it was\n");
    EXPECT_EQ(tavo({"lint", "--adcfg", dir.path().string()}).exitCode, 2);
}

// A documented default is a note: printed, but only --strict fails on it.
TEST_F(TavoLint, NotesPassUnlessStrict) {
    const std::string ad = file("adcfg.json", R"({"vendorList": [{"name": "TopOn", "appid": "a|k"}],
        "placeList": [{"name": "bottom", "type": "Banner", "launchTime": 0, "show": true,
                       "adList": [{"source": "TopOn", "adid": "b", "loadSecond": 0, "showTimes": 0}]}]})");
    const auto r = tavo({"lint", "--adcfg", ad});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, ad + ":3:35: note: placeList[0].adList[0].bannerPosition: missing on a TopOn banner: "
                          "\"TopCenter\" or \"BottomCenter\" is expected; the banner goes to the bottom\n");
    EXPECT_EQ(r.err, "tavo lint: 1 note (notes do not fail without --strict)\n");
    const auto strict = tavo({"lint", "--adcfg", ad, "--strict"});
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(strict.out, r.out);
    EXPECT_EQ(strict.err, "tavo lint: 1 note\n");
    // A warning fails without --strict.
    const std::string gb = file("gbcfg.json", R"({"advertparam_levelend_it_levelinterval": "-3"})");
    const auto negative = tavo({"lint", "--gbcfg", gb});
    EXPECT_EQ(negative.exitCode, 1);
    EXPECT_NE(negative.out.find(gb + ":1:2: warning: advertparam_levelend_it_levelinterval: "),
              std::string::npos)
        << negative.out;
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
                       "adList": [{"source": "Admob", "adid": "a", "loadSecond": 3600, "showTimes": 0}]}]})");
    const std::string gb = file("gbcfg.json", R"({"advertparam_stage_end_levelinterval": 2})");
    const auto clean = tavo({"lint", "--adcfg", ad, "--gbcfg", gb, "--placement", "stage_end"});
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    const auto missing =
        tavo({"lint", "--adcfg", ad, "--placements", "stage_end:Interstitial,shop_banner:Banner"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out,
              ad + ":2:9: error: placeList: no place named \"shop_banner\" (the game requires it); the "
                   "game's calls for it find nothing\n");
    const auto bad = tavo({"lint", "--adcfg", ad, "--placements", "shop:Poster"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown type \"Poster\""), std::string::npos) << bad.err;
}
