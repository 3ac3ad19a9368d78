#pragma once
// TopOn rewarded-video unit. It hears the events of its own placement id through the router
// (AdvertTopOnRouter), the one listener of TopOn's shared rewarded client. The reward reaches the game
// only through the network's reward event; the closed event never grants one (its was-rewarded flag is
// not read). Loaded means: the base's cache gate agrees and the network holds an unshown ad for the
// placement id. A failed play goes to the error path (the placement tries its next unit) and loads a fresh
// ad.

#include "tavo/AdvertBaseController.h"
#include "tavo/adnetworks/TopOnClient.h"

namespace tavo {

class AdvertTopOnRewardedVideoController : public AdvertBaseController,
                                           public tavo::platform::TopOnRewardedListener {
  public:
    static constexpr const char* TAG = "TopOnRewaredController adver";

    AdvertTopOnRewardedVideoController(tavo::platform::JsonObject cfgObj, tavo::platform::OptString appName,
                                       tavo::platform::OptString appDesc, bool ifDebug);
    ~AdvertTopOnRewardedVideoController() override;

    bool load(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool Loaded() override;
    bool show(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool loadAndShow(tavo::platform::SceneObject gameObject, AdvertControllerListener* listener) override;
    bool close() override;
    bool networkHasAd() const override;

    void onRewardedLoaded(const std::string& unit) override;
    void onRewardedLoadFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onRewardedPlayStarted(const std::string& unit) override;
    void onRewardedPlayEnded(const std::string& unit) override;
    void onRewardedPlayFailed(const std::string& unit, const tavo::platform::TopOnError& error) override;
    void onRewardedClosed(const std::string& unit, bool rewarded) override;
    void onRewardedClicked(const std::string& unit) override;
    void onRewardedReward(const std::string& unit) override;
};

}  // namespace tavo
