// WebClient against servers on 127.0.0.1 (cpp-httplib on threads, certificates made at test time): what
// arrives at the server, how each way of failing is reported, timeouts while frames go on, cancellation.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Fakes.h"
#include "support/WebFixture.h"
#include "tavo/platform/engine/FrameRunner.h"
#include "tavo/platform/engine/FrameSequence.h"
#include "tavo/web/WebClient.h"

namespace tavo::platform {
namespace {

using testsupport::stepUntil;
using testsupport::testPki;

struct Received {
    std::string method, path, contentType, body;
};

// A cpp-httplib server on a thread of its own, HTTPS when given a certificate.
class TestServer {
  public:
    explicit TestServer(const testsupport::TestPki::Pair* tls = nullptr) {
        if (tls)
            m_server = std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str());
        else
            m_server = std::make_unique<httplib::Server>();
        auto& s = *m_server;
        s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(req.body, "text/plain");
        });
        s.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = std::stoi(req.matches[1]);
            res.set_content("status " + std::string(req.matches[1]), "text/plain");
        });
        // /big?size=N: N bytes, with a Content-Length, or chunked with &chunked=1.
        s.Get("/big", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            const std::size_t size = std::stoul(req.get_param_value("size"));
            if (req.has_param("chunked")) {
                res.set_chunked_content_provider(
                    "text/plain", [size](size_t offset, httplib::DataSink& sink) {
                        if (offset >= size) {
                            sink.done();
                            return true;
                        }
                        const std::string chunk(std::min<std::size_t>(100, size - offset), 'x');
                        return sink.write(chunk.data(), chunk.size());
                    });
            } else {
                res.set_content(std::string(size, 'x'), "text/plain");
            }
        });
        s.Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect(req.get_param_value("to"));
        });
        s.Get("/ok", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("ok", "text/plain");
        });
        m_port = s.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([&s] { s.listen_after_bind(); });
        while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        m_server->stop();
        m_thread.join();
    }

    std::string url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

  private:
    void record(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back({req.method, req.path, req.get_header_value("Content-Type"), req.body});
    }

    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Received> m_received;
};

// A socket that listens and never answers: the kernel completes the connection, the TLS handshake never does.
class SilentServer {
  public:
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 16);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/"; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

WebSettings trustingTestCa() {
    WebSettings s;
    s.caBundle = testPki().caFile;
    return s;
}

// A sequence that waits for its request and notes what it saw and on which frame.
FrameSequence awaitRequest(WebRequestHandle request, const FrameRunner* frames,
                           std::vector<std::string>* trace) {
    trace->push_back("sent on frame " + std::to_string(frames->frameCount()));
    co_await webRequestDone(request);
    trace->push_back("done on frame " + std::to_string(frames->frameCount()) + ": " + request->body());
}

// Counts the frames it lives through.
FrameSequence countFrames(int* frames) {
    for (;;) {
        co_await nextFrame();
        ++*frames;
    }
}

// libcurl is loaded by the first request, not with the program or the client: a run that makes no request
// does not load it and the libraries it pulls in. (Each test runs in a process of its own.)
TEST(WebClient, LoadsLibcurlOnlyWhenTheFirstRequestStarts) {
    const auto loaded = [] {
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    };
    ASSERT_FALSE(loaded()) << "libcurl was loaded with the program";
    CurlWebClient client;
    client.step();
    client.wait(std::chrono::milliseconds(0));
    EXPECT_FALSE(loaded());
    const WebRequestHandle refused = client.get("ftp://cfg.test/x");
    EXPECT_TRUE(loaded());
    EXPECT_EQ(refused->error(), "refused: only https URLs are allowed");
}

// A CA bundle that is not a regular file (a FIFO given as --ca) is refused before libcurl would open it
// and wait for a writer. (Should it be opened after all, a writer comes after a while and ends the wait.)
TEST(WebClient, RefusesACaBundleThatIsNotARegularFile) {
    testsupport::TempDir dir;
    const std::string fifo = (dir.path() / "ca.pem").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        // Opening for writing succeeds only while a reader waits: it then gets the end of the stream.
        for (int i = 0; i < 100 && !finished; ++i) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    TestServer server(&testPki().good);
    WebSettings settings;
    settings.caBundle = fifo;
    CurlWebClient client(settings);
    FrameRunner frames;
    const WebRequestHandle request = client.get(server.url("https", "/config"));
    stepUntil(client, frames, [&] { return request->done(); });
    finished = true;
    writer.join();
    EXPECT_TRUE(request->transportError());
    EXPECT_EQ(request->error(), "refused: the CA bundle " + fifo + " is not a regular file");
}

TEST(WebClient, PostsTheFormInOrderEncodedAndResumesTheSequenceOnALaterFrame) {
    TestServer server(&testPki().good);
    CurlWebClient client(trustingTestCa());
    FrameRunner frames;
    const WebForm form{{"did", "a b&c=d/\xC3\xA9"},
                       {"package_name", "com.quillet.ringroll"},
                       {"channel", ""},
                       {"os", "Android"},
                       {"k+y", "~_-."}};
    auto request = client.post(server.url("https", "/echo"), form);
    std::vector<std::string> trace;
    frames.scheduler().start(awaitRequest(request, &frames, &trace));

    stepUntil(client, frames, [&] { return trace.size() == 2; });

    const std::string expected =
        "did=a%20b%26c%3Dd%2F%C3%A9&package_name=com.quillet.ringroll&channel=&os=Android&k%2By=~_-.";
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], "sent on frame 0");
    // Resumed on a later frame than the one that sent it, with the echoed body.
    EXPECT_TRUE(trace[1].starts_with("done on frame ") && !trace[1].starts_with("done on frame 0:"))
        << trace[1];
    EXPECT_TRUE(trace[1].ends_with(": " + expected)) << trace[1];
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(received[0].body, expected);
    EXPECT_TRUE(request->done());
    EXPECT_FALSE(request->transportError());
    EXPECT_FALSE(request->httpError());
    EXPECT_EQ(request->status(), 200);
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(client.active(), 0u);
}

// Every way a request ends, and whether the server saw it.
TEST(WebClient, ReportsEachOutcome) {
    TestServer good(&testPki().good);
    TestServer wrongHost(&testPki().wrongHost);
    TestServer untrusted(&testPki().untrusted);
    TestServer plain;
    const std::string refusedUrl = "https://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/";

    struct Case {
        const char* name;
        std::string url;
        WebSettings settings;
        bool transportError;
        long status;
        std::string error;  // exact, or a part of libcurl's text when `errorPart`
        bool errorPart;
        std::size_t bodySize;
        TestServer* reached;   // the server that must have seen the request, or none
        std::size_t hits = 1;  // how many requests it saw
    };
    WebSettings smallCap = trustingTestCa();
    smallCap.maxBodyBytes = 1000;
    WebSettings httpAllowed = trustingTestCa();
    httpAllowed.allowHttp = true;
    const std::vector<Case> cases{
        {"404", good.url("https", "/status/404"), trustingTestCa(), false, 404, "HTTP/1.1 404 Not Found",
         false, 10, &good},
        {"500", good.url("https", "/status/500"), trustingTestCa(), false, 500,
         "HTTP/1.1 500 Internal Server Error", false, 10, &good},
        {"connection refused", refusedUrl, trustingTestCa(), true, 0, "Couldn't connect to server", true, 0,
         nullptr},
        {"body at the cap", good.url("https", "/big?size=1000"), smallCap, false, 200, "", false, 1000,
         &good},
        {"body over the cap", good.url("https", "/big?size=1001"), smallCap, true, 200,
         "response body over the limit of 1000 bytes", false, 0, &good},
        {"chunked body over the cap", good.url("https", "/big?size=5000&chunked=1"), smallCap, true, 200,
         "response body over the limit of 1000 bytes", false, 0, &good},
        {"certificate for another host", wrongHost.url("https", "/ok"), trustingTestCa(), true, 0,
         "no alternative certificate subject name matches target host name '127.0.0.1'", true, 0, nullptr},
        {"untrusted certificate", untrusted.url("https", "/ok"), trustingTestCa(), true, 0,
         "SSL certificate problem: unable to get local issuer certificate", true, 0, nullptr},
        {"system store does not know the test CA", good.url("https", "/ok"), WebSettings{}, true, 0,
         "SSL certificate problem", true, 0, nullptr},
        {"plain http refused", plain.url("http", "/ok"), trustingTestCa(), true, 0,
         "refused: plain http is not allowed, only https", false, 0, nullptr},
        {"plain http allowed", plain.url("http", "/ok"), httpAllowed, false, 200, "", false, 2, &plain},
        {"other scheme", "ftp://127.0.0.1/x", httpAllowed, true, 0, "refused: only https URLs are allowed",
         false, 0, nullptr},
        {"not a URL", "no url at all", trustingTestCa(), true, 0, "refused: not a valid URL", false, 0,
         nullptr},
        {"redirect from https to http", good.url("https", "/redirect?to=" + plain.url("http", "/ok")),
         httpAllowed, true, 302, "not supported", true, 0, &good},
        {"redirect within https", good.url("https", "/redirect?to=" + good.url("https", "/ok")),
         trustingTestCa(), false, 200, "", false, 2, &good, 2},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before[] = {good.received().size(), wrongHost.received().size(),
                                      untrusted.received().size(), plain.received().size()};
        CurlWebClient client(c.settings);
        FrameRunner frames;
        auto request = client.get(c.url);
        if (c.error.starts_with("refused:")) {
            EXPECT_TRUE(request->done());  // before any connection
        }
        stepUntil(client, frames, [&] { return request->done(); });

        ASSERT_TRUE(request->done());
        EXPECT_EQ(request->transportError(), c.transportError);
        EXPECT_EQ(request->httpError(), !c.transportError && c.status >= 400);
        EXPECT_EQ(request->status(), c.status);
        if (c.errorPart) {
            EXPECT_NE(request->error().find(c.error), std::string::npos) << request->error();
        } else {
            EXPECT_EQ(request->error(), c.error);
        }
        EXPECT_EQ(request->body().size(), c.bodySize);
        EXPECT_EQ(client.active(), 0u);
        const std::size_t after[] = {good.received().size(), wrongHost.received().size(),
                                     untrusted.received().size(), plain.received().size()};
        TestServer* servers[] = {&good, &wrongHost, &untrusted, &plain};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(after[i] - before[i], servers[i] == c.reached ? c.hits : 0u) << i;
    }
}

TEST(WebClient, ASilentServerEndsTheRequestAtItsTimeoutWhileFramesGoOn) {
    SilentServer silent;
    WebSettings settings = trustingTestCa();
    settings.totalTimeout = std::chrono::milliseconds(300);
    CurlWebClient client(settings);
    FrameRunner frames;
    int lived = 0;
    frames.scheduler().start(countFrames(&lived));
    auto request = client.get(silent.url());

    const int steps = stepUntil(client, frames, [&] { return request->done(); });

    ASSERT_TRUE(request->done());
    EXPECT_TRUE(request->transportError());
    EXPECT_NE(request->error().find("time"), std::string::npos)
        << request->error();  // "timed out" or "SSL connection timeout"
    EXPECT_GT(steps, 1);      // the request spanned frames
    EXPECT_EQ(lived, steps);  // and every one of them ran the other sequences
    EXPECT_EQ(client.active(), 0u);
}

TEST(WebClient, CancellingTheSequenceOrDroppingTheRequestRemovesTheTransfer) {
    SilentServer silent;
    auto client = std::make_unique<CurlWebClient>(trustingTestCa());
    FrameRunner frames;

    // A cancelled sequence holding the last handle takes its transfer with it.
    std::vector<std::string> trace;
    std::weak_ptr<WebRequest> watched;
    SequenceId id = 0;
    {
        auto request = client->get(silent.url());
        watched = request;
        id = frames.scheduler().start(awaitRequest(std::move(request), &frames, &trace));
    }
    stepUntil(
        *client, frames, [] { return false; }, 3);
    ASSERT_EQ(client->active(), 1u);
    frames.scheduler().cancel(id);
    EXPECT_EQ(client->active(), 0u);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(trace, std::vector<std::string>{"sent on frame 0"});

    // So does dropping the handle, and cancel() ends the request at once.
    client->get(silent.url());
    EXPECT_EQ(client->active(), 0u);
    auto cancelled = client->get(silent.url());
    client->step();
    cancelled->cancel();
    EXPECT_EQ(client->active(), 0u);
    EXPECT_TRUE(cancelled->transportError());
    EXPECT_EQ(cancelled->error(), "request cancelled");

    // A client that goes first leaves its requests ended, not dangling.
    auto orphan = client->get(silent.url());
    client->step();
    client.reset();
    EXPECT_TRUE(orphan->done());
    EXPECT_TRUE(orphan->transportError());
    EXPECT_EQ(orphan->error(), "request cancelled");
}

}  // namespace
}  // namespace tavo::platform
