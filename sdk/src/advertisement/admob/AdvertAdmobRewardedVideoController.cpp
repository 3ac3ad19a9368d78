#include "advertisement/admob/AdvertAdmobRewardedVideoController.h"

#include <utility>

#include "tavo/AdvertManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::SceneObject;
using tavo::platform::textOf;
using Slot = AdmobAdSlot<tavo::platform::AdmobRewardedAd>;

AdvertAdmobRewardedVideoController::AdvertAdmobRewardedVideoController(tavo::platform::JsonObject cfgObj,
                                                                       OptString appName, OptString appDesc,
                                                                       bool ifDebug)
    : AdvertBaseController(std::move(cfgObj), std::move(appName), std::move(appDesc), ifDebug) {
    m_type = AdvertManager::ADTYPE_REWARDVIDEO;
    setIdentity(TAG, AdvertManager::ADSOURCE_ADMOB, TESTID);
}

AdvertAdmobRewardedVideoController::~AdvertAdmobRewardedVideoController() = default;

bool AdvertAdmobRewardedVideoController::load(SceneObject gameObject, AdvertControllerListener* listener) {
    AdvertBaseController::load(gameObject, listener);
    if (m_state == STATE_LOADING) return true;
    m_state = STATE_LOADING;
    m_RewardedAd.replace(tavo::platform::ads().admob().createRewarded(ID()), Slot::Retire::Keep);
    ownLog(TAVOUtil::LOG_TYPE_DEBUG,
           "TAVOAdAdmobRewardVideoController load with " + std::string(textOf(ID())));
    tavo::platform::AdmobRewardedAd* ad = m_RewardedAd.get();
    ad->onAdLoaded = [this] {
        Slot::HandlerScope scope(m_RewardedAd);
        HandleRewardedAdLoaded();
    };
    ad->onAdFailedToLoad = [this](const tavo::platform::AdmobAdError& e) {
        Slot::HandlerScope scope(m_RewardedAd);
        HandleRewardedAdFailedToLoad(e);
    };
    ad->onAdPaid = [this](const tavo::platform::AdImpressionValue& v) {
        Slot::HandlerScope scope(m_RewardedAd);
        baseOnPaid(v.valueMicros(), v.currency);
    };
    ad->onAdOpening = [this] {
        Slot::HandlerScope scope(m_RewardedAd);
        HandleRewardedAdOpening();
    };
    ad->onAdFailedToShow = [this](const tavo::platform::AdmobAdError& e) {
        Slot::HandlerScope scope(m_RewardedAd);
        HandleRewardedAdFailedToShow(e);
    };
    ad->onUserEarnedReward = [this](const tavo::platform::AdmobReward& r) {
        Slot::HandlerScope scope(m_RewardedAd);
        HandleUserEarnedReward(r);
    };
    ad->onAdClosed = [this](const tavo::platform::AdmobEventArgs& a) {
        Slot::HandlerScope scope(m_RewardedAd);
        HandleRewardedAdClosed(a);
    };
    ad->loadAd(tavo::platform::AdmobAdRequest{});
    baseOnRequest();
    return true;
}

bool AdvertAdmobRewardedVideoController::Loaded() {
    return AdvertBaseController::Loaded() && m_RewardedAd && m_RewardedAd->isLoaded();
}

bool AdvertAdmobRewardedVideoController::show(SceneObject gameObject, AdvertControllerListener* listener) {
    if (!AdvertBaseController::show(gameObject, listener)) return false;
    m_RewardedAd->show();
    return true;
}

bool AdvertAdmobRewardedVideoController::loadAndShow(SceneObject gameObject,
                                                     AdvertControllerListener* listener) {
    return AdvertBaseController::loadAndShow(gameObject, listener);
}

bool AdvertAdmobRewardedVideoController::close() {
    AdvertBaseController::close();
    return true;
}

void AdvertAdmobRewardedVideoController::HandleRewardedAdLoaded() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "RewardVideo onInteractionAdLoad");
    baseOnLoaded();
}

void AdvertAdmobRewardedVideoController::HandleRewardedAdFailedToLoad(
    const tavo::platform::AdmobAdError& args) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "RewardVideo onError message " + args.message);
    baseOnError(args.message);
}

void AdvertAdmobRewardedVideoController::HandleRewardedAdOpening() {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Rewardvideo onAdShow");
    baseOnShowed();
}

void AdvertAdmobRewardedVideoController::HandleRewardedAdFailedToShow(
    const tavo::platform::AdmobAdError& args) {
    ownLog(TAVOUtil::LOG_TYPE_ERROR, "Rewardvideo onErrorShow message " + args.message);
    // Nothing was watched: the error path (the placement tries its next unit), then a fresh ad; a show
    // refused for now (the app in the background, another ad on screen) keeps the ad it has.
    const SceneObject gameObject = m_gameObject;
    AdvertControllerListener* listener = m_listener;
    baseOnShowFailed(args.message);
    if (args.code == tavo::platform::AdmobAdError::APP_NOT_IN_FOREGROUND) {
        m_state = STATE_LOADED;
        return;
    }
    load(gameObject, listener);
}

void AdvertAdmobRewardedVideoController::HandleUserEarnedReward(const tavo::platform::AdmobReward& args) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Rewardvideo onAdReward");
    baseOnRewarded(args.toString());
}

void AdvertAdmobRewardedVideoController::HandleRewardedAdClosed(
    const tavo::platform::AdmobEventArgs& /*args*/) {
    ownLog(TAVOUtil::LOG_TYPE_DEBUG, "Rewardvideo onAdClosed");
    baseOnFinish(std::string("AdClosed"));
}

bool AdvertAdmobRewardedVideoController::networkHasAd() const {
    return m_RewardedAd && m_RewardedAd->isLoaded();
}

}  // namespace tavo
