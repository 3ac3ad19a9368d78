#pragma once
// A test fixture for the ad mediation: the SDK fixture plus the scripted ad networks, a fake scene and a
// scheduler installed, and a listener that records what the game would hear.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/FakeScene.h"
#include "support/SdkFixture.h"
#include "tavo/AdvertListener.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Scheduler.h"

namespace tavo {
class AdvertManager;
class AdvertPlacement;
class AdvertBaseController;
}  // namespace tavo

namespace testsupport {

// Records each callback as "<event> <type> <position>" ("loaded 3 levelend_it").
class RecordingAdvertListener : public tavo::AdvertListener {
  public:
    void onAdLoaded(int32_t type, const std::string& position) override { add("loaded", type, position); }
    void onAdShowed(int32_t type, const std::string& position) override { add("showed", type, position); }
    void onAdClicked(int32_t type, const std::string& position) override { add("clicked", type, position); }
    void onAdRewarded(int32_t type, const std::string& position) override { add("rewarded", type, position); }
    void onAdError(int32_t type, const std::string& position, const tavo::platform::OptString&) override {
        add("error", type, position);
    }
    void onAdFinished(int32_t type, const std::string& position) override { add("finished", type, position); }

    std::vector<std::string> events;

  private:
    void add(const char* what, int32_t type, const std::string& position) {
        events.push_back(std::string(what) + " " + std::to_string(type) + " " + position);
    }
};

// A game behaviour that listens to ads, as the facade finds one on a scene object.
class ListeningBehaviour : public tavo::platform::Behaviour, public RecordingAdvertListener {};

class MediationFixture : public SdkFixture {
  protected:
    MediationFixture();
    ~MediationFixture() override;

    // Stores `json` as the ad configuration the manager starts from and creates the manager.
    tavo::AdvertManager* start(std::string_view json, bool debug = false);
    tavo::AdvertPlacement* placement(const std::string& name);
    // The placement's controller at `index`.
    tavo::AdvertBaseController* controller(const std::string& placementName, std::size_t index = 0);
    // Delivers the networks' queued events.
    void deliver() { ads.deliverPending(); }

    // Log lines of the manager, the placements and the controllers, without the "TAVOMSG " prefix.
    std::vector<std::string> lines() const;
    // Analytics reports as "<event name> <parameter string>".
    std::vector<std::string> reports() const;
    // Drops what was logged, reported and recorded so far.
    void forget();

    tavo::platform::AdNetworks ads;
    FakeScene scene;
    tavo::platform::Scheduler scheduler;
};

}  // namespace testsupport
