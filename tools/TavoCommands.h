#pragma once
// The subcommands of the tavo command line. Each registers its options on the app and runs when chosen.

#include <CLI/CLI.hpp>

namespace ringroll::tavo_cli {

// Options shared by the commands that touch the data folder or the packaged assets.
struct CommonOptions {
    std::string dataDir;
    std::string assetsDir;
    std::string lang;
};

// Registers every subcommand; `exitCode` receives the chosen command's exit code. Each command keeps its
// own options in its callback, so they last as long as `app`; `common` and `exitCode` must last as long.
void registerCommands(CLI::App& app, CommonOptions& common, int& exitCode);

}  // namespace ringroll::tavo_cli
