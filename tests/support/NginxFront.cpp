#include "support/NginxFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::string NginxFront::program() {
    for (const char* p : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

NginxFront::NginxFront(const std::vector<int>& instancePorts) {
    // nginx started as root serves from unprivileged workers: they must reach the prefix.
    fs::permissions(m_dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const fs::path conf = m_dir.path() / "conf";
    const fs::path prefix = m_dir.path() / "prefix";
    fs::create_directories(conf);
    for (const char* sub : {"logs", "temp", "cache"}) fs::create_directories(prefix / sub);
    fs::copy_file(fs::path(RINGROLL_SOURCE_DIR) / "deploy" / "nginx.conf", conf / "nginx.conf");
    std::string upstream;
    for (int p : instancePorts)
        upstream += "server 127.0.0.1:" + std::to_string(p) + " max_fails=1 fail_timeout=10s;\n";
    m_port = freeLoopbackPort();
    writeText(conf / "instances.conf", upstream);
    writeText(conf / "listen.conf", "listen 127.0.0.1:" + std::to_string(m_port) + ";\n");
    writeText(conf / "cache.conf", "proxy_cache_valid 200 10s;\n");
    ProcessOptions options;
    options.err = Output::file((prefix / "logs" / "stderr.log").string());
    options.stopSignal = SIGTERM;  // the master ends its workers
    m_process = std::make_unique<ChildProcess>(
        program(),
        std::vector<std::string>{"-p", prefix.string() + "/", "-c", (conf / "nginx.conf").string()}, options);
    for (int i = 0; i < 100 && !m_ready; ++i) {
        m_ready = accepts(m_port);
        if (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

NginxFront::~NginxFront() = default;

std::string NginxFront::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string NginxFront::logs() const {
    return (m_dir.path() / "prefix" / "logs").string();
}

}  // namespace testsupport
