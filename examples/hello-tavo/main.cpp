// hello-tavo: the smallest game on the tavo SDK. It starts the SDK, preloads its ads, plays one level
// start and end with an ad question, reports an event of its own and refreshes its configuration; then it
// does the same for a second player profile, in a data folder of its own.
//
//     hello-tavo [--data-dir DIR] [--assets DIR]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <tavo/desktop.h>
#include <tavo/desktop/EventStore.h>
#include <tavo/platform/engine/Scheduler.h>
#include <tavo/platform/web/WebClient.h>
#include <tavo/tavo.h>

namespace {

// Hears the placements' events; a game would start its music again when an interstitial finishes.
class PrintingListener : public tavo::AdvertListener {
  public:
    void onAdLoaded(int32_t, const std::string& position) override {
        std::printf("ad loaded: %s\n", position.c_str());
    }
    void onAdShowed(int32_t, const std::string& position) override {
        std::printf("ad shown: %s\n", position.c_str());
    }
    void onAdFinished(int32_t, const std::string& position) override {
        std::printf("ad finished: %s\n", position.c_str());
    }
};

// Steps the host for `seconds` of game time at 60 frames per second.
void play(tavo::DesktopHost& host, double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) host.step(1.0 / 60);
}

// One session of the game on its own host: everything the SDK keeps lives as long as `host`.
int playSession(const tavo::DesktopHostOptions& options) {
    std::unique_ptr<tavo::DesktopHost> host;
    try {
        host = std::make_unique<tavo::DesktopHost>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hello-tavo: %s\n", e.what());
        return 2;
    }

    // Start-up: once per run.
    if (!tavo::TAVOManager::init()) return 1;
    std::printf("%s: run %d, data in %s\n", tavo::TAVOLocalization::getString("hello_title").c_str(),
                tavo::TAVOUtil::AppRunCount(), host->dataDir().c_str());

    // The form the configuration server is asked with names this game's package.
    for (const auto& [key, value] : tavo::TAVOUtil::getWebRequestParam(tavo::TAVOManager::channel()))
        if (key == "package_name") std::printf("configuration requests name %s\n", value.c_str());

    // Preload the level-end interstitial and the banner; the sandbox networks answer a second later.
    PrintingListener listener;
    tavo::TAVOManager::loadAdvertmentIfNot("levelend_it", {}, &listener);
    tavo::TAVOManager::showOrLoadAdvertment("hello_bottom_banner", {}, &listener);
    play(*host, 3.0);

    // One level: its start, 20 seconds of play, its success. The level-end rules decide on the ad.
    tavo::TAVOManager::levelStart({}, "1", 1, {});
    play(*host, 20.0);
    const bool ready = tavo::TAVOManager::isLoadAdvertment("levelend_it");
    tavo::TAVOManager::levelSuccess({}, "1", 1, {}, {}, true);
    play(*host, 1.0);
    std::printf("%s level-end ad was %s\n", tavo::TAVOLocalization::getString("hello_won").c_str(),
                ready ? "ready" : "not ready");

    // A game event of its own.
    tavo::EventParams params{{"where", "menu"}, {"coins", "12"}};
    tavo::TAVOReport::reportEvent("hello_opened_shop", &params);
    std::printf("events kept by the native component: %zu\n", host->events().list().size());

    // The remote refresh runs on the host's scheduler while the game steps. Its request is answered on the
    // wall clock, not on game time: between frames the game gives the web client a moment.
    const auto refresh = host->scheduler().start(tavo::TAVOManager::updateRemoteConfig());
    for (int frame = 0; frame < 3000 && host->scheduler().running(refresh); ++frame) {
        host->step(1.0 / 60);
        host->web().wait(std::chrono::milliseconds(5));
    }
    std::printf("remote refresh %s\n", host->scheduler().running(refresh) ? "still running" : "ended");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tavo::DesktopHostOptions options;
    options.applicationId = "com.example.hellotavo";
    options.version = HELLO_VERSION;
    options.assetsDir = HELLO_ASSETS;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--data-dir") == 0)
            options.dataDir = argv[i + 1];
        else if (std::strcmp(argv[i], "--assets") == 0)
            options.assetsDir = argv[i + 1];
    }
    if (options.dataDir.empty()) options.dataDir = tavo::DesktopHost::defaultDataDir(options.applicationId);
    if (const int status = playSession(options); status != 0) return status;

    // A second player profile in a data folder of its own: the first session's host has ended, and the
    // SDK's run with it, so this session starts as a new process would.
    std::printf("second profile\n");
    options.dataDir /= "second-profile";
    return playSession(options);
}
