#include "ConfigServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <thread>
#include <vector>

#include "ConfigAnswers.h"
#include "HttpSession.h"
#include "ServeLog.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using SteadyClock = std::chrono::steady_clock;

namespace ringroll {
namespace {

// What a plain connection holds while it waits: a request of the SDK fits in one read.
constexpr std::size_t PLAIN_READ_BUFFER = 2 * 1024;
constexpr std::size_t TLS_READ_BUFFER = 4 * 1024;
// How long a closing connection drains what the client still sends, so that its last answer is not lost
// to a reset.
constexpr std::chrono::milliseconds LINGER{2'000};

std::string opensslError() {
    const unsigned long code = ERR_get_error();
    if (code == 0) return "unknown TLS error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

std::string peerText(const tcp::socket& socket) {
    error_code ec;
    const tcp::endpoint ep = socket.remote_endpoint(ec);
    if (ec) return "-";
    const auto addr = ep.address();
    std::string host;
    if (addr.is_v6() && addr.to_v6().is_v4_mapped())
        host = asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6()).to_string();
    else if (addr.is_v6())
        host = "[" + addr.to_string() + "]";
    else
        host = addr.to_string();
    return host + ":" + std::to_string(ep.port());
}

}  // namespace

class Connection;

// One event loop: its thread, the connections it holds and the sweep that ends those past their deadline.
// Everything here runs on the loop's own thread.
struct Worker {
    std::list<Connection*> connections;
    asio::io_context io{1};
    asio::steady_timer sweep{io};
    std::thread thread;
};

struct ConfigServer::Impl {
    ServeSettings settings;
    ServeLog log;
    std::unique_ptr<ConfigAnswers> answers;
    std::unique_ptr<asio::ssl::context> tls;
    std::vector<std::unique_ptr<Worker>> workers;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::size_t nextWorker = 0;
    std::atomic<std::size_t> open{0};
    std::atomic<bool> acceptPaused{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> loopsEnded{0};
    std::unique_ptr<asio::steady_timer> acceptRetry;
    std::chrono::milliseconds sweepEvery{250};
    int boundPort = 0;
    bool started = false;
    bool stopped = false;

    Impl(ServeSettings s, LogSink sink, LogFlush flush)
        : settings(std::move(s)), log(std::move(sink), std::move(flush), settings.logQueueLines) {}

    void accept();
    void connectionEnded();
    void sweep(Worker& w);
};

// A client connection on one loop. Each read completion goes through the loop's queue, so a client that
// sends many requests at once takes its turn with the others.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(ConfigServer::Impl& server, Worker& worker, tcp::socket socket)
        : m_server(server),
          m_worker(worker),
          m_socket(std::move(socket)),
          m_session(*server.answers, server.settings, peerText(m_socket)) {
        m_self = worker.connections.insert(worker.connections.end(), this);
        error_code ec;
        m_socket.set_option(tcp::no_delay(true), ec);
        m_socket.non_blocking(true, ec);
        if (server.tls) m_tls.emplace(m_socket, *server.tls);
        m_deadline = SteadyClock::now() + server.settings.requestTimeout;
    }
    ~Connection() {
        m_worker.connections.erase(m_self);
        m_server.connectionEnded();
    }

    void start() {
        if (m_tls) {
            m_tls->async_handshake(asio::ssl::stream_base::server,
                                   [self = shared_from_this()](const error_code& ec) {
                                       if (ec) return self->close();
                                       self->m_tlsReady = true;
                                       self->tlsRead();
                                   });
        } else {
            plainRead();
        }
    }

    // From the sweep: the deadline passed.
    void expire() {
        if (m_closed) return;
        // An idle TLS connection is ended as an answer that closes ends it: with close_notify.
        if (m_tlsReady && !m_lingering && !m_session.inRequest()) return linger();
        if (!m_lingering) m_session.timedOut();
        close();
    }
    SteadyClock::time_point deadline() const { return m_deadline; }

  private:
    const ServeSettings& settings() const { return m_server.settings; }

    // Plain: reads into the connection's small buffer. Asio tries the read at once and, when nothing is
    // there, waits on the socket's edge-triggered registration, which needs no system call to re-arm (a
    // readiness wait would cost an epoll_ctl per request).
    void plainRead() {
        m_socket.async_read_some(asio::buffer(m_in),
                                 [self = shared_from_this()](const error_code& ec, std::size_t n) {
                                     if (ec) return self->close();
                                     self->plainReceived(n);
                                 });
    }

    // Answers what arrived; what the socket takes at once is written at once.
    void plainReceived(std::size_t n) {
        if (!take(std::string_view(m_in.data(), n))) return;
        if (m_out.empty()) return plainRead();
        error_code ec;
        std::size_t sent = 0;
        while (sent < m_out.size()) {
            const std::size_t w =
                m_socket.write_some(asio::buffer(m_out.data() + sent, m_out.size() - sent), ec);
            if (ec) break;
            sent += w;
        }
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return close();
        if (sent < m_out.size()) {
            m_out.erase(0, sent);
            m_deadline = SteadyClock::now() + settings().writeTimeout;
            asio::async_write(m_socket, asio::buffer(m_out),
                              [self = shared_from_this()](const error_code& e, std::size_t) {
                                  if (e) return self->close();
                                  if (self->answered()) self->plainRead();
                              });
            return;
        }
        if (answered()) plainRead();
    }

    void tlsRead() {
        if (m_closed) return;
        if (m_tlsBuffer.empty()) m_tlsBuffer.resize(TLS_READ_BUFFER);
        m_tls->async_read_some(asio::buffer(m_tlsBuffer),
                               [self = shared_from_this()](const error_code& ec, std::size_t n) {
                                   if (ec) return self->close();
                                   if (!self->take(std::string_view(self->m_tlsBuffer.data(), n))) return;
                                   if (self->m_out.empty()) return self->tlsRead();
                                   self->m_deadline = SteadyClock::now() + self->settings().writeTimeout;
                                   asio::async_write(*self->m_tls, asio::buffer(self->m_out),
                                                     [self](const error_code& e, std::size_t) {
                                                         if (e) return self->close();
                                                         if (self->answered()) self->tlsRead();
                                                     });
                               });
    }

    // Hands received bytes to the session; false when the connection ends here.
    bool take(std::string_view bytes) {
        const bool before = m_session.inRequest();
        m_session.received(bytes, m_out);
        if (!before && m_session.inRequest() && m_out.empty())
            m_deadline = SteadyClock::now() + settings().requestTimeout;  // a request began
        if (m_out.empty() && m_session.closing()) {
            close();
            return false;
        }
        return true;
    }

    // The answers in m_out went out; false when the connection ends (or lingers) here.
    bool answered() {
        m_out.clear();
        if (m_session.closing()) {
            linger();
            return false;
        }
        m_deadline = SteadyClock::now() +
                     (m_session.inRequest() ? settings().requestTimeout : settings().keepAliveTimeout);
        return true;
    }

    // Stops sending and drains what the client still sends, until it closes or LINGER passes. Over TLS
    // the session is ended first: close_notify goes out (without it a strict client takes the end of
    // the stream for a cut answer), then the shutdown waits for the client's own close_notify or its
    // end of the stream, reading past what it still sends.
    void linger() {
        m_lingering = true;
        m_deadline = SteadyClock::now() + std::min(LINGER, settings().requestTimeout);
        if (m_tls) {
            m_tls->async_shutdown([self = shared_from_this()](const error_code&) { self->close(); });
            return;
        }
        error_code ec;
        m_socket.shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return close();
        drain();
    }
    void drain() {
        m_socket.async_read_some(asio::buffer(m_in),
                                 [self = shared_from_this()](const error_code& ec, std::size_t n) {
                                     if (ec || n == 0) return self->close();
                                     self->drain();
                                 });
    }

    void close() {
        if (m_closed) return;
        m_closed = true;
        error_code ec;
        m_socket.close(ec);
    }

    ConfigServer::Impl& m_server;
    Worker& m_worker;
    tcp::socket m_socket;
    std::optional<asio::ssl::stream<tcp::socket&>> m_tls;
    std::vector<char> m_tlsBuffer;
    std::array<char, PLAIN_READ_BUFFER> m_in{};
    HttpSession m_session;
    std::string m_out;
    std::list<Connection*>::iterator m_self;
    SteadyClock::time_point m_deadline;
    bool m_tlsReady = false;  // the handshake is done
    bool m_lingering = false;
    bool m_closed = false;
};

void ConfigServer::Impl::accept() {
    if (stopping) return;
    if (open.load() >= settings.maxConnections) {
        acceptPaused = true;
        // A connection may have ended meanwhile: whoever takes the flag back resumes accepting.
        if (open.load() >= settings.maxConnections || !acceptPaused.exchange(false)) return;
    }
    Worker& target = *workers[nextWorker];
    nextWorker = (nextWorker + 1) % workers.size();
    ++open;
    acceptor->async_accept(target.io, [this, &target](const error_code& ec, tcp::socket socket) {
        if (ec) {
            --open;
            if (ec == asio::error::operation_aborted || stopping) return;
            // Out of descriptors, or a connection reset before it was taken: try again shortly.
            acceptRetry->expires_after(std::chrono::milliseconds(50));
            acceptRetry->async_wait([this](const error_code& e) {
                if (!e) accept();
            });
            return;
        }
        asio::post(target.io, [this, &target, s = std::move(socket)]() mutable {
            std::make_shared<Connection>(*this, target, std::move(s))->start();
        });
        accept();
    });
}

void ConfigServer::Impl::connectionEnded() {
    --open;
    if (acceptPaused.load() && !stopping && acceptor) {
        asio::post(acceptor->get_executor(), [this] {
            if (acceptPaused.exchange(false)) accept();
        });
    }
}

void ConfigServer::Impl::sweep(Worker& w) {
    w.sweep.expires_after(sweepEvery);
    w.sweep.async_wait([this, &w](const error_code& ec) {
        if (ec) return;
        const auto now = SteadyClock::now();
        for (auto it = w.connections.begin(); it != w.connections.end();) {
            Connection* c = *it++;
            if (c->deadline() <= now) c->expire();
        }
        sweep(w);
    });
}

ConfigServer::ConfigServer(ServeSettings settings, LogSink log, LogFlush flush)
    : m_impl(std::make_unique<Impl>(std::move(settings), std::move(log), std::move(flush))) {}

ConfigServer::~ConfigServer() {
    stop();
}

bool ConfigServer::start(std::string& error) {
    Impl& d = *m_impl;
    if (d.started) {
        error = "the server was started already";
        return false;
    }
    const ServeSettings& s = d.settings;
    std::error_code fec;
    if (!std::filesystem::is_directory(s.root, fec)) {
        error = "the root " + s.root.string() + " is not a folder";
        return false;
    }
    if (s.tlsCert.empty() != s.tlsKey.empty()) {
        error = "a TLS certificate and its key go together: give both or neither";
        return false;
    }
    if (!TrustedProxies::parse(s.trustedProxies, error)) return false;
    if (s.threads == 0 || s.keepAliveMaxRequests == 0 || s.maxConnections == 0) {
        error = "threads, keep-alive requests and connections must be at least 1";
        return false;
    }
    if (!s.tlsCert.empty()) {
        d.tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        SSL_CTX* ctx = d.tls->native_handle();
        if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
            error = "cannot set up TLS: " + opensslError();
            return false;
        }
        if (SSL_CTX_use_certificate_chain_file(ctx, s.tlsCert.c_str()) != 1) {
            error = "cannot use the certificate " + s.tlsCert + ": " + opensslError();
            return false;
        }
        if (SSL_CTX_use_PrivateKey_file(ctx, s.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx) != 1) {
            error = "cannot use the key " + s.tlsKey + ": " + opensslError();
            return false;
        }
    }
    std::array<unsigned char, 16> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        error = "no random bytes for the device id salt";
        return false;
    }
    d.answers = std::make_unique<ConfigAnswers>(s, s.root, d.log, salt);

    for (std::size_t i = 0; i < s.threads; ++i) d.workers.push_back(std::make_unique<Worker>());
    Worker& first = *d.workers.front();
    const auto fail = [&](const std::string& why) {
        error = "cannot listen on " + s.bind + ":" + std::to_string(s.port) + (why.empty() ? "" : ": " + why);
        d.acceptor.reset();
        d.workers.clear();
        return false;
    };
    error_code ec;
    tcp::resolver resolver(first.io);
    const auto found = resolver.resolve(s.bind, std::to_string(s.port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) return fail(ec ? ec.message() : "no such address");
    const tcp::endpoint endpoint = found.begin()->endpoint();
    d.acceptor = std::make_unique<tcp::acceptor>(first.io);
    // Address reuse for quick restarts, but never port sharing: a second server on the port must fail.
    d.acceptor->open(endpoint.protocol(), ec);
    if (ec) return fail(ec.message());
    d.acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    d.acceptor->bind(endpoint, ec);
    if (ec) return fail(ec.message());
    d.acceptor->listen(4096, ec);
    if (ec) return fail(ec.message());
    d.boundPort = d.acceptor->local_endpoint(ec).port();
    d.acceptRetry = std::make_unique<asio::steady_timer>(first.io);

    const auto shortest = std::min({s.requestTimeout, s.keepAliveTimeout, s.writeTimeout});
    d.sweepEvery = std::clamp(shortest / 8, std::chrono::milliseconds(5), std::chrono::milliseconds(250));

    d.accept();
    for (auto& w : d.workers) {
        Worker* worker = w.get();
        d.sweep(*worker);
        worker->thread = std::thread([&d, worker] {
            // A client gone mid-answer gives an error, not SIGPIPE (sends use MSG_NOSIGNAL as well).
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            for (;;) {
                try {
                    worker->io.run();
                    break;
                } catch (const std::exception& e) {
                    d.answers->log(std::string("error: ") + e.what());
                }
            }
            ++d.loopsEnded;
        });
    }
    d.started = true;
    return true;
}

void ConfigServer::stop() {
    Impl& d = *m_impl;
    if (!d.started || d.stopped) return;
    d.stopped = true;
    d.stopping = true;
    for (auto& w : d.workers) w->io.stop();
    for (auto& w : d.workers)
        if (w->thread.joinable()) w->thread.join();
    // The loops have ended: closing the listener and destroying each loop (and the connections its
    // pending handlers hold) happens on this thread alone.
    d.acceptRetry.reset();
    d.acceptor.reset();
    d.workers.clear();
    d.log.stop(std::chrono::milliseconds(500));
}

bool ConfigServer::flushLog(std::chrono::milliseconds bound) {
    return m_impl->log.drain(bound);
}

std::uint64_t ConfigServer::droppedLogLines() const {
    return m_impl->log.dropped();
}

bool ConfigServer::running() const {
    return m_impl->started && !m_impl->stopped && m_impl->loopsEnded.load() == 0;
}

int ConfigServer::port() const {
    return m_impl->boundPort;
}

std::string ConfigServer::baseUrl() const {
    const std::string& host = m_impl->settings.bind;
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(m_impl->tls ? "https://" : "http://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(m_impl->boundPort);
}

}  // namespace ringroll
