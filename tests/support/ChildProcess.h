#pragma once
// A program run in the background for a test (no shell), its stdout on a pipe the test reads; killed and
// reaped when it goes out of scope.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
  public:
    // `program` with `args` (argv[0] is `program`); stderr goes to `errFile` when one is given.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& errFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads stdout until it holds `text` or `bound` passes.
    bool readUntil(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // The exit code (128 + signal when killed) once it ended within `bound`; -1 otherwise.
    int waitExit(std::chrono::milliseconds bound = std::chrono::seconds(10));
    void signal(int sig);
    // What going out of scope sends first (then up to 5 s for it to end, then SIGKILL); SIGKILL alone by
    // default. A server with children of its own, such as nginx, needs to end them itself.
    void stopWith(int sig) { m_stopSignal = sig; }

    pid_t pid() const { return m_pid; }
    const std::string& text() const { return m_text; }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_stopSignal = SIGKILL;
    std::string m_text;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

}  // namespace testsupport
