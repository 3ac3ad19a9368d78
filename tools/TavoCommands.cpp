#include "TavoCommands.h"

#include <algorithm>

namespace ringroll::tavo_cli {

std::optional<std::string> nearestName(const std::string& name, const std::vector<std::string>& names) {
    auto distance = [](const std::string& a, const std::string& b) {
        std::vector<std::size_t> row(b.size() + 1);
        for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t above = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        return row[b.size()];
    };
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    for (const auto& candidate : names) {
        const std::size_t d = distance(name, candidate);
        if (d <= std::max<std::size_t>(1, candidate.size() / 3) && (!best || d < bestDistance))
            best = candidate, bestDistance = d;
    }
    return best;
}

void addDataDir(CLI::App* cmd, CommonOptions& common, bool created) {
    cmd->add_option("--data-dir", common.dataDir,
                    created ? "Persistent data folder (created when missing)"
                            : "Persistent data folder (must exist: this command only reads)");
}
void addAssets(CLI::App* cmd, CommonOptions& common) {
    cmd->add_option("--assets", common.assetsDir, "Packaged assets folder (found by default)");
}
void addLang(CLI::App* cmd, CommonOptions& common) {
    cmd->add_option("--lang", common.lang, "System language to use instead of the locale's")
        ->check(CLI::IsMember({"en", "zh"}));
}

void addAppId(CLI::App* cmd, CommonOptions& common) {
    cmd->add_option("--app-id", common.appId,
                    "Application id the SDK runs as (default: the assets' \"base_application_id\", else "
                    "com.quillet.ringroll)");
}

void registerCommands(CLI::App& app, CommonOptions& common, int& exitCode,
                      std::vector<std::string> commandLine) {
    registerInit(app, common, exitCode);
    registerPrefs(app, common, exitCode);
    registerEvents(app, common, exitCode);
    registerText(app, common, exitCode);
    registerLint(app, common, exitCode);
    registerSimulate(app, common, exitCode);
    registerInspect(app, common, exitCode);
    registerReport(app, exitCode,
                   [commandLine](const ReportOptions&) { return runServerProgram(commandLine); });
    registerServe(app, exitCode, [commandLine = std::move(commandLine)](const ServeSettings&) {
        return runServerProgram(commandLine);
    });
    registerRefresh(app, common, exitCode);
}

}  // namespace ringroll::tavo_cli
