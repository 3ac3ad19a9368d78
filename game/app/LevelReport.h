#pragma once
// `ringroll --level-report`: how hard each level is, measured. For every level template of the game scene,
// headless, with the real physics and a fixed step of 1/60 s, two players try the level from its start:
//
//   solver:  the autoplay bot (Autoplay.h: the level solver through the real input path), for at most
//            kSolverLimitSeconds of game time;
//   blind:   players that ignore the level and hold the pointer down while they drag, each for at most
//            kBlindLimitSeconds, one per pattern (kBlindPatterns):
//              "right5_left5"    right for 5 s, then left for 5 s, over and over (450 degrees each way)
//              "right10_left10"  right for 10 s, then left for 10 s
//              "right"           right only (the body turns one way for ever)
//              "left"            left only
//
// A level is solved when its last ring is in (the manager's win). One JSON line per level on stdout:
//
//   {"index": 0, "level": 1, "template": "levels/Level01", "solver_seconds": 1.93, "solved": true,
//    "blind": {"right5_left5": true, "right10_left10": true, "right": false, "left": true},
//    "blind_seconds": {"right5_left5": 3.1, "right10_left10": 3.1, "right": null, "left": 1.6}}
//
// (seconds are null when not solved), then a summary line: levels, solved, whether the levels are ordered
// by the solver's time, how many levels each pattern solves, and how many levels from the sixth on resist
// every pattern. Progress goes to stderr. The run uses a data folder of its own (a temporary one), so the
// player's progress is left alone.

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace ringroll::app {

inline constexpr double kSolverLimitSeconds = 30.0;
inline constexpr double kBlindLimitSeconds = 60.0;

// A blind pattern: drags right for `rightSeconds`, then left for `leftSeconds`, over and over; a side of 0
// seconds is never dragged (right only: leftSeconds 0).
struct BlindPattern {
    const char* name;
    double rightSeconds;
    double leftSeconds;
};
inline constexpr BlindPattern kBlindPatterns[] = {
    {"right5_left5", 5.0, 5.0},
    {"right10_left10", 10.0, 10.0},
    {"right", 1.0, 0.0},
    {"left", 0.0, 1.0},
};
inline constexpr std::size_t kBlindPatternCount = std::size(kBlindPatterns);

struct LevelResult {
    int index = 0;
    std::string templateName;
    std::optional<double> solverSeconds;              // game time to the win; none when not within the limit
    std::vector<std::optional<double>> blindSeconds;  // the same per pattern, in kBlindPatterns' order
    // Whether no blind pattern solves the level.
    bool resistsEveryPattern() const;
};

// The solver bot, or a blind pattern.
struct LevelPlayer {
    std::optional<BlindPattern> blind;  // none: the solver
    static LevelPlayer solver() { return {}; }
    static LevelPlayer pattern(const BlindPattern& p) { return {p}; }
};

// Plays level `index` of the game scene with `player`; the game time it took, none when not within `limit`.
std::optional<double> playLevel(const std::filesystem::path& assets, int index, const LevelPlayer& player,
                                double limit);

// Runs the solver and every blind pattern on every level (or on `only` when given); prints as above when
// `out` is set.
std::vector<LevelResult> levelReport(const std::filesystem::path& assets, const std::vector<int>& only = {});

// The whole command: answers the exit code (0 when every level was measured, 2 on a setup failure).
int runLevelReport(const std::optional<std::filesystem::path>& assetsDir);

}  // namespace ringroll::app
