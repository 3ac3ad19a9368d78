#pragma once
// Device and application facts, and the two actions the system asks of the device: open a link, quit.

#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace tavo::platform {

enum class SystemLanguage { Unknown, English, Chinese, ChineseSimplified, ChineseTraditional, Other };

bool isChinese(SystemLanguage language);

// The language named by a locale text such as "zh_TW.UTF-8", "en_US", "C" or "ja".
SystemLanguage languageFromLocale(std::string_view locale);

class Device {
  public:
    virtual ~Device() = default;
    // Stable for one installation of one application; never a raw hardware or machine id.
    virtual std::string deviceId() = 0;
    virtual std::string applicationId() = 0;
    virtual std::string applicationVersion() = 0;
    virtual SystemLanguage systemLanguage() = 0;
    virtual bool isAndroid() = 0;
    // Opens a link with the system's handler. Only "https:", "http:", "mailto:" and "market:" links are
    // accepted; any other answers false with an error line.
    virtual bool openLink(std::string_view url) = 0;
    // Asks the application to quit at the end of the current frame.
    virtual void quit() = 0;
    virtual bool quitRequested() const = 0;
};

// True for the link schemes the device hands on.
bool isAllowedLink(std::string_view url);

}  // namespace tavo::platform

#pragma GCC visibility pop
