#include "CollectEndpoint.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "tavo/desktop/Gzip.h"

namespace ringroll::collect {
namespace {

CollectReply text(int status, std::string message) {
    CollectReply r;
    r.status = status;
    r.body = std::move(message);
    r.body.push_back('\n');
    return r;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The media type without its parameters, trimmed and in lower case.
std::string mediaType(std::string_view contentType) {
    std::string t = lower(contentType.substr(0, contentType.find(';')));
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    return t;
}

}  // namespace

struct CollectEndpoint::Pending {
    const tavo::platform::EventBatch* batch = nullptr;
    WriteOutcome outcome;
    bool done = false;
};

CollectEndpoint::CollectEndpoint(std::unique_ptr<CollectStore> store, std::function<void(std::string)> log,
                                 CollectLimits limits)
    : m_store(std::move(store)), m_log(std::move(log)), m_limits(limits) {}

CollectEndpoint::~CollectEndpoint() = default;

std::optional<CollectReply> CollectEndpoint::precheck(std::string_view method, std::string_view contentType,
                                                      std::string_view contentEncoding, bool hasContentLength,
                                                      std::uint64_t contentLength) const {
    if (method != "POST") return text(405, "method not allowed");
    if (!hasContentLength) return text(411, "a Content-Length is required");
    if (contentLength > m_limits.maxBodyBytes)
        return text(413,
                    "request body too large (at most " + std::to_string(m_limits.maxBodyBytes) + " bytes)");
    if (mediaType(contentType) != "application/json") return text(415, "expected application/json");
    const std::string encoding = lower(contentEncoding);
    if (!encoding.empty() && encoding != "gzip" && encoding != "identity")
        return text(415, "the body may only be gzip-encoded");
    return std::nullopt;
}

CollectReply CollectEndpoint::handle(std::string_view contentEncoding, std::string_view body) {
    std::string inflated;
    std::string_view json = body;
    if (lower(contentEncoding) == "gzip") {
        switch (tavo::platform::gzip::decompress(body, m_limits.maxJsonBytes, inflated)) {
            case tavo::platform::gzip::Inflated::Ok:
                json = inflated;
                break;
            case tavo::platform::gzip::Inflated::TooLarge:
                return text(413, "the batch inflates to more than " + std::to_string(m_limits.maxJsonBytes) +
                                     " bytes");
            case tavo::platform::gzip::Inflated::Malformed:
                return text(400, "the body is not one whole gzip stream");
        }
    } else if (body.size() > m_limits.maxJsonBytes) {
        return text(413, "the batch is over " + std::to_string(m_limits.maxJsonBytes) + " bytes");
    }
    std::string why;
    bool tooMany = false;
    const auto batch = tavo::platform::batch::decode(json, &why, &tooMany);
    if (!batch) return text(tooMany ? 413 : 400, "bad batch: " + why);

    const WriteOutcome outcome = write(*batch);
    switch (outcome.kind) {
        case WriteOutcome::Kind::Stored: {
            CollectReply r;
            r.contentType = "application/json";
            r.body = "{\"device\":\"" + batch->context.device +
                     "\",\"first\":" + std::to_string(batch->events.front().seq) +
                     ",\"last\":" + std::to_string(batch->events.back().seq) +
                     ",\"stored\":" + std::to_string(outcome.stored) +
                     ",\"duplicates\":" + std::to_string(outcome.duplicates) + "}";
            return r;
        }
        case WriteOutcome::Kind::Conflict:
            return text(409, outcome.error + "; nothing of this batch was stored");
        case WriteOutcome::Kind::Forbidden:
            return text(403, outcome.error + "; nothing of this batch was stored");
        case WriteOutcome::Kind::Failed:
            break;
    }
    if (m_log) m_log("collect: " + m_store->describe() + ": " + outcome.error);
    return text(503, "the store is not available; nothing of this batch was stored");
}

// A caller that finds a writer free commits what is queued (of devices not in a running commit), its own
// batch among them when it can; the others wait. So while commits run, the next one fills up.
WriteOutcome CollectEndpoint::write(const tavo::platform::EventBatch& batch) {
    Pending mine;
    mine.batch = &batch;
    const std::size_t writers = std::max<std::size_t>(1, m_store->writers());
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.push_back(&mine);
    while (!mine.done) {
        std::vector<Pending*> group;
        if (m_writing < writers) {
            std::set<std::string> devices;
            for (auto it = m_queue.begin(); it != m_queue.end();) {
                const std::string& device = (*it)->batch->context.device;
                if (m_busy.count(device)) {
                    ++it;
                    continue;
                }
                devices.insert(device);
                group.push_back(*it);
                it = m_queue.erase(it);
            }
            m_busy.insert(devices.begin(), devices.end());
        }
        if (group.empty()) {
            m_done.wait(lock);
            continue;
        }
        ++m_writing;
        lock.unlock();
        std::vector<const tavo::platform::EventBatch*> batches;
        batches.reserve(group.size());
        for (const Pending* p : group) batches.push_back(p->batch);
        std::vector<WriteOutcome> outcomes;
        try {
            outcomes = m_store->write(batches);
        } catch (const std::exception& e) {
            outcomes.clear();
            for (std::size_t i = 0; i < group.size(); ++i)
                outcomes.push_back(WriteOutcome{WriteOutcome::Kind::Failed, 0, 0, e.what()});
        }
        lock.lock();
        for (std::size_t i = 0; i < group.size(); ++i) {
            group[i]->outcome = i < outcomes.size()
                                    ? std::move(outcomes[i])
                                    : WriteOutcome{WriteOutcome::Kind::Failed, 0, 0, "no outcome"};
            group[i]->done = true;
            m_busy.erase(group[i]->batch->context.device);
        }
        --m_writing;
        m_done.notify_all();
    }
    return mine.outcome;
}

}  // namespace ringroll::collect
