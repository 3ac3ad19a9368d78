#include "advertisement/unityads/AdvertUnityFullScreenController.h"

#include <map>
#include <utility>

#include "tavo/AdvertManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::SceneObject;
using tavo::platform::textOf;

AdvertUnityFullScreenController::AdvertUnityFullScreenController(tavo::platform::JsonObject cfgObj,
                                                                 OptString appName, OptString appDesc,
                                                                 bool ifDebug, int32_t type, const char* name,
                                                                 bool rewards)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug),
      m_rewards(rewards) {
    m_type = type;
    setIdentity(name, AdvertManager::ADSOURCE_UNITY);
    tavo::platform::ads().unityAds().addListener(this);
    // The network prepares the placements a game has set up on its side by itself; tell it which one this
    // unit is, so that it starts preparing it now rather than at the first readiness question.
    tavo::platform::ads().unityAds().knowPlacement(
        std::string(textOf(ID())),
        rewards ? tavo::platform::AdFormat::Rewarded : tavo::platform::AdFormat::Interstitial);
}

struct AdvertUnityFullScreenController::State {
    // Per placement id, the controller that last asked the network to show it. Main thread only.
    std::map<std::string, const AdvertUnityFullScreenController*, std::less<>> m_showers;
};

// Never destroyed: nothing of the SDK runs at process exit, when the services it would use may be gone.
AdvertUnityFullScreenController::State& AdvertUnityFullScreenController::s_state =
    *new AdvertUnityFullScreenController::State();

void AdvertUnityFullScreenController::resetState() {
    s_state = State{};
}

AdvertUnityFullScreenController::~AdvertUnityFullScreenController() {
    std::erase_if(s_state.m_showers, [this](const auto& entry) { return entry.second == this; });
}

bool AdvertUnityFullScreenController::mine(const std::string& placementId) const {
    return textOf(ID()) == placementId;
}

bool AdvertUnityFullScreenController::showedIt(const std::string& placementId) const {
    if (!mine(placementId)) return false;
    const auto it = s_state.m_showers.find(placementId);
    return it == s_state.m_showers.end() || it->second == this;
}

bool AdvertUnityFullScreenController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    const bool reload = m_loadDate != NEVER_LOADED && cacheExpired();
    if (!reload) {
        // The network prepares the placement by itself: nothing to ask of it.
        m_state = STATE_LOADED;
        AdvertBaseController::load(gameObject, listener);
        return true;
    }
    AdvertBaseController::load(gameObject, listener);
    if (m_state == STATE_LOADING) return true;  // the fresh ad is on its way
    m_state = STATE_LOADING;
    tavo::platform::ads().unityAds().load(ID());
    baseOnRequest();
    return true;
}

bool AdvertUnityFullScreenController::Loaded() {
    return AdvertBaseController::Loaded() && m_state != STATE_LOADING &&
           tavo::platform::ads().unityAds().isReady(ID());
}

bool AdvertUnityFullScreenController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) return false;
    s_state.m_showers[std::string(textOf(ID()))] = this;
    tavo::platform::ads().unityAds().show(ID());
    return true;
}

void AdvertUnityFullScreenController::onUnityAdsReady(const std::string& placementId) {
    if (mine(placementId)) baseOnLoaded();
}

void AdvertUnityFullScreenController::onUnityAdsError(const std::string& message) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, message);
    baseOnError(message);
}

void AdvertUnityFullScreenController::onUnityAdsFailedToLoad(const std::string& placementId,
                                                             tavo::platform::UnityAdsLoadError /*error*/,
                                                             const std::string& message) {
    // Only a load this unit asked for: the next question loads again.
    if (!mine(placementId) || m_state != STATE_LOADING) return;
    ownLog(TAVOUtil::LOG_TYPE_ERROR, message);
    baseOnError(message);
}

void AdvertUnityFullScreenController::onUnityAdsRevenue(const std::string& placementId,
                                                        const tavo::platform::AdImpressionValue& value) {
    if (showedIt(placementId)) baseOnPaid(value.valueMicros(), value.currency);
}

void AdvertUnityFullScreenController::onUnityAdsStart(const std::string& placementId) {
    if (showedIt(placementId)) baseOnShowed();
}

void AdvertUnityFullScreenController::onUnityAdsFinish(const std::string& placementId,
                                                       tavo::platform::UnityAdsShowResult result) {
    if (!showedIt(placementId)) return;
    switch (result) {
        case tavo::platform::UnityAdsShowResult::Failed:
            baseOnShowFailed(std::string("AdvertUnityInterstitial Failed"));
            break;
        case tavo::platform::UnityAdsShowResult::Skipped:
            baseOnFinish(std::string("AdvertUnityInterstitial Skipped"));
            break;
        case tavo::platform::UnityAdsShowResult::Finished:
            if (m_rewards) baseOnRewarded(std::string("AdvertUnityInterstitial Finished"));
            baseOnFinish(std::string("AdvertUnityInterstitial Finished"));
            break;
    }
}

bool AdvertUnityFullScreenController::networkHasAd() const {
    tavo::platform::AdNetworks* ads = tavo::platform::services().ads;
    return ads != nullptr && ads->unityAds().readyNow(ID());
}

}  // namespace tavo
