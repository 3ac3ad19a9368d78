// The difficulty curve, measured as `ringroll --level-report` measures it: every level solved by the
// solver bot within its limit, the levels in the order of the solver's time, and blind patterns (5 s or
// 10 s each way, one way only) that may solve the first few, while at least two thirds of the levels from
// the sixth on resist every one of them.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/LevelReport.h"
#include "internal/SdkStateReset.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"

namespace {

using ringroll::app::LevelResult;

TEST(LevelReport, EveryLevelIsSolvedInOrderAndMostLaterLevelsResistEveryBlindPattern) {
    tavo::SdkStateReset::resetAll();
    const std::vector<LevelResult> results = ringroll::app::levelReport(testsupport::sourceDir() / "assets");
    tavo::SdkStateReset::resetAll();
    ASSERT_GE(results.size(), 30u);
    double previous = 0.0;
    int late = 0, resisting = 0;
    for (const LevelResult& r : results) {
        SCOPED_TRACE(r.templateName);
        ASSERT_TRUE(r.solverSeconds) << "not solved within " << ringroll::app::kSolverLimitSeconds << " s";
        EXPECT_LE(*r.solverSeconds, ringroll::app::kSolverLimitSeconds);
        EXPECT_GE(*r.solverSeconds, previous) << "out of order";
        previous = *r.solverSeconds;
        ASSERT_EQ(r.blindSeconds.size(), ringroll::app::kBlindPatternCount);
        if (r.index >= 5) {
            ++late;
            resisting += r.resistsEveryPattern() ? 1 : 0;
        }
    }
    EXPECT_GE(resisting * 3, late * 2)
        << resisting << " of " << late << " levels from the sixth on resist every blind pattern";
}

// The command prints one JSON line per level and a summary.
TEST(LevelReport, TheCommandPrintsALinePerLevelAndASummary) {
    const auto result = testsupport::runProcess(RINGROLL_EXE, {"--level-report"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    int lines = 0;
    std::size_t at = 0;
    while ((at = result.out.find("{\"index\": ", at)) != std::string::npos) {
        ++lines;
        ++at;
    }
    EXPECT_GE(lines, 30);
    EXPECT_NE(result.out.find("\"ordered_by_solver_time\": true"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"solver_seconds\": "), std::string::npos);
    EXPECT_NE(result.out.find("\"blind\": {\"right5_left5\": "), std::string::npos);
    EXPECT_NE(result.out.find("\"right10_left10\": "), std::string::npos);
    EXPECT_NE(result.out.find("\"right\": "), std::string::npos);
    EXPECT_NE(result.out.find("\"left\": "), std::string::npos);
    EXPECT_NE(result.out.find("\"blind_solved\": {"), std::string::npos);
    EXPECT_NE(result.out.find("\"resist_every_pattern_from_6\": "), std::string::npos);
}

// The first level's fingertip sweeps the short way round: holding that direction solves the level sooner
// than holding the other.
TEST(LevelReport, TheFirstLevelsTutorialShowsTheShortWay) {
    using ringroll::app::LevelPlayer;
    tavo::SdkStateReset::resetAll();
    const auto assets = testsupport::sourceDir() / "assets";
    const auto right = ringroll::app::playLevel(assets, 0, LevelPlayer::pattern({"right", 1.0, 0.0}), 60.0);
    const auto left = ringroll::app::playLevel(assets, 0, LevelPlayer::pattern({"left", 0.0, 1.0}), 60.0);
    tavo::SdkStateReset::resetAll();
    ASSERT_TRUE(right && left);
    // The tutorial's sweep, from the game scene.
    std::ifstream in(assets / "scenes/Game.json");
    const nlohmann::json scene = nlohmann::json::parse(in);
    double from = 0, to = 0;
    for (const auto& o : scene["objects"])
        for (const auto& b : o.value("behaviours", nlohmann::json::array()))
            if (b.value("type", "") == "DragTutorial") {
                from = b["From"][0].get<double>();
                to = b["To"][0].get<double>();
            }
    ASSERT_NE(from, to);
    const bool sweepsRight = to > from;
    EXPECT_EQ(sweepsRight, *right < *left) << "right " << *right << " s, left " << *left << " s";
}

}  // namespace
