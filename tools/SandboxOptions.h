#pragma once
// The options of the commands that run the sandbox ad networks (`tavo simulate`, `tavo inspect`) which set
// how the networks behave: show failures, clicks and Unity Ads errors at rates, the load time, and --steady
// for the plain networks.

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "tavo/adnetworks/SandboxSettings.h"

namespace ringroll::tavo_cli {

struct NetworkBehaviourOptions {
    std::optional<double> showFailures, clicks, unityErrors, latency;
    bool steady = false;

    // The sandbox settings: the networks' defaults (or with --steady the plain networks, rates 0), then the
    // rates given. The latency is left to the command.
    tavo::platform::SandboxSettings settings() const {
        tavo::platform::SandboxSettings s =
            steady ? tavo::platform::SandboxSettings::steady() : tavo::platform::SandboxSettings{};
        if (showFailures) s.showFailureRate = *showFailures;
        if (clicks) s.clickRate = *clicks;
        if (unityErrors) s.unityErrorRate = *unityErrors;
        return s;
    }
    // False when a number is not finite (CLI11's range check lets a NaN through).
    bool finite() const {
        for (const auto* v : {&showFailures, &clicks, &unityErrors, &latency})
            if (*v && !std::isfinite(**v)) return false;
        return true;
    }
};

inline std::string rateDefault(double rate) {
    char text[64];
    std::snprintf(text, sizeof text, " (default %g; 0 with --steady)", rate);
    return text;
}

inline void addNetworkBehaviourOptions(CLI::App& cmd, NetworkBehaviourOptions& o,
                                       const std::string& latencyDefault) {
    const tavo::platform::SandboxSettings defaults;
    cmd.add_option("--show-failures", o.showFailures,
                   "Chance from 0 to 1 that the show of a ready full-screen ad fails at its network" +
                       rateDefault(defaults.showFailureRate))
        ->check(CLI::Range(0.0, 1.0));
    cmd.add_option("--clicks", o.clicks,
                   "Chance from 0 to 1 that an ad on screen is clicked" + rateDefault(defaults.clickRate))
        ->check(CLI::Range(0.0, 1.0));
    cmd.add_option(
           "--unity-errors", o.unityErrors,
           "Chance from 0 to 1 that a Unity Ads readiness attempt without fill raises an error event" +
               rateDefault(defaults.unityErrorRate))
        ->check(CLI::Range(0.0, 1.0));
    cmd.add_option("--latency", o.latency,
                   "Median seconds from an ad request to its answer, from 0 to 60 " + latencyDefault)
        ->check(CLI::Range(0.0, 60.0));
    cmd.add_flag(
        "--steady", o.steady,
        "Plain networks: every load answered after exactly the latency, failing only by the fill rate; "
        "no timeouts, network errors, throttling, banner refresh or app-id checks; the rates 0 unless "
        "given");
}

}  // namespace ringroll::tavo_cli
