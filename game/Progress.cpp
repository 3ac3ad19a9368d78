#include "Progress.h"

#include <algorithm>

#include "tavo/platform/Services.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace game {

namespace {

std::string storedText() {
    return tavo::platform::prefs().getString(Progress::STARS_KEY, std::string()).value_or(std::string());
}

}  // namespace

int Progress::stars(int level) {
    if (level < 0 || level >= MAX_LEVELS) return 0;
    const std::string text = storedText();
    if (static_cast<std::size_t>(level) >= text.size()) return 0;
    const char c = text[static_cast<std::size_t>(level)];
    return c >= '0' && c <= '0' + MAX_STARS ? c - '0' : 0;  // anything else reads as not won
}

int Progress::record(int level, int stars, bool* saved) {
    if (saved) *saved = true;
    stars = std::clamp(stars, 0, MAX_STARS);
    if (level < 0 || level >= MAX_LEVELS) return stars;
    const int kept = Progress::stars(level);
    if (kept >= stars) return kept;
    std::string text = storedText();
    if (text.size() > static_cast<std::size_t>(MAX_LEVELS)) text.resize(static_cast<std::size_t>(MAX_LEVELS));
    if (text.size() <= static_cast<std::size_t>(level)) text.resize(static_cast<std::size_t>(level) + 1, '0');
    text[static_cast<std::size_t>(level)] = static_cast<char>('0' + stars);
    const bool ok = tavo::platform::prefs().setString(STARS_KEY, text);
    if (saved) *saved = ok;
    return stars;
}

int Progress::rate(double seconds, double parSeconds) {
    if (!(parSeconds > 0.0)) return MAX_STARS;
    if (seconds <= parSeconds) return 3;
    if (seconds <= 2.0 * parSeconds) return 2;
    return 1;
}

}  // namespace game
