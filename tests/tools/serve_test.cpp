// The configuration server on 127.0.0.1: which file answers which form, what it refuses (and that nothing
// outside the root ever goes out), slow and silent clients, changed files, the log, HTTPS.

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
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

#include "ConfigLint.h"
#include "ConfigServer.h"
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

}  // namespace
}  // namespace ringroll
