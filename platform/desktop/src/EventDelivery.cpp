#include "tavo/desktop/EventDelivery.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "tavo/desktop/Gzip.h"
#include "tavo/platform/json/Json.h"

namespace tavo::platform {
namespace {

// What one event adds to a batch's JSON, near enough: its texts and the keys around them.
std::size_t jsonSize(const StoredEvent& e) {
    return e.vendor.size() + e.name.size() + e.params.size() + 96;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

EventDelivery::EventDelivery(EventStore& store, Log& log, DeliverySettings settings,
                             std::function<WebClient*()> web, std::function<DeliveryContext()> context,
                             Now now, uint32_t seed)
    : m_store(store),
      m_log(log),
      m_settings(std::move(settings)),
      m_web(std::move(web)),
      m_context(std::move(context)),
      m_now(now ? std::move(now) : Now(steadySeconds)),
      m_random(seed != 0 ? seed : std::random_device{}()),
      m_limit(std::clamp<std::size_t>(m_settings.maxEvents, 1, batch::MAX_EVENTS)) {
    while (!m_settings.collectorUrl.empty() && m_settings.collectorUrl.back() == '/')
        m_settings.collectorUrl.pop_back();
}

EventDelivery::~EventDelivery() = default;

double EventDelivery::secondsToNextAttempt() const {
    return std::max(0.0, m_nextAttempt - m_now());
}

void EventDelivery::step() {
    if (!enabled()) return;
    const double now = m_now();
    if (m_request) {
        if (!m_request->done()) return;
        const WebRequestHandle request = std::move(m_request);
        finish(*request, now);
        return;
    }
    if (now < m_nextAttempt) return;
    startBatch(now);
}

void EventDelivery::startBatch(double now) {
    WebClient* web = m_web ? m_web() : nullptr;
    if (web == nullptr) return retryLater(now, "no web client");
    const DeliveryContext context = m_context ? m_context() : DeliveryContext{};
    std::string why;
    if (!batch::checkContext(context, &why)) {
        m_log.write(LogSeverity::Error, "event delivery: the device's context cannot be sent: " + why);
        m_nextAttempt = now + m_settings.maxRetrySeconds;
        return;
    }
    const auto mark = m_store.deliveryMark(true);
    if (!mark) return retryLater(now, "the event store cannot be read");

    EventBatch b;
    b.context = context;
    b.dropped = mark->dropped;
    int64_t refusedThrough = 0;
    int64_t refused = 0;
    std::size_t bytes = 512;
    m_store.forEach(mark->delivered, static_cast<int64_t>(m_limit), [&](const StoredEvent& e) {
        BatchEvent event{e.seq, e.timeTicks, e.vendor, e.name, e.params};
        std::string fieldWhy;
        if (!batch::checkEvent(event, &fieldWhy)) {
            if (!b.events.empty()) return false;  // let go once it is first: the mark moves past it alone
            m_log.write(LogSeverity::Error, "event delivery: event " + std::to_string(e.seq) + " (" +
                                                e.name.substr(0, 64) +
                                                ") cannot be sent and is let go: " + fieldWhy);
            refusedThrough = e.seq;
            ++refused;
            return true;
        }
        if (!b.events.empty() && bytes + jsonSize(e) > m_settings.maxJsonBytes) return false;
        bytes += jsonSize(e);
        b.events.push_back(std::move(event));
        return true;
    });
    if (refused > 0) {
        m_store.markDelivered(refusedThrough, refused);
        b.dropped += refused;
    }
    if (b.events.empty()) {
        m_nextAttempt = now + m_settings.idleSeconds;
        return;
    }
    WebBody body;
    body.contentType = "application/json";
    body.contentEncoding = "gzip";
    body.bytes = gzip::compressed(batch::encode(b));
    m_device = context.device;
    m_first = b.events.front().seq;
    m_last = b.events.back().seq;
    m_count = static_cast<int64_t>(b.events.size());
    m_request = web->postBody(m_settings.collectorUrl + "/collect", body);
}

bool EventDelivery::acknowledged(const std::string& body) const {
    const auto answer = parseJsonObject(body);
    if (!answer) return false;
    return answer->get("device").asString() == OptString(m_device) &&
           answer->get("first").asInt() == m_first && answer->get("last").asInt() == m_last;
}

void EventDelivery::finish(const WebRequest& request, double now) {
    const std::string range = "events " + std::to_string(m_first) + " to " + std::to_string(m_last);
    const long status = request.status();
    if (!request.transportError() && status == 200) {
        if (!acknowledged(request.body())) return retryLater(now, "the answer does not acknowledge " + range);
        if (!m_store.markDelivered(m_last)) return retryLater(now, "the delivery mark cannot be stored");
        ++m_delivered;
        m_failures = 0;
        m_limit = std::clamp<std::size_t>(m_settings.maxEvents, 1, batch::MAX_EVENTS);
        m_nextAttempt = now;  // the next batch on the next frame
        return;
    }
    if (!request.transportError() && status == 413 && m_limit > 1) {
        m_limit =
            std::max<std::size_t>(1, std::min<std::size_t>(m_limit, static_cast<std::size_t>(m_count)) / 2);
        m_nextAttempt = now;
        return;
    }
    if (!request.transportError() && (status == 400 || status == 403 || status == 409 || status == 413)) {
        m_log.write(LogSeverity::Error, "event delivery: the collector refused " + range + " (HTTP " +
                                            std::to_string(status) + ": " + request.body().substr(0, 200) +
                                            "); they are let go");
        m_store.markDelivered(m_last, m_count);
        m_nextAttempt = now;
        return;
    }
    retryLater(now, request.transportError() ? request.error() : "HTTP " + std::to_string(status));
}

void EventDelivery::retryLater(double now, const std::string& why) {
    const double full = std::min(m_settings.maxRetrySeconds,
                                 m_settings.firstRetrySeconds * std::ldexp(1.0, std::min(m_failures, 30)));
    std::uniform_real_distribution<double> jitter(0.5, 1.0);
    const double delay = full * jitter(m_random);
    ++m_failures;
    m_nextAttempt = now + delay;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", delay);
    m_log.write(LogSeverity::Warning, "event delivery: " + why + "; trying again in " + seconds +
                                          " s (failure " + std::to_string(m_failures) + ")");
}

DeliveryContext sanitized(DeliveryContext context) {
    DeliveryContext probe = context;
    probe.experiment.clear();
    if (!batch::checkContext(probe)) context.channel.clear();
    probe = context;
    probe.channel.clear();
    if (!batch::checkContext(probe)) context.experiment.clear();
    return context;
}

std::string experimentTag(const OptString& gameConfig) {
    if (!gameConfig) return {};
    const auto root = parseJsonObject(*gameConfig);
    if (!root) return {};
    const JsonObject tag = root->get("experiment");
    if (!tag.isString()) return {};
    const std::string text = tag.asString().value_or(std::string());
    if (text.empty() || text.size() > 128) return {};
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return {};
    return text;
}

}  // namespace tavo::platform
