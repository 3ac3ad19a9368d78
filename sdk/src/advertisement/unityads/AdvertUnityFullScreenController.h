#pragma once
// What the Unity Ads interstitial and rewarded-video units share. Unity Ads makes full-screen placements
// ready by itself once initialised, so `load` asks nothing of the network: it marks the unit loaded and
// remembers the scene object and listener; whether the unit can be shown is the base's gate together with
// the network's is-ready.
//
// The network announces readiness only when a placement becomes ready (after initialisation, after a
// show). A unit whose cache time ran out while the network kept its ad ready, or whose load time lies in the
// future after the wall clock stepped back, would never hear that again: so `load` (which the base's
// cache gate calls on expiry) counts the unit as freshly loaded (`baseOnLoaded`, "onAdReady") when the
// network answers is-ready for its placement id right then. The next question finds it usable.
//
// The controller listens to the network for the rest of its life: ready events count for every
// controller of their placement id (each can show the ready ad); started and finished events only for the
// controller that last asked the network to show that placement id (one impression, one report: a
// controller superseded by a newer configuration, or a twin placement of the same id, does not hear
// another's show), or for every controller of the id when none did; errors (which carry no id) reach
// every Unity full-screen controller. A rewarding unit grants the reward for a show watched to the end,
// then finishes.

#include "tavo/AdvertBaseController.h"
#include "tavo/adnetworks/UnityAdsClient.h"

namespace tavo {

class AdvertUnityFullScreenController : public AdvertBaseController, public platform::UnityAdsListener {
  public:
    ~AdvertUnityFullScreenController() override;

    bool load(platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool networkHasAd() const override;
    bool networkPrepares() const override { return true; }

    void onUnityAdsReady(const std::string& placementId) override;
    void onUnityAdsError(const std::string& message) override;
    void onUnityAdsStart(const std::string& placementId) override;
    void onUnityAdsFinish(const std::string& placementId, platform::UnityAdsShowResult result) override;

  protected:
    AdvertUnityFullScreenController(platform::JsonObject cfgObj, platform::OptString appName,
                                    platform::OptString appDesc, bool ifDebug, int32_t type, const char* name,
                                    bool rewards);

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
