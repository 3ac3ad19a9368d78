// tavo inspect against the packaged configuration on the sandbox networks.

#include <gtest/gtest.h>

#include <sstream>

#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "tavo/platform/json/Json.h"

using testsupport::ProcessResult;
using testsupport::TempDir;

namespace {

class TavoInspect : public ::testing::Test {
  protected:
    TempDir dir;

    ProcessResult tavo(std::vector<std::string> args) {
        args.insert(args.end(), {"--data-dir", (dir / "data").string()});
        return testsupport::runProcess(TAVO_EXE, args, {{"LANG", "en_US.UTF-8"}});
    }
    std::vector<tavo::platform::JsonObject> placements(std::vector<std::string> args) {
        args.insert(args.begin(), {"inspect", "--json"});
        const auto r = tavo(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<tavo::platform::JsonObject> out;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            auto parsed = tavo::platform::parseJsonObject(line);
            EXPECT_TRUE(parsed) << line;
            out.push_back(parsed.value_or(tavo::platform::JsonObject{}));
        }
        return out;
    }
};

}  // namespace

TEST_F(TavoInspect, PackagedConfigurationLoadsTheGamesPlacementsAtFullFill) {
    const auto got = placements({});
    std::vector<std::string> names;
    for (const auto& p : got) names.push_back(*p.get("placement").asString());
    EXPECT_EQ(names,
              (std::vector<std::string>{"levelend_it", "banner_position", "gethint_rv", "splash_position",
                                        "setupbanner_position", "setupinterstitial_position"}));
    for (const auto& p : got) {
        const std::string name = *p.get("placement").asString();
        SCOPED_TRACE(name);
        EXPECT_TRUE(p.get("type").isString());
        const bool game = name == "levelend_it" || name == "banner_position" || name == "gethint_rv";
        for (const auto& c : p.get("controllers").elements()) {
            EXPECT_TRUE(c.get("network").isString());
            EXPECT_TRUE(c.get("unit").isString());
            EXPECT_TRUE(c.contains("lastError"));
            if (game) {
                EXPECT_EQ(c.get("state").asString(), std::optional<std::string>("loaded")) << c.dump();
            }
        }
    }
    EXPECT_EQ(got.at(0).get("controllers").size(), 3u);
    EXPECT_EQ(got.at(3).get("controllers").size(), 0u);  // a splash placement has none
    EXPECT_EQ(got.at(5).get("launchOpen").asBool(), std::optional<bool>(false));  // "launchTime" 2, first run
}

TEST_F(TavoInspect, WithoutFillTheUnitsFailWithTheNetworksMessage) {
    const auto got = placements({"--fill", "0", "--placements", "levelend_it"});
    ASSERT_FALSE(got.empty());
    const auto units = got.at(0).get("controllers").elements();
    ASSERT_EQ(units.size(), 3u);
    // TopOn and AdMob were asked and answered each with its own message.
    const char* messages[] = {"No fill", "No fill."};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(units[i].get("state").asString(), std::optional<std::string>("failed"));
        EXPECT_EQ(units[i].get("lastError").asString(), std::optional<std::string>(messages[i]));
    }
    // The plain networks answer with one message for all.
    const auto steady = placements({"--fill", "0", "--placements", "levelend_it", "--steady"});
    ASSERT_FALSE(steady.empty());
    for (const auto& unit : steady.at(0).get("controllers").elements()) {
        if (unit.get("state").asString() == std::optional<std::string>("failed")) {
            EXPECT_EQ(unit.get("lastError").asString(), std::optional<std::string>("No fill"));
        }
    }
    EXPECT_EQ(units[2].get("state").asString(), std::optional<std::string>("loading"));  // Unity keeps trying
}

TEST_F(TavoInspect, TextTableAndBadOptions) {
    const auto r = tavo({"inspect", "--seconds", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("levelend_it  Interstitial  Priority  launch 0 open  show on\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  1 TopOn    b62b7f2a51c0e4"), std::string::npos) << r.out;
    EXPECT_EQ(tavo({"inspect", "--seconds", "nan"}).exitCode, 2);
    EXPECT_EQ(tavo({"inspect", "--fill", "2"}).exitCode, 2);
    for (const char* option : {"--show-failures", "--clicks", "--unity-errors", "--latency"})
        for (const char* value : {"nan", "-1", "61"}) {
            SCOPED_TRACE(std::string(option) + " " + value);
            EXPECT_EQ(tavo({"inspect", option, value}).exitCode, 2);
        }
    const std::string help = tavo({"inspect", "--help"}).out;
    for (const char* option :
         {"--seconds", "--show-failures", "--clicks", "--unity-errors", "--latency", "--steady"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Inspecting looks and changes nothing: the run count and the events of the player's folder stay as they were
// (and a missing folder is not made); --in-place runs on the folder itself, as the game would.
TEST_F(TavoInspect, LooksAtACopyUnlessInPlace) {
    const auto inspect = tavo({"inspect", "--seconds", "1"});
    EXPECT_EQ(inspect.exitCode, 0) << inspect.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));

    ASSERT_EQ(tavo({"init"}).exitCode, 0);
    const auto before = tavo({"events"});
    ASSERT_EQ(before.exitCode, 0);
    EXPECT_EQ(tavo({"prefs", "get", "appruncount"}).out, "1\n");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(tavo({"inspect", "--seconds", "1"}).exitCode, 0);
    EXPECT_EQ(tavo({"prefs", "get", "appruncount"}).out, "1\n");
    EXPECT_EQ(tavo({"events"}).out, before.out);

    // The copy is what the folder holds: a launch gate of 2 runs is closed on it until the folder has 2 runs.
    const auto gate = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"--placements", "setupinterstitial_position"});
        for (const auto& p : placements(extra))
            if (p.get("placement").asString() == std::optional<std::string>("setupinterstitial_position"))
                return p.get("launchOpen").asBool().value_or(false);
        return false;
    };
    EXPECT_TRUE(gate({}));  // the folder's one run and the copy's own start-up: 2
    EXPECT_EQ(tavo({"prefs", "get", "appruncount"}).out, "1\n");
    EXPECT_EQ(tavo({"inspect", "--in-place", "--seconds", "1"}).exitCode, 0);
    EXPECT_EQ(tavo({"prefs", "get", "appruncount"}).out, "2\n");
    EXPECT_NE(tavo({"events"}).out, before.out);
}
