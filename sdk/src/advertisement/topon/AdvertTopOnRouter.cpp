#include "advertisement/topon/AdvertTopOnRouter.h"

#include <algorithm>

#include "tavo/platform/Services.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "advertisement/topon/AdvertTopOnBannerController.h"
#include "advertisement/topon/AdvertTopOnInterstitialController.h"
#include "advertisement/topon/AdvertTopOnRewardedVideoController.h"
#include "tavo/TAVOUtil.h"

namespace tavo {

using platform::textOf;
using platform::TopOnError;

std::unique_ptr<AdvertTopOnRouter> AdvertTopOnRouter::s_instance;

AdvertTopOnRouter& AdvertTopOnRouter::instance() {
    if (!s_instance) s_instance = std::make_unique<AdvertTopOnRouter>();
    return *s_instance;
}

namespace {

template <class Controller>
void add(std::vector<Controller*>& list, Controller* controller) {
    if (std::find(list.begin(), list.end(), controller) == list.end()) list.push_back(controller);
}

template <class Controller>
void remove(std::vector<Controller*>& list, const void* controller) {
    std::erase_if(list,
                  [controller](const Controller* c) { return static_cast<const void*>(c) == controller; });
}

}  // namespace

void AdvertTopOnRouter::attach(AdvertTopOnBannerController* controller) {
    add(m_banners, controller);
    platform::ads().topOn().banner().setListener(this);
}

void AdvertTopOnRouter::attach(AdvertTopOnInterstitialController* controller) {
    add(m_interstitials, controller);
    platform::ads().topOn().interstitial().setListener(this);
}

void AdvertTopOnRouter::attach(AdvertTopOnRewardedVideoController* controller) {
    add(m_rewarded, controller);
    platform::ads().topOn().rewarded().setListener(this);
}

void AdvertTopOnRouter::detach(const void* controller) {
    remove(m_banners, controller);
    remove(m_interstitials, controller);
    remove(m_rewarded, controller);
}

template <class Controller, class Call>
void AdvertTopOnRouter::dispatch(const std::vector<Controller*>& list, const char* format,
                                 const std::string& unit, Call call) {
    // A snapshot: a handler may attach or detach controllers (a configuration applied from a game
    // callback). Each is checked again before it is called.
    const std::vector<Controller*> snapshot = list;
    bool claimed = false;
    for (Controller* controller : snapshot) {
        if (std::find(list.begin(), list.end(), controller) == list.end()) continue;
        if (textOf(controller->ID()) != unit) continue;
        claimed = true;
        call(*controller);
    }
    if (!claimed)
        TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAG,
                          std::string("TopOn ") + format + " event for placement id " + unit +
                              " that no controller has, dropped");
}

// clang-format off
void AdvertTopOnRouter::onBannerLoaded(const std::string& u) { dispatch(m_banners, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerLoaded(u); }); }
void AdvertTopOnRouter::onBannerLoadFailed(const std::string& u, const TopOnError& e) { dispatch(m_banners, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerLoadFailed(u, e); }); }
void AdvertTopOnRouter::onBannerImpression(const std::string& u) { dispatch(m_banners, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerImpression(u); }); }
void AdvertTopOnRouter::onBannerClicked(const std::string& u) { dispatch(m_banners, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerClicked(u); }); }
void AdvertTopOnRouter::onBannerAutoRefreshed(const std::string& u) { dispatch(m_banners, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerAutoRefreshed(u); }); }
void AdvertTopOnRouter::onBannerAutoRefreshFailed(const std::string& u, const TopOnError& e) { dispatch(m_banners, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerAutoRefreshFailed(u, e); }); }
void AdvertTopOnRouter::onBannerClosed(const std::string& u) { dispatch(m_banners, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerClosed(u); }); }
void AdvertTopOnRouter::onBannerCloseButtonTapped(const std::string& u) { dispatch(m_banners, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerCloseButtonTapped(u); }); }

void AdvertTopOnRouter::onInterstitialLoaded(const std::string& u) { dispatch(m_interstitials, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialLoaded(u); }); }
void AdvertTopOnRouter::onInterstitialLoadFailed(const std::string& u, const TopOnError& e) { dispatch(m_interstitials, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialLoadFailed(u, e); }); }
void AdvertTopOnRouter::onInterstitialShown(const std::string& u) { dispatch(m_interstitials, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialShown(u); }); }
void AdvertTopOnRouter::onInterstitialShowFailed(const std::string& u, const TopOnError& e) { dispatch(m_interstitials, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialShowFailed(u, e); }); }
void AdvertTopOnRouter::onInterstitialClosed(const std::string& u) { dispatch(m_interstitials, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialClosed(u); }); }
void AdvertTopOnRouter::onInterstitialClicked(const std::string& u) { dispatch(m_interstitials, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialClicked(u); }); }
void AdvertTopOnRouter::onInterstitialVideoStarted(const std::string& u) { dispatch(m_interstitials, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialVideoStarted(u); }); }
void AdvertTopOnRouter::onInterstitialVideoEnded(const std::string& u) { dispatch(m_interstitials, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialVideoEnded(u); }); }
void AdvertTopOnRouter::onInterstitialVideoFailed(const std::string& u, const TopOnError& e) { dispatch(m_interstitials, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialVideoFailed(u, e); }); }

void AdvertTopOnRouter::onRewardedLoaded(const std::string& u) { dispatch(m_rewarded, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedLoaded(u); }); }
void AdvertTopOnRouter::onRewardedLoadFailed(const std::string& u, const TopOnError& e) { dispatch(m_rewarded, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedLoadFailed(u, e); }); }
void AdvertTopOnRouter::onRewardedPlayStarted(const std::string& u) { dispatch(m_rewarded, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedPlayStarted(u); }); }
void AdvertTopOnRouter::onRewardedPlayEnded(const std::string& u) { dispatch(m_rewarded, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedPlayEnded(u); }); }
void AdvertTopOnRouter::onRewardedPlayFailed(const std::string& u, const TopOnError& e) { dispatch(m_rewarded, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedPlayFailed(u, e); }); }
void AdvertTopOnRouter::onRewardedClosed(const std::string& u, bool r) { dispatch(m_rewarded, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedClosed(u, r); }); }
void AdvertTopOnRouter::onRewardedClicked(const std::string& u) { dispatch(m_rewarded, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedClicked(u); }); }
void AdvertTopOnRouter::onRewardedReward(const std::string& u) { dispatch(m_rewarded, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedReward(u); }); }
// clang-format on

}  // namespace tavo
