#include "ConfigAnswers.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "CollectEndpoint.h"
#include "ConfigLint.h"
#include "DashboardEndpoint.h"
#include "tavo/platform/Text.h"
#include "tavo/platform/json/Json.h"

namespace fs = std::filesystem;

namespace ringroll {
namespace {

constexpr std::string_view GB_PATH = "/appserver/index.php/GetGBConfig";
constexpr std::string_view AD_PATH = "/appserver/index.php/GetADConfig";
constexpr std::size_t MAX_NAME = 128;
constexpr std::size_t LOG_VALUE_MAX = 64;
constexpr std::size_t LOG_PATH_MAX = 200;

bool nameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// A folder name the server accepts from a client: [A-Za-z0-9._-], 1 to 128 characters, no leading ".".
bool validName(std::string_view v) {
    if (v.empty() || v.size() > MAX_NAME || v.front() == '.') return false;
    return std::all_of(v.begin(), v.end(), [](char c) { return nameChar(static_cast<unsigned char>(c)); });
}

// Form decoding: "+" is a space, "%XX" a byte; a "%" without two hex digits makes the whole form malformed.
std::optional<std::string> formDecode(std::string_view s) {
    return tavo::platform::text::percentDecoded(s, true);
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

std::vector<const std::string*> fieldValues(const FormFields& form, std::string_view key) {
    std::vector<const std::string*> values;
    for (const auto& [k, v] : form)
        if (k == key) values.push_back(&v);
    return values;
}

// Bytes outside printable ASCII, '"' and '\' as \xHH (in JSON \u00HH), cut to `max` bytes ("...").
void appendEscaped(std::string& out, std::string_view v, std::size_t max, bool keepSpace, bool json) {
    for (std::size_t i = 0; i < v.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(v[i]);
        const bool plain = (c > 0x20 || (keepSpace && c == 0x20)) && c < 0x7f && c != '"' && c != '\\';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out += json ? "\\u00" : "\\x";
            tavo::platform::text::appendHexByte(out, c);
        }
    }
    if (v.size() > max) out += "...";
}

// The time of a log line, UTC with milliseconds; the text of the second is kept per thread.
void appendUtcNow(std::string& out) {
    thread_local std::time_t cachedSecond = -1;
    thread_local char cached[64];
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (secs != cachedSecond) {
        std::tm tm{};
        gmtime_r(&secs, &tm);
        std::snprintf(cached, sizeof cached, "%04d-%02d-%02dT%02d:%02d:%02d.", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        cachedSecond = secs;
    }
    out += cached;
    out.push_back(static_cast<char>('0' + millis / 100));
    out.push_back(static_cast<char>('0' + millis / 10 % 10));
    out.push_back(static_cast<char>('0' + millis % 10));
    out.push_back('Z');
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::shared_ptr<const std::string> text(const char* t) {
    return std::make_shared<const std::string>(t);
}

Answer plain(int status, const char* message) {
    Answer a;
    a.status = status;
    // Refusals are the same few texts: made once.
    static std::mutex mutex;
    static std::map<std::string_view, std::shared_ptr<const std::string>> texts;
    std::lock_guard<std::mutex> lock(mutex);
    auto& t = texts[message];
    if (!t) t = text(message);
    a.body = t;
    return a;
}

}  // namespace

// The paths the server answers, all POST. Another endpoint is one more row, with the function that answers
// a whole request whose head passed precheck().
const ConfigAnswers::Route ConfigAnswers::ROUTES[] = {
    {GB_PATH, 0, &ConfigAnswers::answerConfig},
    {AD_PATH, 0, &ConfigAnswers::answerConfig},
};

const ConfigAnswers::Route* ConfigAnswers::routeOf(std::string_view path) {
    for (const Route& r : ROUTES)
        if (r.path == path) return &r;
    return nullptr;
}

bool ConfigAnswers::Identity::operator==(const Identity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
}

ConfigAnswers::ConfigAnswers(const ServeSettings& settings, const fs::path& root, ServeLog& log,
                             std::array<unsigned char, 16> salt)
    : m_settings(settings), m_log(log), m_salt(salt) {
    std::string ignored;  // ConfigServer::start refuses settings with a bad address
    m_proxies = TrustedProxies::parse(settings.trustedProxies, ignored).value_or(TrustedProxies());
    std::error_code ec;
    const fs::path canonical = fs::canonical(root, ec);
    m_rootPrefix = (ec ? root : canonical).string();
    if (m_rootPrefix.empty() || m_rootPrefix.back() != '/') m_rootPrefix += '/';
    m_experiments = std::make_unique<ExperimentAnswers>(
        m_rootPrefix, [this](std::string line) { this->log(std::move(line)); });
}

std::optional<Answer> ConfigAnswers::precheck(const RequestHead& head) const {
    // A refusal leaves an announced body unread, so the connection closes after it. A request without a
    // length (411) may have sent a body all the same: what follows it cannot be told from a request.
    const bool bodyAnnounced = head.hasTransferEncoding || (head.hasContentLength && head.contentLength > 0);
    auto refuse = [&](int status, const char* message) {
        Answer a = plain(status, message);
        a.close = bodyAnnounced;
        return a;
    };
    if (m_settings.collect && head.path == collect::COLLECT_PATH) return collectPrecheck(head);
    if (m_settings.dashboard && head.path == dashboard::DASHBOARD_PATH)
        return head.method == "GET" && !head.hasTransferEncoding && head.contentLength == 0
                   ? std::nullopt
                   : std::optional<Answer>(refuse(405, "the dashboard takes GET without a body\n"));
    const Route* route = routeOf(head.path);
    if (!route) return refuse(404, "not found\n");
    if (head.method == "OPTIONS" && head.corsRequestMethod == "POST" && !allowedOrigin(head).empty()) {
        // A preflight has no body; one that carries a body gets its 204 and the connection ends unread.
        Answer a;
        a.status = 204;
        a.preflight = true;
        a.close = bodyAnnounced;
        return a;
    }
    if (head.method != "POST") {
        Answer a = refuse(405, "method not allowed\n");
        a.allowPost = true;
        return a;
    }
    if (head.hasTransferEncoding || !head.hasContentLength) {
        Answer a = refuse(411, "a Content-Length is required\n");
        a.close = true;
        return a;
    }
    if (head.contentLength > (route->maxBodyBytes ? route->maxBodyBytes : m_settings.maxBodyBytes))
        return refuse(413, "request body too large\n");
    return std::nullopt;
}

// POST /collect: the endpoint's own checks, after a browser's preflight. As for every path, a refusal
// (or a preflight) whose body is left unread, or that has no length, ends the connection.
std::optional<Answer> ConfigAnswers::collectPrecheck(const RequestHead& head) const {
    const bool bodyAnnounced = head.hasTransferEncoding || (head.hasContentLength && head.contentLength > 0);
    if (head.method == "OPTIONS" && head.corsRequestMethod == "POST" && !allowedOrigin(head).empty()) {
        Answer a;
        a.status = 204;
        a.preflight = true;
        a.close = bodyAnnounced;
        return a;
    }
    auto reply =
        head.hasTransferEncoding
            ? m_settings.collect->precheck(head.method, head.contentType, head.contentEncoding, false, 0)
            : m_settings.collect->precheck(head.method, head.contentType, head.contentEncoding,
                                           head.hasContentLength, head.contentLength);
    if (!reply) return std::nullopt;
    Answer a = collectAnswer(std::move(*reply));
    a.close = bodyAnnounced || a.status == 411;
    a.allowPost = a.status == 405;
    return a;
}

Answer ConfigAnswers::collectAnswer(collect::CollectReply reply) {
    Answer a;
    a.status = reply.status;
    a.contentType =
        reply.contentType == "application/json" ? "application/json" : "text/plain; charset=utf-8";
    a.body = std::make_shared<const std::string>(std::move(reply.body));
    return a;
}

std::string ConfigAnswers::allowedOrigin(const RequestHead& head) const {
    if (head.origin.empty()) return {};
    for (const std::string& origin : m_settings.allowOrigins)
        if (origin == head.origin) return origin;
    return {};
}

Answer ConfigAnswers::answer(const RequestHead& head, std::string_view body) {
    if (m_settings.collect && head.path == collect::COLLECT_PATH)
        return collectAnswer(m_settings.collect->handle(head.contentEncoding, body));
    if (m_settings.dashboard && head.path == dashboard::DASHBOARD_PATH) {
        dashboard::DashboardReply reply =
            m_settings.dashboard->answer(head.method, head.authorization, head.query);
        Answer a;
        a.status = reply.status;
        a.contentType = reply.contentType;
        a.headers = reply.headers;
        a.body = std::make_shared<const std::string>(std::move(reply.body));
        return a;
    }
    const Route* route = routeOf(head.path);  // there: precheck() passed
    if (!route) return plain(404, "not found\n");
    return (this->*route->answer)(head, body);
}

Answer ConfigAnswers::answerConfig(const RequestHead& head, std::string_view body) {
    if (!startsWithNoCase(head.contentType, "application/x-www-form-urlencoded"))
        return plain(415, "expected an application/x-www-form-urlencoded form\n");
    const auto form = parseForm(body);
    if (!form) return plain(400, "malformed form\n");
    const auto packages = fieldValues(*form, "package_name");
    const auto channels = fieldValues(*form, "channel");
    if (packages.size() != 1 || channels.size() != 1)
        return plain(400, "the form needs exactly one package_name and one channel\n");
    const std::string& package = *packages.front();
    const std::string& channel = *channels.front();
    if (!validName(package) || (!channel.empty() && !validName(channel)))
        return plain(400, "package_name and channel must be plain names of [A-Za-z0-9._-]\n");

    const bool isGame = head.path == GB_PATH;
    const char* fileName = isGame ? "/gbcfg.json" : "/adcfg.json";
    const std::string packageDir = m_rootPrefix + package + "/";
    const auto dids = fieldValues(*form, "did");
    const auto choice =
        dids.size() == 1 ? m_experiments->choose(packageDir, channel, *dids.front()) : std::nullopt;
    Lookup found;
    if (choice && !(isGame ? choice->gbcfg : choice->adcfg).empty())
        found = open(isGame ? choice->gbcfg : choice->adcfg);
    if (found.found == Found::Missing && !channel.empty() && channel != "default")
        found = open(packageDir + channel + fileName);
    if (found.found == Found::Missing) found = open(packageDir + "default" + fileName);
    switch (found.found) {
        case Found::Yes: {
            Answer a;
            a.contentType = "application/json; charset=utf-8";
            a.body = choice && isGame ? m_experiments->mark(found.body, choice->tag) : std::move(found.body);
            return a;
        }
        case Found::Missing:
        case Found::Refused:
            return plain(404, "no configuration for this package and channel\n");
        case Found::Broken:
            return plain(503, "no valid configuration to answer yet\n");
        case Found::TooLarge:
        case Found::Error:
            break;
    }
    return plain(500, "the configuration cannot be read\n");
}

std::optional<ConfigAnswers::Lookup> ConfigAnswers::fromCache(const std::string& candidate) {
    // A file with the identity (device, inode, size, change times) of one that was opened, checked and read
    // before has those same bytes, wherever the path now leads: a stat() is enough.
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const Identity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    const auto it = m_byAsked.find(candidate);
    if (it == m_byAsked.end() || !(it->second.identity == identity)) return std::nullopt;
    return Lookup{it->second.body ? Found::Yes : Found::Broken, it->second.body};
}

namespace {

// Why the SDK would refuse a configuration text, or nothing when it takes it: the game configuration must
// read as a JSON object, the ad configuration as one with "vendorList" and "placeList" arrays.
std::optional<std::string> refusedBySdk(std::string_view text, bool isGame) {
    std::string why;
    const auto parsed = tavo::platform::parseJsonObject(text, &why);
    if (!parsed) return "not a JSON object: " + why;
    if (isGame) return std::nullopt;
    for (const char* list : {"vendorList", "placeList"})
        if (!parsed->get(list).isArray()) return std::string("no \"") + list + "\" array";
    return std::nullopt;
}

// Reads of a file that keep meeting a rewrite before the last good version is answered instead.
constexpr int READ_TRIES = 3;

}  // namespace

std::shared_ptr<const std::string> ConfigAnswers::lastGood(const std::string& real) {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    const auto it = m_byReal.find(real);
    return it == m_byReal.end() ? nullptr : it->second.body;
}

// Opens a configuration file and checks where it really is before anything is read from it; reads it
// whole, and checks that it did not change meanwhile (its identity and size before and after the read).
ConfigAnswers::Read ConfigAnswers::readOnce(const std::string& candidate) {
    Read read;
    const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return read;
        log("warning: cannot open " + relative(candidate) + ": " + std::strerror(errno));
        read.lookup.found = errno == ELOOP ? Found::Refused : Found::Error;
        return read;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    char link[PATH_MAX + 1];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, PATH_MAX);
    if (n > 0) {
        read.real.assign(link, static_cast<std::size_t>(n));
    } else {
        std::error_code ec;
        read.real = fs::canonical(candidate, ec).string();
    }
    struct stat st {};
    if (read.real.compare(0, m_rootPrefix.size(), m_rootPrefix) != 0) {
        log("warning: refused " + relative(candidate) + ": it leads outside the root");
        read.lookup.found = Found::Refused;
        return read;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log("warning: refused " + relative(read.real) + ": not a regular file");
        read.lookup.found = Found::Refused;
        return read;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > m_settings.maxFileBytes) {
        log("warning: " + relative(read.real) + " is over the limit of " +
            std::to_string(m_settings.maxFileBytes) + " bytes");
        read.lookup.found = Found::TooLarge;
        return read;
    }
    read.identity = Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        const auto it = m_byReal.find(read.real);
        if (it != m_byReal.end() && it->second.identity == read.identity) {
            read.is = Read::Is::Known;
            read.lookup = Lookup{it->second.body ? Found::Yes : Found::Broken, it->second.body};
            return read;
        }
    }
    auto body = std::make_shared<std::string>();
    body->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < body->size()) {
        const ssize_t r = ::pread(fd, body->data() + got, body->size() - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    // Rewritten in place while it was read: it ended early or goes on, or its times or size moved.
    char more;
    struct stat after {};
    const bool same =
        got == body->size() && ::pread(fd, &more, 1, static_cast<off_t>(got)) == 0 &&
        ::fstat(fd, &after) == 0 &&
        Identity{after.st_dev, after.st_ino, after.st_size, after.st_mtim, after.st_ctim} == read.identity;
    read.is = same ? Read::Is::Fresh : Read::Is::Raced;
    read.body = std::move(body);
    return read;
}

// A file's answer: its bytes when they are good, else its last good version (with a warning once per
// version of the file), else Broken. A read that raced a rewrite is tried again, then answered from the
// last good version without being kept.
ConfigAnswers::Lookup ConfigAnswers::open(const std::string& candidate) {
    if (auto cached = fromCache(candidate)) return *cached;
    Read read;
    for (int i = 0; i < READ_TRIES; ++i) {
        read = readOnce(candidate);
        if (read.is != Read::Is::Raced) break;
    }
    switch (read.is) {
        case Read::Is::Done:
            return read.lookup;
        case Read::Is::Known: {
            std::unique_lock<std::shared_mutex> lock(m_mutex);
            m_byAsked[candidate] = Cached{read.identity, read.lookup.body};  // a stat() is enough next time
            return read.lookup;
        }
        case Read::Is::Raced: {
            // It changed under every read: the last good version, if any, and nothing kept.
            const auto good = lastGood(read.real);
            log("warning: " + relative(read.real) + " changed while it was read; " +
                (good ? "answering its last good version" : "no good version to answer (503)"));
            return good ? Lookup{Found::Yes, good} : Lookup{Found::Broken, nullptr};
        }
        case Read::Is::Fresh:
            break;
    }

    const std::string name = relative(read.real);
    const bool isGame = fs::path(candidate).filename() == "gbcfg.json";
    const auto refused = refusedBySdk(*read.body, isGame);
    std::vector<lint::Finding> findings;
    if (!refused) findings = isGame ? lint::checkGameConfig(*read.body) : lint::checkAdConfig(*read.body);
    Lookup result;
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        // Two requests may load the same change at once: the first one in logs it.
        auto& entry = m_byReal[read.real];
        if (!(entry.identity == read.identity)) {
            if (refused) {
                log("warning: " + name + " is not served: " + *refused + "; " +
                    (entry.body ? "answering its last good version" : "no good version to answer (503)"));
                entry.identity = read.identity;  // the body stays the last good one
            } else {
                log("loaded " + name + " (" + std::to_string(read.body->size()) + " bytes, " +
                    std::to_string(findings.size()) + " lint findings)");
                for (const auto& f : findings) log("lint " + lint::formatFinding(name, f));
                entry = Cached{read.identity, read.body};
            }
        }
        m_byAsked[candidate] = entry;
        result.body = entry.body;
    }
    result.found = result.body ? Found::Yes : Found::Broken;
    return result;
}

std::string ConfigAnswers::relative(const std::string& path) const {
    if (path.compare(0, m_rootPrefix.size(), m_rootPrefix) == 0) return path.substr(m_rootPrefix.size());
    return path;
}

std::string ConfigAnswers::didHash(std::string_view did) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, m_salt.data(), m_salt.size()) == 1 &&
                    EVP_DigestUpdate(ctx, did.data(), did.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, digest, &len) == 1 && len >= 4;
    EVP_MD_CTX_free(ctx);
    if (!ok) return "-";
    std::string out;
    for (int i = 0; i < 4; ++i) tavo::platform::text::appendHexByte(out, digest[i]);
    return out;
}

void ConfigAnswers::logRequest(std::string_view connectionPeer, const RequestHead& head,
                               std::string_view body, int status) {
    const TrustedProxies::Origin origin = m_proxies.resolve(connectionPeer, head.forwardedFor);
    const std::string_view peer = origin.peer;
    std::optional<FormFields> form;
    if (!body.empty() && head.path != collect::COLLECT_PATH) form = parseForm(body);
    auto first = [&](std::string_view key) -> const std::string* {
        if (!form) return nullptr;
        for (const auto& [k, v] : *form)
            if (k == key) return &v;
        return nullptr;
    };
    const bool json = m_settings.jsonLog;
    const std::string* did = first("did");
    std::string line;
    line.reserve(200);
    auto field = [&](const char* name, const std::string* v, std::size_t max, bool keepSpace) {
        if (json) {
            line += ",\"";
            line += name;
            line += "\":";
            if (!v) {
                line += "null";
                return;
            }
            line.push_back('"');
            appendEscaped(line, *v, max, keepSpace, true);
            line.push_back('"');
            return;
        }
        line.push_back(' ');
        line += name;
        line.push_back('=');
        if (!v) {
            line.push_back('-');
            return;
        }
        line.push_back('"');
        appendEscaped(line, *v, max, keepSpace, false);
        line.push_back('"');
    };
    const std::string method(head.method), path(head.path);
    const std::string didText = did ? didHash(*did) : std::string();
    if (json) {
        line += "{\"time\":\"";
        appendUtcNow(line);
        line += "\",\"peer\":\"";
        appendEscaped(line, peer, LOG_PATH_MAX, false, true);
        line += "\",\"method\":";
        if (method.empty()) {
            line += "null";
        } else {
            line.push_back('"');
            appendEscaped(line, method, LOG_PATH_MAX, false, true);
            line.push_back('"');
        }
        line += ",\"path\":";
        if (path.empty()) {
            line += "null";
        } else {
            line.push_back('"');
            appendEscaped(line, path, LOG_PATH_MAX, false, true);
            line.push_back('"');
        }
        field("package", first("package_name"), LOG_VALUE_MAX, true);
        field("channel", first("channel"), LOG_VALUE_MAX, true);
        line += did ? ",\"did\":\"" + didText + "\"" : std::string(",\"did\":null");
        line += ",\"status\":" + std::to_string(status);
        if (!origin.via.empty()) {
            line += ",\"via\":\"";
            appendEscaped(line, origin.via, LOG_PATH_MAX, false, true);
            line.push_back('"');
        }
        line.push_back('}');
    } else {
        appendUtcNow(line);
        line.push_back(' ');
        line += peer.empty() ? std::string_view("-") : peer;
        line.push_back(' ');
        if (method.empty())
            line.push_back('-');
        else
            appendEscaped(line, method, LOG_PATH_MAX, false, false);
        line.push_back(' ');
        if (path.empty())
            line.push_back('-');
        else
            appendEscaped(line, path, LOG_PATH_MAX, false, false);
        field("package", first("package_name"), LOG_VALUE_MAX, true);
        field("channel", first("channel"), LOG_VALUE_MAX, true);
        line += " did=";
        line += did ? didText : std::string("-");
        line += " status=" + std::to_string(status);
        if (!origin.via.empty()) line += " via=" + origin.via;
    }
    m_log.push(std::move(line));
}

void ConfigAnswers::log(std::string line) {
    if (m_settings.jsonLog) {
        std::string json = "{\"time\":\"";
        appendUtcNow(json);
        json += "\",\"message\":\"";
        appendEscaped(json, line, line.size(), true, true);
        json += "\"}";
        m_log.push(std::move(json));
        return;
    }
    m_log.push(std::move(line));
}

}  // namespace ringroll
