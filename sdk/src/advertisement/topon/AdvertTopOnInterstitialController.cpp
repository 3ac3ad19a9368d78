#include "advertisement/topon/AdvertTopOnInterstitialController.h"

#include <utility>

#include "advertisement/topon/AdvertTopOnRouter.h"
#include "tavo/AdvertManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::SceneObject;
using tavo::platform::textOf;

AdvertTopOnInterstitialController::AdvertTopOnInterstitialController(tavo::platform::JsonObject cfgObj,
                                                                     OptString appName, OptString appDesc,
                                                                     bool ifDebug)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug) {
    m_type = AdvertManager::ADTYPE_INTERSTITIAL;
    setIdentity(TAG, AdvertManager::ADSOURCE_TOPON);
    AdvertTopOnRouter::instance().attach(this);
}

AdvertTopOnInterstitialController::~AdvertTopOnInterstitialController() {
    AdvertTopOnRouter::instance().detach(this);
}

bool AdvertTopOnInterstitialController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    AdvertBaseController::load(gameObject, listener);
    if (m_state == STATE_LOADING) return true;
    m_state = STATE_LOADING;
    AdvertTopOnRouter::instance().requested(this);
    tavo::platform::ads().topOn().interstitial().load(ID(), tavo::platform::TopOnExtras{});
    ownLog(TAVOUtil::LOG_TYPE_DEBUG,
           "TAVOTopOnInterstitialController load with " + std::string(textOf(ID())));
    baseOnRequest();
    return true;
}

bool AdvertTopOnInterstitialController::Loaded() {
    return AdvertBaseController::Loaded() && tavo::platform::ads().topOn().interstitial().isReady(ID());
}

bool AdvertTopOnInterstitialController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) return false;
    AdvertTopOnRouter::instance().showing(this);
    tavo::platform::ads().topOn().interstitial().show(ID());
    return true;
}

bool AdvertTopOnInterstitialController::loadAndShow(SceneObject gameObject,
                                                    AdvertControllerListener* listener) {
    return AdvertBaseController::loadAndShow(gameObject, listener);
}

bool AdvertTopOnInterstitialController::close() {
    AdvertBaseController::close();
    return true;
}

void AdvertTopOnInterstitialController::onInterstitialLoaded(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Interstitial onInteractionAdLoad " + unit);
    baseOnLoaded();
}

void AdvertTopOnInterstitialController::onInterstitialLoadFailed(const std::string& /*unit*/,
                                                                 const tavo::platform::TopOnError& error) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Interstitial onError message " + error.message);
    baseOnError(error.message);
}

void AdvertTopOnInterstitialController::onInterstitialShown(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Interstitial onAdShow " + unit);
    baseOnShowed();
}

void AdvertTopOnInterstitialController::onInterstitialShowFailed(const std::string& unit,
                                                                 const tavo::platform::TopOnError& error) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Developer callback onInterstitialAdFailedToShow :" + unit);
    // Nothing reached the screen: the error path (the placement tries its next unit), then a fresh ad; a
    // show refused while another full-screen ad is up keeps the ad it has.
    SceneObject gameObject = m_gameObject;
    AdvertControllerListener* listener = m_listener;
    baseOnShowFailed(error.message);
    if (error.code == tavo::platform::TOPON_ANOTHER_AD_SHOWING) {
        m_state = STATE_LOADED;
        return;
    }
    load(gameObject, listener);
}

void AdvertTopOnInterstitialController::onInterstitialClosed(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Interstitial onAdClosed " + unit);
    baseOnFinish(std::string("AdClosed"));
}

void AdvertTopOnInterstitialController::onInterstitialClicked(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Interstitial onAdLeftApplication " + unit);
    baseOnClicked();
}

void AdvertTopOnInterstitialController::onInterstitialVideoStarted(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Developer callback onInterstitialAdStartPlayingVideo :" + unit);
}

void AdvertTopOnInterstitialController::onInterstitialVideoEnded(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Developer callback onInterstitialAdEndPlayingVideo :" + unit);
}

void AdvertTopOnInterstitialController::onInterstitialVideoFailed(const std::string& unit,
                                                                  const tavo::platform::TopOnError& error) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Developer callback onInterstitialAdFailedToPlayVideo :" + unit +
                                         "--code:" + error.code + "--msg:" + error.message);
}

bool AdvertTopOnInterstitialController::networkHasAd() const {
    tavo::platform::AdNetworks* ads = tavo::platform::services().ads;
    return ads != nullptr && ads->topOn().interstitial().isReady(ID());
}

}  // namespace tavo
