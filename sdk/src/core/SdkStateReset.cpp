#include "internal/SdkStateReset.h"

#include "advertisement/topon/AdvertTopOnBannerController.h"
#include "advertisement/topon/AdvertTopOnRouter.h"
#include "advertisement/unityads/AdvertUnityFullScreenController.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOReport.h"
#include "tavo/TAVOSettings.h"

namespace tavo {

// Each class keeps all of its process-wide state in one State and resets it as a whole; this lists the
// classes and puts them in the order that matters.
void SdkStateReset::resetAll() {
    TAVOManager::resetState();
    TAVOReport::resetState();
    TAVOLocalization::resetState();
    TAVOSettings::resetState();
    AdvertManager::resetState();  // owns the placements and their controllers
    AdvertPlacement::resetState();
    AdvertTopOnRouter::resetState();  // after the manager: its controllers detach from it
    AdvertTopOnBannerController::resetState();
    AdvertUnityFullScreenController::resetState();  // after the manager: its controllers are gone
}

}  // namespace tavo

namespace tavo {

void resetSdk() {
    SdkStateReset::resetAll();
}

SdkStateScope::SdkStateScope() {
    resetSdk();
}

SdkStateScope::~SdkStateScope() {
    resetSdk();
}

}  // namespace tavo
