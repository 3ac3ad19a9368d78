#pragma once
// The platform log: one line at a time, with plain, warning or error severity.
// Everything runs on the main thread; implementations need no lock.

#include <span>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace tavo::platform {

enum class LogSeverity { Plain, Warning, Error };

class Log {
  public:
    virtual ~Log() = default;
    virtual void write(LogSeverity severity, std::string_view line) = 0;
    // The line made of `parts` one after another. A log that gathers lines copies them straight in; this
    // default joins them and calls write.
    virtual void writeParts(LogSeverity severity, std::span<const std::string_view> parts) {
        std::string line;
        for (std::string_view part : parts) line.append(part);
        write(severity, line);
    }
    // Hands on what a buffering log still holds; the engine calls it at the end of every frame.
    virtual void flush() {}
};

}  // namespace tavo::platform

#pragma GCC visibility pop
