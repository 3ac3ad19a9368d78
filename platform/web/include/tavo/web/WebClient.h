#pragma once
// Web requests over libcurl's multi interface, stepped from the frame loop so that the main thread never
// waits on the network.
//
//     auto request = web.post(base + "/appserver/index.php/GetGBConfig", form);
//     co_await webRequestDone(request);     // inside a FrameSequence; resumes on a later frame
//     if (request->transportError() || request->httpError()) log(request->error());
//     else use(request->body());
//
// The frame loop calls step() once per frame; step() never blocks. A request is a shared handle that its
// owner polls: done, transport error, HTTP error (status 400 and above), status, error text, body bytes.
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
// Request forms ("application/x-www-form-urlencoded"): fields in the order given, joined by "&", each key
// and value percent-encoded byte by byte (UTF-8 text as it comes): letters, digits and "-._~" stay, every
// other byte, space included, becomes "%XX" with upper-case hex.
//
// Error texts: libcurl's own message for transport errors ("Operation timed out after ...", "SSL
// certificate problem: ..."); "refused: ..." texts for URLs outside the safe form; for HTTP errors the
// status line as the server sent it ("HTTP/1.1 404 Not Found"), or "HTTP <status>" without one.
//
// Everything runs on the main thread; a client and its requests are not to be shared across threads.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo/platform/engine/FrameSequence.h"

namespace platform {

struct WebSettings {
    // Plain "http" URLs are sent only when this is set; meant for a test server on the local machine.
    bool allowHttp = false;
    // A file of PEM certificates trusted instead of the system's store; empty: the system's store.
    std::string caBundle;
    std::chrono::milliseconds connectTimeout{10'000};
    // From the start of the transfer to its last byte.
    std::chrono::milliseconds totalTimeout{30'000};
    // The largest response body accepted, in bytes.
    std::size_t maxBodyBytes = 1024 * 1024;
};

// Form fields in the order they are sent.
using WebForm = std::vector<std::pair<std::string, std::string>>;

// The body of a form: "k1=v1&k2=v2", encoded as described above.
std::string encodeForm(const WebForm& form);

class WebClient;
class WebRequest;
using WebRequestHandle = std::shared_ptr<WebRequest>;

class WebRequest {
  public:
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Whether the request has ended, one way or another. The other answers are final once it has.
    bool done() const noexcept { return m_done; }
    // Ended without a complete HTTP answer: refused URL, no connection, TLS failure, timeout, body over the
    // limit, cancelled.
    bool transportError() const noexcept { return m_transportError; }
    // A complete answer whose status is 400 or above.
    bool httpError() const noexcept { return m_done && !m_transportError && m_status >= 400; }
    // The HTTP status of the answer; 0 when there was none.
    long status() const noexcept { return m_status; }
    // Empty on success; otherwise why the request failed.
    const std::string& error() const noexcept { return m_error; }
    // The body of the answer as bytes (also for HTTP errors); empty after a transport error.
    const std::string& body() const noexcept { return m_body; }
    const std::string& url() const noexcept { return m_url; }

    // Ends the request now as a transport error "request cancelled"; no-op once done.
    void cancel();

    // A request that has already ended with the given outcome, for fakes of WebClient in tests of its
    // users. `transportError` false with a status of 400 or above is an HTTP error.
    static WebRequestHandle finished(std::string url, bool transportError, long status, std::string body,
                                     std::string error);

  private:
    friend class WebClient;
    struct Transfer;
    explicit WebRequest(std::string url);
    void finishError(std::string error);

    std::string m_url;
    bool m_done = false;
    bool m_transportError = false;
    long m_status = 0;
    std::string m_error;
    std::string m_body;
    std::unique_ptr<Transfer> m_transfer;  // while running
};

class WebClient {
  public:
    explicit WebClient(WebSettings settings = {});
    virtual ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // POST of `form` as "application/x-www-form-urlencoded".
    virtual WebRequestHandle post(std::string url, const WebForm& form);
    virtual WebRequestHandle get(std::string url);

    // Advances every transfer as far as it goes without waiting and ends the finished ones. Once per frame.
    virtual void step();

    // For tools and tests with nothing else to do between frames: waits up to `timeout` for network
    // activity (never on the game's frame loop). step() still has to be called.
    void wait(std::chrono::milliseconds timeout);

    // Transfers in flight.
    std::size_t active() const noexcept { return m_running.size(); }
    const WebSettings& settings() const noexcept { return m_settings; }

  private:
    friend class WebRequest;
    WebRequestHandle start(std::string url, const std::string* postBody);
    void detach(WebRequest& request);  // removes its transfer from the multi handle

    WebSettings m_settings;
    void* m_multi = nullptr;  // CURLM*
    std::vector<WebRequest*> m_running;
};

// A wait for a FrameSequence: goes on at once when the request is done (or there is none), otherwise on the
// first frame after it is. The wait holds the handle, so cancelling the sequence cancels the request once
// nothing else holds it.
sequence_detail::ConditionWait webRequestDone(WebRequestHandle request);

}  // namespace platform
