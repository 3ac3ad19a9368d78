#pragma once
// The desktop's platform log: each line to a stream (stderr unless told otherwise), behind a one-letter
// severity mark ("I " plain, "W " warning, "E " error), as a phone's system log shows them.
//
// Plain lines are gathered in a buffer and handed to the stream together: at the end of every frame
// (`flush`, called by the engine), when the next line would not fit in BUFFER_BYTES (a longer line
// goes straight through), when the log is destroyed and at
// process exit. A warning or an error line is written and flushed at once, together with the plain lines
// before it, so an error line is never lost to a crash that follows it and the order is kept.
//
// A line is one line whatever it holds: control characters (below 0x20, and 0x7F: a line break, a
// terminal's escape sequence in a text that came from a server) are written as "\xNN", and a line longer
// than MAX_LINE_BYTES is cut there and ends with "... (<n> more bytes)", so that a long answer logged
// whole cannot flood the log.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

#include "tavo/platform/Log.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class StderrLog : public Log {
  public:
    static constexpr std::size_t BUFFER_BYTES = 64 * 1024;
    static constexpr std::size_t MAX_LINE_BYTES = 16 * 1024;

    explicit StderrLog(std::FILE* stream = stderr);
    ~StderrLog() override;
    StderrLog(const StderrLog&) = delete;
    StderrLog& operator=(const StderrLog&) = delete;

    void write(LogSeverity severity, std::string_view line) override;
    void writeParts(LogSeverity severity, std::span<const std::string_view> parts) override;
    void flush() override;

  private:
    // A line that holds no control character and is at most MAX_LINE_BYTES plus the cut's note.
    void writeSafe(LogSeverity severity, std::span<const std::string_view> parts, std::size_t size);

    std::FILE* m_stream;
    std::unique_ptr<char[]> m_buffer;  // BUFFER_BYTES
    std::size_t m_used = 0;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
