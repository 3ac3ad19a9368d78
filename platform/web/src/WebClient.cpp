#include "tavo/web/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

namespace platform {
namespace {

constexpr long MAX_REDIRECTS = 5;

CURLM* multiOf(void* p) {
    return static_cast<CURLM*>(p);
}

// libcurl's one-time global set-up; thread-safe in the libcurl versions this builds against.
bool globalInit() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

// The scheme of `url` in lower case, or empty when it does not parse as a URL.
std::string schemeOf(const std::string& url) {
    std::string scheme;
    CURLU* u = curl_url();
    if (!u) return scheme;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) scheme = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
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
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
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

CurlWebClient::CurlWebClient(WebSettings settings) : m_settings(std::move(settings)) {
    if (globalInit()) m_multi = curl_multi_init();
}

CurlWebClient::~CurlWebClient() {
    while (!m_running.empty()) {
        CurlWebRequest* request = m_running.back();
        detach(*request);
        request->fail("request cancelled");
    }
    if (m_multi) curl_multi_cleanup(multiOf(m_multi));
}

WebRequestHandle CurlWebClient::post(std::string url, const WebForm& form) {
    const std::string body = encodeForm(form);
    return start(std::move(url), &body);
}

WebRequestHandle CurlWebClient::get(std::string url) {
    return start(std::move(url), nullptr);
}

WebRequestHandle CurlWebClient::start(std::string url, const std::string* postBody) {
    auto request = std::make_shared<CurlWebRequest>(url);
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

    request->maxBody = m_settings.maxBodyBytes;
    CURL* easy = request->easy = curl_easy_init();
    if (!easy) {
        request->fail("refused: out of resources for a transfer");
        return request;
    }

    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, scheme.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS));
    set(curl_easy_setopt(easy, CURLOPT_POSTREDIR,
                         static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302)));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    if (!m_settings.caBundle.empty()) {
        set(curl_easy_setopt(easy, CURLOPT_CAINFO, m_settings.caBundle.c_str()));
        set(curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr)));
    }
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(m_settings.connectTimeout.count())));
    set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_settings.totalTimeout.count())));
    set(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_settings.maxBodyBytes)));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlWebRequest::onBody));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get()));
    set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlWebRequest::onHeader));
    set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get()));
    set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorBuffer));
    set(curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get()));
    if (postBody) {
        request->headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        if (request->headers) request->headers = curl_slist_append(request->headers, "Expect:");
        ok = ok && request->headers;
        set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers));
        set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size())));
        set(curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, postBody->c_str()));
    } else {
        set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
    }
    if (!ok) {
        request->cleanup();
        request->fail("refused: this libcurl does not support the required settings");
        return request;
    }
    if (curl_multi_add_handle(multiOf(m_multi), easy) != CURLM_OK) {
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
    curl_multi_remove_handle(multiOf(m_multi), request.easy);
    m_running.erase(std::remove(m_running.begin(), m_running.end(), &request), m_running.end());
    request.owner = nullptr;
    request.cleanup();
}

void CurlWebClient::step() {
    if (!m_multi || m_running.empty()) return;
    int stillRunning = 0;
    curl_multi_perform(multiOf(m_multi), &stillRunning);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multiOf(m_multi), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        const CURLcode result = msg->data.result;
        char* privateData = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &privateData);
        auto* request = reinterpret_cast<CurlWebRequest*>(privateData);
        if (!request || !request->owner) continue;
        long status = 0;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        const bool overLimit = request->overLimit || result == CURLE_FILESIZE_EXCEEDED;
        std::string error;
        if (overLimit) {
            error = "response body over the limit of " + std::to_string(m_settings.maxBodyBytes) + " bytes";
        } else if (result != CURLE_OK) {
            error = request->errorBuffer[0] ? std::string(request->errorBuffer) : curl_easy_strerror(result);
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
    curl_multi_poll(multiOf(m_multi), nullptr, 0, static_cast<int>(timeout.count()), nullptr);
}

}  // namespace platform
