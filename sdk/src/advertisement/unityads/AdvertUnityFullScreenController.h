#pragma once
// What the Unity Ads interstitial and rewarded-video units share. Unity Ads makes full-screen placements
// ready by itself once initialised, so `load` asks nothing of the network: it marks the unit loaded and
// remembers the scene object and listener; whether the unit can be shown is the base's gate together with
// the network's is-ready.
//
// The network announces readiness when a placement becomes ready (after initialisation, after a show, after
// a load). A unit whose ad is past its cache time or the network's lifetime (or whose load time lies in the
// future after the wall clock stepped back) is not usable even while the network still answers is-ready:
// `load` (which the base's cache gate calls on expiry) then asks the network to load the placement afresh,
// reports the request, and the unit is loading until the network's next ready event for it.
//
// The controller listens to the network for the rest of its life: ready events count for every
// controller of their placement id (each can show the ready ad); started and finished events only for the
// controller that last asked the network to show that placement id (one impression, one report: a
// controller superseded by a newer configuration, or a twin placement of the same id, does not hear
// another's show), or for every controller of the id when none did; errors (which carry no id) reach
// every Unity full-screen controller, but only as errors: a show fails only by its own finished event with
// Failed, so an error that arrives while a show is starting does not make the placement show another unit.
// A rewarding unit grants the reward for a show watched to the end, then finishes.

#include "tavo/AdvertBaseController.h"
#include "tavo/adnetworks/UnityAdsClient.h"

namespace tavo {

class AdvertUnityFullScreenController : public AdvertBaseController, public tavo::platform::UnityAdsListener {
  public:
    ~AdvertUnityFullScreenController() override;

    bool load(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool networkHasAd() const override;
    bool networkPrepares() const override { return true; }

    void onUnityAdsReady(const std::string& placementId) override;
    void onUnityAdsError(const std::string& message) override;
    void onUnityAdsFailedToLoad(const std::string& placementId, tavo::platform::UnityAdsLoadError error,
                                const std::string& message) override;
    void onUnityAdsStart(const std::string& placementId) override;
    void onUnityAdsRevenue(const std::string& placementId,
                           const tavo::platform::AdImpressionValue& value) override;
    void onUnityAdsFinish(const std::string& placementId, tavo::platform::UnityAdsShowResult result) override;

  protected:
    AdvertUnityFullScreenController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                    tavo::platform::OptString appDesc, bool ifDebug, int32_t type,
                                    const char* name, bool rewards);

  private:
    friend struct SdkStateReset;
    // The class's process-wide state (who last asked to show each placement id), defined with the
    // sources. Never destroyed; `resetState` puts it back to its start as a whole, after the ad manager's
    // reset has deleted the controllers.
    struct State;
    static State& s_state;
    static void resetState();

    bool mine(const std::string& placementId) const;
    // Started and finished of `placementId` are this controller's.
    bool showedIt(const std::string& placementId) const;
    bool m_rewards;
};

}  // namespace tavo
