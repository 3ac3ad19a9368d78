#pragma once
// Unity Ads rewarded-video unit: a show watched to the end grants the reward, then finishes; a skipped show
// only finishes. See AdvertUnityFullScreenController.

#include "advertisement/unityads/AdvertUnityFullScreenController.h"

namespace tavo {

class AdvertUnityRewardedVideoController : public AdvertUnityFullScreenController {
  public:
    static constexpr const char* TAG = "UnityRewardController adver";

    AdvertUnityRewardedVideoController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                       tavo::platform::OptString appDesc, bool ifDebug);
};

}  // namespace tavo
