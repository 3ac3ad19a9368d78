// `tavo report` as the server program runs it (ReportCommand.cpp has its options): reads the ad
// configurations that name the placements, asks the store, prints the report.

#include <filesystem>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "Report.h"
#include "RingrollPaths.h"
#include "TavoCommands.h"
#include "tavo/platform/Files.h"

namespace fs = std::filesystem;

namespace ringroll::tavo_cli {

int runReport(const ReportOptions& o) {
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
        const auto assets =
            findAssets(o.assetsDir.empty() ? std::nullopt : std::optional<fs::path>(o.assetsDir), &error);
        if (assets) adcfgs.push_back((*assets / "data" / "adcfg.json").string());
    }
    for (const std::string& file : adcfgs) {
        std::string error;
        const auto text = tavo::platform::readWholeFile(file, &error);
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
        std::cout << report::toJson(*data).dump(-1, ' ', false,
                                                nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
    else
        std::cout << report::toText(*data);
    std::cout.flush();
    return 0;
}

}  // namespace ringroll::tavo_cli
