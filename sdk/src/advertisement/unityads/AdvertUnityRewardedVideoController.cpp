#include "advertisement/unityads/AdvertUnityRewardedVideoController.h"

#include <utility>

#include "tavo/AdvertManager.h"

namespace tavo {

AdvertUnityRewardedVideoController::AdvertUnityRewardedVideoController(tavo::platform::JsonObject cfgObj,
                                                                       tavo::platform::OptString appName,
                                                                       tavo::platform::OptString appDesc,
                                                                       bool ifDebug)
    : AdvertUnityFullScreenController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug,
                                      AdvertManager::ADTYPE_REWARDVIDEO, TAG, true) {}

}  // namespace tavo
