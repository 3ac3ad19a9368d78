#include "tavo/desktop/StderrLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tavo/platform/Text.h"

namespace tavo::platform {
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

StderrLog::StderrLog(std::FILE* stream) : m_stream(stream), m_buffer(new char[BUFFER_BYTES]) {
    // The list first: the exit handler registered after it runs before the list is destroyed.
    liveLogs().push_back(this);
    static const bool registered = std::atexit(flushLiveLogs) == 0;
    (void)registered;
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
    const std::string_view parts[] = {line};
    writeParts(severity, parts);
}

namespace {

bool control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// The line as it is written: control characters as "\xNN", cut at StderrLog::MAX_LINE_BYTES.
std::string safeLine(std::span<const std::string_view> parts, std::size_t size) {
    std::string line;
    line.reserve(std::min(size, StderrLog::MAX_LINE_BYTES) + 32);
    std::size_t taken = 0;
    for (std::string_view part : parts) {
        for (char c : part) {
            if (line.size() >= StderrLog::MAX_LINE_BYTES) {
                line += "... (" + std::to_string(size - taken) + " more bytes)";
                return line;
            }
            ++taken;
            if (!control(c)) {
                line.push_back(c);
                continue;
            }
            line += "\\x";
            text::appendHexByte(line, static_cast<unsigned char>(c));
        }
    }
    return line;
}

}  // namespace

void StderrLog::writeParts(LogSeverity severity, std::span<const std::string_view> parts) {
    std::size_t size = 0;
    bool plain = true;
    for (std::string_view part : parts) {
        size += part.size();
        plain = plain && std::none_of(part.begin(), part.end(), control);
    }
    if (!plain || size > MAX_LINE_BYTES) {
        const std::string line = safeLine(parts, size);
        const std::string_view one[] = {line};
        return writeSafe(severity, one, line.size());
    }
    writeSafe(severity, parts, size);
}

void StderrLog::writeSafe(LogSeverity severity, std::span<const std::string_view> parts, std::size_t size) {
    size += 3;  // the mark and the line feed
    if (m_used + size > BUFFER_BYTES) flush();
    if (size > BUFFER_BYTES) {
        // A line larger than the buffer goes straight to the stream.
        std::fwrite(markOf(severity), 1, 2, m_stream);
        for (std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), m_stream);
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
        return;
    }
    char* out = m_buffer.get() + m_used;
    std::memcpy(out, markOf(severity), 2);
    out += 2;
    for (std::string_view part : parts) {
        if (!part.empty()) std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    *out = '\n';
    m_used += size;
    if (severity != LogSeverity::Plain) flush();
}

void StderrLog::flush() {
    if (m_used == 0) return;
    std::fwrite(m_buffer.get(), 1, m_used, m_stream);
    std::fflush(m_stream);
    m_used = 0;
}

}  // namespace tavo::platform
