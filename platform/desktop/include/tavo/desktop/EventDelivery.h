#pragma once
// The native component's delivery of its events to the maker's collector: store and forward.
//
// Every event is kept in the event store first (EventStore.h); delivery reads the events after the
// store's delivery mark, oldest first, in batches of at most `maxEvents` events and `maxJsonBytes` of
// JSON (EventBatch.h), and POSTs each, gzip-compressed, to <collectorUrl>/collect with the device's
// context. Only the collector's answer that it stored that batch (200 naming this device and the batch's
// first and last sequence numbers) moves the mark past it, in one transaction. So the device delivers
// at least once (a batch whose answer was lost, by a kill or a cut connection, goes again; the collector
// stores it once) and never loses an event to a kill.
//
// One batch is in flight at a time. step() never waits: it looks at the request, or at the clock, and
// returns; the transfer itself runs in the platform's web client (libcurl's multi interface on the desktop,
// fetch in the browser). Reading a batch is one indexed query of the local file.
//
// After a failure (no connection, a timeout, 5xx, 408, 429, an answer that does not acknowledge the
// batch) the same events go again after a back-off: firstRetrySeconds, doubled each time up to
// maxRetrySeconds, each delay drawn at random between its half and its whole (jitter, so that devices
// that lost the collector together do not come back together). A success resets it. A 413 halves the
// batch (down to one event). A refusal of the batch's content (400, 409), or of its device id's key
// (403: the id has another key at the collector), would come again for the same bytes: those events are let
// go, counted with the dropped ones, with an error line; an event the collector would refuse anyway
// (EventBatch.h's rules) is let go the same way before it is sent. Other statuses (404, 401, ...) say the
// address or the collector is wrong: retried with the back-off.
//
// "dropped" in every batch is the store's running count of events let go undelivered (its bound, or a
// refusal), so the collector sees the loss of a device that was offline too long.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "tavo/desktop/EventBatch.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/OptString.h"
#include "tavo/platform/web/WebClient.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

struct DeliverySettings {
    // The collector's base address ("https://collect.example.com"); empty: no delivery.
    std::string collectorUrl;
    std::size_t maxEvents = 200;
    std::size_t maxJsonBytes = 256 * 1024;
    double firstRetrySeconds = 1.0;
    double maxRetrySeconds = 300.0;
    // How often the store is looked at while nothing is pending.
    double idleSeconds = 1.0;
};

class EventDelivery {
  public:
    using Now = std::function<double()>;  // seconds on a monotonic clock

    // `web` answers the client to use now (the host may replace it); `context` the device's context at the
    // time of a batch. `now` defaults to the steady clock; `seed` seeds the jitter (0: a random seed).
    EventDelivery(EventStore& store, Log& log, DeliverySettings settings, std::function<WebClient*()> web,
                  std::function<DeliveryContext()> context, Now now = {}, uint32_t seed = 0);
    ~EventDelivery();

    // Once per frame.
    void step();
    bool enabled() const { return !m_settings.collectorUrl.empty(); }
    bool inFlight() const { return m_request != nullptr; }
    // Seconds until the next attempt may start (0 when it may now).
    double secondsToNextAttempt() const;
    int consecutiveFailures() const { return m_failures; }
    // Batches the collector acknowledged in this run.
    int64_t batchesDelivered() const { return m_delivered; }
    const DeliverySettings& settings() const { return m_settings; }

  private:
    void startBatch(double now);
    void finish(const WebRequest& request, double now);
    void retryLater(double now, const std::string& why);
    bool acknowledged(const std::string& body) const;

    EventStore& m_store;
    Log& m_log;
    DeliverySettings m_settings;
    std::function<WebClient*()> m_web;
    std::function<DeliveryContext()> m_context;
    Now m_now;
    std::mt19937 m_random;
    WebRequestHandle m_request;
    std::string m_device;  // of the batch in flight
    int64_t m_first = 0, m_last = 0, m_count = 0;
    std::size_t m_limit;  // events per batch now (halved by a 413)
    double m_nextAttempt = 0;
    int m_failures = 0;
    int64_t m_delivered = 0;
};

// The context with a channel or experiment that breaks EventBatch.h's rules made "" (the events still go).
DeliveryContext sanitized(DeliveryContext context);

// The "experiment" of a game configuration text: its string value when it is 1 to 128 printable
// characters, else "" (also for no text, or one that is not a JSON object).
std::string experimentTag(const OptString& gameConfig);

}  // namespace tavo::platform

#pragma GCC visibility pop
