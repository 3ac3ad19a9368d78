#pragma once
// Unity Ads rewarded-video unit. A show watched to the end grants the reward, then finishes; a skipped show
// only finishes. Unity Ads makes full-screen placements ready by itself once initialised, so `load` asks
// nothing of the network: it marks the unit loaded and remembers the scene object and listener; whether the
// unit can be shown is the base's gate together with the network's is-ready. The controller listens to the
// network for the rest of its life: ready, started and finished events count only for its own placement id,
// while errors (which carry no id) reach every Unity full-screen controller.

#include "platform/ads/UnityAdsClient.h"
#include "sdk/advertisement/AdvertBaseController.h"

namespace tavo {

class AdvertUnityRewardedVideoController : public AdvertBaseController, public platform::UnityAdsListener {
  public:
    static constexpr const char* TAG = "UnityRewardController adver";

    AdvertUnityRewardedVideoController(platform::JsonObject cfgObj, platform::OptString appName,
                                       platform::OptString appDesc, bool ifDebug);
    ~AdvertUnityRewardedVideoController() override;

    bool load(platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(platform::SceneObject gameObject, AdvertControllerListener* listener) override;

    void onUnityAdsReady(const std::string& placementId) override;
    void onUnityAdsError(const std::string& message) override;
    void onUnityAdsStart(const std::string& placementId) override;
    void onUnityAdsFinish(const std::string& placementId, platform::UnityAdsShowResult result) override;

  private:
    bool mine(const std::string& placementId) const;
};

}  // namespace tavo
