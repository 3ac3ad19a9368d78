// The desktop log's buffer: plain lines wait for the frame's end, warnings and errors leave at once with
// what came before them, and an error line survives a crash right after it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
