// `tavo init`: the SDK's start-up and the game's ad preloads, with the log lines on stdout.

#include "TavoCommands.h"
#include "ToolHost.h"
#include "tavo/TAVOManager.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/engine/SceneObject.h"

namespace ringroll::tavo_cli {

void registerInit(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "init", "Run the SDK start-up and the ad preloads as the game does, and print the log lines");
    addDataDir(cmd, common);
    addAssets(cmd, common);
    addLang(cmd, common);
    cmd->callback([&] {
        platform::StderrLog log(stdout);
        auto desktop = openHost(common, log, "init");
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        tavo::TAVOManager::init();
        // The game's bootstrap preloads its three placements right after start-up.
        for (const char* placement : {"levelend_it", "banner_position", "gethint_rv"})
            tavo::TAVOManager::loadAdvertmentIfNot(placement, platform::SceneObject{}, nullptr);
        exitCode = 0;
    });
}

}  // namespace ringroll::tavo_cli
