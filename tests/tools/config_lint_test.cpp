#include "ConfigLint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "support/Fakes.h"
#include "tavo/platform/Files.h"

using ringroll::lint::checkAdConfig;
using ringroll::lint::checkGameConfig;
using ringroll::lint::Finding;

namespace {

// A small configuration the checks find nothing in; each case below plants one fault in it.
const std::string GOOD_AD = R"({
  "vendorList": [
    {"name": "Admob", "appid": "ca-app-pub-1~2"},
    {"name": "TopOn", "appid": "a1|k1"},
    {"name": "Unity", "appid": "42"}
  ],
  "placeList": [
    {"name": "levelend_it", "type": "Interstitial", "playModel": "Priority", "launchTime": 0, "show": true,
     "adList": [{"source": "TopOn", "adid": "t1", "loadSecond": 1800, "showTimes": 1},
                {"source": "Admob", "adid": "a1", "loadSecond": 3000, "showTimes": 1},
                {"source": "Unity", "adid": "u1", "loadSecond": 3000, "showTimes": 1}]},
    {"name": "banner_position", "type": "Banner", "launchTime": 0, "show": true,
     "adList": [{"source": "TopOn", "adid": "t2", "loadSecond": 0, "showTimes": 0, "bannerPosition": "TopCenter"}]},
    {"name": "gethint_rv", "type": "RewardVideo", "playModel": "Rotate", "launchTime": 0, "show": true,
     "adList": [{"source": "Unity", "adid": "u2", "loadSecond": 3600, "showTimes": 1}]},
    {"name": "splash_position", "type": "Splash", "launchTime": 1, "show": true, "adList": []}
  ]
})";

const std::string GOOD_GB = R"({"appname": "Ring Roll", "channel": "official", "debug": false,
  "advertparam_levelend_it_lowerlevel": "2", "advertparam_levelend_it_levelinterval": 3,
  "advertparam_levelend_it_levelcoolingtime": " 30 "})";

// What this game requires of its ad configuration (the tools require nothing unless told).
const ringroll::lint::Requirements GAME{
    {{"levelend_it", ""}, {"banner_position", "Banner"}, {"gethint_rv", "RewardVideo"}}, "levelend_it"};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct Planted {
    const char* what;
    const char* from;  // text of the good configuration that the case replaces
    const char* to;
    const char* path;     // expected path of the one finding
    const char* message;  // a part of its message
};

std::string describe(const std::vector<Finding>& findings) {
    std::string out;
    for (const auto& f : findings) out += "\n  " + f.path + ": " + f.message;
    return out;
}

}  // namespace

TEST(ConfigLint, GoodPairIsClean) {
    EXPECT_EQ(checkAdConfig(GOOD_AD), std::vector<Finding>{}) << describe(checkAdConfig(GOOD_AD));
    const auto names = ringroll::lint::placementNames(GOOD_AD);
    EXPECT_EQ(checkGameConfig(GOOD_GB, &names), std::vector<Finding>{});
}

TEST(ConfigLint, PackagedPairIsClean) {
    const auto ad = tavo::platform::readWholeFile(testsupport::sourceDir() / "assets/data/adcfg.json");
    const auto gb = tavo::platform::readWholeFile(testsupport::sourceDir() / "assets/data/gbcfg.json");
    ASSERT_TRUE(ad && gb);
    const auto names = ringroll::lint::placementNames(*ad);
    EXPECT_EQ(checkAdConfig(*ad), std::vector<Finding>{}) << describe(checkAdConfig(*ad));
    EXPECT_EQ(checkGameConfig(*gb, &names), std::vector<Finding>{}) << describe(checkGameConfig(*gb, &names));
    for (const char* game : {"levelend_it", "banner_position", "gethint_rv", "splash_position",
                             "setupbanner_position", "setupinterstitial_position"})
        EXPECT_EQ(names.count(game), 1u) << game;
}

TEST(ConfigLint, EachPlantedAdFaultIsOneFindingAtItsPath) {
    const Planted cases[] = {
        {"not JSON", R"("vendorList": [)", R"("vendorList": [,)", "$", "cannot be read as JSON: "},
        {"vendorList missing", R"("vendorList")", R"("networks")", "vendorList", "missing"},
        {"vendor not an object", R"("appid": "42"})", R"("appid": "42"}, 42)", "vendorList[3]",
         "is an integer, must be an object"},
        {"network name case slip", R"("appid": "42"})", R"("appid": "42"}, {"name": "admob", "appid": "x"})",
         "vendorList[3].name", "did you mean \"Admob\""},
        {"TopOn id without bar", R"("a1|k1")", R"("a1k1")", "vendorList[1].appid", "has no '|'"},
        {"TopOn id with an empty key", R"("a1|k1")", R"("a1|")", "vendorList[1].appid",
         "empty app id or app key"},
        {"notinit mistyped", R"("appid": "42")", R"("appid": "42", "notinit": "true")",
         "vendorList[2].notinit", "must be true or false"},
        {"vendor listed twice", R"({"name": "Unity", "appid": "42"})",
         R"({"name": "Unity", "appid": "42"}, {"name": "Unity", "appid": "43"})", "vendorList[3].name",
         "already listed at vendorList[2]"},
        {"type unknown", R"("type": "Splash")", R"("type": "Splashscreen")", "placeList[3].type",
         "is not one of Splash, Banner, Interstitial, RewardVideo, FullVideo; it gives Splash"},
        {"playModel case slip", R"("playModel": "Rotate")", R"("playModel": "rotate")",
         "placeList[2].playModel", "did you mean \"Rotate\""},
        {"playModel unknown", R"("playModel": "Rotate")", R"("playModel": "Cycle")", "placeList[2].playModel",
         "\"Cycle\" is not one of Priority, Rotate, Random; it gives Priority"},
        {"key in another case", R"("playModel": "Rotate")", R"("playmodel": "Rotate")",
         "placeList[2].playmodel", "did you mean \"playModel\""},
        {"launchTime missing", R"("launchTime": 1, )", "", "placeList[3].launchTime", "missing"},
        {"show mistyped", R"("type": "Splash", "launchTime": 1, "show": true)",
         R"("type": "Splash", "launchTime": 1, "show": "yes")", "placeList[3].show", "must be true or false"},
        {"ads on a splash placement", R"("type": "Splash", "launchTime": 1, "show": true, "adList": [])",
         R"("type": "Splash", "launchTime": 1, "show": true, "adList": [{"source": "Admob", "adid": "s",
            "loadSecond": 0, "showTimes": 0}])",
         "placeList[3].adList", "1 ad on a splash placement"},
        {"adList missing", R"(, "adList": []})", "}", "placeList[3].adList", "missing"},
        {"source not in vendorList", R"({"source": "Unity", "adid": "u1")",
         R"({"source": "Vungle", "adid": "u1")", "placeList[0].adList[2].source",
         "\"Vungle\" is not in vendorList"},
        {"loadSecond as a string", R"("adid": "u1", "loadSecond": 3000)",
         R"("adid": "u1", "loadSecond": "3000")", "placeList[0].adList[2].loadSecond",
         "is a string (\"3000\"): read as 3000, but an integer is expected"},
        {"loadSecond with a fraction", R"("adid": "u1", "loadSecond": 3000)",
         R"("adid": "u1", "loadSecond": 0.5)", "placeList[0].adList[2].loadSecond",
         "is a floating-point number (0.5), must be an integer; the ad is skipped"},
        {"showTimes beyond 32 bits", R"("adid": "u2", "loadSecond": 3600, "showTimes": 1)",
         R"("adid": "u2", "loadSecond": 3600, "showTimes": 4294967296)", "placeList[2].adList[0].showTimes",
         "does not fit in 32 bits"},
        {"bannerPosition case slip", R"("TopCenter")", R"("topcenter")",
         "placeList[1].adList[0].bannerPosition", "gives the bottom position by accident"},
        {"two places with one name", R"("name": "splash_position")", R"("name": "gethint_rv")",
         "placeList[3].name", "already the name of placeList[2]"},
        {"game placement missing", R"("name": "gethint_rv")", R"("name": "hint_rv")", "placeList",
         "no place named \"gethint_rv\""},
        {"level-end placement not full-screen", R"("name": "levelend_it", "type": "Interstitial")",
         R"("name": "levelend_it", "type": "RewardVideo")", "placeList[0].type",
         "\"levelend_it\" is the level-end placement (Interstitial, FullVideo), here it is RewardVideo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto findings = checkAdConfig(replaced(GOOD_AD, c.from, c.to), GAME);
        ASSERT_EQ(findings.size(), 1u) << describe(findings);
        EXPECT_EQ(findings[0].path, c.path);
        EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
    }
}

TEST(ConfigLint, AFaultIsAlsoNamedWhereItTakesEffect) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"network missing",
         ",\n    {\"name\": \"Unity\", \"appid\": \"42\"}",
         "",
         {"placeList[0].adList[2].source", "placeList[2].adList[0].source"}},
        {"network without appid",
         R"({"name": "Unity", "appid": "42"})",
         R"({"name": "Unity"})",
         {"vendorList[2].appid", "placeList[0].adList[2].source", "placeList[2].adList[0].source"}},
        {"network name case slip",
         R"("name": "Unity")",
         R"("name": "unity")",
         {"vendorList[2].name", "placeList[0].adList[2].source", "placeList[2].adList[0].source"}},
        // A type that slips to Splash leaves its ads without controllers and the game without its video.
        {"type case slip",
         R"("type": "RewardVideo")",
         R"("type": "rewardvideo")",
         {"placeList[2].type", "placeList[2].adList", "placeList[2].type"}},
        // A banner made full-screen: its unlimited "loadSecond" now meets the network's ad lifetime.
        {"game placement of another type",
         R"("type": "Banner")",
         R"("type": "Interstitial")",
         {"placeList[1].adList[0].loadSecond", "placeList[1].type"}},
        // A near miss of a required key is named, and so is the key it leaves missing.
        {"required key misspelt", R"("vendorList")", R"("vendorLists")", {"vendorLists", "vendorList"}},
        // A skipped place does not count as the game's placement.
        {"game placement skipped",
         R"("type": "Banner", "launchTime": 0)",
         R"("type": "Banner", "launchTime": "zero")",
         {"placeList[1].launchTime", "placeList"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto findings = checkAdConfig(replaced(GOOD_AD, c.from, c.to), GAME);
        std::vector<std::string> paths;
        for (const auto& f : findings) paths.push_back(f.path);
        EXPECT_EQ(paths, c.paths) << describe(findings);
    }
    const auto missing =
        checkAdConfig(replaced(GOOD_AD, ",\n    {\"name\": \"Unity\", \"appid\": \"42\"}", ""));
    EXPECT_EQ(missing.at(0).message, "\"Unity\" is not in vendorList; the ad gets no controller");
    const auto slip = checkAdConfig(replaced(GOOD_AD, R"("name": "Unity")", R"("name": "unity")"));
    EXPECT_EQ(slip.at(1).message,
              "\"Unity\" is not in vendorList (it lists \"unity\"; names are case-sensitive); the ad gets no "
              "controller");
    const auto retyped =
        checkAdConfig(replaced(GOOD_AD, R"("type": "Banner")", R"("type": "Interstitial")"), GAME);
    EXPECT_EQ(retyped.at(1).message, "\"banner_position\" is required as Banner, here it is Interstitial");
    const auto skipped = checkAdConfig(replaced(GOOD_AD, R"("type": "Banner", "launchTime": 0)",
                                                R"("type": "Banner", "launchTime": "zero")"),
                                       GAME);
    EXPECT_EQ(
        skipped.at(1).message,
        "\"banner_position\" is only at placeList[1], which is skipped (the game requires it); the game's "
        "calls for it find nothing");
}

// Another game's configuration is not held to this game's placements: only what the caller requires counts.
TEST(ConfigLint, RequiredPlacementsComeFromTheCaller) {
    const std::string other = R"({"vendorList": [{"name": "Admob", "appid": "ca-1"}], "placeList": [
        {"name": "stage_end", "type": "FullVideo", "launchTime": 0, "show": true,
         "adList": [{"source": "Admob", "adid": "a", "loadSecond": 3600, "showTimes": 0}]}]})";
    EXPECT_EQ(checkAdConfig(other), std::vector<Finding>{});
    EXPECT_EQ(checkAdConfig(other, {{}, "stage_end"}), std::vector<Finding>{});
    EXPECT_EQ(checkAdConfig(other, GAME).size(), 3u);
    const auto wrong = checkAdConfig(other, {{{"stage_end", "Interstitial"}}, ""});
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].message, "\"stage_end\" is required as Interstitial, here it is FullVideo");

    std::string error;
    EXPECT_EQ(ringroll::lint::parseRequiredPlacement("bn:Banner", error)->type, "Banner");
    EXPECT_EQ(ringroll::lint::parseRequiredPlacement("bn", error)->type, "");
    EXPECT_FALSE(ringroll::lint::parseRequiredPlacement("bn:banner", error));
    EXPECT_NE(error.find("unknown type \"banner\""), std::string::npos) << error;
    EXPECT_FALSE(ringroll::lint::parseRequiredPlacement(":Banner", error));
}

TEST(ConfigLint, DocumentsThatAreNoConfigurationAtAll) {
    for (const char* text : {"", "[1,2]", "\"text\"", "{\"a\":1", "{} trailing"}) {
        SCOPED_TRACE(text);
        const auto ad = checkAdConfig(text);
        ASSERT_EQ(ad.size(), 1u) << describe(ad);
        EXPECT_EQ(ad[0].path, "$");
        const auto gb = checkGameConfig(text);
        ASSERT_EQ(gb.size(), 1u);
        EXPECT_EQ(gb[0].path, "$");
    }
    EXPECT_EQ(checkAdConfig(std::string(100, '[') + std::string(100, ']'))[0].message,
              "cannot be read as JSON: nesting deeper than 64 levels at byte 65");
    EXPECT_EQ(checkAdConfig("[]")[0].message, "is an array, the configuration must be a JSON object");
}

TEST(ConfigLint, EachPlantedGameFaultIsOneFindingAtItsPath) {
    const Planted cases[] = {
        {"rule value not an integer", R"("2")", R"("two")", "advertparam_levelend_it_lowerlevel",
         "\"two\" is not a decimal integer; the rule counts it as absent (0)"},
        {"rule value with a fraction", R"(: 3,)", R"(: 3.5,)", "advertparam_levelend_it_levelinterval",
         "3.5 is not a decimal integer"},
        {"rule value null", R"(" 30 ")", "null", "advertparam_levelend_it_levelcoolingtime",
         "null is not a decimal"},
        {"rule value beyond 32 bits", R"("2")", R"("2147483648")", "advertparam_levelend_it_lowerlevel",
         "is beyond 32 bits (or at their edge); the rule reads it as 2147483647"},
        {"rule key misspelt", "_lowerlevel", "_lowlevel", "advertparam_levelend_it_lowlevel",
         "not an ad rule"},
        {"rule prefix in another case", "advertparam_levelend_it_lowerlevel",
         "AdvertParam_levelend_it_lowerlevel", "AdvertParam_levelend_it_lowerlevel", "case-sensitive"},
        {"rule for an unknown placement", "levelend_it_lowerlevel", "levelend_lowerlevel",
         "advertparam_levelend_lowerlevel", "no place named \"levelend\""},
        {"debug mistyped", R"("debug": false)", R"("debug": "false")", "debug", "must be true or false"},
        {"channel mistyped", R"("official")", "7", "channel", "must be a string"},
        {"key in another case", R"("debug": false)", R"("Debug": false)", "Debug", "did you mean \"debug\""},
    };
    const auto names = ringroll::lint::placementNames(GOOD_AD);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto findings = checkGameConfig(replaced(GOOD_GB, c.from, c.to), &names);
        ASSERT_EQ(findings.size(), 1u) << describe(findings);
        EXPECT_EQ(findings[0].path, c.path);
        EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
    }
    // Without the ad configuration the placements are not compared.
    EXPECT_EQ(checkGameConfig(replaced(GOOD_GB, "levelend_it_lowerlevel", "other_lowerlevel")),
              std::vector<Finding>{});
}

TEST(ConfigLint, PathsQuoteKeysThatAreNoIdentifiers) {
    const auto findings = checkGameConfig(R"({"advertparam_a b_lowerlevel": "x\"y"})");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].path, R"($["advertparam_a b_lowerlevel"])");
    EXPECT_EQ(ringroll::lint::formatFinding("g.json", findings[0]),
              R"(g.json:1:2: warning: $["advertparam_a b_lowerlevel"]: "x\"y" is not a decimal integer; )"
              "the rule counts it as absent (0)");
}

namespace {

struct Graded {
    const char* what;
    bool ad;           // planted in the ad configuration (else the game configuration)
    const char* from;  // text of the good configuration that the case replaces
    const char* to;
    const char* path;  // expected path of the one finding
    ringroll::lint::Severity severity;
    const char* message;  // a part of its message
};

}  // namespace

// The mistakes that change how often ads show: each is one finding, at its path, with its severity.
TEST(ConfigLint, EachPlantedMistuningIsOneGradedFinding) {
    using ringroll::lint::Severity;
    const Graded cases[] = {
        {"negative level interval", false, R"("advertparam_levelend_it_levelinterval": 3)",
         R"("advertparam_levelend_it_levelinterval": "-3")", "advertparam_levelend_it_levelinterval",
         Severity::Warning, "stored countdown stays at -3"},
        {"negative lowest level", false, R"("2")", R"("-2")", "advertparam_levelend_it_lowerlevel",
         Severity::Warning, "is negative: it counts as 0"},
        {"negative cooling time", false, R"(" 30 ")", R"("-30")", "advertparam_levelend_it_levelcoolingtime",
         Severity::Warning, "is negative: it counts as 0 (no cooling time)"},
        {"near-miss channel", false, R"("channel")", R"("chanel")", "chanel", Severity::Warning,
         "did you mean \"channel\"?"},
        {"near-miss app name", false, R"("appname")", R"("app_name")", "app_name", Severity::Warning,
         "did you mean \"appname\"?"},
        {"near-miss uselocal", false, R"("debug": false)", R"("debug": false, "use_local": true)",
         "use_local", Severity::Warning, "did you mean \"uselocal\"?"},
        {"near-miss package key", false, R"("debug": false)",
         R"("debug": false, "base_aplication_id": "com.example.game")", "base_aplication_id",
         Severity::Warning, "did you mean \"base_application_id\"?"},
        {"package key mistyped", false, R"("debug": false)", R"("debug": false, "base_application_id": 7)",
         "base_application_id", Severity::Warning, "must be a string"},
        {"near-miss rule suffix", false, "_lowerlevel", "_lowerlevle", "advertparam_levelend_it_lowerlevle",
         Severity::Warning, "did you mean \"advertparam_levelend_it_lowerlevel\"?"},
        {"duplicate game key", false, R"("channel": "official",)",
         R"("channel": "official", "channel": "x",)", "channel", Severity::Warning,
         "duplicate key, also at line 1; only the last one (line 1) is read"},
        {"duplicate ad key", true, R"("adid": "u2",)", R"("adid": "u2", "adid": "u3",)",
         "placeList[2].adList[0].adid", Severity::Warning, "duplicate key, also at line 15"},
        {"negative loadSecond on a banner", true, R"("adid": "t2", "loadSecond": 0)",
         R"("adid": "t2", "loadSecond": -5)", "placeList[1].adList[0].loadSecond", Severity::Warning,
         "-5 is negative: it counts as 0"},
        {"negative loadSecond on an interstitial", true, R"("adid": "u1", "loadSecond": 3000)",
         R"("adid": "u1", "loadSecond": -1)", "placeList[0].adList[2].loadSecond", Severity::Warning,
         "Unity keeps a loaded ad 1 hour (3600 s)"},
        {"loadSecond beyond TopOn's lifetime", true, R"("adid": "t1", "loadSecond": 1800)",
         R"("adid": "t1", "loadSecond": 3000)", "placeList[0].adList[0].loadSecond", Severity::Warning,
         "3000 s is longer than TopOn keeps a loaded ad 30 minutes (1800 s)"},
        {"loadSecond beyond AdMob's lifetime", true, R"("adid": "a1", "loadSecond": 3000)",
         R"("adid": "a1", "loadSecond": 3601)", "placeList[0].adList[1].loadSecond", Severity::Warning,
         "write at most 3600"},
        {"loadSecond 0 on a full-screen ad", true, R"("adid": "u2", "loadSecond": 3600)",
         R"("adid": "u2", "loadSecond": 0)", "placeList[2].adList[0].loadSecond", Severity::Note,
         "usable without limit"},
        {"negative showTimes", true, R"("adid": "u2", "loadSecond": 3600, "showTimes": 1)",
         R"("adid": "u2", "loadSecond": 3600, "showTimes": -1)", "placeList[2].adList[0].showTimes",
         Severity::Warning, "-1 is negative: it counts as 0"},
        {"negative launchTime", true, R"("type": "RewardVideo", "playModel": "Rotate", "launchTime": 0)",
         R"("type": "RewardVideo", "playModel": "Rotate", "launchTime": -2)", "placeList[2].launchTime",
         Severity::Warning, "-2 is negative: it counts as 0"},
        {"required placement without ads", true,
         R"("adList": [{"source": "Unity", "adid": "u2", "loadSecond": 3600, "showTimes": 1}])",
         R"("adList": [])", "placeList[2].adList", Severity::Warning,
         "\"gethint_rv\" is a placement the game requires: it never shows anything"},
        {"level-end placement without ads", true, R"("adList": [{"source": "TopOn", "adid": "t1")",
         R"("adList": [], "x": [{"source": "TopOn", "adid": "t1")", "placeList[0].adList", Severity::Warning,
         "\"levelend_it\" is the level-end placement: it never shows anything"},
        {"near-miss ad key", true, R"("adid": "u2", "loadSecond": 3600, "showTimes": 1)",
         R"("adid": "u2", "loadSecond": 3600, "showTimes": 1, "loadSeconds": 60)",
         "placeList[2].adList[0].loadSeconds", Severity::Warning, "did you mean \"loadSecond\"?"},
        {"near-miss play model", true, R"("playModel": "Rotate")", R"("playModel": "Rotat")",
         "placeList[2].playModel", Severity::Warning, "it gives Priority; did you mean \"Rotate\"?"},
        {"TopOn banner without its position", true, R"(, "bannerPosition": "TopCenter")", "",
         "placeList[1].adList[0].bannerPosition", Severity::Note, "the banner goes to the bottom"},
        {"place skipped", true, R"("type": "Splash", "launchTime": 1, "show": true)",
         R"("type": "Splash", "launchTime": 1)", "placeList[3].show", Severity::Error,
         "the place is skipped"},
    };
    const auto names = ringroll::lint::placementNames(GOOD_AD);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's text must be one the good configurations hold exactly once, so the plant is where
        // meant.
        const std::string& good = c.ad ? GOOD_AD : GOOD_GB;
        const std::string text = replaced(good, c.from, c.to);
        const auto findings = c.ad ? checkAdConfig(text, GAME) : checkGameConfig(text, &names);
        ASSERT_EQ(findings.size(), 1u) << describe(findings);
        EXPECT_EQ(findings[0].path, c.path);
        EXPECT_EQ(findings[0].severity, c.severity) << findings[0].message;
        EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
        EXPECT_GT(findings[0].line, 0);
    }
}

// A key written twice: every repetition is a finding at its own line, and the checks read the last value.
TEST(ConfigLint, DuplicateKeysNameEveryLine) {
    const std::string gb =
        "{\n  \"channel\": \"a\",\n  \"debug\": false,\n  \"channel\": \"b\",\n"
        "  \"channel\": 7\n}";
    const auto findings = checkGameConfig(gb);
    ASSERT_EQ(findings.size(), 3u) << describe(findings);
    EXPECT_EQ(findings[0].path, "channel");
    EXPECT_EQ(findings[0].line, 4);
    EXPECT_EQ(findings[0].column, 3);
    EXPECT_EQ(findings[0].message, "duplicate key, also at line 2, 5; only the last one (line 5) is read");
    EXPECT_EQ(findings[1].line, 5);
    EXPECT_EQ(findings[1].message, "duplicate key, also at line 2, 4; only the last one (line 5) is read");
    // The value read is the last one, and its finding points at it.
    EXPECT_EQ(findings[2].path, "channel");
    EXPECT_EQ(findings[2].line, 5);
    EXPECT_NE(findings[2].message.find("must be a string"), std::string::npos);
    // Nested: a place's key twice.
    const auto ad = checkAdConfig(
        replaced(GOOD_AD, R"("name": "gethint_rv",)", R"("name": "gethint_rv", "show": false,)"));
    ASSERT_EQ(ad.size(), 1u) << describe(ad);
    EXPECT_EQ(ad[0].path, "placeList[2].show");
    EXPECT_EQ(ad[0].line, 14);
}

// Lines and columns: a column counts characters (a Chinese text before a mistake counts one per character).
TEST(ConfigLint, ColumnsCountCharactersNotBytes) {
    const auto gb = checkGameConfig("{\"appname\": \"环滚\", \"debug\": \"是\"}");
    ASSERT_EQ(gb.size(), 1u) << describe(gb);
    EXPECT_EQ(gb[0].line, 1);
    EXPECT_EQ(gb[0].column, 19);  // the key "debug": 18 characters before it, 22 bytes
    const auto broken = checkGameConfig("{\n\"appname\": \"环滚\", \"debug\": tru}");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].path, "$");
    EXPECT_EQ(broken[0].severity, ringroll::lint::Severity::Error);
    EXPECT_EQ(broken[0].line, 2);
    EXPECT_EQ(broken[0].column, 30);  // the "}" after "tru", where the reader stopped
    // A key that is no identifier, and a path into an array.
    const auto quoted = checkGameConfig("{\"a\": 1,\n  \"advertparam_a b_lowerlevel\": \"x\"}");
    ASSERT_EQ(quoted.size(), 1u);
    EXPECT_EQ(quoted[0].line, 2);
    EXPECT_EQ(quoted[0].column, 3);
    // A missing key points at the object that lacks it.
    const auto missing = checkAdConfig(replaced(GOOD_AD, R"("adid": "u2", )", ""));
    ASSERT_EQ(missing.size(), 1u) << describe(missing);
    EXPECT_EQ(missing[0].path, "placeList[2].adList[0].adid");
    EXPECT_EQ(missing[0].line, 15);
    EXPECT_EQ(missing[0].column, 17);
}

TEST(ConfigLint, RefusalIsTheFindingTheCheckGives) {
    using ringroll::lint::ConfigKind;
    EXPECT_FALSE(ringroll::lint::refusal(GOOD_AD, ConfigKind::Ad));
    EXPECT_FALSE(ringroll::lint::refusal(GOOD_GB, ConfigKind::Game));
    // Findings that only skip an entry are no refusal of the whole configuration.
    EXPECT_FALSE(
        ringroll::lint::refusal(replaced(GOOD_AD, R"("show": true)", R"("show": 1)"), ConfigKind::Ad));
    for (const auto& [text, kind, path] : std::vector<std::tuple<std::string, ConfigKind, std::string>>{
             {"{\"vendorList\": []}", ConfigKind::Ad, "placeList"},
             {"{\"vendorList\": {}, \"placeList\": []}", ConfigKind::Ad, "vendorList"},
             {"[]", ConfigKind::Game, "$"},
             {"{\"channel\": ", ConfigKind::Game, "$"}}) {
        SCOPED_TRACE(text);
        const auto refused = ringroll::lint::refusal(text, kind);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->path, path);
        EXPECT_EQ(refused->severity, ringroll::lint::Severity::Error);
        const auto all = kind == ConfigKind::Ad ? checkAdConfig(text) : checkGameConfig(text);
        EXPECT_NE(std::find(all.begin(), all.end(), *refused), all.end());
    }
    const auto missing = ringroll::lint::missingPlacement(GOOD_AD, "stage_end");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message,
              "no place named \"stage_end\" (the game requires it); the game's calls for it find nothing");
    EXPECT_FALSE(ringroll::lint::missingPlacement(GOOD_AD, "levelend_it"));
}
