// tavo simulate: runs the real SDK over a run of levels, as the game calls it, against the sandbox ad
// networks and a virtual clock, and prints what the level-end rule decided at each level end. This is how the
// ad rules ("advertparam_<placement>_lowerlevel", "..._levelinterval", "..._levelcoolingtime") are tuned
// before they ship.
//
// The run: start-up (`TAVOManager::init`) and the game's preloading of its placements (--placements, and the
// level-end placement); then for each level a `levelStart`, S virtual seconds of play during which the
// networks answer the loads (their latency is at most S, so the level-end ad has had time to load at the
// given fill rate), and a `levelSuccess` with `ifShowAd` true and the duration measured by the SDK. The
// level-end placement is --placement (default "levelend_it", the one `levelSuccess` decides on); for another
// name the level end is reported with `ifShowAd` false and the rule is asked for that placement
// (`showOrLoadAdvertmentByParam`) right after it, as such a game would. Every K level ends the application
// restarts: the SDK's process state and the networks are gone, the preference store (with the countdown and
// the run count) stays, and start-up and preloading run again.
//
// Choices:
// - Without --gbcfg and --adcfg the packaged files are simulated. Without --data-dir the run starts from a
//   fresh preference store in a temporary folder, removed afterwards, so that two runs with the same options
//   give the same rows; with --data-dir the store there is used and kept (its countdown and run count carry
//   over into the next simulation).
// - The virtual clock starts at 2024-01-01 09:00 local time.
// - Unity Ads knows the game's placements from its dashboard, not from the SDK's questions: every "adid" of a
//   "Unity" ad in the ad configuration is announced to the sandbox client, so it becomes ready by itself
//   after initialisation as the real network's placements do.
// - The SDK's log is not shown; --log sends every line of the SDK and of the networks to stderr. A
//   configuration without the level-end placement (or a placement of --placements) is named on stderr once,
//   the level-end placement with the finding `tavo lint --placements NAME` gives for it.
// - A configuration the SDK refuses (a game configuration that is not a JSON object; an ad configuration
//   that is not one, or lacks a "vendorList" or "placeList" array) is an error: the run would show what no
//   shipped game shows (with no ad rules at all, an ad at every level end). Why is said with the finding
//   `tavo lint` gives for that file, as it prints it.
// - Memory does not grow with the number of levels: each row's events are dropped once it is printed, and
//   the summary keeps counters only.
//
// Devices and delivery (--devices N, --collect URL): N simulated players, one after the other, each with
// its own data folder (DIR/device-<i> under --data-dir or the temporary folder; with one device the data
// folder itself), so its own installation id, preference store and event store (events.db), into which the
// native component puts every event the SDK reports. With --collect, the run then delivers every device's
// pending events to the collector at URL as the game would (EventDelivery.h: gzip batches, POST /collect,
// acknowledged events marked delivered, back-off on failures), --parallel devices at a time on one libcurl
// multi handle, and ends when all are delivered or --collect-seconds have passed (then exit code 2). A
// data folder kept with --data-dir carries its undelivered events over into the next run. --ca names the
// CA file that verifies the collector; --allow-http allows a plain http collector on this machine.
//
// The configuration server (--server URL): at each application start, after start-up, the device runs the
// SDK's own remote refresh (`TAVOManager::updateRemoteConfig`) against the server at URL, over the same web
// client as the delivery (--ca, --allow-http), before it plays. So each device gets the configuration the
// server answers for it (under an experiment, its variant's), the SDK stores it as it came, with its
// "experiment" tag, and the device's delivered events carry that tag. A device whose refresh left no stored
// game configuration (the server could not be reached, or it answered none) plays the packaged one and is
// counted; any such device makes the exit code 2.
//
// The player model: after each level end a player quits (plays no further level) with the chance
// --quit-per-level, and after a level end that showed the interstitial, also with the chance
// --quit-per-interstitial; both default to 0 (every player plays every level). The draws come from a
// generator of the player's own, seeded from --seed and the device's number, apart from the networks' draws:
// the same options give the same players. A player who quits ends the device's run there (its remaining
// level ends are not played).
//
// A fresh data folder is given an installation id drawn from --seed and the device's number (a kept one
// keeps its own): the same seed simulates the same players, whom an experiment splits the same way. Give
// another --seed to add other players to a collector's store.
//
// With more than one device, the per-device lines on stderr give way to one line at the end: devices,
// level ends, shown, players who quit, and (with --server) how many devices were refreshed.
//
// Exit codes: 0 done; 2 a non-finite number, a configuration that cannot be read or that the SDK refuses, or
// a data folder that cannot be made.
//
// Summary, after the rows (text: a block of lines; --json: a last line {"summary": {...}}): level ends; due
// (the countdown had run down: the shown, no-ad, show-failed and not-cooled rows); shown; per network
// ("Admob", "TopOn", "Unity") the ad requests, fills ("onAdReady"), shows ("onAdShow") and failures
// ("onAdFailed") of every placement over the whole run (the text names what each column counts; Unity's
// requests read "n/a" when none was reported, as its full-screen units load by themselves and report none);
// and four counts of faults, each of which must be 0:
//   phantom shows      rows reported shown whose events hold no show event ("<network>-<type>:onAdShow") of
//                      any network: an ad the rule counted that never reached the screen;
//   double reports     rows whose events hold more than one full-screen show event: two impressions (or one
//                      reported twice) for one level end;
//   unrequested shows  ads put on screen that no show asked for: a full-screen ad beyond the one a shown row
//                      started, or outside a level end, and any banner (the simulation never shows one; a
//                      banner placement named by --placement may show at its own level ends), counted at the
//                      presenter the networks hand their ads to;
//   missed shows       due rows not shown although a unit of the placement still held an ad it could show
//                      (loaded and not expired) once the level end was over.
// A row counts as shown only when a network confirmed the impression: a show the rule started that failed
// first ("iner_trigger_failed") is a "show-failed" row.
//
// Rows (text: a header, then one aligned row per level end; --json: one object per line):
//   run        the application run (1 before the first restart)
//   level      the level number
//   before     the stored countdown before the level end ("absent" / null while there is none)
//   shown      whether the rule showed the ad ("yes"/"no", true/false)
//   reason     below-lowest  the level is below "lowerlevel"; the countdown is not touched
//              not-due       the countdown had not run down
//              not-cooled    due, but "levelcoolingtime" had not passed since the last rule-driven show
//              shown         due, cooled and an ad was ready: it was shown
//              no-ad         due and cooled, but no ad was ready: a load was started instead
//              show-failed   an ad was ready but its show was refused
//   countdown  the stored countdown after the level end ("absent" / null while there is none)
//   events     the analytics events reported from the level end until the shown ad was closed, in order;
//              ad events as "<network>-<type>:<event-name>" ("TopOn-Interstitial:onAdShow")

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConfigLint.h"
#include "RingrollPaths.h"
#include "SandboxOptions.h"
#include "TavoCommands.h"
#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/SdkRuntime.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOSettings.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/desktop/DesktopDevice.h"
#include "tavo/desktop/EventDelivery.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/desktop/SqlitePreferenceStore.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/bridge/NativeBridge.h"
#include "tavo/platform/engine/Scheduler.h"
#include "tavo/platform/json/Json.h"
#include "tavo/web/WebClient.h"

namespace fs = std::filesystem;

namespace ringroll::tavo_cli {
namespace {

constexpr const char* NETWORKS[] = {"Admob", "TopOn", "Unity"};
// 2024-01-01 09:00:00 as local wall-clock ticks.
constexpr int64_t START_TICKS = int64_t{1704099600} * tavo::platform::TICKS_PER_SECOND;
// Delivery passes after a level end: enough for a shown ad to open, close and ask for its reload.
constexpr int FLUSH_PASSES = 16;
// How often the simulated host lets the SDK reload expired ads, in virtual seconds.
constexpr int64_t RELOAD_CHECK_SECONDS = 30;

struct Options {
    std::string gbcfg, adcfg;
    int64_t levels = 10;
    int64_t startLevel = 0;
    double secondsBetween = 60;
    double fill = 1.0;
    int64_t restartEvery = 0;
    uint64_t seed = 1;
    bool json = false;
    bool log = false;
    std::string placement = "levelend_it";
    std::vector<std::string> placements;
    // How the sandbox networks behave (the latency's default: at most 1 s, no longer than the play between
    // level ends).
    NetworkBehaviourOptions networks;
    int64_t devices = 1;
    std::string collect;
    std::string ca;
    bool allowHttp = false;
    int64_t parallel = 16;
    double collectSeconds = 120;
    std::string server;  // the configuration server each device refreshes from; empty: none
    double quitPerLevel = 0;
    double quitPerInterstitial = 0;
};

// What one device's run came to, for the line that closes a run of several devices.
struct DeviceOutcome {
    uint64_t levelEnds = 0, shown = 0;
    bool quit = false;
    bool refreshed = false;
    bool faults = false;
};

// Counters of the whole run, per network and over the rows.
struct Summary {
    struct Network {
        uint64_t requests = 0, fills = 0, shows = 0, failures = 0;
        uint64_t impressions = 0;  // as the network counted them
        double revenue = 0;        // US dollars, the networks' estimate
    };
    uint64_t levelEnds = 0, due = 0, shown = 0, phantomShows = 0;
    uint64_t doubleReports = 0, unrequestedShows = 0, missedShows = 0;
    std::map<std::string, Network, std::less<>> networks;

    // Counts one reported ad event ("TopOn-Interstitial" with the event-name "onAdShow").
    void count(const std::string& name, std::string_view eventName) {
        const auto dash = name.find('-');
        if (dash == std::string::npos || eventName.empty()) return;
        Network& n = networks[name.substr(0, dash)];
        if (eventName == "request")
            ++n.requests;
        else if (eventName == "onAdReady")
            ++n.fills;
        else if (eventName == "onAdShow")
            ++n.shows;
        else if (eventName == "onAdFailed")
            ++n.failures;
    }
    // Adds what one application run's networks counted.
    void countImpressions(const tavo::platform::AdNetworks& ads) {
        constexpr std::pair<const char*, tavo::platform::AdNetwork> names[] = {
            {"Admob", tavo::platform::AdNetwork::Admob},
            {"TopOn", tavo::platform::AdNetwork::TopOn},
            {"Unity", tavo::platform::AdNetwork::UnityAds}};
        for (const auto& [name, network] : names) {
            const tavo::platform::AdImpressionTotals t = ads.impressions(network);
            if (t.impressions == 0) continue;
            Network& n = networks[name];
            n.impressions += t.impressions;
            n.revenue += t.revenue;
        }
    }
    Network of(const char* network) const {
        const auto it = networks.find(network);
        return it == networks.end() ? Network{} : it->second;
    }
};

// Every line to stderr with --log; nothing otherwise (an ad that never loaded logs its expiry at error
// level at each question, which would bury the rows).
class SimulationLog : public tavo::platform::Log {
  public:
    explicit SimulationLog(bool all) : m_all(all) {}
    void write(tavo::platform::LogSeverity severity, std::string_view line) override {
        if (m_all) m_out.write(severity, line);
    }

  private:
    bool m_all;
    tavo::platform::StderrLog m_out{stderr};
};

// The native component as the simulation sees it: it keeps the events reported to it.
struct ReportedEvent {
    std::string name;
    std::string params;
};

// The event-name of an ad event's parameters, "" for other events.
std::string_view adEventName(std::string_view params) {
    const std::string_view tag = "|event-name,";
    const auto at = params.find(tag);
    if (at == std::string_view::npos) return {};
    const auto from = at + tag.size();
    return params.substr(from, params.find('|', from) - from);
}

// Keeps the events of the current row (dropped once the row is printed) and counts every ad event of the run.
struct EventSink {
    std::vector<ReportedEvent> events;
    Summary summary;
    void add(std::string name, std::string params) {
        summary.count(name, adEventName(params));
        events.push_back({std::move(name), std::move(params)});
    }
};

class RecordingClass : public tavo::platform::NativeClass {
  public:
    RecordingClass(std::string name, EventSink& sink, tavo::platform::EventStore* store,
                   tavo::platform::Clock* clock)
        : m_name(std::move(name)), m_sink(sink), m_store(store), m_clock(clock) {}
    const std::string& name() const override { return m_name; }
    void callStatic(std::string_view method, const tavo::platform::NativeArgs& args) override {
        if (method != "reportEvent" || args.size() < 4) return;
        const auto* name = std::get_if<std::string>(&args[2]);
        const auto* params = std::get_if<std::string>(&args[3]);
        const auto* vendor = std::get_if<std::string>(&args[1]);
        // The device's native component keeps it, as the game's does.
        if (m_store)
            m_store->append(vendor ? *vendor : "", name ? *name : "", params ? *params : "",
                            m_clock->nowTicks());
        m_sink.add(name ? *name : "", params ? *params : "");
    }

  private:
    std::string m_name;
    EventSink& m_sink;
    tavo::platform::EventStore* m_store;
    tavo::platform::Clock* m_clock;
};

class RecordingBridge : public tavo::platform::NativeBridge {
  public:
    std::shared_ptr<tavo::platform::NativeClass> findClass(std::string_view fullName) override {
        return std::make_shared<RecordingClass>(std::string(fullName), sink, store, clock);
    }
    EventSink sink;
    tavo::platform::EventStore* store = nullptr;
    tavo::platform::Clock* clock = nullptr;
};

// "<name>" or, for an ad event, "<name>:<event-name>".
std::string eventLabel(const ReportedEvent& e) {
    const std::string_view eventName = adEventName(e.params);
    if (eventName.empty()) return e.name;
    return e.name + ":" + std::string(eventName);
}

bool isShowEvent(const std::string& label) {
    const std::string_view suffix = ":onAdShow";
    return label.size() > suffix.size() &&
           label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isFullScreenShowEvent(const std::string& label) {
    return isShowEvent(label) && label.find("-Banner:") == std::string::npos;
}

// Where the sandbox networks put their ads: ends each full-screen ad at once, as watched to the end, and
// counts what went on screen while a show was allowed (`allow` full-screen ads, banners when `allowBanners`)
// and what went on screen otherwise.
class CountingPresenter : public tavo::platform::AdPresenter {
  public:
    void presentFullScreen(const tavo::platform::AdDisplay&,
                           tavo::platform::AdPresentation presentation) override {
        if (m_allowFullScreen > 0)
            --m_allowFullScreen;
        else
            ++unrequested;
        presentation.finish(tavo::platform::AdEnding::Completed);
    }
    void showBanner(const tavo::platform::AdDisplay&, tavo::platform::BannerSide) override {
        if (!m_allowBanners) ++unrequested;
    }
    void hideBanner(const tavo::platform::AdDisplay&) override {}

    void allow(int fullScreen, bool banners) {
        m_allowFullScreen = fullScreen;
        m_allowBanners = banners;
    }

    uint64_t unrequested = 0;

  private:
    int m_allowFullScreen = 0;
    bool m_allowBanners = false;
};

void printSummary(const Summary& s, bool json) {
    if (json) {
        nlohmann::ordered_json networks = nlohmann::ordered_json::object();
        for (const char* name : NETWORKS) {
            const Summary::Network n = s.of(name);
            networks[name] = {{"requests", n.requests},
                              {"fills", n.fills},
                              {"shows", n.shows},
                              {"failures", n.failures},
                              {"impressions", n.impressions},
                              {"revenue", n.revenue}};
        }
        const nlohmann::ordered_json j{{"summary",
                                        {{"levelEnds", s.levelEnds},
                                         {"due", s.due},
                                         {"shown", s.shown},
                                         {"phantomShows", s.phantomShows},
                                         {"doubleReports", s.doubleReports},
                                         {"unrequestedShows", s.unrequestedShows},
                                         {"missedShows", s.missedShows},
                                         {"networks", networks}}}};
        std::cout << j.dump() << "\n";
        std::cout.flush();
        return;
    }
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("\nsummary: %llu level ends, %llu due, %llu shown, %llu phantom shows\n", u(s.levelEnds),
                u(s.due), u(s.shown), u(s.phantomShows));
    std::printf("faults: %llu double reports, %llu unrequested shows, %llu missed shows\n",
                u(s.doubleReports), u(s.unrequestedShows), u(s.missedShows));
    std::printf("%-8s %9s %9s %9s %9s %11s %11s\n", "network", "requests", "fills", "shows", "failures",
                "impressions", "revenue");
    double revenue = 0;
    for (const char* name : NETWORKS) {
        const Summary::Network n = s.of(name);
        // Unity Ads' full-screen units load by themselves and report a request only for a fresh load of an
        // expired unit: none counted is "n/a".
        const bool noRequests = std::string_view(name) == "Unity" && n.requests == 0;
        const std::string requests = noRequests ? "n/a" : std::to_string(u(n.requests));
        std::printf("%-8s %9s %9llu %9llu %9llu %11llu %11.4f\n", name, requests.c_str(), u(n.fills),
                    u(n.shows), u(n.failures), u(n.impressions), n.revenue);
        revenue += n.revenue;
    }
    std::printf(
        "requests: loads asked of the network (\"request\"); fills: ads it loaded (\"onAdReady\"); "
        "shows: ads on screen (\"onAdShow\"); failures: loads or shows that failed (\"onAdFailed\"); "
        "impressions and revenue: as the network counted and valued them (US dollars); all placements, "
        "whole run.\n"
        "n/a: Unity Ads loads its full-screen units by itself and reports no request for them.\n");
    std::printf("estimated revenue: %.4f USD\n", revenue);
    std::fflush(stdout);
}

// A temporary folder removed with its content when it goes.
class ScratchDir {
  public:
    ScratchDir() {
        std::random_device rd;
        m_path = fs::temp_directory_path() /
                 ("tavo-simulate-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

struct Row {
    int64_t run;
    int64_t level;
    std::optional<int32_t> before;
    bool shown;
    std::string reason;
    std::optional<int32_t> countdown;
    std::vector<std::string> events;
};

std::string countText(const std::optional<int32_t>& v) {
    return v ? std::to_string(*v) : "absent";
}

void printRow(const Row& row, bool json) {
    if (json) {
        nlohmann::ordered_json j{
            {"run", row.run},
            {"level", row.level},
            {"before", row.before ? nlohmann::ordered_json(*row.before) : nullptr},
            {"shown", row.shown},
            {"reason", row.reason},
            {"countdown", row.countdown ? nlohmann::ordered_json(*row.countdown) : nullptr},
            {"events", row.events}};
        std::cout << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return;
    }
    std::string events;
    for (const auto& e : row.events) events += (events.empty() ? "" : ",") + e;
    std::printf("%-4lld %-6lld %-7s %-6s %-13s %-10s %s\n", static_cast<long long>(row.run),
                static_cast<long long>(row.level), countText(row.before).c_str(), row.shown ? "yes" : "no",
                row.reason.c_str(), countText(row.countdown).c_str(), events.c_str());
    std::fflush(stdout);
}

class Simulation {
  public:
    // `missingWhy`: the lint finding that says why the level-end placement is not there, if it is not.
    // `web`: the web client of the refresh (--server), null without one.
    Simulation(const Options& o, const fs::path& assetsDir, const fs::path& dataDir,
               std::vector<std::string> unityPlacements, std::string missingWhy,
               tavo::platform::WebClient* web = nullptr)
        : m_options(o),
          m_web(web),
          m_missingWhy(std::move(missingWhy)),
          m_unityPlacements(std::move(unityPlacements)),
          m_log(o.log),
          m_files(assetsDir, dataDir),
          m_prefs(dataDir / "prefs.db", m_log),
          m_device(
              [&] {
                  tavo::platform::DesktopDeviceOptions d;
                  d.dataDir = dataDir;
                  return d;
              }(),
              m_log),
          m_clock(START_TICKS),
          m_events(dataDir / "events.db", m_log) {
        m_bridge.store = &m_events;
        m_bridge.clock = &m_clock;
        m_settings = o.networks.settings();
        m_settings.fillRate = o.fill;
        // Loads answer within a level's play time (as a median), so the level-end ad has had its chance to
        // load.
        m_settings.loadLatencySeconds =
            o.networks.latency ? *o.networks.latency : std::min(1.0, o.secondsBetween);
        m_settings.seed = o.seed;
        m_player.seed(o.seed ^ 0x9e3779b97f4a7c15ULL);
        m_outcome.refreshed = m_web == nullptr;
    }

    ~Simulation() {
        m_runtime.reset();  // the last run's SDK state goes while its network clients are there
        m_ads.reset();
    }
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    const DeviceOutcome& outcome() const { return m_outcome; }

    void run() {
        const std::string& placement = m_options.placement;
        const bool sdkLevelEnd = placement == tavo::TAVOManager::AD_LEVELEND_INTERTISITIAL;
        const std::string key = std::string(tavo::TAVOManager::ADVERTPARAM_PREFIX) + "_" + placement + "_" +
                                tavo::TAVOManager::ADVERTPARAM_LI_SUFFIX;
        Summary& summary = m_bridge.sink.summary;
        int64_t run = 0;
        for (int64_t i = 0; i < m_options.levels; ++i) {
            if (i == 0 || (m_options.restartEvery > 0 && i % m_options.restartEvery == 0))
                startApplication(++run);
            const int64_t level = m_options.startLevel + i;
            const auto levelNum = static_cast<int32_t>(level);
            const std::string text = std::to_string(level);

            tavo::TAVOManager::levelStart({}, text, levelNum, "0");
            // `levelStart` preloads "levelend_it" itself; a game with another level-end placement does so.
            if (!sdkLevelEnd) tavo::TAVOManager::loadAdvertmentIfNot(placement, {}, nullptr);
            play(m_options.secondsBetween);

            Row row{run, level, storedInt(key), false, "", std::nullopt, {}};
            m_bridge.sink.events.clear();  // what happened during play belongs to no row
            // One show may reach the screen now: the one the rule starts (a banner placement's own banner).
            m_presenter.allow(1, levelEndIsBanner());
            bool started = false;
            if (sdkLevelEnd) {
                tavo::TAVOManager::levelSuccess({}, text, levelNum, std::nullopt, "0", true);
            } else {
                tavo::TAVOManager::levelSuccess({}, text, levelNum, std::nullopt, "0", false);
                started = tavo::TAVOManager::showOrLoadAdvertmentByParam(placement, {}, levelNum);
            }
            flush();
            m_presenter.allow(0, false);
            row.countdown = storedInt(key);
            for (const ReportedEvent& e : m_bridge.sink.events) row.events.push_back(eventLabel(e));
            m_bridge.sink.events.clear();
            if (sdkLevelEnd) started = contains(row.events, "iner_trigger");
            row.shown = started && !contains(row.events, tavo::TAVOManager::INER_TRIGGER_FAILED);
            row.reason = reasonOf(row, levelNum);
            ++summary.levelEnds;
            if (row.reason != "below-lowest" && row.reason != "not-due") ++summary.due;
            if (row.shown) {
                ++summary.shown;
                if (std::none_of(row.events.begin(), row.events.end(), isShowEvent)) ++summary.phantomShows;
            }
            if (std::count_if(row.events.begin(), row.events.end(), isFullScreenShowEvent) > 1)
                ++summary.doubleReports;
            if ((row.reason == "no-ad" || row.reason == "show-failed") && placementCouldShow())
                ++summary.missedShows;
            printRow(row, m_options.json);
            if (playerQuits(row.shown)) {
                m_outcome.quit = true;
                break;
            }
        }
        summary.unrequestedShows = m_presenter.unrequested;
        if (m_ads) summary.countImpressions(*m_ads);
        printSummary(summary, m_options.json);
        m_outcome.levelEnds = summary.levelEnds;
        m_outcome.shown = summary.shown;
        m_outcome.faults =
            summary.phantomShows + summary.doubleReports + summary.unrequestedShows + summary.missedShows > 0;
        if (m_options.devices == 1)
            std::cerr << "tavo simulate: " << summary.shown << " of " << summary.levelEnds
                      << " level ends showed \"" << placement << "\""
                      << (m_outcome.quit ? " (the player quit)" : "") << "\n";
        if (summary.phantomShows > 0)
            std::cerr << "tavo simulate: " << summary.phantomShows
                      << " level ends were reported shown without a show event of any network\n";
        if (summary.doubleReports + summary.unrequestedShows + summary.missedShows > 0)
            std::cerr << "tavo simulate: the mediation misbehaved: " << summary.doubleReports
                      << " double reports, " << summary.unrequestedShows << " unrequested shows, "
                      << summary.missedShows << " missed shows\n";
    }

  private:
    // A draw of the player model after a level end (see the top of this file).
    bool playerQuits(bool interstitialShown) {
        const auto draw = [this] { return static_cast<double>(m_player() >> 11) * 0x1.0p-53; };
        const bool tired = draw() < m_options.quitPerLevel;
        const bool annoyed = draw() < m_options.quitPerInterstitial;
        return tired || (interstitialShown && annoyed);
    }

    // The SDK's remote refresh, run to its end as the game's frames would run it.
    void refresh() {
        tavo::TAVOSettings::Values settings = tavo::TAVOSettings::current();
        settings.configServer = m_options.server;
        settings.web.allowHttp = m_options.allowHttp;
        settings.web.caBundle = m_options.ca;
        tavo::TAVOSettings::set(settings);
        const tavo::platform::SequenceId id = m_scheduler.start(tavo::TAVOManager::updateRemoteConfig());
        const auto start = std::chrono::steady_clock::now();
        double time = 0;
        while (m_scheduler.running(id)) {
            m_web->step();
            time += 1.0 / 60;
            m_scheduler.beginFrame(time);
            m_scheduler.resumeDue(time);
            m_scheduler.resumeEndOfFrame();
            if (!m_scheduler.running(id)) break;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
                m_scheduler.cancel(id);
                break;
            }
            m_web->wait(std::chrono::milliseconds(5));
        }
        flush();
        if (m_prefs.getString(tavo::TAVOUtil::PREFERENCE_TAG_GBCONFIG, std::nullopt))
            m_outcome.refreshed = true;
    }

    static bool contains(const std::vector<std::string>& events, const std::string& name) {
        return std::find(events.begin(), events.end(), name) != events.end();
    }

    std::string reasonOf(const Row& row, int32_t levelNum) const {
        const std::string& placement = m_options.placement;
        if (row.shown) return "shown";
        if (levelNum < tavo::TAVOManager::getAdvertParamLowestLevel(placement)) return "below-lowest";
        if (contains(row.events, "ADSHOW_" + placement + "_load")) return "no-ad";
        if (contains(row.events, "ADSHOW_" + placement + "_show")) return "show-failed";
        if (int64_t{row.before.value_or(-1)} - 1 > 0) return "not-due";
        return "not-cooled";
    }

    bool levelEndIsBanner() const {
        tavo::AdvertManager* manager = tavo::TAVOManager::adManager();
        const tavo::AdvertPlacement* p = manager ? manager->getPlacement(m_options.placement) : nullptr;
        return p != nullptr && p->Type() == tavo::AdvertManager::ADTYPE_BANNER;
    }

    // A unit of the level-end placement holds an ad it could show now (asked without side effects).
    bool placementCouldShow() const {
        tavo::AdvertManager* manager = tavo::TAVOManager::adManager();
        const tavo::AdvertPlacement* p = manager ? manager->getPlacement(m_options.placement) : nullptr;
        if (p == nullptr) return false;
        return std::any_of(p->controllers().begin(), p->controllers().end(),
                           [](const auto& c) { return c->inspectState() == "loaded"; });
    }

    // The stored integer under `key`, or nothing while the key holds none.
    std::optional<int32_t> storedInt(const std::string& key) {
        constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        const int32_t a = m_prefs.getInt(key, lo);
        if (a == lo && m_prefs.getInt(key, hi) == hi) return std::nullopt;
        return a;
    }

    // A fresh process: no SDK state, new network clients; the preference store stays.
    void startApplication(int64_t run) {
        m_runtime.reset();  // ends the last run before its network clients go
        if (m_ads) m_bridge.sink.summary.countImpressions(*m_ads);
        m_ads.reset();
        tavo::platform::SandboxSettings settings = m_settings;
        settings.seed = m_settings.seed + static_cast<uint64_t>(run - 1);
        m_ads = std::make_unique<tavo::platform::AdNetworks>(settings);
        m_ads->setLogging(m_options.log);
        m_ads->setPresenter(&m_presenter);
        for (const auto& id : m_unityPlacements) m_ads->unityAds().knowPlacement(id);

        tavo::platform::Services s;
        s.log = &m_log;
        s.prefs = &m_prefs;
        s.files = &m_files;
        s.device = &m_device;
        s.clock = &m_clock;
        s.bridge = &m_bridge;
        s.ads = m_ads.get();
        s.scheduler = &m_scheduler;
        s.web = m_web;
        m_runtime = std::make_unique<tavo::SdkRuntime>(s);  // this run, as clean as a new process's

        tavo::AdvertPlacement::seedRandom(settings.seed);
        tavo::TAVOManager::init();
        if (m_web) refresh();
        tavo::AdvertManager* manager = tavo::TAVOManager::adManager();
        if (run == 1 && manager->getPlacement(m_options.placement) == nullptr)
            std::cerr << "tavo simulate: the ad configuration has no placement \"" << m_options.placement
                      << "\": no level end can show an ad\n"
                      << m_missingWhy << "\n";
        std::vector<std::string> preload = m_options.placements;
        if (std::find(preload.begin(), preload.end(), m_options.placement) == preload.end())
            preload.push_back(m_options.placement);
        for (const std::string& placement : preload) {
            if (run == 1 && placement != m_options.placement && manager->getPlacement(placement) == nullptr)
                std::cerr << "tavo simulate: the ad configuration has no placement \"" << placement << "\"\n";
            tavo::TAVOManager::loadAdvertmentIfNot(placement, {}, nullptr);
        }
        flush();
    }

    // Moves the virtual clock on by `seconds`, delivering every network outcome at its time.
    void play(double seconds) {
        const int64_t target =
            m_clock.nowTicks() + static_cast<int64_t>(seconds * tavo::platform::TICKS_PER_SECOND);
        // Each step moves to the next outcome; the bound only guards against outcomes that keep falling due
        // at the same instant.
        // As a host does, the SDK is given a moment every RELOAD_CHECK_SECONDS to load afresh the ads that
        // expired meanwhile.
        const int64_t checkEvery = RELOAD_CHECK_SECONDS * tavo::platform::TICKS_PER_SECOND;
        int64_t nextCheck = m_clock.nowTicks() + checkEvery;
        for (int step = 0; step < 1'000'000; ++step) {
            const auto next = m_ads->nextOutcomeTicks();
            const int64_t at = std::min(next.value_or(target), nextCheck);
            if (at > target) break;
            if (at > m_clock.nowTicks()) m_clock.set(at);
            if (at == nextCheck) {
                if (tavo::AdvertManager* manager = tavo::TAVOManager::adManager()) manager->reloadExpired();
                nextCheck += checkEvery;
            }
            flush();
        }
        m_clock.set(target);
        flush();
    }

    void flush() {
        for (int pass = 0; pass < FLUSH_PASSES; ++pass) {
            m_ads->deliverPending();
            if (m_ads->pendingEvents() == 0) break;
        }
    }

    Options m_options;
    tavo::platform::WebClient* m_web;
    std::string m_missingWhy;
    std::vector<std::string> m_unityPlacements;
    SimulationLog m_log;
    tavo::platform::DesktopFiles m_files;
    tavo::platform::SqlitePreferenceStore m_prefs;
    tavo::platform::DesktopDevice m_device;
    tavo::platform::ManualClock m_clock;
    tavo::platform::EventStore m_events;
    RecordingBridge m_bridge;
    tavo::platform::SandboxSettings m_settings;
    CountingPresenter m_presenter;  // before the networks: they hand it their ads until they go
    std::unique_ptr<tavo::platform::AdNetworks> m_ads;
    tavo::platform::Scheduler m_scheduler;  // the refresh's frame sequence
    std::mt19937_64 m_player;               // the player model's draws
    DeviceOutcome m_outcome;
    std::unique_ptr<tavo::SdkRuntime> m_runtime;  // the application run now going
};

// The "adid" of every "Unity" ad of an ad configuration text.
std::vector<std::string> unityPlacementIds(std::string_view adConfigText) {
    std::vector<std::string> ids;
    const auto parsed = tavo::platform::parseJsonObject(adConfigText);
    if (!parsed) return ids;
    for (const auto& place : parsed->get("placeList").elements())
        for (const auto& ad : place.get("adList").elements())
            if (ad.get("source").asString() == std::optional<std::string>("Unity") &&
                (ad.get("adid").isString() ||
                 ad.get("adid").kind() == tavo::platform::JsonObject::Kind::Integer))
                ids.push_back(*ad.get("adid").asString());
    return ids;
}

bool copyConfig(const std::string& from, const fs::path& to) {
    std::string error;
    std::error_code ec;
    if (fs::is_directory(from, ec)) {
        std::cerr << "tavo simulate: " << from << " is a folder, not a file\n";
        return false;
    }
    const auto text = tavo::platform::readWholeFile(from, &error);
    if (!text) {
        std::cerr << "tavo simulate: " << error << "\n";
        return false;
    }
    if (!tavo::platform::writeFileAtomic(to, *text, &error)) {
        std::cerr << "tavo simulate: " << error << "\n";
        return false;
    }
    return true;
}

// Why the SDK would refuse a configuration text as a whole, "" when it takes it: the finding `tavo lint`
// gives for it, as it prints it.
std::string refusal(std::string_view text, bool ad, const std::string& file) {
    const auto refused = lint::refusal(text, ad ? lint::ConfigKind::Ad : lint::ConfigKind::Game);
    return refused ? lint::formatFinding(file, *refused) : "";
}

// The installation id of simulated device `number` in a fresh data folder: 32 hex digits drawn from the
// seed, so the same seed simulates the same players (and an experiment splits them the same way).
std::string simulatedDeviceId(uint64_t seed, uint64_t number) {
    uint64_t state = seed * 0x9e3779b97f4a7c15ULL + number + 1;
    const auto next = [&state] {  // splitmix64
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(next()),
                  static_cast<unsigned long long>(next()));
    return text;
}

// The channel and the "experiment" tag of a device's stored game configuration (what the SDK took from the
// server), else of `packaged`: the context its events are delivered with, as the game's host gives it.
std::pair<std::string, std::string> deviceContext(const fs::path& dir,
                                                  const tavo::platform::OptString& packaged,
                                                  tavo::platform::Log& log) {
    tavo::platform::OptString config;
    if (fs::exists(dir / "prefs.db")) {
        tavo::platform::SqlitePreferenceStore prefs(dir / "prefs.db", log);
        config = prefs.getString(tavo::TAVOUtil::PREFERENCE_TAG_GBCONFIG, std::nullopt);
    }
    if (!config) config = packaged;
    const auto gb = tavo::platform::parseJsonObject(config ? *config : "");
    return {gb ? gb->get("channel").asString().value_or(std::string()) : std::string(),
            tavo::platform::experimentTag(config)};
}

// Delivers the pending events of every device's store to the collector (see the top of this file).
int deliverAll(const Options& o, const std::vector<fs::path>& deviceDirs,
               const tavo::platform::OptString& packagedConfig) {
    std::string why;
    if (!o.allowHttp && tavo::platform::webUrlScheme(o.collect) != "https") {
        std::cerr << "tavo simulate: --collect must be an https URL (--allow-http for a local collector)\n";
        return EXIT_ERROR;
    }
    SimulationLog log(o.log);
    tavo::platform::WebSettings web;
    web.allowHttp = o.allowHttp;
    web.caBundle = o.ca;
    tavo::platform::CurlWebClient client(web);
    struct Device {
        std::unique_ptr<tavo::platform::EventStore> store;
        std::unique_ptr<tavo::platform::EventDelivery> delivery;
        int64_t last = 0;
    };
    std::size_t next = 0, done = 0, batches = 0;
    int64_t events = 0;
    std::vector<Device> active;
    const auto start = std::chrono::steady_clock::now();
    const auto open = [&](const fs::path& dir) {
        Device d;
        d.store = std::make_unique<tavo::platform::EventStore>(dir / "events.db", log);
        tavo::platform::DesktopDeviceOptions options;
        options.dataDir = dir;
        tavo::platform::DesktopDevice device(options, log);
        const auto [channel, experiment] = deviceContext(dir, packagedConfig, log);
        tavo::platform::DeliveryContext context{"com.quillet.ringroll", "1.0.0", channel, device.deviceId(),
                                                experiment};
        context.key = device.deliveryKey();
        tavo::platform::DeliverySettings settings;
        settings.collectorUrl = o.collect;
        d.delivery = std::make_unique<tavo::platform::EventDelivery>(
            *d.store, log, settings, [&client] { return &client; },
            [context] { return tavo::platform::sanitized(context); });
        d.store->forEach(0, -1, [&](const tavo::platform::StoredEvent& e) {
            d.last = e.seq;
            return true;
        });
        return d;
    };
    const auto delivered = [](Device& d) {
        const auto mark = d.store->deliveryMark();
        return mark && mark->delivered >= d.last;
    };
    while (done < deviceDirs.size()) {
        while (active.size() < static_cast<std::size_t>(o.parallel) && next < deviceDirs.size())
            active.push_back(open(deviceDirs[next++]));
        client.step();
        for (auto it = active.begin(); it != active.end();) {
            it->delivery->step();
            if (!it->delivery->inFlight() && delivered(*it)) {
                batches += static_cast<std::size_t>(it->delivery->batchesDelivered());
                const auto mark = it->store->deliveryMark();
                events += mark ? mark->delivered : 0;
                ++done;
                it = active.erase(it);
            } else {
                ++it;
            }
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(o.collectSeconds)) {
            std::cerr << "tavo simulate: " << deviceDirs.size() - done << " of " << deviceDirs.size()
                      << " devices still had events to deliver to " << o.collect << " after "
                      << o.collectSeconds << " s\n";
            return EXIT_ERROR;
        }
        client.wait(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cerr << "tavo simulate: delivered the events of " << deviceDirs.size() << " devices (" << events
              << " sequence numbers in all) in " << batches << " batches to " << o.collect << " in "
              << seconds << " s\n";
    return 0;
}

int runSimulate(Options o, const CommonOptions& common) {
    if (!std::isfinite(o.secondsBetween) || !std::isfinite(o.fill) || !o.networks.finite() ||
        !std::isfinite(o.quitPerLevel) || !std::isfinite(o.quitPerInterstitial)) {
        std::cerr << "tavo simulate: --seconds-between, --fill, --show-failures, --clicks, --unity-errors, "
                     "--latency, --quit-per-level and --quit-per-interstitial must be finite numbers\n";
        return EXIT_ERROR;
    }
    if (!o.server.empty()) {
        std::string why;
        const auto server = tavo::TAVOSettings::checkServerAddress(o.server, o.allowHttp, &why);
        if (!server) {
            std::cerr << "tavo simulate: --server " << o.server << " " << why
                      << (o.allowHttp ? "" : " (plain http needs --allow-http)") << "\n";
            return EXIT_ERROR;
        }
        o.server = *server;
    }
    if (o.startLevel + o.levels - 1 > std::numeric_limits<int32_t>::max()) {
        std::cerr << "tavo simulate: --start-level plus --levels goes beyond the 32-bit level numbers\n";
        return EXIT_ERROR;
    }
    if (o.placement.empty()) {
        std::cerr << "tavo simulate: --placement needs a placement name\n";
        return EXIT_ERROR;
    }
    if (o.gbcfg.empty() || o.adcfg.empty()) {
        std::string error;
        const auto assets = findAssets(
            common.assetsDir.empty() ? std::nullopt : std::optional<fs::path>(common.assetsDir), &error);
        if (!assets) {
            std::cerr << "tavo simulate: " << error << "\n";
            return EXIT_ERROR;
        }
        if (o.gbcfg.empty()) o.gbcfg = (*assets / "data" / "gbcfg.json").string();
        if (o.adcfg.empty()) o.adcfg = (*assets / "data" / "adcfg.json").string();
    }

    ScratchDir scratch;
    const fs::path assetsDir = scratch.path() / "assets";
    fs::create_directories(assetsDir / "data");
    fs::create_directories(assetsDir / "resources");
    if (!copyConfig(o.gbcfg, assetsDir / "data" / "gbcfg.json") ||
        !copyConfig(o.adcfg, assetsDir / "data" / "adcfg.json"))
        return EXIT_ERROR;

    const fs::path dataDir = common.dataDir.empty() ? scratch.path() / "data" : fs::path(common.dataDir);
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (!fs::is_directory(dataDir)) {
        std::cerr << "tavo simulate: cannot create the data folder " << dataDir.string() << ": "
                  << ec.message() << "\n";
        return EXIT_ERROR;
    }

    const auto gbText = tavo::platform::readWholeFile(assetsDir / "data" / "gbcfg.json");
    const auto adText = tavo::platform::readWholeFile(assetsDir / "data" / "adcfg.json");
    if (const std::string why = refusal(gbText ? *gbText : "", false, o.gbcfg); !why.empty()) {
        std::cerr << "tavo simulate: the SDK refuses the game configuration, nothing to simulate:\n"
                  << why << "\n";
        return EXIT_ERROR;
    }
    if (const std::string why = refusal(adText ? *adText : "", true, o.adcfg); !why.empty()) {
        std::cerr << "tavo simulate: the SDK refuses the ad configuration, nothing to simulate:\n"
                  << why << "\n";
        return EXIT_ERROR;
    }

    if (!o.json)
        std::printf("%-4s %-6s %-7s %-6s %-13s %-10s %s\n", "run", "level", "before", "shown", "reason",
                    "countdown", "events");
    const auto missing = lint::missingPlacement(adText ? *adText : "", o.placement);
    const std::string missingFinding = missing ? lint::formatFinding(o.adcfg, *missing) : "";
    std::unique_ptr<tavo::platform::CurlWebClient> web;
    if (!o.server.empty()) {
        tavo::platform::WebSettings settings;
        settings.allowHttp = o.allowHttp;
        settings.caBundle = o.ca;
        web = std::make_unique<tavo::platform::CurlWebClient>(settings);
    }
    std::vector<fs::path> deviceDirs;
    uint64_t levelEnds = 0, shown = 0, quit = 0, refreshed = 0;
    for (int64_t d = 0; d < o.devices; ++d) {
        deviceDirs.push_back(o.devices == 1 ? dataDir : dataDir / ("device-" + std::to_string(d)));
        fs::create_directories(deviceDirs.back(), ec);
        if (!fs::exists(deviceDirs.back() / "installation-id"))
            tavo::platform::writeFileAtomic(deviceDirs.back() / "installation-id",
                                            simulatedDeviceId(o.seed, static_cast<uint64_t>(d)) + "\n");
        Options one = o;
        one.seed = o.seed + static_cast<uint64_t>(d) * 7919;  // each player its own draws
        Simulation simulation(one, assetsDir, deviceDirs.back(), unityPlacementIds(adText ? *adText : ""),
                              d == 0 ? missingFinding : "", web.get());
        simulation.run();
        const DeviceOutcome& out = simulation.outcome();
        levelEnds += out.levelEnds;
        shown += out.shown;
        quit += out.quit ? 1 : 0;
        refreshed += out.refreshed ? 1 : 0;
    }
    const auto devices = static_cast<uint64_t>(o.devices);
    if (o.devices > 1)
        std::cerr << "tavo simulate: " << devices << " devices, " << levelEnds << " level ends, " << shown
                  << " showed \"" << o.placement << "\", " << quit << " players quit"
                  << (o.server.empty() ? std::string()
                                       : ", " + std::to_string(refreshed) + " refreshed from " + o.server)
                  << "\n";
    int status = 0;
    if (refreshed < devices) {
        std::cerr << "tavo simulate: " << devices - refreshed << " of " << devices
                  << " devices got no game configuration from " << o.server
                  << " and played the packaged one (--log shows why)\n";
        status = EXIT_ERROR;
    }
    if (o.collect.empty()) return status;
    const int delivered = deliverAll(o, deviceDirs, gbText);
    return delivered != 0 ? delivered : status;
}

}  // namespace

void registerSimulate(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand("simulate",
                                   "Run the level-end ad rule over a run of levels on the sandbox networks");
    cmd->footer(
        "One row per level end: run (application run), level, the stored countdown before, shown, reason, "
        "the\n"
        "stored countdown after, and the events reported. Reasons: below-lowest (below \"lowerlevel\"), "
        "not-due\n"
        "(the countdown has not run down), not-cooled (\"levelcoolingtime\" has not passed), shown, no-ad "
        "(no ad was\n"
        "ready: a load was started), show-failed (an ad was ready but its show was refused).\n"
        "A summary closes the run: level ends, due, shown, per network requests, fills, shows and failures,\n"
        "the impressions the network counted and their estimated revenue (US dollars, from each network's\n"
        "eCPM), and phantom shows (rows reported shown without a show event of any network; must be 0).\n"
        "Unity's requests read n/a when none was reported: its full-screen units load by themselves.\n"
        "The sandbox networks behave as on a device (load times that vary, timeouts, each network's errors,\n"
        "throttling, banner refresh, show failures, clicks); --steady makes them plain: every load answered\n"
        "after exactly --latency seconds, failing only by --fill, the rates 0 unless given.\n"
        "Exit code 0 done, 2 a configuration that cannot be read or is refused, or a non-finite number.");
    // The options live in the command's callback, as long as the app that parses into them.
    auto o = std::make_shared<Options>();
    cmd->add_option("--gbcfg", o->gbcfg,
                    "Game configuration with the ad rules (default: the packaged gbcfg.json)");
    cmd->add_option("--adcfg", o->adcfg, "Ad configuration (default: the packaged adcfg.json)");
    cmd->add_option("--levels", o->levels, "Number of level ends to simulate")
        ->check(CLI::Range(int64_t{0}, int64_t{1'000'000}))
        ->capture_default_str();
    cmd->add_option("--start-level", o->startLevel,
                    "Level number of the first level (the game counts from 0)")
        ->check(CLI::Range(int64_t{0}, int64_t{std::numeric_limits<int32_t>::max()}))
        ->capture_default_str();
    cmd->add_option("--seconds-between", o->secondsBetween,
                    "Virtual seconds of play from one level end to the next")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    cmd->add_option("--fill", o->fill, "Fill rate of the sandbox networks, from 0 to 1")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    cmd->add_option("--restart-every", o->restartEvery,
                    "Restart the application every K level ends (0: never)")
        ->check(CLI::Range(int64_t{0}, std::numeric_limits<int64_t>::max()))
        ->capture_default_str();
    cmd->add_option("--seed", o->seed, "Seed of the sandbox networks' draws")->capture_default_str();
    addNetworkBehaviourOptions(*cmd, o->networks, "(default: at most 1, no longer than --seconds-between)");
    cmd->add_option("--data-dir", common.dataDir,
                    "Preference store to simulate on, kept afterwards (default: a fresh temporary one)");
    cmd->add_option("--assets", common.assetsDir, "Packaged assets folder of the default configurations");
    cmd->add_option("--placement", o->placement,
                    "The level-end placement whose rule is simulated (\"levelend_it\" is the SDK's own)")
        ->capture_default_str();
    cmd->add_option("--placements", o->placements,
                    "Placements the game preloads at start-up, comma-separated (default: none)")
        ->delimiter(',');
    cmd->add_flag("--json", o->json, "One JSON object per level end, then one {\"summary\": ...}");
    cmd->add_option("--devices", o->devices, "Simulated players, each with its own device id and stores")
        ->check(CLI::Range(int64_t{1}, int64_t{100'000}))
        ->capture_default_str();
    cmd->add_option("--collect", o->collect,
                    "Deliver every device's events to the collector at this base URL (POST <URL>/collect)");
    cmd->add_option("--server", o->server,
                    "Each device refreshes its configuration from this configuration server at every start\n"
                    "(the SDK's remote refresh: under an experiment, the device's variant)");
    cmd->add_option("--ca", o->ca, "CA certificates (PEM) that verify the collector and the server")
        ->check(CLI::ExistingFile);
    cmd->add_flag("--allow-http", o->allowHttp, "Allow a plain http collector or server (a local test)");
    cmd->add_option("--quit-per-level", o->quitPerLevel,
                    "Player model: the chance that a player quits after each level end")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    cmd->add_option("--quit-per-interstitial", o->quitPerInterstitial,
                    "Player model: the chance that a player quits after a level end that showed the\n"
                    "interstitial (on top of --quit-per-level)")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    cmd->add_option("--parallel", o->parallel, "Devices delivering at once")
        ->check(CLI::Range(int64_t{1}, int64_t{1024}))
        ->capture_default_str();
    cmd->add_option("--collect-seconds", o->collectSeconds, "Give up delivering after this many seconds")
        ->check(CLI::Range(1.0, 86400.0))
        ->capture_default_str();
    cmd->add_flag("--log", o->log, "Print every log line of the SDK and the networks to stderr");
    cmd->callback([o, &common, &exitCode] { exitCode = runSimulate(*o, common); });
}

}  // namespace ringroll::tavo_cli
