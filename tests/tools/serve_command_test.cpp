// `tavo serve` as a person runs it: it says where it listens, logs each request, and stops cleanly on
// SIGINT and SIGTERM; bad arguments are refused before it listens.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/Fakes.h"
#include "support/LoopbackPost.h"
#include "support/RunProcess.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A `tavo serve` child with its stdout on a pipe.
class ServeProcess {
  public:
    explicit ServeProcess(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all{TAVO_EXE, "serve"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, TAVO_EXE, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    ~ServeProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) ::close(m_out);
    }

    // Reads stdout until it holds `text` or the bound passes.
    bool readUntil(const std::string& text, std::chrono::milliseconds bound = 10s) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (m_text.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0) return m_text.find(text) != std::string::npos;
            m_text.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    // The exit code once the child has ended within the bound; -1 otherwise.
    int waitExit(std::chrono::milliseconds bound = 10s) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    pid_t pid() const { return m_pid; }
    const std::string& text() const { return m_text; }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

TEST(TavoServe, ServesUntilSigintOrSigterm) {
    testsupport::TempDir root;
    testsupport::writeText(root.path() / "com.example.game" / "default" / "gbcfg.json",
                           R"({"channel":"default"})");
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        ServeProcess serve({"--root", root.path().string(), "--port", "0"});
        ASSERT_GT(serve.pid(), 0);
        ASSERT_TRUE(serve.readUntil(")\n")) << serve.text();
        std::smatch m;
        const std::string first = serve.text();
        ASSERT_TRUE(std::regex_search(
            first, m, std::regex(R"(^tavo serve: listening on http://127\.0\.0\.1:(\d+) \(root )")))
            << first;
        const int port = std::stoi(m[1]);

        const std::string answer = testsupport::postConfigRequest(
            port, "did=1&package_name=com.example.game&channel=huawei&os=Android");
        EXPECT_NE(answer.find(R"({"channel":"default"})"), std::string::npos) << answer;
        EXPECT_TRUE(serve.readUntil("status=200\n")) << serve.text();

        ::kill(serve.pid(), sig);
        EXPECT_EQ(serve.waitExit(), 0);
        serve.readUntil("tavo serve: stopped\n");
        EXPECT_TRUE(serve.text().ends_with("tavo serve: stopped\n")) << serve.text();
    }
}

// Nobody reads its stdout once it said where it listens: requests are still answered (their log lines wait
// or are dropped), and SIGTERM still ends it.
TEST(TavoServe, AnswersAndStopsWithStdoutBlocked) {
    testsupport::TempDir root;
    testsupport::writeText(root.path() / "com.example.game" / "default" / "gbcfg.json",
                           R"({"channel":"default"})");
    ServeProcess serve({"--root", root.path().string(), "--port", "0"});
    ASSERT_GT(serve.pid(), 0);
    ASSERT_TRUE(serve.readUntil(")\n")) << serve.text();
    std::smatch m;
    const std::string first = serve.text();
    ASSERT_TRUE(std::regex_search(first, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
        << first;
    const int port = std::stoi(m[1]);
    // Far more log than a pipe holds.
    const std::string body = "did=1&package_name=com.example.game&channel=default&os=Android";
    for (int i = 0; i < 3000; ++i) {
        const std::string answer = testsupport::postConfigRequest(port, body);
        ASSERT_NE(answer.find(R"({"channel":"default"})"), std::string::npos)
            << "request " << i << ": " << answer;
    }
    ::kill(serve.pid(), SIGTERM);
    EXPECT_EQ(serve.waitExit(), 0);
}

TEST(TavoServe, RefusesBadArgumentsBeforeListening) {
    testsupport::TempDir root;
    testsupport::writeText(root.path() / "cert.pem", "not a certificate");
    struct Case {
        std::vector<std::string> args;
        std::string err;  // a part of stderr
    };
    const std::vector<Case> cases{
        {{"--port", "0"}, "--root is required"},
        {{"--root", (root.path() / "missing").string()}, "Directory does not exist"},
        {{"--root", root.path().string(), "--tls-cert", (root.path() / "cert.pem").string()},
         "requires --tls-key"},
        {{"--root", root.path().string(), "--port", "0", "--tls-cert", (root.path() / "cert.pem").string(),
          "--tls-key", (root.path() / "cert.pem").string()},
         "tavo serve: cannot use the certificate"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"serve"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = testsupport::runProcess(TAVO_EXE, args);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("listening"), std::string::npos);
    }
}

}  // namespace
