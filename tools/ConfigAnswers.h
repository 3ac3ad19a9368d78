#pragma once
// What `tavo serve` answers, apart from any connection: the checks of a request's head and form, the lookup
// of the configuration file under the root with its cache, and the log lines (see ConfigServer.h for the
// rules). Thread-safe: the event loops of the server share one. The paths it answers are the rows of
// ROUTES (ConfigAnswers.cpp): another endpoint is one more row, with its body limit and the function that
// answers a whole request.

#include <sys/stat.h>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "ConfigServer.h"
#include "ExperimentAnswers.h"
#include "ServeLog.h"
#include "TrustedProxies.h"

namespace ringroll {

namespace collect {
struct CollectReply;
}

// The parts of a request that the answer depends on; views into the connection's buffers.
struct RequestHead {
    std::string_view method;  // empty when the request line could not be read
    std::string_view path;    // decoded, without the query
    std::string_view contentType;
    std::string_view contentEncoding;
    bool hasContentLength = false;
    std::uint64_t contentLength = 0;
    bool hasTransferEncoding = false;
    std::string_view origin;             // "Origin", when sent
    std::string_view corsRequestMethod;  // "Access-Control-Request-Method" of a preflight
    std::string_view forwardedFor;       // every "X-Forwarded-For", joined with ", " in order
    std::string_view query;              // the target after "?", as sent (never logged)
    std::string_view authorization;      // "Authorization" (never logged)
};

struct Answer {
    int status = 200;
    const char* contentType = "text/plain; charset=utf-8";
    std::shared_ptr<const std::string> body;  // shared with the cache: files are not copied per request
    bool allowPost = false;                   // "Allow: POST"
    bool close = false;                       // the connection ends after this answer
    std::string allowOrigin;                  // "Access-Control-Allow-Origin" and "Vary: Origin" when set
    bool preflight = false;                   // a 204 to a browser's preflight: the allowed method and header
    const char* headers = "";                 // more header lines, each "\r\nName: value"
};

class ConfigAnswers {
  public:
    // `root` must exist; it is made canonical here.
    ConfigAnswers(const ServeSettings& settings, const std::filesystem::path& root, ServeLog& log,
                  std::array<unsigned char, 16> salt);

    // Whether the request may go on to have its body read; otherwise the refusal, which closes the
    // connection when a body was announced.
    std::optional<Answer> precheck(const RequestHead& head) const;
    // The origin an answer to `head` names as allowed to read it; empty for none.
    std::string allowedOrigin(const RequestHead& head) const;
    // The answer to a whole request whose head passed precheck().
    Answer answer(const RequestHead& head, std::string_view body);

    // One request line of the log: `method`/`path` empty stand for "-", `body` is read as a form.
    void logRequest(std::string_view peer, const RequestHead& head, std::string_view body, int status);
    void log(std::string line);

    const std::string& rootPrefix() const { return m_rootPrefix; }

  private:
    // A path the server answers (POST only): its body limit (0: ServeSettings::maxBodyBytes) and the
    // function that answers it. POST /collect, present only with an endpoint, has checks of its own.
    struct Route {
        std::string_view path;
        std::size_t maxBodyBytes;
        Answer (ConfigAnswers::*answer)(const RequestHead& head, std::string_view body);
    };
    static const Route ROUTES[];
    static const Route* routeOf(std::string_view path);
    // GetGBConfig and GetADConfig: the form, then the file.
    Answer answerConfig(const RequestHead& head, std::string_view body);
    std::optional<Answer> collectPrecheck(const RequestHead& head) const;
    static Answer collectAnswer(collect::CollectReply reply);

    // Broken: the file is there but the SDK would refuse it (or it kept changing while it was read), and
    // no good version of it was served before.
    enum class Found { Yes, Missing, Refused, TooLarge, Error, Broken };
    struct Lookup {
        Found found = Found::Missing;
        std::shared_ptr<const std::string> body;
    };
    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        timespec ctime{};
        bool operator==(const Identity& o) const;
    };
    // What is answered for a file of this identity: its bytes, or (when they are broken) its last good
    // version; none when it never was good.
    struct Cached {
        Identity identity;
        std::shared_ptr<const std::string> body;
    };

    Lookup open(const std::string& candidate);
    // One open of the file: refused or missing (`lookup` says which), known by its identity (`lookup` is
    // the answer kept for it), read whole (`body`), or raced by a rewrite while it was read.
    struct Read {
        enum class Is { Done, Known, Fresh, Raced } is = Is::Done;
        Lookup lookup;
        std::string real;
        Identity identity;
        std::shared_ptr<std::string> body;
    };
    Read readOnce(const std::string& candidate);
    // The last good version of the file at `real`, or none.
    std::shared_ptr<const std::string> lastGood(const std::string& real);
    std::optional<Lookup> fromCache(const std::string& candidate);
    std::string relative(const std::string& path) const;
    std::string didHash(std::string_view did) const;

    const ServeSettings& m_settings;
    ServeLog& m_log;
    std::string m_rootPrefix;  // canonical root + "/"
    std::array<unsigned char, 16> m_salt;
    TrustedProxies m_proxies;
    std::unique_ptr<ExperimentAnswers> m_experiments;  // the variant files of a device, ExperimentAnswers.h
    std::shared_mutex m_mutex;                         // the caches
    std::map<std::string, Cached> m_byReal;            // by the real path: what was loaded and linted
    std::map<std::string, Cached> m_byAsked;  // by the path asked for: a stat() is enough while unchanged
};

}  // namespace ringroll
