#pragma once
// TopOn interstitial unit (also serves full-video placements). It hears the events of its own placement
// id through the router (AdvertTopOnRouter), the one listener of TopOn's shared interstitial client.
// Loaded means: the base's cache gate agrees and the network holds an unshown ad for the placement id (a
// shown ad is used up, so the next level end loads a fresh one instead of asking for a show the network
// ignores). A failed show goes to the error path (the placement tries its next unit) and loads a fresh ad;
// the video events are only logged.

#include "tavo/AdvertBaseController.h"
#include "tavo/adnetworks/TopOnClient.h"

namespace tavo {

class AdvertTopOnInterstitialController : public AdvertBaseController,
                                          public tavo::platform::TopOnInterstitialListener {
  public:
    static constexpr const char* TAG = "TopOnIntersController adver";

    AdvertTopOnInterstitialController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                      tavo::platform::OptString appDesc, bool ifDebug);
    ~AdvertTopOnInterstitialController() override;

    bool load(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool loadAndShow(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool close() override;
    bool networkHasAd() const override;

    void onInterstitialLoaded(const std::string& unit) override;
    void onInterstitialLoadFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onInterstitialShown(const std::string& unit) override;
    void onInterstitialShowFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onInterstitialClosed(const std::string& unit) override;
    void onInterstitialClicked(const std::string& unit) override;
    void onInterstitialVideoStarted(const std::string& unit) override;
    void onInterstitialVideoEnded(const std::string& unit) override;
    void onInterstitialVideoFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
};

}  // namespace tavo
