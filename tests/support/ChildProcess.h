#pragma once
// Programs a test starts, without a shell: `ChildProcess` runs one in the background and stops and reaps it
// when it goes out of scope; `runProcess` runs one to completion and collects what it wrote.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;  // 128 + the signal when one ended it; 127 when the program could not be started
    std::string out;
    std::string err;
};

// Where the child's stdout or stderr goes: the test's own, a pipe the test reads, or a file (emptied first).
struct Output {
    enum class To { Inherit, Pipe, File };
    To to = To::Inherit;
    std::string path;

    static Output inherit() { return {}; }
    static Output pipe() { return {To::Pipe, {}}; }
    static Output file(std::string path) { return {To::File, std::move(path)}; }
};

struct ProcessOptions {
    std::map<std::string, std::string> env;  // added to, or replacing in, the test's environment
    Output out = Output::pipe();
    Output err = Output::inherit();
    std::vector<int> keepFds;  // descriptors it inherits besides 0, 1 and 2; it inherits no others
    int stopSignal = SIGKILL;  // what going out of scope sends first; then up to 5 s to end before SIGKILL
};

class ChildProcess {
  public:
    // `program` (a path) with `args`; argv[0] is `program`.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 ProcessOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // -1 when it could not be started: it then counts as ended with 127, and `finish` says why in err.
    pid_t pid() const { return m_pid; }

    // Reads the piped stdout until it holds `text` or `bound` passes.
    bool readUntil(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // The piped stdout read so far.
    const std::string& text() const { return m_text; }

    // The exit code once it has ended within `bound` (and from then on); nothing while it runs.
    std::optional<int> wait(std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Does nothing once it has been reaped.
    void signal(int sig);
    // Reads the piped streams to their end, then waits for the exit, however long both take.
    ProcessResult finish();

  private:
    pid_t m_pid = -1;
    std::optional<int> m_exit;
    int m_out = -1;
    int m_err = -1;
    int m_stopSignal = SIGKILL;
    std::string m_text;
    std::string m_errText;
};

// `program` with `args` run to completion, stdout and stderr piped; `env` as in `ProcessOptions`.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {});

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

}  // namespace testsupport
