#include "tavo/browser/ConsoleLog.h"

#include <emscripten/emscripten.h>

#include <string>

namespace tavo::platform::browser {

void ConsoleLog::write(LogSeverity severity, std::string_view line) {
    const std::string text(line);
    int flags = EM_LOG_CONSOLE;
    if (severity == LogSeverity::Warning) flags |= EM_LOG_WARN;
    if (severity == LogSeverity::Error) flags |= EM_LOG_ERROR;
    emscripten_log(flags, "%s", text.c_str());
}

}  // namespace tavo::platform::browser
