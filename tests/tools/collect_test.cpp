// The collector: both stores against a real SQLite file and a real ClickHouse server (each a resent batch
// stored once, a replay of used numbers refused with the stored row kept, also by a collector started
// afterwards, a group of batches each whole or not at all), two ClickHouse collectors on one table (a
// replay through the one that has not heard of the numbers still loses to the first rows), the endpoint's
// concurrent commits (never two with one device), then POST /collect through the server with every
// hostile body refused and nothing lost.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <map>
#include <sstream>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CollectEndpoint.h"
#include "CollectStore.h"
#include "ConfigServer.h"
#include "support/ClickHouseServer.h"
#include "support/Fakes.h"
#include "tavo/desktop/Gzip.h"

namespace ringroll::collect {
namespace {

using tavo::platform::BatchEvent;
using tavo::platform::EventBatch;
using testsupport::ClickHouseServer;
using testsupport::TempDir;

EventBatch makeBatch(const std::string& device, int64_t first, int64_t count, const std::string& tag = "") {
    EventBatch b;
    b.context = {"com.quillet.ringroll", "1.0.0", "official", device, ""};
    for (int64_t s = first; s < first + count; ++s)
        b.events.push_back(
            {s, 1000 + s, "umeng", "level" + tag, "reporter,unity|game_level," + std::to_string(s)});
    return b;
}

std::vector<WriteOutcome> writeOne(CollectStore& store, const EventBatch& b) {
    return store.write({&b});
}

ClickHouseServer* sharedClickHouse() {
    static std::unique_ptr<ClickHouseServer> server;
    if (!server && ClickHouseServer::program()) server = std::make_unique<ClickHouseServer>();
    return server.get();
}

enum class Kind { Sqlite, ClickHouse };

class StoreTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        std::string why;
        if (GetParam() == Kind::Sqlite) {
            m_spec = "sqlite:" + (m_dir / "collect.db").string();
        } else {
            ClickHouseServer* ch = sharedClickHouse();
            if (!ch) GTEST_SKIP() << "clickhouse-server is not installed (tools/install-deps.sh installs it)";
            ASSERT_TRUE(ch->ready()) << ch->problem();
            static int databases = 0;
            m_spec = ch->url("t" + std::to_string(++databases));
        }
        m_store = openStore(m_spec, &why);
        ASSERT_TRUE(m_store) << why;
    }
    std::unique_ptr<CollectStore> reopen() {
        std::string why;
        auto store = openStore(m_spec, &why);
        EXPECT_TRUE(store) << why;
        return store;
    }
    int64_t rows() {
        std::string why;
        const auto n = m_store->countRows(&why);
        EXPECT_TRUE(n) << why;
        return n.value_or(-1);
    }

    TempDir m_dir;
    std::string m_spec;
    std::unique_ptr<CollectStore> m_store;
};

TEST_P(StoreTest, AResentBatchIsStoredOnce) {
    const EventBatch b = makeBatch("dev1", 1, 50);
    auto first = writeOne(*m_store, b);
    ASSERT_EQ(first[0].kind, WriteOutcome::Kind::Stored) << first[0].error;
    EXPECT_EQ(first[0].stored, 50u);
    // Sent again, also through a second connection (a second collector), and overlapping.
    auto again = writeOne(*reopen(), b);
    ASSERT_EQ(again[0].kind, WriteOutcome::Kind::Stored) << again[0].error;
    EXPECT_EQ(again[0].stored, 0u);
    EXPECT_EQ(again[0].duplicates, 50u);
    auto overlap = writeOne(*m_store, makeBatch("dev1", 41, 20));
    EXPECT_EQ(overlap[0].stored, 10u);
    EXPECT_EQ(overlap[0].duplicates, 10u);
    // Another device's numbers are its own.
    EXPECT_EQ(writeOne(*m_store, makeBatch("dev2", 1, 50))[0].stored, 50u);
    EXPECT_EQ(rows(), 110);
}

TEST_P(StoreTest, AReplayOfUsedNumbersIsRefusedAndTheStoredRowsStay) {
    ASSERT_EQ(writeOne(*m_store, makeBatch("dev1", 1, 10))[0].kind, WriteOutcome::Kind::Stored);
    // Numbers 5..14 under dev1 with other content: 11..14 are new, but the batch is all or nothing. The
    // collector that wrote them refuses it, and so does one started afterwards.
    auto replay = writeOne(*m_store, makeBatch("dev1", 5, 10, "-forged"));
    EXPECT_EQ(replay[0].kind, WriteOutcome::Kind::Conflict);
    EXPECT_NE(replay[0].error.find("event 5"), std::string::npos) << replay[0].error;
    EXPECT_EQ(rows(), 10);
    auto restarted = writeOne(*reopen(), makeBatch("dev1", 9, 3, "-forged"));
    EXPECT_EQ(restarted[0].kind, WriteOutcome::Kind::Conflict);
    EXPECT_NE(restarted[0].error.find("event 9"), std::string::npos) << restarted[0].error;
    EXPECT_EQ(rows(), 10);
    // The rows kept are the first ones: resending those is still a plain duplicate.
    auto same = writeOne(*m_store, makeBatch("dev1", 1, 10));
    EXPECT_EQ(same[0].kind, WriteOutcome::Kind::Stored);
    EXPECT_EQ(same[0].duplicates, 10u);
}

TEST_P(StoreTest, AnEventsTextIsStoredAsItCame) {
    EventBatch b = makeBatch("dev1", 1, 3);
    b.context.experiment = "exp \"b\"";
    b.events[0].name = "quote \" and backslash \\";
    b.events[0].params = "tab\there|newline\n|ctrl\x01\x1f|\xc3\xbc \xe4\xb8\xad|\\u0041";
    b.events[1].params = "";
    b.events[2].name = "/\x7f";
    std::string why;
    ASSERT_TRUE(tavo::platform::batch::checkEvent(b.events[0], &why)) << why;
    ASSERT_EQ(writeOne(*m_store, b)[0].kind, WriteOutcome::Kind::Stored);
    // Read back and compared by another collector: byte for byte the same, so a duplicate.
    const auto again = writeOne(*reopen(), b);
    ASSERT_EQ(again[0].kind, WriteOutcome::Kind::Stored) << again[0].error;
    EXPECT_EQ(again[0].duplicates, 3u);
    b.events[0].params.back() = 'B';
    EXPECT_EQ(writeOne(*reopen(), b)[0].kind, WriteOutcome::Kind::Conflict);
}

EventBatch keyed(const std::string& device, int64_t first, int64_t count, char key) {
    EventBatch b = makeBatch(device, first, count);
    b.context.key = std::string(64, key);
    return b;
}

TEST_P(StoreTest, AKeyedDeviceIdTakesOnlyItsKey) {
    // A device from before keys, and one that sends its key from its first batch.
    EXPECT_EQ(writeOne(*m_store, makeBatch("old", 1, 5))[0].kind, WriteOutcome::Kind::Stored);
    EXPECT_EQ(writeOne(*m_store, keyed("dev1", 1, 5, 'a'))[0].kind, WriteOutcome::Kind::Stored);
    auto restarted = reopen();
    const struct {
        const char* what;
        CollectStore* store;
        EventBatch batch;
        WriteOutcome::Kind kind;
    } table[] = {
        {"another key", m_store.get(), keyed("dev1", 6, 5, 'b'), WriteOutcome::Kind::Forbidden},
        {"no key", m_store.get(), makeBatch("dev1", 6, 5), WriteOutcome::Kind::Forbidden},
        {"another key, another collector", restarted.get(), keyed("dev1", 6, 5, 'b'),
         WriteOutcome::Kind::Forbidden},
        {"no key, another collector", restarted.get(), makeBatch("dev1", 6, 5),
         WriteOutcome::Kind::Forbidden},
        {"its key", m_store.get(), keyed("dev1", 6, 5, 'a'), WriteOutcome::Kind::Stored},
        {"its key, another collector", restarted.get(), keyed("dev1", 11, 5, 'a'),
         WriteOutcome::Kind::Stored},
        {"the old device, still without", m_store.get(), makeBatch("old", 6, 5), WriteOutcome::Kind::Stored},
        {"the old device, updated: its key from now on", m_store.get(), keyed("old", 11, 5, 'c'),
         WriteOutcome::Kind::Stored},
        {"the old device's id without it", m_store.get(), makeBatch("old", 16, 5),
         WriteOutcome::Kind::Forbidden},
        {"the old device's id without it, elsewhere", restarted.get(), makeBatch("old", 16, 5),
         WriteOutcome::Kind::Forbidden},
    };
    int64_t expected = 10;
    for (const auto& c : table) {
        const auto outcome = writeOne(*c.store, c.batch);
        EXPECT_EQ(outcome[0].kind, c.kind) << c.what << ": " << outcome[0].error;
        if (c.kind == WriteOutcome::Kind::Stored) expected += 5;
        EXPECT_EQ(rows(), expected) << c.what;
    }
    // A group: the refused batch alone is left out.
    const EventBatch a = keyed("dev1", 16, 2, 'a');
    const EventBatch forged = keyed("dev1", 18, 2, 'z');
    const EventBatch c = makeBatch("dev3", 1, 2);
    const auto outcomes = m_store->write({&a, &forged, &c});
    EXPECT_EQ(outcomes[0].kind, WriteOutcome::Kind::Stored);
    EXPECT_EQ(outcomes[1].kind, WriteOutcome::Kind::Forbidden);
    EXPECT_EQ(outcomes[2].kind, WriteOutcome::Kind::Stored);
    EXPECT_EQ(rows(), expected + 4);
}

TEST_P(StoreTest, AGroupWritesEachBatchWholeOrNotAtAll) {
    ASSERT_EQ(writeOne(*m_store, makeBatch("dev1", 1, 5))[0].kind, WriteOutcome::Kind::Stored);
    const EventBatch a = makeBatch("dev2", 1, 5);
    const EventBatch forged = makeBatch("dev1", 3, 5, "-forged");
    const EventBatch c = makeBatch("dev3", 1, 5);
    const EventBatch aAgain = makeBatch("dev2", 4, 4);  // overlaps `a` in the same group
    const auto outcomes = m_store->write({&a, &forged, &c, &aAgain});
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].kind, WriteOutcome::Kind::Stored);
    EXPECT_EQ(outcomes[1].kind, WriteOutcome::Kind::Conflict);
    EXPECT_EQ(outcomes[2].kind, WriteOutcome::Kind::Stored);
    EXPECT_EQ(outcomes[3].kind, WriteOutcome::Kind::Stored);
    EXPECT_EQ(outcomes[3].stored, 2u);
    EXPECT_EQ(outcomes[3].duplicates, 2u);
    EXPECT_EQ(rows(), 5 + 5 + 5 + 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(Kind::Sqlite, Kind::ClickHouse),
                         [](const auto& info) {
                             return info.param == Kind::Sqlite ? "Sqlite" : "ClickHouse";
                         });

TEST(SqliteCollectStore, IsAWalFileUniqueOnDeviceAndSeq) {
    TempDir dir;
    const std::string path = (dir / "c.db").string();
    std::string why;
    auto store = openStore("sqlite:" + path, &why);
    ASSERT_TRUE(store) << why;
    ASSERT_EQ(writeOne(*store, makeBatch("d", 1, 3))[0].kind, WriteOutcome::Kind::Stored);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto one = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(one("SELECT count(*) FROM events WHERE device = 'd' AND seq = 2"), "1");
    EXPECT_NE(
        sqlite3_exec(db, "INSERT INTO events VALUES ('d', 2, 0, 'a', 'v', 'c', '', 'umeng', 'n', '', 0, 0)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
}

TEST(CollectStoreSpec, RefusesWhatIsNotAStore) {
    TempDir dir;
    const std::string table[][2] = {
        {"postgres://x", "unknown store"},
        {"sqlite:", "needs a path"},
        {"sqlite:" + dir.path().string(), "folder"},
        {"clickhouse://127.0.0.1/db", "no port"},
        {"clickhouse://127.0.0.1:8123", "no database"},
        {"clickhouse://127.0.0.1:0/db", "port"},
        {"clickhouse://127.0.0.1:8123/db;DROP", "database"},
        {"clickhouse://a b:8123/db", "host"},
        {"clickhouse://us'er@127.0.0.1:8123/db", "user"},
    };
    for (const auto& [spec, named] : table) {
        std::string why;
        EXPECT_FALSE(openStore(spec, &why)) << spec;
        EXPECT_NE(why.find(named), std::string::npos) << spec << " -> " << why;
    }
    const auto a = parseClickHouseUrl("clickhouse://reader@db.internal:9000/events_1", nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->user, "reader");
    EXPECT_EQ(a->host, "db.internal");
    EXPECT_EQ(a->port, 9000);
    EXPECT_EQ(a->database, "events_1");
}

TEST(ClickHouseCollectStore, AStoreThatIsGoneFailsTheWriteAndAcknowledgesNothing) {
    ClickHouseServer* ch = sharedClickHouse();
    if (!ch) GTEST_SKIP() << "clickhouse-server is not installed (tools/install-deps.sh installs it)";
    ClickHouseServer own;
    ASSERT_TRUE(own.ready()) << own.problem();
    std::string why;
    auto store = openStore(own.url("gone"), &why);
    ASSERT_TRUE(store) << why;
    own.kill();
    const auto outcome = writeOne(*store, makeBatch("d", 1, 3));
    EXPECT_EQ(outcome[0].kind, WriteOutcome::Kind::Failed);
    EXPECT_FALSE(outcome[0].error.empty());
}

// What ClickHouse holds for one device, read with FINAL: seq -> name.
std::map<int64_t, std::string> storedNames(ClickHouseServer& ch, const std::string& database,
                                           const std::string& device, bool final = true) {
    const auto answer = ch.query("SELECT seq, name FROM " + database + ".events" + (final ? " FINAL" : "") +
                                 " WHERE device = '" + device + "' ORDER BY seq FORMAT TabSeparated");
    std::map<int64_t, std::string> out;
    if (!answer) {
        ADD_FAILURE() << "cannot read " << database;
        return out;
    }
    std::istringstream lines(*answer);
    int64_t seq = 0;
    std::string name;
    while (lines >> seq >> name) {
        EXPECT_FALSE(out.count(seq)) << "seq " << seq << " read twice";
        out[seq] = name;
    }
    return out;
}

TEST(ClickHouseCollectStore, TwoCollectorsOnOneTableKeepTheFirstRowsOfEachNumber) {
    ClickHouseServer* ch = sharedClickHouse();
    if (!ch) GTEST_SKIP() << "clickhouse-server is not installed (tools/install-deps.sh installs it)";
    ASSERT_TRUE(ch->ready()) << ch->problem();
    std::string why;
    auto a = openStore(ch->url("two"), &why);
    ASSERT_TRUE(a) << why;
    auto b = openStore(ch->url("two"), &why);
    ASSERT_TRUE(b) << why;
    // `a` knows the device up to 10; `b` then stores 11..20, which `a` has not heard of.
    ASSERT_EQ(writeOne(*a, makeBatch("dev", 1, 10))[0].kind, WriteOutcome::Kind::Stored);
    ASSERT_EQ(writeOne(*b, makeBatch("dev", 11, 10))[0].kind, WriteOutcome::Kind::Stored);
    // The same numbers with other content through each: `b` refuses them; `a` writes them without
    // reading, and its rows lose to the ones stored first. A resend of the real ones through `a` as well.
    EXPECT_EQ(writeOne(*b, makeBatch("dev", 15, 3, "-forged"))[0].kind, WriteOutcome::Kind::Conflict);
    const auto forged = writeOne(*a, makeBatch("dev", 11, 10, "-forged"));
    EXPECT_NE(forged[0].kind, WriteOutcome::Kind::Failed) << forged[0].error;
    EXPECT_NE(writeOne(*a, makeBatch("dev", 11, 10))[0].kind, WriteOutcome::Kind::Failed);
    // Numbers `a` now knows: refused through it too.
    EXPECT_EQ(writeOne(*a, makeBatch("dev", 12, 2, "-again"))[0].kind, WriteOutcome::Kind::Conflict);

    const auto expectFirstRows = [&](bool final) {
        const auto names = storedNames(*ch, "two", "dev", final);
        ASSERT_EQ(names.size(), 20u);
        for (const auto& [seq, name] : names) EXPECT_EQ(name, "level") << "seq " << seq;
    };
    expectFirstRows(true);
    EXPECT_EQ(a->countRows().value_or(-1), 20);
    // Once the parts are merged, the table itself holds each number once: the first row.
    ASSERT_TRUE(ch->query("OPTIMIZE TABLE two.events FINAL"));
    expectFirstRows(false);
    EXPECT_EQ(ch->query("SELECT count(), uniqExact(device, seq) FROM two.events"), "20\t20\n");
}

TEST(ClickHouseCollectStore, AKeyRegisteredThroughOneCollectorHoldsAtTheOther) {
    ClickHouseServer* ch = sharedClickHouse();
    if (!ch) GTEST_SKIP() << "clickhouse-server is not installed (tools/install-deps.sh installs it)";
    ASSERT_TRUE(ch->ready()) << ch->problem();
    std::string why;
    auto a = openStore(ch->url("keys"), &why);
    ASSERT_TRUE(a) << why;
    auto b = openStore(ch->url("keys"), &why);
    ASSERT_TRUE(b) << why;
    // `a` has read the id as one without a key; `b` then takes its first keyed batch.
    ASSERT_EQ(writeOne(*a, makeBatch("dev", 1, 2))[0].kind, WriteOutcome::Kind::Stored);
    ASSERT_EQ(writeOne(*b, keyed("dev", 3, 2, 'k'))[0].kind, WriteOutcome::Kind::Stored);
    // Another key through `a` (which reads again before it would register one) and through `b`.
    EXPECT_EQ(writeOne(*a, keyed("dev", 5, 2, 'x'))[0].kind, WriteOutcome::Kind::Forbidden);
    EXPECT_EQ(writeOne(*b, keyed("dev", 5, 2, 'x'))[0].kind, WriteOutcome::Kind::Forbidden);
    EXPECT_EQ(writeOne(*a, keyed("dev", 5, 2, 'k'))[0].kind, WriteOutcome::Kind::Stored);
    EXPECT_EQ(writeOne(*a, makeBatch("dev", 7, 2))[0].kind, WriteOutcome::Kind::Forbidden);
    EXPECT_EQ(a->countRows().value_or(-1), 6);
    EXPECT_EQ(ch->query("SELECT count() FROM keys.device_keys FINAL"), "1\n");
}

TEST(ClickHouseCollectStore, RefusesATableWithoutTheVersionColumn) {
    ClickHouseServer* ch = sharedClickHouse();
    if (!ch) GTEST_SKIP() << "clickhouse-server is not installed (tools/install-deps.sh installs it)";
    ASSERT_TRUE(ch->ready()) << ch->problem();
    // As an earlier collector made it: the last row written of a key would be the one kept.
    ASSERT_TRUE(ch->query("CREATE DATABASE old"));
    ASSERT_TRUE(
        ch->query("CREATE TABLE old.events (device String, seq UInt64, time Int64, app String, "
                  "version String, channel String, experiment String, vendor String, name String, "
                  "params String, dropped UInt64, received UInt64) ENGINE = ReplacingMergeTree() "
                  "ORDER BY (device, seq)"));
    std::string why;
    EXPECT_FALSE(openStore(ch->url("old"), &why));
    EXPECT_NE(why.find("no column ver"), std::string::npos) << why;
}

// A store that records its write() calls: which batches each took, and which ran at the same time. The
// first write of the device "hold" waits until the test lets it go.
class RecordingStore final : public CollectStore {
  public:
    std::vector<WriteOutcome> write(const std::vector<const tavo::platform::EventBatch*>& batches) override {
        std::set<std::string> mine;
        for (const auto* b : batches) mine.insert(b->context.device + ":" + std::to_string(b->events[0].seq));
        std::set<std::string> devices;
        for (const auto* b : batches) devices.insert(b->context.device);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (const std::string& d : devices)
            if (m_running.count(d)) m_shared.push_back(d);
        m_running.insert(devices.begin(), devices.end());
        m_groups.push_back(mine);
        m_changed.notify_all();
        if (devices.count("hold") && !m_held) {
            m_held = true;
            m_changed.wait(lock, [&] { return m_release; });
        }
        for (const std::string& d : devices) m_running.erase(d);
        std::vector<WriteOutcome> out(batches.size());
        for (std::size_t i = 0; i < batches.size(); ++i)
            out[i] = WriteOutcome{WriteOutcome::Kind::Stored, batches[i]->events.size(), 0, {}};
        return out;
    }
    std::size_t writers() const override { return 2; }
    std::optional<int64_t> countRows(std::string*) override { return 0; }
    std::string describe() const override { return "recording"; }

    // Waits (at most 30 s) until `pred` holds under the lock.
    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return pred(); });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_release = true;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::set<std::string>> m_groups;
    std::set<std::string> m_running;
    std::vector<std::string> m_shared;  // devices found in two writes at once
    bool m_held = false;
    bool m_release = false;
};

TEST(CollectEndpoint, CommitsRunAtOnceButNeverTwoWithOneDevice) {
    auto owned = std::make_unique<RecordingStore>();
    RecordingStore& store = *owned;
    CollectEndpoint endpoint(std::move(owned));
    const auto send = [&](const std::string& device, int64_t first) {
        return std::thread([&endpoint, device, first] {
            const auto reply =
                endpoint.handle("", tavo::platform::batch::encode(makeBatch(device, first, 2)));
            EXPECT_EQ(reply.status, 200) << reply.body;
        });
    };
    std::vector<std::thread> threads;
    threads.push_back(send("hold", 1));  // its commit stays open until released
    ASSERT_TRUE(store.waitFor([&] { return store.m_held; }));
    threads.push_back(send("hold", 3));   // the same device: waits for the first commit
    threads.push_back(send("other", 1));  // another device: the second writer takes it meanwhile
    ASSERT_TRUE(store.waitFor([&] {
        for (const auto& g : store.m_groups)
            if (g.count("other:1")) return true;
        return false;
    }));
    {
        std::lock_guard<std::mutex> lock(store.m_mutex);
        for (const auto& g : store.m_groups) EXPECT_FALSE(g.count("hold:3")) << "written while hold:1 was";
    }
    store.release();
    for (auto& t : threads) t.join();
    EXPECT_TRUE(store.m_shared.empty()) << store.m_shared.front();
    std::set<std::string> written;
    for (const auto& g : store.m_groups) written.insert(g.begin(), g.end());
    EXPECT_EQ(written, (std::set<std::string>{"hold:1", "hold:3", "other:1"}));
}

// POST /collect through the server, on a SQLite store.
class CollectServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        auto store = openStore("sqlite:" + (m_dir / "collect.db").string(), &why);
        ASSERT_TRUE(store) << why;
        m_endpoint = std::make_shared<CollectEndpoint>(std::move(store), [this](std::string line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failures.push_back(std::move(line));
        });
        std::filesystem::create_directories(m_dir / "root");
        ServeSettings settings;
        settings.root = m_dir / "root";
        settings.collect = m_endpoint;
        settings.allowOrigins = {"http://127.0.0.1:8000"};
        m_server = std::make_unique<ConfigServer>(settings, [](std::string_view) {});
        ASSERT_TRUE(m_server->start(why)) << why;
    }
    httplib::Result post(const std::string& body, const std::string& encoding = "gzip",
                         const std::string& type = "application/json") {
        httplib::Client client("127.0.0.1", m_server->port());
        httplib::Headers headers;
        if (!encoding.empty()) headers.emplace("Content-Encoding", encoding);
        return client.Post("/collect", headers, body, type);
    }
    int64_t rows() { return m_endpoint->store().countRows().value_or(-1); }

    TempDir m_dir;
    std::shared_ptr<CollectEndpoint> m_endpoint;
    std::unique_ptr<ConfigServer> m_server;
    std::mutex m_mutex;
    std::vector<std::string> m_failures;
};

TEST_F(CollectServerTest, AcknowledgesWhatItStored) {
    const std::string body =
        tavo::platform::gzip::compressed(tavo::platform::batch::encode(makeBatch("dev1", 7, 3)));
    auto res = post(body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, R"({"device":"dev1","first":7,"last":9,"stored":3,"duplicates":0})");
    res = post(body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"device":"dev1","first":7,"last":9,"stored":0,"duplicates":3})");
    // Uncompressed is taken too.
    res = post(tavo::platform::batch::encode(makeBatch("dev2", 1, 2)), "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(rows(), 5);
}

TEST_F(CollectServerTest, HostileBodiesAreRefusedAndNothingStoredIsLost) {
    ASSERT_EQ(post(tavo::platform::gzip::compressed(tavo::platform::batch::encode(makeBatch("dev1", 1, 10))))
                  ->status,
              200);
    std::string manyEvents =
        tavo::platform::batch::encode(makeBatch("dev9", 1, tavo::platform::batch::MAX_EVENTS + 1));
    std::string badField = tavo::platform::batch::encode(makeBatch("dev9", 1, 2));
    badField.replace(badField.find("\"umeng\""), 7, "\"um/eng\"");
    std::string hugeBody(tavo::platform::batch::MAX_BODY_BYTES + 1, 'x');
    struct Case {
        const char* what;
        std::string body;
        std::string encoding;
        std::string type;
        int status;
    };
    const Case cases[] = {
        {"gzip bomb", tavo::platform::gzip::compressed(std::string(32u << 20, ' '), 9), "gzip",
         "application/json", 413},
        {"more events than a batch holds", tavo::platform::gzip::compressed(manyEvents), "gzip",
         "application/json", 413},
        {"body over the limit", hugeBody, "gzip", "application/json", 413},
        {"a bad field", tavo::platform::gzip::compressed(badField), "gzip", "application/json", 400},
        {"not gzip", "{not gzip", "gzip", "application/json", 400},
        {"not JSON", tavo::platform::gzip::compressed("[[[["), "gzip", "application/json", 400},
        {"another encoding", tavo::platform::gzip::compressed(badField), "br", "application/json", 415},
        {"a form", "a=b", "", "application/x-www-form-urlencoded", 415},
        {"another device's numbers replayed",
         tavo::platform::gzip::compressed(tavo::platform::batch::encode(makeBatch("dev1", 5, 3, "x"))),
         "gzip", "application/json", 409},
    };
    for (const Case& c : cases) {
        const auto res = post(c.body, c.encoding, c.type);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        EXPECT_EQ(rows(), 10) << c.what;
    }
    // A device id with a key takes batches only with it.
    EventBatch withKey = makeBatch("dev7", 1, 2);
    withKey.context.key = std::string(64, '5');
    ASSERT_EQ(post(tavo::platform::gzip::compressed(tavo::platform::batch::encode(withKey)))->status, 200);
    for (const std::string& key : {std::string(), std::string(64, '6')}) {
        EventBatch claim = makeBatch("dev7", 3, 2);
        claim.context.key = key;
        const auto res = post(tavo::platform::gzip::compressed(tavo::platform::batch::encode(claim)));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403) << res->body;
        EXPECT_NE(res->body.find("nothing of this batch was stored"), std::string::npos) << res->body;
    }
    EXPECT_EQ(rows(), 12);
    // What was stored first is still there, unchanged: resending it is a duplicate.
    const auto res =
        post(tavo::platform::gzip::compressed(tavo::platform::batch::encode(makeBatch("dev1", 1, 10))));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"device":"dev1","first":1,"last":10,"stored":0,"duplicates":10})");
}

TEST_F(CollectServerTest, OtherMethodsAndPreflights) {
    httplib::Client client("127.0.0.1", m_server->port());
    auto get = client.Get("/collect");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    EXPECT_EQ(get->get_header_value("Allow"), "POST");
    httplib::Headers preflight{{"Origin", "http://127.0.0.1:8000"},
                               {"Access-Control-Request-Method", "POST"}};
    auto options = client.Options("/collect", preflight);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 204);
    EXPECT_NE(options->get_header_value("Access-Control-Allow-Headers").find("Content-Encoding"),
              std::string::npos);
}

TEST_F(CollectServerTest, ConcurrentDevicesAreEachStoredOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", m_server->port());
            for (int round = 0; round < 2; ++round)  // every batch twice
                for (int64_t first = 1; first <= 200; first += 50) {
                    const auto body = tavo::platform::gzip::compressed(
                        tavo::platform::batch::encode(makeBatch("dev" + std::to_string(t), first, 50)));
                    auto res =
                        client.Post("/collect", {{"Content-Encoding", "gzip"}}, body, "application/json");
                    if (!res || res->status != 200) ++failures;
                }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(rows(), 8 * 200);
}

}  // namespace
}  // namespace ringroll::collect
