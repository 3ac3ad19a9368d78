// The desktop event store on real files: order and fields across reopen, durability across a killed
// process, a damaged file, the bound on the number kept, and streaming.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/DamagedFiles.h"
#include "support/Fakes.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/platform/Log.h"

namespace fs = std::filesystem;
using tavo::platform::EventStore;
using tavo::platform::LogSeverity;
using tavo::platform::StoredEvent;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using testsupport::CapturingLog;
using testsupport::TempDir;

// The files in `dir` named as a moved-aside copy of `base`: "<base>.corrupt-YYYYmmdd-HHMMSS".
std::vector<fs::path> asideCopies(const fs::path& dir, const std::string& base) {
    const std::string prefix = base + ".corrupt-";
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 15 || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool shaped = true;
        for (size_t i = prefix.size(); i < name.size(); ++i) {
            const bool dash = i == prefix.size() + 8;
            if (dash ? name[i] != '-' : !std::isdigit(static_cast<unsigned char>(name[i]))) shaped = false;
        }
        if (shaped) found.push_back(entry.path());
    }
    return found;
}

void expectEvents(const std::vector<StoredEvent>& actual, const std::vector<StoredEvent>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].seq, expected[i].seq) << "event " << i;
        EXPECT_EQ(actual[i].timeTicks, expected[i].timeTicks) << "event " << i;
        EXPECT_EQ(actual[i].vendor, expected[i].vendor) << "event " << i;
        EXPECT_EQ(actual[i].name, expected[i].name) << "event " << i;
        EXPECT_EQ(actual[i].params, expected[i].params) << "event " << i;
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool append(EventStore& store, const StoredEvent& event) {
    return store.append(event.vendor, event.name, event.params, event.timeTicks);
}

TEST(EventStore, KeepsOrderAndFieldsAcrossReopen) {
    TempDir dir;
    const fs::path file = dir.path() / "events.db";
    // Times deliberately out of order: the list follows arrival, not time.
    std::vector<StoredEvent> events = {
        {1, 638400000000000000, "flurry", "level_start", "level=1;mode=classic"},
        {2, 5, "firebase", "purchase", ""},
        {3, -1, "flurry", "événement ✓", "name='x'); DROP TABLE events; --"},
        {4, 638400000000000001, "", "", std::string(100'000, 'p')},
    };
    CapturingLog log;
    {
        EventStore store(file, log);
        for (const auto& event : events) ASSERT_TRUE(append(store, event));
        // Views without data are empty strings, not missing fields.
        events.push_back({5, 0, "", "", ""});
        ASSERT_TRUE(store.append(std::string_view(), std::string_view(), std::string_view(), 0));
        expectEvents(store.list(), events);
    }
    {
        EventStore reopened(file, log);
        expectEvents(reopened.list(), events);
        events.push_back({6, 7, "flurry", "after_reopen", "k=v"});
        ASSERT_TRUE(append(reopened, events.back()));
    }
    EventStore again(file, log);
    expectEvents(again.list(), events);
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST(EventStore, EventAppendedBeforeSigkillSurvives) {
    TempDir dir;
    const fs::path file = dir.path() / "events.db";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        CapturingLog childLog;
        EventStore store(file, childLog);
        const bool kept = store.append("v", "first", "a=1", 1) && store.append("v", "second", "b=2", 2);
        const char byte = kept ? 'y' : 'n';
        if (write(fds[1], &byte, 1) != 1) _exit(1);
        // Still appending when the kill arrives: the file must stay consistent.
        for (;;) store.append("v", "filler", "", 3);
    }
    close(fds[1]);
    char byte = 0;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    ASSERT_EQ(byte, 'y');
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    CapturingLog log;
    EventStore reopened(file, log);
    const auto events = reopened.list();
    ASSERT_GE(events.size(), 2u);
    expectEvents({events[0], events[1]}, {{1, 1, "v", "first", "a=1"}, {2, 2, "v", "second", "b=2"}});
    for (size_t i = 2; i < events.size(); ++i) {
        EXPECT_EQ(events[i].seq, static_cast<int64_t>(i + 1));
        EXPECT_EQ(events[i].name, "filler");
    }
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST(EventStore, FileThatIsNotADatabaseIsMovedAsideAndAFreshStoreWorks) {
    TempDir dir;
    const fs::path file = dir.path() / "events.db";
    std::ofstream(file, std::ios::binary) << std::string(4096, '\x5a');

    CapturingLog log;
    EventStore store(file, log);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_THAT(log.errors()[0], HasSubstr(file.string()));
    EXPECT_THAT(log.errors()[0], HasSubstr("events.db.corrupt-"));
    const auto aside = asideCopies(dir.path(), "events.db");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), 4096u);

    EXPECT_THAT(store.list(), IsEmpty());
    ASSERT_TRUE(store.append("v", "n", "p", 9));
    expectEvents(store.list(), {{1, 9, "v", "n", "p"}});
}

// The store keeps the newest events only; the count of the dropped ones is known, also across reopen.
TEST(EventStore, KeepsTheNewestEventsAndCountsTheDroppedOnes) {
    TempDir dir;
    const fs::path file = dir.path() / "events.db";
    CapturingLog log;
    {
        EventStore store(file, log, 2000, /*maxEvents=*/5);
        EXPECT_EQ(store.dropped(), 0);
        for (int i = 1; i <= 12; ++i) ASSERT_TRUE(store.append("v", "e" + std::to_string(i), "", i));
        const auto events = store.list();
        ASSERT_EQ(events.size(), 5u);
        EXPECT_EQ(events.front().seq, 8);
        EXPECT_EQ(events.back().name, "e12");
        EXPECT_EQ(store.dropped(), 7);
    }
    EventStore reopened(file, log, 2000, 5);
    EXPECT_EQ(reopened.dropped(), 7);
    ASSERT_TRUE(reopened.append("v", "e13", "", 13));
    EXPECT_EQ(reopened.list().front().seq, 9);
    EXPECT_EQ(reopened.dropped(), 8);
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST(EventStore, ForEachStreamsAfterASequenceNumberUpToALimit) {
    TempDir dir;
    CapturingLog log;
    EventStore store(dir.path() / "events.db", log);
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(store.append("v", "e" + std::to_string(i), "", i));
    struct Case {
        int64_t after, limit;
        std::vector<int64_t> seqs;
    };
    for (const Case& c : {Case{0, -1, {1, 2, 3, 4, 5, 6}}, Case{4, -1, {5, 6}}, Case{0, 2, {1, 2}},
                          Case{2, 3, {3, 4, 5}}, Case{6, -1, {}}, Case{0, 0, {}}}) {
        std::vector<int64_t> seqs;
        EXPECT_TRUE(store.forEach(c.after, c.limit, [&](const StoredEvent& e) {
            seqs.push_back(e.seq);
            return true;
        }));
        EXPECT_EQ(seqs, c.seqs) << "after " << c.after << " limit " << c.limit;
    }
    int visited = 0;
    store.forEach(0, -1, [&](const StoredEvent&) { return ++visited < 2; });
    EXPECT_EQ(visited, 2) << "the visitor stops the listing";
}

// Opening does not walk the file; the first statement that meets the damage moves the file aside, and the
// store goes on with a fresh one.
TEST(EventStore, DamagedPagesAreFoundByTheFirstStatementThatMeetsThem) {
    TempDir dir;
    const fs::path file = dir.path() / "events.db";
    CapturingLog log;
    {
        EventStore store(file, log);
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(store.append("v", "n", std::string(100, 'p'), i));
    }
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 4u * 4096);
    for (size_t i = 2 * 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i & 0x3f));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    EventStore store(file, log);
    EXPECT_THAT(log.errors(), IsEmpty()) << "the open itself reads no table page";
    EXPECT_THAT(store.list(), IsEmpty());
    ASSERT_EQ(log.errors().size(), 2u);
    EXPECT_THAT(log.errors()[0], HasSubstr("events.db.corrupt-"));
    EXPECT_THAT(log.errors()[1], HasSubstr("every event could not be read"));
    EXPECT_EQ(asideCopies(dir.path(), "events.db").size(), 1u);
    ASSERT_TRUE(store.append("v", "after", "", 1));
    const auto events = store.list();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "after");
}

// 300 events with one page zeroed or garbled in the middle of the file.
struct EventPageDamageCase {
    const char* name;
    testsupport::PageDamage damage;
};
void PrintTo(const EventPageDamageCase& c, std::ostream* os) {
    *os << c.name;
}

class OnePageDamagedEvents : public ::testing::TestWithParam<EventPageDamageCase> {
  protected:
    TempDir dir;
    fs::path file = dir.path() / "events.db";

    std::string makeDamagedStore() {
        {
            CapturingLog log;
            EventStore store(file, log);
            for (int i = 1; i <= 300; ++i) {
                if (!store.append("v", "e" + std::to_string(i), std::string(100, 'p'), i)) std::abort();
            }
        }
        const size_t pages = testsupport::sqlitePageCount(file);
        if (pages < 6) std::abort();
        testsupport::damagePage(file, pages / 2 + 1, GetParam().damage);
        return readFile(file);
    }

    // The events given are the ones appended, in order, but for one run of numbers, which `line` names.
    static void expectOneLostRun(const std::vector<StoredEvent>& events, const std::string& line) {
        ASSERT_FALSE(events.empty());
        ASSERT_LT(events.size(), 300u) << "the damaged page held events";
        EXPECT_GT(events.size(), 240u) << "only the damaged page's events are lost";
        EXPECT_EQ(events.front().seq, 1);
        EXPECT_EQ(events.back().seq, 300);
        int64_t gapFrom = 0, gapTo = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].name, "e" + std::to_string(events[i].seq));
            EXPECT_EQ(events[i].timeTicks, events[i].seq);
            EXPECT_EQ(events[i].params, std::string(100, 'p'));
            if (i > 0 && events[i].seq != events[i - 1].seq + 1) {
                EXPECT_EQ(gapFrom, 0) << "one run is lost";
                gapFrom = events[i - 1].seq + 1;
                gapTo = events[i].seq - 1;
            }
        }
        EXPECT_THAT(line, HasSubstr("events " + std::to_string(gapFrom) + " to " + std::to_string(gapTo)));
    }
};

TEST_P(OnePageDamagedEvents, ListingStepsPastTheDamageAndTheFreshStoreKeepsWhatStillReads) {
    makeDamagedStore();
    CapturingLog log;
    EventStore store(file, log);
    std::vector<StoredEvent> listed;
    EXPECT_FALSE(store.forEach(0, -1, [&](const StoredEvent& e) {
        listed.push_back(e);
        return true;
    })) << "not every event was read";
    ASSERT_EQ(log.errors().size(), 2u);
    EXPECT_THAT(log.errors()[0], HasSubstr("moved it aside"));
    EXPECT_THAT(log.errors()[1], HasSubstr("copied to the fresh store"));
    expectOneLostRun(listed, log.errors()[1]);
    EXPECT_EQ(asideCopies(dir.path(), "events.db").size(), 1u);

    // The fresh store holds the same events with their numbers, and numbers are not given twice.
    expectEvents(store.list(), listed);
    ASSERT_TRUE(store.append("v", "e301", std::string(100, 'p'), 301));
    EXPECT_EQ(store.list().back().seq, 301);
    EXPECT_EQ(log.errors().size(), 2u);
}

TEST_P(OnePageDamagedEvents, AnAppendThatMeetsTheDamageKeepsWhatStillReads) {
    makeDamagedStore();
    CapturingLog log;
    {
        // A bound that makes the append trim the oldest events, through the damaged page.
        EventStore store(file, log, 2000, /*maxEvents=*/10);
        ASSERT_TRUE(store.append("v", "late", "", 1000));
    }
    ASSERT_GE(log.errors().size(), 2u);
    EXPECT_THAT(log.errors()[1], HasSubstr("copied to the fresh store"));
    EXPECT_EQ(asideCopies(dir.path(), "events.db").size(), 1u);
    CapturingLog again;
    EventStore reopened(file, again);
    const auto events = reopened.list();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "late");
    EXPECT_EQ(events.back().seq, 301);
    EXPECT_THAT(again.errors(), IsEmpty());
}

TEST_P(OnePageDamagedEvents, OpenedToInspectItIsListedAsFarAsItReadsAndLeftAsItIs) {
    const std::string bytes = makeDamagedStore();
    CapturingLog log;
    EventStore store(file, log, 2000, EventStore::MAX_EVENTS, tavo::platform::StoreAccess::Inspect);
    EXPECT_FALSE(store.inMemory());
    std::vector<StoredEvent> listed;
    EXPECT_FALSE(store.forEach(0, -1, [&](const StoredEvent& e) {
        listed.push_back(e);
        return true;
    }));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_THAT(log.errors()[0], HasSubstr("left as it is"));
    expectOneLostRun(listed, log.errors()[0]);
    EXPECT_FALSE(store.append("v", "n", "p", 1));
    EXPECT_TRUE(asideCopies(dir.path(), "events.db").empty());
    EXPECT_EQ(readFile(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnePageDamagedEvents,
                         ::testing::Values(EventPageDamageCase{"zeroed", testsupport::PageDamage::Zeroed},
                                           EventPageDamageCase{"garbled", testsupport::PageDamage::Garbled}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventStore, OpenedToInspectANotADatabaseFileIsLeftAsItIs) {
    TempDir dir;
    const fs::path file = dir.path() / "events.db";
    const std::string bytes(4096, '\x5a');
    std::ofstream(file, std::ios::binary) << bytes;
    CapturingLog log;
    EventStore store(file, log, 2000, EventStore::MAX_EVENTS, tavo::platform::StoreAccess::Inspect);
    EXPECT_TRUE(store.inMemory());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_THAT(log.errors()[0], HasSubstr("left as it is"));
    EXPECT_TRUE(asideCopies(dir.path(), "events.db").empty());
    EXPECT_EQ(readFile(file), bytes);
}

}  // namespace
