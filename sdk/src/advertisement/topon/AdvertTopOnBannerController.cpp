#include "advertisement/topon/AdvertTopOnBannerController.h"

#include "tavo/AdvertDisplay.h"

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

struct AdvertTopOnBannerController::State {
    std::function<int()> m_screenWidth;  // the engine's source of the screen width; none: the default
};

// Never destroyed: nothing of the SDK runs at process exit, when the services it would use may be gone.
AdvertTopOnBannerController::State& AdvertTopOnBannerController::s_state =
    *new AdvertTopOnBannerController::State();

void AdvertTopOnBannerController::resetState() {
    s_state = State{};
}

void setAdScreenWidthSource(std::function<int()> source) {
    AdvertTopOnBannerController::setScreenWidthSource(std::move(source));
}

void AdvertTopOnBannerController::setScreenWidthSource(std::function<int()> source) {
    s_state.m_screenWidth = std::move(source);
}

int AdvertTopOnBannerController::screenWidthPixels() {
    const int width = s_state.m_screenWidth ? s_state.m_screenWidth() : DEFAULT_SCREEN_WIDTH_PIXELS;
    return width > 0 ? width : DEFAULT_SCREEN_WIDTH_PIXELS;
}

AdvertTopOnBannerController::AdvertTopOnBannerController(tavo::platform::JsonObject cfgObj, OptString appName,
                                                         OptString appDesc, bool ifDebug)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug) {
    m_type = AdvertManager::ADTYPE_BANNER;
    setIdentity(TAG, AdvertManager::ADSOURCE_TOPON);
    AdvertTopOnRouter::instance().attach(this);
}

AdvertTopOnBannerController::~AdvertTopOnBannerController() {
    AdvertTopOnRouter::instance().detach(this);
}

bool AdvertTopOnBannerController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    AdvertBaseController::load(gameObject, listener);
    if (m_state == STATE_LOADING) return true;
    m_state = STATE_LOADING;
    tavo::platform::TopOnExtras extras;
    extras.emplace(std::string(tavo::platform::TOPON_BANNER_SIZE_EXTRA),
                   tavo::platform::TopOnSize{screenWidthPixels(), BANNER_HEIGHT_PIXELS, true});
    AdvertTopOnRouter::instance().requested(this);
    tavo::platform::ads().topOn().banner().load(ID(), extras);
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "TAVOTopOnBannerController load with " + std::string(textOf(ID())));
    baseOnRequest();
    return true;
}

bool AdvertTopOnBannerController::Loaded() {
    return AdvertBaseController::Loaded() && tavo::platform::ads().topOn().banner().isReady(ID());
}

bool AdvertTopOnBannerController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) {
        m_showOnLoad = true;
        load(gameObject, listener);  // nothing to show: load one, which shows itself once loaded
        return false;
    }
    m_showOnLoad = false;
    tavo::platform::TopOnBannerClient& banner = tavo::platform::ads().topOn().banner();
    AdvertTopOnRouter::instance().showing(this);
    m_onScreen = true;
    if (m_ifHided) {
        banner.showAgain(ID());
        m_ifHided = false;
        return false;
    }
    const tavo::platform::JsonObject position = m_cfgObj.get(CFG_TAG_BANNERPOSITION);
    const bool top = position.isString() && position.asString() == CFG_TAG_BP_TOPCENTER;
    banner.show(ID(),
                top ? tavo::platform::TopOnBannerPosition::Top : tavo::platform::TopOnBannerPosition::Bottom);
    return true;
}

bool AdvertTopOnBannerController::loadAndShow(SceneObject gameObject, AdvertControllerListener* listener) {
    return AdvertBaseController::loadAndShow(gameObject, listener);
}

bool AdvertTopOnBannerController::close() {
    AdvertBaseController::close();
    m_showOnLoad = false;
    tavo::platform::ads().topOn().banner().remove(ID());
    return true;
}

bool AdvertTopOnBannerController::hide() {
    AdvertBaseController::hide();
    m_showOnLoad = false;
    m_ifHided = true;
    tavo::platform::ads().topOn().banner().hide(ID());
    return true;
}

void AdvertTopOnBannerController::onBannerLoaded(const std::string& /*unit*/) {
    // A TopOn banner shows itself once loaded: when a show is pending for it, or when its placement chose
    // it; never beside another banner of its placement.
    const bool requested = m_showOnLoad || m_ifLoadAndShow;
    m_showOnLoad = false;
    baseOnLoaded();
    const bool may = m_listener != nullptr ? m_listener->mayShowOnLoad(this, requested) : true;
    if (may) show(m_gameObject, m_listener);
}

void AdvertTopOnBannerController::onBannerLoadFailed(const std::string& /*unit*/,
                                                     const tavo::platform::TopOnError& error) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Banner onAdFailed message " + error.message);
    baseOnError(error.message);
}

void AdvertTopOnBannerController::onBannerImpression(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Developer callback onAdImpress :" + unit);
}

void AdvertTopOnBannerController::onBannerClicked(const std::string& /*unit*/) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Banner HandleOnAdLeavingApplication message");
    baseOnClicked();
}

void AdvertTopOnBannerController::onBannerAutoRefreshed(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Developer callback onAdAutoRefresh :" + unit);
}

void AdvertTopOnBannerController::onBannerAutoRefreshFailed(const std::string& unit,
                                                            const tavo::platform::TopOnError& error) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Developer callback onAdAutoRefreshFail : " + unit +
                                         "--code:" + error.code + "--msg:" + error.message);
}

void AdvertTopOnBannerController::onBannerClosed(const std::string& /*unit*/) {
    baseOnFinish(std::string("onAdClose"));
}

void AdvertTopOnBannerController::onBannerCloseButtonTapped(const std::string& /*unit*/) {
    baseOnFinish(std::string("onAdCloseButtonTapped"));
}

bool AdvertTopOnBannerController::networkHasAd() const {
    tavo::platform::AdNetworks* ads = tavo::platform::services().ads;
    return ads != nullptr && ads->topOn().banner().isReady(ID());
}

}  // namespace tavo
