// `tavo events`: the events the native component received, streamed oldest first; with --pending only
// those not yet delivered to the collector (after the store's delivery mark, EventDelivery.h). Only reads: a
// missing data folder is an error, and none is created.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "TavoCommands.h"
#include "ToolHost.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Text.h"

namespace ringroll::tavo_cli {
namespace {

std::string formatTicks(int64_t ticks) {
    // Ticks are local wall-clock time since the Unix epoch; show them as local date and time. Before the
    // epoch the second is the one the tick falls in (rounded down), and the milliseconds count up from it.
    int64_t whole = ticks / tavo::platform::TICKS_PER_SECOND;
    int64_t rest = ticks % tavo::platform::TICKS_PER_SECOND;
    if (rest < 0) {
        whole -= 1;
        rest += tavo::platform::TICKS_PER_SECOND;
    }
    const auto secs = static_cast<std::time_t>(whole);
    const int millis = static_cast<int>(rest / tavo::platform::TICKS_PER_MILLISECOND);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}

// formatTicks for a listing of many events: the date is worked out once for each day the events fall on,
// the time of day by arithmetic, the digits written in place. The same text as formatTicks.
class TickFormatter {
  public:
    void append(std::string& out, int64_t ticks) {
        constexpr int64_t kSecondsPerDay = 86'400;
        if (ticks < 0) {
            out += formatTicks(ticks);
            return;
        }
        const int64_t secs = ticks / tavo::platform::TICKS_PER_SECOND;
        const int64_t day = secs / kSecondsPerDay;
        if (day != m_day && !civilDate(day)) {
            out += formatTicks(ticks);
            return;
        }
        const auto inDay = static_cast<int>(secs % kSecondsPerDay);
        const auto millis = static_cast<int>((ticks % tavo::platform::TICKS_PER_SECOND) /
                                             tavo::platform::TICKS_PER_MILLISECOND);
        char time[13] = {' ', 0, 0, ':', 0, 0, ':', 0, 0, '.', 0, 0, 0};
        twoDigits(time + 1, inDay / 3600);
        twoDigits(time + 4, inDay / 60 % 60);
        twoDigits(time + 7, inDay % 60);
        time[10] = static_cast<char>('0' + millis / 100);
        time[11] = static_cast<char>('0' + millis / 10 % 10);
        time[12] = static_cast<char>('0' + millis % 10);
        out.append(m_date, sizeof m_date);
        out.append(time, sizeof time);
    }

  private:
    static void twoDigits(char* at, int value) {
        at[0] = static_cast<char>('0' + value / 10);
        at[1] = static_cast<char>('0' + value % 10);
    }
    // The date of day `day` since 1970-01-01 (the proleptic Gregorian calendar, as gmtime has it) into
    // m_date; false past the year 9999, which formatTicks then writes.
    bool civilDate(int64_t day) {
        const int64_t z = day + 719'468;
        const int64_t era = z / 146'097;
        const int64_t dayOfEra = z - era * 146'097;
        const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
        const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const int64_t mp = (5 * dayOfYear + 2) / 153;
        const auto dayOfMonth = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
        const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        if (year > 9999) return false;
        const auto y = static_cast<int>(year);
        twoDigits(m_date, y / 100);
        twoDigits(m_date + 2, y % 100);
        m_date[4] = '-';
        twoDigits(m_date + 5, month);
        m_date[7] = '-';
        twoDigits(m_date + 8, dayOfMonth);
        m_day = day;
        return true;
    }

    int64_t m_day = -1;
    char m_date[10] = {};
};

// Where the listing's lines gather before they go to stdout, in pieces of about this many bytes.
constexpr size_t OUTPUT_CHUNK_BYTES = 64 * 1024;

struct EventsOptions {
    bool json = false;
    int64_t limit = -1;
    int64_t since = 0;
    bool pending = false;
};

}  // namespace

void registerEvents(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("events", "List the events the native component received, oldest first");
    addDataDir(cmd, common, false);
    // The options live in the command's callback, as long as the app that parses into them.
    auto o = std::make_shared<EventsOptions>();
    cmd->add_flag("--json", o->json, "One JSON object per line");
    cmd->add_option("--limit", o->limit, "At most N events (the oldest N after --since)")
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--since", o->since, "Only the events after sequence number ID")
        ->check(CLI::NonNegativeNumber);
    cmd->add_flag("--pending", o->pending,
                  "Only the events not yet delivered to the collector; stderr says how many were let go");
    cmd->callback([&, o] {
        tavo::platform::StderrLog log;
        // Only read: a damaged store is listed as far as it reads and left as it is.
        auto desktop = openHost(
            common, log, "events", [](tavo::DesktopHostOptions& options) { options.inspectStores = true; },
            DataUse::ReadOnly);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        auto& events = desktop->events();
        if (events.inMemory()) {
            std::cerr << "tavo events: the event store is not usable (its error line above says why)\n";
            exitCode = EXIT_ERROR;
            return;
        }
        if (o->pending) {
            const auto mark = events.deliveryMark();
            if (!mark) {
                exitCode = EXIT_ERROR;
                return;
            }
            o->since = std::max(o->since, mark->delivered);
            if (mark->dropped > 0)
                std::cerr << "tavo events: " << mark->dropped
                          << " events were let go before they were delivered\n";
        }
        if (const int64_t dropped = events.dropped(); dropped > o->since) {
            std::cerr << "tavo events: the " << dropped
                      << " oldest events were dropped (the store keeps the newest "
                      << tavo::platform::EventStore::MAX_EVENTS << ")\n";
        }
        // One row at a time: the listing never holds the whole store, only a chunk of its lines, which is
        // written out whole.
        std::string out;
        out.reserve(OUTPUT_CHUNK_BYTES + 4096);
        TickFormatter time;
        bool written = true;
        const auto flush = [&] {
            if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) written = false;
            out.clear();
        };
        const bool ok = events.forEach(o->since, o->limit, [&](const tavo::platform::StoredEvent& e) {
            if (o->json) {
                std::string stamp;
                time.append(stamp, e.timeTicks);
                nlohmann::ordered_json row{{"seq", e.seq},
                                           {"time", std::move(stamp)},
                                           {"vendor", e.vendor},
                                           {"name", e.name},
                                           {"params", e.params}};
                out += row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            } else {
                // One line per event: each field is written through escapeForListing.
                using tavo::platform::text::appendEscapedForListing;
                char seq[24];
                const auto end = std::to_chars(seq, seq + sizeof seq, e.seq).ptr;
                out.append(seq, static_cast<size_t>(end - seq));
                out.push_back('\t');
                time.append(out, e.timeTicks);
                out.push_back('\t');
                appendEscapedForListing(out, e.vendor);
                out.push_back('\t');
                appendEscapedForListing(out, e.name);
                out.push_back('\t');
                appendEscapedForListing(out, e.params);
            }
            out.push_back('\n');
            if (out.size() >= OUTPUT_CHUNK_BYTES) flush();
            return written;
        });
        flush();
        if (std::fflush(stdout) != 0) written = false;
        if (!written) {
            std::cerr << "tavo events: could not write the listing (" << std::strerror(errno) << ")\n";
            exitCode = EXIT_ERROR;
            return;
        }
        exitCode = ok ? 0 : EXIT_ERROR;
    });
}

}  // namespace ringroll::tavo_cli
