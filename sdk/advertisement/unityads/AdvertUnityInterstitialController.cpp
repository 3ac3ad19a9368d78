#include "sdk/advertisement/unityads/AdvertUnityInterstitialController.h"

#include <utility>

#include "platform/Services.h"
#include "platform/ads/AdNetworks.h"
#include "sdk/advertisement/AdvertManager.h"
#include "sdk/core/TAVOUtil.h"

namespace tavo {

using platform::OptString;
using platform::SceneObject;
using platform::textOf;

AdvertUnityInterstitialController::AdvertUnityInterstitialController(platform::JsonObject cfgObj,
                                                                     OptString appName, OptString appDesc,
                                                                     bool ifDebug)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug) {
    m_type = AdvertManager::ADTYPE_INTERSTITIAL;
    m_source = AdvertManager::ADSOURCE_UNITY;
    m_controllerName = TAG;
    platform::ads().unityAds().addListener(this);
    // The network prepares the placements a game has set up on its side by itself; tell it which one this
    // unit is, so that it starts preparing it now rather than at the first readiness question.
    platform::ads().unityAds().knowPlacement(std::string(textOf(ID())));
}

AdvertUnityInterstitialController::~AdvertUnityInterstitialController() = default;

bool AdvertUnityInterstitialController::mine(const std::string& placementId) const {
    return textOf(ID()) == placementId;
}

bool AdvertUnityInterstitialController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    m_state = STATE_LOADED;
    AdvertBaseController::load(gameObject, listener);
    return true;
}

bool AdvertUnityInterstitialController::Loaded() {
    return AdvertBaseController::Loaded() && platform::ads().unityAds().isReady(ID());
}

bool AdvertUnityInterstitialController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) return false;
    platform::ads().unityAds().show(ID());
    return true;
}

void AdvertUnityInterstitialController::onUnityAdsReady(const std::string& placementId) {
    if (mine(placementId)) baseOnLoaded();
}

void AdvertUnityInterstitialController::onUnityAdsError(const std::string& message) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, message);
    baseOnError(message);
}

void AdvertUnityInterstitialController::onUnityAdsStart(const std::string& placementId) {
    if (mine(placementId)) baseOnShowed();
}

void AdvertUnityInterstitialController::onUnityAdsFinish(const std::string& placementId,
                                                         platform::UnityAdsShowResult result) {
    if (!mine(placementId)) return;
    switch (result) {
        case platform::UnityAdsShowResult::Failed:
            baseOnError(std::string("AdvertUnityInterstitial Failed"));
            break;
        case platform::UnityAdsShowResult::Skipped:
            baseOnFinish(std::string("AdvertUnityInterstitial Skipped"));
            break;
        case platform::UnityAdsShowResult::Finished:
            baseOnFinish(std::string("AdvertUnityInterstitial Finished"));
            break;
    }
}

}  // namespace tavo
