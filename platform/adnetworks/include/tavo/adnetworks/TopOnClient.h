#pragma once
// The TopOn client library, simulated: network set-up (channel, debug logging, init with app id and key) and
// one shared client per ad format for the whole process (banner, interstitial, rewarded video), each
// addressing its units by placement id and holding one listener.
//
// Listener. Each format client holds exactly one listener; setListener replaces the previous one (null
// clears it). Events are queued and delivered by AdNetworks::deliverPending, in order, never inside the call
// that caused them, to the listener that is set at delivery time; with none set, or when that listener was
// destroyed (its AdReceiver guard is gone), the event is dropped. The listener is not owned.
//
// Readiness, per placement id. A unit holds an ad from the delivery of its "load succeeded" event. A
// full-screen unit (interstitial, rewarded) is shown once: show() uses the ad up, and the unit holds none
// until a new load succeeds. A banner unit holds its ad until remove().
//
// Sandbox mode: a load is answered after a load time drawn around SandboxSettings::loadLatencySeconds with
// "load succeeded" or "load failed" with the network's code and message: by the fill rate "4001" "No fill"
// (or the settings' failureCode and failureMessage), after a network problem "1001" "Network error" or, past
// SandboxSettings::loadTimeoutSeconds, "2001" "Load timeout". Within
// SandboxSettings::topOnLoadFailIntervalSeconds of a failed load, a load of that placement fails at the next
// delivery with "2005" "Load failed recently, retry after the load fail interval". A load while one of the
// same unit is under way is ignored; a load of a unit that already holds an unshown ad succeeds again
// without a new draw. Loads before init(), with a null or empty placement id, or after an init() whose app id
// or key is malformed fail ("1" "TopOn is not initialised", "2" "Invalid placement id", "3002" "AppId or
// AppKey is invalid"). Banners: show() of a unit holding an ad puts it on screen (presenter) and raises
// "impression" (and "revenue" the first time that ad is on screen); hide() takes it off, showAgain() brings
// a hidden banner back at its last position, remove() takes it off and drops its ad. While on screen and the
// application in the foreground a banner refreshes every SandboxSettings::topOnBannerRefreshSeconds (10 to
// 180): a load drawn like any other, raising "auto refreshed" and "revenue", or "auto refresh failed" with
// its error while the banner stays. Interstitial show(): "shown", "revenue", presenter, then on its ending
// "closed". Rewarded show(): "play started", "revenue", presenter, then on its ending ("play ended",
// "reward" when watched to the end) and "closed" with the was-rewarded flag. Showing a full-screen unit that
// holds no ad raises "failed to show" (interstitial) or "play failed" (rewarded) with "4" "Ad is not ready";
// while any network's full-screen ad is on screen with "9999" "Another full-screen ad is showing" (the ad
// stays); one whose ad is older than SandboxSettings::topOnAdLifetimeSeconds (30 minutes) from its "load
// succeeded" raises them with "Ad has expired" (code "4006"), and by SandboxSettings::showFailureRate with
// "Internal error" (code "5"); the ad is gone either way. By SandboxSettings::clickRate a shown ad (a banner
// put on screen or refreshed) raises "click". Revenue values come from SandboxSettings::topOnEcpm.
//
// Scripted mode: nothing is raised by the network; the test raises each event with the format client's
// raise(). Recorded operations (AdCall::operation; unit = placement id):
//   "setChannel" (detail: the channel), "setDebugLog" (detail "true"/"false"), "init" (detail
//   "appId=<id> appKey=<key>"); "banner.setListener", "interstitial.setListener", "rewarded.setListener"
//   (detail "none" when cleared); "banner.load", "interstitial.load", "rewarded.load" (detail: the extras,
//   see describeExtras); "banner.show" (detail "top"/"bottom"), "banner.showAgain", "banner.hide",
//   "banner.remove"; "interstitial.show", "rewarded.show".

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "tavo/adnetworks/AdCommon.h"
#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

namespace detail {
class AdHub;
}

// A banner size in the load extras.
struct TopOnSize {
    int width = 0;
    int height = 0;
    bool usesPixels = false;  // true: width and height are pixels; false: density-independent units
    bool operator==(const TopOnSize&) const = default;
};

using TopOnExtraValue = std::variant<std::int64_t, std::string, TopOnSize>;
using TopOnExtras = std::map<std::string, TopOnExtraValue, std::less<>>;

// Key of the banner size in a banner load's extras (value: TopOnSize).
inline constexpr std::string_view TOPON_BANNER_SIZE_EXTRA = "banner_ad_size";

// Text form of extras, as recorded in AdCall::detail: "key=value" entries in key order joined by ", ";
// a size reads "1080x200 pixels" (or "320x50 dp"). Empty extras give "".
std::string describeExtras(const TopOnExtras& extras);

enum class TopOnBannerPosition { Top, Bottom };

// Code and message of a failure event.
struct TopOnError {
    std::string code;
    std::string message;
    bool operator==(const TopOnError&) const = default;
};

// The code of a full-screen show refused while another full-screen ad is on screen: the ad stays loaded.
inline constexpr const char* TOPON_ANOTHER_AD_SHOWING = "9999";

// Listener interfaces; every handler has an empty default, so a listener overrides what it needs. `unit` is
// the placement id the event concerns ("" when the call named none).
class TopOnBannerListener : public AdReceiver {
  public:
    virtual void onBannerLoaded(const std::string& unit) { (void)unit; }
    virtual void onBannerLoadFailed(const std::string& unit, const TopOnError& error) {
        (void)unit, (void)error;
    }
    virtual void onBannerImpression(const std::string& unit) { (void)unit; }
    virtual void onBannerClicked(const std::string& unit) { (void)unit; }
    virtual void onBannerAutoRefreshed(const std::string& unit) { (void)unit; }
    virtual void onBannerAutoRefreshFailed(const std::string& unit, const TopOnError& error) {
        (void)unit, (void)error;
    }
    virtual void onBannerClosed(const std::string& unit) { (void)unit; }
    virtual void onBannerCloseButtonTapped(const std::string& unit) { (void)unit; }
    // An impression's value: when a loaded banner is first on screen, and at each refresh that fills.
    virtual void onBannerRevenue(const std::string& unit, const AdImpressionValue& value) {
        (void)unit, (void)value;
    }
};

class TopOnInterstitialListener : public AdReceiver {
  public:
    virtual void onInterstitialLoaded(const std::string& unit) { (void)unit; }
    virtual void onInterstitialLoadFailed(const std::string& unit, const TopOnError& error) {
        (void)unit, (void)error;
    }
    virtual void onInterstitialShown(const std::string& unit) { (void)unit; }
    virtual void onInterstitialShowFailed(const std::string& unit, const TopOnError& error) {
        (void)unit, (void)error;
    }
    virtual void onInterstitialClosed(const std::string& unit) { (void)unit; }
    virtual void onInterstitialClicked(const std::string& unit) { (void)unit; }
    virtual void onInterstitialVideoStarted(const std::string& unit) { (void)unit; }
    virtual void onInterstitialVideoEnded(const std::string& unit) { (void)unit; }
    virtual void onInterstitialVideoFailed(const std::string& unit, const TopOnError& error) {
        (void)unit, (void)error;
    }
    // The shown ad's value, right after "shown".
    virtual void onInterstitialRevenue(const std::string& unit, const AdImpressionValue& value) {
        (void)unit, (void)value;
    }
};

class TopOnRewardedListener : public AdReceiver {
  public:
    virtual void onRewardedLoaded(const std::string& unit) { (void)unit; }
    virtual void onRewardedLoadFailed(const std::string& unit, const TopOnError& error) {
        (void)unit, (void)error;
    }
    virtual void onRewardedPlayStarted(const std::string& unit) { (void)unit; }
    virtual void onRewardedPlayEnded(const std::string& unit) { (void)unit; }
    virtual void onRewardedPlayFailed(const std::string& unit, const TopOnError& error) {
        (void)unit, (void)error;
    }
    virtual void onRewardedClosed(const std::string& unit, bool rewarded) { (void)unit, (void)rewarded; }
    virtual void onRewardedClicked(const std::string& unit) { (void)unit; }
    virtual void onRewardedReward(const std::string& unit) { (void)unit; }
    // The shown ad's value, right after "play started".
    virtual void onRewardedRevenue(const std::string& unit, const AdImpressionValue& value) {
        (void)unit, (void)value;
    }
};

// Events a test can raise, one per listener handler.
enum class TopOnBannerEvent {
    Loaded,
    LoadFailed,
    Impression,
    Clicked,
    AutoRefreshed,
    AutoRefreshFailed,
    Closed,
    CloseButtonTapped
};
enum class TopOnInterstitialEvent {
    Loaded,
    LoadFailed,
    Shown,
    ShowFailed,
    Closed,
    Clicked,
    VideoStarted,
    VideoEnded,
    VideoFailed
};
enum class TopOnRewardedEvent {
    Loaded,
    LoadFailed,
    PlayStarted,
    PlayEnded,
    PlayFailed,
    Closed,
    Clicked,
    Reward
};

class TopOnBannerClient {
  public:
    void setListener(TopOnBannerListener* listener);
    // The listener set now, or null (also when it was destroyed).
    TopOnBannerListener* listener() const;
    // Loads a banner for `unit`; the controllers pass the size under TOPON_BANNER_SIZE_EXTRA.
    void load(const OptString& unit, const TopOnExtras& extras);
    // Puts the loaded banner on screen at the top or bottom, horizontally centred.
    void show(const OptString& unit, TopOnBannerPosition position);
    // Shows a hidden banner again, at the position it had.
    void showAgain(const OptString& unit);
    void hide(const OptString& unit);
    // Takes the banner off screen and cleans it up; a new load is needed to show it again.
    void remove(const OptString& unit);
    // True while the unit holds a banner (from its "load succeeded" until remove()).
    bool isReady(const OptString& unit) const;

    // Scripted mode: queues `event` for `unit` (`error` for the failure events).
    void raise(TopOnBannerEvent event, const std::string& unit, const TopOnError& error = {});
    void raiseRevenue(const std::string& unit, const AdImpressionValue& value);

  private:
    friend class TopOnClient;
    struct Impl;
    explicit TopOnBannerClient(Impl& impl) : m_impl(impl) {}
    Impl& m_impl;
};

class TopOnInterstitialClient {
  public:
    void setListener(TopOnInterstitialListener* listener);
    TopOnInterstitialListener* listener() const;
    void load(const OptString& unit, const TopOnExtras& extras);
    // Shows the unit's ad once (see Readiness).
    void show(const OptString& unit);
    // True while the unit holds an unshown ad.
    bool isReady(const OptString& unit) const;

    void raise(TopOnInterstitialEvent event, const std::string& unit, const TopOnError& error = {});
    void raiseRevenue(const std::string& unit, const AdImpressionValue& value);

  private:
    friend class TopOnClient;
    struct Impl;
    explicit TopOnInterstitialClient(Impl& impl) : m_impl(impl) {}
    Impl& m_impl;
};

class TopOnRewardedClient {
  public:
    void setListener(TopOnRewardedListener* listener);
    TopOnRewardedListener* listener() const;
    void load(const OptString& unit, const TopOnExtras& extras);
    void show(const OptString& unit);
    bool isReady(const OptString& unit) const;

    // `rewarded` is the was-rewarded flag of Closed.
    void raise(TopOnRewardedEvent event, const std::string& unit, const TopOnError& error = {},
               bool rewarded = false);
    void raiseRevenue(const std::string& unit, const AdImpressionValue& value);

  private:
    friend class TopOnClient;
    struct Impl;
    explicit TopOnRewardedClient(Impl& impl) : m_impl(impl) {}
    Impl& m_impl;
};

class TopOnClient {
  public:
    explicit TopOnClient(std::shared_ptr<detail::AdHub> hub);
    ~TopOnClient();
    TopOnClient(const TopOnClient&) = delete;
    TopOnClient& operator=(const TopOnClient&) = delete;

    // Set before init().
    void setChannel(const OptString& channel);
    void setDebugLog(bool enabled);
    // Initialises the network; nothing is returned or awaited. Each call initialises again.
    void init(const OptString& appId, const OptString& appKey);
    bool initialised() const;
    const OptString& channel() const;
    bool debugLog() const;

    TopOnBannerClient& banner();
    TopOnInterstitialClient& interstitial();
    TopOnRewardedClient& rewarded();

    const AdCallLog& calls() const;
    AdCallLog& calls();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
