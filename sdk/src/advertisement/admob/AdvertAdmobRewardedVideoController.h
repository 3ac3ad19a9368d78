#pragma once
// AdMob rewarded-video unit. Each load creates a new rewarded-ad object; the previous one is not destroyed
// and keeps its handlers, so a reward or close of an ad still on screen (a show limit of 1 reloads as soon
// as the ad opens) reaches the game. At most AdmobAdSlot::MAX_KEPT replaced objects are kept; past that the
// oldest is ended. The reward is passed on in its text form ("Reward type=Reward amount=1"; the game hears
// only that there was one). The reward and the close are passed on in the order the network raises them. In
// debug mode the network's public test unit is loaded.

#include <memory>

#include "advertisement/admob/AdmobAdSlot.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/adnetworks/AdmobClient.h"

namespace tavo {

class AdvertAdmobRewardedVideoController : public AdvertBaseController {
  public:
    static constexpr const char* TAG = "AdmobRewaredController";
    static constexpr const char* TESTID = "ca-app-pub-3940256099942544/1033173712";

    AdvertAdmobRewardedVideoController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                       tavo::platform::OptString appDesc, bool ifDebug);
    ~AdvertAdmobRewardedVideoController() override;

    bool load(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool loadAndShow(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool close() override;
    bool networkHasAd() const override;

    void HandleRewardedAdLoaded();
    void HandleRewardedAdFailedToLoad(const tavo::platform::AdmobAdError& args);
    void HandleRewardedAdOpening();
    void HandleRewardedAdFailedToShow(const tavo::platform::AdmobAdError& args);
    void HandleUserEarnedReward(const tavo::platform::AdmobReward& args);
    void HandleRewardedAdClosed(const tavo::platform::AdmobEventArgs& args);

    const tavo::platform::AdmobRewardedAd* rewardedAd() const { return m_RewardedAd.get(); }

  private:
    AdmobAdSlot<tavo::platform::AdmobRewardedAd> m_RewardedAd;
};

}  // namespace tavo
