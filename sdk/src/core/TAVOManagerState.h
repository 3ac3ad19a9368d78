#pragma once
// The process-wide state of TAVOManager, shared by its sources (start-up, the ad facade and level rules, the
// remote refresh). Every member starts at its declared value; a reset replaces the whole state, so a member
// added here is reset with the others.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tavo/TAVOManager.h"
#include "tavo/platform/OptString.h"
#include "tavo/platform/bridge/NativeBridge.h"
#include "tavo/platform/json/Json.h"

namespace tavo {

struct TAVOManager::State {
    // The ad manager attached by `init`; owned by AdvertManager's own state.
    AdvertManager* m_adManager = nullptr;
    tavo::platform::OptString m_appname = "";
    tavo::platform::OptString m_appdesc = "";
    tavo::platform::OptString m_channel = "";
    bool m_ifDebug = false;
    bool m_ifLocal = false;
    bool m_ifInit = false;
    tavo::platform::JsonObject m_gbcfgJson;
    std::shared_ptr<tavo::platform::NativeClass> AJClass;

    // Ad rules and level times. Null (no value) until first used.
    std::optional<std::map<std::string, tavo::platform::OptString, std::less<>>> m_advertParam;
    std::optional<std::map<std::string, int64_t, std::less<>>> m_advertCoolingTimeTable;  // ticks
    std::optional<std::map<std::string, int64_t, std::less<>>> m_levelTimeDic;            // ticks
    std::deque<std::string> m_levelTimeOrder;  // the level texts kept, oldest start first
    int32_t m_levelNum = 0;
};

}  // namespace tavo
