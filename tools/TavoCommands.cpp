/*
 * Assembles the command line of the tavo program: the subcommands share one CommonOptions and one
 * exit code, both held by reference, so they must outlive parsing.
 */
#include "TavoCommands.h"

namespace ringroll::tavo_cli {

void addDataDir(CLI::App* cmd, CommonOptions& common) {
    cmd->add_option("--data-dir", common.dataDir, "Persistent data folder (created when missing)");
}
void addAssets(CLI::App* cmd, CommonOptions& common) {
    cmd->add_option("--assets", common.assetsDir, "Packaged assets folder (found by default)");
}
void addLang(CLI::App* cmd, CommonOptions& common) {
    // The match is exact: "EN" fails at parsing, before the command runs.
    cmd->add_option("--lang", common.lang, "System language to use instead of the locale's")
        ->check(CLI::IsMember({"en", "zh"}));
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
    // The lambda owns the command line because it runs after this function has returned. The
    // parsed settings go unused, since the server program receives the original arguments; on
    // success execv replaces this process, so a return value means failure.
    registerServe(app, exitCode, [commandLine = std::move(commandLine)](const ServeSettings&) {
        return runServerProgram(commandLine);
    });
    registerRefresh(app, common, exitCode);
}

}  // namespace ringroll::tavo_cli
