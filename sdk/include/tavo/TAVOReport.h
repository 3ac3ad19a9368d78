#pragma once
// The SDK's analytics channel: an event name and ordered parameters, flattened to one parameter string
// ("reporter,unity" then "|key,value" per pair, nothing escaped) and handed to the native component with the
// vendor name "umeng". Typed operations build the standard game events. Static members only; main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tavo/EventParams.h"
#include "tavo/platform/OptString.h"
#include "tavo/platform/bridge/NativeBridge.h"

#pragma GCC visibility push(default)

namespace tavo {

class TAVOReport {
  public:
    TAVOReport() = delete;

    static constexpr const char* TAG = "TAVOUnityReport";
    static constexpr const char* VD_UMENG = "umeng";
    static constexpr const char* EVENTNAME_STARTBUTTONDOWN = "StartButtonDown";
    static constexpr const char* EVENTNAME_LEVELBUTTONDOWN = "LevelButtonDown";
    static constexpr const char* EVENTNAME_ADEVENT = "ADEVENT";
    static constexpr const char* EVENTNAME_ADSHOW = "ADSHOW";
    static constexpr const char* LEVEL_STATUS_ENTER = "0";
    static constexpr const char* LEVEL_STATUS_WIN = "1";
    static constexpr const char* LEVEL_STATUS_LOST = "-1";
    static constexpr int VIRCOIN_CHANNEL_REWARDVIDEO = 2;

    static constexpr const char* javaClassName = "com.quillet.dorvel.QLTInterfManager";

    // The parameter string of a parameter set; a null set gives the prefix alone.
    static std::string buildParamString(const EventParams* eventParam);

    static void reportEvent(std::string_view eventName, const EventParams* eventParam);
    // Adds "RunCount" (the application run count) to the given set, or to a new one when null, then reports.
    // A caller's set keeps the pair afterwards.
    static void reportEventWithRunCount(std::string_view eventName, EventParams* eventParam);

    static void reportPay(int32_t cash, int32_t source, int32_t coin, const tavo::platform::OptString& item,
                          int32_t amount, const tavo::platform::OptString& level,
                          const tavo::platform::OptString& user_level);
    static void reportBuy(const tavo::platform::OptString& item, int32_t amount,
                          const tavo::platform::OptString& coin, const tavo::platform::OptString& level,
                          const tavo::platform::OptString& user_level);
    static void reportUse(const tavo::platform::OptString& item, int32_t amount,
                          const tavo::platform::OptString& coin, const tavo::platform::OptString& level,
                          const tavo::platform::OptString& user_level);
    static void reportLevel(const tavo::platform::OptString& level, const tavo::platform::OptString& status,
                            const tavo::platform::OptString& duration,
                            const tavo::platform::OptString& user_level);
    static void reportBouns(int32_t source, int32_t coin, const tavo::platform::OptString& level,
                            const tavo::platform::OptString& user_level);

    // The cached handle of the native class, created on first use.
    static std::shared_ptr<tavo::platform::NativeClass> m_AJClass();

  private:
    friend struct SdkStateReset;
    // The class's process-wide state, defined with the sources. Never destroyed; `resetState` puts it back
    // to its start as a whole.
    struct State;
    static State& s_state;
    static void resetState();
};

}  // namespace tavo

#pragma GCC visibility pop
