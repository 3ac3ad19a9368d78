// tavo: the SDK's command line. Runs the start-up, inspects the preference store and the events the native
// component received, and looks up texts.

#include <CLI/CLI.hpp>

#include "TavoCommands.h"

int main(int argc, char** argv) {
    CLI::App app{"tavo: run and inspect the game SDK on the desktop"};
    app.require_subcommand(1);
    ringroll::tavo_cli::CommonOptions common;
    int exitCode = 0;
    ringroll::tavo_cli::registerCommands(app, common, exitCode, std::vector<std::string>(argv, argv + argc));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 prints the message (or the help) and has codes of its own; the tool answers 0 for a help
        // request and 2, its error code, for every other parse failure.
        return app.exit(e) == 0 ? 0 : 2;
    }
    return exitCode;
}
