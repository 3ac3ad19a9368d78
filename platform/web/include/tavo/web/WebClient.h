#pragma once
// Web requests over libcurl's multi interface, stepped from the frame loop so that the main thread never
// waits on the network: the desktop's implementation of tavo::platform::WebClient
// (tavo/platform/web/WebClient.h, which describes requests, handles and forms).
//
// Dropping the last handle of an unfinished request cancels it: its transfer leaves the multi handle at
// once and no further bytes are read. So a FrameSequence that holds its request and is cancelled takes its
// transfer with it. Destroying the client cancels what is still running; those requests end as transport
// errors with the error text "request cancelled".
//
// The safe standard form, not open to callers:
// - the peer's certificate and host name are always verified (TLS 1.2 or later);
// - only "https" URLs are sent; "http" only with WebSettings::allowHttp (a local test server). Any other
//   URL ends the request at once, before any connection, as a transport error;
// - redirects (at most 5) are followed only to the scheme of the original URL, so an https request never
//   continues over http; 301 and 302 keep a POST a POST, 303 turns it into a GET as HTTP says;
// - connect and total timeouts; a body over WebSettings::maxBodyBytes ends the request as a transport
//   error (the bytes read so far are dropped).
//
// Error texts: libcurl's own message for transport errors ("Operation timed out after ...", "SSL
// certificate problem: ..."); "refused: ..." texts for URLs outside the safe form; for HTTP errors the
// status line as the server sent it ("HTTP/1.1 404 Not Found"), or "HTTP <status>" without one.
//
// Everything runs on the main thread; a client and its requests are not to be shared across threads.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "tavo/platform/web/WebClient.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class CurlWebRequest;

class CurlWebClient : public WebClient {
  public:
    explicit CurlWebClient(WebSettings settings = {});
    ~CurlWebClient() override;

    WebRequestHandle post(std::string url, const WebForm& form) override;
    WebRequestHandle get(std::string url) override;
    WebRequestHandle postBody(std::string url, const WebBody& body) override;
    void step() override;
    void wait(std::chrono::milliseconds timeout) override;
    std::size_t active() const noexcept override { return m_running.size(); }
    const WebSettings& settings() const noexcept { return m_settings; }

  private:
    friend class CurlWebRequest;
    // `type` and `encoding` (empty: none) are the body's headers.
    WebRequestHandle start(std::string url, const std::string* postBody,
                           std::string_view type = "application/x-www-form-urlencoded",
                           std::string_view encoding = {});
    void detach(CurlWebRequest& request);  // removes its transfer from the multi handle

    WebSettings m_settings;
    void* m_multi = nullptr;  // CURLM*
    std::vector<CurlWebRequest*> m_running;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
