/*
 * Finds the folders the program works from, then builds the desktop services and publishes them
 * process-wide as a platform::Services set of plain pointers. DesktopApp keeps ownership, so the
 * set is valid just while the object lives. Construction runs in dependency order and ends with
 * the web client, whose settings are loaded through services installed a moment earlier. The
 * destructor puts back the set that was installed before.
 */
#include "tools/DesktopApp.h"

#include <cstdlib>

#include "platform/Files.h"
#include "platform/ads/AdNetworks.h"
#include "platform/bridge/DesktopBridge.h"
#include "platform/bridge/DesktopInterfManager.h"
#include "platform/bridge/EventStore.h"
#include "platform/desktop/DesktopDevice.h"
#include "platform/store/SqlitePreferenceStore.h"
#include "platform/web/WebClient.h"
#include "sdk/core/TAVOSettings.h"

namespace fs = std::filesystem;

namespace ringroll {
namespace {

// One of the two markers is enough. The error_code overloads turn a missing or unreadable path
// into false instead of an exception.
bool looksLikeAssets(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "data" / "gbcfg.json", ec) || fs::is_directory(dir / "resources", ec);
}

}  // namespace

std::optional<fs::path> findAssets(const std::optional<fs::path>& requested, std::string& error) {
    if (requested) {
        // A requested folder is final: when it fails the check there is no fallback to the other
        // places, so a mistyped path is reported.
        if (looksLikeAssets(*requested)) return *requested;
        error = "no packaged assets in " + requested->string() + " (expected data/gbcfg.json or resources/)";
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Drops the file name and its folder: /opt/x/bin/tavo leads to
        // /opt/x/share/ringroll/assets. When the link cannot be read, this place is skipped.
        const fs::path installed = exe.parent_path().parent_path() / "share" / "ringroll" / "assets";
        if (looksLikeAssets(installed)) return installed;
    }
    for (const char* dir : {RINGROLL_INSTALLED_ASSETS, RINGROLL_SOURCE_ASSETS})
        if (looksLikeAssets(dir)) return fs::path(dir);
    error = "cannot find the packaged assets; pass --assets DIR";
    return std::nullopt;
}

fs::path defaultDataDir() {
    // A relative or empty XDG_DATA_HOME fails the '/' test and falls through to HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return fs::path(xdg) / "ringroll";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".local" / "share" / "ringroll";
    return fs::current_path() / "ringroll-data";
}

std::optional<platform::SystemLanguage> parseLanguage(const std::string& text) {
    if (text == "en") return platform::SystemLanguage::English;
    if (text == "zh") return platform::SystemLanguage::Chinese;
    return std::nullopt;
}

DesktopApp::DesktopApp(fs::path assetsDir, fs::path dataDir, const DesktopOptions& options,
                       platform::Log& log)
    : m_assetsDir(std::move(assetsDir)), m_dataDir(std::move(dataDir)), m_log(log) {
    m_files = std::make_unique<platform::DesktopFiles>(m_assetsDir, m_dataDir, &m_log);
    m_prefs = std::make_unique<platform::SqlitePreferenceStore>(m_dataDir / "prefs.db", m_log);
    m_events = std::make_unique<platform::EventStore>(m_dataDir / "events.db", m_log);
    platform::DesktopDeviceOptions deviceOptions;
    deviceOptions.dataDir = m_dataDir;
    deviceOptions.languageOverride = options.language;
    deviceOptions.headless = options.headless;
    m_device = std::make_unique<platform::DesktopDevice>(deviceOptions, m_log);
    m_clock = std::make_unique<platform::SystemClock>();
    // A clock from the options is borrowed and wins over the owned one. What follows must use
    // m_activeClock, or parts of the program would disagree on the time.
    m_activeClock = options.clock != nullptr ? options.clock : m_clock.get();
    m_bridge = std::make_unique<platform::DesktopBridge>(m_log);
    m_interf = std::make_shared<platform::DesktopInterfManager>(*m_events, *m_device, *m_activeClock, m_log);
    m_bridge->registerClass(m_interf);
    m_ads = std::make_unique<platform::AdNetworks>(options.adSandbox.value_or(platform::SandboxSettings{}));

    platform::Services services;
    services.log = &m_log;
    services.prefs = m_prefs.get();
    services.files = m_files.get();
    services.device = m_device.get();
    services.clock = m_activeClock;
    services.bridge = m_bridge.get();
    services.ads = m_ads.get();
    // Keeps the replaced set for the destructor.
    m_previous = platform::install(services);

    // The settings file is read through the services just installed; the web client is built from it.
    tavo::TAVOSettings::set(tavo::TAVOSettings::load());
    setWebSettings(tavo::TAVOSettings::current().web);
}

void DesktopApp::setWebSettings(const platform::WebSettings& settings) {
    auto web = std::make_unique<platform::WebClient>(settings);
    platform::Services services = platform::services();
    services.web = web.get();
    // The new client is installed before the assignment below destroys the old one, so the
    // installed pointer does not dangle in between.
    platform::install(services);
    m_web = std::move(web);
}

DesktopApp::~DesktopApp() {
    // Runs before the members are destroyed, while the pointers being replaced are still valid.
    platform::install(m_previous);
}

platform::PreferenceStore& DesktopApp::prefs() {
    return *m_prefs;
}

}  // namespace ringroll
