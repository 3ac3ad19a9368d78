// deploy/nginx.conf as it is shipped, in front of three `tavo serve` instances on 127.0.0.1: requests are
// spread over the instances, an instance that is killed or hangs during a stream of requests costs no
// request, and a repeated request is answered from the cache.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "support/LoopbackPost.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;

constexpr const char* CONFIG = R"({"channel":"default"})";

std::string findNginx() {
    for (const char* p : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

std::string form(const std::string& device) {
    return "did=" + device + "&package_name=com.example.game&channel=default&os=Android";
}

bool answered(const std::string& answer) {
    return answer.starts_with("HTTP/1.1 200 ") && answer.ends_with(CONFIG);
}

// deploy/nginx.conf with its three site files, in front of `count` instances started with `args` more.
class Front {
  public:
    bool start(int count, const std::vector<std::string>& args = {}) {
        nginx = findNginx();
        if (nginx.empty()) return false;
        // nginx started as root serves from unprivileged workers: they must reach the prefix.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        testsupport::writeText(root / "com.example.game" / "default" / "gbcfg.json", CONFIG);
        std::string upstream;
        for (int i = 0; i < count; ++i) {
            std::vector<std::string> line{"serve", "--root", root.string(), "--port", "0", "--threads", "1"};
            line.insert(line.end(), args.begin(), args.end());
            instances.push_back(std::make_unique<ChildProcess>(TAVO_EXE, line));
            EXPECT_TRUE(instances.back()->readUntil(")\n")) << instances.back()->text();
            std::smatch m;
            const std::string first = instances.back()->text();
            if (!std::regex_search(first, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) {
                ADD_FAILURE() << first;
                return true;
            }
            upstream += "server 127.0.0.1:" + m[1].str() + " max_fails=1 fail_timeout=10s;\n";
        }
        const fs::path conf = dir.path() / "conf";
        const fs::path prefix = dir.path() / "prefix";
        fs::create_directories(conf);
        for (const char* sub : {"logs", "temp", "cache"}) fs::create_directories(prefix / sub);
        fs::copy_file(fs::path(RINGROLL_SOURCE_DIR) / "deploy" / "nginx.conf", conf / "nginx.conf");
        port = testsupport::freeLoopbackPort();
        testsupport::writeText(conf / "instances.conf", upstream);
        testsupport::writeText(conf / "listen.conf", "listen 127.0.0.1:" + std::to_string(port) + ";\n");
        testsupport::writeText(conf / "cache.conf", "proxy_cache_valid 200 10s;\n");
        errors = (prefix / "logs" / "stderr.log").string();
        testsupport::ProcessOptions options;
        options.err = testsupport::Output::file(errors);
        options.stopSignal = SIGTERM;  // the master ends its workers
        front = std::make_unique<ChildProcess>(
            nginx,
            std::vector<std::string>{"-p", prefix.string() + "/", "-c", (conf / "nginx.conf").string()},
            options);
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
            up = answered(testsupport::postConfigRequest(port, form("warmup")));
            if (!up) std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(up) << "nginx did not answer; see " << errors;
        return true;
    }

    testsupport::TempDir dir;
    fs::path root = dir.path() / "root";
    std::string nginx, errors;
    int port = 0;
    std::vector<std::unique_ptr<ChildProcess>> instances;
    std::unique_ptr<ChildProcess> front;
};

TEST(NginxInFront, LosesNoRequestWhenAnInstanceDiesOrHangs) {
    Front f;
    if (!f.start(3)) GTEST_SKIP() << "nginx is not installed (tools/install-deps.sh installs it)";
    if (::testing::Test::HasFailure()) return;
    const int port = f.port;
    auto& instances = f.instances;

    // A stream of requests, each from another device (so none is a cache hit): one instance is killed
    // a third of the way in, another stops answering (SIGSTOP) at two thirds.
    int failed = 0;
    for (int i = 0; i < 300; ++i) {
        if (i == 100) instances[1]->signal(SIGKILL);
        if (i == 200) instances[2]->signal(SIGSTOP);
        const std::string answer = testsupport::postConfigRequest(port, form("device" + std::to_string(i)));
        if (!answered(answer)) {
            ++failed;
            ADD_FAILURE() << "request " << i << ": " << answer.substr(0, 200);
        }
        EXPECT_NE(answer.find("X-Cache-Status: MISS"), std::string::npos) << answer.substr(0, 300);
    }
    EXPECT_EQ(failed, 0);
    // Every instance took its share before it went.
    EXPECT_TRUE(instances[0]->readUntil("status=200\n", 2s));
    EXPECT_TRUE(instances[1]->readUntil("status=200\n", 2s));

    // The same body again within the cache time: nginx answers it itself.
    const std::string again = testsupport::postConfigRequest(port, form("device299"));
    EXPECT_TRUE(answered(again)) << again;
    EXPECT_NE(again.find("X-Cache-Status: HIT"), std::string::npos) << again.substr(0, 300);
    instances[2]->signal(SIGCONT);
}

// The cache keeps the answers for each origin apart: an allowed page's answer (with its cross-origin
// header) is never handed to another origin or to a device, nor theirs to it.
TEST(NginxInFront, KeepsEachOriginsAnswersApart) {
    Front f;
    if (!f.start(1, {"--allow-origin", "http://127.0.0.1:8000"}))
        GTEST_SKIP() << "nginx is not installed (tools/install-deps.sh installs it)";
    if (::testing::Test::HasFailure()) return;
    const std::string allowed = "Origin: http://127.0.0.1:8000\r\n";
    const std::string other = "Origin: http://evil.example\r\n";
    struct Case {
        const char* what;
        std::string headers;
        const char* cache;
        bool allowHeader;
    };
    const std::vector<Case> cases{
        {"a device", "", "MISS", false},
        {"allowed origin", allowed, "MISS", true},
        {"another origin", other, "MISS", false},
        {"a device again", "", "HIT", false},
        {"allowed origin again", allowed, "HIT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = testsupport::postConfigRequest(f.port, form("origins"), c.headers);
        EXPECT_TRUE(answered(answer)) << answer.substr(0, 300);
        EXPECT_NE(answer.find(std::string("X-Cache-Status: ") + c.cache), std::string::npos)
            << answer.substr(0, 300);
        EXPECT_EQ(answer.find("Access-Control-Allow-Origin: http://127.0.0.1:8000\r\n") != std::string::npos,
                  c.allowHeader)
            << answer.substr(0, 300);
        EXPECT_NE(answer.find("Vary: Origin\r\n"), std::string::npos) << answer.substr(0, 300);
    }
}

}  // namespace
