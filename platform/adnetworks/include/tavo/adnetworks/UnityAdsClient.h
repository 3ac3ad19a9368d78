#pragma once
// The Unity Ads client library, simulated: one process-wide client with initialisation, added listeners,
// is-ready and show for full-screen placements, and a banner with position, load, show and hide whose
// callbacks come from the options passed to each call.
//
// Delivery. Events are queued and delivered by AdNetworks::deliverPending, in order, never inside the call
// that caused them. Listener events go to every added listener that is still alive (a destroyed listener,
// its AdReceiver guard gone, is skipped and forgotten); listeners are never removed otherwise. Banner
// callbacks go to the options of the banner load (loaded, error) or show (shown, hidden, clicked) they
// belong to, and are skipped when those options' guard is gone or the callback is empty.
//
// Readiness, per placement id. A placement is ready from the delivery of its "ready" event until it is shown:
// a full-screen ad is shown once, and the placement is not ready again until it becomes ready by itself.
// A placement is also ready while the banner loaded for it is (from its "loaded" callback until the banner is
// destroyed). Each placement has its type on the network's side (see knowPlacement): a rewarded placement
// reaches the presenter as a rewarded video, any other as an interstitial; closing either early finishes
// with Skipped, watching it to the end with Finished.
//
// Sandbox mode: after initialize(), every placement the client knows of attempts to become ready
// SandboxSettings::unityReadySeconds later; an attempt draws by the fill rate and, without fill, is tried
// again after as long (lack of fill raises no error event). The client knows a placement once is-ready or
// show named it, or knowPlacement() announced it; one first named later attempts at the next delivery once
// unityReadySeconds have passed since initialisation. After a show the placement attempts again
// unityReadySeconds later. An explicit load() is answered after a load time drawn around
// SandboxSettings::loadLatencySeconds: "ad loaded" and "ready", or "failed to load" with NO_FILL "No fill"
// (or the settings' failureMessage), TIMEOUT "Request timed out" (a network problem or a load past
// SandboxSettings::loadTimeoutSeconds), INITIALIZE_FAILED or INVALID_ARGUMENT. A ready placement whose
// "ready" is older than SandboxSettings::unityAdLifetimeSeconds (one hour) stays ready to is-ready, but its
// show fails (the ad expired) and the placement attempts again; so does a show that fails by
// SandboxSettings::showFailureRate. A failed show raises "show failure" with its cause, then "finished" with
// Failed: NOT_READY "Placement <id> is not ready" or "The ad has expired", VIDEO_PLAYER_ERROR "Video player
// error", and ALREADY_SHOWING "An ad is already showing" while any network's full-screen ad is on screen (the
// placement stays ready then). By SandboxSettings::unityErrorRate an attempt without fill raises an error
// event with the no-fill message, and by SandboxSettings::clickRate a banner put on screen calls "clicked".
// show() of a ready placement raises "started" and "revenue" (SandboxSettings::unityEcpm), goes to the
// presenter, and on its ending raises "finished" with Finished or Skipped. initialize() raises
// "initialization complete" at the next delivery; with SandboxSettings::checkAppIds a game id that is not all
// digits fails it instead ("initialization failed" INVALID_ARGUMENT and an error event "Initialization
// failed: invalid game id <id>"): no placement ever becomes ready and every load fails with
// INITIALIZE_FAILED. Banner: load answers after a drawn load time with "loaded" or "error" with the failure
// message ("No fill", "Request timed out"); a load before initialisation or with a null or empty placement id
// gives "error"
// ("Unity Ads is not initialised", "Invalid placement id"). show of the loaded banner puts it on screen at
// the set position (presenter) and calls "shown" (and "revenue" the first time that banner is on screen);
// show of another placement or of no loaded banner does nothing. hide takes it off and calls "hidden" of the
// show's options; with destroy the banner is dropped and must be loaded again.
//
// Scripted mode: nothing is raised by the network; the test raises each event with the raise* operations.
// Recorded operations (AdCall::operation; unit = placement id or game id):
//   "initialize" (unit: game id; detail "testMode=true"/"testMode=false"), "addListener", "load", "show";
//   "banner.setPosition" (detail "topCenter"/"bottomCenter"), "banner.load", "banner.show", "banner.hide"
//   (detail "destroy=true"/"destroy=false").

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/adnetworks/AdCommon.h"
#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

namespace detail {
class AdHub;
}

// Result of a finished show, with its codes.
enum class UnityAdsShowResult { Failed = 0, Skipped = 1, Finished = 2 };

// The network's causes of a failed initialisation, load and show.
enum class UnityAdsInitializationError { InternalError, InvalidArgument, AdBlockerDetected };
enum class UnityAdsLoadError { InitializeFailed, InternalError, InvalidArgument, NoFill, Timeout };
enum class UnityAdsShowError {
    NotInitialized,
    NotReady,
    VideoPlayerError,
    InvalidArgument,
    NoConnection,
    AlreadyShowing,
    InternalError
};
// "INITIALIZE_FAILED", "NO_FILL", "ALREADY_SHOWING", ... as the network names them.
std::string_view unityAdsErrorName(UnityAdsInitializationError error);
std::string_view unityAdsErrorName(UnityAdsLoadError error);
std::string_view unityAdsErrorName(UnityAdsShowError error);

// Listener of the full-screen placements; every handler has an empty default.
class UnityAdsListener : public AdReceiver {
  public:
    // Initialisation (sandbox: at the next delivery after initialize()).
    virtual void onUnityAdsInitializationComplete() {}
    virtual void onUnityAdsInitializationFailed(UnityAdsInitializationError error,
                                                const std::string& message) {
        (void)error, (void)message;
    }
    // The outcome of an explicit load(); a successful one also raises "ready".
    virtual void onUnityAdsAdLoaded(const std::string& placementId) { (void)placementId; }
    virtual void onUnityAdsFailedToLoad(const std::string& placementId, UnityAdsLoadError error,
                                        const std::string& message) {
        (void)placementId, (void)error, (void)message;
    }
    // Why a show failed, raised just before its "finished" with Failed.
    virtual void onUnityAdsShowFailure(const std::string& placementId, UnityAdsShowError error,
                                       const std::string& message) {
        (void)placementId, (void)error, (void)message;
    }
    // A shown ad's value, right after "started".
    virtual void onUnityAdsRevenue(const std::string& placementId, const AdImpressionValue& value) {
        (void)placementId, (void)value;
    }
    virtual void onUnityAdsReady(const std::string& placementId) { (void)placementId; }
    // Errors carry no placement id: every listener gets every error.
    virtual void onUnityAdsError(const std::string& message) { (void)message; }
    virtual void onUnityAdsStart(const std::string& placementId) { (void)placementId; }
    virtual void onUnityAdsFinish(const std::string& placementId, UnityAdsShowResult result) {
        (void)placementId, (void)result;
    }
};

enum class UnityAdsBannerPosition { TopCenter, BottomCenter };

// Callbacks of one banner load. With `guard` set, they are skipped once the guard is gone.
struct UnityAdsBannerLoadOptions {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> error;
    const AdReceiver* guard = nullptr;
};

// Callbacks of one banner show.
struct UnityAdsBannerShowOptions {
    std::function<void()> shown;
    std::function<void()> hidden;
    std::function<void()> clicked;
    const AdReceiver* guard = nullptr;
    // The value of the banner's impression, once per loaded banner when first on screen.
    std::function<void(const AdImpressionValue&)> revenue;
};

class UnityAdsClient {
  public:
    explicit UnityAdsClient(std::shared_ptr<detail::AdHub> hub);
    ~UnityAdsClient();
    UnityAdsClient(const UnityAdsClient&) = delete;
    UnityAdsClient& operator=(const UnityAdsClient&) = delete;

    // Initialises the network; nothing is returned or awaited. A second call records the newer game id and
    // test mode and keeps the placements' readiness.
    void initialize(const OptString& gameId, bool testMode);
    bool initialised() const;
    const OptString& gameId() const;
    bool testMode() const;

    // Adds a listener (not owned) for the rest of the process.
    void addListener(UnityAdsListener* listener);
    // True while the placement is ready (see Readiness).
    bool isReady(const OptString& placementId);
    // The same answer without making the placement known (for inspection: asks nothing of the network).
    bool readyNow(const OptString& placementId) const;
    // Shows the ready placement once: "started", then "finished" with the show's result.
    void show(const OptString& placementId);
    // Sandbox: makes the placement known before anyone asked for it, so it becomes ready after
    // initialisation. With a format: the placement's type on the network's side (Rewarded: shown as a
    // rewarded video); without, a placement of SandboxSettings::unityRewardedPlacements is rewarded and any
    // other an interstitial.
    void knowPlacement(const std::string& placementId);
    void knowPlacement(const std::string& placementId, AdFormat format);
    // Asks the network for a fresh ad of a full-screen placement now (the current API's load): after a load
    // time "ad loaded" and "ready", or "failed to load" with its cause. A ready ad the network still holds is
    // replaced (an expired one too). A load while one of the placement is under way is ignored.
    void load(const OptString& placementId);

    // Banner. The position applies to the following shows.
    void setBannerPosition(UnityAdsBannerPosition position);
    UnityAdsBannerPosition bannerPosition() const;
    void loadBanner(const OptString& placementId, UnityAdsBannerLoadOptions options);
    void showBanner(const OptString& placementId, UnityAdsBannerShowOptions options);
    // Takes the banner off screen; with `destroy` it is dropped as well. Without, showBanner brings it back.
    void hideBanner(bool destroy);
    // True while the banner loaded for this placement is (from its "loaded" callback until destroyed);
    // unlike isReady, a full-screen ad of the same placement id does not count.
    bool isBannerLoaded(const OptString& placementId) const;

    // Scripted mode: queue one event. Ready and finished affect readiness at delivery (ready makes the
    // placement ready). The banner events go to the options of the latest banner load (loaded, error) or show
    // (shown, hidden, clicked); they answer false, raising nothing, when there was no such call.
    void raiseReady(const std::string& placementId);
    void raiseError(const std::string& message);
    void raiseStart(const std::string& placementId);
    void raiseShowFailure(const std::string& placementId, UnityAdsShowError error,
                          const std::string& message);
    void raiseRevenue(const std::string& placementId, const AdImpressionValue& value);
    void raiseFinish(const std::string& placementId, UnityAdsShowResult result);
    bool raiseBannerLoaded();
    bool raiseBannerError(const std::string& message);
    bool raiseBannerShown();
    bool raiseBannerHidden();
    bool raiseBannerClicked();

    const AdCallLog& calls() const;
    AdCallLog& calls();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
