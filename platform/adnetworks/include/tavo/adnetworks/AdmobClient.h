#pragma once
// The AdMob client library, simulated: a network-wide initialise, and ad objects the caller creates and owns
// (banner view, interstitial, rewarded ad), each with its load, show and destroy and its events.
//
// Events. Every object event is a std::function member of the object; set the handlers right after creating
// the object, before its load. Events are queued and delivered by AdNetworks::deliverPending, in order, never
// inside the call that caused them. A handler that is empty is skipped. An object that was destroyed (its
// destroy() or its C++ destructor) receives no further events, also none already queued; calls on a destroyed
// object are ignored (recorded, and logged in sandbox mode).
//
// Readiness. An interstitial or rewarded ad is loaded from the delivery of its "loaded" event until it is
// shown or a new load of it begins: a full-screen ad is shown once, after which is-loaded answers false until
// a new load completes. A banner view is loaded from its "loaded" event until destroyed. Showing an ad that
// is not loaded shows nothing (sandbox: "failed to show", see Shows below). A banner view asked to show
// before it has loaded
// appears once it loads (unless hidden in between); a view that nobody asked to show stays off screen.
//
// Sandbox mode: a load is answered after a load time drawn around SandboxSettings::loadLatencySeconds with
// "loaded" or "failed to load" with the network's codes (the constants of AdmobAdError): by the fill rate
// 3 "No fill." (or the settings' failureMessage); a load that meets a network problem or outlasts
// SandboxSettings::loadTimeoutSeconds 2 "Network error: the request timed out."; a load with a null or empty
// unit id 1 "Invalid ad unit id"; every load while the application id (SandboxSettings::admobAppId) is
// malformed 8 "App ID missing: the application id is malformed." After SandboxSettings::admobThrottleAfter
// failed loads of a unit in a row, its loads within SandboxSettings::admobThrottleSeconds of the last
// failure fail at the next delivery with 1 "Too many recently failed requests for ad unit ID: <id>. You must
// wait a few seconds before making another ad request." A second load of an object while its first is under
// way is ignored.
//
// Shows (sandbox): a full-screen show raises "failed to show" instead of showing with 1 "The ad has already
// been shown." when its ad was shown already, 2 "The ad is not ready." when no ad is loaded, 3 "The app is
// not in the foreground." while the application is in the background, and 3 "The app is not in the
// foreground: another full-screen ad is on screen." while any network's full-screen ad is on screen; in the
// last two cases the ad stays loaded. A loaded ad expires SandboxSettings::admobAdLifetimeSeconds (one hour)
// after its "loaded": is-loaded still answers true (the network does not say), and its show raises "failed
// to show" with 2 "The ad has expired"; by SandboxSettings::showFailureRate a show fails with 0 "Internal
// error" instead. Either way the ad is gone. A show that succeeds raises "opening", then "paid" with the
// impression's value (SandboxSettings::admobEcpm), goes to the AdPresenter, whose ending raises "user earned
// reward" (rewarded, watched to the end) and "closed". By SandboxSettings::clickRate a shown interstitial or
// banner raises "leaving application" (the player tapped it).
//
// Banners (sandbox): shown banners go to the presenter; "opening" and "closed" of a banner are never raised.
// The first time a loaded banner is on screen it raises "paid". While it is on screen and the application in
// the foreground it refreshes every SandboxSettings::admobBannerRefreshSeconds (30 to 120): each refresh is a
// load drawn like any other, raising "loaded" and "paid" for a new ad, or "failed to load" with its error
// while the banner on screen stays. A hidden banner does not refresh. initialize() completes at the next
// delivery (with succeeded false and the reason when the application id is malformed). The AdMob test units
// behave like any other unit.
//
// Scripted mode: nothing is raised by the network; the test raises each event with raise() and reads the
// calls with calls(). Recorded operations (AdCall::operation, unit = the object's ad-unit id, object = its
// serial):
//   "initialize"; "banner.create" (detail "size=320x50 position=bottom"), "banner.load", "banner.show",
//   "banner.hide", "banner.destroy"; "interstitial.create", "interstitial.load", "interstitial.show",
//   "interstitial.destroy"; "rewarded.create", "rewarded.load", "rewarded.show", "rewarded.destroy".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tavo/adnetworks/AdCommon.h"
#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

namespace detail {
class AdHub;
struct AdmobAdState;
struct AdmobPayload;
}  // namespace detail

// The request a load takes. The system builds it empty: no targeting, keywords, test devices or extras.
struct AdmobAdRequest {};

struct AdmobAdSize {
    int width = 320;
    int height = 50;
    // The network's standard banner size, 320 x 50.
    static constexpr AdmobAdSize banner() { return {320, 50}; }
    bool operator==(const AdmobAdSize&) const = default;
};

// Where a banner view sits; always horizontally centred.
enum class AdmobAdPosition { Top, Bottom };

// Argument of "failed to load" and "failed to show".
struct AdmobAdError {
    // Load errors.
    static constexpr int INTERNAL_ERROR = 0;
    static constexpr int INVALID_REQUEST = 1;
    static constexpr int NETWORK_ERROR = 2;
    static constexpr int NO_FILL = 3;
    static constexpr int APP_ID_MISSING = 8;
    // Show errors.
    static constexpr int AD_REUSED = 1;
    static constexpr int NOT_READY = 2;
    static constexpr int APP_NOT_IN_FOREGROUND = 3;

    int code = 0;
    std::string message;
    // "code <code>: <message>".
    std::string toString() const;
};

// Argument of "user earned reward". The sandbox grants type "Reward", amount 1.
struct AdmobReward {
    std::string type = "Reward";
    double amount = 1;
    // "Reward type=<type> amount=<amount>" (amount with no trailing zeros: 1, 2.5).
    std::string toString() const;
};

// Argument of "closed" (carries nothing).
struct AdmobEventArgs {
    // "EventArgs".
    std::string toString() const { return "EventArgs"; }
};

// What the initialise completion handler receives.
struct AdmobInitializationStatus {
    // "AdMob initialised: sandbox" or "AdMob initialised: scripted"; when the initialisation failed
    // (succeeded false): "AdMob initialisation failed: <reason>".
    std::string description;
    bool succeeded = true;
    std::string toString() const { return description; }
};

// The events a test can raise (AdmobClient::raise).
enum class AdmobEvent {
    Loaded,              // banner, interstitial, rewarded
    FailedToLoad,        // banner, interstitial, rewarded (message)
    Opening,             // banner (ad tapped, overlay opened), interstitial, rewarded
    Closed,              // banner, interstitial, rewarded
    LeavingApplication,  // banner, interstitial
    FailedToShow,        // interstitial, rewarded (message)
    EarnedReward,        // rewarded (the reward AdmobReward{} describes)
    Paid,                // banner, interstitial, rewarded: an impression's value (AdImpressionValue)
};

// What every AdMob ad object has: its state, load, show, destroy and identity, and the events all three
// raise. Destroying the object ends it like destroy() (off screen, no further events), but is not
// recorded as a "destroy" call.
class AdmobAd {
  public:
    AdmobAd(const AdmobAd&) = delete;
    AdmobAd& operator=(const AdmobAd&) = delete;

    std::function<void()> onAdLoaded;
    std::function<void(const AdmobAdError&)> onAdFailedToLoad;
    std::function<void()> onAdOpening;
    std::function<void(const AdmobEventArgs&)> onAdClosed;
    // An impression and what it earned; raised after "opening" (full-screen) or when a banner's ad is first
    // on screen (each refresh that fills is a new ad).
    std::function<void(const AdImpressionValue&)> onAdPaid;

    // Requests an ad; "loaded" or "failed to load" follows. A full-screen object drops an ad loaded earlier.
    void loadAd(const AdmobAdRequest& request);
    // Banner: puts it on screen (sandbox: to the presenter), at once when loaded, else when its load
    // completes. Full-screen: shows the loaded ad once ("opening", later "closed"; a rewarded ad watched to
    // the end raises "user earned reward" first).
    void show();
    // Ends the object: off screen, no further events, later calls are ignored.
    void destroy();

    const OptString& adUnitId() const;
    std::uint64_t serial() const;
    bool destroyed() const;
    // True from the delivery of its "loaded" event until the ad is used (full-screen) or the object is
    // destroyed (see Readiness above).
    bool isLoaded() const;

  protected:
    explicit AdmobAd(std::shared_ptr<detail::AdmobAdState> state);
    ~AdmobAd();
    // Hands an event every ad raises to its handler; false for an event of the derived object's own.
    bool dispatchCommon(AdmobEvent event, const detail::AdmobPayload& payload);
    std::shared_ptr<detail::AdmobAdState> m_state;
};

class AdmobBannerView : public AdmobAd {
  public:
    std::function<void()> onAdLeavingApplication;

    // Takes the banner off screen; show() brings the same banner back.
    void hide();

  private:
    friend class AdmobClient;
    explicit AdmobBannerView(std::shared_ptr<detail::AdmobAdState> state);
};

class AdmobInterstitialAd : public AdmobAd {
  public:
    std::function<void(const AdmobAdError&)> onAdFailedToShow;
    std::function<void()> onAdLeavingApplication;

  private:
    friend class AdmobClient;
    explicit AdmobInterstitialAd(std::shared_ptr<detail::AdmobAdState> state);
};

class AdmobRewardedAd : public AdmobAd {
  public:
    std::function<void(const AdmobAdError&)> onAdFailedToShow;
    std::function<void(const AdmobReward&)> onUserEarnedReward;

  private:
    friend class AdmobClient;
    explicit AdmobRewardedAd(std::shared_ptr<detail::AdmobAdState> state);
};

class AdmobClient {
  public:
    explicit AdmobClient(std::shared_ptr<detail::AdHub> hub);
    ~AdmobClient();
    AdmobClient(const AdmobClient&) = delete;
    AdmobClient& operator=(const AdmobClient&) = delete;

    // Initialises the network; `onComplete` runs when it reports completion (sandbox: at the next delivery;
    // scripted: when the test raises it). With `guard` given, the handler is skipped once the guard is gone.
    // Each call initialises again and completes again.
    void initialize(std::function<void(const AdmobInitializationStatus&)> onComplete,
                    const AdReceiver* guard = nullptr);

    // New ad objects, owned by the caller. Objects may load before initialisation completed.
    std::unique_ptr<AdmobBannerView> createBannerView(const OptString& adUnitId, AdmobAdSize size,
                                                      AdmobAdPosition position);
    std::unique_ptr<AdmobInterstitialAd> createInterstitial(const OptString& adUnitId);
    std::unique_ptr<AdmobRewardedAd> createRewarded(const OptString& adUnitId);

    // Scripted mode (also allowed in sandbox mode): queues `event` for the newest live object of `format`
    // whose ad-unit id equals `adUnitId`. `message` is the failure message of FailedToLoad and FailedToShow
    // (with `code`). The event's effect on readiness (Loaded makes the object loaded) happens at its
    // delivery. Answers false, raising nothing, when no live object matches or the format has no such event.
    bool raise(AdFormat format, const OptString& adUnitId, AdmobEvent event, const std::string& message = {},
               int code = 0);
    // Scripted mode: queues "paid" with `value` for the newest live object of `format` and `adUnitId`.
    bool raisePaid(AdFormat format, const OptString& adUnitId, const AdImpressionValue& value);
    // Queues the completion of every initialize() not yet completed. Answers false when none is pending.
    bool raiseInitializationComplete();

    const AdCallLog& calls() const;
    AdCallLog& calls();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
