#include "advertisement/topon/AdvertTopOnRouter.h"

#include <algorithm>

#include "advertisement/topon/AdvertTopOnBannerController.h"
#include "advertisement/topon/AdvertTopOnInterstitialController.h"
#include "advertisement/topon/AdvertTopOnRewardedVideoController.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::textOf;
using tavo::platform::TopOnError;

struct AdvertTopOnRouter::State {
    std::unique_ptr<AdvertTopOnRouter> m_instance;  // created on first use
};

// Never destroyed: nothing of the SDK runs at process exit, when the services it would use may be gone.
AdvertTopOnRouter::State& AdvertTopOnRouter::s_state = *new AdvertTopOnRouter::State();

void AdvertTopOnRouter::resetState() {
    s_state = State{};
}

AdvertTopOnRouter& AdvertTopOnRouter::instance() {
    if (!s_state.m_instance) s_state.m_instance = std::make_unique<AdvertTopOnRouter>();
    return *s_state.m_instance;
}

namespace {

template <class Controller>
void add(std::vector<Controller*>& list, Controller* controller) {
    if (std::find(list.begin(), list.end(), controller) == list.end()) list.push_back(controller);
}

template <class Controller>
bool attached(const std::vector<Controller*>& list, const Controller* controller) {
    return std::find(list.begin(), list.end(), controller) != list.end();
}

}  // namespace

template <class Controller>
void AdvertTopOnRouter::Routes<Controller>::forget(const void* controller) {
    auto same = [controller](const Controller* c) { return static_cast<const void*>(c) == controller; };
    std::erase_if(list, same);
    for (auto& [unit, who] : requesters) std::erase_if(who, same);
    std::erase_if(shower, [&](const auto& entry) { return same(entry.second); });
}

void AdvertTopOnRouter::attach(AdvertTopOnBannerController* controller) {
    add(m_banners.list, controller);
    tavo::platform::ads().topOn().banner().setListener(this);
}

void AdvertTopOnRouter::attach(AdvertTopOnInterstitialController* controller) {
    add(m_interstitials.list, controller);
    tavo::platform::ads().topOn().interstitial().setListener(this);
}

void AdvertTopOnRouter::attach(AdvertTopOnRewardedVideoController* controller) {
    add(m_rewarded.list, controller);
    tavo::platform::ads().topOn().rewarded().setListener(this);
}

void AdvertTopOnRouter::detach(const void* controller) {
    m_banners.forget(controller);
    m_interstitials.forget(controller);
    m_rewarded.forget(controller);
}

namespace {

template <class Routes, class Controller>
void addRequester(Routes& routes, Controller* controller) {
    add(routes.requesters[std::string(textOf(controller->ID()))], controller);
}

template <class Routes, class Controller>
void setShower(Routes& routes, Controller* controller) {
    routes.shower[std::string(textOf(controller->ID()))] = controller;
}

}  // namespace

void AdvertTopOnRouter::requested(AdvertTopOnBannerController* c) {
    addRequester(m_banners, c);
}
void AdvertTopOnRouter::requested(AdvertTopOnInterstitialController* c) {
    addRequester(m_interstitials, c);
}
void AdvertTopOnRouter::requested(AdvertTopOnRewardedVideoController* c) {
    addRequester(m_rewarded, c);
}
void AdvertTopOnRouter::showing(AdvertTopOnBannerController* c) {
    setShower(m_banners, c);
}
void AdvertTopOnRouter::showing(AdvertTopOnInterstitialController* c) {
    setShower(m_interstitials, c);
}
void AdvertTopOnRouter::showing(AdvertTopOnRewardedVideoController* c) {
    setShower(m_rewarded, c);
}

template <class Controller, class Call>
void AdvertTopOnRouter::dispatch(Routes<Controller>& routes, Kind kind, const char* format,
                                 const std::string& unit, Call call) {
    // Who this event is for, taken before any handler runs: a handler may attach or detach controllers
    // (a configuration applied from a game callback) or ask again. Each is checked again before it is called.
    std::vector<Controller*> targets;
    if (kind == Kind::LoadResult) {
        if (auto it = routes.requesters.find(unit); it != routes.requesters.end()) {
            targets = std::move(it->second);
            routes.requesters.erase(it);
        }
    } else if (auto it = routes.shower.find(unit); it != routes.shower.end()) {
        targets.push_back(it->second);
    }
    if (targets.empty())
        for (Controller* controller : routes.list)
            if (textOf(controller->ID()) == unit) targets.push_back(controller);
    bool claimed = false;
    for (Controller* controller : targets) {
        if (!attached(routes.list, controller) || textOf(controller->ID()) != unit) continue;
        claimed = true;
        call(*controller);
    }
    if (!claimed)
        TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAG,
                          std::string("TopOn ") + format + " event for placement id " + unit +
                              " that no controller has, dropped");
}

// clang-format off
void AdvertTopOnRouter::onBannerLoaded(const std::string& u) { dispatch(m_banners, Kind::LoadResult, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerLoaded(u); }); }
void AdvertTopOnRouter::onBannerLoadFailed(const std::string& u, const TopOnError& e) { dispatch(m_banners, Kind::LoadResult, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerLoadFailed(u, e); }); }
void AdvertTopOnRouter::onBannerImpression(const std::string& u) { dispatch(m_banners, Kind::ShowEvent, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerImpression(u); }); }
void AdvertTopOnRouter::onBannerClicked(const std::string& u) { dispatch(m_banners, Kind::ShowEvent, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerClicked(u); }); }
void AdvertTopOnRouter::onBannerAutoRefreshed(const std::string& u) { dispatch(m_banners, Kind::ShowEvent, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerAutoRefreshed(u); }); }
void AdvertTopOnRouter::onBannerAutoRefreshFailed(const std::string& u, const TopOnError& e) { dispatch(m_banners, Kind::ShowEvent, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerAutoRefreshFailed(u, e); }); }
void AdvertTopOnRouter::onBannerClosed(const std::string& u) { dispatch(m_banners, Kind::ShowEvent, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerClosed(u); }); }
void AdvertTopOnRouter::onBannerCloseButtonTapped(const std::string& u) { dispatch(m_banners, Kind::ShowEvent, "banner", u, [&](AdvertTopOnBannerController& c) { c.onBannerCloseButtonTapped(u); }); }

void AdvertTopOnRouter::onInterstitialLoaded(const std::string& u) { dispatch(m_interstitials, Kind::LoadResult, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialLoaded(u); }); }
void AdvertTopOnRouter::onInterstitialLoadFailed(const std::string& u, const TopOnError& e) { dispatch(m_interstitials, Kind::LoadResult, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialLoadFailed(u, e); }); }
void AdvertTopOnRouter::onInterstitialShown(const std::string& u) { dispatch(m_interstitials, Kind::ShowEvent, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialShown(u); }); }
void AdvertTopOnRouter::onInterstitialShowFailed(const std::string& u, const TopOnError& e) { dispatch(m_interstitials, Kind::ShowEvent, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialShowFailed(u, e); }); }
void AdvertTopOnRouter::onInterstitialClosed(const std::string& u) { dispatch(m_interstitials, Kind::ShowEvent, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialClosed(u); }); }
void AdvertTopOnRouter::onInterstitialClicked(const std::string& u) { dispatch(m_interstitials, Kind::ShowEvent, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialClicked(u); }); }
void AdvertTopOnRouter::onInterstitialVideoStarted(const std::string& u) { dispatch(m_interstitials, Kind::ShowEvent, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialVideoStarted(u); }); }
void AdvertTopOnRouter::onInterstitialVideoEnded(const std::string& u) { dispatch(m_interstitials, Kind::ShowEvent, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialVideoEnded(u); }); }
void AdvertTopOnRouter::onInterstitialVideoFailed(const std::string& u, const TopOnError& e) { dispatch(m_interstitials, Kind::ShowEvent, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.onInterstitialVideoFailed(u, e); }); }

void AdvertTopOnRouter::onRewardedLoaded(const std::string& u) { dispatch(m_rewarded, Kind::LoadResult, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedLoaded(u); }); }
void AdvertTopOnRouter::onRewardedLoadFailed(const std::string& u, const TopOnError& e) { dispatch(m_rewarded, Kind::LoadResult, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedLoadFailed(u, e); }); }
void AdvertTopOnRouter::onRewardedPlayStarted(const std::string& u) { dispatch(m_rewarded, Kind::ShowEvent, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedPlayStarted(u); }); }
void AdvertTopOnRouter::onRewardedPlayEnded(const std::string& u) { dispatch(m_rewarded, Kind::ShowEvent, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedPlayEnded(u); }); }
void AdvertTopOnRouter::onRewardedPlayFailed(const std::string& u, const TopOnError& e) { dispatch(m_rewarded, Kind::ShowEvent, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedPlayFailed(u, e); }); }
void AdvertTopOnRouter::onRewardedClosed(const std::string& u, bool r) { dispatch(m_rewarded, Kind::ShowEvent, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedClosed(u, r); }); }
void AdvertTopOnRouter::onRewardedClicked(const std::string& u) { dispatch(m_rewarded, Kind::ShowEvent, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedClicked(u); }); }
void AdvertTopOnRouter::onRewardedReward(const std::string& u) { dispatch(m_rewarded, Kind::ShowEvent, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.onRewardedReward(u); }); }
void AdvertTopOnRouter::onBannerRevenue(const std::string& u, const tavo::platform::AdImpressionValue& v) { dispatch(m_banners, Kind::ShowEvent, "banner", u, [&](AdvertTopOnBannerController& c) { c.baseOnPaid(v.valueMicros(), v.currency); }); }
void AdvertTopOnRouter::onInterstitialRevenue(const std::string& u, const tavo::platform::AdImpressionValue& v) { dispatch(m_interstitials, Kind::ShowEvent, "interstitial", u, [&](AdvertTopOnInterstitialController& c) { c.baseOnPaid(v.valueMicros(), v.currency); }); }
void AdvertTopOnRouter::onRewardedRevenue(const std::string& u, const tavo::platform::AdImpressionValue& v) { dispatch(m_rewarded, Kind::ShowEvent, "rewarded", u, [&](AdvertTopOnRewardedVideoController& c) { c.baseOnPaid(v.valueMicros(), v.currency); }); }
// clang-format on

}  // namespace tavo
