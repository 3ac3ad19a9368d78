// `tavo serve` as a person runs it: it says where it listens, logs each request, and stops cleanly on
// SIGINT and SIGTERM; bad arguments are refused before it listens.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "support/LoopbackPost.h"

namespace {

using testsupport::ChildProcess;

TEST(TavoServe, ServesUntilSigintOrSigterm) {
    testsupport::TempDir root;
    testsupport::writeText(root.path() / "com.example.game" / "default" / "gbcfg.json",
                           R"({"channel":"default"})");
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        ChildProcess serve(TAVO_EXE, {"serve", "--root", root.path().string(), "--port", "0"});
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

        serve.signal(sig);
        EXPECT_EQ(serve.wait(), 0);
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
    ChildProcess serve(TAVO_EXE, {"serve", "--root", root.path().string(), "--port", "0"});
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
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.wait(), 0);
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

// A FIFO (or anything else that is not a regular file) as the certificate or its key is refused at once:
// reading it would wait for a writer that never comes. Signals stop the program while it starts.
TEST(TavoServe, RefusesAFifoAsCertificateOrKey) {
    testsupport::TempDir dir;
    const std::string fifo = (dir.path() / "fifo.pem").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testsupport::writeText(dir.path() / "key.pem", "not a key");
    const std::string file = (dir.path() / "key.pem").string();
    for (const auto& [cert, key] :
         std::vector<std::pair<std::string, std::string>>{{fifo, file}, {file, fifo}}) {
        SCOPED_TRACE(cert == fifo ? "certificate" : "key");
        testsupport::ProcessOptions options;
        options.err = testsupport::Output::pipe();
        ChildProcess serve(
            TAVO_EXE,
            {"serve", "--root", dir.path().string(), "--port", "0", "--tls-cert", cert, "--tls-key", key},
            options);
        ASSERT_GT(serve.pid(), 0);
        auto code = serve.wait(std::chrono::seconds(10));
        if (!code) {
            serve.signal(SIGTERM);
            code = serve.wait(std::chrono::seconds(2));
        }
        ASSERT_TRUE(code.has_value()) << "still starting, deaf to SIGTERM";
        EXPECT_EQ(*code, 2);
        const auto result = serve.finish();
        EXPECT_NE(result.err.find("not a regular file: " + fifo), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("listening"), std::string::npos);
    }
}

// The tavo program leaves TLS to the server program it starts: it loads no OpenSSL itself (its other
// commands start without it), and without its server program beside it `serve` says what is missing.
TEST(TavoServe, RunsTheServerProgramBesideItWhichAloneLoadsOpenSsl) {
    namespace fs = std::filesystem;
    const fs::path tavo = TAVO_EXE;
    const fs::path server = tavo.parent_path() / "tavo-serve";
    // The dynamic loader lists the libraries a program would load, and runs nothing of it.
    const auto loads = [](const fs::path& program) {
        return testsupport::runProcess(program.string(), {}, {{"LD_TRACE_LOADED_OBJECTS", "1"}}).out;
    };
    EXPECT_EQ(loads(tavo).find("libssl"), std::string::npos) << loads(tavo);
    EXPECT_NE(loads(server).find("libssl"), std::string::npos) << loads(server);

    testsupport::TempDir dir;
    fs::copy_file(tavo, dir / "tavo");
    const auto alone =
        testsupport::runProcess((dir / "tavo").string(), {"serve", "--root", dir.path().string()});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.err.find("tavo serve: cannot start the server program " + (dir / "tavo-serve").string() +
                             ": No such file or directory"),
              std::string::npos)
        << alone.err;
    EXPECT_EQ(alone.out, "");
}

}  // namespace
