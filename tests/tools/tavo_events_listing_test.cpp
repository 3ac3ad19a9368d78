// `tavo events` as a listing: the time of each event written as its date and time of day, before the
// epoch and past the year 9999 included, and a listing that cannot be written is an error.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/platform/Clock.h"

namespace {

using tavo::platform::TICKS_PER_MILLISECOND;
using tavo::platform::TICKS_PER_SECOND;

struct TimeCase {
    int64_t ticks;
    const char* text;
};

TEST(TavoEventsListing, TimesAreWrittenAsDateAndTimeOfDay) {
    const std::vector<TimeCase> cases = {
        {0, "1970-01-01 00:00:00.000"},
        {86'399 * TICKS_PER_SECOND + 999 * TICKS_PER_MILLISECOND + 9'999, "1970-01-01 23:59:59.999"},
        {951'782'400 * TICKS_PER_SECOND + 500 * TICKS_PER_MILLISECOND, "2000-02-29 00:00:00.500"},
        {951'868'800 * TICKS_PER_SECOND, "2000-03-01 00:00:00.000"},
        {1'700'000'000 * TICKS_PER_SECOND + 7 * TICKS_PER_MILLISECOND, "2023-11-14 22:13:20.007"},
        {4'107'542'400 * TICKS_PER_SECOND, "2100-03-01 00:00:00.000"},
        {253'402'300'799 * TICKS_PER_SECOND + 999 * TICKS_PER_MILLISECOND, "9999-12-31 23:59:59.999"},
        {253'402'300'800 * TICKS_PER_SECOND, "10000-01-01 00:00:00.000"},
        // Before the epoch: the second the tick falls in, the milliseconds counted up from it.
        {-20 * TICKS_PER_MILLISECOND, "1969-12-31 23:59:59.980"},
        {-86'400 * TICKS_PER_SECOND, "1969-12-31 00:00:00.000"},
    };
    testsupport::TempDir dir;
    {
        testsupport::CapturingLog log;
        tavo::platform::EventStore store(dir / "events.db", log);
        for (const TimeCase& c : cases) ASSERT_TRUE(store.append("v", "n", "p", c.ticks));
    }
    const auto r = testsupport::runProcess(TAVO_EXE, {"events", "--data-dir", dir.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    for (size_t i = 0; i < cases.size(); ++i)
        expected += std::to_string(i + 1) + "\t" + cases[i].text + "\tv\tn\tp\n";
    EXPECT_EQ(r.out, expected);
    const auto json = testsupport::runProcess(
        TAVO_EXE, {"events", "--json", "--limit", "1", "--since", "8", "--data-dir", dir.path().string()});
    EXPECT_EQ(json.out,
              "{\"seq\":9,\"time\":\"1969-12-31 23:59:59.980\",\"vendor\":\"v\",\"name\":\"n\","
              "\"params\":\"p\"}\n");
}

// Standard output on a full disk: the listing stops with an error and exit 2, not a success.
TEST(TavoEventsListing, AListingThatCannotBeWrittenExitsTwo) {
    testsupport::TempDir dir;
    {
        testsupport::CapturingLog log;
        tavo::platform::EventStore store(dir / "events.db", log);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(store.append("umeng", "level_end", std::string(60, 'p'), i));
    }
    const auto r = testsupport::runProcess(
        "/bin/sh", {"-c", "exec \"$0\" events --data-dir \"$1\" > /dev/full", TAVO_EXE, dir.path().string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("tavo events: could not write the listing"), std::string::npos) << r.err;
}

}  // namespace
