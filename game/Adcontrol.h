#pragma once
// `Adcontrol`, the bootstrap behaviour of the menu scene: the first one starts the SDK (TAVOManager::init)
// and preloads the game's three placements, then lives for the whole run (its object survives scene
// loads). A copy created when the menu loads again finds the first one registered and destroys its own
// scene object, so the SDK is started once per run.
//
// Its ad operations pass its own scene object and no listener; their answers are not used:
//   RequestInterstitial / RequestBanner / RequestRewardBasedVideo: loadAdvertmentIfNot of "levelend_it" /
//   "banner_position" / "gethint_rv"; ShowBanner: showOrLoadAdvertment("banner_position"); HideBanner:
//   hideAdvertment("banner_position"); ShowInterstitial and ShowRewardBasedVideo do nothing (the level-end
//   interstitial is shown by the SDK's level rules).
// Buttons reach ShowBanner and HideBanner through an inactive Adcontrol object of their own scene file: an
// inactive copy is never woken, so it neither registers, starts the SDK nor destroys itself, and its
// operations work like the live one's. The scenes use this so: play (menu) and continue (completion panel)
// show the banner, home hides it; the banner is up while levels are played and gone on the menu.
// Main thread only.

#include "tavo/platform/engine/Behaviour.h"

namespace game {

class Adcontrol : public tavo::platform::Behaviour {
  public:
    static constexpr const char* BANNER_PLACEMENT = "banner_position";
    static constexpr const char* INTERSTITIAL_PLACEMENT = "levelend_it";
    static constexpr const char* REWARDVIDEO_PLACEMENT = "gethint_rv";

    // The registered live instance; null when none is.
    static Adcontrol* instance;

    ~Adcontrol() override;

    void awake() override;
    void start() override;
    void onDestroy() override;

    void RequestInterstitial();
    void RequestBanner();
    void RequestRewardBasedVideo();
    void ShowBanner();
    void HideBanner();
    void ShowInterstitial() {}
    void ShowRewardBasedVideo() {}

  private:
    void unregister();
};

}  // namespace game
