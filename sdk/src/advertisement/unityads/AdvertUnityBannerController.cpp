#include "advertisement/unityads/AdvertUnityBannerController.h"

#include <utility>

#include "tavo/AdvertManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

namespace tavo {

using platform::OptString;
using platform::SceneObject;

AdvertUnityBannerController::AdvertUnityBannerController(platform::JsonObject cfgObj, OptString appName,
                                                         OptString appDesc, bool ifDebug)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug) {
    m_type = AdvertManager::ADTYPE_BANNER;
    setIdentity(TAG, AdvertManager::ADSOURCE_UNITY);
    m_options.shown = [this] { HandleBannerStarted(); };
    m_options.hidden = [this] { HandleBannerFinished(); };
    m_options.revenue = [this](const platform::AdImpressionValue& v) {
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
    platform::UnityAdsClient& unity = platform::ads().unityAds();
    unity.setBannerPosition(platform::UnityAdsBannerPosition::TopCenter);
    unity.loadBanner(ID(), m_loadOptions);
    baseOnRequest();
    return true;
}

bool AdvertUnityBannerController::Loaded() {
    return AdvertBaseController::Loaded() && platform::ads().unityAds().isBannerLoaded(ID());
}

bool AdvertUnityBannerController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) {
        m_ifLoadAndShow = true;  // shown once loaded
        load(gameObject, listener);
        return false;
    }
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "AdvertUnityBanner Show called");
    platform::ads().unityAds().showBanner(ID(), m_options);
    return true;
}

bool AdvertUnityBannerController::loadAndShow(SceneObject gameObject, AdvertControllerListener* listener) {
    return AdvertBaseController::loadAndShow(gameObject, listener);
}

bool AdvertUnityBannerController::close() {
    AdvertBaseController::close();
    m_ifLoadAndShow = false;
    platform::ads().unityAds().hideBanner(true);
    return true;
}

bool AdvertUnityBannerController::hide() {
    AdvertBaseController::hide();
    m_ifLoadAndShow = false;
    platform::ads().unityAds().hideBanner(false);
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
    platform::AdNetworks* ads = platform::services().ads;
    return ads != nullptr && ads->unityAds().isBannerLoaded(ID());
}

}  // namespace tavo
