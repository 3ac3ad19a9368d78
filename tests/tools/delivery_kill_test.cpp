// Store and forward under kills: a device (`tavo simulate` on a kept data folder) is killed with SIGKILL
// over and over while it plays and delivers to a collector over HTTPS; afterwards every event it ever
// received is in the collector's store once, or counted as let go by the store's bound, and what the
// device still keeps is what the collector holds. TAVO_KILL_LOOPS sets the number of runs (default 300;
// the delivery docs give a run of 1000).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "CollectEndpoint.h"
#include "ConfigServer.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "support/WebFixture.h"
#include "tavo/desktop/EventStore.h"

namespace ringroll::collect {
namespace {

using testsupport::TempDir;

struct Row {
    std::string name, params;
    int64_t time = 0;
};

std::map<int64_t, Row> collected(const std::string& path, int64_t& devices) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::map<int64_t, Row> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT seq, name, params, time FROM events ORDER BY seq", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows[sqlite3_column_int64(st, 0)] =
            Row{reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), sqlite3_column_int64(st, 3)};
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT count(DISTINCT device) FROM events", -1, &st, nullptr);
    devices = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

TEST(DeliveryUnderKills, NoEventIsLostOrStoredTwice) {
    int loops = 300;
    if (const char* env = std::getenv("TAVO_KILL_LOOPS")) loops = std::max(1, std::atoi(env));
    TempDir dir;
    const std::string storePath = (dir / "collect.db").string();
    std::string why;
    auto store = openStore("sqlite:" + storePath, &why);
    ASSERT_TRUE(store) << why;
    std::filesystem::create_directories(dir / "root");
    ServeSettings settings;
    settings.root = dir / "root";
    settings.tlsCert = testsupport::testPki().good.cert;
    settings.tlsKey = testsupport::testPki().good.key;
    settings.collect = std::make_shared<CollectEndpoint>(std::move(store));
    ConfigServer server(settings, [](std::string_view) {});
    ASSERT_TRUE(server.start(why)) << why;

    const std::string data = (dir / "device").string();
    const auto args = [&](int levels, int seed) {
        return std::vector<std::string>{"simulate",
                                        "--levels",
                                        std::to_string(levels),
                                        "--seconds-between",
                                        "5",
                                        "--seed",
                                        std::to_string(seed),
                                        "--data-dir",
                                        data,
                                        "--collect",
                                        server.baseUrl(),
                                        "--ca",
                                        testsupport::testPki().caFile,
                                        "--collect-seconds",
                                        "30"};
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delayMs(0, 80);
    int killed = 0;
    for (int i = 0; i < loops; ++i) {
        testsupport::ProcessOptions options;
        options.out = testsupport::Output::file((dir / "out.txt").string());
        options.err = testsupport::Output::file((dir / "err.txt").string());
        testsupport::ChildProcess device(TAVO_EXE, args(4, i + 1), options);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        if (!device.wait(std::chrono::milliseconds(0))) ++killed;
        device.signal(SIGKILL);
        device.wait();
    }
    // A last run, not killed, delivers what is left.
    const auto last = testsupport::runProcess(TAVO_EXE, args(0, 1));
    ASSERT_EQ(last.exitCode, 0) << last.err;
    std::cout << "[ kills    ] " << killed << " of " << loops << " runs were killed before they ended\n";

    testsupport::CapturingLog log;
    tavo::platform::EventStore events(std::filesystem::path(data) / "events.db", log);
    const auto mark = events.deliveryMark();
    ASSERT_TRUE(mark);
    const std::vector<tavo::platform::StoredEvent> kept = events.list();
    ASSERT_FALSE(kept.empty());
    EXPECT_LE(kept.size(), static_cast<std::size_t>(tavo::platform::EventStore::MAX_EVENTS));
    const int64_t given = kept.back().seq;  // every number the device gave
    EXPECT_EQ(mark->delivered, given);
    int64_t devices = 0;
    const auto rows = collected(storePath, devices);
    EXPECT_EQ(devices, 1);
    // Each number is either in the store (once: it is the key) or counted as let go, never both.
    EXPECT_EQ(static_cast<int64_t>(rows.size()) + mark->dropped, given);
    for (const tavo::platform::StoredEvent& e : kept) {
        const auto it = rows.find(e.seq);
        ASSERT_NE(it, rows.end()) << "event " << e.seq << " kept by the device is not in the store";
        EXPECT_EQ(it->second.name, e.name);
        EXPECT_EQ(it->second.params, e.params);
        EXPECT_EQ(it->second.time, e.timeTicks);
    }
}

}  // namespace
}  // namespace ringroll::collect
