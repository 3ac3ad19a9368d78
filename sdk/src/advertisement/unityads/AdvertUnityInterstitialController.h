#pragma once
// Unity Ads interstitial unit (also serves full-video placements); see AdvertUnityFullScreenController.

#include "advertisement/unityads/AdvertUnityFullScreenController.h"

namespace tavo {

class AdvertUnityInterstitialController : public AdvertUnityFullScreenController {
  public:
    static constexpr const char* TAG = "UnityIntersController adver";

    AdvertUnityInterstitialController(platform::JsonObject cfgObj, platform::OptString appName,
                                      platform::OptString appDesc, bool ifDebug);
};

}  // namespace tavo
