#include "tavo/render/RenderLog.h"

#include <cstdio>

#include "tavo/platform/Services.h"

namespace tavo::platform::render {

void renderLog(LogSeverity severity, std::string_view line) {
    if (Log* log = services().log) {
        log->write(severity, line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace tavo::platform::render
