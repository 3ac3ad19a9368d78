// The native component's delivery: what a batch holds, that only an acknowledgement moves the mark, the
// back-off, and what happens to events that cannot go.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "support/Fakes.h"
#include "tavo/desktop/EventBatch.h"
#include "tavo/desktop/EventDelivery.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/desktop/Gzip.h"

namespace tavo::platform {
namespace {

using testsupport::CapturingLog;
using testsupport::TempDir;

// A request the test ends when it wants.
class HeldRequest : public WebRequest {
  public:
    using WebRequest::WebRequest;
    void answer(long status, std::string body) {
        complete(status, std::move(body), status >= 400 ? "HTTP" : "");
    }
    void cut(std::string why) { fail(std::move(why)); }
};

class HoldingWebClient : public WebClient {
  public:
    struct Sent {
        std::string url;
        WebBody body;
        std::shared_ptr<HeldRequest> request;
    };
    WebRequestHandle post(std::string url, const WebForm&) override { return get(std::move(url)); }
    WebRequestHandle get(std::string url) override {
        return WebRequest::finished(std::move(url), true, 0, {}, "not expected");
    }
    WebRequestHandle postBody(std::string url, const WebBody& body) override {
        auto r = std::make_shared<HeldRequest>(url);
        sent.push_back({url, body, r});
        return r;
    }
    void step() override {}
    std::deque<Sent> sent;
};

const DeliveryContext CONTEXT{"com.quillet.ringroll", "1.0.0", "official", "0123456789abcdef", "exp-b"};

class DeliveryTest : public ::testing::Test {
  protected:
    void SetUp() override { makeDelivery(); }
    void makeDelivery(DeliverySettings settings = {}) {
        if (settings.collectorUrl.empty()) settings.collectorUrl = "https://collect.test/";
        m_delivery = std::make_unique<EventDelivery>(
            m_store, m_log, settings, [this] { return &m_web; }, [] { return CONTEXT; },
            [this] { return m_now; }, 42);
    }
    void append(int n, const std::string& params = "reporter,unity") {
        for (int i = 0; i < n; ++i) m_store.append("umeng", "um_plus_game_level", params, 1000 + i);
    }
    EventBatch lastBatch() {
        std::string json;
        EXPECT_EQ(gzip::decompress(m_web.sent.back().body.bytes, batch::MAX_JSON_BYTES, json),
                  gzip::Inflated::Ok);
        std::string why;
        auto b = batch::decode(json, &why);
        EXPECT_TRUE(b) << why;
        return b.value_or(EventBatch{});
    }
    std::string ack(const EventBatch& b) {
        return "{\"device\":\"" + b.context.device + "\",\"first\":" + std::to_string(b.events.front().seq) +
               ",\"last\":" + std::to_string(b.events.back().seq) + ",\"stored\":1,\"duplicates\":0}";
    }
    int64_t delivered() { return m_store.deliveryMark()->delivered; }

    TempDir m_dir;
    CapturingLog m_log;
    EventStore m_store{m_dir / "events.db", m_log, 2000, 1000};
    HoldingWebClient m_web;
    double m_now = 100.0;
    std::unique_ptr<EventDelivery> m_delivery;
};

TEST_F(DeliveryTest, SendsTheContextAndMarksOnlyWhatWasAcknowledged) {
    append(3);
    m_delivery->step();
    ASSERT_EQ(m_web.sent.size(), 1u);
    EXPECT_EQ(m_web.sent[0].url, "https://collect.test/collect");
    EXPECT_EQ(m_web.sent[0].body.contentType, "application/json");
    EXPECT_EQ(m_web.sent[0].body.contentEncoding, "gzip");
    const EventBatch b = lastBatch();
    EXPECT_EQ(b.context.app, CONTEXT.app);
    EXPECT_EQ(b.context.device, CONTEXT.device);
    EXPECT_EQ(b.context.experiment, "exp-b");
    ASSERT_EQ(b.events.size(), 3u);
    EXPECT_EQ(b.events[0].seq, 1);
    EXPECT_EQ(b.events[2].time, 1002);

    m_delivery->step();  // one batch in flight at a time
    EXPECT_EQ(m_web.sent.size(), 1u);
    // An answer that names other numbers acknowledges nothing.
    m_web.sent[0].request->answer(200, R"({"device":"0123456789abcdef","first":1,"last":2})");
    m_delivery->step();
    EXPECT_EQ(delivered(), 0);
    m_now += 400;
    m_delivery->step();
    ASSERT_EQ(m_web.sent.size(), 2u);
    m_web.sent[1].request->answer(200, ack(lastBatch()));
    m_delivery->step();
    EXPECT_EQ(delivered(), 3);
    EXPECT_EQ(m_delivery->consecutiveFailures(), 0);
    m_delivery->step();  // nothing pending: nothing sent
    EXPECT_EQ(m_web.sent.size(), 2u);
}

TEST_F(DeliveryTest, BatchesAreBoundedInEventsAndBytes) {
    DeliverySettings s;
    s.maxEvents = 200;
    s.maxJsonBytes = 64 * 1024;
    makeDelivery(s);
    append(450);
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 3; ++i) {
        m_delivery->step();
        const EventBatch b = lastBatch();
        sizes.push_back(b.events.size());
        m_web.sent.back().request->answer(200, ack(b));
        m_delivery->step();
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 50}));
    EXPECT_EQ(delivered(), 450);
    append(100, std::string(2000, 'p'));  // about 2 KB each: 64 KiB holds about 30
    m_delivery->step();
    const EventBatch big = lastBatch();
    EXPECT_LT(big.events.size(), 35u);
    EXPECT_GT(big.events.size(), 25u);
    EXPECT_LE(batch::encode(big).size(), 64u * 1024);
}

TEST_F(DeliveryTest, FailuresBackOffExponentiallyWithJitterUpToTheCap) {
    append(1);
    const double fulls[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300};
    for (double full : fulls) {
        m_delivery->step();
        ASSERT_FALSE(m_web.sent.empty());
        m_web.sent.back().request->cut("Could not connect");
        m_delivery->step();
        const double wait = m_delivery->secondsToNextAttempt();
        EXPECT_GE(wait, full / 2) << full;
        EXPECT_LE(wait, full) << full;
        const std::size_t sent = m_web.sent.size();
        m_now += wait * 0.99;
        m_delivery->step();
        EXPECT_EQ(m_web.sent.size(), sent) << "went again before its time";
        m_now += wait * 0.02;
    }
    EXPECT_EQ(delivered(), 0);
    // Statuses that are worth another try wait the same way; a success resets the back-off.
    for (long status : {500L, 503L, 408L, 429L, 404L}) {
        m_delivery->step();
        m_web.sent.back().request->answer(status, "no");
        m_delivery->step();
        EXPECT_GT(m_delivery->secondsToNextAttempt(), 0) << status;
        m_now += 301;
    }
    m_delivery->step();
    m_web.sent.back().request->answer(200, ack(lastBatch()));
    m_delivery->step();
    EXPECT_EQ(m_delivery->consecutiveFailures(), 0);
    EXPECT_EQ(m_delivery->secondsToNextAttempt(), 0);
}

TEST_F(DeliveryTest, ATooLargeAnswerHalvesTheBatch) {
    append(100);
    m_delivery->step();
    EXPECT_EQ(lastBatch().events.size(), 100u);
    m_web.sent.back().request->answer(413, "too large");
    m_delivery->step();
    m_delivery->step();
    EXPECT_EQ(lastBatch().events.size(), 50u);
    EXPECT_EQ(delivered(), 0);
}

TEST_F(DeliveryTest, RefusedOrUnsendableEventsAreLetGoAndCountedInTheNextBatch) {
    append(5);
    m_delivery->step();
    m_web.sent.back().request->answer(409, "event 1 of this device is already stored with other content");
    m_delivery->step();
    EXPECT_EQ(delivered(), 5);
    EXPECT_EQ(m_store.deliveryMark()->dropped, 5);
    EXPECT_FALSE(m_log.errors().empty());
    // An event the collector would refuse (a NUL in its parameters) goes no further than the device.
    m_store.append("umeng", "bad", std::string("a\0b", 3), 1);
    append(2);
    m_delivery->step();
    const EventBatch b = lastBatch();
    ASSERT_EQ(b.events.size(), 2u);
    EXPECT_EQ(b.events[0].seq, 7);
    EXPECT_EQ(b.dropped, 6);
    // A device id whose key at the collector is another: no retry would change that.
    m_web.sent.back().request->answer(403, "the key is not this device id's");
    m_delivery->step();
    EXPECT_EQ(delivered(), 8);
    EXPECT_EQ(m_store.deliveryMark()->dropped, 8);
}

TEST_F(DeliveryTest, EventsTheBoundDroppedBeforeDeliveryAreCounted) {
    // The store keeps 1000: 1500 appended while the collector was out of reach.
    append(1500);
    m_delivery->step();
    const EventBatch b = lastBatch();
    EXPECT_EQ(b.events.front().seq, 501);
    EXPECT_EQ(b.dropped, 500);
    EXPECT_EQ(m_store.list().size(), 1000u);
}

TEST_F(DeliveryTest, WithoutACollectorNothingIsSent) {
    m_delivery = std::make_unique<EventDelivery>(
        m_store, m_log, DeliverySettings{}, [this] { return &m_web; }, [] { return CONTEXT; });
    append(3);
    m_delivery->step();
    EXPECT_FALSE(m_delivery->enabled());
    EXPECT_TRUE(m_web.sent.empty());
}

TEST(DeliveryContext, ExperimentAndSanitizing) {
    EXPECT_EQ(experimentTag(std::string(R"({"channel":"a","experiment":"spring-b"})")), "spring-b");
    EXPECT_EQ(experimentTag(std::string(R"({"experiment":3})")), "");
    EXPECT_EQ(experimentTag(std::string("not json")), "");
    EXPECT_EQ(experimentTag(std::nullopt), "");
    DeliveryContext c = CONTEXT;
    c.channel = "bad channel/";
    c.experiment = std::string("\x01", 1);
    const DeliveryContext s = sanitized(c);
    EXPECT_EQ(s.channel, "");
    EXPECT_EQ(s.experiment, "");
    EXPECT_EQ(s.device, CONTEXT.device);
    EXPECT_EQ(sanitized(CONTEXT).channel, "official");
}

}  // namespace
}  // namespace tavo::platform
