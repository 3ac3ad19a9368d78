// The difficulty curve, measured as `ringroll --level-report` measures it: every level solved by the
// solver bot within its limit, the levels in the order of the solver's time, and a blind spinner that may
// solve the first few but fails at least two thirds of the levels from the sixth on.

#include <gtest/gtest.h>

#include <string>

#include "app/LevelReport.h"
#include "internal/SdkStateReset.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"

namespace {

using ringroll::app::LevelResult;

TEST(LevelReport, EveryLevelIsSolvedInOrderAndTheBlindSpinnerFailsMostLaterLevels) {
    tavo::SdkStateReset::resetAll();
    const std::vector<LevelResult> results = ringroll::app::levelReport(testsupport::sourceDir() / "assets");
    tavo::SdkStateReset::resetAll();
    ASSERT_GE(results.size(), 30u);
    double previous = 0.0;
    int late = 0, spinnerFails = 0;
    for (const LevelResult& r : results) {
        SCOPED_TRACE(r.templateName);
        ASSERT_TRUE(r.solverSeconds) << "not solved within " << ringroll::app::kSolverLimitSeconds << " s";
        EXPECT_LE(*r.solverSeconds, ringroll::app::kSolverLimitSeconds);
        EXPECT_GE(*r.solverSeconds, previous) << "out of order";
        previous = *r.solverSeconds;
        if (r.index >= 5) {
            ++late;
            spinnerFails += r.spinnerSeconds ? 0 : 1;
        }
    }
    EXPECT_GE(spinnerFails * 3, late * 2) << spinnerFails << " of " << late << " levels from the sixth on";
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
    EXPECT_NE(result.out.find("\"spinner_solved\": "), std::string::npos);
}

}  // namespace
