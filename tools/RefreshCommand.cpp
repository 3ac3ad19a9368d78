// tavo refresh: the SDK's remote configuration refresh, as the game would run it, against a configuration
// server (`tavo serve` or the real one).
//
//     tavo refresh [--server URL] [--ca FILE] [--allow-http] [--data-dir DIR] [--assets DIR]
//
// Runs the start-up (TAVOManager::init), then TAVOManager::updateRemoteConfig to its end, stepping frames
// the way the game's loop does (web transfers, ad network deliveries, frame sequences), and prints every log
// line of the SDK (and of the simulated ad networks) on stdout, then "tavo refresh: finished after N frames".
// What the server sent and the SDK accepted is in the data folder's preference store afterwards
// ("tavo prefs get gbconfig", "adconfig"), and the next "tavo init" starts from it.
//
// Settings: the packaged settings file (data/settings.json of the assets) gives the server address, the
// timeouts, the body cap and the CA bundle; --server replaces the address (same rule: https, or http with
// --allow-http; a trailing "/" is dropped), --ca the CA bundle, --allow-http allows plain http.
//
// Exit codes: 0 when the refresh ran to its end, whatever the server answered: a failed request or a
// refused answer is an error line of the SDK, not a failure of the command. 2 for a bad --server address or
// when the assets or the data folder cannot be used.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "TavoCommands.h"
#include "ToolHost.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOSettings.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/FrameRunner.h"
#include "tavo/web/WebClient.h"

namespace fs = std::filesystem;

namespace ringroll::tavo_cli {
namespace {

// The longest a frame waits for network activity before it goes on: the game's frame rate, roughly.
constexpr std::chrono::milliseconds FRAME_WAIT{16};
constexpr double MAX_FRAME_SECONDS = 0.1;

struct RefreshOptions {
    std::string server;
    std::string ca;
    bool allowHttp = false;
};

int runRefresh(const CommonOptions& common, const RefreshOptions& options) {
    platform::StderrLog log(stdout);
    auto desktop = openHost(common, log, "refresh");
    if (!desktop) return EXIT_ERROR;

    tavo::TAVOSettings::Values settings = tavo::TAVOSettings::current();
    if (options.allowHttp) settings.web.allowHttp = true;
    if (!options.ca.empty()) settings.web.caBundle = fs::absolute(options.ca).string();
    if (!options.server.empty()) {
        std::string why;
        const auto server =
            tavo::TAVOSettings::checkServerAddress(options.server, settings.web.allowHttp, &why);
        if (!server) {
            std::cerr << "tavo refresh: --server " << options.server << " " << why
                      << (options.allowHttp ? "" : " (plain http needs --allow-http)") << "\n";
            return EXIT_ERROR;
        }
        settings.configServer = *server;
    }
    tavo::TAVOSettings::set(settings);
    desktop->setWebSettings(settings.web);

    tavo::TAVOManager::init();
    const platform::SequenceId refresh = desktop->scheduler().start(tavo::TAVOManager::updateRemoteConfig());
    auto last = std::chrono::steady_clock::now();
    unsigned long long frames = 0;
    while (desktop->scheduler().running(refresh)) {
        const auto now = std::chrono::steady_clock::now();
        const double dt = std::min(std::chrono::duration<double>(now - last).count(), MAX_FRAME_SECONDS);
        last = now;
        desktop->step(dt);
        ++frames;
        if (desktop->scheduler().running(refresh)) desktop->web().wait(FRAME_WAIT);
    }
    log.flush();  // the log shares stdout with the line below
    std::printf("tavo refresh: finished after %llu frames\n", frames);
    std::fflush(stdout);
    return 0;
}

}  // namespace

void registerRefresh(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "refresh",
        "Run the SDK start-up, then its remote configuration refresh against a configuration server, and "
        "print\n"
        "the SDK's log lines. Exit code 0 when the refresh ran to its end, also when the server answered an\n"
        "error or sent a configuration the SDK refused (those are error lines in the log); 2 for a bad "
        "--server\n"
        "or unusable assets or data folder");
    // The options live in the command's callback, as long as the app that parses into them.
    auto options = std::make_shared<RefreshOptions>();
    cmd->add_option("--server", options->server,
                    "Base address of the configuration server, https://HOST[:PORT] (default: the packaged\n"
                    "settings' \"config_server\")");
    cmd->add_option("--ca", options->ca,
                    "PEM file of the CAs to trust instead of the system's (a test server)")
        ->check(CLI::ExistingFile);
    cmd->add_flag("--allow-http", options->allowHttp, "Allow a plain http server (a local test server only)");
    cmd->add_option("--data-dir", common.dataDir, "Persistent data folder (created when missing)");
    cmd->add_option("--assets", common.assetsDir, "Packaged assets folder (found by default)");
    cmd->callback([options, &common, &exitCode] { exitCode = runRefresh(common, *options); });
}

}  // namespace ringroll::tavo_cli
