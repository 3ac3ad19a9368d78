#include "tavo/desktop.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "tavo/AdvertManager.h"
#include "tavo/SdkRuntime.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOSettings.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/desktop/DesktopBridge.h"
#include "tavo/desktop/DesktopDevice.h"
#include "tavo/desktop/DesktopInterfManager.h"
#include "tavo/desktop/EventDelivery.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/desktop/SqlitePreferenceStore.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/engine/FrameRunner.h"
#include "tavo/platform/engine/World.h"
#include "tavo/platform/web/WebClient.h"
#ifndef TAVO_HOST_NO_CURL
#include "tavo/web/WebClient.h"
#endif

namespace fs = std::filesystem;

namespace tavo {
namespace {

// How long a store waits for another process's lock (the game beside a tool) before a write fails.
constexpr int STORE_BUSY_TIMEOUT_MS = 2000;

bool validApplicationId(std::string_view id) {
    if (id.empty() || id.size() > 255 || id.front() == '.' || id.front() == '-') return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return id.find("..") == std::string_view::npos;
}

bool validVersion(std::string_view version) {
    if (version.empty() || version.size() > 64) return false;
    for (char c : version)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) return false;
    return true;
}

void checkOptions(DesktopHostOptions& o) {
    if (o.applicationId.empty()) throw std::invalid_argument("DesktopHostOptions.applicationId is required");
    if (!validApplicationId(o.applicationId))
        throw std::invalid_argument("DesktopHostOptions.applicationId \"" + o.applicationId +
                                    "\" is not an application id (letters, digits, '.', '_' and '-')");
    if (o.version.empty()) throw std::invalid_argument("DesktopHostOptions.version is required");
    if (!validVersion(o.version))
        throw std::invalid_argument("DesktopHostOptions.version \"" + o.version +
                                    "\" holds blanks or control characters");
    if (o.assetsDir.empty()) throw std::invalid_argument("DesktopHostOptions.assetsDir is required");
    std::error_code ec;
    if (!fs::is_directory(o.assetsDir, ec))
        throw std::runtime_error("the assets folder " + o.assetsDir.string() + " does not exist");
    if (o.dataDir.empty()) o.dataDir = DesktopHost::defaultDataDir(o.applicationId);
    fs::create_directories(o.dataDir, ec);
    if (!fs::is_directory(o.dataDir, ec))
        throw std::runtime_error("cannot create the data folder " + o.dataDir.string() +
                                 (ec ? ": " + ec.message() : std::string()));
}

bool looksLikeAssets(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "data" / "gbcfg.json", ec) || fs::is_directory(dir / "resources", ec);
}

}  // namespace

std::optional<fs::path> findAssets(const std::optional<fs::path>& requested,
                                   const std::vector<fs::path>& candidates, std::string* why) {
    if (requested) {
        if (looksLikeAssets(*requested)) return *requested;
        if (why)
            *why =
                "no packaged assets in " + requested->string() + " (expected data/gbcfg.json or resources/)";
        return std::nullopt;
    }
    for (const fs::path& dir : candidates)
        if (looksLikeAssets(dir)) return dir;
    if (why) *why = "cannot find the packaged assets; pass --assets DIR";
    return std::nullopt;
}

std::optional<fs::path> besideExecutable(const fs::path& relative) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.parent_path() / relative;
}

std::optional<tavo::platform::SystemLanguage> parseLanguage(std::string_view text) {
    if (text == "en") return tavo::platform::SystemLanguage::English;
    if (text == "zh") return tavo::platform::SystemLanguage::Chinese;
    return std::nullopt;
}

fs::path DesktopHost::defaultDataDir(std::string_view applicationId) {
    const std::string name(applicationId);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return fs::path(xdg) / name;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".local" / "share" / name;
    return fs::current_path() / (name + "-data");
}

DesktopHost::DesktopHost(DesktopHostOptions options) : m_options(std::move(options)) {
    // Refused before anything is opened: the running host's stores and services stay as they are.
    if (SdkRuntime::current() != nullptr)
        throw std::logic_error(
            "the tavo SDK is already running in this process (a tavo::DesktopHost lives): destroy that host "
            "before creating another; one host at a time");
    checkOptions(m_options);
    if (m_options.log != nullptr) {
        m_log = m_options.log;
    } else {
        m_ownLog = std::make_unique<tavo::platform::StderrLog>();
        m_log = m_ownLog.get();
    }
    if (m_options.clock != nullptr) {
        m_clock = m_options.clock;
    } else {
        m_gameClock = std::make_unique<tavo::platform::ManualClock>(tavo::platform::SystemClock().nowTicks());
        m_clock = m_gameClock.get();
    }
    m_files = std::make_unique<tavo::platform::DesktopFiles>(m_options.assetsDir, m_options.dataDir, m_log);
    const auto access = m_options.inspectStores ? tavo::platform::StoreAccess::Inspect
                                                : tavo::platform::StoreAccess::ReadWrite;
    m_prefs = std::make_unique<tavo::platform::SqlitePreferenceStore>(m_options.dataDir / "prefs.db", *m_log,
                                                                      STORE_BUSY_TIMEOUT_MS, access);
    m_events = std::make_unique<tavo::platform::EventStore>(m_options.dataDir / "events.db", *m_log,
                                                            STORE_BUSY_TIMEOUT_MS,
                                                            tavo::platform::EventStore::MAX_EVENTS, access);
    tavo::platform::DesktopDeviceOptions device;
    device.dataDir = m_options.dataDir;
    device.applicationId = m_options.applicationId;
    device.applicationVersion = m_options.version;
    device.languageOverride = m_options.language;
    device.headless = !m_options.openLinks;
    device.linkOpener = m_options.linkOpener;
    m_device = std::make_unique<tavo::platform::DesktopDevice>(device, *m_log);
    m_bridge = std::make_unique<tavo::platform::DesktopBridge>(*m_log);
    m_interf = std::make_shared<tavo::platform::DesktopInterfManager>(*m_events, *m_device, *m_clock, *m_log);
    m_bridge->registerClass(m_interf);
    m_ads = std::make_unique<tavo::platform::AdNetworks>(m_options.adSandbox);

    tavo::platform::Scheduler* scheduler = m_options.scheduler;
    if (scheduler == nullptr) {
        m_frames = std::make_unique<tavo::platform::FrameRunner>(m_log);
        scheduler = &m_frames->scheduler();
    }
    tavo::platform::SceneObjectDirectory* objects = m_options.objects;
    if (objects == nullptr) {
        m_world = std::make_unique<tavo::platform::World>(*scheduler, m_log);
        objects = m_world.get();
    }

    tavo::platform::Services services;
    services.log = m_log;
    services.prefs = m_prefs.get();
    services.files = m_files.get();
    services.device = m_device.get();
    services.clock = m_clock;
    services.bridge = m_bridge.get();
    services.objects = objects;
    services.scheduler = scheduler;
    services.ads = m_ads.get();
    m_runtime = std::make_unique<SdkRuntime>(services);  // a clean SDK run, on these services

    // The settings file is read through the services just installed; the web client is built from it.
    TAVOSettings::set(TAVOSettings::load());
    setWebSettings(TAVOSettings::current().web);

    tavo::platform::DeliverySettings delivery;
    delivery.collectorUrl = m_options.collectorUrl.value_or(TAVOSettings::current().collectorUrl);
    m_delivery = std::make_unique<tavo::platform::EventDelivery>(
        *m_events, *m_log, delivery, [this] { return m_web.get(); },
        [this] {
            tavo::platform::DeliveryContext c;
            c.app = m_options.applicationId;
            c.version = m_options.version;
            c.device = m_device->deviceId();
            c.key = m_device->deliveryKey();
            c.channel = TAVOManager::channel().value_or(std::string());
            c.experiment = tavo::platform::experimentTag(
                m_prefs->getString(TAVOUtil::PREFERENCE_TAG_GBCONFIG, std::nullopt));
            return tavo::platform::sanitized(std::move(c));
        });
}

DesktopHost::~DesktopHost() {
    // The host's scene objects and the sequences still running (which may hold web requests and scene
    // handles) end before the services they use; then the SDK's run ends, its state going while the
    // services are still there, and the services installed before the host are put back.
    m_world.reset();
    m_frames.reset();
    m_delivery.reset();
    m_runtime.reset();
}

void DesktopHost::step(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    m_time += seconds;
    if (m_gameClock) m_gameClock->advanceSeconds(seconds);
    m_ads->deliverPending();
    // Once a second, ads that expired while the game did not ask for them are loaded afresh.
    m_sinceAdCheck += seconds;
    if (m_sinceAdCheck >= 1.0) {
        m_sinceAdCheck = 0;
        if (tavo::AdvertManager* manager = tavo::TAVOManager::adManager()) manager->reloadExpired();
    }
    m_web->step();
    m_delivery->step();
    if (m_frames) m_frames->step(seconds);
}

tavo::platform::PreferenceStore& DesktopHost::prefs() {
    return *m_prefs;
}

tavo::platform::Scheduler& DesktopHost::scheduler() {
    return tavo::platform::scheduler();
}

void DesktopHost::setWebSettings(const tavo::platform::WebSettings& settings) {
    std::unique_ptr<tavo::platform::WebClient> web;
    if (m_options.webClient) web = m_options.webClient(settings);
#ifndef TAVO_HOST_NO_CURL
    if (!web) web = std::make_unique<tavo::platform::CurlWebClient>(settings);
#endif
    if (!web) throw std::invalid_argument("DesktopHostOptions.webClient made no web client");
    tavo::platform::Services services = m_runtime->services();
    services.web = web.get();
    m_runtime->setServices(services);
    m_web = std::move(web);
}

}  // namespace tavo
