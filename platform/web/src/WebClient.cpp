#include "tavo/web/WebClient.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace tavo::platform {
namespace {

constexpr long MAX_REDIRECTS = 5;
constexpr const char* CURL_LIBRARY = "libcurl.so.4";

// libcurl's functions, taken from the library when the first request starts rather than when the program
// loads: a program that makes no request (most runs of `tavo`, a game offline) does not load libcurl and
// the two dozen libraries it pulls in. The headers give the types; the library is the one the program
// was built against (its soname).
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_free) free = nullptr;
    std::string error;  // why the library could not be used; empty when it can
};

template <class F>
bool take(void* library, const char* name, F& out, std::string& error) {
    out = reinterpret_cast<F>(dlsym(library, name));
    if (!out && error.empty()) error = std::string(CURL_LIBRARY) + " has no " + name;
    return out != nullptr;
}

// Loaded and set up once (curl_global_init included), on the first call; kept for the process.
const Curl& curl() {
    static const Curl loaded = [] {
        Curl c;
        void* library = dlopen(CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            c.error = why ? why : std::string("cannot load ") + CURL_LIBRARY;
            return c;
        }
        bool ok = take(library, "curl_global_init", c.global_init, c.error);
        ok = take(library, "curl_multi_init", c.multi_init, c.error) && ok;
        ok = take(library, "curl_multi_cleanup", c.multi_cleanup, c.error) && ok;
        ok = take(library, "curl_multi_add_handle", c.multi_add_handle, c.error) && ok;
        ok = take(library, "curl_multi_remove_handle", c.multi_remove_handle, c.error) && ok;
        ok = take(library, "curl_multi_perform", c.multi_perform, c.error) && ok;
        ok = take(library, "curl_multi_info_read", c.multi_info_read, c.error) && ok;
        ok = take(library, "curl_multi_poll", c.multi_poll, c.error) && ok;
        ok = take(library, "curl_easy_init", c.easy_init, c.error) && ok;
        ok = take(library, "curl_easy_cleanup", c.easy_cleanup, c.error) && ok;
        ok = take(library, "curl_easy_setopt", c.easy_setopt, c.error) && ok;
        ok = take(library, "curl_easy_getinfo", c.easy_getinfo, c.error) && ok;
        ok = take(library, "curl_easy_strerror", c.easy_strerror, c.error) && ok;
        ok = take(library, "curl_slist_append", c.slist_append, c.error) && ok;
        ok = take(library, "curl_slist_free_all", c.slist_free_all, c.error) && ok;
        ok = take(library, "curl_url", c.url, c.error) && ok;
        ok = take(library, "curl_url_set", c.url_set, c.error) && ok;
        ok = take(library, "curl_url_get", c.url_get, c.error) && ok;
        ok = take(library, "curl_url_cleanup", c.url_cleanup, c.error) && ok;
        ok = take(library, "curl_free", c.free, c.error) && ok;
        if (ok && c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) c.error = "libcurl's global set-up failed";
        return c;
    }();
    return loaded;
}

CURLM* multiOf(void* p) {
    return static_cast<CURLM*>(p);
}

// The scheme of `url` in lower case, or empty when it does not parse as a URL.
std::string schemeOf(const std::string& url) {
    std::string scheme;
    const Curl& c = curl();
    CURLU* u = c.url();
    if (!u) return scheme;
    if (c.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (c.url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) scheme = part;
        c.free(part);
    }
    c.url_cleanup(u);
    return scheme;
}

std::string trimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return std::string(line);
}

}  // namespace

// A request with its libcurl transfer while it runs.
class CurlWebRequest : public WebRequest {
  public:
    explicit CurlWebRequest(std::string url) : WebRequest(std::move(url)) {}
    ~CurlWebRequest() override {
        if (owner) owner->detach(*this);
        cleanup();
    }

    void cleanup() {
        if (easy) curl().easy_cleanup(easy);
        if (headers) curl().slist_free_all(headers);
        easy = nullptr;
        headers = nullptr;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<CurlWebRequest*>(user);
        const size_t n = size * count;
        std::string& body = self->receivedBody();
        if (n > self->maxBody - std::min(self->maxBody, body.size())) {
            self->overLimit = true;
            return 0;  // ends the transfer with a write error
        }
        body.append(data, n);
        return n;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<CurlWebRequest*>(user);
        const std::string_view line(data, size * count);
        if (line.substr(0, 5) == "HTTP/") self->statusLine = trimLineEnd(line);
        return size * count;
    }

    using WebRequest::complete;
    using WebRequest::fail;
    using WebRequest::receivedBody;

    CurlWebClient* owner = nullptr;  // while the transfer is in the owner's multi handle
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string statusLine;  // the latest "HTTP/..." line received
    std::size_t maxBody = 0;
    bool overLimit = false;

  protected:
    void abort() override {
        if (owner) owner->detach(*this);
    }
};

CurlWebClient::CurlWebClient(WebSettings settings) : m_settings(std::move(settings)) {}

CurlWebClient::~CurlWebClient() {
    while (!m_running.empty()) {
        CurlWebRequest* request = m_running.back();
        detach(*request);
        request->fail("request cancelled");
    }
    if (m_multi) curl().multi_cleanup(multiOf(m_multi));
}

WebRequestHandle CurlWebClient::post(std::string url, const WebForm& form) {
    const std::string body = encodeForm(form);
    return start(std::move(url), &body);
}

WebRequestHandle CurlWebClient::get(std::string url) {
    return start(std::move(url), nullptr);
}

WebRequestHandle CurlWebClient::postBody(std::string url, const WebBody& body) {
    if (const std::string refusal = webBodyRefusal(body); !refusal.empty())
        return WebRequest::finished(std::move(url), true, 0, {}, refusal);
    return start(std::move(url), &body.bytes, body.contentType, body.contentEncoding);
}

WebRequestHandle CurlWebClient::start(std::string url, const std::string* postBody, std::string_view type,
                                      std::string_view encoding) {
    auto request = std::make_shared<CurlWebRequest>(url);
    const Curl& c = curl();
    if (!c.error.empty()) {
        request->fail("refused: the web client could not be set up (" + c.error + ")");
        return request;
    }
    if (!m_multi) m_multi = c.multi_init();
    if (!m_multi) {
        request->fail("refused: the web client could not be set up");
        return request;
    }
    const std::string scheme = schemeOf(url);
    if (scheme.empty()) {
        request->fail("refused: not a valid URL");
        return request;
    }
    if (scheme != "https" && !(scheme == "http" && m_settings.allowHttp)) {
        request->fail(scheme == "http" ? "refused: plain http is not allowed, only https"
                                       : "refused: only https URLs are allowed");
        return request;
    }

    if (!m_settings.caBundle.empty()) {
        // libcurl reads the bundle on the frame loop's thread: a FIFO or a device there would block it.
        struct stat st {};
        if (::stat(m_settings.caBundle.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            request->fail("refused: the CA bundle " + m_settings.caBundle + " is not a regular file");
            return request;
        }
    }

    request->maxBody = m_settings.maxBodyBytes;
    CURL* easy = request->easy = c.easy_init();
    if (!easy) {
        request->fail("refused: out of resources for a transfer");
        return request;
    }

    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(c.easy_setopt(easy, CURLOPT_URL, url.c_str()));
    set(c.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, scheme.c_str()));
    set(c.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str()));
    set(c.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
    set(c.easy_setopt(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS));
    set(c.easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302)));
    set(c.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(c.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(c.easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    if (!m_settings.caBundle.empty()) {
        set(c.easy_setopt(easy, CURLOPT_CAINFO, m_settings.caBundle.c_str()));
        set(c.easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr)));
    }
    set(c.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(c.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.connectTimeout.count())));
    set(c.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_settings.totalTimeout.count())));
    set(c.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_settings.maxBodyBytes)));
    set(c.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlWebRequest::onBody));
    set(c.easy_setopt(easy, CURLOPT_WRITEDATA, request.get()));
    set(c.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlWebRequest::onHeader));
    set(c.easy_setopt(easy, CURLOPT_HEADERDATA, request.get()));
    set(c.easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorBuffer));
    set(c.easy_setopt(easy, CURLOPT_PRIVATE, request.get()));
    if (postBody) {
        const std::string typeHeader = "Content-Type: " + std::string(type);
        request->headers = c.slist_append(nullptr, typeHeader.c_str());
        if (request->headers) request->headers = c.slist_append(request->headers, "Expect:");
        if (request->headers && !encoding.empty()) {
            const std::string encodingHeader = "Content-Encoding: " + std::string(encoding);
            request->headers = c.slist_append(request->headers, encodingHeader.c_str());
        }
        ok = ok && request->headers;
        set(c.easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers));
        set(c.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size())));
        set(c.easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, postBody->c_str()));
    } else {
        set(c.easy_setopt(easy, CURLOPT_HTTPGET, 1L));
    }
    if (!ok) {
        request->cleanup();
        request->fail("refused: this libcurl does not support the required settings");
        return request;
    }
    if (c.multi_add_handle(multiOf(m_multi), easy) != CURLM_OK) {
        request->cleanup();
        request->fail("refused: the transfer could not be started");
        return request;
    }
    request->owner = this;
    m_running.push_back(request.get());
    return request;
}

void CurlWebClient::detach(CurlWebRequest& request) {
    if (!request.owner) return;
    curl().multi_remove_handle(multiOf(m_multi), request.easy);
    m_running.erase(std::remove(m_running.begin(), m_running.end(), &request), m_running.end());
    request.owner = nullptr;
    request.cleanup();
}

void CurlWebClient::step() {
    if (!m_multi || m_running.empty()) return;
    const Curl& c = curl();
    int stillRunning = 0;
    c.multi_perform(multiOf(m_multi), &stillRunning);
    int left = 0;
    while (CURLMsg* msg = c.multi_info_read(multiOf(m_multi), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        const CURLcode result = msg->data.result;
        char* privateData = nullptr;
        c.easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &privateData);
        auto* request = reinterpret_cast<CurlWebRequest*>(privateData);
        if (!request || !request->owner) continue;
        long status = 0;
        c.easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        const bool overLimit = request->overLimit || result == CURLE_FILESIZE_EXCEEDED;
        std::string error;
        if (overLimit) {
            error = "response body over the limit of " + std::to_string(m_settings.maxBodyBytes) + " bytes";
        } else if (result != CURLE_OK) {
            error = request->errorBuffer[0] ? std::string(request->errorBuffer) : c.easy_strerror(result);
        } else if (status >= 400) {
            error = request->statusLine.empty() ? "HTTP " + std::to_string(status) : request->statusLine;
        }
        // msg points into the multi handle's queue, which removal may change: not used after.
        detach(*request);
        if (result != CURLE_OK || overLimit) {
            request->fail(std::move(error), status);
        } else {
            std::string body = std::move(request->receivedBody());
            request->complete(status, std::move(body), std::move(error));
        }
    }
}

void CurlWebClient::wait(std::chrono::milliseconds timeout) {
    if (!m_multi) return;
    curl().multi_poll(multiOf(m_multi), nullptr, 0, static_cast<int>(timeout.count()), nullptr);
}

}  // namespace tavo::platform
