// hello-tavo: the smallest game on the tavo SDK. It starts the SDK, preloads its ads, plays one level
// start and end with an ad question, and prints what happened.
//
//     hello-tavo [--data-dir DIR] [--assets DIR]

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <tavo/desktop.h>
#include <tavo/desktop/EventStore.h>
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
    std::unique_ptr<tavo::DesktopHost> host;
    try {
        host = std::make_unique<tavo::DesktopHost>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hello-tavo: %s\n", e.what());
        return 2;
    }

    // Start-up: once per run.
    tavo::TAVOManager::init();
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
    return 0;
}
