#include "advertisement/unityads/AdvertUnityBannerController.h"

#include <utility>

#include "tavo/AdvertManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::SceneObject;

AdvertUnityBannerController::AdvertUnityBannerController(tavo::platform::JsonObject cfgObj, OptString appName,
                                                         OptString appDesc, bool ifDebug)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug) {
    m_type = AdvertManager::ADTYPE_BANNER;
    setIdentity(TAG, AdvertManager::ADSOURCE_UNITY);
    m_options.shown = [this] { HandleBannerStarted(); };
    m_options.hidden = [this] { HandleBannerFinished(); };
    m_options.revenue = [this](const tavo::platform::AdImpressionValue& v) {
        baseOnPaid(v.valueMicros(), v.currency);
    };
    m_options.guard = &m_guard;
    m_loadOptions.loaded = [this] { HandleBannerReady(); };
    m_loadOptions.error = [this](const std::string& message) { HandleBannerError(message); };
    m_loadOptions.guard = &m_guard;
}

AdvertUnityBannerController::~AdvertUnityBannerController() = default;

bool AdvertUnityBannerController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    AdvertBaseController::load(gameObject, listener);
    if (m_state == STATE_LOADING) return true;
    m_state = STATE_LOADING;
    tavo::platform::UnityAdsClient& unity = tavo::platform::ads().unityAds();
    unity.setBannerPosition(tavo::platform::UnityAdsBannerPosition::TopCenter);
    unity.loadBanner(ID(), m_loadOptions);
    baseOnRequest();
    return true;
}

bool AdvertUnityBannerController::Loaded() {
    return AdvertBaseController::Loaded() && tavo::platform::ads().unityAds().isBannerLoaded(ID());
}

bool AdvertUnityBannerController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) {
        m_ifLoadAndShow = true;  // shown once loaded
        load(gameObject, listener);
        return false;
    }
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "AdvertUnityBanner Show called");
    tavo::platform::ads().unityAds().showBanner(ID(), m_options);
    return true;
}

bool AdvertUnityBannerController::loadAndShow(SceneObject gameObject, AdvertControllerListener* listener) {
    return AdvertBaseController::loadAndShow(gameObject, listener);
}

bool AdvertUnityBannerController::close() {
    AdvertBaseController::close();
    m_ifLoadAndShow = false;
    tavo::platform::ads().unityAds().hideBanner(true);
    return true;
}

bool AdvertUnityBannerController::hide() {
    AdvertBaseController::hide();
    m_ifLoadAndShow = false;
    tavo::platform::ads().unityAds().hideBanner(false);
    return true;
}

void AdvertUnityBannerController::HandleBannerReady() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "AdvertUnityBanner On Ready");
    baseOnLoaded();
}

void AdvertUnityBannerController::HandleBannerError(const std::string& message) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, message);
    baseOnError(message);
}

void AdvertUnityBannerController::HandleBannerStarted() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "AdvertUnityBanner On Start");
    baseOnShowed();
}

void AdvertUnityBannerController::HandleBannerFinished() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "AdvertUnityBanner On Finish");
    baseOnFinish(std::string("AdverUnityBanner On Finish"));
}

bool AdvertUnityBannerController::networkHasAd() const {
    tavo::platform::AdNetworks* ads = tavo::platform::services().ads;
    return ads != nullptr && ads->unityAds().isBannerLoaded(ID());
}

}  // namespace tavo
