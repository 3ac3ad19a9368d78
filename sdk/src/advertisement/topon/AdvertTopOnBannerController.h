#pragma once
// TopOn banner unit. TopOn has one shared banner client per process with one listener; the router
// (AdvertTopOnRouter) is that listener and hands each banner event to the controllers of its placement id.
// A banner shows itself once loaded (when a show is pending for it or its placement chose it, and no other
// banner of its placement is on screen), at the top when its ad entry's
// "bannerPosition" is exactly "TopCenter", otherwise at the bottom. It is loaded while the network holds
// its banner (from the load until `close` removes it); `show` without one loads it (it then shows itself).
// `hide` marks it hidden; the next `show` brings it back without a new position and answers false, the one
// after shows it at its position again.
//
// The impression event is only logged: a TopOn banner reports no show and has no show count (banners
// are never reloaded by a show limit anyway).
//
// The banner is requested at the screen's current width in pixels and 200 pixels high. The screen width
// comes from a source the engine sets (`setScreenWidthSource`); without one the design width 720 is used.

#include <functional>

#include "tavo/AdvertBaseController.h"
#include "tavo/adnetworks/TopOnClient.h"

namespace tavo {

class AdvertTopOnBannerController : public AdvertBaseController, public tavo::platform::TopOnBannerListener {
  public:
    static constexpr const char* TAG = "TopOnBannerController adver";
    static constexpr const char* CFG_TAG_BANNERPOSITION = "bannerPosition";
    static constexpr const char* CFG_TAG_BP_TOPCENTER = "TopCenter";
    static constexpr const char* CFG_TAG_BP_BOTTOMCENTER = "BottomCenter";
    static constexpr int BANNER_HEIGHT_PIXELS = 200;
    static constexpr int DEFAULT_SCREEN_WIDTH_PIXELS = 720;

    AdvertTopOnBannerController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                tavo::platform::OptString appDesc, bool ifDebug);
    ~AdvertTopOnBannerController() override;

    bool load(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool loadAndShow(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool close() override;
    bool networkHasAd() const override;
    bool hide() override;

    // TopOn banner events.
    void onBannerLoaded(const std::string& unit) override;
    void onBannerLoadFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onBannerImpression(const std::string& unit) override;
    void onBannerClicked(const std::string& unit) override;
    void onBannerAutoRefreshed(const std::string& unit) override;
    void onBannerAutoRefreshFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onBannerClosed(const std::string& unit) override;
    void onBannerCloseButtonTapped(const std::string& unit) override;

    bool ifHided() const { return m_ifHided; }

    // Where the screen width in pixels comes from; null puts back the default.
    static void setScreenWidthSource(std::function<int()> source);
    static int screenWidthPixels();

  private:
    friend struct SdkStateReset;
    // The class's process-wide state, defined with the sources. Never destroyed; `resetState` puts it back
    // to its start as a whole.
    struct State;
    static State& s_state;
    static void resetState();

    bool m_ifHided = false;
    bool m_showOnLoad = false;  // a show found no banner and loads one: it shows itself once loaded
};

}  // namespace tavo
