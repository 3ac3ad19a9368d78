#include "tavo/desktop/StderrLog.h"

#include <cstdio>
#include <string>

namespace platform {

void StderrLog::write(LogSeverity severity, std::string_view line) {
    const char* mark = severity == LogSeverity::Error ? "E " : severity == LogSeverity::Warning ? "W " : "I ";
    std::string out;
    out.reserve(line.size() + 3);
    out.append(mark).append(line).push_back('\n');
    std::fwrite(out.data(), 1, out.size(), m_stream);
    std::fflush(m_stream);
}

}  // namespace platform
