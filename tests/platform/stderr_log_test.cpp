// The desktop log's buffer: plain lines wait for the frame's end, warnings and errors leave at once with
// what came before them, and an error line survives a crash right after it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tavo/desktop/StderrLog.h"

using tavo::platform::LogSeverity;
using tavo::platform::StderrLog;

namespace {

// What has reached the stream's file so far.
std::string written(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
    std::fseek(file, 0, SEEK_END);
    return text;
}

TEST(StderrLog, PlainLinesWaitForFlushAndWarningsAndErrorsTakeThemAlong) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        StderrLog log(file);
        log.write(LogSeverity::Plain, "one");
        log.write(LogSeverity::Plain, "two");
        EXPECT_EQ(written(file), "");
        log.flush();
        EXPECT_EQ(written(file), "I one\nI two\n");
        log.write(LogSeverity::Plain, "three");
        log.write(LogSeverity::Warning, "careful");
        EXPECT_EQ(written(file), "I one\nI two\nI three\nW careful\n");
        log.write(LogSeverity::Error, "bad");
        EXPECT_EQ(written(file), "I one\nI two\nI three\nW careful\nE bad\n");
        log.write(LogSeverity::Plain, "last");
    }
    EXPECT_EQ(written(file), "I one\nI two\nI three\nW careful\nE bad\nI last\n") << "the destructor flushes";
    std::fclose(file);
}

TEST(StderrLog, AFullBufferIsHandedOnWithoutAFlush) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // The log goes before its stream is closed: its destructor flushes into it.
        StderrLog log(file);
        const std::string line(1000, 'x');
        std::size_t lines = 0;
        while (written(file).empty() && lines < 1000) {
            log.write(LogSeverity::Plain, line);
            ++lines;
        }
        EXPECT_LE(lines * (line.size() + 3), StderrLog::BUFFER_BYTES + line.size() + 3);
    }
    std::fclose(file);
}

// A process that logs and then crashes: the error line is there, and so is every line before it.
TEST(StderrLog, AnErrorLineSurvivesACrashRightAfterIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::FILE* out = fdopen(fds[1], "w");
        static StderrLog* log = new StderrLog(out);
        log->write(LogSeverity::Plain, "before");
        log->write(LogSeverity::Error, "the error");
        log->write(LogSeverity::Plain, "after");
        signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    close(fds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(text.substr(0, 21), "I before\nE the error\n");
}

}  // namespace

// Whatever a line holds, it stays one line and cannot drive the terminal: control characters are written
// as \xNN, and a line past MAX_LINE_BYTES (a whole answer of a hostile server) is cut with what was left out.
TEST(StderrLog, WritesEachLineAsOneLineOfBoundedLength) {
    const std::string longText(StderrLog::MAX_LINE_BYTES + 500, 'a');
    struct Case {
        const char* what;
        std::vector<std::string_view> parts;
        std::string written;
    };
    const std::vector<Case> cases{
        {"plain", {"get remote config ", "{\"a\":1}"}, "I get remote config {\"a\":1}\n"},
        {"a forged line",
         {"unit id ", "x\nI TAVOMSG same with local"},
         "I unit id x\\x0aI TAVOMSG same with local\n"},
        {"terminal escapes",
         {"\x1b[2J\x1b]0;title\x07", "\r\t\x7f"},
         "I \\x1b[2J\\x1b]0;title\\x07\\x0d\\x09\\x7f\n"},
        {"UTF-8 stays", {"\xe4\xb8\xad\xe6\x96\x87"}, "I \xe4\xb8\xad\xe6\x96\x87\n"},
        {"too long",
         {"get remote config ", longText},
         "I get remote config " + longText.substr(0, StderrLog::MAX_LINE_BYTES - 18) +
             "... (518 more bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        {
            StderrLog log(file);
            log.writeParts(LogSeverity::Plain, c.parts);
        }
        EXPECT_EQ(written(file), c.written);
        std::fclose(file);
    }
}
