#pragma once
// Unity Ads banner unit. Each load puts the banner position at the top centre and loads the banner with
// the controller's load options (loaded, error); each show passes its show options (shown, hidden). Loaded
// means: the base's gate agrees and the network holds the banner loaded for the placement id (a
// full-screen ad of the same id does not count). `show` without a loaded banner loads one (a failed load
// is retried this way), answers false and shows it once it has loaded, unless `hide` or `close` come
// first. `hide` takes the banner off the screen and keeps it (the next `show` brings it back); `close`
// hides it with destroy set.
// The options' callbacks are skipped once the controller is gone.

#include "tavo/AdvertBaseController.h"
#include "tavo/adnetworks/UnityAdsClient.h"

namespace tavo {

class AdvertUnityBannerController : public AdvertBaseController {
  public:
    static constexpr const char* TAG = "UnityBannerController adver";

    AdvertUnityBannerController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                tavo::platform::OptString appDesc, bool ifDebug);
    ~AdvertUnityBannerController() override;

    bool load(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool loadAndShow(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool close() override;
    bool networkHasAd() const override;
    bool hide() override;

    void HandleBannerReady();
    void HandleBannerError(const std::string& message);
    void HandleBannerStarted();
    void HandleBannerFinished();

  private:
    tavo::platform::AdReceiver m_guard;  // expires with the controller: its callbacks are then skipped
    tavo::platform::UnityAdsBannerShowOptions m_options;
    tavo::platform::UnityAdsBannerLoadOptions m_loadOptions;
};

}  // namespace tavo
