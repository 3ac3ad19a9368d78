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

// Registers every subcommand; `exitCode` receives the chosen command's exit code.
void registerCommands(CLI::App& app, CommonOptions& common, int& exitCode);

}  // namespace ringroll::tavo_cli
