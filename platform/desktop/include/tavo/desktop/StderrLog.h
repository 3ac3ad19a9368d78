#pragma once
// The desktop's platform log: each line to a stream (stderr unless told otherwise), behind a one-letter
// severity mark ("I " plain, "W " warning, "E " error), as a phone's system log shows them.

#include <cstdio>

#include "tavo/platform/Log.h"

namespace platform {

class StderrLog : public Log {
public:
    explicit StderrLog(std::FILE* stream = stderr) : m_stream(stream) {}
    void write(LogSeverity severity, std::string_view line) override;

private:
    std::FILE* m_stream;
};

}  // namespace platform
