#pragma once
// `ringroll --level-report`: how hard each level is, measured. For every level template of the game scene,
// headless, with the real physics and a fixed step of 1/60 s, two players try the level from its start:
//
//   solver:  the autoplay bot (Autoplay.h: the level solver through the real input path), for at most
//            kSolverLimitSeconds of game time;
//   spinner: a blind spinner that ignores the level: it holds the pointer and drags right for
//            kSpinSeconds, then left for kSpinSeconds, over and over (the body turns 450 degrees one way,
//            then back), for at most kSpinnerLimitSeconds.
//
// A level is solved when its last ring is in (the manager's win). One JSON line per level on stdout:
//
//   {"index": 0, "level": 1, "template": "levels/Level01", "solver_seconds": 1.93, "solved": true,
//    "spinner_seconds": 3.1, "spinner_solved": true}
//
// (seconds are null when not solved), then a summary line: levels, solved, whether the levels are ordered
// by the solver's time, and the spinner's failures from the sixth level on. Progress goes to stderr. The
// run uses a data folder of its own (a temporary one), so the player's progress is left alone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ringroll::app {

inline constexpr double kSolverLimitSeconds = 30.0;
inline constexpr double kSpinnerLimitSeconds = 60.0;
inline constexpr double kSpinSeconds = 5.0;

struct LevelResult {
    int index = 0;
    std::string templateName;
    std::optional<double> solverSeconds;   // game time to the win; none when not within the limit
    std::optional<double> spinnerSeconds;  // the same for the blind spinner
};

enum class LevelPlayer { Solver, Spinner };

// Plays level `index` of the game scene with `player`; the game time it took, none when not within `limit`.
std::optional<double> playLevel(const std::filesystem::path& assets, int index, LevelPlayer player,
                                double limit);

// Runs both players on every level (or on `only` when given); prints as above when `out` is set.
std::vector<LevelResult> levelReport(const std::filesystem::path& assets, const std::vector<int>& only = {});

// The whole command: answers the exit code (0 when every level was measured, 2 on a setup failure).
int runLevelReport(const std::optional<std::filesystem::path>& assetsDir);

}  // namespace ringroll::app
