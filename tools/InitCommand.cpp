// `tavo init`: the SDK's start-up and the game's ad preloads, with the log lines on stdout. The preloaded
// placements are --placements (default: this game's "levelend_it", "banner_position" and "gethint_rv", as
// its bootstrap preloads them; an empty list preloads none); the application id is --app-id, else the
// assets' "base_application_id", else this game's.

#include <memory>
#include <string>
#include <vector>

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
    addAppId(cmd, common);
    auto placements = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"levelend_it", "banner_position", "gethint_rv"});
    cmd->add_option("--placements", *placements,
                    "Placements preloaded after start-up, comma-separated (\"\" for none)")
        ->delimiter(',')
        ->capture_default_str();
    cmd->callback([&, placements] {
        tavo::platform::StderrLog log(stdout);
        auto desktop = openHost(common, log, "init");
        if (!desktop) {
            exitCode = EXIT_ERROR;
            return;
        }
        tavo::TAVOManager::init();
        // The game's bootstrap preloads its placements right after start-up.
        for (const std::string& placement : *placements)
            if (!placement.empty())
                tavo::TAVOManager::loadAdvertmentIfNot(placement, tavo::platform::SceneObject{}, nullptr);
        exitCode = 0;
    });
}

}  // namespace ringroll::tavo_cli
