#pragma once
// Unity Ads interstitial unit (also serves full-video placements); see AdvertUnityFullScreenController.

#include "advertisement/unityads/AdvertUnityFullScreenController.h"

namespace tavo {

class AdvertUnityInterstitialController : public AdvertUnityFullScreenController {
  public:
    static constexpr const char* TAG = "UnityIntersController adver";

    AdvertUnityInterstitialController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                      tavo::platform::OptString appDesc, bool ifDebug);
};

}  // namespace tavo
