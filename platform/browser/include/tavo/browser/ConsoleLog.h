#pragma once
// The log in the browser: each line goes to the page's console, plain lines as console.log, warnings as
// console.warn, errors as console.error. Main thread only.

#include <string_view>

#include "tavo/platform/Log.h"

namespace tavo::platform::browser {

class ConsoleLog : public Log {
  public:
    void write(LogSeverity severity, std::string_view line) override;
};

}  // namespace tavo::platform::browser
