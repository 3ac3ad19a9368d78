#pragma once
// The desktop composition root, shared by the tavo tool and the game: finds the packaged assets and the
// data folder, builds the desktop implementations of the platform services and installs them for as long
// as the DesktopApp lives.
//
// Assets are found, in order: the --assets folder; "../share/ringroll/assets" beside the executable (an
// installed copy); the source tree's "assets" folder (a build tree). The data folder is --data-dir, else
// $XDG_DATA_HOME/ringroll, else ~/.local/share/ringroll; it is created when missing.
//
// The platform clock is the system clock unless the options name another one: the game's deterministic runs
// (--fixed-dt) give a clock that follows game time, so everything that reads the platform clock (the ad
// sandbox's latencies, level durations, cooling times) sees the same times on every run.
//
// Web requests: a platform::WebClient built from the SDK's packaged settings (TAVOSettings: timeouts, body
// cap, plain http, CA bundle), which also become the process's settings (TAVOSettings::set). The frame loop
// calls web().step() once per frame, beside the ad networks' deliverPending(): the game's engine in a frame
// hook, the tools in their FrameRunner loop.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "platform/ads/SandboxSettings.h"

namespace platform {
class DesktopFiles;
class DesktopDevice;
class SqlitePreferenceStore;
class EventStore;
class DesktopBridge;
class DesktopInterfManager;
class AdNetworks;
class WebClient;
struct WebSettings;
}  // namespace platform

namespace ringroll {

struct DesktopOptions {
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> assetsDir;
    std::optional<platform::SystemLanguage> language;
    bool headless = true;
    std::optional<platform::SandboxSettings> adSandbox;  // the simulated ad networks' behaviour (default: full fill)
    platform::Clock* clock = nullptr;  // the platform clock to install (not owned; outlives the app); null: system
};

// The assets folder to use, or nothing with `error` set.
std::optional<std::filesystem::path> findAssets(const std::optional<std::filesystem::path>& requested,
                                                std::string& error);
std::filesystem::path defaultDataDir();
// "en" or "zh" to a language; anything else is nothing.
std::optional<platform::SystemLanguage> parseLanguage(const std::string& text);

class DesktopApp {
public:
    // Builds and installs the services. `log` receives every log line (the SDK's included).
    DesktopApp(std::filesystem::path assetsDir, std::filesystem::path dataDir, const DesktopOptions& options,
               platform::Log& log);
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    const std::filesystem::path& assetsDir() const { return m_assetsDir; }
    const std::filesystem::path& dataDir() const { return m_dataDir; }
    platform::EventStore& events() { return *m_events; }
    platform::PreferenceStore& prefs();
    platform::DesktopDevice& device() { return *m_device; }
    platform::DesktopInterfManager& nativeComponent() { return *m_interf; }
    platform::AdNetworks& ads() { return *m_ads; }
    platform::Clock& clock() { return *m_activeClock; }
    platform::WebClient& web() { return *m_web; }
    // Replaces the web client by one with these settings (a tool's command-line options) and installs it;
    // requests of the old client end as cancelled.
    void setWebSettings(const platform::WebSettings& settings);

private:
    std::filesystem::path m_assetsDir;
    std::filesystem::path m_dataDir;
    platform::Log& m_log;
    std::unique_ptr<platform::DesktopFiles> m_files;
    std::unique_ptr<platform::SqlitePreferenceStore> m_prefs;
    std::unique_ptr<platform::EventStore> m_events;
    std::unique_ptr<platform::DesktopDevice> m_device;
    std::unique_ptr<platform::SystemClock> m_clock;
    platform::Clock* m_activeClock = nullptr;
    std::unique_ptr<platform::DesktopBridge> m_bridge;
    std::shared_ptr<platform::DesktopInterfManager> m_interf;
    std::unique_ptr<platform::AdNetworks> m_ads;
    std::unique_ptr<platform::WebClient> m_web;
    platform::Services m_previous;
};

}  // namespace ringroll
