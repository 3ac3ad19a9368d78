#pragma once
// The ad manager: one per process, created at SDK start-up with the application's name, description and
// debug flag. It owns the placements built from the ad configuration.

#include <mutex>
#include <string>

#include "platform/OptString.h"

namespace tavo {

class AdvertManager {
public:
    static constexpr const char* TAG = "AdvertManager";

    // Creates the manager on first use and (re)applies the ad configuration. The only lock of the SDK
    // guards that first creation.
    static AdvertManager* getInstance(const platform::OptString& appName, const platform::OptString& appDesc,
                                      bool ifDebug);

    const platform::OptString& appName() const { return m_appName; }
    const platform::OptString& appDesc() const { return m_appDesc; }
    bool ifDebug() const { return m_ifDebug; }

private:
    friend struct SdkStateReset;
    AdvertManager() = default;

    platform::OptString m_appName;
    platform::OptString m_appDesc;
    bool m_ifDebug = false;

    static AdvertManager* s_instance;
    static std::mutex s_createLock;
};

}  // namespace tavo
