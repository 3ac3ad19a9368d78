#include "Adcontrol.h"

#include <string>

#include "tavo/TAVOManager.h"
#include "tavo/TAVOSettings.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/Scheduler.h"
#include "tavo/platform/engine/World.h"

namespace game {

using tavo::TAVOManager;

Adcontrol* Adcontrol::instance = nullptr;

Adcontrol::~Adcontrol() {
    unregister();
}

void Adcontrol::unregister() {
    if (instance == this) instance = nullptr;
}

void Adcontrol::onDestroy() {
    unregister();
}

void Adcontrol::awake() {
    const bool live = instance && instance->attached() && instance->world().alive(instance->sceneObject());
    if (!live) {
        instance = this;
    } else if (instance != this) {
        world().destroy(sceneObject());
    }
}

void Adcontrol::start() {
    world().keepAcrossLoads(sceneObject());
    TAVOManager::init();
    // The remote refresh is the SDK's to offer; this game starts it only when its settings ask for it.
    if (tavo::TAVOSettings::current().refreshAfterInit)
        tavo::platform::scheduler().start(TAVOManager::updateRemoteConfig());
    RequestInterstitial();
    RequestBanner();
    RequestRewardBasedVideo();
}

void Adcontrol::RequestInterstitial() {
    TAVOManager::loadAdvertmentIfNot(std::string(INTERSTITIAL_PLACEMENT), sceneObject(), nullptr);
}

void Adcontrol::RequestBanner() {
    TAVOManager::loadAdvertmentIfNot(std::string(BANNER_PLACEMENT), sceneObject(), nullptr);
}

void Adcontrol::RequestRewardBasedVideo() {
    TAVOManager::loadAdvertmentIfNot(std::string(REWARDVIDEO_PLACEMENT), sceneObject(), nullptr);
}

void Adcontrol::ShowBanner() {
    TAVOManager::showOrLoadAdvertment(std::string(BANNER_PLACEMENT), sceneObject(), nullptr);
}

void Adcontrol::HideBanner() {
    TAVOManager::hideAdvertment(std::string(BANNER_PLACEMENT));
}

}  // namespace game
