#include "advertisement/topon/AdvertTopOnRewardedVideoController.h"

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

AdvertTopOnRewardedVideoController::AdvertTopOnRewardedVideoController(tavo::platform::JsonObject cfgObj,
                                                                       OptString appName, OptString appDesc,
                                                                       bool ifDebug)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug) {
    m_type = AdvertManager::ADTYPE_REWARDVIDEO;
    setIdentity(TAG, AdvertManager::ADSOURCE_TOPON);
    AdvertTopOnRouter::instance().attach(this);
}

AdvertTopOnRewardedVideoController::~AdvertTopOnRewardedVideoController() {
    AdvertTopOnRouter::instance().detach(this);
}

bool AdvertTopOnRewardedVideoController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    AdvertBaseController::load(gameObject, listener);
    if (m_state == STATE_LOADING) return true;
    m_state = STATE_LOADING;
    AdvertTopOnRouter::instance().requested(this);
    tavo::platform::ads().topOn().rewarded().load(ID(), tavo::platform::TopOnExtras{});
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "TAVOTopOnRewardVideoController load with " + std::string(textOf(ID())));
    baseOnRequest();
    return true;
}

bool AdvertTopOnRewardedVideoController::Loaded() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "TAVOTopOnRewardVideoController ID " + std::string(textOf(ID())) +
                                         " isLoaded called state " + std::to_string(m_state));
    return AdvertBaseController::Loaded() && tavo::platform::ads().topOn().rewarded().isReady(ID());
}

bool AdvertTopOnRewardedVideoController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) return false;
    AdvertTopOnRouter::instance().showing(this);
    tavo::platform::ads().topOn().rewarded().show(ID());
    return true;
}

bool AdvertTopOnRewardedVideoController::loadAndShow(SceneObject gameObject,
                                                     AdvertControllerListener* listener) {
    return AdvertBaseController::loadAndShow(gameObject, listener);
}

bool AdvertTopOnRewardedVideoController::close() {
    AdvertBaseController::close();
    return true;
}

void AdvertTopOnRewardedVideoController::onRewardedLoaded(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "RewardVideo onInteractionAdLoad " + unit);
    baseOnLoaded();
}

void AdvertTopOnRewardedVideoController::onRewardedLoadFailed(const std::string& /*unit*/,
                                                              const tavo::platform::TopOnError& error) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "RewardVideo onError message " + error.message);
    baseOnError(error.message);
}

void AdvertTopOnRewardedVideoController::onRewardedPlayStarted(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Rewardvideo onAdShow " + unit);
    baseOnShowed();
}

void AdvertTopOnRewardedVideoController::onRewardedPlayEnded(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Developer onRewardedVideoAdPlayEnd------ " + unit);
}

void AdvertTopOnRewardedVideoController::onRewardedPlayFailed(const std::string& /*unit*/,
                                                              const tavo::platform::TopOnError& error) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Rewardvideo onErrorShow message " + error.message);
    // Nothing was watched: the error path (the placement tries its next unit), then a fresh ad; a show
    // refused while another full-screen ad is up keeps the ad it has.
    SceneObject gameObject = m_gameObject;
    AdvertControllerListener* listener = m_listener;
    baseOnShowFailed(error.message);
    if (error.code == tavo::platform::TOPON_ANOTHER_AD_SHOWING) {
        m_state = STATE_LOADED;
        return;
    }
    load(gameObject, listener);
}

void AdvertTopOnRewardedVideoController::onRewardedClosed(const std::string& unit, bool /*rewarded*/) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Rewardvideo onAdClosed " + unit);
    baseOnFinish(std::string("onRewardedVideoAdPlayClosed"));
}

void AdvertTopOnRewardedVideoController::onRewardedClicked(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Rewardvideo onAdClicked " + unit);
    baseOnClicked();
}

void AdvertTopOnRewardedVideoController::onRewardedReward(const std::string& unit) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Rewardvideo onAdReward " + unit);
    baseOnRewarded(std::string("onReward"));
}

bool AdvertTopOnRewardedVideoController::networkHasAd() const {
    tavo::platform::AdNetworks* ads = tavo::platform::services().ads;
    return ads != nullptr && ads->topOn().rewarded().isReady(ID());
}

}  // namespace tavo
