#include "advertisement/admob/AdvertAdmobInterstitialController.h"

#include <utility>

#include "tavo/AdvertManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::SceneObject;
using tavo::platform::textOf;
using Slot = AdmobAdSlot<tavo::platform::AdmobInterstitialAd>;

AdvertAdmobInterstitialController::AdvertAdmobInterstitialController(tavo::platform::JsonObject cfgObj,
                                                                     OptString appName, OptString appDesc,
                                                                     bool ifDebug)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug) {
    m_type = AdvertManager::ADTYPE_INTERSTITIAL;
    setIdentity(TAG, AdvertManager::ADSOURCE_ADMOB, TESTID);
}

AdvertAdmobInterstitialController::~AdvertAdmobInterstitialController() = default;

bool AdvertAdmobInterstitialController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    AdvertBaseController::load(gameObject, listener);
    if (m_state == STATE_LOADING) return true;
    m_state = STATE_LOADING;
    m_InterstitialAd.replace(tavo::platform::ads().admob().createInterstitial(ID()),
                             Slot::Retire::KeepWhileShowing);
    ownLog(TAVOUtil::LOG_TYPE_DEBUG,
           "TAVOAdAdmobInterstitialController load with " + std::string(textOf(ID())));
    tavo::platform::AdmobInterstitialAd* ad = m_InterstitialAd.get();
    ad->onAdLoaded = [this] {
        Slot::HandlerScope scope(m_InterstitialAd);
        HandleOnAdLoaded();
    };
    ad->onAdFailedToLoad = [this](const tavo::platform::AdmobAdError& e) {
        Slot::HandlerScope scope(m_InterstitialAd);
        HandleOnAdFailedToLoad(e);
    };
    ad->onAdOpening = [this, ad] {
        Slot::HandlerScope scope(m_InterstitialAd);
        m_InterstitialAd.setShowing(ad, true);
        HandleOnAdOpened();
    };
    ad->onAdClosed = [this, ad](const tavo::platform::AdmobEventArgs& a) {
        Slot::HandlerScope scope(m_InterstitialAd);
        m_InterstitialAd.setShowing(ad, false);
        HandleOnAdClosed(a);
    };
    ad->onAdFailedToShow = [this](const tavo::platform::AdmobAdError& e) {
        Slot::HandlerScope scope(m_InterstitialAd);
        HandleOnAdFailedToShow(e);
    };
    ad->onAdLeavingApplication = [this] {
        Slot::HandlerScope scope(m_InterstitialAd);
        HandleOnAdLeavingApplication();
    };
    ad->onAdPaid = [this](const tavo::platform::AdImpressionValue& v) {
        Slot::HandlerScope scope(m_InterstitialAd);
        baseOnPaid(v.valueMicros(), v.currency);
    };
    ad->loadAd(tavo::platform::AdmobAdRequest{});
    baseOnRequest();
    return true;
}

bool AdvertAdmobInterstitialController::Loaded() {
    return AdvertBaseController::Loaded() && m_InterstitialAd && m_InterstitialAd->isLoaded();
}

bool AdvertAdmobInterstitialController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) return false;
    m_InterstitialAd->show();
    return true;
}

bool AdvertAdmobInterstitialController::loadAndShow(SceneObject gameObject,
                                                    AdvertControllerListener* listener) {
    return AdvertBaseController::loadAndShow(gameObject, listener);
}

bool AdvertAdmobInterstitialController::close() {
    AdvertBaseController::close();
    return true;
}

void AdvertAdmobInterstitialController::HandleOnAdLoaded() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Interstitial onInteractionAdLoad");
    baseOnLoaded();
}

void AdvertAdmobInterstitialController::HandleOnAdFailedToLoad(const tavo::platform::AdmobAdError& args) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Interstitial onError message " + args.message);
    baseOnError(args.message);
}

void AdvertAdmobInterstitialController::HandleOnAdFailedToShow(const tavo::platform::AdmobAdError& args) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Interstitial onErrorShow message " + args.message);
    // Nothing reached the screen: the error path (the placement tries its next unit), then a fresh ad; a
    // show refused for now (the app in the background, another ad on screen) keeps the ad it has.
    const SceneObject gameObject = m_gameObject;
    AdvertControllerListener* listener = m_listener;
    baseOnShowFailed(args.message);
    if (args.code == tavo::platform::AdmobAdError::APP_NOT_IN_FOREGROUND) {
        m_state = STATE_LOADED;
        return;
    }
    load(gameObject, listener);
}

void AdvertAdmobInterstitialController::HandleOnAdOpened() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Interstitial onAdShow");
    baseOnShowed();
}

void AdvertAdmobInterstitialController::HandleOnAdClosed(const tavo::platform::AdmobEventArgs& /*args*/) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Interstitial onAdClosed");
    baseOnFinish(std::string("AdClosed"));
}

void AdvertAdmobInterstitialController::HandleOnAdLeavingApplication() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Interstitial onAdLeftApplication");
    baseOnClicked();
}

bool AdvertAdmobInterstitialController::networkHasAd() const {
    return m_InterstitialAd && m_InterstitialAd->isLoaded();
}

}  // namespace tavo
