#include "app/PlayerOptions.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "RingrollPaths.h"

namespace ringroll::app {
namespace {

// A number from `lo` to `hi`, with a message that names the range as people write it ("from 0 to 1").
CLI::Validator between(double lo, double hi, const std::string& range) {
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
                return "\"" + text + "\" is not a number (expected " + range + ")";
            if (v < lo || v > hi) return text + " is out of range: expected " + range;
            return {};
        },
        range);
}

}  // namespace

std::optional<int> parseCommandLine(int argc, char** argv, PlayerOptions& options) {
    CLI::App app{"Ring Roll: turn the level, roll the rings into the collector."};
    app.name("ringroll");
    std::string dataDir, assetsDir, screenshot, lang, window, logFile;
    double fixedDt = 0.0;
    app.add_option("--data-dir", dataDir, "Persistent data folder (created when missing)");
    app.add_option("--assets", assetsDir, "Packaged assets folder (found by default)");
    app.add_flag("--headless", options.headless, "No window and no sound: draw offscreen");
    app.add_option("--frames", options.frames, "Quit after N frames (exit code 0)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const bool digits =
                    !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                return digits && text.size() <= 19 ? std::string()
                                                   : "\"" + text + "\" is not a number of frames (0 or more)";
            },
            "0 or more"));
    auto* dt = app.add_option("--fixed-dt", fixedDt,
                              "Every frame advances game time by S seconds; nothing waits for the clock")
                   ->check(between(1e-6, 1.0, "from 0.000001 to 1"));
    app.add_flag("--autoplay", options.autoplay,
                 "A bot plays: presses play, solves levels, presses continue");
    app.add_option("--screenshot", screenshot, "Write the last frame as a PNG file (also on SIGUSR1)");
    app.add_option("--lang", lang, "Language to use instead of the system's")
        ->check(CLI::IsMember({"en", "zh"}));
    app.add_option("--window", window, "Window size WxH (the offscreen size when headless)")
        ->check([](const std::string& text) {
            return tavo::platform::render::parseWindowSize(text)
                       ? std::string()
                       : std::string("expected WxH, for example 540x960");
        });
    app.add_flag(
        "--level-report", options.levelReport,
        "Measure every level: one JSON line each with the solver's time and each blind pattern's result");
    app.add_option("--ad-fill", options.adSandbox.fillRate,
                   "Fill rate of the simulated ad networks, from 0 to 1")
        ->check(between(0.0, 1.0, "from 0 to 1"))
        ->capture_default_str();
    app.add_option("--ad-latency", options.adSandbox.loadLatencySeconds,
                   "Seconds from an ad request to its answer, from 0 to 60")
        ->check(between(0.0, 60.0, "from 0 to 60"))
        ->capture_default_str();
    app.add_option("--ad-seed", options.adSandbox.seed, "Seed of the simulated ad networks' draws")
        ->capture_default_str();
    app.add_option_function<std::string>(
           "--ad-network",
           [&options](const std::string& name) {
               options.adSandbox.onlyNetwork = name == "admob"   ? tavo::platform::AdNetwork::Admob
                                               : name == "topon" ? tavo::platform::AdNetwork::TopOn
                                                                 : tavo::platform::AdNetwork::UnityAds;
           },
           "Only this network's ads fill (admob, topon or unity): to see its banner, interstitial and "
           "rewarded video")
        ->check(CLI::IsMember({"admob", "topon", "unity"}));
    app.add_option("--ad-show-failures", options.adSandbox.showFailureRate,
                   "Chance from 0 to 1 that the show of a ready full-screen ad fails at its network")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--ad-clicks", options.adSandbox.clickRate,
                   "Chance from 0 to 1 that an ad on screen is clicked")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--ad-unity-errors", options.adSandbox.unityErrorRate,
                   "Chance from 0 to 1 that a Unity Ads readiness attempt without fill raises an error event")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_flag("--ad-inspector", options.adInspector,
                 "Start with the ad mediation inspector shown (F2 toggles it)");
    app.add_option(
        "--log-file", logFile,
        "Write every log line to FILE (emptied at start); warnings and errors still show on stderr");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 prints the message (or the help) with codes of its own; the player answers 0 for a help
        // request and 2 for every usage error, as the tavo tool does.
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (!dataDir.empty()) options.dataDir = dataDir;
    if (!assetsDir.empty()) options.assetsDir = assetsDir;
    if (!screenshot.empty()) options.screenshot = screenshot;
    if (!lang.empty()) options.language = parseLanguage(lang);
    if (!window.empty()) options.window = tavo::platform::render::parseWindowSize(window);
    if (dt->count() > 0) options.fixedDt = fixedDt;
    if (!logFile.empty()) options.logFile = logFile;
    // CLI11's range check lets a NaN through.
    const auto& ad = options.adSandbox;
    if (!std::isfinite(ad.fillRate) || !std::isfinite(ad.loadLatencySeconds) ||
        !std::isfinite(ad.showFailureRate) || !std::isfinite(ad.clickRate) ||
        !std::isfinite(ad.unityErrorRate)) {
        std::cerr
            << "ringroll: --ad-fill, --ad-latency, --ad-show-failures, --ad-clicks and --ad-unity-errors "
               "must be finite numbers\n";
        return 2;
    }
    return std::nullopt;
}

}  // namespace ringroll::app
