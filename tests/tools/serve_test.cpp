// The configuration server on 127.0.0.1: which file answers which form, what it refuses (and that nothing
// outside the root ever goes out), slow and silent clients, changed files, the log, HTTPS.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ConfigAnswers.h"
#include "ConfigLint.h"
#include "ConfigServer.h"
#include "HttpSession.h"
#include "ServeLog.h"
#include "support/Fakes.h"
#include "support/WebFixture.h"
#include "tavo/platform/engine/FrameRunner.h"
#include "tavo/web/WebClient.h"

namespace ringroll {
namespace {

namespace fs = std::filesystem;
using testsupport::writeText;

constexpr const char* GB = "/appserver/index.php/GetGBConfig";
constexpr const char* AD = "/appserver/index.php/GetADConfig";
constexpr const char* PKG = "com.example.game";
constexpr const char* DEVICE_ID = "7f3e9a01c2b4d5e6f708192a3b4c5d6e";

// The server's log lines; they reach the sink from the log's own thread, so each look waits for the lines
// logged so far (`settle`).
class LogLines {
  public:
    std::function<void()> settle;
    ConfigServer::LogSink sink() {
        return [this](std::string_view line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(line);
        };
    }
    std::vector<std::string> lines() {
        if (settle) settle();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        for (auto& l : lines())
            if (l.find(" status=") != std::string::npos) out.push_back(l);
        return out;
    }

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A client socket with a bound on every wait, so that a server that never answers fails the test instead
// of hanging it.
class RawClient {
  public:
    explicit RawClient(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }
    bool send(std::string_view bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Everything until the server closes; false when it did not close within `bound`.
    bool readToClose(std::string& out, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return true;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Whether the server has closed the connection within `wait`.
    bool closedWithin(std::chrono::milliseconds wait) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
        char c;
        return ::recv(m_fd, &c, 1, MSG_PEEK) <= 0;
    }

  private:
    int m_fd = -1;
    bool m_connected = false;
};

struct Answer {
    int status = 0;
    std::string headers;
    std::string body;
};

Answer parseAnswer(const std::string& raw) {
    Answer a;
    if (raw.compare(0, 9, "HTTP/1.1 ") == 0) a.status = std::stoi(raw.substr(9, 3));
    const auto split = raw.find("\r\n\r\n");
    a.headers = raw.substr(0, split);
    if (split != std::string::npos) a.body = raw.substr(split + 4);
    return a;
}

std::string post(const char* path, std::string_view form,
                 const char* contentType = "application/x-www-form-urlencoded") {
    return std::string("POST ") + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n" + std::string(form);
}

std::string form(const std::string& package, const std::string& channel) {
    return std::string("did=") + DEVICE_ID + "&package_name=" + package + "&channel=" + channel +
           "&os=Android";
}

class ServeTest : public ::testing::Test {
  protected:
    ServeTest() {
        const fs::path pkg = root.path() / PKG;
        writeText(pkg / "default" / "gbcfg.json", R"({"channel":"default"})");
        writeText(pkg / "default" / "adcfg.json", R"({"vendorList":[],"placeList":[]})");
        writeText(pkg / "huawei" / "gbcfg.json", R"({"channel":"huawei"})");
        writeText(root.path() / "com.other.game" / "huawei" / "gbcfg.json", R"({"channel":"huawei"})");
        writeText(outside.path() / "gbcfg.json", "SECRET");
        writeText(root.path() / "gbcfg.json", "SECRET");  // beside the package folders, never a configuration
        fs::create_directory_symlink(outside.path(), pkg / "outside");
        fs::create_directory_symlink("huawei", pkg / "alias");
        fs::create_directories(pkg / "fifo");
        ::mkfifo((pkg / "fifo" / "gbcfg.json").c_str(), 0600);
        start();
    }

    void start(ServeSettings settings = {}) {
        settings.root = root.path();
        settings.requestTimeout = std::chrono::milliseconds(400);
        settings.keepAliveTimeout = std::chrono::milliseconds(400);
        server = std::make_unique<ConfigServer>(settings, log.sink());
        log.settle = [this] { server->flushLog(); };
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
    }

    Answer exchange(const std::string& request) {
        RawClient client(server->port());
        EXPECT_TRUE(client.connected());
        client.send(request);
        std::string raw;
        EXPECT_TRUE(client.readToClose(raw)) << "no answer to " << request;
        return parseAnswer(raw);
    }

    testsupport::TempDir root;
    testsupport::TempDir outside;
    LogLines log;
    std::unique_ptr<ConfigServer> server;
};

TEST_F(ServeTest, AnswersWithTheChannelsFileOrTheDefaultOne) {
    struct Case {
        const char* path;
        std::string package, channel;
        int status;
        std::string body;
    };
    const std::string def = R"({"channel":"default"})", huawei = R"({"channel":"huawei"})";
    const std::vector<Case> cases{
        {GB, PKG, "huawei", 200, huawei},
        {AD, PKG, "huawei", 200, R"({"vendorList":[],"placeList":[]})"},  // huawei has no adcfg.json
        {GB, PKG, "xiaomi", 200, def},                                    // no such channel folder
        {GB, PKG, "", 200, def},
        {GB, PKG, "default", 200, def},
        {GB, PKG, "alias", 200, huawei},  // a link inside the root is followed
        {GB, "com.unknown", "huawei", 404, ""},
        {GB, "com.other.game", "xiaomi", 404, ""},  // no default folder to fall back to
        {AD, "com.other.game", "huawei", 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.package + "/" + c.channel);
        const Answer a = exchange(post(c.path, form(c.package, c.channel)));
        EXPECT_EQ(a.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(a.body, c.body);
            EXPECT_NE(a.headers.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
        }
    }

    const auto requests = log.requests();
    ASSERT_EQ(requests.size(), cases.size());
    const std::regex line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1:\d+ POST /appserver/index\.php/GetGBConfig )"
        R"(package="com\.example\.game" channel="huawei" did=[0-9a-f]{8} status=200)");
    EXPECT_TRUE(std::regex_match(requests[0], line)) << requests[0];
    // One device, one short hash; the id itself appears nowhere.
    auto didOf = [](const std::string& l) { return l.substr(l.find(" did=") + 5, 8); };
    for (const auto& r : requests) EXPECT_EQ(didOf(r), didOf(requests[0])) << r;
    EXPECT_TRUE(requests[6].ends_with(R"(package="com.unknown" channel="huawei" did=)" + didOf(requests[0]) +
                                      " status=404"))
        << requests[6];
    for (const auto& l : log.lines()) EXPECT_EQ(l.find(DEVICE_ID), std::string::npos) << l;
}

TEST_F(ServeTest, RefusesFormValuesThatCouldLeaveTheRoot) {
    const std::string nul("a\0b", 3);
    const std::vector<std::pair<std::string, std::string>> bad{
        {"..", "default"},
        {"../" + outside.path().filename().string(), "default"},
        {"a/b", "default"},
        {"%2e%2e", "default"},
        {"%2E%2E%2F%2E%2E", "default"},
        {"%2Fetc", "default"},
        {".hidden", "default"},
        {"a%00b", "default"},
        {nul, "default"},
        {"%252e%252e", "default"},  // decoded once only: "%2e%2e"
        {"..%2F" + std::string(PKG), "default"},
        {std::string(129, 'a'), "default"},
        {"", "default"},
        {"com%20example", "default"},
        {PKG, ".."},
        {PKG, "..%2F..%2Foutside"},
        {PKG, "%2e%2e"},
        {PKG, "huawei%00"},
        {PKG, "%2Fetc%2Fpasswd"},
        {PKG, "%zz"},  // not an escape at all
        {PKG, "a%2"},
    };
    for (const auto& [package, channel] : bad) {
        SCOPED_TRACE("package_name=" + package + " channel=" + channel);
        for (const char* path : {GB, AD}) {
            const Answer a = exchange(post(path, form(package, channel)));
            EXPECT_EQ(a.status, 400);
            EXPECT_EQ(a.body.find("SECRET"), std::string::npos);
        }
    }

    // Forms that do not say exactly one package and one channel.
    const std::string pkg = std::string("package_name=") + PKG;
    for (const std::string& body :
         std::vector<std::string>{pkg, "channel=default", pkg + "&package_name=com.x&channel=default",
                                  pkg + "&channel=default&channel=huawei"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(exchange(post(GB, body)).status, 400);
    }

    // Valid names that lead out of the root, or to something that is not a file, find nothing.
    EXPECT_EQ(exchange(post(GB, form(PKG, "outside"))).status, 404);
    EXPECT_EQ(exchange(post(GB, form(PKG, "fifo"))).status, 404);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "warning: refused com.example.game/outside/gbcfg.json: it leads outside the root"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "warning: refused com.example.game/fifo/gbcfg.json: not a regular file"),
              lines.end());
    for (const auto& l : lines) EXPECT_EQ(l.find('\n'), std::string::npos);  // escaped, one line each
}

TEST_F(ServeTest, RefusesOtherMethodsPathsAndBodies) {
    const std::string ok = form(PKG, "huawei");
    struct Case {
        const char* name;
        std::string request;
        int status;
        std::string header;  // that the answer must carry, when not empty
    };
    const std::vector<Case> cases{
        {"GET", std::string("GET ") + GB + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405,
         "Allow: POST"},
        {"PUT",
         std::string("PUT ") + AD + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
             std::to_string(ok.size()) + "\r\n\r\n" + ok,
         405, "Allow: POST"},
        {"unknown path", post("/appserver/index.php/GetOther", ok), 404, ""},
        {"path with a dot segment", post("/appserver/index.php/../index.php/GetGBConfig", ok), 404, ""},
        {"no length",
         std::string("POST ") + GB +
             " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
             "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         411, ""},
        // Refused from the headers alone: the body is never sent, and the answer still comes at once.
        {"oversized body",
         std::string("POST ") + GB +
             " HTTP/1.1\r\nHost: x\r\nContent-Type: "
             "application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\n",
         413, ""},
        {"not a form", post(GB, ok, "application/json"), 415, ""},
        {"a query string does not count",
         post((std::string(GB) + "?package_name=com.example.game&channel=huawei").c_str(), "did=1"), 400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = exchange(c.request);
        EXPECT_EQ(a.status, c.status);
        if (!c.header.empty()) {
            EXPECT_NE(a.headers.find(c.header), std::string::npos) << a.headers;
        }
    }
    const auto requests = log.requests();
    ASSERT_EQ(requests.size(), cases.size());
    EXPECT_TRUE(
        requests[0].ends_with(" GET /appserver/index.php/GetGBConfig package=- channel=- did=- status=405"))
        << requests[0];
}

TEST_F(ServeTest, DropsSlowAndSilentClientsAndStopsWithThemConnected) {
    // Sends nothing: closed after the timeout, not logged as a request.
    RawClient silent(server->port());
    // Sends its request a byte at a time, too slowly to finish within the timeout.
    RawClient slow(server->port());
    const std::string request = post(GB, form(PKG, "huawei"));
    bool slowClosed = false;
    for (std::size_t i = 0; i < request.size() && !slowClosed; ++i) {
        slow.send(request.substr(i, 1));
        slowClosed = slow.closedWithin(std::chrono::milliseconds(50));
    }
    std::string slowGot;
    EXPECT_TRUE(slowClosed || slow.readToClose(slowGot));
    EXPECT_EQ(slowGot, "");  // dropped, nothing sent back
    EXPECT_TRUE(silent.closedWithin(std::chrono::seconds(10)));

    const auto requests = log.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].ends_with(" - - package=- channel=- did=- status=408")) << requests[0];

    // Still serving, and stop() does not wait for a client that keeps its connection open.
    EXPECT_EQ(exchange(post(GB, form(PKG, "huawei"))).status, 200);
    RawClient lingering(server->port());
    lingering.send("POST ");
    server->stop();
    EXPECT_FALSE(server->running());
    EXPECT_TRUE(lingering.closedWithin(std::chrono::seconds(1)));
}

TEST_F(ServeTest, PicksUpAChangedFileAndLintsEachLoad) {
    const fs::path file = root.path() / PKG / "default" / "gbcfg.json";
    auto loads = [&] {
        std::vector<std::string> out;
        for (auto& l : log.lines())
            if (!l.ends_with(" status=200")) out.push_back(l);
        return out;
    };
    EXPECT_EQ(exchange(post(GB, form(PKG, "default"))).body, R"({"channel":"default"})");
    EXPECT_EQ(exchange(post(GB, form(PKG, "xiaomi"))).body, R"({"channel":"default"})");
    EXPECT_EQ(loads(), std::vector<std::string>{
                           "loaded com.example.game/default/gbcfg.json (21 bytes, 0 lint findings)"});

    const std::string changed = R"({"channel":"default","debug":"yes"})";
    writeText(file, changed);
    EXPECT_EQ(exchange(post(GB, form(PKG, "default"))).body, changed);
    std::vector<std::string> expected{
        "loaded com.example.game/default/gbcfg.json (21 bytes, 0 lint findings)"};
    const auto findings = lint::checkGameConfig(changed);
    ASSERT_FALSE(findings.empty());
    expected.push_back("loaded com.example.game/default/gbcfg.json (" + std::to_string(changed.size()) +
                       " bytes, " + std::to_string(findings.size()) + " lint findings)");
    for (const auto& f : findings)
        expected.push_back("lint " + lint::formatFinding("com.example.game/default/gbcfg.json", f));
    EXPECT_EQ(loads(), expected);

    // Replaced by rename, as editors do; then removed: the default is gone.
    writeText(root.path() / "next.json", R"({"channel":"next"})");
    fs::rename(root.path() / "next.json", file);
    EXPECT_EQ(exchange(post(GB, form(PKG, "default"))).body, R"({"channel":"next"})");
    fs::remove(file);
    EXPECT_EQ(exchange(post(GB, form(PKG, "default"))).status, 404);
}

TEST_F(ServeTest, KeepsTheConnectionForFurtherRequests) {
    RawClient client(server->port());
    std::string keep = post(GB, form(PKG, "huawei"));
    keep.replace(keep.find("Connection: close"), 17, "Connection: keep-alive");
    client.send(keep + keep + post(GB, form(PKG, "xiaomi")));
    std::string raw;
    ASSERT_TRUE(client.readToClose(raw));
    EXPECT_EQ(log.requests().size(), 3u);
    EXPECT_NE(raw.rfind(R"({"channel":"default"})"), std::string::npos);
}

TEST_F(ServeTest, ASecondServerCannotTakeThePort) {
    ServeSettings settings;
    settings.root = root.path();
    settings.port = server->port();
    ConfigServer second(settings, nullptr);
    std::string error;
    EXPECT_FALSE(second.start(error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(server->port())), std::string::npos)
        << error;
    EXPECT_EQ(exchange(post(GB, form(PKG, "huawei"))).status, 200);
}

// Behind a trusted proxy the log names the client its X-Forwarded-For gives, and the proxy after the
// status; a server that trusts no proxy logs its peer whatever the header says. A bad address is refused at
// start.
TEST_F(ServeTest, LogsTheClientATrustedProxyNames) {
    auto forwarded = [](std::string request, const std::string& value) {
        return request.insert(request.find("\r\n") + 2, "X-Forwarded-For: " + value + "\r\n");
    };
    EXPECT_EQ(exchange(forwarded(post(GB, form(PKG, "huawei")), "203.0.113.7")).status, 200);
    server.reset();
    ServeSettings settings;
    settings.trustedProxies = {"127.0.0.1"};
    start(settings);
    EXPECT_EQ(exchange(forwarded(post(GB, form(PKG, "huawei")), "198.51.100.1, 203.0.113.7")).status, 200);
    const auto lines = log.requests();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"(Z 127\.0\.0\.1:\d+ POST .* status=200$)")))
        << lines[0];
    EXPECT_TRUE(std::regex_search(lines[1],
                                  std::regex(R"(Z 203\.0\.113\.7 POST .* status=200 via=127\.0\.0\.1:\d+$)")))
        << lines[1];

    server.reset();
    settings.jsonLog = true;
    start(settings);
    EXPECT_EQ(exchange(forwarded(post(GB, form(PKG, "huawei")), "2001:db8::7")).status, 200);
    const std::string json = log.lines().back();
    EXPECT_TRUE(std::regex_search(
        json, std::regex(R"("peer":"\[2001:db8::7\]".*"status":200,"via":"127\.0\.0\.1:\d+"\}$)")))
        << json;

    settings.root = root.path();
    settings.trustedProxies = {"nginx"};
    ConfigServer refused(settings, nullptr);
    std::string error;
    EXPECT_FALSE(refused.start(error));
    EXPECT_EQ(error, "the trusted proxy \"nginx\" is not an IP address");
}

TEST_F(ServeTest, ServesHttpsToTheWebClient) {
    server->stop();
    ServeSettings settings;
    settings.tlsCert = testsupport::testPki().good.cert;
    settings.tlsKey = testsupport::testPki().good.key;
    start(settings);
    EXPECT_EQ(server->baseUrl(), "https://127.0.0.1:" + std::to_string(server->port()));

    tavo::platform::WebSettings web;
    web.caBundle = testsupport::testPki().caFile;
    tavo::platform::CurlWebClient client(web);
    tavo::platform::FrameRunner frames;
    auto request =
        client.post(server->baseUrl() + GB,
                    {{"did", DEVICE_ID}, {"package_name", PKG}, {"channel", "huawei"}, {"os", "Android"}});
    testsupport::stepUntil(client, frames, [&] { return request->done(); });
    EXPECT_FALSE(request->transportError()) << request->error();
    EXPECT_EQ(request->status(), 200);
    EXPECT_EQ(request->body(), R"({"channel":"huawei"})");

    // A TLS client that never says hello is dropped like any silent one.
    RawClient mute(server->port());
    EXPECT_TRUE(mute.closedWithin(std::chrono::seconds(10)));
}

// An answer that ends a TLS connection, and the end of an idle one, end the TLS session too: the client
// reads the server's close_notify, not a bare end of the stream, which a strict client takes for a cut
// answer.
TEST_F(ServeTest, EndsTlsConnectionsWithCloseNotify) {
    server->stop();
    ServeSettings settings;
    settings.tlsCert = testsupport::testPki().good.cert;
    settings.tlsKey = testsupport::testPki().good.key;
    start(settings);  // keep-alive connections idle for 400 ms are closed
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    ASSERT_EQ(SSL_CTX_load_verify_locations(ctx.get(), testsupport::testPki().caFile.c_str(), nullptr), 1);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    for (const bool keepAlive : {false, true}) {
        SCOPED_TRACE(keepAlive ? "an idle keep-alive connection" : "an answer with Connection: close");
        RawClient raw(server->port());
        ASSERT_TRUE(raw.connected());
        const timeval bound{10, 0};  // a server that never closes fails the test instead of hanging it
        ::setsockopt(raw.fd(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
        SSL_set_fd(ssl.get(), raw.fd());
        ASSERT_EQ(SSL_connect(ssl.get()), 1);
        std::string request = post(GB, form(PKG, "huawei"));
        if (keepAlive) request.replace(request.find("Connection: close"), 17, "Connection: keep-alive");
        ASSERT_EQ(SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())),
                  static_cast<int>(request.size()));
        std::string answer;
        int end = SSL_ERROR_NONE;
        for (char buf[4096];;) {
            const int n = SSL_read(ssl.get(), buf, sizeof buf);
            if (n <= 0) {
                end = SSL_get_error(ssl.get(), n);
                break;
            }
            answer.append(buf, static_cast<std::size_t>(n));
        }
        char why[256] = {};
        ERR_error_string_n(ERR_peek_last_error(), why, sizeof why);
        ERR_clear_error();
        EXPECT_EQ(end, SSL_ERROR_ZERO_RETURN) << "the stream ended without close_notify: " << why;
        EXPECT_EQ(parseAnswer(answer).status, 200) << answer;
    }
}

// Connections that hold a socket open without finishing a request cost the server no thread: with many of
// them open, a normal request is still answered.
TEST_F(ServeTest, IdleAndDrippingConnectionsDoNotHoldUpOthers) {
    server->stop();
    ServeSettings settings;
    settings.requestTimeout = std::chrono::seconds(30);
    settings.keepAliveTimeout = std::chrono::seconds(30);
    settings.root = root.path();
    server = std::make_unique<ConfigServer>(settings, log.sink());
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;

    std::vector<std::unique_ptr<RawClient>> idle, dripping;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<RawClient>(server->port()));
        dripping.push_back(std::make_unique<RawClient>(server->port()));
    }
    const std::string request = post(GB, form(PKG, "huawei"));
    for (std::size_t byte = 0; byte < 3; ++byte) {
        for (auto& d : dripping) ASSERT_TRUE(d->send(request.substr(byte, 1)));
        const Answer a = exchange(request);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, R"({"channel":"huawei"})");
    }
    for (auto& c : idle) EXPECT_FALSE(c->closedWithin(std::chrono::milliseconds(0)));
}

// What one connection gets for requests that are not plain HTTP/1.1: never more than one 400, then the
// connection closes; every log line names the peer.
TEST_F(ServeTest, RefusesMalformedRequestsOnceAndCloses) {
    const std::string ok = form(PKG, "huawei");
    const std::string head = std::string("POST ") + GB +
                             " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const std::string length = "Content-Length: " + std::to_string(ok.size()) + "\r\n";
    std::string crlf;
    for (int i = 0; i < 2000; ++i) crlf += "\r\n";
    std::string junk;
    for (int i = 0; i < 400; ++i) junk += "GARBAGE\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> statuses;  // the answers, in order; the connection is closed after them
        std::string holds = {};     // a part of the bytes received, when not empty
    };
    const std::vector<Case> cases{
        {"4000 bytes of CRLF: skipped, then dropped at the deadline", crlf, {}},
        {"empty lines before a request", "\r\n\n\r\n" + post(GB, ok), {200}},
        {"4000 bytes of junk lines", junk, {400}},
        {"binary", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + crlf, {400}},
        {"differing lengths", head + length + "Content-Length: 3\r\n\r\n" + ok, {400}},
        {"a length and a transfer encoding",
         head + length + "Transfer-Encoding: chunked\r\n\r\n" + ok,
         {400}},
        {"a transfer encoding and a length",
         head + "Transfer-Encoding: gzip\r\n" + length + "\r\n" + ok,
         {400}},
        {"a length said twice alike", head + length + length + "Connection: close\r\n\r\n" + ok, {200}},
        {"a good request, then junk", head + length + "\r\n" + ok + junk, {200, 400}},
        // A refusal from the head alone keeps the connection for the next request.
        // HEAD is refused like GET, and its answer has no body, so the next answer is read right.
        {"HEAD, then a good request",
         std::string("HEAD ") + GB + " HTTP/1.1\r\nHost: x\r\n\r\n" + head + length +
             "Connection: close\r\n\r\n" + ok,
         {405, 200},
         "Allow: POST\r\n\r\nHTTP/1.1 200 OK"},
        {"a refused request, then a good one",
         std::string("GET ") + GB + " HTTP/1.1\r\nHost: x\r\n\r\n" + head + length +
             "Connection: close\r\n\r\n" + ok,
         {405, 200}},
        {"a space in the target",
         std::string("POST /appserver/index.php/Get GBConfig HTTP/1.1\r\n\r\n"),
         {400}},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", {400}},
        {"a head over 64 KiB", head + "X-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n", {431}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server->port());
        ASSERT_TRUE(client.send(c.bytes));
        std::string raw;
        EXPECT_TRUE(client.readToClose(raw));
        std::vector<int> statuses;
        for (std::size_t at = raw.find("HTTP/1.1 "); at != std::string::npos;
             at = raw.find("HTTP/1.1 ", at + 1))
            statuses.push_back(std::stoi(raw.substr(at + 9, 3)));
        EXPECT_EQ(statuses, c.statuses) << raw.substr(0, 300);
        if (!c.holds.empty()) {
            EXPECT_NE(raw.find(c.holds), std::string::npos) << raw.substr(0, 300);
        }
    }
    for (const auto& l : log.requests())
        EXPECT_TRUE(std::regex_search(l, std::regex(R"(Z 127\.0\.0\.1:\d+ )"))) << l;
    // One line per answer, and the CRLF case once, as a request that did not arrive in time.
    std::size_t answers = 0;
    for (const Case& c : cases) answers += c.statuses.size();
    const auto requests = log.requests();
    EXPECT_EQ(requests.size(), answers + 1);
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const std::string& l) {
                                return l.ends_with(" - - package=- channel=- did=- status=408");
                            }),
              1);
}

// A log sink that takes nothing holds up no answer: lines past the queue are counted, reported once the
// sink takes lines again, and stop() does not wait for the sink.
TEST_F(ServeTest, ABlockedLogHoldsUpNoAnswer) {
    server->stop();
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::vector<std::string> lines;
    };
    auto gate = std::make_shared<Gate>();
    auto blockingStart = [&] {
        ServeSettings settings;
        settings.root = root.path();
        settings.logQueueLines = 8;
        server = std::make_unique<ConfigServer>(settings, [gate](std::string_view line) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
            gate->lines.emplace_back(line);
        });
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
    };
    blockingStart();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(exchange(post(GB, form(PKG, "huawei"))).status, 200);
    EXPECT_GT(server->droppedLogLines(), 30u);
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    EXPECT_TRUE(server->flushLog());
    EXPECT_EQ(exchange(post(GB, form(PKG, "huawei"))).status, 200);
    EXPECT_TRUE(server->flushLog());
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        const auto warning = std::find_if(gate->lines.begin(), gate->lines.end(), [](const std::string& l) {
            return l.starts_with("warning: the log fell behind: ");
        });
        ASSERT_NE(warning, gate->lines.end());
        EXPECT_EQ(*warning, "warning: the log fell behind: " + std::to_string(server->droppedLogLines()) +
                                " lines dropped");
        gate->open = false;  // blocked again, for good
    }
    EXPECT_EQ(exchange(post(GB, form(PKG, "huawei"))).status, 200);
    server->stop();
    EXPECT_FALSE(server->running());
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;  // lets the writer that was left behind end
    }
    gate->opened.notify_all();
}

// Past maxConnections, a new connection waits for one to close instead of being refused.
TEST_F(ServeTest, ConnectionsPastTheCapWaitForAFreeOne) {
    server->stop();
    ServeSettings settings;
    settings.root = root.path();
    settings.maxConnections = 2;
    start(settings);
    auto first = std::make_unique<RawClient>(server->port());
    RawClient second(server->port());
    EXPECT_TRUE(second.send(post(GB, form(PKG, "huawei"))));
    std::string raw;
    EXPECT_TRUE(second.readToClose(raw));
    RawClient third(server->port());  // connected by the kernel; the server takes it once one closes
    ASSERT_TRUE(third.send(post(GB, form(PKG, "huawei"))));
    first.reset();
    raw.clear();
    EXPECT_TRUE(third.readToClose(raw));
    EXPECT_EQ(parseAnswer(raw).status, 200);
}

// Text or JSON, one line per request.
TEST_F(ServeTest, LogsJsonLinesWhenAsked) {
    server->stop();
    ServeSettings settings;
    settings.jsonLog = true;
    start(settings);
    EXPECT_EQ(exchange(post(GB, form(PKG, "huawei"))).status, 200);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(
            R"re(\{"time":"[0-9T:.Z-]+","message":"loaded com\.example\.game/huawei/gbcfg\.json \(20 bytes, 0 lint findings\)"\})re")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[1],
        std::regex(
            R"(\{"time":"[0-9T:.Z-]+","peer":"127\.0\.0\.1:\d+","method":"POST","path":"/appserver/index\.php/GetGBConfig",)"
            R"("package":"com\.example\.game","channel":"huawei","did":"[0-9a-f]{8}","status":200\})")))
        << lines[1];
}

// Browser pages of the allowed origin may read every answer and get their preflight answered; other
// origins get no cross-origin headers at all (so the browser keeps the answer from them).
TEST_F(ServeTest, AnswersTheBrowsersCrossOriginChecksForTheAllowedOriginOnly) {
    server.reset();
    ServeSettings settings;
    settings.allowOrigins = {"http://127.0.0.1:8000"};
    start(settings);
    auto withOrigin = [](std::string request, const std::string& origin) {
        return request.insert(request.find("\r\n") + 2, "Origin: " + origin + "\r\n");
    };
    const std::string preflight = std::string("OPTIONS ") + GB +
                                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                  "Access-Control-Request-Method: POST\r\n"
                                  "Access-Control-Request-Headers: content-type\r\n\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"allowed origin", withOrigin(post(GB, form(PKG, "default")), "http://127.0.0.1:8000"), 200, true},
        {"allowed origin, refused form", withOrigin(post(GB, "channel=x"), "http://127.0.0.1:8000"), 400,
         true},
        {"allowed origin, preflight", withOrigin(preflight, "http://127.0.0.1:8000"), 204, true},
        {"other origin", withOrigin(post(GB, form(PKG, "default")), "http://127.0.0.1:9000"), 200, false},
        {"other origin, preflight", withOrigin(preflight, "http://evil.example"), 405, false},
        {"no origin", post(GB, form(PKG, "default")), 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = exchange(c.request);
        EXPECT_EQ(a.status, c.status);
        const bool header =
            a.headers.find("Access-Control-Allow-Origin: http://127.0.0.1:8000\r\n") != std::string::npos;
        EXPECT_EQ(header, c.allowed) << a.headers;
        EXPECT_EQ(a.headers.find("Access-Control-Allow-Origin:"),
                  a.headers.rfind("Access-Control-Allow-Origin:"))
            << "one header at most";
        if (c.status == 204) {
            EXPECT_NE(a.headers.find("Access-Control-Allow-Methods: POST"), std::string::npos);
        }
    }
}

std::vector<int> statusesOf(const std::string& raw) {
    std::vector<int> statuses;
    for (std::size_t at = raw.find("HTTP/1.1 "); at != std::string::npos; at = raw.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::stoi(raw.substr(at + 9, 3)));
    return statuses;
}

std::string keepAlive(std::string request) {
    return request.replace(request.find("Connection: close"), 17, "Connection: keep-alive");
}

// A client that pipelines requests and takes no answer is held once a few answers wait for it: its
// session parses nothing more until they went out, and the file's bytes are queued by reference to the
// cache's copy, not copied per answer. Everything is answered, in order, once it reads.
TEST_F(ServeTest, ASessionHoldsAClientThatTakesNoAnswers) {
    const std::string big(64 * 1024, 'x');
    writeText(root.path() / PKG / "big" / "gbcfg.json", "{\"pad\":\"" + big + "\"}");
    ServeSettings settings;
    settings.root = root.path();
    ServeLog quiet(nullptr, nullptr, 16);
    ConfigAnswers answers(settings, settings.root, quiet, {});
    HttpSession session(answers, settings, "127.0.0.1:1");
    std::string requests;
    for (int i = 0; i < 200; ++i) requests += keepAlive(post(GB, form(PKG, "big")));
    Outgoing out;
    session.received(requests, out);
    EXPECT_TRUE(session.held());
    EXPECT_EQ(statusesOf(out.text()), std::vector<int>{200}) << "one answer over the bound, then held";
    std::string_view pieces[4];
    ASSERT_EQ(out.pieces(pieces, 4), 2u);  // the head, and the file where the cache keeps it
    const char* cached = pieces[1].data();
    std::size_t answered = 1;
    while (session.held()) {
        out.clear();
        session.resume(out);
        const auto statuses = statusesOf(out.text());
        ASSERT_EQ(statuses, std::vector<int>{200});
        ASSERT_EQ(out.pieces(pieces, 4), 2u);
        EXPECT_EQ(pieces[1].data(), cached) << "the body is not copied";
        ++answered;
    }
    EXPECT_EQ(answered, 200u);

    // Small answers: held once OUTPUT_BOUND bytes of them wait.
    HttpSession small(answers, settings, "127.0.0.1:2");
    std::string many;
    for (int i = 0; i < 2000; ++i) many += keepAlive(post(GB, form(PKG, "huawei")));
    out.clear();
    small.received(many, out);
    EXPECT_TRUE(small.held());
    EXPECT_LT(out.size(), HttpSession::OUTPUT_BOUND + 1024);
}

// The same over a socket: a client that pipelines requests for a large file and reads nothing gets only
// as many answered as the sockets' buffers hold, not every request the server has read (each read holds
// a dozen of these); once it reads, it gets every answer.
TEST_F(ServeTest, AClientThatReadsNothingIsAnsweredOnlyAsItReads) {
    const std::string big(4'000'000, 'x');
    writeText(root.path() / PKG / "big" / "gbcfg.json", "{\"pad\":\"" + big + "\"}");
    RawClient client(server->port());
    const int small = 64 * 1024;
    ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string body = std::string("package_name=") + PKG + "&channel=big";
    const std::string request =
        std::string("POST ") + GB +
        " HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    constexpr std::size_t COUNT = 60;
    std::string all;
    for (std::size_t i = 0; i < COUNT; ++i) all += request;
    ASSERT_TRUE(client.send(all));
    // Until the server has answered all it will while nothing is read.
    std::size_t answered = 0;
    for (int quiet = 0; quiet < 3;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t now = log.requests().size();
        quiet = now == answered ? quiet + 1 : 0;
        answered = now;
    }
    // What the kernel takes of the answers: the server's send buffer grows up to tcp_wmem's largest size.
    std::size_t sendBuffer = 4 << 20;
    if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/tcp_wmem", "r")) {
        unsigned long low = 0, usual = 0, high = 0;
        if (std::fscanf(f, "%lu %lu %lu", &low, &usual, &high) == 3) sendBuffer = high;
        std::fclose(f);
    }
    // One answer waits in the server; the kernel holds at most its buffers' worth. A server that answers
    // every request it has read makes a dozen answers per 2 KiB read.
    EXPECT_LE(answered, 3 + sendBuffer / big.size()) << "answers were made for a client that takes none";

    // Reading: every request sent is answered.
    std::size_t got = 0, bytes = 0;
    std::string tail;
    while (bytes < COUNT * big.size()) {
        pollfd p{client.fd(), POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        std::vector<char> buf(1 << 20);
        const ssize_t n = ::recv(client.fd(), buf.data(), buf.size(), 0);
        if (n <= 0) break;
        bytes += static_cast<std::size_t>(n);
        tail.append(buf.data(), static_cast<std::size_t>(n));
        for (std::size_t at; (at = tail.find("HTTP/1.1 200 OK")) != std::string::npos;) {
            ++got;
            tail.erase(0, at + 15);
        }
        if (tail.size() > 32) tail.erase(0, tail.size() - 32);
    }
    EXPECT_EQ(got, COUNT);
    EXPECT_GT(bytes, COUNT * big.size());
}

// What an answer says of the cross-origin rules and the connection: "Vary: Origin" on every answer once
// origins are allowed (so a cache in front keeps an allowed origin's answer apart from the others'), a
// preflight that carries a body gets its 204 and the connection ends with the body unread, and a request
// refused for want of a length (whose body, if any, cannot be told from the next request) ends it too.
TEST_F(ServeTest, AnswersSayWhatTheyVaryOnAndEndWhatCannotBeRead) {
    server.reset();
    ServeSettings settings;
    settings.allowOrigins = {"http://127.0.0.1:8000"};
    start(settings);
    const std::string origin = "Origin: http://127.0.0.1:8000\r\n";
    auto withOrigin = [&](std::string request) { return request.insert(request.find("\r\n") + 2, origin); };
    const std::string ok = form(PKG, "huawei");
    const std::string preflightHead =
        std::string("OPTIONS ") + GB +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccess-Control-Request-Method: POST\r\n" + origin +
        "Content-Type: application/x-www-form-urlencoded\r\n";
    const std::string get = std::string("GET ") + GB + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> statuses;  // then the connection closes
    };
    const std::vector<Case> cases{
        {"a preflight with a form body",
         preflightHead + "Content-Length: " + std::to_string(ok.size()) + "\r\n\r\n" + ok + get,
         {204}},
        {"a preflight with a chunked body",
         preflightHead + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" + get,
         {204}},
        {"a preflight, then a request", preflightHead + "\r\n" + withOrigin(post(GB, ok)), {204, 200}},
        {"no length, and what could be its body",
         std::string("POST ") + GB +
             " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + get,
         {411}},
        {"a refusal from the head alone keeps the connection",
         withOrigin(keepAlive(get)) + withOrigin(post(GB, ok)),
         {405, 200}},
        {"other origin",
         post(GB, ok).insert(post(GB, ok).find("\r\n") + 2, "Origin: http://evil.example\r\n"),
         {200}},
        {"no origin", post(GB, ok), {200}},
        {"not found", post("/nothing", ok), {404}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(server->port());
        ASSERT_TRUE(client.send(c.bytes));
        std::string raw;
        EXPECT_TRUE(client.readToClose(raw));
        EXPECT_EQ(statusesOf(raw), c.statuses) << raw.substr(0, 400);
        EXPECT_EQ(raw.find(R"({"channel":"huawei"})"),
                  c.statuses.back() == 200 ? raw.find(R"({"channel")") : std::string::npos)
            << "a preflight is never answered with the configuration";
        std::size_t vary = 0;
        for (std::size_t at = raw.find("\r\nVary: Origin\r\n"); at != std::string::npos;
             at = raw.find("\r\nVary: Origin\r\n", at + 1))
            ++vary;
        EXPECT_EQ(vary, c.statuses.size()) << raw.substr(0, 400);
    }

    // Without allowed origins nothing varies by origin.
    server.reset();
    start();
    const Answer plain = exchange(withOrigin(post(GB, ok)));
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.headers.find("Vary:"), std::string::npos) << plain.headers;
}

// Every answer carries its date, as an origin server with a clock must.
TEST_F(ServeTest, AnswersCarryTheirDate) {
    for (const std::string& request : {post(GB, form(PKG, "huawei")), post("/nothing", "")}) {
        const Answer a = exchange(request);
        EXPECT_TRUE(std::regex_search(
            a.headers,
            std::regex(
                R"(\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT(\r\n|$))")))
            << a.headers;
    }
}

// A TLS client of its own settings against the server: whether the handshake succeeds and what it agreed.
struct TlsOutcome {
    bool connected = false;
    std::string cipher;
    std::string group;
    bool resumed = false;
    std::string error;  // why it did not connect
};

struct TlsClientSettings {
    int version = 0;                // 0: any the client has
    const char* ciphers = nullptr;  // TLS 1.2 cipher list
    const char* groups = nullptr;
};

TlsOutcome tlsConnect(int port, const TlsClientSettings& settings, SSL_SESSION* resume = nullptr,
                      SSL_SESSION** session = nullptr) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    SSL_CTX_load_verify_locations(ctx.get(), testsupport::testPki().caFile.c_str(), nullptr);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_security_level(ctx.get(), 0);  // let the client offer what the server must refuse
    if (settings.version) {
        SSL_CTX_set_min_proto_version(ctx.get(), settings.version);
        SSL_CTX_set_max_proto_version(ctx.get(), settings.version);
    }
    if (settings.ciphers) SSL_CTX_set_cipher_list(ctx.get(), settings.ciphers);
    if (settings.groups) SSL_CTX_set1_groups_list(ctx.get(), settings.groups);
    // The session to resume with is the one a ticket brings, handed over as it arrives.
    static thread_local SSL_SESSION** received = nullptr;
    received = session;
    if (session) *session = nullptr;
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx.get(), [](SSL*, SSL_SESSION* s) {
        if (!received) return 0;
        if (*received) SSL_SESSION_free(*received);
        *received = s;
        return 1;  // kept
    });
    RawClient raw(port);
    TlsOutcome out;
    if (!raw.connected()) return out;
    const timeval bound{10, 0};
    ::setsockopt(raw.fd(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
    SSL_set_fd(ssl.get(), raw.fd());
    if (resume) SSL_set_session(ssl.get(), resume);
    out.connected = SSL_connect(ssl.get()) == 1;
    if (!out.connected) {
        char why[256] = {};
        ERR_error_string_n(ERR_peek_last_error(), why, sizeof why);
        out.error = why;
    }
    ERR_clear_error();
    if (!out.connected) return out;
    out.cipher = SSL_get_cipher_name(ssl.get());
    const int group = SSL_get_negotiated_group(ssl.get());
    out.group = group ? OBJ_nid2sn(group) : "";
    // A request and its answer, so that the session's tickets have arrived.
    const std::string request = post(GB, form(PKG, "huawei"));
    SSL_write(ssl.get(), request.data(), static_cast<int>(request.size()));
    char buf[4096];
    while (SSL_read(ssl.get(), buf, sizeof buf) > 0) {
    }
    SSL_shutdown(ssl.get());  // a session left without it is not resumed
    ERR_clear_error();
    out.resumed = SSL_session_reused(ssl.get()) == 1;
    received = nullptr;
    return out;
}

// The TLS it takes: 1.2 with forward-secret key exchange and AEAD ciphers only, 1.3, the groups X25519,
// P-256 and P-384 and no others, whatever the client prefers first.
TEST_F(ServeTest, TakesOnlyCurrentTlsCiphersAndGroups) {
    server.reset();
    ServeSettings settings;
    settings.tlsCert = testsupport::testPki().good.cert;
    settings.tlsKey = testsupport::testPki().good.key;
    start(settings);
    struct Case {
        const char* what;
        TlsClientSettings client;
        bool connects;
        std::string group = {};  // agreed, when it connects and this is not empty
    };
    const std::vector<Case> cases{
        {"TLS 1.3", {TLS1_3_VERSION, nullptr, nullptr}, true, "X25519"},
        {"TLS 1.2", {TLS1_2_VERSION, nullptr, nullptr}, true, "X25519"},
        {"TLS 1.2 ECDHE AES-GCM", {TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", nullptr}, true},
        {"TLS 1.2 ECDHE ChaCha20", {TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", nullptr}, true},
        {"TLS 1.2 CBC with SHA-1", {TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA", nullptr}, false},
        {"TLS 1.2 CBC with SHA-384", {TLS1_2_VERSION, "ECDHE-ECDSA-AES256-SHA384", nullptr}, false},
        {"TLS 1.1", {TLS1_1_VERSION, "ALL", nullptr}, false},
        {"P-384 first", {TLS1_3_VERSION, nullptr, "P-384:P-521:X25519"}, true, "X25519"},
        {"P-384 first, then P-256", {TLS1_3_VERSION, nullptr, "P-384:P-256"}, true, "prime256v1"},
        {"P-384 only", {TLS1_3_VERSION, nullptr, "P-384"}, true, "secp384r1"},
        {"P-256 only", {TLS1_3_VERSION, nullptr, "P-256"}, true, "prime256v1"},
        {"P-521 only", {TLS1_3_VERSION, nullptr, "P-521"}, false},
        {"finite-field only", {TLS1_3_VERSION, nullptr, "ffdhe2048"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TlsOutcome o = tlsConnect(server->port(), c.client);
        EXPECT_EQ(o.connected, c.connects) << o.cipher;
        if (o.connected && !c.group.empty()) {
            EXPECT_EQ(o.group, c.group);
        }
    }
}

// A client that comes back with its session ticket resumes without a full handshake, over TLS 1.3 and 1.2.
TEST_F(ServeTest, ResumesTlsSessionsFromTickets) {
    server.reset();
    ServeSettings settings;
    settings.tlsCert = testsupport::testPki().good.cert;
    settings.tlsKey = testsupport::testPki().good.key;
    start(settings);
    for (const int version : {TLS1_3_VERSION, TLS1_2_VERSION}) {
        SCOPED_TRACE(version == TLS1_3_VERSION ? "TLS 1.3" : "TLS 1.2");
        SSL_SESSION* session = nullptr;
        const TlsOutcome first = tlsConnect(server->port(), {version, nullptr, nullptr}, nullptr, &session);
        ASSERT_TRUE(first.connected);
        EXPECT_FALSE(first.resumed);
        ASSERT_NE(session, nullptr);
        const TlsOutcome again = tlsConnect(server->port(), {version, nullptr, nullptr}, session);
        SSL_SESSION_free(session);
        EXPECT_TRUE(again.connected) << again.error;
        EXPECT_TRUE(again.resumed);
    }
}

// The ticket key is replaced once it is ticketKeyLifetime old: a ticket under the key before still resumes,
// one under the key before that does not (a full handshake instead).
TEST_F(ServeTest, RotatesTheTicketKey) {
    server.reset();
    ServeSettings settings;
    settings.tlsCert = testsupport::testPki().good.cert;
    settings.tlsKey = testsupport::testPki().good.key;
    settings.ticketKeyLifetime = std::chrono::milliseconds(300);
    start(settings);
    SSL_SESSION* session = nullptr;
    ASSERT_TRUE(tlsConnect(server->port(), {}, nullptr, &session).connected);
    ASSERT_NE(session, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // one key later
    const TlsOutcome oneLater = tlsConnect(server->port(), {}, session);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // two keys later
    const TlsOutcome twoLater = tlsConnect(server->port(), {}, session);
    SSL_SESSION_free(session);
    EXPECT_TRUE(oneLater.connected);
    EXPECT_TRUE(oneLater.resumed);
    EXPECT_TRUE(twoLater.connected);
    EXPECT_FALSE(twoLater.resumed);
}

// A file that stops being one the SDK takes (cut short while written, a trailing comma, an ad
// configuration without its lists) is not served: its last good version is, with one warning per version
// naming the file and the reason; a file that never was good is answered 503; a good version is served
// again as soon as it is there.
TEST_F(ServeTest, NeverServesABrokenFile) {
    const fs::path game = root.path() / PKG / "huawei" / "gbcfg.json";
    const fs::path ads = root.path() / PKG / "huawei" / "adcfg.json";
    const std::string good = R"({"channel":"huawei"})", fixed = R"({"channel":"huawei","debug":false})";
    const std::string goodAds = R"({"vendorList":[],"placeList":[]})";
    const std::string gameName = "com.example.game/huawei/gbcfg.json",
                      adsName = "com.example.game/huawei/adcfg.json";
    struct Case {
        const char* what;
        fs::path file;
        std::string text;  // written before the request
        const char* path;
        int status;
        std::string body;
        std::string warning = {};  // the line logged, from its start up to the reason's details
    };
    const std::string last = "; answering its last good version";
    const std::vector<Case> cases{
        {"good", game, good, GB, 200, good},
        {"cut short", game, R"({"channel":"hua)", GB, 200, good,
         "warning: " + gameName + " is not served: not a JSON object: "},
        {"a trailing comma", game, R"({"channel":"x",})", GB, 200, good,
         "warning: " + gameName + " is not served: not a JSON object: "},
        {"empty", game, "", GB, 200, good, "warning: " + gameName + " is not served: not a JSON object: "},
        {"not an object", game, "[1]", GB, 200, good,
         "warning: " + gameName + " is not served: not a JSON object: "},
        {"fixed", game, fixed, GB, 200, fixed},
        {"never good", ads, R"({"vendorList":[]})", AD, 503, "",
         "warning: " + adsName + " is not served: no \"placeList\" array; no good version to answer (503)"},
        {"good at last", ads, goodAds, AD, 200, goodAds},
        {"ads broken later", ads, R"({"vendorList":{},"placeList":[]})", AD, 200, goodAds,
         "warning: " + adsName + " is not served: no \"vendorList\" array" + last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(c.file, c.text);
        const std::size_t before = log.lines().size();
        for (int i = 0; i < 2; ++i) {  // the second time from what the server kept
            const Answer a = exchange(post(c.path, form(PKG, "huawei")));
            EXPECT_EQ(a.status, c.status);
            EXPECT_EQ(a.body, c.status == 503 ? "no valid configuration to answer yet\n" : c.body);
        }
        std::vector<std::string> warnings;
        const auto lines = log.lines();
        for (std::size_t i = before; i < lines.size(); ++i)
            if (lines[i].starts_with("warning: ")) warnings.push_back(lines[i]);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << "one warning per version of the file";
        EXPECT_TRUE(warnings[0].starts_with(c.warning)) << warnings[0];
        if (c.status == 200 && c.warning.find(last) == std::string::npos) {
            EXPECT_TRUE(warnings[0].ends_with(last)) << warnings[0];
        }
    }
}

// A file rewritten in place (truncated, then written in pieces) while it is served: every answer is one
// whole version of it, never an empty or a cut one.
TEST_F(ServeTest, AFileRewrittenInPlaceIsAnsweredWholeOrFromItsLastGoodVersion) {
    const fs::path file = root.path() / PKG / "big" / "gbcfg.json";
    const std::string a = "{\"pad\":\"" + std::string(1 << 20, 'a') + "\"}";
    const std::string b = "{\"pad\":\"" + std::string(1 << 20, 'b') + "\"}";
    writeText(file, a);
    ASSERT_EQ(exchange(post(GB, form(PKG, "big"))).body, a);
    std::atomic<bool> done{false};
    std::atomic<int> rewrites{0};
    std::thread writer([&] {
        for (int round = 0; !done && round < 100'000; ++round) {
            const std::string& text = round % 2 ? a : b;
            const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0) continue;
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t n =
                    ::write(fd, text.data() + at, std::min<std::size_t>(64 * 1024, text.size() - at));
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
            ++rewrites;
        }
    });
    int wrong = 0;
    for (int i = 0; i < 300; ++i) {
        const Answer got = exchange(post(GB, form(PKG, "big")));
        if (got.status != 200 || (got.body != a && got.body != b)) {
            ++wrong;
            if (wrong <= 3)
                ADD_FAILURE() << "answer " << i << ": " << got.status << ", " << got.body.size() << " bytes";
        }
    }
    done = true;
    writer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(rewrites.load(), 10);
}

// A burst of new connections, more than the connection limit, each with its request: every loop takes
// connections, the limit holds them back until others close, and every one is answered.
TEST_F(ServeTest, AnswersABurstOfNewConnectionsPastTheLimit) {
    server.reset();
    ServeSettings settings;
    settings.threads = 4;
    settings.maxConnections = 100;
    start(settings);
    const std::string request = post(GB, form(PKG, "huawei"));
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 1000; ++i) {
        clients.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_TRUE(clients.back()->connected()) << i;
        ASSERT_TRUE(clients.back()->send(request)) << i;
    }
    int answered = 0;
    for (auto& c : clients) {
        std::string raw;
        EXPECT_TRUE(c->readToClose(raw));
        answered += parseAnswer(raw).body == R"({"channel":"huawei"})";
        c.reset();  // closed, as a device does: its place is free at once
    }
    EXPECT_EQ(answered, 1000);
}

}  // namespace
}  // namespace ringroll
