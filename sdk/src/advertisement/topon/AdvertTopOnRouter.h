#pragma once
// Routes the events of TopOn's shared format clients to the controllers they concern.
//
// The TopOn client holds one listener per ad format for the whole process, and setting a listener replaces
// the previous one. Were each controller its format's listener, the one created last would hear every
// event of its format: a second TopOn interstitial placement would leave the first one loading forever,
// and take load results of a unit that is not its own for its own. Instead the router is the one listener
// of each format and hands each event to every live controller of that format whose placement id (`ID`)
// equals the event's; an event no controller claims is logged and dropped. Two controllers with the same
// placement id both receive its events, as two placements sharing a unit would expect.
//
// Controllers attach in their constructor (which also makes the router the client's listener again, so a
// newly installed network is covered) and detach in their destructor. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tavo/adnetworks/TopOnClient.h"

namespace tavo {

class AdvertTopOnBannerController;
class AdvertTopOnInterstitialController;
class AdvertTopOnRewardedVideoController;

class AdvertTopOnRouter : public tavo::platform::TopOnBannerListener,
                          public tavo::platform::TopOnInterstitialListener,
                          public tavo::platform::TopOnRewardedListener {
  public:
    static constexpr const char* TAG = "TopOnRouter adver";

    // The process-wide router, created on first use.
    static AdvertTopOnRouter& instance();

    void attach(AdvertTopOnBannerController* controller);
    void attach(AdvertTopOnInterstitialController* controller);
    void attach(AdvertTopOnRewardedVideoController* controller);
    void detach(const void* controller);

    // The controller asks the network to load (or to show) its placement id: the result (or the show's
    // events) are its own.
    void requested(AdvertTopOnBannerController* controller);
    void requested(AdvertTopOnInterstitialController* controller);
    void requested(AdvertTopOnRewardedVideoController* controller);
    void showing(AdvertTopOnBannerController* controller);
    void showing(AdvertTopOnInterstitialController* controller);
    void showing(AdvertTopOnRewardedVideoController* controller);

    void onBannerLoaded(const std::string& unit) override;
    void onBannerLoadFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onBannerImpression(const std::string& unit) override;
    void onBannerClicked(const std::string& unit) override;
    void onBannerAutoRefreshed(const std::string& unit) override;
    void onBannerAutoRefreshFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onBannerClosed(const std::string& unit) override;
    void onBannerCloseButtonTapped(const std::string& unit) override;
    void onBannerRevenue(const std::string& unit, const tavo::platform::AdImpressionValue& value) override;

    void onInterstitialLoaded(const std::string& unit) override;
    void onInterstitialLoadFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onInterstitialShown(const std::string& unit) override;
    void onInterstitialShowFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onInterstitialClosed(const std::string& unit) override;
    void onInterstitialClicked(const std::string& unit) override;
    void onInterstitialVideoStarted(const std::string& unit) override;
    void onInterstitialVideoEnded(const std::string& unit) override;
    void onInterstitialVideoFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onInterstitialRevenue(const std::string& unit,
                               const tavo::platform::AdImpressionValue& value) override;

    void onRewardedLoaded(const std::string& unit) override;
    void onRewardedLoadFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onRewardedPlayStarted(const std::string& unit) override;
    void onRewardedPlayEnded(const std::string& unit) override;
    void onRewardedPlayFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onRewardedClosed(const std::string& unit, bool rewarded) override;
    void onRewardedClicked(const std::string& unit) override;
    void onRewardedReward(const std::string& unit) override;
    void onRewardedRevenue(const std::string& unit, const tavo::platform::AdImpressionValue& value) override;

  private:
    friend struct SdkStateReset;
    // The process-wide router, defined with the sources. Never destroyed; `resetState` deletes the router,
    // after the ad manager: its controllers detach from the router as they go.
    struct State;
    static State& s_state;
    static void resetState();

    // The controllers of one format and who asked for what.
    template <class Controller>
    struct Routes {
        std::vector<Controller*> list;
        std::map<std::string, std::vector<Controller*>, std::less<>> requesters;  // by placement id
        std::map<std::string, Controller*, std::less<>> shower;                   // by placement id
        void forget(const void* controller);
    };
    enum class Kind { LoadResult, ShowEvent };

    template <class Controller, class Call>
    void dispatch(Routes<Controller>& routes, Kind kind, const char* format, const std::string& unit,
                  Call call);

    Routes<AdvertTopOnBannerController> m_banners;
    Routes<AdvertTopOnInterstitialController> m_interstitials;
    Routes<AdvertTopOnRewardedVideoController> m_rewarded;
};

}  // namespace tavo
