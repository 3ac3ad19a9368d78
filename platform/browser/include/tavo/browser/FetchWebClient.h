#pragma once
// Web requests in the browser: tavo::platform::WebClient over emscripten's fetch (XMLHttpRequest), the
// browser's implementation of the web seam (tavo/platform/web/WebClient.h describes requests and forms).
//
// The browser runs the transfers on its own; their ends arrive as events between frames, on the main
// thread, and a FrameSequence waiting on a request resumes on the frame after. step() has nothing to do.
//
// The same safe form as the desktop's client: only "https" URLs, "http" only with WebSettings::allowHttp
// (the refusals are the same "refused: ..." texts, before anything is sent); the total timeout; a body
// over WebSettings::maxBodyBytes ends the request as a transport error. The browser adds its own rules on
// top: certificates are checked against its own store (WebSettings::caBundle does not apply), a page
// served over https cannot reach http at all, and a server on another origin must answer the browser's
// cross-origin checks (`tavo serve --allow-origin ORIGIN`). Redirects are followed by the browser.
//
// Error texts: "network error: ..." for a transfer that got no HTTP answer (no connection, a cross-origin
// refusal, a timeout: the browser does not tell these apart to the page), "HTTP <status> <reason>" for
// HTTP errors. Dropping the last handle of a running request, or cancel(), aborts its transfer.
//
// Main thread only.

#include <cstddef>
#include <string>
#include <vector>

#include "tavo/platform/web/WebClient.h"

namespace tavo::platform::browser {

class FetchRequest;

class FetchWebClient : public WebClient {
  public:
    explicit FetchWebClient(WebSettings settings = {});
    ~FetchWebClient() override;

    WebRequestHandle post(std::string url, const WebForm& form) override;
    WebRequestHandle get(std::string url) override;
    WebRequestHandle postBody(std::string url, const WebBody& body) override;
    void step() override {}
    std::size_t active() const noexcept override { return m_running.size(); }
    const WebSettings& settings() const noexcept { return m_settings; }

  private:
    friend class FetchRequest;
    WebRequestHandle start(std::string url, const std::string* postBody, const WebBody* headers = nullptr);

    WebSettings m_settings;
    std::vector<FetchRequest*> m_running;
};

}  // namespace tavo::platform::browser
