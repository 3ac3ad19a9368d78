/*
 * Starts a program with posix_spawn, routes its stdout and stderr, and gathers its output and exit
 * code. The constructor leaves either a running child or a recorded exit of 127, and the other
 * methods accept both. Control hangs on m_exit: once it is set the pid is reaped and the system
 * may reuse it, so signal and the destructor check it before they kill. readUntil and finish
 * append to the same text, so finish also returns what was read earlier.
 */
#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace testsupport {

namespace {

int exitCodeOf(int status) {
    // A child ended by SIGKILL (9) gives 128 + 9 = 137, the way a shell reports it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Resets the caller's descriptor to -1, so closing it twice does nothing and cannot hit a reused
// number.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           ProcessOptions options)
    : m_stopSignal(options.stopSignal) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's ends of its pipes and its files: close-on-exec here, so that a child another thread starts
    // meanwhile holds none of them; the dup2 below gives this child its own.
    std::vector<int> childEnds;
    // On failure errno is still that of the failed call, and the && below stops at the first
    // failure, so routeError names the right cause.
    const auto route = [&](const Output& output, int target, int& readEnd) {
        int fd = -1;
        if (output.to == Output::To::Pipe) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) return false;
            readEnd = ends[0];
            fd = ends[1];
        } else if (output.to == Output::To::File) {
            fd = ::open(output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) return false;
        } else {
            return true;
        }
        childEnds.push_back(fd);
        posix_spawn_file_actions_adddup2(&actions, fd, target);
        return true;
    };
    const bool routed = route(options.out, 1, m_out) && route(options.err, 2, m_err);
    const std::string routeError = routed ? "" : std::strerror(errno);

    // Every other descriptor is closed in the child but the ones it is to keep (dup2 onto itself clears
    // close-on-exec).
    std::vector<int> keep = options.keepFds;
    // The loop closes the gaps between kept descriptors and needs them in ascending order. Keeping
    // 5 and 7 closes 3, 4 and 6, then everything from 8 up. The child runs these actions in the
    // order added, so the dup2 onto 1 and 2 has happened before its sources are closed.
    std::sort(keep.begin(), keep.end());
    int from = 3;
    for (const int fd : keep) {
        for (; from < fd; ++from) posix_spawn_file_actions_addclose(&actions, from);
        from = std::max(from, fd + 1);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, from);
    for (const int fd : keep)
        if (fd >= 3) posix_spawn_file_actions_adddup2(&actions, fd, fd);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into argStrings, which must not change from here until the spawn; envp
    // depends on envStrings in the same way.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // Compares the part before '=', so an inherited entry is dropped when options.env has that
        // name and the child gets one value for it.
        if (options.env.count(entry.substr(0, entry.find('='))) == 0) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : options.env) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int failure = 0;
    // posix_spawn returns its error number instead of setting errno, hence the separate failure
    // variable.
    if (routed) failure = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends, or reads from the pipes would never meet end of
    // file.
    for (int fd : childEnds) closeFd(fd);
    if (!routed || failure != 0) {
        // With the exit already set and both pipes closed, wait returns 127 at once and finish has
        // nothing to read or reap.
        m_pid = -1;
        m_exit = 127;
        m_errText = "cannot start " + program + ": " + (routed ? std::strerror(failure) : routeError) + "\n";
        closeFd(m_out);
        closeFd(m_err);
    }
}

ChildProcess::~ChildProcess() {
    // Gives the child a chance to end by itself; with SIGKILL as the stop signal there is no point
    // in waiting first.
    if (m_pid > 0 && !m_exit && m_stopSignal != SIGKILL) {
        ::kill(m_pid, m_stopSignal);
        wait(std::chrono::seconds(5));
    }
    // Reached when the child outlived the wait or got no earlier signal. The blocking waitpid
    // reaps it, so no zombie is left.
    if (m_pid > 0 && !m_exit) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    closeFd(m_out);
    closeFd(m_err);
}

bool ChildProcess::readUntil(const std::string& text, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    // Searches all text read so far, so a match that came earlier, or is split over two reads, is
    // found.
    while (m_text.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (m_out < 0 || left.count() <= 0) return false;
        pollfd p{m_out, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // After an interruption the remaining time is computed anew, so repeated signals don't
        // stretch the bound.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        m_text.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!m_exit) {
        int status = 0;
        const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
        if (got == m_pid) {
            m_exit = exitCodeOf(status);
            break;
        }
        // waitpid gives 0 while the child runs. The deadline is checked after it, so even a bound
        // of zero looks once.
        if ((got < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_exit;
}

void ChildProcess::signal(int sig) {
    if (m_pid > 0 && !m_exit) ::kill(m_pid, sig);
}

ProcessResult ChildProcess::finish() {
    // Both pipes are drained together: read one after the other, a child blocked on a full stderr
    // pipe would never close its stdout.
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    std::string* into[2] = {&m_text, &m_errText};
    char buf[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // poll skips entries with a negative descriptor, so a closed stream stays in the array
            // without effect.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                closeFd(fds[i].fd);
            else
                into[i]->append(buf, static_cast<std::size_t>(n));
        }
    }
    // closeFd worked on the copies in fds; storing them back keeps the destructor from closing the
    // same numbers again.
    m_out = fds[0].fd;
    m_err = fds[1].fd;
    if (!m_exit) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (got == m_pid) m_exit = exitCodeOf(status);
    }
    return {m_exit.value_or(-1), m_text, m_errText};
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
    ProcessOptions options;
    options.env = env;
    options.err = Output::pipe();
    return ChildProcess(program, args, std::move(options)).finish();
}

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address holds port 0, which makes bind pick a free port; getsockname then tells
    // which. If either fails the result is -1.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace testsupport
