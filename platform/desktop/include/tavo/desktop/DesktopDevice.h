#pragma once
// Device facts on the desktop.
//
// - The device id is a random 128-bit identifier made at the first run and kept in the data folder
//   ("installation-id"): stable for one installation of one application, unrelated to the machine.
// - The system language comes from LC_ALL, LC_MESSAGES or LANG (the first one set), unless overridden.
// - Links are handed to xdg-open as one argument, never through a shell (or to the options' linkOpener,
//   another platform's handler); a headless run only logs them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tavo/platform/Device.h"
#include "tavo/platform/Log.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

struct DesktopDeviceOptions {
    std::filesystem::path dataDir;
    std::string applicationId;  // set by the host from the game's own id and version
    std::string applicationVersion;
    std::optional<SystemLanguage> languageOverride;
    bool headless = true;  // log links instead of opening them
    // Opens a checked link instead of xdg-open (another platform's handler); answers whether it did.
    std::function<bool(const std::string&)> linkOpener;
};

class DesktopDevice : public Device {
  public:
    DesktopDevice(DesktopDeviceOptions options, Log& log);

    std::string deviceId() override;
    // The device's delivery key (EventBatch.h): 64 hex digits of 32 random bytes, made once and kept in
    // "delivery-key" in the data folder, readable by its owner only. "" when it can be neither read nor
    // kept (the batches then go without one, as from devices before keys).
    std::string deliveryKey();
    std::string applicationId() override { return m_options.applicationId; }
    std::string applicationVersion() override { return m_options.applicationVersion; }
    SystemLanguage systemLanguage() override;
    bool isAndroid() override { return false; }
    bool openLink(std::string_view url) override;
    void quit() override { m_quit = true; }
    bool quitRequested() const override { return m_quit; }

  private:
    DesktopDeviceOptions m_options;
    Log& m_log;
    std::string m_deviceId;
    std::optional<std::string> m_deliveryKey;  // once read or made ("" when neither worked)
    bool m_quit = false;
};

// The locale named by the environment: LC_ALL, LC_MESSAGES, then LANG; empty when none is set.
std::string localeFromEnvironment();

}  // namespace tavo::platform

#pragma GCC visibility pop
