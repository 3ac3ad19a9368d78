// tavo inspect: runs the SDK start-up and the game's preloads on the sandbox ad networks, lets S seconds of
// sandbox time pass (on a virtual clock, so it takes no real time), then prints every placement with each of
// its units: what the mediation is doing, for a person checking a configuration or a network's fill.
//
// - The data folder is the one the game uses (--data-dir), so the run count and the rotation position are
//   the game's. It is looked at, not changed: the run works on a temporary copy of it (a fresh folder when
//   there is none), which goes afterwards; --in-place runs on the folder itself, where start-up counts one
//   run and adds its events, as `tavo init` does.
// - After start-up the placements of --placements are preloaded (default: the game's "levelend_it",
//   "banner_position" and "gethint_rv", as the game's bootstrap does).
// - The SDK's log is not shown (--log sends it and the networks' lines to stderr).
//
// Output: text, one heading line per placement (name, type, play model, launch gate and whether this run
// passes it, show switch) and one line per unit in priority order (network, unit id, state, seconds since
// its last completed load, shows left before the show limit reloads it, last error); --json: one object per
// line and placement: {"placement", "type", "playModel", "launchTime", "launchOpen", "show", "controllers":
// [{"network", "unit", "state", "nextShow", "secondsSinceLoad", "showsLeft", "lastError"}]} (null where there
// is none).
// Exit codes: 0 done, 2 bad options or no assets.

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RingrollPaths.h"
#include "SandboxOptions.h"
#include "TavoCommands.h"
#include "ToolHost.h"
#include "tavo/AdvertInspector.h"
#include "tavo/TAVOManager.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"

namespace fs = std::filesystem;

namespace ringroll::tavo_cli {
namespace {

struct Options {
    double seconds = 5;
    double fill = 1.0;
    uint64_t seed = 1;
    bool json = false;
    bool log = false;
    bool inPlace = false;
    std::vector<std::string> placements{"levelend_it", "banner_position", "gethint_rv"};
    NetworkBehaviourOptions networks;  // the latency's default: the networks' own (1 s)
};

class QuietLog : public tavo::platform::Log {
  public:
    explicit QuietLog(bool all) : m_all(all) {}
    void write(tavo::platform::LogSeverity severity, std::string_view line) override {
        if (m_all) m_out.write(severity, line);
    }

  private:
    bool m_all;
    tavo::platform::StderrLog m_out{stderr};
};

nlohmann::ordered_json optText(const tavo::platform::OptString& s) {
    return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
}

template <class T>
nlohmann::ordered_json optNumber(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

void printJson(const std::vector<tavo::AdvertPlacementReport>& report) {
    for (const auto& p : report) {
        nlohmann::ordered_json controllers = nlohmann::ordered_json::array();
        for (const auto& u : p.controllers)
            controllers.push_back({{"network", u.network},
                                   {"unit", optText(u.unit)},
                                   {"state", u.state},
                                   {"nextShow", u.nextShow},
                                   {"secondsSinceLoad", optNumber(u.secondsSinceLoad)},
                                   {"showsLeft", optNumber(u.showsLeft)},
                                   {"lastError", optText(u.lastError)}});
        const nlohmann::ordered_json j{{"placement", p.placement},   {"type", p.type},
                                       {"playModel", p.playModel},   {"launchTime", p.launchTime},
                                       {"launchOpen", p.launchOpen}, {"show", p.show},
                                       {"controllers", controllers}};
        std::cout << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    std::cout.flush();
}

// Makes `copy` a temporary copy of the data folder `common` names (empty when there is none) and points
// `onCopy` at it. False, with the reason on stderr, when that cannot be done.
bool copyDataFolder(const CommonOptions& common, std::unique_ptr<TemporaryFolder>& copy,
                    CommonOptions& onCopy) {
    std::string why;
    copy = TemporaryFolder::make("tavo-inspect", &why);
    const fs::path to = copy ? copy->path() / "data" : fs::path();
    std::error_code ec;
    if (copy) {
        std::string assetsWhy;
        const auto assets = findAssets(
            common.assetsDir.empty() ? std::nullopt : std::optional<fs::path>(common.assetsDir), &assetsWhy);
        const auto id = assets ? applicationIdOf(common, *assets, nullptr) : std::nullopt;
        const fs::path from = dataDirOf(common, id.value_or(APPLICATION_ID));
        if (fs::is_directory(from, ec))
            fs::copy(from, to, fs::copy_options::recursive, ec);
        else
            fs::create_directories(to, ec);
        if (ec) why = "cannot copy the data folder " + from.string() + ": " + ec.message();
    }
    if (!copy || ec) {
        std::cerr << "tavo inspect: " << why << " (--in-place runs on the folder itself)\n";
        return false;
    }
    onCopy.dataDir = to.string();
    return true;
}

int runInspect(const Options& o, const CommonOptions& common) {
    if (!std::isfinite(o.seconds) || o.seconds < 0 || o.seconds > 86400) {
        std::cerr << "tavo inspect: --seconds must be a number from 0 to 86400\n";
        return EXIT_ERROR;
    }
    if (!std::isfinite(o.fill) || o.fill < 0 || o.fill > 1) {
        std::cerr << "tavo inspect: --fill must be a number from 0 to 1\n";
        return EXIT_ERROR;
    }
    if (!o.networks.finite()) {
        std::cerr << "tavo inspect: --show-failures, --clicks, --unity-errors and --latency must be finite "
                     "numbers\n";
        return EXIT_ERROR;
    }
    QuietLog log(o.log);
    tavo::platform::ManualClock clock(tavo::platform::SystemClock().nowTicks());
    std::unique_ptr<TemporaryFolder> copy;
    CommonOptions onCopy = common;
    if (!o.inPlace && !copyDataFolder(common, copy, onCopy)) return EXIT_ERROR;
    {
        auto host = openHost(onCopy, log, "inspect", [&](tavo::DesktopHostOptions& options) {
            options.adSandbox = o.networks.settings();
            if (o.networks.latency) options.adSandbox.loadLatencySeconds = *o.networks.latency;
            options.adSandbox.fillRate = o.fill;
            options.adSandbox.seed = o.seed;
            options.clock = &clock;
        });
        if (!host) return EXIT_ERROR;
        tavo::platform::AdNetworks& ads = host->ads();
        tavo::TAVOManager::init();
        for (const auto& placement : o.placements)
            tavo::TAVOManager::loadAdvertmentIfNot(placement, tavo::platform::SceneObject{}, nullptr);
        // Sandbox time passes outcome by outcome; each delivery pass is a frame.
        const int64_t end =
            clock.nowTicks() + static_cast<int64_t>(o.seconds * tavo::platform::TICKS_PER_SECOND);
        for (int step = 0; step < 100000; ++step) {
            ads.deliverPending();
            if (ads.pendingEvents() > 0) continue;
            const auto next = ads.nextOutcomeTicks();
            if (!next || *next > end) break;
            if (*next > clock.nowTicks()) clock.set(*next);
        }
        clock.set(end);
        ads.deliverPending();

        const auto report = tavo::inspectMediation(tavo::TAVOManager::adManager());
        if (o.json) {
            printJson(report);
        } else {
            for (const auto& line : tavo::formatMediation(report)) std::cout << line << "\n";
            std::cout.flush();
        }
    }
    return 0;
}

}  // namespace

void registerInspect(CLI::App& app, CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "inspect", "Run the start-up on the sandbox networks and show every placement's units");
    cmd->footer(
        "Per placement: name, type, play model, launch gate, show switch; per unit in priority order: "
        "network,\n"
        "unit id, state (idle, loading, loaded, showing, expired, failed), seconds since its load, shows "
        "left,\n"
        "last error. The sandbox time passes on a virtual clock. The networks behave as on a device (load\n"
        "times that vary, timeouts, each network's errors, throttling, banner refresh, show failures, "
        "clicks);\n"
        "--steady makes them plain. The data folder is copied first and left as it is (--in-place: used\n"
        "itself). Exit code 0 done, 2 bad options.");
    // The options live in the command's callback, as long as the app that parses into them.
    auto o = std::make_shared<Options>();
    cmd->add_option("--data-dir", common.dataDir, "Data folder (default: the game's), looked at on a copy");
    cmd->add_flag("--in-place", o->inPlace,
                  "Run on the data folder itself: start-up counts a run and adds its events there");
    addAppId(cmd, common);
    cmd->add_option("--assets", common.assetsDir, "Packaged assets folder");
    cmd->add_option("--seconds", o->seconds, "Seconds of sandbox time after start-up")->capture_default_str();
    cmd->add_option("--fill", o->fill, "Fill rate of the sandbox networks, from 0 to 1")
        ->capture_default_str();
    cmd->add_option("--seed", o->seed, "Seed of the sandbox networks' draws")->capture_default_str();
    addNetworkBehaviourOptions(*cmd, o->networks, "(default 1)");
    cmd->add_option("--placements", o->placements, "Placements preloaded after start-up, comma-separated")
        ->delimiter(',')
        ->capture_default_str();
    cmd->add_flag("--json", o->json, "One JSON object per placement");
    cmd->add_flag("--log", o->log, "Print every log line of the SDK and the networks to stderr");
    cmd->callback([o, &common, &exitCode] { exitCode = runInspect(*o, common); });
}

}  // namespace ringroll::tavo_cli
