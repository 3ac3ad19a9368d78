#include "tavo/browser/FetchWebClient.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavo::platform::browser {

// A request with its browser transfer while it runs. The transfer's events find the request through the
// fetch's user data, which is cleared before the transfer is closed, so a late event finds nothing.
class FetchRequest : public WebRequest {
  public:
    FetchRequest(std::string url, FetchWebClient& owner) : WebRequest(std::move(url)), m_owner(&owner) {}
    ~FetchRequest() override { stop(); }

    bool begin(const std::string* postBody, const WebBody* headers, const WebSettings& settings) {
        m_maxBody = settings.maxBodyBytes;
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, postBody ? "POST" : "GET");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.timeoutMSecs = static_cast<unsigned long>(settings.totalTimeout.count());
        attr.userData = this;
        attr.onsuccess = &FetchRequest::onEnd;
        attr.onerror = &FetchRequest::onEnd;
        attr.onprogress = &FetchRequest::onProgress;
        static const char* const kFormHeaders[] = {"Content-Type", "application/x-www-form-urlencoded",
                                                   nullptr};
        if (postBody) {
            m_postBody = *postBody;
            attr.requestHeaders = kFormHeaders;
            if (headers) {
                m_headerText = {"Content-Type", headers->contentType, "Content-Encoding",
                                headers->contentEncoding};
                m_headers.clear();
                for (std::size_t i = 0; i < m_headerText.size(); i += 2) {
                    if (m_headerText[i + 1].empty()) continue;
                    m_headers.push_back(m_headerText[i].c_str());
                    m_headers.push_back(m_headerText[i + 1].c_str());
                }
                m_headers.push_back(nullptr);
                attr.requestHeaders = m_headers.data();
            }
            attr.requestData = m_postBody.data();
            attr.requestDataSize = m_postBody.size();
        }
        m_fetch = emscripten_fetch(&attr, url().c_str());
        return m_fetch != nullptr;
    }

    using WebRequest::fail;
    // Leaves the client without ending the request (the caller ends it).
    void leave() { stop(); }

  protected:
    void abort() override { stop(); }

  private:
    void stop() {
        if (m_owner) {
            auto& running = m_owner->m_running;
            running.erase(std::remove(running.begin(), running.end(), this), running.end());
            m_owner = nullptr;
        }
        if (m_fetch) {
            emscripten_fetch_t* fetch = m_fetch;
            m_fetch = nullptr;
            fetch->userData = nullptr;
            emscripten_fetch_close(fetch);
        }
    }

    static void onProgress(emscripten_fetch_t* fetch) {
        auto* self = static_cast<FetchRequest*>(fetch->userData);
        if (!self) return;
        if (fetch->totalBytes > self->m_maxBody || fetch->dataOffset + fetch->numBytes > self->m_maxBody) {
            self->stop();
            self->fail(self->overLimit());
        }
    }

    static void onEnd(emscripten_fetch_t* fetch) {
        auto* self = static_cast<FetchRequest*>(fetch->userData);
        if (!self) return;
        const long status = fetch->status;
        std::string body;
        if (fetch->data && fetch->numBytes <= self->m_maxBody)
            body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        const bool overLimit = fetch->numBytes > self->m_maxBody;
        const std::string reason(fetch->statusText, strnlen(fetch->statusText, sizeof fetch->statusText));
        self->stop();
        if (overLimit) {
            self->fail(self->overLimit(), status);
        } else if (status == 0) {
            self->fail("network error: no answer (no connection, a cross-origin refusal or a timeout)" +
                       (reason.empty() ? std::string() : ": " + reason));
        } else if (status >= 400) {
            self->complete(status, std::move(body),
                           "HTTP " + std::to_string(status) + (reason.empty() ? "" : " " + reason));
        } else {
            self->complete(status, std::move(body), {});
        }
    }

    std::string overLimit() const {
        return "response body over the limit of " + std::to_string(m_maxBody) + " bytes";
    }

    FetchWebClient* m_owner = nullptr;
    emscripten_fetch_t* m_fetch = nullptr;
    std::string m_postBody;  // the fetch reads it while it runs
    std::vector<std::string> m_headerText;
    std::vector<const char*> m_headers;  // into m_headerText, ending with a null
    std::size_t m_maxBody = 0;
};

FetchWebClient::FetchWebClient(WebSettings settings) : m_settings(std::move(settings)) {}

FetchWebClient::~FetchWebClient() {
    while (!m_running.empty()) m_running.back()->cancel();
}

WebRequestHandle FetchWebClient::post(std::string url, const WebForm& form) {
    const std::string body = encodeForm(form);
    return start(std::move(url), &body);
}

WebRequestHandle FetchWebClient::get(std::string url) {
    return start(std::move(url), nullptr);
}

WebRequestHandle FetchWebClient::postBody(std::string url, const WebBody& body) {
    if (const std::string refusal = webBodyRefusal(body); !refusal.empty())
        return WebRequest::finished(std::move(url), true, 0, {}, refusal);
    return start(std::move(url), &body.bytes, &body);
}

WebRequestHandle FetchWebClient::start(std::string url, const std::string* postBody, const WebBody* headers) {
    const std::string refusal = webRefusal(url, m_settings);
    auto request = std::make_shared<FetchRequest>(std::move(url), *this);
    m_running.push_back(request.get());
    if (!refusal.empty()) {
        request->leave();
        request->fail(refusal);
        return request;
    }
    if (!request->begin(postBody, headers, m_settings)) {
        request->leave();
        request->fail("refused: the browser could not start the transfer");
    }
    return request;
}

}  // namespace tavo::platform::browser
