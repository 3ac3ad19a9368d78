// The tool on stores and files that cannot be used as they should: a write that is not kept is an error
// (exit 2), parallel start-ups count every run, and a file that is not a regular file or is too large is
// refused at once.

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/DamagedFiles.h"
#include "support/Fakes.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/desktop/SqlitePreferenceStore.h"

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::TempDir;

namespace {

class TavoStores : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path data = dir / "data";

    void SetUp() override { fs::create_directories(data); }
    ProcessResult tavo(std::vector<std::string> args) {
        return testsupport::runProcess(TAVO_EXE, args, {{"LANG", "en_US.UTF-8"}});
    }
    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

struct BadStoreCase {
    const char* name;
    void (*make)(const fs::path& data);
};
void PrintTo(const BadStoreCase& c, std::ostream* os) {
    *os << c.name;
}

class TavoBadStore : public TavoStores, public ::testing::WithParamInterface<BadStoreCase> {};

// Every preference command on a store that cannot be opened says so and exits 2; nothing claims to be
// stored.
TEST_P(TavoBadStore, PrefsCommandsExitTwoAndSaySo) {
    GetParam().make(data);
    const auto set = tavo({"prefs", "set", "k", "v", "--data-dir", data.string()});
    EXPECT_EQ(set.exitCode, 2) << set.err;
    EXPECT_TRUE(contains(set.err, "in memory")) << set.err;
    EXPECT_TRUE(contains(set.err, "not usable")) << set.err;
    for (std::vector<std::string> args : {std::vector<std::string>{"prefs", "list"},
                                          {"prefs", "get", "k"},
                                          {"prefs", "del", "k"},
                                          {"prefs", "set", "n", "1", "--int"}}) {
        args.insert(args.end(), {"--data-dir", data.string()});
        const auto r = tavo(args);
        EXPECT_EQ(r.exitCode, 2) << args[1] << ": " << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TavoBadStore,
    ::testing::Values(
        BadStoreCase{"directory", [](const fs::path& d) { fs::create_directory(d / "prefs.db"); }},
        BadStoreCase{"fifo", [](const fs::path& d) { mkfifo((d / "prefs.db").c_str(), 0600); }},
        BadStoreCase{"linkToDevNull",
                     [](const fs::path& d) { fs::create_symlink("/dev/null", d / "prefs.db"); }},
        BadStoreCase{"danglingLink",
                     [](const fs::path& d) { fs::create_symlink(d / "gone" / "x", d / "prefs.db"); }},
        BadStoreCase{"walIsADirectory", [](const fs::path& d) { fs::create_directory(d / "prefs.db-wal"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TavoStores, EventsOnAnUnusableEventStoreExitTwo) {
    fs::create_directory(data / "events.db");
    const auto events = tavo({"events", "--data-dir", data.string()});
    EXPECT_EQ(events.exitCode, 2);
    EXPECT_TRUE(contains(events.err, "events.db is a folder")) << events.err;
}

// A damaged preference store and event store (one page zeroed in each): the commands that only read give
// what still reads and leave both files as they are; a command that writes moves the preference store aside
// and keeps what still reads.
TEST_F(TavoStores, ReadingCommandsLeaveDamagedStoresAsTheyAre) {
    {
        testsupport::CapturingLog log;
        tavo::platform::SqlitePreferenceStore prefs(data / "prefs.db", log);
        ASSERT_TRUE(prefs.setInt("Level", 17));
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(prefs.setString("key" + std::to_string(1000 + i), std::string(100, 'v')));
        tavo::platform::EventStore events(data / "events.db", log);
        for (int i = 1; i <= 300; ++i)
            ASSERT_TRUE(events.append("umeng", "e" + std::to_string(i), std::string(100, 'p'), i));
    }
    for (const char* name : {"prefs.db", "events.db"}) {
        testsupport::damagePage(data / name, testsupport::sqlitePageCount(data / name) / 2 + 1,
                                testsupport::PageDamage::Zeroed);
    }
    const std::string prefsBytes = testsupport::readBytes(data / "prefs.db");
    const std::string eventsBytes = testsupport::readBytes(data / "events.db");
    const auto asideCopies = [&] {
        int found = 0;
        for (const auto& entry : fs::directory_iterator(data)) {
            const std::string name = entry.path().filename().string();
            found += contains(name, ".corrupt-") && !contains(name, "-wal") && !contains(name, "-shm");
        }
        return found;
    };

    const auto events = tavo({"events", "--data-dir", data.string()});
    EXPECT_EQ(events.exitCode, 2) << "not every event could be read";
    EXPECT_TRUE(contains(events.out, "\te1\t")) << "the events before the damage are listed";
    EXPECT_TRUE(contains(events.out, "\te300\t")) << "and the ones after it";
    EXPECT_TRUE(contains(events.err, "events.db is damaged")) << events.err;
    EXPECT_TRUE(contains(events.err, "left as it is")) << events.err;
    const auto get = tavo({"prefs", "get", "Level", "--data-dir", data.string()});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, "17\n");
    const auto list = tavo({"prefs", "list", "--data-dir", data.string()});
    EXPECT_TRUE(contains(list.out, "key1299\tstring")) << "the keys after the damage are listed";
    EXPECT_TRUE(contains(list.err, "prefs.db is damaged")) << list.err;
    EXPECT_EQ(asideCopies(), 0);
    EXPECT_EQ(testsupport::readBytes(data / "prefs.db"), prefsBytes);
    EXPECT_EQ(testsupport::readBytes(data / "events.db"), eventsBytes);

    const auto set = tavo({"prefs", "set", "new", "1", "--int", "--data-dir", data.string()});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_TRUE(contains(set.err, "copied to the fresh store")) << set.err;
    EXPECT_EQ(asideCopies(), 1);
    const auto level = tavo({"prefs", "get", "Level", "--data-dir", data.string()});
    EXPECT_EQ(level.out, "17\n") << level.err;
    EXPECT_EQ(level.err, "") << "the fresh store reads whole";
}

// A full disk, made by a file size limit the store cannot grow past: the write fails and is an error.
TEST_F(TavoStores, WriteOnAFullDiskExitsTwoAndIsNotListed) {
    ASSERT_EQ(tavo({"prefs", "set", "small", "1", "--data-dir", data.string()}).exitCode, 0);
    testsupport::writeText(dir / "big.txt", std::string(300 * 1024, 'x'));
    // SIGXFSZ ignored: a write past the limit then fails with EFBIG, as one on a full disk fails.
    const auto full = testsupport::runProcess(
        "/bin/sh",
        {"-c", "trap '' XFSZ; ulimit -f 128; exec \"$0\" prefs set big --file \"$1\" --data-dir \"$2\"",
         TAVO_EXE, (dir / "big.txt").string(), data.string()});
    EXPECT_EQ(full.exitCode, 2) << full.err;
    EXPECT_TRUE(contains(full.err, "could not store preference 'big'")) << full.err;
    const auto list = tavo({"prefs", "list", "--data-dir", data.string()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "small\tstring\t1\n");
}

// Eight start-ups at a time, thirty each, on one data folder: every run is counted.
TEST_F(TavoStores, ParallelStartUpsCountEveryRun) {
    constexpr int kProcesses = 8;
    constexpr int kEach = 30;
    std::vector<std::future<int>> workers;
    for (int p = 0; p < kProcesses; ++p) {
        workers.push_back(std::async(std::launch::async, [this] {
            int failures = 0;
            for (int i = 0; i < kEach; ++i)
                if (tavo({"init", "--data-dir", data.string()}).exitCode != 0) ++failures;
            return failures;
        }));
    }
    for (auto& w : workers) EXPECT_EQ(w.get(), 0);
    const auto count = tavo({"prefs", "get", "appruncount", "--data-dir", data.string()});
    EXPECT_EQ(count.out, std::to_string(kProcesses * kEach) + "\n") << count.err;
}

// The first start-ups on a new data folder, all at the same moment: the one that creates the store holds
// a lock that SQLite reports at once to the others; they wait for it instead of taking the store for one
// that cannot be written (which lost their run counts).
TEST_F(TavoStores, FirstStartUpsTogetherOnANewFolderAllCount) {
    constexpr int kRounds = 12;
    constexpr int kProcesses = 8;
    for (int round = 0; round < kRounds; ++round) {
        const fs::path fresh = dir / ("fresh-" + std::to_string(round));
        std::vector<std::future<ProcessResult>> starts;
        for (int p = 0; p < kProcesses; ++p)
            starts.push_back(std::async(std::launch::async, [this, fresh] {
                return tavo({"init", "--data-dir", fresh.string()});
            }));
        for (auto& s : starts) {
            const ProcessResult r = s.get();
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_FALSE(contains(r.out + r.err, "cannot be written")) << r.out << r.err;
        }
        const auto count = tavo({"prefs", "get", "appruncount", "--data-dir", fresh.string()});
        ASSERT_EQ(count.out, std::to_string(kProcesses) + "\n") << "round " << round << ": " << count.err;
    }
}

// Files that are not regular files, or are larger than the reader takes, end at once with exit 2.
TEST_F(TavoStores, LintAndPrefsRefuseFifosDevicesAndOversizedFiles) {
    ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    const auto fifo = tavo({"lint", "--gbcfg", (dir / "fifo.json").string()});
    EXPECT_EQ(fifo.exitCode, 2);
    EXPECT_TRUE(contains(fifo.err, "not a regular file")) << fifo.err;
    const auto zero = tavo({"lint", "--adcfg", "/dev/zero"});
    EXPECT_EQ(zero.exitCode, 2);
    EXPECT_TRUE(contains(zero.err, "not a regular file")) << zero.err;

    testsupport::writeText(dir / "huge.json", std::string(5 * 1024 * 1024, ' '));
    const auto huge = tavo({"lint", "--gbcfg", (dir / "huge.json").string()});
    EXPECT_EQ(huge.exitCode, 2);
    EXPECT_TRUE(contains(huge.err, "larger than")) << huge.err;
    const auto value =
        tavo({"prefs", "set", "big", "--file", (dir / "huge.json").string(), "--data-dir", data.string()});
    EXPECT_EQ(value.exitCode, 2);
    EXPECT_TRUE(contains(value.err, "larger than")) << value.err;
    EXPECT_EQ(tavo({"prefs", "get", "big", "--data-dir", data.string()}).exitCode, 1);
    const auto fifoValue =
        tavo({"prefs", "set", "f", "--file", (dir / "fifo.json").string(), "--data-dir", data.string()});
    EXPECT_EQ(fifoValue.exitCode, 2);
}

// A packaged configuration that is a FIFO does not hold start-up: it is named and passed over.
TEST_F(TavoStores, InitWithAFifoAsThePackagedConfigurationGoesOn) {
    const fs::path assets = dir / "assets";
    fs::copy(testsupport::sourceDir() / "assets", assets, fs::copy_options::recursive);
    fs::remove(assets / "data" / "gbcfg.json");
    ASSERT_EQ(mkfifo((assets / "data" / "gbcfg.json").c_str(), 0600), 0);
    const auto init = tavo({"init", "--assets", assets.string(), "--data-dir", data.string()});
    EXPECT_EQ(init.exitCode, 0) << init.err;
    EXPECT_TRUE(contains(init.out, "not a regular file")) << init.out;
    EXPECT_TRUE(contains(init.out, "Can not find gbcfg.json")) << init.out;
}

// The parser's own codes never reach the user: a usage error is 2, as for every other error.
TEST_F(TavoStores, UsageErrorsExitTwoAndHelpExitsZero) {
    for (std::vector<std::string> args : {std::vector<std::string>{"nosuchcommand"},
                                          {"prefs", "get"},
                                          {"init", "--lang", "fr"},
                                          {"events", "--limit", "x"},
                                          {}}) {
        const auto r = tavo(args);
        EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "" : args[0]) << ": " << r.err;
    }
    EXPECT_EQ(tavo({"--help"}).exitCode, 0);
    EXPECT_EQ(tavo({"prefs", "set", "--help"}).exitCode, 0);
}

}  // namespace
