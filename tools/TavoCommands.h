#pragma once
// The subcommands of the tavo command line. Each registers its options on the app and runs when chosen.

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ringroll {
struct ServeSettings;
}

namespace ringroll::tavo_cli {

// Options shared by the commands that touch the data folder or the packaged assets.
struct CommonOptions {
    std::string dataDir;
    std::string assetsDir;
    std::string lang;
    std::string appId;  // empty: the assets' own "base_application_id", else this game's
};

// Registers every subcommand; `exitCode` receives the chosen command's exit code. Each command keeps its
// own options in its callback, so they last as long as `app`; `common` and `exitCode` must last as long.
// `commandLine` is the program's whole argv, which `serve` hands on to the server program.
void registerCommands(CLI::App& app, CommonOptions& common, int& exitCode,
                      std::vector<std::string> commandLine);

// Exit codes the commands share: 0 success, 1 a "not found" answer (an absent key), 2 an error with its
// message on stderr.
constexpr int EXIT_NOT_FOUND = 1;
constexpr int EXIT_ERROR = 2;

// The options several commands take the same way.
// `created`: the command creates a missing data folder (false for one that only reads).
void addDataDir(CLI::App* cmd, CommonOptions& common, bool created = true);
void addAssets(CLI::App* cmd, CommonOptions& common);
void addLang(CLI::App* cmd, CommonOptions& common);
void addAppId(CLI::App* cmd, CommonOptions& common);

// The entry of `names` nearest to `name` by edit distance, when one is near enough to be meant.
std::optional<std::string> nearestName(const std::string& name, const std::vector<std::string>& names);

// One command each, in <Name>Command.cpp; registerCommands calls them in the order `tavo --help` lists.
void registerInit(CLI::App& app, CommonOptions& common, int& exitCode);
void registerPrefs(CLI::App& app, CommonOptions& common, int& exitCode);
void registerEvents(CLI::App& app, CommonOptions& common, int& exitCode);
void registerText(CLI::App& app, CommonOptions& common, int& exitCode);
void registerLint(CLI::App& app, CommonOptions& common, int& exitCode);
void registerSimulate(CLI::App& app, CommonOptions& common, int& exitCode);
void registerInspect(CLI::App& app, CommonOptions& common, int& exitCode);
// `report` runs in the server program as `serve` does: the tavo program checks the options and hands the
// command line on (runServerProgram), the server program runs `runReport`.
struct ReportOptions {
    std::string store;
    std::string since, until;
    bool json = false;
    std::vector<std::string> adcfgs;
    std::string assetsDir;
};
using ReportRun = std::function<int(const ReportOptions&)>;
void registerReport(CLI::App& app, int& exitCode, ReportRun run);
int runReport(const ReportOptions& options);
// `serve` reads and checks its options here, then runs `run` with the settings they make: the server
// program runs the server itself (tavo_serve_main.cpp), the tavo program starts the server program on the
// same command line (runServerProgram).
using ServeRun = std::function<int(const ServeSettings&)>;
void registerServe(CLI::App& app, int& exitCode, ServeRun run);
// Replaces this process with the server program, tavo-serve from the folder this program is in, on
// `commandLine` (argv[0] stays as it is, so its help and messages read as this program's). Returns only
// when that cannot be done: EXIT_ERROR, with the reason on stderr.
int runServerProgram(const std::vector<std::string>& commandLine);
void registerRefresh(CLI::App& app, CommonOptions& common, int& exitCode);

}  // namespace ringroll::tavo_cli
