#include "advertisement/admob/AdvertAdmobBannerController.h"

#include <utility>

#include "tavo/AdvertManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::SceneObject;
using tavo::platform::textOf;

AdvertAdmobBannerController::AdvertAdmobBannerController(tavo::platform::JsonObject cfgObj, OptString appName,
                                                         OptString appDesc, bool ifDebug)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug) {
    m_type = AdvertManager::ADTYPE_BANNER;
    setIdentity(TAG, AdvertManager::ADSOURCE_ADMOB, TESTID);
}

AdvertAdmobBannerController::~AdvertAdmobBannerController() = default;

bool AdvertAdmobBannerController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    AdvertBaseController::load(gameObject, listener);
    if (m_state == STATE_LOADING) return true;
    m_state = STATE_LOADING;
    m_BannerAd.destroyCurrent();
    m_BannerAd.replace(
        tavo::platform::ads().admob().createBannerView(ID(), tavo::platform::AdmobAdSize::banner(),
                                                       tavo::platform::AdmobAdPosition::Bottom),
        AdmobAdSlot<tavo::platform::AdmobBannerView>::Retire::Destroy);
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "TAVOAdAdmobBannerController show with " + std::string(textOf(ID())));
    using Scope = AdmobAdSlot<tavo::platform::AdmobBannerView>::HandlerScope;
    m_BannerAd->onAdLoaded = [this] {
        Scope scope(m_BannerAd);
        HandleOnAdLoaded();
    };
    m_BannerAd->onAdFailedToLoad = [this](const tavo::platform::AdmobAdError& e) {
        Scope scope(m_BannerAd);
        HandleOnAdFailedToLoad(e);
    };
    m_BannerAd->onAdOpening = [this] {
        Scope scope(m_BannerAd);
        HandleOnAdOpened();
    };
    m_BannerAd->onAdClosed = [this](const tavo::platform::AdmobEventArgs& a) {
        Scope scope(m_BannerAd);
        HandleOnAdClosed(a);
    };
    m_BannerAd->onAdLeavingApplication = [this] {
        Scope scope(m_BannerAd);
        HandleOnAdLeavingApplication();
    };
    m_BannerAd->onAdPaid = [this](const tavo::platform::AdImpressionValue& v) {
        Scope scope(m_BannerAd);
        baseOnPaid(v.valueMicros(), v.currency);
    };
    m_BannerAd->loadAd(tavo::platform::AdmobAdRequest{});
    baseOnRequest();
    return true;
}

bool AdvertAdmobBannerController::Loaded() {
    return AdvertBaseController::Loaded() && m_BannerAd && m_BannerAd->isLoaded();
}

bool AdvertAdmobBannerController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) {
        // Nothing to put on screen yet: load a view, and show it once it has loaded.
        m_ifLoadAndShow = true;
        load(gameObject, listener);
        return false;
    }
    m_BannerAd->show();
    m_ifLoadAndShow = false;  // on screen now: no show is pending (a banner view reports none of its own)
    m_onScreen = true;
    return true;
}

bool AdvertAdmobBannerController::loadAndShow(SceneObject gameObject, AdvertControllerListener* listener) {
    return AdvertBaseController::loadAndShow(gameObject, listener);
}

bool AdvertAdmobBannerController::close() {
    AdvertBaseController::close();
    m_ifLoadAndShow = false;
    if (!m_BannerAd) return false;
    m_BannerAd.destroyCurrent();
    return true;
}

bool AdvertAdmobBannerController::hide() {
    AdvertBaseController::hide();
    m_ifLoadAndShow = false;
    if (!m_BannerAd) return false;
    m_BannerAd->hide();
    return true;
}

void AdvertAdmobBannerController::HandleOnAdLoaded() {
    baseOnLoaded();
}

void AdvertAdmobBannerController::HandleOnAdFailedToLoad(const tavo::platform::AdmobAdError& args) {
    const std::string e = "errcode " + args.message;
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Banner onAdFailed message " + e);
    if (m_onScreen && m_state == STATE_LOADED) {
        // A refresh of the banner on screen found nothing: the network keeps the ad it shows, so the unit
        // stays loaded and on screen; the failure is still reported.
        m_lastError = e;
        report("onAdFailed", e);
        return;
    }
    baseOnError(e);
}

void AdvertAdmobBannerController::HandleOnAdOpened() {
    baseOnShowed();
}

void AdvertAdmobBannerController::HandleOnAdClosed(const tavo::platform::AdmobEventArgs& args) {
    baseOnFinish(args.toString());
}

void AdvertAdmobBannerController::HandleOnAdLeavingApplication() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Banner HandleOnAdLeavingApplication message");
    baseOnClicked();
}

bool AdvertAdmobBannerController::networkHasAd() const {
    return m_BannerAd && m_BannerAd->isLoaded();
}

}  // namespace tavo
