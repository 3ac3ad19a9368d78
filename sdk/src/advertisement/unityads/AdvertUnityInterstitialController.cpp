#include "advertisement/unityads/AdvertUnityInterstitialController.h"

#include <utility>

#include "tavo/AdvertManager.h"

namespace tavo {

AdvertUnityInterstitialController::AdvertUnityInterstitialController(tavo::platform::JsonObject cfgObj,
                                                                     tavo::platform::OptString appName,
                                                                     tavo::platform::OptString appDesc,
                                                                     bool ifDebug)
    : AdvertUnityFullScreenController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug,
                                      AdvertManager::ADTYPE_INTERSTITIAL, TAG, false) {}

}  // namespace tavo
