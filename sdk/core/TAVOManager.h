#pragma once
// The SDK's facade, called by the game: start-up (`init`), the game configuration and its properties, and
// the calls to the native component. Static members only; main thread only.
//
// Start-up choices where a configuration cannot be trusted (each passed-over text gets an error line):
// - A stored copy that is not a JSON object counts as absent: the packaged file is used.
// - A packaged file that is not a JSON object, beside a good stored copy, is passed over: the stored copy is
//   used, as when the packaged file is missing.
// - A stored copy without "channel" is not of the packaged channel: the packaged file is used.
// - `readGbConfig` of a text that is not a JSON object changes nothing: the last good configuration stays.
// - A "debug" or "uselocal" value that is not a JSON boolean leaves its flag as it was; a JSON null counts
//   as absent.

#include <memory>
#include <string>
#include <string_view>

#include "platform/OptString.h"
#include "platform/bridge/NativeBridge.h"
#include "platform/json/Json.h"

namespace tavo {

class AdvertManager;

class TAVOManager {
public:
    TAVOManager() = delete;

    static constexpr const char* TAG = "TAVOManager adver";
    static constexpr const char* javaClassName = "com.quillet.dorvel.QLTInterfManager";

    // Counts the run, chooses and applies the game configuration and attaches the ad manager, once per
    // process: true when this call did it, false when the SDK was already initialised.
    static bool init();
    static void readGbConfig(const platform::OptString& cfgString);
    // A top-level key of the configuration read last, as a string; null without configuration or key.
    static platform::OptString getGBConfigString(std::string_view tag);

    static bool ifDebug() { return m_ifDebug; }
    static bool ifLocal() { return m_ifLocal; }
    static const platform::OptString& channel() { return m_channel; }
    static const platform::OptString& appname() { return m_appname; }
    static const platform::OptString& appdesc() { return m_appdesc; }
    static bool ifInit() { return m_ifInit; }
    static AdvertManager* adManager() { return m_adManager; }

    // Calls of the native component.
    static void CallQuit(std::string_view gameObject);
    static void setAppRunCount(int32_t appRunCount);
    static void shareString(std::string_view shareSubject, std::string_view shareBody);
    static void mailString(std::string_view address, std::string_view subject, std::string_view body);
    static void setGBConfig(std::string_view cfgString);

    // The cached handle of the native class, created on first use.
    static std::shared_ptr<platform::NativeClass> getAJClass();

private:
    friend struct SdkStateReset;
    static void applyGbConfig(const platform::JsonObject& config);

    static AdvertManager* m_adManager;
    static platform::OptString m_appname;
    static platform::OptString m_appdesc;
    static platform::OptString m_channel;
    static bool m_ifDebug;
    static bool m_ifLocal;
    static bool m_ifInit;
    static platform::JsonObject m_gbcfgJson;
    static std::shared_ptr<platform::NativeClass> AJClass;
};

}  // namespace tavo
