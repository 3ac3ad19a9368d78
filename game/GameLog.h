#pragma once
// The game's own log lines go to the installed platform log; without one they are dropped.

#include <string_view>

#include "tavo/platform/Log.h"
#include "tavo/platform/Services.h"

namespace game {

inline void gameLog(platform::LogSeverity severity, std::string_view line) {
    if (platform::Log* log = platform::services().log) log->write(severity, line);
}

}  // namespace game
