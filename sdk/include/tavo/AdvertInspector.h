#pragma once
// The mediation inspector: what every placement of the ad manager and each of its units is doing right now,
// for a person looking at the mediation (`tavo inspect`, the game's inspector overlay). Asking has no side
// effects: no log line, no report, no reload (the units' `inspectState`, never their `Loaded`).
//
// Per placement: name, type ("Interstitial"), play model ("Priority"), launch gate ("launchTime" and
// whether this run passes it), show switch; per unit in priority order: network, unit id, state ("idle",
// "loading", "loaded", "showing", "expired", "failed") and what its next show would do ("show", "reload",
// "wait_load", "wait_network", "load", "on_screen"), whole seconds since its last completed load (none
// before one), shows left before the show limit reloads it (none without a limit), last error. Main thread
// only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo/platform/OptString.h"

#pragma GCC visibility push(default)

namespace tavo {

class AdvertManager;

struct AdvertUnitReport {
    std::string network;             // "Admob", "TopOn", "Unity"
    tavo::platform::OptString unit;  // the id the unit loads (`ID`)
    std::string state;
    std::string nextShow;  // AdvertBaseController::nextShow: what a show of the placement now finds here
    std::optional<int64_t> secondsSinceLoad;
    std::optional<int32_t> showsLeft;
    tavo::platform::OptString lastError;
};

struct AdvertPlacementReport {
    std::string placement;
    std::string type;       // AdvertManager::getAdTtypeString
    std::string playModel;  // "Priority", "Rotate", "Random"
    int32_t launchTime = 0;
    bool launchOpen = true;  // the run count passes the gate
    bool show = true;
    std::vector<AdvertUnitReport> controllers;
};

// Every placement of `manager` in configuration order; empty for null.
std::vector<AdvertPlacementReport> inspectMediation(const AdvertManager* manager);

// Localized words of the table (English or Chinese by the device's language, through TAVOLocalization's
// game table, falling back to English).
struct InspectorWords {
    std::string title = "Ad mediation";
    std::string network = "network", unit = "unit", state = "state", next = "next show", loaded = "loaded s",
                left = "left", error = "last error";
    std::string on = "on", off = "off", launchOpen = "open", launchClosed = "closed", none = "-";
    // State words by their English name ("idle", ...); absent ones stay English.
    std::vector<std::pair<std::string, std::string>> states;
    std::string stateWord(const std::string& state) const;
    // Words of the next show by its code ("show", ...); absent ones in English ("shows it", "reloads first",
    // "waits for its load", "waits for the network", "loads first", "on screen now").
    std::vector<std::pair<std::string, std::string>> nextShows;
    std::string nextShowWord(const std::string& code) const;
};

// The report as aligned text lines: per placement a heading
//   "levelend_it  Interstitial  Priority  launch 0 open  show on"
// then one line per unit: "  1 TopOn  b62b7f1c  loaded  shows it  12  1  -".
std::vector<std::string> formatMediation(const std::vector<AdvertPlacementReport>& report,
                                         const InspectorWords& words = {});

}  // namespace tavo

#pragma GCC visibility pop
