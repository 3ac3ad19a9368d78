// `tavo report --store STORE`: what the delivered events say (report/Report.h): the level funnel, the ads
// per unit and placement, the level-end rule, retention, each split by experiment variant. Only reads the
// store. Its queries need libcurl (ClickHouse), which the tavo program does not link: it runs in the server
// program (runReport, report/ReportProgram.cpp), on the same command line.

#include <memory>
#include <string>
#include <vector>

#include "TavoCommands.h"

namespace ringroll::tavo_cli {

void registerReport(CLI::App& app, int& exitCode, ReportRun run) {
    auto* cmd =
        app.add_subcommand("report", "What the collected events say: levels, ads, retention, variants");
    cmd->footer(
        "Reads the collector's store (sqlite:PATH or clickhouse://[USER@]HOST:PORT/DB, the password from\n"
        "$TAVO_CLICKHOUSE_PASSWORD) and prints, for each experiment variant the events carry:\n"
        "  the players, events, player-days and level ends;\n"
        "  the level-end ad: arrivals, triggers, failed triggers, impressions and impressions per level "
        "end;\n"
        "  retention: of the players first seen on a day, the share seen again 1 and 7 days later (cohorts\n"
        "  whose day 1 or day 7 is past the last day of the events are left out);\n"
        "  the level funnel: players who started each level, won it and started the next, the median\n"
        "  duration of its wins;\n"
        "  each ad unit with its placement: loads, fills, fill rate, impressions, clicks, failures, failed\n"
        "  shows, impressions per level end and per player-day, estimated revenue (\"onAdPaid\").\n"
        "Times are the devices' wall-clock times. Exit code 0 done, 2 a store that cannot be read or a bad\n"
        "option.");
    auto o = std::make_shared<ReportOptions>();
    cmd->add_option("--store", o->store, "The collector's store: sqlite:PATH or clickhouse://HOST:PORT/DB")
        ->required();
    cmd->add_option("--since", o->since, "Only events at or after this time (YYYY-MM-DD[THH:MM[:SS]])");
    cmd->add_option("--until", o->until, "Only events before this time (YYYY-MM-DD[THH:MM[:SS]])");
    cmd->add_flag("--json", o->json, "One JSON object: the figures per variant");
    cmd->add_option("--adcfg", o->adcfgs,
                    "Ad configuration naming the units' placements (repeatable; default: the packaged one)");
    cmd->add_option("--assets", o->assetsDir, "Packaged assets folder whose adcfg.json names the placements");
    cmd->callback([&exitCode, o, run = std::move(run)] { exitCode = run(*o); });
}

}  // namespace ringroll::tavo_cli
