#pragma once
// The desktop stand-in for the maker's native component "com.quillet.dorvel.QLTInterfManager".
//
//   reportEvent(null, vendor, name, params)   appends the event to the event store, durably and in order
//   shareString(null, subject, body)          logs what would be shared
//   mailString(null, address, subject, body)  logs the mail and opens a mailto: link with encoded fields
//   setGBConfig(null, text)                   keeps the configuration text
//   setAppRunCount(count)                     keeps the count
//   Quit(text)                                asks the application to quit
//
// Any other method, or arguments of the wrong count or kind, is an error line and nothing else.

#include <optional>
#include <string>

#include "tavo/desktop/EventStore.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Device.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/bridge/NativeBridge.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

inline constexpr const char* INTERF_MANAGER_CLASS = "com.quillet.dorvel.QLTInterfManager";

class DesktopInterfManager : public NativeClass {
  public:
    DesktopInterfManager(EventStore& events, Device& device, Clock& clock, Log& log);

    const std::string& name() const override { return m_name; }
    void callStatic(std::string_view method, const NativeArgs& args) override;

    const std::optional<std::string>& gbConfig() const { return m_gbConfig; }
    std::optional<int32_t> appRunCount() const { return m_appRunCount; }

  private:
    EventStore& m_events;
    Device& m_device;
    Clock& m_clock;
    Log& m_log;
    std::string m_name = INTERF_MANAGER_CLASS;
    std::optional<std::string> m_gbConfig;
    std::optional<int32_t> m_appRunCount;
};

// Percent-encoding of a mailto: field (RFC 6068): everything but unreserved characters is escaped; an
// address keeps its "@" and "+".
std::string encodeMailField(std::string_view text, bool isAddress = false);

}  // namespace tavo::platform

#pragma GCC visibility pop
