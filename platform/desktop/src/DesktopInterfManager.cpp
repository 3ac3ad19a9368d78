#include "tavo/desktop/DesktopInterfManager.h"

#include <array>

#include "tavo/platform/Text.h"

namespace tavo::platform {
namespace {

// Checks an argument list against a pattern: 'n' null or string, 's' string (null reads as ""), 'i' integer.
bool matches(const NativeArgs& args, std::string_view pattern) {
    if (args.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool isInt = std::holds_alternative<int32_t>(args[i]);
        if ((pattern[i] == 'i') != isInt) return false;
    }
    return true;
}

std::string str(const NativeArg& arg) {
    const auto* s = std::get_if<std::string>(&arg);
    return s ? *s : std::string();
}

}  // namespace

std::string encodeMailField(std::string_view text, bool isAddress) {
    return text::percentEncoded(text, isAddress ? "@+" : "");
}

DesktopInterfManager::DesktopInterfManager(EventStore& events, Device& device, Clock& clock, Log& log)
    : m_events(events), m_device(device), m_clock(clock), m_log(log) {}

void DesktopInterfManager::callStatic(std::string_view method, const NativeArgs& args) {
    struct Signature {
        std::string_view method;
        std::string_view pattern;
    };
    static constexpr std::array<Signature, 6> signatures{{{"reportEvent", "ssss"},
                                                          {"shareString", "sss"},
                                                          {"mailString", "ssss"},
                                                          {"setGBConfig", "ss"},
                                                          {"setAppRunCount", "i"},
                                                          {"Quit", "s"}}};
    const Signature* sig = nullptr;
    for (const auto& s : signatures)
        if (s.method == method) sig = &s;
    if (sig == nullptr) {
        m_log.write(LogSeverity::Error, "native bridge: " + m_name + " has no method " + std::string(method));
        return;
    }
    if (!matches(args, sig->pattern)) {
        m_log.write(LogSeverity::Error, "native bridge: " + m_name + "." + std::string(method) +
                                            " called with unexpected arguments (" + describeArgs(args) + ")");
        return;
    }

    if (method == "reportEvent") {
        m_events.append(str(args[1]), str(args[2]), str(args[3]), m_clock.nowTicks());
    } else if (method == "shareString") {
        m_log.write(LogSeverity::Plain,
                    "native: share subject \"" + str(args[1]) + "\" body \"" + str(args[2]) + "\"");
    } else if (method == "mailString") {
        const std::string address = str(args[1]);
        m_log.write(LogSeverity::Plain, "native: mail to " + address + " subject \"" + str(args[2]) +
                                            "\" body \"" + str(args[3]) + "\"");
        m_device.openLink("mailto:" + encodeMailField(address, true) + "?subject=" +
                          encodeMailField(str(args[2])) + "&body=" + encodeMailField(str(args[3])));
    } else if (method == "setGBConfig") {
        m_gbConfig = str(args[1]);
    } else if (method == "setAppRunCount") {
        m_appRunCount = std::get<int32_t>(args[0]);
    } else if (method == "Quit") {
        m_device.quit();
    }
}

}  // namespace tavo::platform
