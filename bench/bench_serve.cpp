// `tavo serve` (ConfigServer) requests per second on loopback with keep-alive, against a static file server
// serving the same bytes in the same run: cpp-httplib's own file server (a mount point, the file read from
// disk per request, a thread per connection). The configuration server has its own event-driven HTTP layer
// (HttpSession), so the difference is both layers and what the configuration server adds: form parsing and
// checks, the checked open, the cache, the log line. The packaged gbcfg.json is the
// file served. One and four keep-alive connections; each run ends with the ratios. The client runs in this
// process and shares its cores: this is a quick check of the request path, not the measure of the server.
// That is bench/serve_vs_nginx.sh: nginx serving the same file, loaded by wrk at 1, 4 and 64 connections.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "ConfigServer.h"
#include "tavo/platform/Files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* FORM =
    "did=0123456789abcdef0123456789abcdef&package_name=com.quillet.ringroll&channel=default&os=Android";

struct Servers {
    fs::path dir =
        fs::temp_directory_path() / ("ringroll-bench-serve-" + std::to_string(std::random_device{}()));
    std::string body;
    std::atomic<std::size_t> logLines{0};
    std::unique_ptr<ringroll::ConfigServer> config;
    httplib::Server files;
    std::thread filesThread;
    int filesPort = 0;

    Servers() {
        body = tavo::platform::readWholeFile(fs::path(RINGROLL_SOURCE_ASSETS) / "data" / "gbcfg.json")
                   .value_or("{}");
        fs::create_directories(dir / "root" / "com.quillet.ringroll" / "default");
        fs::create_directories(dir / "static");
        tavo::platform::writeFileAtomic(dir / "root" / "com.quillet.ringroll" / "default" / "gbcfg.json",
                                        body);
        tavo::platform::writeFileAtomic(dir / "static" / "gbcfg.json", body);

        ringroll::ServeSettings settings;
        settings.root = dir / "root";
        config = std::make_unique<ringroll::ConfigServer>(settings, [this](std::string_view line) {
            benchmark::DoNotOptimize(line.data());
            ++logLines;
        });
        std::string error;
        if (!config->start(error)) std::fprintf(stderr, "bench_serve: %s\n", error.c_str());

        files.set_mount_point("/", (dir / "static").string());
        files.set_tcp_nodelay(true);
        files.set_keep_alive_max_count(1000);
        filesPort = files.bind_to_any_port("127.0.0.1");
        filesThread = std::thread([this] { files.listen_after_bind(); });
        while (!files.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Servers() {
        config->stop();
        files.stop();
        filesThread.join();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Servers& servers() {
    static Servers s;
    return s;
}

// A keep-alive connection sending one request at a time and reading its whole answer.
class Connection {
  public:
    explicit Connection(int port) : m_port(port) { connect(); }
    ~Connection() { ::close(m_fd); }

    // The answer's body size, or -1 when the exchange failed. A connection the server closed after its
    // last keep-alive answer is opened again, as a client would.
    long exchange(const std::string& request) {
        if (m_closing) {
            ::close(m_fd);
            connect();
        }
        return exchangeOnce(request);
    }

  private:
    void connect() {
        m_closing = false;
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(m_port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    long exchangeOnce(const std::string& request) {
        if (!m_ok || ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return -1;
        m_buf.clear();
        std::size_t headerEnd = std::string::npos;
        std::size_t length = 0;
        char chunk[16384];
        for (;;) {
            if (headerEnd == std::string::npos) {
                headerEnd = m_buf.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    const auto at = m_buf.find("Content-Length: ");
                    if (at == std::string::npos || at > headerEnd || m_buf.compare(9, 3, "200") != 0)
                        return -1;
                    length = std::stoul(m_buf.substr(at + 16));
                    m_closing = m_buf.find("Connection: close") < headerEnd;
                    headerEnd += 4;
                }
            }
            if (headerEnd != std::string::npos && m_buf.size() >= headerEnd + length) return long(length);
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) return -1;
            m_buf.append(chunk, static_cast<std::size_t>(n));
        }
    }

    int m_port;
    int m_fd = -1;
    bool m_ok = false;
    bool m_closing = false;
    std::string m_buf;
};

void run(benchmark::State& state, int port, const std::string& request) {
    Connection connection(port);
    const long expected = static_cast<long>(servers().body.size());
    for (auto _ : state) {
        if (connection.exchange(request) != expected) {
            state.SkipWithError(("bad answer from port " + std::to_string(port)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TavoServe(benchmark::State& state) {
    const std::string form = FORM;
    const std::string request =
        "POST /appserver/index.php/GetGBConfig HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(form.size()) + "\r\n\r\n" + form;
    run(state, servers().config->port(), request);
}

void BM_StaticFileServer(benchmark::State& state) {
    const std::string request = "GET /gbcfg.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    run(state, servers().filesPort, request);
}

// Keeps every run's rate, then prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) m_rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        for (const auto& [name, rate] : m_rates) {
            if (name.rfind("BM_TavoServe", 0) != 0) continue;
            const std::string baseline =
                "BM_StaticFileServer" + name.substr(std::string("BM_TavoServe").size());
            const auto it = m_rates.find(baseline);
            if (it == m_rates.end() || it->second <= 0) continue;
            std::printf("tavo serve / static file server, %s: %.0f / %.0f requests per second = %.2f\n",
                        name.substr(std::string("BM_TavoServe").size() + 1).c_str(), rate, it->second,
                        rate / it->second);
        }
    }

  private:
    std::map<std::string, double> m_rates;
};

}  // namespace

BENCHMARK(BM_TavoServe)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_StaticFileServer)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TavoServe)->UseRealTime()->MinTime(1.0)->Threads(4);
BENCHMARK(BM_StaticFileServer)->UseRealTime()->MinTime(1.0)->Threads(4);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    servers();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
