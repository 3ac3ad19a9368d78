#include "platform/desktop/StderrLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
    // The list first: the exit handler registered after it runs before the list is destroyed.
    liveLogs().push_back(this);
    static const bool registered = std::atexit(flushLiveLogs) == 0;
    (void)registered;
    m_buffer.reserve(BUFFER_BYTES);
}

StderrLog::~StderrLog() {
    flush();
    auto& logs = liveLogs();
    logs.erase(std::remove(logs.begin(), logs.end(), this), logs.end());
}

namespace {
const char* markOf(LogSeverity severity) {
    return severity == LogSeverity::Error ? "E " : severity == LogSeverity::Warning ? "W " : "I ";
}
}  // namespace

void StderrLog::write(LogSeverity severity, std::string_view line) {
    m_buffer.append(markOf(severity)).append(line).push_back('\n');
    if (severity != LogSeverity::Plain || m_buffer.size() >= BUFFER_BYTES) flush();
}

void StderrLog::writeParts(LogSeverity severity, std::span<const std::string_view> parts) {
    // One growth of the buffer for the whole line, then each piece copied in.
    std::size_t size = 3;
    for (std::string_view part : parts) size += part.size();
    std::size_t at = m_buffer.size();
    m_buffer.resize(at + size);
    char* out = m_buffer.data();
    std::memcpy(out + at, markOf(severity), 2);
    at += 2;
    for (std::string_view part : parts) {
        if (!part.empty()) std::memcpy(out + at, part.data(), part.size());
        at += part.size();
    }
    out[at] = '\n';
    if (severity != LogSeverity::Plain || m_buffer.size() >= BUFFER_BYTES) flush();
}

void StderrLog::flush() {
    if (m_buffer.empty()) return;
    std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_stream);
    std::fflush(m_stream);
    m_buffer.clear();
}

}  // namespace platform
