#include "sdk/advertisement/AdvertManager.h"

namespace tavo {

AdvertManager* AdvertManager::s_instance = nullptr;
std::mutex AdvertManager::s_createLock;

AdvertManager* AdvertManager::getInstance(const platform::OptString& appName, const platform::OptString& appDesc,
                                          bool ifDebug) {
    {
        std::lock_guard lock(s_createLock);
        if (s_instance == nullptr) {
            s_instance = new AdvertManager();  // lives for the rest of the process
            s_instance->m_appName = appName;
            s_instance->m_appDesc = appDesc;
            s_instance->m_ifDebug = ifDebug;
        }
    }
    return s_instance;
}

}  // namespace tavo
