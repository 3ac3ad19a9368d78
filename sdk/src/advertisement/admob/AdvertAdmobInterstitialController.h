#pragma once
// AdMob interstitial unit (also serves full-video placements; it still reports as an interstitial). Each
// load replaces the interstitial object; the controller is loaded when the base's cache gate agrees and the
// network's object reports loaded. In debug mode the network's public test unit is loaded.
//
// A replaced object that is on screen at that moment (a show limit of 1 reloads as soon as the ad opens)
// is not destroyed before it closes: it keeps its handlers until its "closed" event, so the game still
// hears the end of the ad it is watching. Any other replaced object is destroyed at once.
//
// A show the network fails (the ad expired at the network, an internal error) goes to the error path (the
// placement tries its next unit), logged "Interstitial onErrorShow message " + message, and loads a fresh ad.

#include <memory>

#include "advertisement/admob/AdmobAdSlot.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/adnetworks/AdmobClient.h"

namespace tavo {

class AdvertAdmobInterstitialController : public AdvertBaseController {
  public:
    static constexpr const char* TAG = "AdmobIntersController";
    static constexpr const char* TESTID = "ca-app-pub-3940256099942544/1033173712";

    AdvertAdmobInterstitialController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                      tavo::platform::OptString appDesc, bool ifDebug);
    ~AdvertAdmobInterstitialController() override;

    bool load(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool loadAndShow(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool close() override;
    bool networkHasAd() const override;

    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const tavo::platform::AdmobAdError& args);
    void HandleOnAdFailedToShow(const tavo::platform::AdmobAdError& args);
    void HandleOnAdOpened();
    void HandleOnAdClosed(const tavo::platform::AdmobEventArgs& args);
    void HandleOnAdLeavingApplication();

    const tavo::platform::AdmobInterstitialAd* interstitialAd() const { return m_InterstitialAd.get(); }

  private:
    AdmobAdSlot<tavo::platform::AdmobInterstitialAd> m_InterstitialAd;
};

}  // namespace tavo
