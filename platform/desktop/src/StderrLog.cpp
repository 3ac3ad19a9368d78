#include "tavo/desktop/StderrLog.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// The logs alive now, flushed by an exit that skips their destructors (std::exit). Main thread only.
std::vector<StderrLog*>& liveLogs() {
    static std::vector<StderrLog*> logs;
    return logs;
}

void flushLiveLogs() {
    for (StderrLog* log : liveLogs()) log->flush();
}

}  // namespace

StderrLog::StderrLog(std::FILE* stream) : m_stream(stream) {
    static const bool registered = std::atexit(flushLiveLogs) == 0;
    (void)registered;
    liveLogs().push_back(this);
    m_buffer.reserve(BUFFER_BYTES);
}

StderrLog::~StderrLog() {
    flush();
    auto& logs = liveLogs();
    logs.erase(std::remove(logs.begin(), logs.end(), this), logs.end());
}

void StderrLog::write(LogSeverity severity, std::string_view line) {
    const char* mark = severity == LogSeverity::Error ? "E " : severity == LogSeverity::Warning ? "W " : "I ";
    m_buffer.append(mark).append(line).push_back('\n');
    if (severity != LogSeverity::Plain || m_buffer.size() >= BUFFER_BYTES) flush();
}

void StderrLog::flush() {
    if (m_buffer.empty()) return;
    std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_stream);
    std::fflush(m_stream);
    m_buffer.clear();
}

}  // namespace platform
