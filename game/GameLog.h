#pragma once
// The game's own log lines go to the installed platform log; without one they are dropped.

#include <string_view>

#include "tavo/platform/Log.h"
#include "tavo/platform/Services.h"

namespace game {

inline void gameLog(tavo::platform::LogSeverity severity, std::string_view line) {
    if (tavo::platform::Log* log = tavo::platform::services().log) log->write(severity, line);
}

}  // namespace game
