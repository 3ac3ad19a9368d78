// `tavo report --store STORE`: what the delivered events say (report/Report.h): the level funnel, the ads
// per unit and placement, the level-end rule, retention, each split by experiment variant. Only reads the
// store.

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Report.h"
#include "RingrollPaths.h"
#include "TavoCommands.h"
#include "tavo/platform/Files.h"

namespace fs = std::filesystem;

namespace ringroll::tavo_cli {
namespace {

struct Options {
    std::string store;
    std::string since, until;
    bool json = false;
    std::vector<std::string> adcfgs;
};

int runReport(const Options& o, const CommonOptions& common) {
    report::Range range;
    for (const auto& [text, into, name] :
         {std::tuple{&o.since, &range.since, "--since"}, std::tuple{&o.until, &range.until, "--until"}}) {
        if (text->empty()) continue;
        *into = report::parseTime(*text);
        if (!*into) {
            std::cerr << "tavo report: " << name << " \"" << text->substr(0, 64)
                      << "\" is not a time (YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS)\n";
            return EXIT_ERROR;
        }
    }
    if (range.since && range.until && *range.since >= *range.until) {
        std::cerr << "tavo report: --since must come before --until\n";
        return EXIT_ERROR;
    }

    // Which placement each unit belongs to, from the ad configurations given (else the packaged one).
    report::PlacementMap placements;
    std::vector<std::string> adcfgs = o.adcfgs;
    if (adcfgs.empty()) {
        std::string error;
        const auto assets = findAssets(
            common.assetsDir.empty() ? std::nullopt : std::optional<fs::path>(common.assetsDir), &error);
        if (assets) adcfgs.push_back((*assets / "data" / "adcfg.json").string());
    }
    for (const std::string& file : adcfgs) {
        std::string error;
        const auto text = platform::readWholeFile(file, &error);
        if (!text) {
            std::cerr << "tavo report: " << error << "\n";
            return EXIT_ERROR;
        }
        report::addPlacements(*text, placements);
    }

    std::string why;
    auto source = report::openReportSource(o.store, &why);
    if (!source) {
        std::cerr << "tavo report: " << why << "\n";
        return EXIT_ERROR;
    }
    const auto data = report::buildReport(*source, range, placements, &why);
    if (!data) {
        std::cerr << "tavo report: " << why << "\n";
        return EXIT_ERROR;
    }
    if (o.json)
        std::cout << report::toJson(*data).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
    else
        std::cout << report::toText(*data);
    std::cout.flush();
    return 0;
}

}  // namespace

void registerReport(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("report", "What the collected events say: levels, ads, retention, variants");
    cmd->footer(
        "Reads the collector's store (sqlite:PATH or clickhouse://[USER@]HOST:PORT/DB, the password from\n"
        "$TAVO_CLICKHOUSE_PASSWORD) and prints, for each experiment variant the events carry:\n"
        "  the players, events, player-days and level ends;\n"
        "  the level-end ad: arrivals, triggers, failed triggers, impressions and impressions per level end;\n"
        "  retention: of the players first seen on a day, the share seen again 1 and 7 days later (cohorts\n"
        "  whose day 1 or day 7 is past the last day of the events are left out);\n"
        "  the level funnel: players who started each level, won it and started the next, the median\n"
        "  duration of its wins;\n"
        "  each ad unit with its placement: loads, fills, fill rate, impressions, clicks, failures, failed\n"
        "  shows, impressions per level end and per player-day, estimated revenue (\"onAdPaid\").\n"
        "Times are the devices' wall-clock times. Exit code 0 done, 2 a store that cannot be read or a bad\n"
        "option.");
    auto o = std::make_shared<Options>();
    cmd->add_option("--store", o->store, "The collector's store: sqlite:PATH or clickhouse://HOST:PORT/DB")
        ->required();
    cmd->add_option("--since", o->since, "Only events at or after this time (YYYY-MM-DD[THH:MM[:SS]])");
    cmd->add_option("--until", o->until, "Only events before this time (YYYY-MM-DD[THH:MM[:SS]])");
    cmd->add_flag("--json", o->json, "One JSON object: the figures per variant");
    cmd->add_option("--adcfg", o->adcfgs,
                    "Ad configuration naming the units' placements (repeatable; default: the packaged one)");
    addAssets(cmd, common);
    cmd->callback([&exitCode, &common, o] { exitCode = runReport(*o, common); });
}

}  // namespace ringroll::tavo_cli
