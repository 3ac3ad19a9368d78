#pragma once
// The player's record of won levels: a rating of one to three stars per level, by the time the win took,
// kept in the preference store as one text, "Stars", one digit a level in level order ("3213": the first
// level three stars, the third one), "0" for a level not won yet. Only a better rating replaces a stored
// one. Levels from MAX_LEVELS on (the levels repeat after the last template, and the number keeps
// counting) are rated on the win panel but not kept.
//
// Rating: three stars for a win within the level's par time, two within twice the par, one otherwise.
// Main thread only.

#include <string>

namespace game {

class Progress {
  public:
    static constexpr const char* STARS_KEY = "Stars";
    static constexpr int MAX_LEVELS = 1000;
    static constexpr int MAX_STARS = 3;

    // Stars stored for a zero-based level (0: not won, or not kept).
    static int stars(int level);
    // Keeps `stars` for `level` unless a better rating is stored; answers the rating now kept (`stars`
    // itself when nothing can be kept). False in `saved` when the store refused the write.
    static int record(int level, int stars, bool* saved = nullptr);
    static int rate(double seconds, double parSeconds);
};

}  // namespace game
