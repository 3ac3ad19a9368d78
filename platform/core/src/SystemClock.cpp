#include <chrono>
#include <ctime>

#include "tavo/platform/Clock.h"

namespace tavo::platform {

int64_t SystemClock::nowTicks() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    const int64_t offsetTicks = static_cast<int64_t>(local.tm_gmtoff) * TICKS_PER_SECOND;
    const int64_t utcTicks = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100;
    return utcTicks + offsetTicks;
}

}  // namespace tavo::platform
