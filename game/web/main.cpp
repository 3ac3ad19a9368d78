// ringroll in the browser: the desktop player's composition (app/Player.h) with the browser's services, run
// by the browser's frames.
//
// - Frames: emscripten_set_main_loop at the display's refresh rate (requestAnimationFrame); each callback
//   is one Player::frame(). Without ?fixed-dt the engine follows the monotonic clock.
// - Storage: the data folder is /persistent/ringroll on IndexedDB (tavo/browser/Storage.h), synced after
//   every SQLite commit and when the page hides.
// - Web requests: the fetch client; links: a new tab; log lines: the console.
// - The canvas covers the window; the program draws at device pixels (window size times
//   devicePixelRatio), fits the portrait design into the page's safe area (env(safe-area-inset-*)) and
//   paints the rest with the scene's background, on every resize.
// - The browser's back button (and Escape, as on the desktop) is the phone's back key.
// - The run ends after ?frames=N frames or when the game quits: the loop stops, the files are synced and
//   the page says so (window.tavoEnded).
// The page reads progress from window.tavoFrames (frames run) and window.tavoFirstFrameMs (time from page
// start to the first presented frame), and the game's state from Module._tavo_page_state() (a JSON text:
// scene, frames, the stored "Level" and "appruncount", the events kept, the newest one's sequence number
// and the number delivered to the collector up to (-1: unread), the lengths of the stored
// "gbconfig" and "adconfig" (-1: none), the live objects, the rings in and in all, the level
// body's rotation about the screen's axis in degrees, whether the sound is switched off), for its tests and
// for people looking in.
#include <SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "GameManager.h"
#include "Sound.h"
#include "app/Player.h"
#include "tavo/adnetworks/SandboxSettings.h"
#include "tavo/browser/ConsoleLog.h"
#include "tavo/browser/FetchWebClient.h"
#include "tavo/browser/Page.h"
#include "tavo/browser/Storage.h"
#include "tavo/desktop.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/platform/Text.h"
#include "tavo/platform/engine/Engine.h"
#include "tavo/platform/engine/Input.h"
#include "tavo/platform/engine/World.h"
#include "tavo/platform/store/PreferenceStore.h"
#include "tavo/render/Display.h"
#include "tavo/render/InputPump.h"
#include "web/PageOptions.h"
#include "web/StoreFiles.h"

namespace {

using ringroll::app::Player;

struct App {
    tavo::platform::browser::ConsoleLog log;
    std::unique_ptr<Player> player;
    bool ended = false;
    int backUpIn = 0;  // frames until the back key's release (a key pressed and let go in one frame is lost)
    std::vector<double> frameMs;  // each Player::frame's time since the last tavo_page_frame_times reset
};

App* g_app = nullptr;

// clang-format off
EM_JS(double, js_sync_ticket, (), {
    return typeof Module.tavoSyncTicket === 'function' ? Module.tavoSyncTicket() : 0;
});
EM_JS(double, js_durable_generation, (), {
    return typeof Module.tavoDurableGeneration === 'function' ? Module.tavoDurableGeneration() : 0;
});
// clang-format on

// "20250131-235959", UTC: the suffix of a store entry moved aside.
std::string stampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// clang-format off
EM_JS(void, js_frame_done, (double frames), {
    if (frames === 1 && typeof performance !== 'undefined') window.tavoFirstFrameMs = performance.now();
    window.tavoFrames = frames;
});
// clang-format on

// The canvas's size in device pixels.
void deviceSize(int& width, int& height) {
    double cssW = 0;
    double cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const double ratio = emscripten_get_device_pixel_ratio();
    width = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
    height = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
}

void fitCanvas() {
    if (!g_app || !g_app->player) return;
    SDL_Window* window = SDL_GetWindowFromID(g_app->player->display().windowId());
    if (!window) return;
    int w = 0;
    int h = 0;
    deviceSize(w, h);
    int cw = 0;
    int ch = 0;
    SDL_GetWindowSize(window, &cw, &ch);
    if (cw != w || ch != h) SDL_SetWindowSize(window, w, h);
    // The design area stays inside the phone's safe area (whole device pixels); the scene's background
    // and the banner strip reach the screen's edges.
    const tavo::platform::browser::SafeInsets css = tavo::platform::browser::safeAreaInsets();
    const double ratio = emscripten_get_device_pixel_ratio();
    auto px = [ratio](double v) { return static_cast<float>(std::lround(v * ratio)); };
    g_app->player->display().setSafeInsets({px(css.left), px(css.top), px(css.right), px(css.bottom)});
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void*) {
    fitCanvas();
    return EM_FALSE;
}

void onBack() {
    if (!g_app || !g_app->player) return;
    const std::uint32_t id = g_app->player->display().windowId();
    tavo::platform::render::pushKey(tavo::platform::Key::Escape, true, false, id);
    g_app->backUpIn = 2;
}

void end(const char* why) {
    emscripten_cancel_main_loop();
    g_app->ended = true;
    g_app->log.write(tavo::platform::LogSeverity::Plain, std::string("ringroll: ") + why);
    tavo::platform::browser::requestSync();
    tavo::platform::browser::pageEnded(why);
}

void frame() {
    if (!g_app || !g_app->player || g_app->ended) return;
    Player& player = *g_app->player;
    if (player.finished()) {
        end(tavo::platform::device().quitRequested() ? "the game quit" : "the frames asked for are done");
        return;
    }
    const double t0 = emscripten_get_now();
    player.frame();
    if (g_app->frameMs.size() < 100000) g_app->frameMs.push_back(emscripten_get_now() - t0);
    if (g_app->backUpIn > 0 && --g_app->backUpIn == 0)
        tavo::platform::render::pushKey(tavo::platform::Key::Escape, false, false,
                                        player.display().windowId());
    js_frame_done(static_cast<double>(player.framesRun()));
}

// The length of a stored preference string; -1 when there is none.
long storedBytes(tavo::DesktopHost& host, const char* key) {
    const tavo::platform::OptString value = host.prefs().getString(key, std::nullopt);
    return value ? static_cast<long>(value->size()) : -1L;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* tavo_page_state() {
    static std::string text;
    if (!g_app || !g_app->player) return "{}";
    Player& player = *g_app->player;
    tavo::platform::World& world = player.engine().world();
    tavo::DesktopHost& host = player.host();
    const game::GameManager* manager = game::GameManager::instance;
    double angle = 0;
    if (manager && world.exists(manager->Level)) {
        const tavo::platform::Quat q = world.localTransform(manager->Level).rotation;
        angle =
            2.0 * std::atan2(static_cast<double>(q.z), static_cast<double>(q.w)) * 180.0 / 3.14159265358979;
    }
    const std::vector<tavo::platform::StoredEvent> kept = host.events().list();
    const auto mark = host.events().deliveryMark();
    text = "{\"scene\":" + tavo::platform::text::jsonQuoted(world.sceneName()) +
           ",\"frames\":" + std::to_string(player.framesRun()) +
           ",\"level\":" + std::to_string(host.prefs().getInt("Level", 0)) +
           ",\"runs\":" + std::to_string(host.prefs().getInt("appruncount", 0)) +
           ",\"events\":" + std::to_string(kept.size()) +
           ",\"lastSeq\":" + std::to_string(kept.empty() ? 0 : kept.back().seq) +
           ",\"delivered\":" + std::to_string(mark ? mark->delivered : -1) +
           ",\"gbconfigBytes\":" + std::to_string(storedBytes(host, "gbconfig")) +
           ",\"adconfigBytes\":" + std::to_string(storedBytes(host, "adconfig")) +
           ",\"objects\":" + std::to_string(world.objectCount()) +
           ",\"rings\":" + std::to_string(manager ? manager->RingLeft : -1) +
           ",\"totalRings\":" + std::to_string(manager ? manager->TotalRing : -1) +
           ",\"won\":" + (manager && manager->GameWin ? "true" : "false") +
           ",\"panel\":" + (manager && world.activeInHierarchy(manager->GameComplete) ? "true" : "false") +
           ",\"bodyAngle\":" + std::to_string(angle) + ",\"ended\":" + (g_app->ended ? "true" : "false") +
           ",\"muted\":" + (game::SoundSwitch::muted() ? "true" : "false") + "}";
    return text.c_str();
}

// Measurement hooks for tools/web/web-figures.mjs (the same work as bench/bench_frame on the desktop):
// plays level `level` now (stores it as "Level" and loads the game scene, as Continue does; the level is
// built before the next frame) and answers whether the scene loaded; and the frame times (milliseconds of
// Player::frame, the browser's own drawing not counted) since the previous call: {"n":..,"p50":..,"p99":..}.
extern "C" EMSCRIPTEN_KEEPALIVE int tavo_page_play_level(int level) {
    if (!g_app || !g_app->player) return -1;
    Player& player = *g_app->player;
    player.host().prefs().setInt("Level", level);
    return player.engine().loadScene("Game") ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* tavo_page_frame_times() {
    static std::string text;
    std::vector<double> v;
    if (g_app) v.swap(g_app->frameMs);
    std::sort(v.begin(), v.end());
    auto at = [&v](double q) {
        if (v.empty()) return 0.0;
        const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
        return v[std::min(v.size() - 1, i == 0 ? 0 : i - 1)];
    };
    text = "{\"n\":" + std::to_string(v.size()) + ",\"p50\":" + std::to_string(at(0.5)) +
           ",\"p99\":" + std::to_string(at(0.99)) + "}";
    return text.c_str();
}

int main() {
    static App app;
    g_app = &app;
    if (!tavo::platform::browser::installSyncingSqlite())
        app.log.write(tavo::platform::LogSeverity::Warning,
                      "ringroll: storage: SQLite's writes will be synced at page hide only");

    const ringroll::web::PageOptions page = ringroll::web::parsePageOptions(
        tavo::platform::browser::pageQuery(), tavo::platform::browser::browserLanguage());
    for (const std::string& w : page.warnings) app.log.write(tavo::platform::LogSeverity::Warning, w);

    ringroll::app::PlayerOptions options;
    options.assetsDir = "/assets";
    options.dataDir = std::string(tavo::platform::browser::kPersistentDir) + "/ringroll";
    // A store path that IndexedDB gave back as a folder (or any other non-file) is moved aside, so the
    // store starts afresh instead of living in memory on every load.
    const std::vector<std::string> aside =
        ringroll::web::moveAsideNonFiles(*options.dataDir, ringroll::web::kStoreFiles, stampNow());
    for (const std::string& line : aside)
        app.log.write(tavo::platform::LogSeverity::Error, "ringroll: " + line);
    if (!aside.empty()) tavo::platform::browser::requestSync();
    // The win panel waits until the stored level has reached IndexedDB.
    game::GameManager::setStoreFlush([] {
        const double ticket = js_sync_ticket();
        return std::function<bool()>([ticket] { return js_durable_generation() >= ticket; });
    });
    options.autoplay = page.autoplay;
    options.fixedDt = page.fixedDt;
    options.frames = page.frames;
    options.language = page.language;
    int w = 0;
    int h = 0;
    deviceSize(w, h);
    options.window = tavo::platform::render::WindowSize{w, h};
    const std::optional<double> adFill = page.adFill;
    options.adjustHost = [adFill](tavo::DesktopHostOptions& host) {
        host.webClient = [](const tavo::platform::WebSettings& s) {
            return std::make_unique<tavo::platform::browser::FetchWebClient>(s);
        };
        host.linkOpener = [](const std::string& url) { return tavo::platform::browser::openInNewTab(url); };
        if (adFill) host.adSandbox.fillRate = *adFill;
    };

    int exitCode = 0;
    app.player = Player::create(options, app.log, exitCode);
    if (!app.player) {
        app.log.write(tavo::platform::LogSeverity::Error,
                      "ringroll: the game could not start (exit code " + std::to_string(exitCode) + ")");
        tavo::platform::browser::pageEnded("the game could not start");
        return exitCode;
    }
    // The installation id and the first run count reach IndexedDB at once.
    tavo::platform::browser::requestSync();
    // SDL follows the canvas's CSS size; the program wants it in device pixels.
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onResize);
    fitCanvas();
    tavo::platform::browser::installBackHandler(onBack);
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}
