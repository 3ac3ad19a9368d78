#pragma once
// The desktop player's settings and its command line:
//
//   ringroll [--data-dir DIR] [--assets DIR] [--headless] [--frames N] [--fixed-dt S] [--autoplay]
//            [--screenshot FILE.png] [--lang en|zh] [--window WxH] [--level-report]
//            [--ad-fill RATE] [--ad-latency S] [--ad-seed N] [--ad-inspector] [--log-file FILE]
//
// --log-file writes every log line (the SDK's debug lines included) to FILE, created or emptied at start;
// warnings and errors still go to standard error too.
//
// --ad-fill, --ad-latency and --ad-seed set the simulated ad networks' sandbox (fill rate from 0 to 1, load
// latency in seconds from 0 to 60, seed; defaults 1, 1 and 1): "--ad-fill 0.3" lets TopOn miss now and then
// and the placement's AdMob or Unity unit show instead. --ad-inspector starts with the mediation inspector
// shown (F2 toggles it).
//
// --window sets the window's size, or the offscreen size when headless (default: 720x1280 headless; a
// portrait window of about 85% of the desktop's height otherwise). --fixed-dt takes seconds above 0 and at
// most 1. --frames 0 is the same as no limit.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/AdOverlay.h"
#include "tavo/adnetworks/SandboxSettings.h"
#include "tavo/desktop.h"
#include "tavo/platform/Device.h"
#include "tavo/render/Letterbox.h"

namespace ringroll::app {

// Exit codes of the player.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure =
    1;                                // a run that could not do what it was asked (a screenshot not written)
inline constexpr int kExitSetup = 2;  // assets, data folder or first scene missing
inline constexpr int kExitNoWindow = 3;  // no display to open a window on (make run then falls back)

struct PlayerOptions {
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> assetsDir;
    bool headless = false;
    std::uint64_t frames = 0;  // 0: until quit
    std::optional<double> fixedDt;
    bool autoplay = false;
    std::optional<std::string> screenshot;
    std::optional<tavo::platform::SystemLanguage> language;
    std::optional<tavo::platform::render::WindowSize> window;
    bool levelReport = false;  // measure every level (LevelReport.h) instead of playing
    tavo::platform::SandboxSettings adSandbox;
    bool adInspector = false;
    std::optional<std::filesystem::path> logFile;

    // Not on the command line: what the benchmarks and tests change.
    std::string firstScene = "Menu";  // empty: start with an empty world
    OverlayOptions overlay;
    double autoplayAdViewSeconds = 1.0;  // the bot looks at a full-screen ad this long before closing it
    // Called on the host's options before the host is built: another platform's services (the browser's
    // web client and link opener), the ad networks' sandbox.
    std::function<void(tavo::DesktopHostOptions&)> adjustHost;
};

// Parses the command line into `options`. Answers nothing when the player should run, or the exit code to
// leave with (0 after --help, CLI11's code after a usage error, both printed).
std::optional<int> parseCommandLine(int argc, char** argv, PlayerOptions& options);

}  // namespace ringroll::app
