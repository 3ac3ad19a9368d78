#pragma once
// POST /collect: a device's batch of events (EventBatch.h), checked and written to the store, answered
// only once the store has committed it.
//
//   request   Content-Type: application/json; Content-Encoding: gzip (or none); Content-Length required
//   200       {"device":"...","first":41,"last":140,"stored":97,"duplicates":3}: every event of the batch,
//             sequence numbers first to last, is in the store now ("stored" of them written by this
//             request, "duplicates" there before, the same): the device may count them delivered
//   400       not gzip, not JSON, or a field that breaks a rule (the message names it); nothing stored
//   409       an event's (device, seq) is stored with other content (a replay of numbers that were
//             already used): none of the batch is stored, the stored row stays
//   403       the device id has a key (EventBatch.h) and the batch does not carry it: nothing stored
//   411, 413  no Content-Length; a body over maxBodyBytes (refused before it is read), a body that inflates
//             past maxJsonBytes (a "gzip bomb": inflating stops there) or more than MAX_EVENTS events
//   415       another content type, or an encoding other than gzip
//   503       the store failed (its message is logged, not sent); nothing acknowledged: send again
//
// Writes are grouped: the batches that arrive while the store's writers are busy go together into the
// next commit, each batch still all or nothing (CollectStore.h). Up to CollectStore::writers() commits run
// at once, never two with the same device: a batch whose device is in a running commit waits for the
// next one. handle() blocks its caller until its batch's commit is done. Thread-safe.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "CollectStore.h"

namespace ringroll::collect {

inline constexpr std::string_view COLLECT_PATH = "/collect";

struct CollectLimits {
    std::size_t maxBodyBytes = tavo::platform::batch::MAX_BODY_BYTES;
    std::size_t maxJsonBytes = tavo::platform::batch::MAX_JSON_BYTES;
};

struct CollectReply {
    int status = 200;
    std::string body;  // JSON for 200, a line of text otherwise
    std::string contentType = "text/plain; charset=utf-8";
};

class CollectEndpoint {
  public:
    // `log` takes the store's failures (one line each); may be empty.
    CollectEndpoint(std::unique_ptr<CollectStore> store, std::function<void(std::string)> log = {},
                    CollectLimits limits = {});
    ~CollectEndpoint();

    // From the request's head alone: the refusal, or nothing when its body may be read.
    std::optional<CollectReply> precheck(std::string_view method, std::string_view contentType,
                                         std::string_view contentEncoding, bool hasContentLength,
                                         std::uint64_t contentLength) const;
    // The whole request (its head passed precheck).
    CollectReply handle(std::string_view contentEncoding, std::string_view body);

    CollectStore& store() { return *m_store; }
    const CollectLimits& limits() const { return m_limits; }

  private:
    struct Pending;
    WriteOutcome write(const tavo::platform::EventBatch& batch);

    std::unique_ptr<CollectStore> m_store;
    std::function<void(std::string)> m_log;
    CollectLimits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<Pending*> m_queue;
    std::size_t m_writing = 0;     // commits running
    std::set<std::string> m_busy;  // the devices in them
};

}  // namespace ringroll::collect
