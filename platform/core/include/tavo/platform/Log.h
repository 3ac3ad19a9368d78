#pragma once
// The platform log: one line at a time, with plain, warning or error severity.
// Everything runs on the main thread; implementations need no lock.

#include <string_view>

namespace platform {

enum class LogSeverity { Plain, Warning, Error };

class Log {
  public:
    virtual ~Log() = default;
    virtual void write(LogSeverity severity, std::string_view line) = 0;
    // Hands on what a buffering log still holds; the engine calls it at the end of every frame.
    virtual void flush() {}
};

}  // namespace platform
