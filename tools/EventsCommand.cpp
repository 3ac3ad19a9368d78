// `tavo events`: the events the native component received, streamed oldest first; with --pending only
// those not yet delivered to the collector (after the store's delivery mark, EventDelivery.h).

#include <algorithm>
#include <cstdio>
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
    // Ticks are local wall-clock time since the Unix epoch; show them as local date and time.
    const std::time_t secs = static_cast<std::time_t>(ticks / platform::TICKS_PER_SECOND);
    const int millis =
        static_cast<int>((ticks % platform::TICKS_PER_SECOND) / platform::TICKS_PER_MILLISECOND);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}

struct EventsOptions {
    bool json = false;
    int64_t limit = -1;
    int64_t since = 0;
    bool pending = false;
};

}  // namespace

void registerEvents(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("events", "List the events the native component received, oldest first");
    addDataDir(cmd, common);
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
        platform::StderrLog log;
        auto desktop = openHost(common, log, "events");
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
                      << platform::EventStore::MAX_EVENTS << ")\n";
        }
        // One row at a time: the listing never holds the whole store.
        std::string line;
        const bool ok = events.forEach(o->since, o->limit, [&](const platform::StoredEvent& e) {
            if (o->json) {
                nlohmann::ordered_json row{{"seq", e.seq},
                                           {"time", formatTicks(e.timeTicks)},
                                           {"vendor", e.vendor},
                                           {"name", e.name},
                                           {"params", e.params}};
                line = row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            } else {
                // One line per event: each field is written through escapeForListing.
                using platform::text::escapeForListing;
                line = std::to_string(e.seq) + "\t" + formatTicks(e.timeTicks) + "\t" +
                       escapeForListing(e.vendor) + "\t" + escapeForListing(e.name) + "\t" +
                       escapeForListing(e.params);
            }
            line.push_back('\n');
            std::fwrite(line.data(), 1, line.size(), stdout);
            return true;
        });
        std::fflush(stdout);
        exitCode = ok ? 0 : EXIT_ERROR;
    });
}

}  // namespace ringroll::tavo_cli
