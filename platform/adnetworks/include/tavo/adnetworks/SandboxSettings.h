#pragma once
// Settings of the sandbox mode of the simulated ad networks: the networks answer by themselves, drawing each
// outcome from a seeded random source so that a run with the same settings and the same calls is the same.
//
// The defaults behave like the networks on a phone with a fair connection: loads take a varying time and now
// and then get no answer, each network fails with its own codes and messages, AdMob and TopOn hold back a
// unit whose loads keep failing, banners refresh themselves, app ids are checked, shows fail and ads are
// clicked now and then, and every impression carries a value. steady() gives the plain networks of earlier
// versions (every load answered after exactly loadLatencySeconds, one failure for all, no refresh, no
// throttling, no checks, no failures or clicks by rate), for a test or a tool run that wants nothing but the
// fill rate to decide.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo/adnetworks/AdCommon.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

// How long each network keeps a loaded full-screen ad before it expires: an hour for AdMob and Unity Ads,
// 30 minutes for TopOn. The sandbox expires its ads after as long (below), and `tavo lint` holds an ad's
// "loadSecond" to it.
inline constexpr double ADMOB_AD_LIFETIME_SECONDS = 3600;
inline constexpr double TOPON_AD_LIFETIME_SECONDS = 1800;
inline constexpr double UNITY_AD_LIFETIME_SECONDS = 3600;

// The value of one impression of a network's format, as its reporting estimates it: US dollars per thousand
// impressions.
struct AdEcpm {
    double banner = 0;
    double interstitial = 0;
    double rewarded = 0;
    double of(AdFormat format) const;
};

struct SandboxSettings {
    // Chance in [0, 1] that a load request is filled (and that a Unity Ads unit becomes ready at an attempt).
    // 0: every load fails; 1: every load succeeds. Values outside [0, 1] are clamped.
    double fillRate = 1.0;
    // Median seconds on the platform clock from a load request to its outcome (loaded or failed). 0: the
    // outcome comes at the next delivery. Negative counts as 0.
    double loadLatencySeconds = 1.0;
    // Spread of the load time around loadLatencySeconds: each load takes loadLatencySeconds * e^(spread * z),
    // z drawn close to a standard normal (the mean of twelve uniform draws, rescaled), so half the loads are
    // quicker than the median and a few take several times as long. 0: every load takes exactly
    // loadLatencySeconds. Negative counts as 0.
    double loadLatencySpread = 0.5;
    // Seconds after which a load without an answer fails with the network's timeout error (AdMob code 2
    // "Network error: the request timed out."; TopOn "2001" "Load timeout"; Unity Ads TIMEOUT "Request timed
    // out"). A drawn load time longer than this ends as a timeout. 0 or less: no timeout.
    double loadTimeoutSeconds = 30;
    // Chance in [0, 1] that a load request meets a network problem and gets no answer: it fails at
    // loadTimeoutSeconds with the timeout error (without a timeout: after its load time with the network's
    // network error: AdMob 2 "Network error.", TopOn "1001" "Network error", Unity Ads TIMEOUT "Request timed
    // out").
    double networkErrorRate = 0.02;
    // Seconds on the platform clock from Unity Ads initialisation (and from each show of a unit) until a
    // full-screen unit attempts to become ready; an attempt that draws no fill is tried again after as long.
    double unityReadySeconds = 2.0;
    // What a load without fill reports. Empty: each network's own (AdMob code 3 "No fill."; TopOn "4001"
    // "No fill"; Unity Ads NO_FILL "No fill"). Set: every network reports this message, with the code where
    // the network's event carries one (TopOn: as text; AdMob: as number when it reads as one, else 3).
    std::string failureMessage;
    std::string failureCode;
    // AdMob throttles a unit whose loads keep failing: after admobThrottleAfter failed loads in a row, a load
    // of that unit within admobThrottleSeconds of the last failure fails at once with code 1 "Too many
    // recently failed requests for ad unit ID: <id>. You must wait a few seconds before making another ad
    // request." A load that succeeds ends the run of failures. 0 seconds (or 0 failures): no throttling.
    int admobThrottleAfter = 3;
    double admobThrottleSeconds = 10;
    // TopOn holds back a placement for its load-failure interval after a failed load: a load within that
    // many seconds of the failure fails at once with "2005" "Load failed recently, retry after the load fail
    // interval". 0: no interval.
    double topOnLoadFailIntervalSeconds = 10;
    // Banner auto-refresh while a banner is on screen and the application in the foreground: each refresh is
    // a load by the network that can fill (a new ad, "loaded" / "auto refreshed" again and a new impression)
    // or fail ("failed to load" / "auto refresh failed"; the banner on screen stays). AdMob takes 30 to 120
    // seconds (a value outside is moved into that range); TopOn 10 to 180 seconds. 0: no refresh.
    double admobBannerRefreshSeconds = 60;
    double topOnBannerRefreshSeconds = 30;
    // Whether initialisation checks the app id's form as the networks do: AdMob "ca-app-pub-" + 16 digits +
    // "~" + 10 digits (admobAppId, the id the application's manifest carries); TopOn app id "a" + 13
    // lowercase hex digits and app key 32 lowercase hex digits; Unity Ads game id of digits only. A malformed
    // id fails the initialisation, and that network's units never load (AdMob: code 8 "App ID missing: the
    // application id is malformed."; TopOn: "3002" "AppId or AppKey is invalid"; Unity Ads: an error event
    // "Initialization failed: invalid game id <id>", banner and explicit loads fail with INITIALIZE_FAILED).
    bool checkAppIds = true;
    std::string admobAppId = "ca-app-pub-3940256099942544~3347511713";
    // Seconds a loaded full-screen ad stays valid at its network (from its "loaded" / "ready" event): a show
    // after that fails with the network's expiry message (AdMob "failed to show" with "The ad has expired",
    // TopOn "failed to show" / "play failed" with "Ad has expired", Unity Ads "finished" with Failed), and
    // the ad is gone. 0 or less: ads never expire. Banners do not expire.
    double admobAdLifetimeSeconds = ADMOB_AD_LIFETIME_SECONDS;
    double topOnAdLifetimeSeconds = TOPON_AD_LIFETIME_SECONDS;
    double unityAdLifetimeSeconds = UNITY_AD_LIFETIME_SECONDS;
    // Chance in [0, 1] that an ad on screen is clicked (AdMob banner and interstitial "leaving application";
    // TopOn "click" of every format; Unity Ads banner "clicked"), raised right after it was shown.
    double clickRate = 0.02;
    // Chance in [0, 1] that the show of a ready full-screen ad fails at the network (AdMob code 0 "Internal
    // error"; TopOn "5" "Internal error"; Unity Ads "finished" with Failed and a show failure
    // VIDEO_PLAYER_ERROR); the ad is gone.
    double showFailureRate = 0.01;
    // Chance in [0, 1] that a Unity Ads readiness attempt without fill raises an error event with the no-fill
    // message (the error carries no placement id).
    double unityErrorRate = 0.02;
    // Unity Ads placements set up as rewarded on the network's side (the default ones of a new Unity
    // project): they reach the presenter as rewarded videos, not as interstitials.
    // UnityAdsClient::knowPlacement with a format adds to them.
    std::vector<std::string> unityRewardedPlacements{"Rewarded_Android", "Rewarded_iOS"};
    // The value of each impression by network and format (AdMob "paid", TopOn "revenue", Unity Ads
    // "revenue" events; AdNetworks::impressions() adds them up).
    AdEcpm admobEcpm{0.40, 6.00, 10.00};
    AdEcpm topOnEcpm{0.30, 5.00, 8.50};
    AdEcpm unityEcpm{0.25, 4.50, 9.00};
    // Seed of the random source; the draws are one per load request (and per Unity readiness attempt), in the
    // order the requests are made, then one per rate or spread that applies, and do not depend on the
    // standard library's distributions. The rates above draw only when they are above 0 and below 1, so
    // leaving them at 0 keeps every run as it was.
    std::uint64_t seed = 1;
    // When set, only this network's loads can fill; the others answer without fill (their own no-fill
    // error). To see one network's ads on screen: the player's --ad-network.
    std::optional<AdNetwork> onlyNetwork;

    // The plain networks: every load answered after exactly loadLatencySeconds, failing only by the fill rate
    // with "No fill" (code "3"), no timeouts, network errors, throttling, banner refresh or app-id checks,
    // and no show failures, clicks or Unity errors by rate. Impressions still carry their value.
    static SandboxSettings steady() {
        SandboxSettings s;
        s.loadLatencySpread = 0;
        s.loadTimeoutSeconds = 0;
        s.networkErrorRate = 0;
        s.failureMessage = "No fill";
        s.failureCode = "3";
        s.admobThrottleSeconds = 0;
        s.topOnLoadFailIntervalSeconds = 0;
        s.admobBannerRefreshSeconds = 0;
        s.topOnBannerRefreshSeconds = 0;
        s.checkAppIds = false;
        s.clickRate = 0;
        s.showFailureRate = 0;
        s.unityErrorRate = 0;
        return s;
    }
};

}  // namespace tavo::platform

#pragma GCC visibility pop
