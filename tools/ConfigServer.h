#pragma once
// The configuration server behind `tavo serve`: answers the SDK's two configuration requests from a folder.
//
//     POST /appserver/index.php/GetGBConfig   form: did, package_name, channel, os  ->  gbcfg.json
//     POST /appserver/index.php/GetADConfig   the same form                         ->  adcfg.json
//
// The answer is ROOT/<package_name>/<channel>/<file>, or ROOT/<package_name>/default/<file> when the channel
// has no such file; an empty channel asks for the default directly. Neither: 404. The body is the file's
// bytes as they are on disk ("application/json; charset=utf-8").
//
// What a request must look like, else the status given and never a file outside ROOT:
// - an unknown path: 404; a known path with another method than POST: 405 with "Allow: POST";
// - a "Content-Length" is required (411) and at most ServeSettings::maxBodyBytes (413, refused before the
//   body is read; the connection is closed);
// - the body is "application/x-www-form-urlencoded" (415), with well-formed %XX escapes and exactly one
//   "package_name" and one "channel" field (400). Only the body counts; a query string is ignored;
// - after decoding, "package_name" is 1 to 128 characters and "channel" 0 to 128, all of [A-Za-z0-9._-],
//   not beginning with "." (400). So "..", "/", "%2e%2e", "%2F" and NUL never reach the file system;
// - the file found is opened and then checked by where it really is: it must be a regular file under the
//   canonical ROOT. A symbolic link inside ROOT is followed; one that leads out of it is refused (404,
//   with a warning line), as is anything that is not a regular file. Files over maxFileBytes: 500.
//
// Connections: keep-alive, at most keepAliveMaxRequests requests each. A request (headers and body) must
// arrive within requestTimeout of its first byte, and at most 64 KiB of headers; a client that is slower or
// stalls is dropped (logged with status 408, nothing sent back; 431 for too many header bytes). A
// connection that sends nothing is closed after requestTimeout (first request, or TLS handshake) or
// keepAliveTimeout (between requests). A client must take each answer within writeTimeout. Each connection
// holds one of `threads` workers while open; further connections wait for a free one.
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
// Cross-origin requests (a game running in a browser page on another origin): when the request's "Origin"
// is one of ServeSettings::allowOrigins (exact, as the browser sends it: "http://127.0.0.1:8000"), every
// answer carries "Access-Control-Allow-Origin: <that origin>" and "Vary: Origin", and a preflight
// (OPTIONS with "Access-Control-Request-Method: POST" on a known path) is answered 204 with the method and
// the "Content-Type" header allowed. Other origins get no such headers, so the browser refuses them; an
// OPTIONS request from them is 405 like any other method.
//
// Threads: requests run on a pool of worker threads; the log sink is called under the server's lock, one
// line at a time, so it need not be thread-safe itself. start() and stop() belong to one owning thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ringroll {

struct ServeSettings {
    std::filesystem::path root;
    std::string bind = "127.0.0.1";
    int port = 0;  // 0: a free port, see ConfigServer::port()
    // HTTPS when both are given (PEM files: the certificate chain and its private key).
    std::string tlsCert;
    std::string tlsKey;
    std::chrono::milliseconds requestTimeout{10'000};
    std::chrono::milliseconds keepAliveTimeout{5'000};
    std::chrono::milliseconds writeTimeout{5'000};
    std::size_t keepAliveMaxRequests = 1000;
    std::size_t maxBodyBytes = 8 * 1024;
    std::size_t maxFileBytes = 4 * 1024 * 1024;
    std::size_t threads = 16;
    // Origins whose browser pages may read the answers (see above); empty: none.
    std::vector<std::string> allowOrigins;
};

class ConfigServer {
  public:
    using LogSink = std::function<void(std::string_view line)>;

    ConfigServer(ServeSettings settings, LogSink log);
    ~ConfigServer();  // stops
    ConfigServer(const ConfigServer&) = delete;
    ConfigServer& operator=(const ConfigServer&) = delete;

    // Checks the settings, binds and starts serving on a thread of its own. False with `error` set when it
    // cannot (no such root, unreadable certificate, address in use, ...). Once only.
    bool start(std::string& error);
    // Closes the listening socket, drops open connections (an answer being written is cut) and waits for the
    // server's threads to end. Safe to call more than once.
    void stop();

    bool running() const;
    int port() const;
    // "http://127.0.0.1:8080" or "https://...": the base address clients use.
    std::string baseUrl() const;

    struct Impl;  // opaque

  private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ringroll
