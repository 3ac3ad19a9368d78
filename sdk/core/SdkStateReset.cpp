#include "sdk/core/internal/SdkStateReset.h"

#include "sdk/advertisement/AdvertManager.h"
#include "sdk/core/TAVOLocalization.h"
#include "sdk/core/TAVOManager.h"
#include "sdk/core/TAVOReport.h"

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
    TAVOReport::s_AJClass.reset();
    TAVOLocalization::m_stringData.reset();
    TAVOLocalization::m_currentLanguageIndex = TAVOLocalization::STRING_DEFAULT;
    delete AdvertManager::s_instance;
    AdvertManager::s_instance = nullptr;
}

}  // namespace tavo
