// deploy/nginx.conf in front of three collector instances that write into one ClickHouse server: the
// events of many simulated devices (`tavo simulate --devices N --collect <nginx>`) go through nginx while
// one instance is killed, then all of them again from copies of the devices that never heard an answer;
// afterwards the table holds every event each device gave exactly once, with the device's own content:
// by count against count distinct (device, seq), read with FINAL and, once the parts are merged,
// without it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ClickHouseServer.h"
#include "support/Fakes.h"
#include "support/NginxFront.h"
#include "tavo/desktop/EventStore.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COLLECT_FRONT_SANITIZED 1
#endif
#endif
#ifdef COLLECT_FRONT_SANITIZED
// The sanitizers make every process many times slower: fewer players with fewer levels keep the test
// within its time while it still kills an instance in the middle of their delivery.
constexpr int DEVICES = 8;
constexpr int LEVELS = 10;
#else
constexpr int DEVICES = 24;
constexpr int LEVELS = 40;
#endif

std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string lastLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// The rows of a TabSeparated answer, each split at its tabs.
std::vector<std::vector<std::string>> rowsOf(const std::optional<std::string>& answer) {
    std::vector<std::vector<std::string>> rows;
    if (!answer) return rows;
    std::istringstream lines(*answer);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, '\t')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST(CollectorsBehindNginx, StoreEveryEventOnceWhileAnInstanceIsKilled) {
    if (testsupport::NginxFront::program().empty())
        GTEST_SKIP() << "nginx is not installed (tools/install-deps.sh installs it)";
    if (!testsupport::ClickHouseServer::program())
        GTEST_SKIP() << "clickhouse-server is not installed (tools/install-deps.sh installs it)";
    testsupport::ClickHouseServer clickhouse;
    ASSERT_TRUE(clickhouse.ready()) << clickhouse.problem();

    testsupport::TempDir dir;
    fs::create_directories(dir / "root");
    std::vector<std::unique_ptr<ChildProcess>> instances;
    std::vector<int> ports;
    for (int i = 0; i < 3; ++i) {
        instances.push_back(std::make_unique<ChildProcess>(
            TAVO_EXE, std::vector<std::string>{"serve", "--root", (dir / "root").string(), "--port", "0",
                                               "--threads", "2", "--collect", clickhouse.url("analytics")}));
        ASSERT_TRUE(instances.back()->readUntil(")\n")) << instances.back()->text();
        std::smatch m;
        const std::string first = instances.back()->text();
        ASSERT_TRUE(std::regex_search(first, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
            << first;
        ports.push_back(std::stoi(m[1].str()));
    }
    testsupport::NginxFront front(ports);
    ASSERT_TRUE(front.ready()) << "nginx did not start; see " << front.logs();

    // The devices play (their events kept in their own stores), and a copy of their folders is taken.
    const fs::path devices = dir / "devices";
    const fs::path copies = dir / "copies";
    const auto simulate = [&](const fs::path& data, int levels, const std::string& collect) {
        std::vector<std::string> args{"simulate",
                                      "--devices",
                                      std::to_string(DEVICES),
                                      "--levels",
                                      std::to_string(levels),
                                      "--seconds-between",
                                      "5",
                                      "--data-dir",
                                      data.string()};
        if (!collect.empty())
            for (const char* a : {"--collect", collect.c_str(), "--allow-http", "--parallel", "12",
                                  "--collect-seconds", "120"})
                args.emplace_back(a);
        testsupport::ProcessOptions options;
        options.out = testsupport::Output::file((dir / "simulate.out").string());
        options.err = testsupport::Output::file((dir / "simulate.err").string());
        return std::make_unique<ChildProcess>(TAVO_EXE, args, options);
    };
    ASSERT_EQ(simulate(devices, LEVELS, "")->wait(180s), 0) << firstLine(dir / "simulate.err");
    fs::copy(devices, copies, fs::copy_options::recursive);

    // They deliver through nginx, 12 at a time. Once the second instance has answered its first batch it
    // is stopped (SIGSTOP: the batches nginx hands it meanwhile stay with it, some perhaps written by it)
    // and then killed.
    auto delivery = simulate(devices, 0, front.baseUrl());
    ASSERT_TRUE(instances[1]->readUntil("POST /collect", 180s)) << instances[1]->text();
    instances[1]->signal(SIGSTOP);
    std::this_thread::sleep_for(300ms);
    instances[1]->signal(SIGKILL);
    EXPECT_EQ(delivery->wait(180s), 0) << firstLine(dir / "simulate.err");
    const std::string delivered = lastLine(dir / "simulate.err");
    EXPECT_TRUE(instances[0]->readUntil("POST /collect", 1s)) << instances[0]->text();
    EXPECT_TRUE(instances[2]->readUntil("POST /collect", 1s)) << instances[2]->text();
    // The copies, which never heard an answer, send every batch again (as devices whose answers were
    // lost would), to instances that may not have stored it themselves. Each is the same device: its
    // installation id and its delivery key, made when it first delivered, go with it.
    for (int d = 0; d < DEVICES; ++d) {
        const std::string name = "device-" + std::to_string(d);
        for (const char* file : {"installation-id", "delivery-key"})
            fs::copy_file(devices / name / file, copies / name / file, fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(simulate(copies, 0, front.baseUrl())->wait(180s), 0) << firstLine(dir / "simulate.err");

    // What every device gave, from its own stores: all of it delivered, nothing let go.
    std::map<std::string, std::map<int64_t, std::string>> given;  // device id -> seq -> name
    int64_t total = 0;
    for (int d = 0; d < DEVICES; ++d) {
        const fs::path data = devices / ("device-" + std::to_string(d));
        const std::string id = firstLine(data / "installation-id");
        ASSERT_FALSE(id.empty()) << data;
        testsupport::CapturingLog log;
        tavo::platform::EventStore events(data / "events.db", log);
        const auto mark = events.deliveryMark();
        ASSERT_TRUE(mark) << data;
        EXPECT_EQ(mark->dropped, 0) << data;
        for (const tavo::platform::StoredEvent& e : events.list()) given[id][e.seq] = e.name;
        ASSERT_FALSE(given[id].empty()) << data;
        EXPECT_EQ(mark->delivered, given[id].rbegin()->first) << data;
        testsupport::CapturingLog copyLog;
        tavo::platform::EventStore copy(copies / data.filename() / "events.db", copyLog);
        const auto copyMark = copy.deliveryMark();
        ASSERT_TRUE(copyMark) << data;
        EXPECT_EQ(copyMark->delivered, mark->delivered) << "the copy of " << data;
        total += static_cast<int64_t>(given[id].size());
    }
    ASSERT_EQ(given.size(), static_cast<std::size_t>(DEVICES));

    // Exactly once: the count of rows is the count of distinct (device, seq), which is what the devices
    // gave; each device's rows are its own events.
    const auto totals = [&](const char* final) {
        return clickhouse.query(std::string("SELECT count(), uniqExact(device, seq), uniqExact(device) FROM "
                                            "analytics.events ") +
                                final + " FORMAT TabSeparated");
    };
    const std::string expected =
        std::to_string(total) + "\t" + std::to_string(total) + "\t" + std::to_string(DEVICES) + "\n";
    EXPECT_EQ(totals("FINAL"), expected);
    for (const auto& [id, events] : given) {
        const auto rows =
            rowsOf(clickhouse.query("SELECT seq, name FROM analytics.events FINAL WHERE device = '" + id +
                                    "' ORDER BY seq FORMAT TabSeparated"));
        std::map<int64_t, std::string> stored;
        for (const auto& r : rows)
            if (r.size() == 2) stored[std::stoll(r[0])] = r[1];
        EXPECT_EQ(stored, events) << "device " << id;
    }
    // Every device's key was kept once, whichever instance took its first batch.
    EXPECT_EQ(clickhouse.query(
                  "SELECT count(), uniqExact(device) FROM analytics.device_keys FINAL FORMAT TabSeparated"),
              std::to_string(DEVICES) + "\t" + std::to_string(DEVICES) + "\n");
    // Resends to another instance left rows that the merge folds: then the table itself has each once.
    const auto before = rowsOf(totals(""));
    std::cout << "[ through  ] " << delivered
              << "; rows before the merge: " << (before.empty() ? "?" : before[0][0]) << " for " << total
              << " events\n";
    ASSERT_TRUE(clickhouse.query("OPTIMIZE TABLE analytics.events FINAL"));
    EXPECT_EQ(totals(""), expected);
}

}  // namespace
