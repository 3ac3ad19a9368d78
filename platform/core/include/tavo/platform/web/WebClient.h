#pragma once
// Web requests, as the SDK sees them: a client that starts requests and a shared handle per request that
// its owner polls. Implementations: the desktop's libcurl client (tavo/web/WebClient.h, CurlWebClient) and
// the browser's fetch client (tavo/browser/FetchWebClient.h); tests have fakes.
//
//     auto request = web.post(base + "/appserver/index.php/GetGBConfig", form);
//     co_await webRequestDone(request);     // inside a FrameSequence; resumes on a later frame
//     if (request->transportError() || request->httpError()) log(request->error());
//     else use(request->body());
//
// The frame loop calls step() once per frame; step() never blocks. A request answers: done, transport
// error, HTTP error (status 400 and above), status, error text, body bytes. Dropping the last handle of an
// unfinished request cancels it. Destroying a client cancels what is still running; those requests end as
// transport errors with the error text "request cancelled".
//
// Every implementation keeps the same safe form: only "https" URLs are sent, "http" only with
// WebSettings::allowHttp (a local test server); any other URL ends the request at once as a transport error
// whose text begins with "refused: "; a body over WebSettings::maxBodyBytes ends the request as a transport
// error; requests time out.
//
// Request forms ("application/x-www-form-urlencoded"): fields in the order given, joined by "&", each key
// and value percent-encoded byte by byte (UTF-8 text as it comes): letters, digits and "-._~" stay, every
// other byte, space included, becomes "%XX" with upper-case hex.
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

#pragma GCC visibility push(default)

namespace tavo::platform {

struct WebSettings {
    // Plain "http" URLs are sent only when this is set; meant for a test server on the local machine.
    bool allowHttp = false;
    // A file of PEM certificates trusted instead of the system's store; empty: the system's store. (The
    // browser always uses its own store.)
    std::string caBundle;
    std::chrono::milliseconds connectTimeout{10'000};
    // From the start of the transfer to its last byte.
    std::chrono::milliseconds totalTimeout{30'000};
    // The largest response body accepted, in bytes.
    std::size_t maxBodyBytes = 1024 * 1024;
};

// Form fields in the order they are sent.
using WebForm = std::vector<std::pair<std::string, std::string>>;

// A request body other than a form: its bytes and how they are to be read ("Content-Type", and
// "Content-Encoding" when not empty). Both header values are printable ASCII (a control character, CR and
// LF among them, ends the request as refused).
struct WebBody {
    std::string contentType;
    std::string contentEncoding;
    std::string bytes;
};

// The refusal text for a body whose header values could break the request, or empty.
std::string webBodyRefusal(const WebBody& body);

// The body of a form: "k1=v1&k2=v2", encoded as described above.
std::string encodeForm(const WebForm& form);

// Which scheme `url` starts with, in lower case ("https"), or empty when it has none (no "scheme://").
std::string webUrlScheme(std::string_view url);
// The refusal text for a URL outside the safe form, or empty when `url` may be sent.
std::string webRefusal(std::string_view url, const WebSettings& settings);

class WebRequest;
using WebRequestHandle = std::shared_ptr<WebRequest>;

class WebRequest {
  public:
    explicit WebRequest(std::string url);
    virtual ~WebRequest();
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

  protected:
    // For implementations. A complete HTTP answer (`error` empty below 400, the status line from 400 on).
    void complete(long status, std::string body, std::string error);
    // A transport error; the body read so far is dropped.
    void fail(std::string error, long status = 0);
    // The body as it arrives, for implementations that append to it.
    std::string& receivedBody() noexcept { return m_body; }
    // Stops the transfer behind the request; cancel() calls it before the request ends as cancelled.
    // An implementation's destructor stops its own transfer.
    virtual void abort() {}

  private:
    std::string m_url;
    bool m_done = false;
    bool m_transportError = false;
    long m_status = 0;
    std::string m_error;
    std::string m_body;
};

class WebClient {
  public:
    WebClient() = default;
    virtual ~WebClient() = default;
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // POST of `form` as "application/x-www-form-urlencoded".
    virtual WebRequestHandle post(std::string url, const WebForm& form) = 0;
    virtual WebRequestHandle get(std::string url) = 0;
    // POST of `body` as it is. A client that cannot send one ends the request at once as refused.
    virtual WebRequestHandle postBody(std::string url, const WebBody& body);

    // Advances every transfer as far as it goes without waiting and ends the finished ones. Once per frame.
    virtual void step() = 0;

    // For tools and tests with nothing else to do between frames: waits up to `timeout` for network
    // activity (never on the game's frame loop); answers at once where the platform cannot wait. step()
    // still has to be called.
    virtual void wait(std::chrono::milliseconds timeout) { (void)timeout; }

    // Transfers in flight.
    virtual std::size_t active() const noexcept { return 0; }
};

// A wait for a FrameSequence: goes on at once when the request is done (or there is none), otherwise on the
// first frame after it is. The wait holds the handle, so cancelling the sequence cancels the request once
// nothing else holds it.
sequence_detail::ConditionWait webRequestDone(WebRequestHandle request);

}  // namespace tavo::platform

#pragma GCC visibility pop
