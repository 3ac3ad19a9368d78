#include "tavo/AdvertInspector.h"

#include <algorithm>
#include <limits>

#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace tavo {

namespace {

// A model that is neither rotate nor random reads as Priority, the same fallback
// getPlayModelByConfig uses for the configuration.
const char* playModelText(int32_t model) {
    switch (model) {
        case AdvertPlacement::SHOWTYPE_ROTATE:
            return "Rotate";
        case AdvertPlacement::SHOWTYPE_RANDOM:
            return "Random";
        default:
            return "Priority";
    }
}

AdvertUnitReport unitReport(const AdvertBaseController& c) {
    AdvertUnitReport u;
    u.network = c.source();
    u.unit = c.ID();
    u.state = c.inspectState();
    u.nextShow = c.nextShow();
    if (c.loadDate() != AdvertBaseController::NEVER_LOADED) {
        const int64_t now = tavo::platform::clock().nowTicks();
        if (c.loadDate() <= now) u.secondsSinceLoad = (now - c.loadDate()) / tavo::platform::TICKS_PER_SECOND;
    }
    const bool fullScreen =
        c.type() != AdvertManager::ADTYPE_BANNER && c.type() != AdvertManager::ADTYPE_SPLASH;
    if (fullScreen && c.validShowTimes() >= 1) u.showsLeft = std::max(0, c.validShowTimes() - c.showTimes());
    u.lastError = c.lastError();
    return u;
}

// Display width of UTF-8 text in columns: a character outside ASCII counts as two (CJK), which keeps the
// Chinese table aligned in the overlay's monospace-like layout.
std::size_t columns(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The cast keeps bytes from 0x80 up positive where char is signed. In "A中" (41 E4 B8 AD)
        // the A adds 1, the lead byte E4 adds 2 and the two continuation bytes add nothing: 3
        // columns.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80)
            ++n;
        else if ((c & 0xC0) != 0x80)
            n += 2;
    }
    return n;
}

std::string padded(const std::string& s, std::size_t width) {
    // Text that is already wide enough is returned whole, never cut, which also keeps the unsigned
    // subtraction from wrapping.
    const std::size_t w = columns(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

}  // namespace

std::string InspectorWords::stateWord(const std::string& state) const {
    for (const auto& [english, word] : states)
        if (english == state) return word;
    // A state without a translation is shown by its own name rather than left blank.
    return state;
}

std::string InspectorWords::nextShowWord(const std::string& code) const {
    for (const auto& [c, word] : nextShows)
        if (c == code) return word;
    static const std::pair<const char*, const char*> english[] = {{"show", "shows it"},
                                                                  {"reload", "reloads first"},
                                                                  {"wait_load", "waits for its load"},
                                                                  {"wait_network", "waits for the network"},
                                                                  {"load", "loads first"},
                                                                  {"on_screen", "on screen now"}};
    for (const auto& [c, word] : english)
        if (code == c) return word;
    return code;
}

std::vector<AdvertPlacementReport> inspectMediation(const AdvertManager* manager) {
    std::vector<AdvertPlacementReport> out;
    if (manager == nullptr) return out;
    // The run count as the placements' gates read it, without a log line.
    const int32_t runCount =
        tavo::platform::services().prefs != nullptr
            ? tavo::platform::services().prefs->getInt(TAVOUtil::PREFERENCE_TAG_APPRUNCOUNT, 0)
            : 0;
    for (const auto& p : manager->placementList().inOrder()) {
        AdvertPlacementReport r;
        r.placement = p->Position();
        r.type = AdvertManager::getAdTtypeString(p->Type());
        r.playModel = playModelText(p->ShowType());
        r.launchTime = p->ValidLaunchTime();
        r.launchOpen = r.launchTime < 1 || runCount >= r.launchTime;
        r.show = p->IfShow();
        for (const auto& c : p->controllers()) r.controllers.push_back(unitReport(*c));
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> formatMediation(const std::vector<AdvertPlacementReport>& report,
                                         const InspectorWords& words) {
    // Column widths over every unit, so that all placements line up.
    std::size_t wNet = columns(words.network), wUnit = columns(words.unit), wState = columns(words.state),
                wNext = columns(words.next), wLoaded = columns(words.loaded), wLeft = columns(words.left);
    struct Cells {
        std::string net, unit, state, next, loaded, left, error;
    };
    std::vector<std::vector<Cells>> cells;
    for (const auto& p : report) {
        std::vector<Cells> rows;
        for (const auto& u : p.controllers) {
            Cells c{u.network,
                    u.unit ? *u.unit : words.none,
                    words.stateWord(u.state),
                    words.nextShowWord(u.nextShow),
                    u.secondsSinceLoad ? std::to_string(*u.secondsSinceLoad) : words.none,
                    u.showsLeft ? std::to_string(*u.showsLeft) : words.none,
                    u.lastError ? *u.lastError : words.none};
            wNet = std::max(wNet, columns(c.net));
            wUnit = std::max(wUnit, columns(c.unit));
            wState = std::max(wState, columns(c.state));
            wNext = std::max(wNext, columns(c.next));
            wLoaded = std::max(wLoaded, columns(c.loaded));
            wLeft = std::max(wLeft, columns(c.left));
            rows.push_back(std::move(c));
        }
        cells.push_back(std::move(rows));
    }
    std::vector<std::string> lines;
    lines.push_back(words.title);
    lines.push_back("    " + padded(words.network, wNet) + "  " + padded(words.unit, wUnit) + "  " +
                    padded(words.state, wState) + "  " + padded(words.next, wNext) + "  " +
                    padded(words.loaded, wLoaded) + "  " + padded(words.left, wLeft) + "  " + words.error);
    for (std::size_t i = 0; i < report.size(); ++i) {
        const auto& p = report[i];
        lines.push_back(p.placement + "  " + p.type + "  " + p.playModel + "  launch " +
                        std::to_string(p.launchTime) + " " +
                        (p.launchOpen ? words.launchOpen : words.launchClosed) + "  show " +
                        (p.show ? words.on : words.off));
        for (std::size_t k = 0; k < cells[i].size(); ++k) {
            const Cells& c = cells[i][k];
            std::string line = "  " + std::to_string(k + 1) + " " + padded(c.net, wNet) + "  " +
                               padded(c.unit, wUnit) + "  " + padded(c.state, wState) + "  " +
                               padded(c.next, wNext) + "  " + padded(c.loaded, wLoaded) + "  " +
                               padded(c.left, wLeft) + "  " + c.error;
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace tavo
