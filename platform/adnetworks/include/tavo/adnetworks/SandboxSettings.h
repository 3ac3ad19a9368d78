#pragma once
// Settings of the sandbox mode of the simulated ad networks: the networks answer by themselves, drawing each
// outcome from a seeded random source so that a run with the same settings and the same calls is the same.

#include <cstdint>
#include <string>

#pragma GCC visibility push(default)

namespace platform {

struct SandboxSettings {
    // Chance in [0, 1] that a load request is filled (and that a Unity Ads unit becomes ready at an attempt).
    // 0: every load fails; 1: every load succeeds. Values outside [0, 1] are clamped.
    double fillRate = 1.0;
    // Seconds on the platform clock from a load request to its outcome (loaded or failed). 0: the outcome
    // comes at the next delivery. Negative counts as 0.
    double loadLatencySeconds = 1.0;
    // Seconds on the platform clock from Unity Ads initialisation (and from each show of a unit) until a
    // full-screen unit attempts to become ready; an attempt that draws no fill is tried again after as long.
    double unityReadySeconds = 2.0;
    // What a failed load reports: the message of every network's failure event, and the code where the
    // network's event carries one (TopOn: as text; AdMob: as number when it reads as one, else 3).
    std::string failureMessage = "No fill";
    std::string failureCode = "3";
    // Seconds a loaded full-screen ad stays valid at its network (from its "loaded" / "ready" event): a show
    // after that fails with the network's expiry message (AdMob "failed to show" with "The ad has expired",
    // TopOn "failed to show" / "play failed" with "Ad has expired", Unity Ads "finished" with Failed), and
    // the ad is gone. 0 or less: ads never expire. Banners do not expire.
    double admobAdLifetimeSeconds = 3600;
    double topOnAdLifetimeSeconds = 1800;
    double unityAdLifetimeSeconds = 3600;
    // Chance in [0, 1] that an ad on screen is clicked (AdMob banner and interstitial "leaving application";
    // TopOn "click" of every format; Unity Ads banner "clicked"), raised right after it was shown.
    double clickRate = 0;
    // Chance in [0, 1] that the show of a ready full-screen ad fails at the network ("Internal error"; Unity
    // Ads: "finished" with Failed); the ad is gone.
    double showFailureRate = 0;
    // Chance in [0, 1] that a Unity Ads readiness attempt without fill raises an error event with the failure
    // message (the error carries no placement id).
    double unityErrorRate = 0;
    // Seed of the random source; the draws are one per load request (and per Unity readiness attempt), in the
    // order the requests are made, and do not depend on the standard library's distributions. The rates
    // above draw only when they are above 0 and below 1, so leaving them at 0 keeps every run as it was.
    std::uint64_t seed = 1;
};

}  // namespace platform

#pragma GCC visibility pop
