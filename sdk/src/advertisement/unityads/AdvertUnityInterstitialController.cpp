#include "advertisement/unityads/AdvertUnityInterstitialController.h"

#include <utility>

#include "tavo/AdvertManager.h"

namespace tavo {

AdvertUnityInterstitialController::AdvertUnityInterstitialController(platform::JsonObject cfgObj,
                                                                     platform::OptString appName,
                                                                     platform::OptString appDesc,
                                                                     bool ifDebug)
    : AdvertUnityFullScreenController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug,
                                      AdvertManager::ADTYPE_INTERSTITIAL, TAG, false) {}

}  // namespace tavo
