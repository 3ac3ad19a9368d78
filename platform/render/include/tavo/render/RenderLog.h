#pragma once
// The drawing layer's log: the installed platform log when there is one, stderr otherwise (the layer is
// also used by tools and benchmarks that install no services).

#include <string_view>

#include "tavo/platform/Log.h"

namespace tavo::platform::render {

void renderLog(LogSeverity severity, std::string_view line);

}  // namespace tavo::platform::render
