#include "ConfigServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ConfigLint.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace ringroll {
namespace {

constexpr std::string_view GB_PATH = "/appserver/index.php/GetGBConfig";
constexpr std::string_view AD_PATH = "/appserver/index.php/GetADConfig";
constexpr std::size_t MAX_NAME = 128;
constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;
constexpr std::size_t LOG_VALUE_MAX = 64;
constexpr std::size_t LOG_PATH_MAX = 200;
constexpr std::size_t READ_BUFFER = 16 * 1024;

// ---- small text helpers -------------------------------------------------------------------------------

bool nameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// A folder name the server accepts from a client: [A-Za-z0-9._-], 1 to 128 characters, no leading ".".
bool validName(std::string_view v) {
    if (v.empty() || v.size() > MAX_NAME || v.front() == '.') return false;
    return std::all_of(v.begin(), v.end(), [](char c) { return nameChar(static_cast<unsigned char>(c)); });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding: "+" is a space, "%XX" a byte; a "%" without two hex digits makes the whole form malformed.
std::optional<std::string> formDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

using FormFields = std::vector<std::pair<std::string, std::string>>;

std::optional<FormFields> parseForm(std::string_view body) {
    FormFields fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        auto key = formDecode(pair.substr(0, eq));
        auto value = formDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!key || !value) return std::nullopt;
        fields.emplace_back(std::move(*key), std::move(*value));
    }
    return fields;
}

// The values of `key` in the form.
std::vector<const std::string*> fieldValues(const FormFields& form, std::string_view key) {
    std::vector<const std::string*> values;
    for (const auto& [k, v] : form)
        if (k == key) values.push_back(&v);
    return values;
}

void appendEscaped(std::string& out, std::string_view v, std::size_t max, bool keepSpace) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (std::size_t i = 0; i < v.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(v[i]);
        const bool plain = (c > 0x20 || (keepSpace && c == 0x20)) && c < 0x7f && c != '"' && c != '\\';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        }
    }
    if (v.size() > max) out += "...";
}

std::string quotedForLog(const std::string* v) {
    if (!v) return "-";
    std::string out = "\"";
    appendEscaped(out, *v, LOG_VALUE_MAX, true);
    out += '"';
    return out;
}

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buf;
}

std::string peerText(const std::string& addr, int port) {
    if (addr.empty()) return "-";
    const bool v6 = addr.find(':') != std::string::npos;
    return (v6 ? "[" + addr + "]" : addr) + ":" + std::to_string(port);
}

std::string opensslError() {
    const unsigned long code = ERR_get_error();
    if (code == 0) return "unknown TLS error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// ---- the connection stream ----------------------------------------------------------------------------

// A client connection, plain or TLS, over a non-blocking socket. Reads of a request must finish by the
// request's deadline and stay under its byte limit; answers are collected and sent in one go, before the
// next read (so "100 Continue" goes out before the body is read) or at the end of the request. Every wait
// also watches the server's stop signal.
class ServerStream final : public httplib::Stream {
  public:
    ServerStream(int fd, SSL* ssl, int stopFd, std::chrono::milliseconds writeTimeout)
        : m_fd(fd), m_ssl(ssl), m_stopFd(stopFd), m_writeTimeout(writeTimeout) {}

    void beginRequest(SteadyClock::time_point deadline, std::size_t maxBytes) {
        m_readDeadline = deadline;
        m_readLimit = maxBytes;
        m_bytesRead = 0;
        m_timedOut = m_overLimit = false;
    }

    // Waits until the next request begins to arrive; false when the deadline passed or the server stops.
    bool awaitRequest(SteadyClock::time_point deadline) {
        if (m_inPos < m_in.size() || (m_ssl && SSL_pending(m_ssl) > 0)) return true;
        return waitFor(POLLIN, deadline);
    }

    // The TLS handshake, by `deadline`.
    bool handshake(SteadyClock::time_point deadline) {
        for (;;) {
            const int r = SSL_accept(m_ssl);
            if (r == 1) return true;
            const int e = SSL_get_error(m_ssl, r);
            if (e == SSL_ERROR_WANT_READ) {
                if (!waitFor(POLLIN, deadline)) return false;
            } else if (e == SSL_ERROR_WANT_WRITE) {
                if (!waitFor(POLLOUT, deadline)) return false;
            } else {
                ERR_clear_error();
                return false;
            }
        }
    }

    bool is_readable() const override {
        return m_inPos < m_in.size() || (m_ssl && SSL_pending(m_ssl) > 0) || pollNow(POLLIN);
    }
    bool is_writable() const override { return !m_broken && pollNow(POLLOUT); }

    // cpp-httplib reads request lines a byte at a time: reads are served from a buffer of what arrived.
    ssize_t read(char* ptr, size_t size) override {
        if (!flush()) return -1;
        if (m_bytesRead >= m_readLimit) {
            m_overLimit = true;
            return -1;
        }
        size = std::min(size, m_readLimit - m_bytesRead);
        if (m_inPos == m_in.size()) {
            const ssize_t n = fill();
            if (n <= 0) return n;
        }
        const std::size_t n = std::min(size, m_in.size() - m_inPos);
        std::memcpy(ptr, m_in.data() + m_inPos, n);
        m_inPos += n;
        m_bytesRead += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (m_broken || m_timedOut || m_overLimit) return -1;
        m_out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    // Sends what the answer has collected; false when the client did not take it in time.
    bool flush() {
        if (m_out.empty()) return true;
        if (m_broken) return false;
        const auto deadline = SteadyClock::now() + m_writeTimeout;
        std::size_t sent = 0;
        while (sent < m_out.size()) {
            const std::size_t chunk = std::min(m_out.size() - sent, static_cast<std::size_t>(INT_MAX));
            short want = POLLOUT;
            if (m_ssl) {
                const int n = SSL_write(m_ssl, m_out.data() + sent, static_cast<int>(chunk));
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                    continue;
                }
                const int e = SSL_get_error(m_ssl, n);
                if (e == SSL_ERROR_WANT_READ)
                    want = POLLIN;
                else if (e != SSL_ERROR_WANT_WRITE)
                    return fail() >= 0;
            } else {
                const ssize_t n = ::send(m_fd, m_out.data() + sent, chunk, MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail() >= 0;
            }
            if (!waitFor(want, deadline)) {
                m_broken = true;
                return false;
            }
        }
        m_out.clear();
        return true;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    socket_t socket() const override { return m_fd; }

    bool timedOut() const { return m_timedOut; }
    bool overLimit() const { return m_overLimit; }
    bool broken() const { return m_broken; }
    bool stopped() const { return m_stopped; }
    std::size_t bytesRead() const { return m_bytesRead; }

  private:
    // Reads what has arrived into the empty buffer, waiting for it until the request's deadline.
    ssize_t fill() {
        m_in.resize(READ_BUFFER);
        m_inPos = 0;
        for (;;) {
            short want = POLLIN;
            if (m_ssl) {
                const int n = SSL_read(m_ssl, m_in.data(), static_cast<int>(m_in.size()));
                if (n > 0) return filled(n);
                const int e = SSL_get_error(m_ssl, n);
                if (e == SSL_ERROR_ZERO_RETURN) return filled(0);
                if (e == SSL_ERROR_WANT_WRITE)
                    want = POLLOUT;
                else if (e != SSL_ERROR_WANT_READ)
                    return filled(fail());
            } else {
                const ssize_t n = ::recv(m_fd, m_in.data(), m_in.size(), 0);
                if (n >= 0) return filled(n);
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return filled(fail());
            }
            if (!waitFor(want, m_readDeadline)) return filled(-1);
        }
    }
    ssize_t filled(ssize_t n) {
        m_in.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return n;
    }
    ssize_t fail() {
        m_broken = true;
        ERR_clear_error();
        return -1;
    }

    bool pollNow(short events) const {
        pollfd p{m_fd, events, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & events);
    }

    bool waitFor(short events, SteadyClock::time_point deadline) {
        for (;;) {
            if (m_stopped) return false;
            const auto now = SteadyClock::now();
            if (now >= deadline) {
                m_timedOut = true;
                return false;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            pollfd fds[2] = {{m_fd, events, 0}, {m_stopFd, POLLIN, 0}};
            const int r = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
            if (r < 0) {
                if (errno == EINTR) continue;
                m_broken = true;
                return false;
            }
            if (fds[1].revents != 0) {
                m_stopped = true;
                return false;
            }
            if (r > 0) return true;  // readable, writable, or an error the next call reports
        }
    }

    void address(bool remote, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        auto* sa = reinterpret_cast<sockaddr*>(&addr);
        if ((remote ? ::getpeername(m_fd, sa, &len) : ::getsockname(m_fd, sa, &len)) != 0) return;
        char buf[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
            ::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
            port = ntohs(in->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
            ::inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
            port = ntohs(in6->sin6_port);
        }
        ip = buf;
    }

    int m_fd;
    SSL* m_ssl;
    int m_stopFd;
    std::chrono::milliseconds m_writeTimeout;
    SteadyClock::time_point m_readDeadline{};
    std::size_t m_readLimit = 0;
    std::size_t m_bytesRead = 0;
    bool m_timedOut = false;
    bool m_overLimit = false;
    bool m_broken = false;
    bool m_stopped = false;
    std::string m_in;  // received, not yet read: m_in[m_inPos..]
    std::size_t m_inPos = 0;
    std::string m_out;
};

// What the handlers of a request tell the connection loop; the loop and the handlers run on one thread.
struct ConnectionState {
    ServerStream* stream = nullptr;
    bool mustClose = false;  // a body was left unread
    bool logged = false;
};
thread_local ConnectionState* tConnection = nullptr;

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

}  // namespace

// ---- the server ---------------------------------------------------------------------------------------

class HttpServer;

struct ConfigServer::Impl {
    enum class Found { Yes, Missing, Refused, TooLarge, Error };
    struct Lookup {
        Found found = Found::Missing;
        std::string body;
    };
    struct CacheEntry {
        FileIdentity identity;
        std::string body;
    };

    ServeSettings settings;
    LogSink sink;
    std::mutex mutex;        // the log sink and the cache; requests run on the worker threads
    std::string rootPrefix;  // canonical root + "/"
    std::array<unsigned char, 16> salt{};
    SSL_CTX* tls = nullptr;
    int stopFd = -1;
    std::atomic<bool> stopping{false};
    std::unique_ptr<HttpServer> http;
    std::thread listener;
    int boundPort = 0;
    bool started = false;
    bool stopped = false;
    std::map<std::string, CacheEntry> cache;

    Impl(ServeSettings s, LogSink l) : settings(std::move(s)), sink(std::move(l)) {}
    ~Impl() {
        if (tls) SSL_CTX_free(tls);
        if (stopFd >= 0) ::close(stopFd);
    }

    void log(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        if (sink) sink(line);
    }

    std::string didHash(const std::string* did) const {
        if (!did) return "-";
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        std::string input(reinterpret_cast<const char*>(salt.data()), salt.size());
        input += *did;
        if (EVP_Digest(input.data(), input.size(), digest, &len, EVP_sha256(), nullptr) != 1 || len < 4)
            return "-";
        static constexpr char HEX[] = "0123456789abcdef";
        std::string out;
        for (int i = 0; i < 4; ++i) {
            out.push_back(HEX[digest[i] >> 4]);
            out.push_back(HEX[digest[i] & 0xF]);
        }
        return out;
    }

    // One line per request; the form fields come from the body, when it was read and is a form.
    void logRequest(const httplib::Request& req, const httplib::Response& res) {
        const bool timedOut = tConnection && tConnection->stream && tConnection->stream->timedOut();
        const bool overLimit = tConnection && tConnection->stream && tConnection->stream->overLimit();
        if (tConnection) tConnection->logged = true;
        std::optional<FormFields> form;
        if (!req.body.empty()) form = parseForm(req.body);
        auto first = [&](std::string_view key) -> const std::string* {
            if (!form) return nullptr;
            auto values = fieldValues(*form, key);
            return values.empty() ? nullptr : values.front();
        };
        std::string path;
        appendEscaped(path, req.path.empty() ? std::string_view("-") : req.path, LOG_PATH_MAX, false);
        const int status = timedOut ? 408 : overLimit ? 431 : res.status;
        log(utcNow() + " " + peerText(req.remote_addr, req.remote_port) + " " +
            (req.method.empty() ? "-" : req.method) + " " + path +
            " package=" + quotedForLog(first("package_name")) + " channel=" + quotedForLog(first("channel")) +
            " did=" + didHash(first("did")) + " status=" + std::to_string(status));
    }

    void logDropped(ServerStream& stream) {
        std::string ip;
        int port = -1;
        stream.get_remote_ip_and_port(ip, port);
        const int status = stream.overLimit() ? 431 : 408;
        log(utcNow() + " " + peerText(ip, port) +
            " - - package=- channel=- did=- status=" + std::to_string(status));
    }

    // Whether the request comes from a page whose origin may read the answers.
    bool allowedOrigin(const httplib::Request& req) const {
        if (!req.has_header("Origin")) return false;
        const std::string origin = req.get_header_value("Origin");
        return std::find(settings.allowOrigins.begin(), settings.allowOrigins.end(), origin) !=
               settings.allowOrigins.end();
    }

    void addCorsHeaders(const httplib::Request& req, httplib::Response& res) const {
        if (!allowedOrigin(req)) return;
        res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
        res.set_header("Vary", "Origin");
    }

    // Whether the request may go on to have its body read; otherwise `res` holds the refusal.
    bool precheck(const httplib::Request& req, httplib::Response& res) {
        auto refuse = [&](int status, const char* text) {
            res.status = status;
            res.set_content(text, "text/plain; charset=utf-8");
            const bool bodyPending =
                req.has_header("Transfer-Encoding") ||
                (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
            if (bodyPending && tConnection) tConnection->mustClose = true;
            return false;
        };
        if (req.path != GB_PATH && req.path != AD_PATH) return refuse(404, "not found\n");
        if (req.method == "OPTIONS" && allowedOrigin(req) &&
            req.get_header_value("Access-Control-Request-Method") == "POST") {
            res.status = 204;
            res.set_header("Access-Control-Allow-Methods", "POST");
            res.set_header("Access-Control-Allow-Headers", "Content-Type");
            res.set_header("Access-Control-Max-Age", "600");
            return false;
        }
        if (req.method != "POST") {
            res.set_header("Allow", "POST");
            return refuse(405, "method not allowed\n");
        }
        if (req.has_header("Transfer-Encoding") || !req.has_header("Content-Length"))
            return refuse(411, "a Content-Length is required\n");
        const std::string length = req.get_header_value("Content-Length");
        if (length.empty() || length.size() > 19 ||
            !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse(400, "bad Content-Length\n");
        if (std::stoull(length) > settings.maxBodyBytes) return refuse(413, "request body too large\n");
        return true;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        auto answer = [&](int status, const char* text) {
            res.status = status;
            res.set_content(text, "text/plain; charset=utf-8");
        };
        if (!startsWithNoCase(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded"))
            return answer(415, "expected an application/x-www-form-urlencoded form\n");
        const auto form = parseForm(req.body);
        if (!form) return answer(400, "malformed form\n");
        const auto packages = fieldValues(*form, "package_name");
        const auto channels = fieldValues(*form, "channel");
        if (packages.size() != 1 || channels.size() != 1)
            return answer(400, "the form needs exactly one package_name and one channel\n");
        const std::string& package = *packages.front();
        const std::string& channel = *channels.front();
        if (!validName(package) || (!channel.empty() && !validName(channel)))
            return answer(400, "package_name and channel must be plain names of [A-Za-z0-9._-]\n");

        const char* fileName = req.path == GB_PATH ? "gbcfg.json" : "adcfg.json";
        const fs::path packageDir = fs::path(rootPrefix) / package;
        Lookup found;
        if (!channel.empty() && channel != "default") found = open(packageDir / channel / fileName);
        if (found.found == Found::Missing) found = open(packageDir / "default" / fileName);
        switch (found.found) {
            case Found::Yes:
                res.status = 200;
                res.set_content(std::move(found.body), "application/json; charset=utf-8");
                return;
            case Found::Missing:
            case Found::Refused:
                return answer(404, "no configuration for this package and channel\n");
            case Found::TooLarge:
            case Found::Error:
                return answer(500, "the configuration cannot be read\n");
        }
    }

    // Opens a configuration file and checks where it really is before anything is read from it.
    Lookup open(const fs::path& candidate) {
        Lookup result;
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) return result;
            log("warning: cannot open " + relative(candidate.string()) + ": " + std::strerror(errno));
            result.found = errno == ELOOP ? Found::Refused : Found::Error;
            return result;
        }
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};

        std::string real;
        char link[PATH_MAX + 1];
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(proc.c_str(), link, PATH_MAX);
        if (n > 0) {
            real.assign(link, static_cast<std::size_t>(n));
        } else {
            std::error_code ec;
            real = fs::canonical(candidate, ec).string();
        }
        struct stat st {};
        if (real.compare(0, rootPrefix.size(), rootPrefix) != 0) {
            log("warning: refused " + relative(candidate.string()) + ": it leads outside the root");
            result.found = Found::Refused;
            return result;
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            log("warning: refused " + relative(real) + ": not a regular file");
            result.found = Found::Refused;
            return result;
        }
        if (static_cast<std::uintmax_t>(st.st_size) > settings.maxFileBytes) {
            log("warning: " + relative(real) + " is over the limit of " +
                std::to_string(settings.maxFileBytes) + " bytes");
            result.found = Found::TooLarge;
            return result;
        }
        const FileIdentity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = cache.find(real);
            if (it != cache.end() && it->second.identity == identity) {
                result.found = Found::Yes;
                result.body = it->second.body;
                return result;
            }
        }
        std::string body;
        body.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < body.size()) {
            const ssize_t r = ::pread(fd, body.data() + got, body.size() - got, static_cast<off_t>(got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        body.resize(got);  // a file cut short meanwhile is served as read; the next request sees it changed

        const std::string name = relative(real);
        const bool isGame = candidate.filename() == "gbcfg.json";
        const auto findings = isGame ? lint::checkGameConfig(body) : lint::checkAdConfig(body);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (sink) {
                sink("loaded " + name + " (" + std::to_string(body.size()) + " bytes, " +
                     std::to_string(findings.size()) + " lint findings)");
                for (const auto& f : findings) sink("lint " + lint::formatFinding(name, f));
            }
            cache[real] = CacheEntry{identity, body};
        }
        result.found = Found::Yes;
        result.body = std::move(body);
        return result;
    }

    std::string relative(const std::string& path) const {
        if (path.compare(0, rootPrefix.size(), rootPrefix) == 0) return path.substr(rootPrefix.size());
        return path;
    }
};

// cpp-httplib's request parsing and routing, with connections handled here: deadlines, byte limits, TLS
// and the stop signal.
class HttpServer final : public httplib::Server {
  public:
    explicit HttpServer(ConfigServer::Impl& impl) : m_impl(impl) {}

  private:
    bool process_and_close_socket(socket_t sock) override {
        serve(sock);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return true;
    }

    void serve(int fd) {
        const ServeSettings& s = m_impl.settings;
        const int flags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        SSL* ssl = nullptr;
        if (m_impl.tls) {
            ssl = SSL_new(m_impl.tls);
            if (!ssl || SSL_set_fd(ssl, fd) != 1) {
                if (ssl) SSL_free(ssl);
                ERR_clear_error();
                return;
            }
        }
        ServerStream stream(fd, ssl, m_impl.stopFd, s.writeTimeout);
        ConnectionState state;
        state.stream = &stream;
        tConnection = &state;

        if (!ssl || stream.handshake(SteadyClock::now() + s.requestTimeout)) {
            for (std::size_t served = 0; served < s.keepAliveMaxRequests && !m_impl.stopping; ++served) {
                const auto idle = served == 0 ? s.requestTimeout : s.keepAliveTimeout;
                if (!stream.awaitRequest(SteadyClock::now() + idle)) break;
                stream.beginRequest(SteadyClock::now() + s.requestTimeout, MAX_HEADER_BYTES + s.maxBodyBytes);
                state.mustClose = false;
                state.logged = false;
                bool closed = false;
                const bool last = served + 1 == s.keepAliveMaxRequests || m_impl.stopping;
                const bool ok = process_request(stream, last, closed, nullptr);
                const bool flushed = stream.flush();
                if (!state.logged && stream.bytesRead() > 0 && (stream.timedOut() || stream.overLimit()))
                    m_impl.logDropped(stream);
                if (!ok || !flushed || closed || state.mustClose || stream.broken() || stream.timedOut() ||
                    stream.stopped())
                    break;
            }
        }
        tConnection = nullptr;
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ERR_clear_error();
        }
    }

    ConfigServer::Impl& m_impl;
};

ConfigServer::ConfigServer(ServeSettings settings, LogSink log)
    : m_impl(std::make_unique<Impl>(std::move(settings), std::move(log))) {}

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
    std::error_code ec;
    const fs::path root = fs::canonical(s.root, ec);
    if (ec || !fs::is_directory(root, ec)) {
        error = "the root " + s.root.string() + " is not a folder";
        return false;
    }
    d.rootPrefix = root.string();
    if (d.rootPrefix.back() != '/') d.rootPrefix += '/';
    if (s.tlsCert.empty() != s.tlsKey.empty()) {
        error = "a TLS certificate and its key go together: give both or neither";
        return false;
    }
    if (s.threads == 0 || s.keepAliveMaxRequests == 0) {
        error = "threads and keep-alive requests must be at least 1";
        return false;
    }
    if (!s.tlsCert.empty()) {
        d.tls = SSL_CTX_new(TLS_server_method());
        if (!d.tls || SSL_CTX_set_min_proto_version(d.tls, TLS1_2_VERSION) != 1) {
            error = "cannot set up TLS: " + opensslError();
            return false;
        }
        if (SSL_CTX_use_certificate_chain_file(d.tls, s.tlsCert.c_str()) != 1) {
            error = "cannot use the certificate " + s.tlsCert + ": " + opensslError();
            return false;
        }
        if (SSL_CTX_use_PrivateKey_file(d.tls, s.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(d.tls) != 1) {
            error = "cannot use the key " + s.tlsKey + ": " + opensslError();
            return false;
        }
        SSL_CTX_set_mode(d.tls, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
    if (RAND_bytes(d.salt.data(), static_cast<int>(d.salt.size())) != 1) {
        error = "no random bytes for the device id salt";
        return false;
    }
    d.stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d.stopFd < 0) {
        error = std::string("cannot create the stop signal: ") + std::strerror(errno);
        return false;
    }

    d.http = std::make_unique<HttpServer>(d);
    httplib::Server& http = *d.http;
    // Address reuse for quick restarts, but never port sharing: a second server on the port must fail.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const std::size_t threads = s.threads;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_payload_max_length(s.maxBodyBytes);
    http.set_keep_alive_max_count(s.keepAliveMaxRequests);  // what the Keep-Alive header announces
    http.set_keep_alive_timeout(
        std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(s.keepAliveTimeout).count()));
    http.set_pre_routing_handler([&d](const httplib::Request& req, httplib::Response& res) {
        return d.precheck(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                    : httplib::Server::HandlerResponse::Handled;
    });
    http.set_expect_100_continue_handler([&d](const httplib::Request& req, httplib::Response& res) {
        return d.precheck(req, res) ? 100 : res.status;
    });
    http.Post(".*", [&d](const httplib::Request& req, httplib::Response& res) { d.handle(req, res); });
    http.set_post_routing_handler(
        [&d](const httplib::Request& req, httplib::Response& res) { d.addCorsHeaders(req, res); });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error\n", "text/plain; charset=utf-8");
    });
    http.set_logger(
        [&d](const httplib::Request& req, const httplib::Response& res) { d.logRequest(req, res); });

    errno = 0;
    if (s.port == 0) {
        d.boundPort = http.bind_to_any_port(s.bind);
    } else {
        d.boundPort = http.bind_to_port(s.bind, s.port) ? s.port : -1;
    }
    if (d.boundPort <= 0) {
        error = "cannot listen on " + s.bind + ":" + std::to_string(s.port) +
                (errno ? std::string(": ") + std::strerror(errno) : std::string());
        d.http.reset();
        return false;
    }

    d.listener = std::thread([&http] {
        // The worker threads start from this one and inherit its mask: a client gone mid-answer gives an
        // error, not SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        http.listen_after_bind();
    });
    // stop() only ends a listening loop that has begun.
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d.started = true;
    return true;
}

void ConfigServer::stop() {
    Impl& d = *m_impl;
    if (!d.started || d.stopped) return;
    d.stopped = true;
    d.stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(d.stopFd, &one, sizeof one);
    d.http->stop();
    if (d.listener.joinable()) d.listener.join();
    d.http.reset();
}

bool ConfigServer::running() const {
    return m_impl->started && !m_impl->stopped && m_impl->http->is_running();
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
