#pragma once
// One ad unit of one ad network: the common base of the nine network controllers. It holds the unit's
// configuration (one element of a place's "adList"), its load state, the time of its last completed load
// and the number of shows since then; it decides whether a loaded ad is still usable (cache lifetime,
// "loadSecond"), reloads an ad after "showTimes" shows, relays the network's events to its listener (the
// owning placement) and reports every ad event to the analytics channel under the event name
// `EventTagName` ("Admob-Interstitial") with "ad-id", "event-name" and, where there is one,
// "event-value".
//
// Network adapters override `load`, `Loaded` and `show` (and `close`/`hide` where the network has a view),
// and turn their network's events into the `baseOn*` callbacks.
//
// Rules worth knowing:
// - A full-screen ad is usable only while both its own cache time ("loadSecond") and its network's ad
//   lifetime allow (`networkAdLifetimeSeconds`: AdMob one hour, TopOn 30 minutes, Unity Ads one hour, counted
//   from the network's loaded or ready event); past either it counts as expired and is reloaded.
// - Banners never expire and are never reloaded by the show limit; "loadSecond" or "showTimes" of 0 or
//   less turn the unit's own lifetime and the limit off (the network's lifetime still holds once a load
//   completed).
// - The lifetime gate in `Loaded` does not look at the state; when it finds the load expired it logs
//   " CacheTime touch, reload", starts a load and answers false, so asking can start a reload.
// - A controller with a "loadSecond" above 0 that never completed a load counts as expired.
// - A load time later than now (the wall clock was set back) also counts as expired: the ad's real age is
//   unknown, and a fresh load is cheaper than showing an ad the network may have dropped.
//
// The controller keeps its listener (the owning placement, which owns the controller) by plain reference,
// and the scene object as a weak handle. Main thread only.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "tavo/AdvertControllerListener.h"
#include "tavo/platform/OptString.h"
#include "tavo/platform/engine/SceneObject.h"
#include "tavo/platform/json/Json.h"

#pragma GCC visibility push(default)

namespace tavo {

class AdvertBaseController {
  public:
    static constexpr const char* TAG = "AdvertBaseController";
    static constexpr const char* EVENT_TAG_ADID = "ad-id";
    static constexpr const char* EVENT_TAG_NAME = "event-name";
    static constexpr const char* EVENT_TAG_VALUE = "event-value";
    static constexpr const char* CFG_TAG_ADID = "adid";
    static constexpr const char* CFG_TAG_ADLOADSECOND = "loadSecond";
    static constexpr const char* CFG_TAG_ADSHOWTIMES = "showTimes";
    static constexpr int32_t STATE_IDLE = 0;
    static constexpr int32_t STATE_LOADING = 1;
    static constexpr int32_t STATE_LOADED = 2;
    static constexpr int32_t STATE_ERROR = -1;

    // The load date of a controller that never completed a load.
    static constexpr int64_t NEVER_LOADED = std::numeric_limits<int64_t>::min();

    // How long each network keeps a loaded full-screen ad showable, in seconds, from its loaded or ready
    // event (the networks' own documented figures). Banners refresh themselves and do not expire.
    static constexpr int32_t ADMOB_AD_LIFETIME_SECONDS = 3600;
    static constexpr int32_t TOPON_AD_LIFETIME_SECONDS = 1800;
    static constexpr int32_t UNITY_AD_LIFETIME_SECONDS = 3600;
    // The lifetime for a network ("Admob", "TopOn", "Unity") and ad type code; 0 for banners, splash ads
    // and unknown networks (no lifetime of the network's own).
    static int32_t networkAdLifetimeSeconds(std::string_view source, int32_t type);

    // Reads "adid" (a string, or a JSON integer as its decimal text; anything else leaves the id null),
    // "loadSecond" and "showTimes" (integers of 32 bits; anything else reads as 0; the controller factory
    // refuses such entries before they get here).
    AdvertBaseController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                         tavo::platform::OptString appDesc, bool ifDebug);
    virtual ~AdvertBaseController();
    AdvertBaseController(const AdvertBaseController&) = delete;
    AdvertBaseController& operator=(const AdvertBaseController&) = delete;

    // Remembers a non-null scene object and listener; the adapters issue the request. True.
    virtual bool load(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener);
    // The cache-lifetime gate (see above); adapters add their network's readiness.
    virtual bool Loaded();
    // Remembers as `load` does and answers `Loaded`; adapters show only on true.
    virtual bool show(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener);
    // Marks a show as pending, then `show` when loaded, else `load`.
    virtual bool loadAndShow(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener);
    // Forget the scene object; true.
    virtual bool close();
    virtual bool hide();
    // Same type, network and configured id (the test id plays no part).
    virtual bool Equals(const AdvertBaseController* controller) const;
    // The id used for requests, logs and reports: the test id in debug mode when there is one, else the
    // configured "adid".
    virtual const tavo::platform::OptString& ID() const;
    virtual bool ifLoadAndShow() const { return m_ifLoadAndShow; }

    const std::string& Name() const { return m_controllerName; }
    // Network + "-" + the type's display string: "Admob-Interstitial".
    std::string EventTagName() const;

    // Read access for the SDK and its tests.
    int32_t state() const { return m_state; }
    int32_t type() const { return m_type; }
    const std::string& source() const { return m_source; }
    const tavo::platform::OptString& id() const { return m_id; }
    const tavo::platform::OptString& testid() const { return m_testid; }
    int32_t validShowTimes() const { return m_validShowTimes; }
    int32_t validLoadSeconds() const { return m_validLoadSeconds; }
    int32_t showTimes() const { return m_showTimes; }
    int64_t loadDate() const { return m_loadDate; }
    tavo::platform::SceneObject gameObject() const { return m_gameObject; }
    AdvertControllerListener* listener() const { return m_listener; }
    const tavo::platform::JsonObject& cfgObj() const { return m_cfgObj; }
    // The text of the last `baseOnError` (null before any).
    const tavo::platform::OptString& lastError() const { return m_lastError; }
    // Between a shown event and the ad's finish, error, or `close`.
    bool onScreen() const { return m_onScreen; }

    // What the unit is doing, for the mediation inspector, asked without side effects (no log, no reload):
    // "showing", "loading", "failed", "loaded", "expired" (the network holds an ad the cache gate no longer
    // accepts) or "idle" (nothing held: never loaded, or the ad was used up).
    std::string inspectState() const;
    // The network holds an ad this unit can show (no side effects). The base: the state is loaded.
    virtual bool networkHasAd() const { return m_state == STATE_LOADED; }
    // The network prepares the unit's ads by itself (Unity Ads full-screen): no ad yet means loading.
    virtual bool networkPrepares() const { return false; }
    // The cache gate would refuse the current load (never completed, too old for the unit's "loadSecond" or
    // for its network's lifetime, or in the future).
    bool cacheExpired() const;
    // This unit's network lifetime (see networkAdLifetimeSeconds).
    int32_t networkAdLifetimeSeconds() const { return m_networkLifetime; }
    // What the next show of this unit would do, for the inspector (no side effects): "show" (it shows the
    // ad it holds), "reload" (its ad expired: a fresh one is loaded first), "wait_load" (its load is under
    // way), "wait_network" (the network prepares its ad by itself), "load" (it holds none: it loads one
    // first), "on_screen" (its ad is on screen now).
    std::string nextShow() const;

    // The network's events, as the adapters turn them into the base's bookkeeping. Each sends one report.
    virtual void baseOnRequest();
    virtual void baseOnLoaded();
    virtual void baseOnShowed();
    virtual void baseOnClicked();
    virtual void baseOnRewarded(const tavo::platform::OptString& message);
    virtual void baseOnError(const tavo::platform::OptString& error);
    // The network failed a show this unit had accepted (nothing reached the screen): as baseOnError, and the
    // owner hears it as a failed show (it may show another unit instead).
    virtual void baseOnShowFailed(const tavo::platform::OptString& error);
    virtual void baseOnFinish(const tavo::platform::OptString& info);
    virtual void baseOnDislike(const tavo::platform::OptString& info);
    // The network's estimate of what an impression earned: reported as "onAdPaid" with the event-value
    // "<value in millionths of the currency> <currency>" ("6000 USD" for 0.006 US dollars).
    virtual void baseOnPaid(int64_t valueMicros, const std::string& currency);

  protected:
    // Who the controller is: its name in log lines, its network, and the unit id a debug build uses instead
    // of the configured one. Each network's controller says it once, in its constructor.
    void setIdentity(std::string controllerName, std::string source,
                     tavo::platform::OptString testid = std::nullopt);
    // One log line: name + " ID " + ID + " source " + network + suffix + extra.
    void log(int level, const char* suffix, const tavo::platform::OptString& extra = std::nullopt) const;
    // The controller's own log lines (under its controller name).
    void ownLog(int level, const std::string& text) const;
    void report(const char* eventName, const tavo::platform::OptString& eventValue) const;

    tavo::platform::JsonObject m_cfgObj;
    tavo::platform::SceneObject m_gameObject;
    tavo::platform::OptString m_appName;
    tavo::platform::OptString m_appDesc;
    int32_t m_type = 0;
    tavo::platform::OptString m_id;
    int32_t m_validShowTimes = 0;
    int32_t m_validLoadSeconds = 0;
    bool m_ifDebug = false;
    AdvertControllerListener* m_listener = nullptr;
    bool m_ifLoadAndShow = false;
    int64_t m_loadDate = NEVER_LOADED;  // ticks of the local wall clock
    int32_t m_showTimes = 0;
    int32_t m_state = STATE_IDLE;
    tavo::platform::OptString m_lastError;
    bool m_onScreen = false;

  private:
    void failed(const tavo::platform::OptString& error, bool show);

    std::string m_controllerName;
    std::string m_source;
    int32_t m_networkLifetime = 0;  // networkAdLifetimeSeconds(m_source, m_type), set with the identity
    tavo::platform::OptString m_testid;
    // The constant start of every log() line: "TAVOMSG AdvertBaseController <name> ID <ID> source <source>",
    // made once by setIdentity; the questions asked every frame write it in one piece.
    std::string m_logPrefix;
};

// Reading of a required integer key of the ad configuration: a JSON integer, a float without fraction or
// a decimal string, within 32 bits; anything else (absent included) gives nothing.
std::optional<int32_t> advertConfigInt(const tavo::platform::JsonObject& object, std::string_view key);

}  // namespace tavo

#pragma GCC visibility pop
