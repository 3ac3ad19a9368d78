// The collector: both stores against a real SQLite file and a real ClickHouse server (each a resent batch
// stored once, a replay of used numbers refused with the stored row kept, a group of batches each whole or
// not at all), then POST /collect through the server with every hostile body refused and nothing lost.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <memory>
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
    // Numbers 5..14 under dev1 with other content: 11..14 are new, but the batch is all or nothing.
    auto replay = writeOne(*m_store, makeBatch("dev1", 5, 10, "-forged"));
    EXPECT_EQ(replay[0].kind, WriteOutcome::Kind::Conflict);
    EXPECT_NE(replay[0].error.find("event 5"), std::string::npos) << replay[0].error;
    EXPECT_EQ(rows(), 10);
    // The rows kept are the first ones: resending those is still a plain duplicate.
    auto same = writeOne(*m_store, makeBatch("dev1", 1, 10));
    EXPECT_EQ(same[0].kind, WriteOutcome::Kind::Stored);
    EXPECT_EQ(same[0].duplicates, 10u);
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
