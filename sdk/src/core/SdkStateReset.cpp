#include "internal/SdkStateReset.h"

#include "advertisement/topon/AdvertTopOnBannerController.h"
#include "advertisement/topon/AdvertTopOnRouter.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOReport.h"
#include "tavo/TAVOSettings.h"

namespace tavo {

void SdkStateReset::resetAll() {
    TAVOManager::m_adManager = nullptr;
    TAVOManager::m_appname = "";
    TAVOManager::m_appdesc = "";
    TAVOManager::m_channel = "";
    TAVOManager::m_ifDebug = false;
    TAVOManager::m_ifLocal = false;
    TAVOManager::m_ifInit = false;
    TAVOManager::m_gbcfgJson = {};
    TAVOManager::AJClass.reset();
    TAVOManager::m_advertParam.reset();
    TAVOManager::m_advertCoolingTimeTable.reset();
    TAVOManager::m_levelTimeDic.reset();
    TAVOManager::m_levelTimeOrder.clear();
    TAVOManager::m_levelNum = 0;
    TAVOReport::s_AJClass.reset();
    TAVOLocalization::m_stringData.reset();
    TAVOLocalization::m_currentLanguageIndex = TAVOLocalization::STRING_DEFAULT;
    TAVOSettings::m_current.reset();
    delete AdvertManager::m_Instance;  // owns the placements and their controllers
    AdvertManager::m_Instance = nullptr;
    AdvertPlacement::s_random.reset();
    AdvertTopOnRouter::s_instance.reset();  // after the manager: its controllers detach from it
    AdvertTopOnBannerController::s_screenWidth = nullptr;
}

}  // namespace tavo

namespace tavo {

void resetSdk() {
    SdkStateReset::resetAll();
}

}  // namespace tavo
