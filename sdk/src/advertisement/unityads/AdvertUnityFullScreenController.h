#pragma once
// What the Unity Ads interstitial and rewarded-video units share. Unity Ads makes full-screen placements
// ready by itself once initialised, so `load` asks nothing of the network: it marks the unit loaded and
// remembers the scene object and listener; whether the unit can be shown is the base's gate together with
// the network's is-ready. The controller listens to the network for the rest of its life: ready, started and
// finished events count only for its own placement id, while errors (which carry no id) reach every Unity
// full-screen controller. A rewarding unit grants the reward for a show watched to the end, then finishes.

#include "tavo/adnetworks/UnityAdsClient.h"
#include "tavo/AdvertBaseController.h"

namespace tavo {

class AdvertUnityFullScreenController : public AdvertBaseController, public platform::UnityAdsListener {
  public:
    ~AdvertUnityFullScreenController() override;

    bool load(platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(platform::SceneObject gameObject, AdvertControllerListener* listener) override;

    void onUnityAdsReady(const std::string& placementId) override;
    void onUnityAdsError(const std::string& message) override;
    void onUnityAdsStart(const std::string& placementId) override;
    void onUnityAdsFinish(const std::string& placementId, platform::UnityAdsShowResult result) override;

  protected:
    AdvertUnityFullScreenController(platform::JsonObject cfgObj, platform::OptString appName,
                                    platform::OptString appDesc, bool ifDebug, int32_t type, const char* name,
                                    bool rewards);

  private:
    bool mine(const std::string& placementId) const;
    bool m_rewards;
};

}  // namespace tavo
