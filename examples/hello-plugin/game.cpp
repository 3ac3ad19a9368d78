// The game of hello-plugin: a shared library whose one exported function runs a short session on the SDK.
// It has a platform layer of its own, in a namespace `platform` with a `Log`, as many games do: the SDK's
// names are all under tavo::, so the two live side by side.

#include <cstdio>
#include <exception>
#include <memory>

#include <tavo/desktop.h>
#include <tavo/desktop/EventStore.h>
#include <tavo/tavo.h>
#include <tavo/version.h>

namespace platform {

struct Log {
    static void line(const char* text) { std::printf("hello-game: %s\n", text); }
};

}  // namespace platform

extern "C" __attribute__((visibility("default"))) int hello_game_run(const char* dataDir) {
    platform::Log::line("starting");
    tavo::DesktopHostOptions options;
    options.applicationId = "com.example.helloplugin";
    options.version = "0.1.0";
    options.assetsDir = PLUGIN_ASSETS;
    options.dataDir = dataDir;
    std::unique_ptr<tavo::DesktopHost> host;
    try {
        host = std::make_unique<tavo::DesktopHost>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hello-game: %s\n", e.what());
        return 2;
    }
    if (!tavo::TAVOManager::init()) return 1;
    tavo::TAVOManager::loadAdvertmentIfNot("levelend_it", {}, nullptr);
    for (int frame = 0; frame < 120; ++frame) host->step(1.0 / 60);
    tavo::EventParams params{{"from", "plugin"}};
    tavo::TAVOReport::reportEvent("hello_plugin_started", &params);
    std::printf("hello-game on tavo %s: run %d, level-end ad %s, events %zu\n", TAVO_VERSION_STRING,
                tavo::TAVOUtil::AppRunCount(),
                tavo::TAVOManager::isLoadAdvertment("levelend_it") ? "ready" : "not ready",
                host->events().list().size());
    return 0;
}
