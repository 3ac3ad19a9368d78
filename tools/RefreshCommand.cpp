// tavo refresh: the SDK's remote configuration refresh, as the game would run it, against a configuration
// server (`tavo serve` or the real one).
//
//     tavo refresh [--server URL] [--ca FILE] [--allow-http] [--data-dir DIR] [--assets DIR] [--app-id ID]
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
// The application id is --app-id, else the "base_application_id" of the packaged game configuration, else
// this game's. The SDK asks the server for the "base_application_id" of the game configuration in force
// when it has one, else for the application id; when the two differ, a line on stderr says which is sent.
//
// After the log, one line per configuration on stderr says what became of it: "fetched and stored",
// "the same as stored", "not fetched: <why>" (no server, a refused certificate, an HTTP error), "refused by
// the SDK: <why>" (an answer that is not a configuration it takes), or "not asked" (the ad configuration
// when the game configuration's answer ended the refresh).
//
// Exit codes: 0 when both configurations were fetched and stored or were the same as stored; 2 when either
// was not (the lines on stderr say why), for a bad --server address or --app-id, or when the assets or the
// data folder cannot be used.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "TavoCommands.h"
#include "ToolHost.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOSettings.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/FrameRunner.h"
#include "tavo/platform/store/PreferenceStore.h"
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

// What became of one configuration, read from the SDK's log lines of the refresh ("get remote config ...").
struct Outcome {
    bool asked = false;
    bool same = false;
    std::optional<std::string> body;  // what the server sent, when it was taken up
    std::string failure;              // why it was not fetched or was refused

    // Watches one line of the refresh; `tag` is the tag of this configuration's lines.
    void watch(std::string_view line, std::string_view tag) {
        const std::string head = "TAVOMSG " + std::string(tag) + " ";
        const auto at = line.find(head);
        if (at == std::string_view::npos) return;
        const std::string_view text = line.substr(at + head.size());
        auto starts = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
        if (starts("updateRemoteConfig ")) {
            asked = true;
        } else if (starts("get remote config netRequest error ")) {
            failure = "not fetched: " + std::string(text.substr(35));
        } else if (starts("get remote config refused")) {
            failure = "refused by the SDK: " + std::string(text.substr(27));
        } else if (text == "get remote config error") {
            failure = "not fetched: the answer had no text";
        } else if (text == "get remote config same with local") {
            same = true;
        } else if (starts("get remote config ")) {
            body = std::string(text.substr(18));
        }
    }

    // The line for stderr, and whether it counts as done; `stored` is the stored copy after the refresh.
    std::pair<std::string, bool> summary(const std::optional<std::string>& stored) const {
        if (!asked) return {"not asked (the refresh ended before it)", false};
        if (!failure.empty()) return {failure, false};
        if (same) return {"the same as stored", true};
        if (body && stored == body)
            return {"fetched and stored (" + std::to_string(body->size()) + " bytes)", true};
        if (body)
            return {"refused by the SDK: fetched but not stored (its error line above says why)", false};
        return {"not fetched (the log above says why)", false};
    }
};

std::optional<std::string> storedString(tavo::platform::PreferenceStore& prefs, const std::string& key) {
    for (const auto& e : prefs.entries())
        if (e.key == key)
            if (const auto* s = std::get_if<std::string>(&e.value)) return *s;
    return std::nullopt;
}

int runRefresh(const CommonOptions& common, const RefreshOptions& options) {
    tavo::platform::StderrLog out(stdout);
    Outcome game, ad;
    bool refreshing = false;
    WatchedLog log(out, [&](std::string_view line) {
        if (!refreshing) return;
        game.watch(line, tavo::TAVOManager::TAG);
        ad.watch(line, "AdvertManager");
    });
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
    const std::string appId = desktop->options().applicationId;
    if (const tavo::platform::OptString sent = tavo::TAVOManager::getGBConfigString("base_application_id");
        sent && *sent != appId)
        std::cerr << "tavo refresh: the game configuration's \"base_application_id\" is \"" << *sent
                  << "\": the SDK asks for that package, not for \"" << appId << "\"\n";
    log.flush();
    refreshing = true;
    const tavo::platform::SequenceId refresh =
        desktop->scheduler().start(tavo::TAVOManager::updateRemoteConfig());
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
    const auto [gameLine, gameDone] = game.summary(storedString(desktop->prefs(), "gbconfig"));
    const auto [adLine, adDone] = ad.summary(storedString(desktop->prefs(), "adconfig"));
    std::cerr << "tavo refresh: game configuration (gbcfg): " << gameLine << "\n"
              << "tavo refresh: ad configuration (adcfg): " << adLine << "\n";
    return gameDone && adDone ? 0 : EXIT_ERROR;
}

}  // namespace

void registerRefresh(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "refresh",
        "Run the SDK start-up, then its remote configuration refresh against a configuration server, and "
        "print\n"
        "the SDK's log lines, then one line per configuration on stderr: fetched and stored, the same as "
        "stored,\n"
        "not fetched (and why), refused by the SDK, or not asked. Exit code 0 when both were fetched or "
        "were the\n"
        "same as stored; 2 when either was not, for a bad --server or --app-id, or unusable assets or data "
        "folder");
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
    addAppId(cmd, common);
    cmd->callback([options, &common, &exitCode] { exitCode = runRefresh(common, *options); });
}

}  // namespace ringroll::tavo_cli
