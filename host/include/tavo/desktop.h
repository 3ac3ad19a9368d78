#pragma once
// The desktop host: the one object a game constructs to run the tavo SDK on a desktop machine.
//
//     tavo::DesktopHostOptions options;
//     options.applicationId = "com.example.hello";  // required: the package the configuration server is
//     options.version = "1.2.0";                    //   asked about, and the default data folder's name
//     options.assetsDir = "assets";                 // required: data/gbcfg.json, data/adcfg.json, resources/
//     tavo::DesktopHost host(options);              // every service installed, for as long as `host` lives
//     tavo::TAVOManager::init();
//     while (running) host.step(frameSeconds);      // once per frame
//
// What it installs (platform/Services.h): the log (standard error unless `log` names another), the
// preference store (`prefs.db`, SQLite) and the native component's event store (`events.db`) in the data
// folder, the packaged and data files, the device facts (this application's id and version, a random
// installation id kept in the data folder, the locale's language), a clock, the native bridge with the
// desktop stand-in of the maker's native component, the scene objects and the scheduler of frame sequences,
// the three ad networks' client libraries (simulated, in sandbox mode), and the web client built from the
// packaged settings (data/settings.json).
//
// Time. The SDK measures level durations, cooling times, cache lifetimes and the ad networks' latencies on
// the platform clock. The host's own clock is a game clock: it starts at the wall-clock time and moves only
// by step(), so every one of those times follows the game (a paused game does not age its ads, and a run
// stepped at a fixed frame time is the same on every run). A game that wants another clock passes `clock`.
//
// Engines. A game with its own engine passes its world as `objects` and its scheduler as `scheduler`, and
// its frame loop resumes the scheduler; without them the host keeps a world and a scheduler of its own and
// step() resumes the frame sequences (TAVOManager::updateRemoteConfig among them).
//
// Errors. The constructor throws std::invalid_argument when a required option is missing or malformed and
// std::runtime_error when the assets or the data folder cannot be used; each message names the option or
// the folder (also when `webClient` makes no client), and std::logic_error while another host is running.
// No other call throws. Main thread only.
//
// Runs. The host owns the SDK's run: everything the SDK keeps (the game configuration, the ad manager with
// its placements and their network controllers, the level times, the text tables, the settings) belongs to
// it and ends with it. One host at a time; after one is destroyed, the next one starts as clean as a new
// process: `TAVOManager::init()` answers true again, and the ad controllers are bound to its own networks,
// its own stores and data folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/adnetworks/SandboxSettings.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Device.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/Services.h"

#pragma GCC visibility push(default)

namespace tavo::platform {
class DesktopDevice;
class SqlitePreferenceStore;
class EventStore;
class EventDelivery;
class DesktopBridge;
class DesktopInterfManager;
class WebClient;
class World;
class FrameRunner;
struct WebSettings;
}  // namespace tavo::platform

namespace tavo {

class SdkRuntime;

struct DesktopHostOptions {
    // Required. The application id in reverse-domain form ("com.example.hello": letters, digits, '.', '_'
    // and '-'), and its version ("1.2.0").
    std::string applicationId;
    std::string version;
    // Required. The packaged assets folder: data/gbcfg.json, data/adcfg.json, optionally data/settings.json,
    // and resources/ (the text tables).
    std::filesystem::path assetsDir;
    // The persistent data folder; created when missing. Empty: $XDG_DATA_HOME/<applicationId>, else
    // ~/.local/share/<applicationId> (see defaultDataDir).
    std::filesystem::path dataDir;
    // The system language instead of the locale's.
    std::optional<tavo::platform::SystemLanguage> language;
    // The preference and event stores are only read: never created, written or moved aside, also when
    // damaged (what still reads is read, with an error line). For a tool that only inspects them.
    bool inspectStores = false;
    // Links (about panel, share, rating) are opened with the desktop's handler; off: they are only logged.
    bool openLinks = false;
    // How the simulated ad networks fill, how late they answer and their seed.
    tavo::platform::SandboxSettings adSandbox;
    // Receives every log line, the SDK's included. Null: standard error. Not owned; outlives the host.
    tavo::platform::Log* log = nullptr;
    // The platform clock. Null: the host's game clock (see above). Not owned; outlives the host.
    tavo::platform::Clock* clock = nullptr;
    // A game engine's scene objects and scheduler. Null: the host's own. Not owned; outlive the host.
    tavo::platform::SceneObjectDirectory* objects = nullptr;
    tavo::platform::Scheduler* scheduler = nullptr;
    // Makes the web client from the settings (the packaged ones, or setWebSettings'). Null: libcurl's
    // client (tavo::platform::CurlWebClient); a build without libcurl (the browser's) must pass one.
    std::function<std::unique_ptr<tavo::platform::WebClient>(const tavo::platform::WebSettings&)> webClient;
    // Opens a link that passed the device's checks (with `openLinks` set); answers whether it did. Null:
    // the desktop's handler (xdg-open).
    std::function<bool(const std::string&)> linkOpener;
    // The collector the native component delivers its events to (platform/EventDelivery.h): set, it
    // replaces the settings' "collector_url" ("" turns delivery off). Unset: the settings decide.
    std::optional<std::string> collectorUrl;
};

// The first folder that holds packaged assets (data/gbcfg.json or a resources/ folder): `requested` when
// given (an error when it holds none), else the first of `candidates` that does. Nothing, with `why` set
// (when given), when none does.
std::optional<std::filesystem::path> findAssets(const std::optional<std::filesystem::path>& requested,
                                                const std::vector<std::filesystem::path>& candidates,
                                                std::string* why = nullptr);
// "<folder of the running program>/<relative>" (a path inside an installed prefix), or nothing.
std::optional<std::filesystem::path> besideExecutable(const std::filesystem::path& relative);
// "en" or "zh" to a language; anything else is nothing.
std::optional<tavo::platform::SystemLanguage> parseLanguage(std::string_view text);

class DesktopHost {
  public:
    // Starts the SDK's run (tavo/SdkRuntime.h). Throws std::logic_error while another host is running.
    explicit DesktopHost(DesktopHostOptions options);
    // Ends the SDK's run: every SDK state back to its start, and the services that were installed before
    // the host put back. A host created after this one starts a run as clean as the process's first.
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // One frame of `seconds` (negative or not finite counts as 0): advances the game clock, delivers the
    // ad networks' events, steps the web transfers and the event delivery, and resumes the host's own frame
    // sequences.
    void step(double seconds);
    // Game seconds stepped so far.
    double time() const { return m_time; }

    // $XDG_DATA_HOME/<applicationId> when XDG_DATA_HOME is an absolute path, else
    // ~/.local/share/<applicationId>, else ./<applicationId>-data.
    static std::filesystem::path defaultDataDir(std::string_view applicationId);

    const DesktopHostOptions& options() const { return m_options; }
    const std::filesystem::path& assetsDir() const { return m_options.assetsDir; }
    const std::filesystem::path& dataDir() const { return m_options.dataDir; }
    tavo::platform::Log& log() { return *m_log; }
    tavo::platform::Clock& clock() { return *m_clock; }
    tavo::platform::PreferenceStore& prefs();
    tavo::platform::EventStore& events() { return *m_events; }
    tavo::platform::EventDelivery& delivery() { return *m_delivery; }
    tavo::platform::DesktopDevice& device() { return *m_device; }
    tavo::platform::DesktopInterfManager& nativeComponent() { return *m_interf; }
    tavo::platform::AdNetworks& ads() { return *m_ads; }
    tavo::platform::WebClient& web() { return *m_web; }
    tavo::platform::Scheduler& scheduler();

    // Replaces the web client by one with these settings (a tool's command-line options) and installs it;
    // requests of the old client end as cancelled.
    void setWebSettings(const tavo::platform::WebSettings& settings);

  private:
    DesktopHostOptions m_options;
    std::unique_ptr<tavo::platform::Log> m_ownLog;
    tavo::platform::Log* m_log = nullptr;
    std::unique_ptr<tavo::platform::ManualClock> m_gameClock;
    tavo::platform::Clock* m_clock = nullptr;
    std::unique_ptr<tavo::platform::DesktopFiles> m_files;
    std::unique_ptr<tavo::platform::SqlitePreferenceStore> m_prefs;
    std::unique_ptr<tavo::platform::EventStore> m_events;
    std::unique_ptr<tavo::platform::DesktopDevice> m_device;
    std::unique_ptr<tavo::platform::DesktopBridge> m_bridge;
    std::shared_ptr<tavo::platform::DesktopInterfManager> m_interf;
    std::unique_ptr<tavo::platform::AdNetworks> m_ads;
    std::unique_ptr<tavo::platform::WebClient> m_web;
    std::unique_ptr<tavo::platform::EventDelivery> m_delivery;
    std::unique_ptr<tavo::platform::FrameRunner> m_frames;
    std::unique_ptr<tavo::platform::World> m_world;
    double m_time = 0.0;
    double m_sinceAdCheck = 0.0;  // seconds of game time since the SDK last reloaded expired ads
    // The SDK's run on the services above; declared last, so that it ends before any of them goes.
    std::unique_ptr<SdkRuntime> m_runtime;
};

}  // namespace tavo

#pragma GCC visibility pop
