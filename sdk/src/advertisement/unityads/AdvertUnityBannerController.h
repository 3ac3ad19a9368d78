#pragma once
// Unity Ads banner unit. Each load puts the banner position at the top centre and loads the banner with
// the controller's load options (loaded, error); each show passes its show options (shown, hidden). Loaded
// means: the base's gate agrees and the network answers is-ready for the placement id. `close` hides the
// banner with destroy set; `hide` asks nothing of the network (Unity Ads has no hide that keeps the banner).
// The options' callbacks are skipped once the controller is gone.

#include "tavo/adnetworks/UnityAdsClient.h"
#include "tavo/AdvertBaseController.h"

namespace tavo {

class AdvertUnityBannerController : public AdvertBaseController {
  public:
    static constexpr const char* TAG = "UnityBannerController adver";

    AdvertUnityBannerController(platform::JsonObject cfgObj, platform::OptString appName,
                                platform::OptString appDesc, bool ifDebug);
    ~AdvertUnityBannerController() override;

    bool load(platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool loadAndShow(platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool close() override;

    void HandleBannerReady();
    void HandleBannerError(const std::string& message);
    void HandleBannerStarted();
    void HandleBannerFinished();

  private:
    platform::AdReceiver m_guard;  // expires with the controller: its callbacks are then skipped
    platform::UnityAdsBannerShowOptions m_options;
    platform::UnityAdsBannerLoadOptions m_loadOptions;
};

}  // namespace tavo
