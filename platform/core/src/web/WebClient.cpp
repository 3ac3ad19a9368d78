#include "tavo/platform/web/WebClient.h"

#include "tavo/platform/Text.h"

namespace tavo::platform {

std::string encodeForm(const WebForm& form) {
    std::string out;
    for (const auto& [key, value] : form) {
        if (!out.empty()) out.push_back('&');
        text::appendPercentEncoded(out, key);
        out.push_back('=');
        text::appendPercentEncoded(out, value);
    }
    return out;
}

std::string webUrlScheme(std::string_view url) {
    const std::size_t end = url.find("://");
    if (end == std::string_view::npos || end == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return {};
        scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return scheme;
}

std::string webRefusal(std::string_view url, const WebSettings& settings) {
    const std::string scheme = webUrlScheme(url);
    if (scheme.empty() || url.size() == scheme.size() + 3) return "refused: not a valid URL";
    if (scheme == "https" || (scheme == "http" && settings.allowHttp)) return {};
    return scheme == "http" ? "refused: plain http is not allowed, only https"
                            : "refused: only https URLs are allowed";
}

std::string webBodyRefusal(const WebBody& body) {
    const auto headerValue = [](std::string_view v) {
        for (char c : v)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
        return true;
    };
    if (body.contentType.empty() || !headerValue(body.contentType) || !headerValue(body.contentEncoding))
        return "refused: a body's content type and encoding must be printable ASCII";
    return {};
}

WebRequestHandle WebClient::postBody(std::string url, const WebBody&) {
    return WebRequest::finished(std::move(url), true, 0, {}, "refused: this web client cannot send a body");
}

WebRequest::WebRequest(std::string url) : m_url(std::move(url)) {}

WebRequest::~WebRequest() = default;

void WebRequest::cancel() {
    if (m_done) return;
    abort();
    fail("request cancelled");
}

void WebRequest::complete(long status, std::string body, std::string error) {
    m_done = true;
    m_transportError = false;
    m_status = status;
    m_body = std::move(body);
    m_error = std::move(error);
}

void WebRequest::fail(std::string error, long status) {
    m_done = true;
    m_transportError = true;
    m_status = status;
    m_error = std::move(error);
    m_body.clear();
}

WebRequestHandle WebRequest::finished(std::string url, bool transportError, long status, std::string body,
                                      std::string error) {
    auto request = std::make_shared<WebRequest>(std::move(url));
    if (transportError)
        request->fail(std::move(error), status);
    else
        request->complete(status, std::move(body), std::move(error));
    return request;
}

sequence_detail::ConditionWait webRequestDone(WebRequestHandle request) {
    auto finished = [request = std::move(request)] { return !request || request->done(); };
    return waitUntil(std::move(finished));
}

}  // namespace tavo::platform
