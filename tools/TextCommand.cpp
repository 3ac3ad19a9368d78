// `tavo text ID`: one localized text, as the SDK answers it for the chosen language. An id that no table
// holds prints nothing (the SDK's error line says so on stderr) and exits 1. Only reads: a missing data
// folder is an error, and none is created.

#include <iostream>
#include <memory>
#include <string>

#include "TavoCommands.h"
#include "ToolHost.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/desktop/StderrLog.h"

namespace ringroll::tavo_cli {

void registerText(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd =
        app.add_subcommand("text", "Print the localized text of ID (exit code 1 when no table has it)");
    // The id lives in the command's callback, as long as the app that parses into it.
    auto id = std::make_shared<std::string>();
    cmd->add_option("ID", *id, "Text id")->required();
    addAssets(cmd, common);
    addLang(cmd, common);
    addDataDir(cmd, common, false);
    cmd->callback([&, id] {
        tavo::platform::StderrLog out;
        bool unknown = false;
        WatchedLog log(out, [&](std::string_view line) {
            unknown = unknown || line.find(std::string(tavo::TAVOLocalization::TAG) +
                                           " can not find this id ") != std::string_view::npos;
        });
        auto desktop = openHost(common, log, "text", {}, DataUse::ReadOnly);
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        const std::string text = tavo::TAVOLocalization::getString(*id);
        log.flush();
        if (unknown) {
            exitCode = EXIT_NOT_FOUND;
            return;
        }
        std::cout << text << "\n";
        exitCode = 0;
    });
}

}  // namespace ringroll::tavo_cli
