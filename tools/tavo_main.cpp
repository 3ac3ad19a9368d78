// tavo: the SDK's command line. Runs the start-up, inspects the preference store and the events the native
// component received, and looks up texts.
//
// Besides the commands: `tavo --version`; `tavo help [COMMAND [SUBCOMMAND]]`, the same as `--help` of that
// command; an unknown command is an error (exit code 2) that names the nearest command.

#include <CLI/CLI.hpp>

#include <iostream>

#include "RingrollPaths.h"
#include "TavoCommands.h"

namespace {

// The subcommand of `app` named `name`, or null.
CLI::App* subcommandNamed(CLI::App& app, const std::string& name) {
    for (CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

// Whether `name` is a command of `app`; if not, says so on stderr with the nearest command.
bool knownCommand(CLI::App& app, const std::string& name, const std::string& under) {
    if (subcommandNamed(app, name) != nullptr) return true;
    std::vector<std::string> names;
    for (CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
    std::cerr << "tavo: '" << (under.empty() ? "" : under + " ") << name << "' is not a tavo command";
    if (const auto nearest = ringroll::tavo_cli::nearestName(name, names))
        std::cerr << "; did you mean '" << (under.empty() ? "" : under + " ") << *nearest << "'?";
    std::cerr << " (tavo --help lists them)\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"tavo: run and inspect the game SDK on the desktop"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tavo ") + ringroll::APPLICATION_VERSION,
                         "Print the version and exit");
    app.footer("tavo help COMMAND (or tavo COMMAND --help) tells more of each command.");
    ringroll::tavo_cli::CommonOptions common;
    int exitCode = 0;
    ringroll::tavo_cli::registerCommands(app, common, exitCode, std::vector<std::string>(argv, argv + argc));

    std::vector<std::string> args(argv + 1, argv + argc);
    // `tavo help [COMMAND...]` is `tavo [COMMAND...] --help`.
    if (!args.empty() && args[0] == "help") {
        args.erase(args.begin());
        CLI::App* at = &app;
        std::string under;
        for (const std::string& name : args) {
            if (!knownCommand(*at, name, under)) return ringroll::tavo_cli::EXIT_ERROR;
            at = subcommandNamed(*at, name);
            under += (under.empty() ? "" : " ") + name;
        }
        args.push_back("--help");
    } else if (!args.empty() && !args[0].empty() && args[0][0] != '-' && !knownCommand(app, args[0], "")) {
        return ringroll::tavo_cli::EXIT_ERROR;
    }
    std::vector<const char*> parsed{argv[0]};
    for (const std::string& a : args) parsed.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(parsed.size()), const_cast<char**>(parsed.data()));
    } catch (const CLI::ParseError& e) {
        // CLI11 prints the message (or the help or version) and has codes of its own; the tool answers 0 for
        // a help or version request and 2, its error code, for every other parse failure.
        return app.exit(e) == 0 ? 0 : ringroll::tavo_cli::EXIT_ERROR;
    }
    return exitCode;
}
