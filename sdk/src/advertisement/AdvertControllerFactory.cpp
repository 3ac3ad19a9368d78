// The controller factory: the one place where network names and ad types meet the nine controller classes.
//
//   source    Banner (2)        Interstitial (3), FullVideo (6)   RewardVideo (5)
//   "TopOn"   TopOn banner      TopOn interstitial               TopOn rewarded video
//   "Admob"   AdMob banner      AdMob interstitial               AdMob rewarded video
//   "Unity"   Unity Ads banner  Unity Ads interstitial           Unity Ads rewarded video
//
// A full-video placement holds interstitial controllers, which report as interstitials; a splash
// placement gets none. Every refusal is one error line under the placement's tag; the list stays as it was.

#include <memory>

#include "advertisement/admob/AdvertAdmobBannerController.h"
#include "advertisement/admob/AdvertAdmobInterstitialController.h"
#include "advertisement/admob/AdvertAdmobRewardedVideoController.h"
#include "advertisement/topon/AdvertTopOnBannerController.h"
#include "advertisement/topon/AdvertTopOnInterstitialController.h"
#include "advertisement/topon/AdvertTopOnRewardedVideoController.h"
#include "advertisement/unityads/AdvertUnityBannerController.h"
#include "advertisement/unityads/AdvertUnityInterstitialController.h"
#include "advertisement/unityads/AdvertUnityRewardedVideoController.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::JsonObject;
using tavo::platform::OptString;

namespace {

void error(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, AdvertPlacement::TAG, msg);
}

enum class Slot { Banner, FullScreen, Rewarded, None };

Slot slotOf(int32_t type) {
    switch (type) {
        case AdvertManager::ADTYPE_BANNER:
            return Slot::Banner;
        case AdvertManager::ADTYPE_INTERSTITIAL:
        case AdvertManager::ADTYPE_FULLVIDEO:
            return Slot::FullScreen;
        case AdvertManager::ADTYPE_REWARDVIDEO:
            return Slot::Rewarded;
        default:
            return Slot::None;
    }
}

template <class Banner, class FullScreen, class Rewarded>
std::unique_ptr<AdvertBaseController> make(Slot slot, const JsonObject& cfg, const OptString& name,
                                           const OptString& desc, bool debug) {
    switch (slot) {
        case Slot::Banner:
            return std::make_unique<Banner>(cfg, name, desc, debug);
        case Slot::FullScreen:
            return std::make_unique<FullScreen>(cfg, name, desc, debug);
        case Slot::Rewarded:
            return std::make_unique<Rewarded>(cfg, name, desc, debug);
        case Slot::None:
            break;
    }
    return nullptr;
}

}  // namespace

void AdvertPlacement::addAdvertController(const JsonObject& cfgObj, const OptString& source) {
    AdvertManager* manager = AdvertManager::Instance();
    if (manager == nullptr) return;
    if (TAVOUtil::isNullorEmptyString(source)) {
        error("addAdvertController param invalid");
        return;
    }
    if (!manager->getAppId(source)) {
        error("addAdvertController not init");
        return;
    }
    const bool known = *source == AdvertManager::ADSOURCE_TOPON || *source == AdvertManager::ADSOURCE_ADMOB ||
                       *source == AdvertManager::ADSOURCE_UNITY;
    if (!known) {
        error("addAdvertController unknow source " + *source);
        return;
    }
    const Slot slot = slotOf(m_type);
    if (slot == Slot::None) {
        error("addAdvertController " + *source + " unknow type " + std::to_string(m_type));
        return;
    }
    // Direct callers get the same checks the configuration reader makes.
    if (!cfgObj.isObject() || !advertConfigInt(cfgObj, AdvertBaseController::CFG_TAG_ADLOADSECOND) ||
        !advertConfigInt(cfgObj, AdvertBaseController::CFG_TAG_ADSHOWTIMES)) {
        error("addAdvertController " + *source + " ad needs integer loadSecond and showTimes");
        return;
    }
    if (tavo::platform::services().ads == nullptr) {
        error("addAdvertController " + *source + " no ad networks installed");
        return;
    }

    const OptString& name = manager->AppName();
    const OptString& desc = manager->AppDesc();
    std::unique_ptr<AdvertBaseController> controller;
    if (*source == AdvertManager::ADSOURCE_TOPON)
        controller = make<AdvertTopOnBannerController, AdvertTopOnInterstitialController,
                          AdvertTopOnRewardedVideoController>(slot, cfgObj, name, desc, m_ifDebug);
    else if (*source == AdvertManager::ADSOURCE_ADMOB)
        controller = make<AdvertAdmobBannerController, AdvertAdmobInterstitialController,
                          AdvertAdmobRewardedVideoController>(slot, cfgObj, name, desc, m_ifDebug);
    else
        controller = make<AdvertUnityBannerController, AdvertUnityInterstitialController,
                          AdvertUnityRewardedVideoController>(slot, cfgObj, name, desc, m_ifDebug);
    m_controllerList.push_back(std::move(controller));
}

}  // namespace tavo
