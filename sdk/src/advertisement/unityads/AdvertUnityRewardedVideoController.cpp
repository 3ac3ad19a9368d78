#include "advertisement/unityads/AdvertUnityRewardedVideoController.h"

#include <utility>

#include "tavo/AdvertManager.h"

namespace tavo {

AdvertUnityRewardedVideoController::AdvertUnityRewardedVideoController(platform::JsonObject cfgObj,
                                                                       platform::OptString appName,
                                                                       platform::OptString appDesc,
                                                                       bool ifDebug)
    : AdvertUnityFullScreenController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug,
                                      AdvertManager::ADTYPE_REWARDVIDEO, TAG, true) {}

}  // namespace tavo
