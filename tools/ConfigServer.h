#pragma once
// The configuration server behind `tavo serve`: answers the SDK's two configuration requests from a folder.
//
//     POST /appserver/index.php/GetGBConfig   form: did, package_name, channel, os  ->  gbcfg.json
//     POST /appserver/index.php/GetADConfig   the same form                         ->  adcfg.json
//
// The answer is ROOT/<package_name>/<channel>/<file>, or ROOT/<package_name>/default/<file> when the channel
// has no such file; an empty channel asks for the default directly. Neither: 404. The body is the file's
// bytes as they are on disk ("application/json; charset=utf-8"), as long as the SDK would take them (the
// game configuration a JSON object, the ad configuration one with "vendorList" and "placeList" arrays).
// A file that is not (cut short, a trailing comma) is answered with its last good version, with one
// "warning: <file> is not served: <reason>; ..." line per version of it; one that never was good: 503. A
// read that meets a rewrite in place (the file's times or size change under it) is tried again, then
// answered from the last good version.
//
// What a request must look like, else the status given and never a file outside ROOT:
// - an unknown path: 404; a known path with another method than POST: 405 with "Allow: POST";
// - a "Content-Length" is required (411; the connection is closed, since what follows cannot be told from
//   the next request) and at most ServeSettings::maxBodyBytes (413, refused before the body is read; the
//   connection is closed);
// - the body is "application/x-www-form-urlencoded" (415), with well-formed %XX escapes and exactly one
//   "package_name" and one "channel" field (400). Only the body counts; a query string is ignored;
// - after decoding, "package_name" is 1 to 128 characters and "channel" 0 to 128, all of [A-Za-z0-9._-],
//   not beginning with "." (400). So "..", "/", "%2e%2e", "%2F" and NUL never reach the file system;
// - the file found is opened and then checked by where it really is: it must be a regular file under the
//   canonical ROOT. A symbolic link inside ROOT is followed; one that leads out of it is refused (404,
//   with a warning line), as is anything that is not a regular file. Files over maxFileBytes: 500.
//
// Connections: event-driven (Boost.Asio, one event loop per thread, `threads` of them; see below why).
// Every loop listens on the port with a socket of its own (SO_REUSEPORT; before, a probe without it checks
// that nobody listens there, so a second server on the port fails to start) and takes every pending
// connection when it is woken (in batches of 64): a burst of new connections is spread over the loops.
// An open connection costs a socket, a small buffer and an entry in its loop's deadline sweep, not a
// thread: idle and slow clients do not hold up others. Deadlines: a connection that sends nothing is
// closed after requestTimeout (first request, or TLS handshake) or keepAliveTimeout (between requests); a
// request (headers and body) must arrive within requestTimeout of its first byte (so a client dripping
// bytes is dropped: logged with status 408, nothing sent back); a client must take each answer within
// writeTimeout. At most keepAliveMaxRequests requests per connection and maxConnections connections in
// all (not per address: many phones share one carrier address); past that, new connections wait in the
// listen queue until one closes. A connection's requests are answered in order.
//
// HTTP/1.1 is parsed strictly (HttpSession.h): a request that cannot be parsed gets one 400 and the
// connection closes; differing Content-Length headers, or one with Transfer-Encoding, are a 400; empty
// lines before a request line are skipped; more than 64 KiB of headers get 431 and the connection closes.
// After a last answer the server stops sending and drains what the client still sends for a moment
// before closing, so the answer is not lost to a reset; not when the client itself asked for the end and
// sent nothing after its request (the connection then closes at once, as nginx's does). Over HTTPS that end,
// and the end of an idle keep-alive connection, first send TLS's close_notify, so the client can tell a whole
// answer from a cut one.
//
// Why Boost.Beast over Asio: Beast's parser is strict and well kept (it already refuses differing
// lengths) and works on bytes apart from any socket, so the HTTP side is one class that a fuzz target
// drives directly; Asio's reactor is epoll on Linux; TLS stays on OpenSSL through asio::ssl. libmicrohttpd
// was the other candidate; Debian builds it with GnuTLS, not OpenSSL, and it owns the sockets and the
// parsing together.
//
// Files changed on disk are picked up by the next request: each request opens the file and compares its
// identity and times with a cache kept by path. Each time a file is loaded (first time or changed) it is
// checked with the configuration lint and one line "loaded <file> (<n> bytes, <k> lint findings)" is
// logged, followed by one line per finding, "lint <file>: <JSON path>: <message>" (<file> relative to
// ROOT). Lint findings never stop a file from being served: the SDK decides what to make of it.
//
// The log: one line per request,
//     2024-05-01T12:00:00.123Z 127.0.0.1:40312 POST /appserver/index.php/GetGBConfig package="com.a.b"
//     channel="default" did=3f2a9c1e status=200
// (one line; the time is UTC). Form values are quoted, with bytes outside printable ASCII, '"' and '\' as
// \xHH, cut to 64 bytes ("..."); a field that is absent is "-". The device id is never logged: "did" is the
// first 8 hex digits of SHA-256 over a random per-server salt and the id, enough to tell devices apart in
// one run and useless across runs or to recover the id.
//
// The log (ServeLog.h): lines go through a bounded queue that a thread of its own hands to the sink, one
// line at a time (so the sink need not be thread-safe), then calls `flush`; a sink that stalls never
// holds up an answer, lines past the queue's capacity are dropped and counted, and stop() does not wait
// for it. Request lines and refusals carry the peer's address; with jsonLog every line is one JSON object
// ({"time","peer","method","path","package","channel","did","status"} or {"time","message"}). Behind a
// proxy named in ServeSettings::trustedProxies, "peer" is the client its "X-Forwarded-For" names and the
// proxy's own address follows the status as "via=<peer>" (JSON: "via"); see TrustedProxies.h.
//
// Cross-origin requests (a game running in a browser page on another origin): when the request's "Origin"
// is one of ServeSettings::allowOrigins (exact, as the browser sends it: "http://127.0.0.1:8000"), every
// answer carries "Access-Control-Allow-Origin: <that origin>", and a preflight (OPTIONS with
// "Access-Control-Request-Method: POST" on a known path) is answered 204 with the method and the
// "Content-Type" header allowed; a preflight that carries a body gets its 204 and the connection closes
// with the body unread. Other origins get no such headers, so the browser refuses them; an OPTIONS request
// from them is 405 like any other method. With any origin allowed, every answer says "Vary: Origin".
//
// Every answer carries "Date". A client that asks faster than it reads is held (HttpSession.h): what it
// costs is bounded, however many requests it sends. TLS (ConfigServer.cpp, docs/deploy.md): 1.2 and 1.3
// with Mozilla's "intermediate" ciphers, the groups X25519, P-256, P-384, resumption by session tickets
// under a key replaced every ServeSettings::ticketKeyLifetime; at most a few handshakes per loop at once.
//
// start() and stop() belong to one owning thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ringroll {

namespace collect {
class CollectEndpoint;
}
namespace dashboard {
class DashboardEndpoint;
}

struct ServeSettings {
    std::filesystem::path root;
    std::string bind = "127.0.0.1";
    int port = 0;  // 0: a free port, see ConfigServer::port()
    // HTTPS when both are given (PEM files: the certificate chain and its private key).
    std::string tlsCert;
    std::string tlsKey;
    // How long a session ticket key encrypts new tickets; tickets under the key before it still resume.
    std::chrono::milliseconds ticketKeyLifetime = std::chrono::hours(1);
    std::chrono::milliseconds requestTimeout{10'000};
    std::chrono::milliseconds keepAliveTimeout{5'000};
    std::chrono::milliseconds writeTimeout{5'000};
    std::size_t keepAliveMaxRequests = 1000;
    std::size_t maxBodyBytes = 8 * 1024;
    std::size_t maxFileBytes = 4 * 1024 * 1024;
    std::size_t threads = 4;  // event loops
    std::size_t maxConnections = 10'000;
    std::size_t logQueueLines = 65'536;
    bool jsonLog = false;
    // Origins whose browser pages may read the answers (see above); empty: none.
    std::vector<std::string> allowOrigins;
    // Proxies in front (exact IP addresses) whose "X-Forwarded-For" names the client in the log; see
    // TrustedProxies.h. Empty: every request is logged with its connection's peer.
    std::vector<std::string> trustedProxies;
    // The store of --collect ("sqlite:PATH", "clickhouse://HOST:PORT/DB"), which the server program opens
    // into `collect`; empty: none.
    std::string collectStore;
    // With an endpoint, POST /collect takes devices' events into its store (collect/CollectEndpoint.h).
    std::shared_ptr<collect::CollectEndpoint> collect;
    // --dashboard and its token (--dashboard-token, else $TAVO_DASHBOARD_TOKEN), which the server program
    // turns into `dashboard` (it reads the --collect store); without a token the dashboard is off.
    bool dashboardOn = false;
    std::string dashboardToken;
    // With an endpoint, GET /dashboard answers the report as a page (dashboard/DashboardEndpoint.h).
    std::shared_ptr<dashboard::DashboardEndpoint> dashboard;
};

class ConfigServer {
  public:
    using LogSink = std::function<void(std::string_view line)>;
    using LogFlush = std::function<void()>;

    ConfigServer(ServeSettings settings, LogSink log, LogFlush flush = {});
    ~ConfigServer();  // stops
    ConfigServer(const ConfigServer&) = delete;
    ConfigServer& operator=(const ConfigServer&) = delete;

    // Checks the settings, binds and starts serving on a thread of its own. False with `error` set when it
    // cannot (no such root, unreadable certificate, address in use, ...). Once only.
    bool start(std::string& error);
    // Closes the listening socket, drops open connections (an answer being written is cut) and waits for the
    // server's threads to end; gives the log half a second to take its last lines. Safe to call more than
    // once.
    void stop();
    // Waits until every line logged so far has reached the sink, at most `bound`; false when it had not.
    bool flushLog(std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Log lines dropped because the sink did not keep up.
    std::uint64_t droppedLogLines() const;

    bool running() const;
    int port() const;
    // "http://127.0.0.1:8080" or "https://...": the base address clients use.
    std::string baseUrl() const;

    struct Impl;  // opaque

  private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ringroll
