#include "support/ClickHouseServer.h"

#include <httplib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

std::optional<std::string> ClickHouseServer::program() {
    for (const char* p : {"/usr/bin/clickhouse-server", "/usr/sbin/clickhouse-server"})
        if (::access(p, X_OK) == 0) return std::string(p);
    return std::nullopt;
}

ClickHouseServer::ClickHouseServer() {
    const auto exe = program();
    if (!exe) {
        m_problem = "clickhouse-server is not installed";
        return;
    }
    const std::string d = m_dir.path().string();
    for (const char* sub : {"log", "data", "tmp", "user_files"})
        std::filesystem::create_directories(m_dir / sub);
    m_httpPort = freeLoopbackPort();
    int tcpPort = freeLoopbackPort();
    while (tcpPort == m_httpPort) tcpPort = freeLoopbackPort();
    std::ostringstream config;
    config << "<yandex>\n"
           << " <logger><level>warning</level><log>" << d << "/log/server.log</log><errorlog>" << d
           << "/log/error.log</errorlog><console>0</console></logger>\n"
           << " <http_port>" << m_httpPort << "</http_port><tcp_port>" << tcpPort << "</tcp_port>\n"
           << " <listen_host>127.0.0.1</listen_host>\n"
           << " <path>" << d << "/data/</path><tmp_path>" << d << "/tmp/</tmp_path>\n"
           << " <user_files_path>" << d << "/user_files/</user_files_path>\n"
           << " <users_config>" << d << "/users.xml</users_config>\n"
           << " <default_profile>default</default_profile><default_database>default</default_database>\n"
           << " <mark_cache_size>67108864</mark_cache_size><timezone>UTC</timezone>\n"
           << "</yandex>\n";
    writeText(m_dir / "config.xml", config.str());
    writeText(m_dir / "users.xml",
              "<yandex><profiles><default></default></profiles>\n"
              "<users><default><password></password><networks><ip>127.0.0.1</ip></networks>"
              "<profile>default</profile><quota>default</quota></default></users>\n"
              "<quotas><default></default></quotas></yandex>\n");
    ProcessOptions options;
    options.out = Output::file(d + "/log/stdout.txt");
    options.err = Output::file(d + "/log/stderr.txt");
    options.stopSignal = SIGTERM;
    m_process = std::make_unique<ChildProcess>(
        *exe, std::vector<std::string>{"--config-file=" + d + "/config.xml"}, options);
    for (int i = 0; i < 300 && !m_ready; ++i) {
        if (m_process->wait(std::chrono::milliseconds(0))) break;  // it ended
        httplib::Client client("127.0.0.1", m_httpPort);
        client.set_connection_timeout(std::chrono::milliseconds(200));
        const auto res = client.Get("/ping");
        m_ready = res && res->status == 200;
        if (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!m_ready) {
        std::ifstream err(d + "/log/error.log");
        std::stringstream s;
        s << err.rdbuf();
        const std::string text = s.str();
        m_problem =
            "clickhouse-server did not answer: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    }
}

ClickHouseServer::~ClickHouseServer() = default;

std::string ClickHouseServer::url(const std::string& database) const {
    return "clickhouse://127.0.0.1:" + std::to_string(m_httpPort) + "/" + database;
}

std::optional<std::string> ClickHouseServer::query(const std::string& sql) const {
    httplib::Client client("127.0.0.1", m_httpPort);
    client.set_read_timeout(std::chrono::seconds(30));
    const auto res = client.Post("/", sql, "text/plain");
    if (!res || res->status != 200) return std::nullopt;
    return res->body;
}

void ClickHouseServer::kill() {
    if (m_process) m_process->signal(SIGKILL);
    m_process.reset();
    m_ready = false;
}

}  // namespace testsupport
