#include "ConfigServer.h"

#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <sys/stat.h>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "ConfigAnswers.h"
#include "HttpSession.h"
#include "QuietThread.h"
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
// TLS handshakes under way on one loop at once. Each holds some 90 KB until it ends (the TLS library's
// buffers and key exchange); clients past this wait with only their socket until a place is free, within
// the same deadline.
constexpr std::size_t MAX_HANDSHAKES = 32;
// Connections of one loop that, once closed, make it give free memory back to the system.
constexpr std::size_t TRIM_AFTER_CLOSED = 256;
// Connections a loop accepts in one go before its other work gets a turn.
constexpr std::size_t ACCEPT_BATCH = 64;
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

// "203.0.113.7:40312" or "[2001:db8::7]:40312" of the address accept() gave.
std::string peerText(const sockaddr_storage& peer, socklen_t length) {
    tcp::endpoint ep;
    if (length == 0 || length > ep.capacity()) return "-";
    std::memcpy(ep.data(), &peer, length);
    try {
        ep.resize(length);
    } catch (const std::exception&) {
        return "-";
    }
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

namespace {

// A file option must name a regular file: opening a FIFO or a device for reading could wait forever.
bool regularFile(const std::string& path, const char* what, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::string("cannot use the ") + what + " " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = std::string("cannot use the ") + what + " " + path + ": not a regular file";
        return false;
    }
    return true;
}

// Session tickets: encrypted with a key of this process's own, made at start and replaced once it is
// ServeSettings::ticketKeyLifetime old; a ticket under the key before is still taken (and renewed), so a
// ticket lives one to two lifetimes and a key stolen from memory opens at most that much of the past.
struct TicketKeys {
    struct Key {
        std::array<unsigned char, 16> name{};
        std::array<unsigned char, 32> aes{};
        std::array<unsigned char, 32> hmac{};
    };
    std::mutex mutex;
    Key current, previous;
    bool hasPrevious = false;
    SteadyClock::time_point made;
    std::chrono::milliseconds lifetime{0};

    static bool fresh(Key& key) {
        return RAND_bytes(key.name.data(), int(key.name.size())) == 1 &&
               RAND_bytes(key.aes.data(), int(key.aes.size())) == 1 &&
               RAND_bytes(key.hmac.data(), int(key.hmac.size())) == 1;
    }
    bool start() {
        made = SteadyClock::now();
        return fresh(current);
    }
    // Under the mutex.
    void rotateIfDue() {
        const auto now = SteadyClock::now();
        if (now - made < lifetime) return;
        Key next;
        if (!fresh(next)) return;  // keeps the key it has
        previous = current;
        hasPrevious = true;
        current = next;
        made = now;
    }
};

int ticketKeysIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool setMacKey(EVP_MAC_CTX* mac, std::array<unsigned char, 32>& key) {
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_KEY, key.data(), key.size()),
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    return EVP_MAC_CTX_set_params(mac, params) == 1;
}

// OpenSSL's ticket key callback: 1 a key was set, 2 a key was set and the ticket is to be renewed, 0 no key
// for this ticket (a full handshake), -1 an error.
int ticketKey(SSL* ssl, unsigned char* name, unsigned char* iv, EVP_CIPHER_CTX* cipher, EVP_MAC_CTX* mac,
              int encrypt) {
    auto* keys = static_cast<TicketKeys*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ticketKeysIndex()));
    if (!keys) return -1;
    std::lock_guard<std::mutex> lock(keys->mutex);
    keys->rotateIfDue();
    if (encrypt) {
        TicketKeys::Key& key = keys->current;
        std::memcpy(name, key.name.data(), key.name.size());
        if (RAND_bytes(iv, EVP_CIPHER_get_iv_length(EVP_aes_256_cbc())) != 1) return -1;
        if (EVP_EncryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr, key.aes.data(), iv) != 1) return -1;
        return setMacKey(mac, key.hmac) ? 1 : -1;
    }
    TicketKeys::Key* key = nullptr;
    int found = 1;
    if (std::memcmp(name, keys->current.name.data(), keys->current.name.size()) == 0) {
        key = &keys->current;
    } else if (keys->hasPrevious &&
               std::memcmp(name, keys->previous.name.data(), keys->previous.name.size()) == 0) {
        key = &keys->previous;
        found = 2;
    }
    if (!key) return 0;
    if (EVP_DecryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr, key->aes.data(), iv) != 1) return -1;
    return setMacKey(mac, key->hmac) ? found : -1;
}

// Whether a TLS extension's list of 16-bit values (supported_groups: a 16-bit length, then the groups;
// key_share: a 16-bit length, then entries of a group, a 16-bit length and the key) names one of `wanted`.
bool namesGroup(const unsigned char* data, std::size_t length, bool keyShares,
                std::initializer_list<int> wanted) {
    if (length < 2) return false;
    std::size_t end = std::min<std::size_t>(length, 2 + (std::size_t(data[0]) << 8 | data[1]));
    for (std::size_t at = 2; at + 2 <= end;) {
        const int group = data[at] << 8 | data[at + 1];
        for (int w : wanted)
            if (group == w) return true;
        if (!keyShares) {
            at += 2;
            continue;
        }
        if (at + 4 > end) return false;
        at += 4 + (std::size_t(data[at + 2]) << 8 | data[at + 3]);
    }
    return false;
}

// A TLS 1.3 client sends a key share for its first group only, and the server takes any share of a group it
// names. A client whose shares are all of slower groups (P-384 first, as some systems' defaults have it)
// but that supports X25519 or P-256 is asked again for one of those (a HelloRetryRequest: one more round
// trip, far cheaper than P-384's key exchange). Only groups the client itself listed are asked for.
int preferFastGroups(SSL* ssl, int*, void*) {
    constexpr int X25519 = 0x001d, P256 = 0x0017;
    const unsigned char* shares = nullptr;
    std::size_t sharesLength = 0;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_key_share, &shares, &sharesLength) != 1)
        return SSL_CLIENT_HELLO_SUCCESS;  // TLS 1.2: the server's order chooses
    if (namesGroup(shares, sharesLength, true, {X25519, P256})) return SSL_CLIENT_HELLO_SUCCESS;
    const unsigned char* groups = nullptr;
    std::size_t groupsLength = 0;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_groups, &groups, &groupsLength) == 1 &&
        namesGroup(groups, groupsLength, false, {X25519, P256}))
        SSL_set1_groups_list(ssl, "X25519:P-256");
    return SSL_CLIENT_HELLO_SUCCESS;
}

}  // namespace

class Connection;

// One event loop: its thread, the connections it holds and the sweep that ends those past their deadline,
// and its TLS handshakes: at most MAX_HANDSHAKES under way, the connections past that waiting their turn.
// Everything here runs on the loop's own thread.
struct Worker {
    std::list<Connection*> connections;
    asio::io_context io{1};
    asio::steady_timer sweep{io};
    std::thread thread;
    std::size_t handshaking = 0;
    std::size_t peakSinceTrim = 0;  // connections at most since memory was last given back
    // The loop's own listening socket on the server's port (SO_REUSEPORT): each loop accepts for itself.
    std::unique_ptr<tcp::acceptor> acceptor;
    asio::steady_timer acceptRetry{io};
    std::atomic<bool> acceptPaused{false};  // at the connection limit, until one closes
    // Last: destroyed first, while the loop and the list above are still there for the connections.
    std::list<std::shared_ptr<Connection>> waitingHandshake;

    // A connection whose first TLS bytes arrived: it shakes hands now, or once a place is free.
    void admit(const std::shared_ptr<Connection>& connection);
    // A handshake ended, one way or another: the next waiting connection, if any, takes its place.
    void handshakeEnded();
};

struct ConfigServer::Impl {
    ServeSettings settings;
    ServeLog log;
    std::unique_ptr<ConfigAnswers> answers;
    std::unique_ptr<asio::ssl::context> tls;
    std::unique_ptr<TicketKeys> ticketKeys;
    std::vector<std::unique_ptr<Worker>> workers;
    std::unique_ptr<tcp::acceptor> acceptor;  // at start only: the probe that the port is free
    std::atomic<std::size_t> open{0};
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> loopsEnded{0};
    std::chrono::milliseconds sweepEvery{250};
    int boundPort = 0;
    bool started = false;
    bool stopped = false;

    Impl(ServeSettings s, LogSink sink, LogFlush flush)
        : settings(std::move(s)), log(std::move(sink), std::move(flush), settings.logQueueLines) {}
    bool setUpTls(std::string& error);
    void awaitConnections(Worker& w);
    void takeConnections(Worker& w);
    void connectionEnded();
    void sweep(Worker& w);
};

// A client connection on one loop. Each read completion goes through the loop's queue, so a client that
// sends many requests at once takes its turn with the others.
//
// Reading and writing take turns: what arrived is answered, the answers go out, then the next read. A
// client that asks faster than it takes its answers is held by the session (HttpSession::held()): its
// connection neither reads nor parses until the answers waiting for it went out, so what it costs is
// bounded by HttpSession::OUTPUT_BOUND and a read buffer, not by how much it sends.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(ConfigServer::Impl& server, Worker& worker, tcp::socket socket, std::string peer)
        : m_server(server),
          m_worker(worker),
          m_socket(std::move(socket)),
          m_session(*server.answers, server.settings, std::move(peer)) {
        m_self = worker.connections.insert(worker.connections.end(), this);
        error_code ec;
        m_socket.non_blocking(true, ec);
        m_deadline = SteadyClock::now() + server.settings.requestTimeout;
    }
    ~Connection() {
        m_worker.connections.erase(m_self);
        m_server.connectionEnded();
    }

    void start() {
        if (m_server.tls) {
            // A TLS server writes several small records in a row (the handshake's, a session ticket, the
            // answer): Nagle's wait for the client's delayed acknowledgement would hold each one back.
            noDelay();
            return awaitHello();
        }
        read();
    }

    // From the sweep: the deadline passed.
    void expire() {
        if (m_closed) return;
        // An idle TLS connection is ended as an answer that closes ends it: with close_notify.
        if (m_tlsReady && !m_lingering && !m_writing && !m_session.inRequest()) return linger();
        if (!m_lingering) m_session.timedOut();
        close();
    }
    SteadyClock::time_point deadline() const { return m_deadline; }

    // From the worker: this connection's turn to shake hands.
    void handshake() {
        m_waiting.reset();
        if (m_closed) return m_worker.handshakeEnded();
        m_tls.emplace(m_socket, *m_server.tls);
        m_tls->async_handshake(asio::ssl::stream_base::server,
                               [self = shared_from_this()](const error_code& ec) {
                                   self->m_worker.handshakeEnded();
                                   if (ec) return self->close();
                                   self->m_tlsReady = true;
                                   self->read();
                               });
    }
    // Where the connection waits for a handshake place.
    void waitsAt(std::list<std::shared_ptr<Connection>>::iterator at) { m_waiting = at; }

  private:
    const ServeSettings& settings() const { return m_server.settings; }

    // TLS: nothing of a TLS session is made before the client's first bytes arrive, and a handshake starts
    // only when its loop has a place for it (Worker::admit), so half-open handshakes hold a bounded amount
    // of memory however many clients open them.
    void awaitHello() {
        m_socket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const error_code& ec) {
            if (ec || self->m_closed) return self->close();
            self->m_worker.admit(self);
        });
    }

    // Plain: reads into the connection's small buffer. Asio tries the read at once and, when nothing is
    // there, waits on the socket's edge-triggered registration, which needs no system call to re-arm (a
    // readiness wait would cost an epoll_ctl per request).
    void read() {
        if (m_closed) return;
        auto done = [self = shared_from_this()](const error_code& ec, std::size_t n) {
            if (ec) return self->close();
            self->received(n);
        };
        if (m_tls) {
            if (m_tlsBuffer.empty()) m_tlsBuffer.resize(TLS_READ_BUFFER);
            m_tls->async_read_some(asio::buffer(m_tlsBuffer), std::move(done));
        } else {
            if (m_in.empty()) m_in.resize(PLAIN_READ_BUFFER);
            m_socket.async_read_some(asio::buffer(m_in), std::move(done));
        }
    }

    void received(std::size_t n) {
        const std::string_view bytes(m_tls ? m_tlsBuffer.data() : m_in.data(), n);
        const bool before = m_session.inRequest();
        m_session.received(bytes, m_out);
        if (!before && m_session.inRequest() && m_out.empty())
            m_deadline = SteadyClock::now() + settings().requestTimeout;  // a request began
        pump();
    }

    // Sends what is waiting, lets the session go on with what it held back, and reads again once
    // everything went out; or ends the connection when the session says so.
    void pump() {
        while (!m_closed) {
            if (!m_out.empty()) {
                if (!m_tls && !writeNow()) return close();
                if (!m_out.empty()) return writeLater();
                m_sent = true;
                continue;
            }
            if (m_session.held()) {
                m_session.resume(m_out);
                continue;
            }
            if (m_session.closing())
                return m_tls || m_session.lingerWanted() || inputWaiting() ? linger() : close();
            if (m_sent) {
                m_sent = false;
                // A connection that stays for a further request sends its small answers at once, whatever
                // is still unacknowledged (one that ends after its first answer never needs it).
                noDelay();
                m_deadline = SteadyClock::now() + (m_session.inRequest() ? settings().requestTimeout
                                                                         : settings().keepAliveTimeout);
            }
            return read();
        }
    }

    void noDelay() {
        if (m_noDelay) return;
        error_code ec;
        m_socket.set_option(tcp::no_delay(true), ec);
        m_noDelay = true;
    }

    // Bytes from the client that the server has not read yet (a close would answer them with a reset).
    bool inputWaiting() {
        char c;
        return ::recv(m_socket.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    // The pieces waiting, as buffers for one gathering write.
    void gather() {
        std::array<std::string_view, MAX_GATHER> views;
        const std::size_t n = m_out.pieces(views.data(), views.size());
        m_gather.clear();
        for (std::size_t i = 0; i < n; ++i) m_gather.emplace_back(views[i].data(), views[i].size());
    }

    // Plain: what the socket takes at once is written at once; false on an error.
    bool writeNow() {
        while (!m_out.empty()) {
            gather();
            error_code ec;
            const std::size_t w = m_socket.write_some(m_gather, ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) return true;
            if (ec) return false;
            m_out.consume(w);
        }
        return true;
    }

    void writeLater() {
        noDelay();  // the rest of an answer goes out as the client takes it, its last piece without a wait
        m_writing = true;
        m_deadline = SteadyClock::now() + settings().writeTimeout;
        gather();
        auto done = [self = shared_from_this()](const error_code& e, std::size_t n) {
            self->m_writing = false;
            if (e) return self->close();
            self->m_out.consume(n);
            self->m_sent = true;
            self->pump();
        };
        if (m_tls)
            asio::async_write(*m_tls, m_gather, std::move(done));
        else
            asio::async_write(m_socket, m_gather, std::move(done));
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
        if (m_in.empty()) m_in.resize(PLAIN_READ_BUFFER);
        m_socket.async_read_some(asio::buffer(m_in),
                                 [self = shared_from_this()](const error_code& ec, std::size_t n) {
                                     if (ec || n == 0) return self->close();
                                     self->drain();
                                 });
    }

    void close() {
        if (m_closed) return;
        m_closed = true;
        const auto keep = shared_from_this();  // the handshake queue may hold the last reference
        error_code ec;
        m_socket.close(ec);
        if (m_waiting) {
            const auto at = *m_waiting;
            m_waiting.reset();
            m_worker.waitingHandshake.erase(at);
        }
    }

    static constexpr std::size_t MAX_GATHER = 16;

    ConfigServer::Impl& m_server;
    Worker& m_worker;
    tcp::socket m_socket;
    std::optional<asio::ssl::stream<tcp::socket&>> m_tls;
    std::vector<char> m_tlsBuffer;
    std::vector<char> m_in;  // plain reads, and the drain of a closing connection
    HttpSession m_session;
    Outgoing m_out;
    std::vector<asio::const_buffer> m_gather;
    std::list<Connection*>::iterator m_self;
    std::optional<std::list<std::shared_ptr<Connection>>::iterator> m_waiting;
    SteadyClock::time_point m_deadline;
    bool m_tlsReady = false;  // the handshake is done
    bool m_lingering = false;
    bool m_writing = false;
    bool m_sent = false;  // answers went out since the last read
    bool m_noDelay = false;
    bool m_closed = false;
};

void Worker::admit(const std::shared_ptr<Connection>& connection) {
    if (handshaking < MAX_HANDSHAKES) {
        ++handshaking;
        return connection->handshake();
    }
    connection->waitsAt(waitingHandshake.insert(waitingHandshake.end(), connection));
}

void Worker::handshakeEnded() {
    --handshaking;
    if (waitingHandshake.empty()) return;
    const std::shared_ptr<Connection> next = std::move(waitingHandshake.front());
    waitingHandshake.pop_front();
    ++handshaking;
    next->handshake();
}

// Every loop accepts on a listening socket of its own (SO_REUSEPORT: the kernel spreads new connections
// over them and wakes only the loop whose socket has one), each connection stays on the loop that took
// it, and one readiness event takes every connection that is pending (in batches, so the loop's other
// connections get their turn between).
void ConfigServer::Impl::awaitConnections(Worker& w) {
    if (stopping) return;
    w.acceptor->async_wait(tcp::acceptor::wait_read, [this, &w](const error_code& ec) {
        if (!ec) takeConnections(w);
    });
}

void ConfigServer::Impl::takeConnections(Worker& w) {
    for (std::size_t taken = 0; taken < ACCEPT_BATCH; ++taken) {
        if (stopping) return;
        if (open.load() >= settings.maxConnections) {
            w.acceptPaused = true;
            // A connection may have ended meanwhile: whoever takes the flag back goes on accepting.
            if (open.load() >= settings.maxConnections || !w.acceptPaused.exchange(false)) return;
        }
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const int fd = ::accept4(w.acceptor->native_handle(), reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return awaitConnections(w);
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: try again shortly.
            w.acceptRetry.expires_after(std::chrono::milliseconds(50));
            w.acceptRetry.async_wait([this, &w](const error_code& e) {
                if (!e) takeConnections(w);
            });
            return;
        }
        ++open;
        tcp::socket socket(w.io);
        error_code ec;
        socket.assign(w.acceptor->local_endpoint(ec).protocol(), fd, ec);
        if (ec) {
            ::close(fd);
            --open;
            continue;
        }
        std::make_shared<Connection>(*this, w, std::move(socket), peerText(peer, peerLength))->start();
    }
    asio::post(w.io, [this, &w] { takeConnections(w); });
}

void ConfigServer::Impl::connectionEnded() {
    --open;
    if (stopping) return;
    for (auto& worker : workers) {
        Worker& w = *worker;
        if (!w.acceptPaused.load()) continue;
        asio::post(w.io, [this, &w] {
            if (w.acceptPaused.exchange(false)) takeConnections(w);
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
        // Once many connections have gone (a burst, a flood of half-open handshakes), the memory they held
        // goes back to the system instead of staying with the allocator.
        w.peakSinceTrim = std::max(w.peakSinceTrim, w.connections.size());
        if (w.peakSinceTrim >= w.connections.size() + TRIM_AFTER_CLOSED) {
            ::malloc_trim(0);
            w.peakSinceTrim = w.connections.size();
        }
        sweep(w);
    });
}

// TLS 1.2 and 1.3 with Mozilla's "intermediate" choices: TLS 1.2 only with forward-secret key exchange
// (ECDHE) and AEAD ciphers (AES-GCM, ChaCha20-Poly1305), no CBC and no SHA-1 suites; TLS 1.3's three
// suites; the key exchange groups X25519, then P-256, then P-384, whatever the machine's OpenSSL
// configuration prefers. (The profile's DHE suites are left out: they need finite-field parameters, and
// every client that has them has ECDHE.) Sessions resume with tickets (TicketKeys above); no session is
// kept in the server's memory. The TLS library's buffers of an idle connection are given back.
bool ConfigServer::Impl::setUpTls(std::string& error) {
    const ServeSettings& s = settings;
    if (!regularFile(s.tlsCert, "certificate", error) || !regularFile(s.tlsKey, "key", error)) return false;
    tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    SSL_CTX* ctx = tls->native_handle();
    static constexpr const char* TLS12_CIPHERS =
        "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
        "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
    static constexpr const char* TLS13_SUITES =
        "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
    ticketKeys = std::make_unique<TicketKeys>();
    ticketKeys->lifetime = s.ticketKeyLifetime;
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(ctx, TLS12_CIPHERS) != 1 ||
        SSL_CTX_set_ciphersuites(ctx, TLS13_SUITES) != 1 ||
        SSL_CTX_set1_groups_list(ctx, "X25519:P-256:P-384") != 1 || !ticketKeys->start() ||
        SSL_CTX_set_ex_data(ctx, ticketKeysIndex(), ticketKeys.get()) != 1 ||
        SSL_CTX_set_tlsext_ticket_key_evp_cb(ctx, ticketKey) != 1) {
        error = "cannot set up TLS: " + opensslError();
        return false;
    }
    // The server's order chooses the group (TLS 1.2's curve, a retried TLS 1.3 share) and the cipher, with
    // ChaCha20 first for a client that puts it first (a phone without AES instructions).
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION |
                                 SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_PRIORITIZE_CHACHA);
    SSL_CTX_set_client_hello_cb(ctx, preferFastGroups, nullptr);
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_timeout(
        ctx, static_cast<long>(std::max<std::int64_t>(
                 1, std::chrono::duration_cast<std::chrono::seconds>(2 * s.ticketKeyLifetime).count())));
    SSL_CTX_set_num_tickets(ctx, 1);
    if (SSL_CTX_use_certificate_chain_file(ctx, s.tlsCert.c_str()) != 1) {
        error = "cannot use the certificate " + s.tlsCert + ": " + opensslError();
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, s.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
        error = "cannot use the key " + s.tlsKey + ": " + opensslError();
        return false;
    }
    return true;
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
    if (!s.tlsCert.empty() && !d.setUpTls(error)) return false;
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
    // The port must be free: a probe without port sharing binds it first (a second server fails here),
    // then every loop binds a listening socket of its own to it with SO_REUSEPORT, and the kernel spreads
    // new connections over them.
    d.acceptor = std::make_unique<tcp::acceptor>(first.io);
    d.acceptor->open(endpoint.protocol(), ec);
    if (ec) return fail(ec.message());
    d.acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    d.acceptor->bind(endpoint, ec);  // the probe: fails while anyone listens on the port
    if (ec) return fail(ec.message());
    tcp::endpoint at = endpoint;
    at.port(d.acceptor->local_endpoint(ec).port());  // the free port picked for port 0
    d.acceptor.reset();
    for (auto& w : d.workers) {
        w->acceptor = std::make_unique<tcp::acceptor>(w->io);
        tcp::acceptor& a = *w->acceptor;
        a.open(endpoint.protocol(), ec);
        if (ec) return fail(ec.message());
        a.set_option(tcp::acceptor::reuse_address(true), ec);
        const int one = 1;
        if (::setsockopt(a.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
            return fail(std::strerror(errno));
        a.bind(at, ec);
        if (ec) return fail(ec.message());
        a.listen(4096, ec);
        if (ec) return fail(ec.message());
        a.native_non_blocking(true, ec);
        if (ec) return fail(ec.message());
        at.port(a.local_endpoint(ec).port());
    }
    d.boundPort = at.port();

    const auto shortest = std::min({s.requestTimeout, s.keepAliveTimeout, s.writeTimeout});
    d.sweepEvery = std::clamp(shortest / 8, std::chrono::milliseconds(5), std::chrono::milliseconds(250));

    for (auto& w : d.workers) {
        Worker* worker = w.get();
        d.awaitConnections(*worker);
        d.sweep(*worker);
        worker->thread = startQuietThread([&d, worker] {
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
