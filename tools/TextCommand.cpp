// `tavo text ID`: one localized text, as the SDK answers it for the chosen language.

#include <iostream>
#include <memory>
#include <string>

#include "TavoCommands.h"
#include "ToolHost.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/desktop/StderrLog.h"

namespace ringroll::tavo_cli {

void registerText(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("text", "Print the localized text of ID");
    // The id lives in the command's callback, as long as the app that parses into it.
    auto id = std::make_shared<std::string>();
    cmd->add_option("ID", *id, "Text id")->required();
    addAssets(cmd, common);
    addLang(cmd, common);
    addDataDir(cmd, common);
    cmd->callback([&, id] {
        platform::StderrLog log;
        auto desktop = openHost(common, log, "text");
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        std::cout << tavo::TAVOLocalization::getString(*id) << "\n";
        exitCode = 0;
    });
}

}  // namespace ringroll::tavo_cli
