// The ad facade and the level-based ad rules of TAVOManager.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "core/TAVOManagerState.h"
#include "tavo/AdvertManager.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOReport.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/SceneObject.h"

namespace tavo {

using tavo::platform::OptString;
using tavo::platform::SceneObject;
using tavo::platform::textOf;

namespace {

void debug(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAVOManager::TAG, msg);
}
void error(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAVOManager::TAG, msg);
}

std::string str(const OptString& s) {
    return std::string(textOf(s));
}
const char* boolText(bool b) {
    return b ? "True" : "False";
}

std::string paramKey(std::string_view placement, const char* suffix) {
    std::string key;
    key.reserve(std::char_traits<char>::length(TAVOManager::ADVERTPARAM_PREFIX) + placement.size() + 20);
    key += TAVOManager::ADVERTPARAM_PREFIX;
    key += '_';
    key += placement;
    key += '_';
    key += suffix;
    return key;
}

int32_t clampToInt32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

int64_t nowTicks() {
    return tavo::platform::clock().nowTicks();
}

// The first AdvertListener attached to a scene object that still exists; null otherwise (also when no scene
// is installed, as in tools that run the SDK without one).
AdvertListener* listenerOf(SceneObject gameObject) {
    if (gameObject.isNull()) return nullptr;
    const tavo::platform::SceneObjectDirectory* objects = tavo::platform::services().objects;
    if (objects == nullptr || !objects->exists(gameObject)) return nullptr;
    return tavo::platform::findBehaviour<AdvertListener>(*objects, gameObject);
}

void reportEvent(const std::string& name) {
    TAVOReport::reportEvent(name, nullptr);
}

}  // namespace

// ---- Ad facade
// ------------------------------------------------------------------------------------------------

AdvertPlacement* TAVOManager::findPlacement(const OptString& name) {
    AdvertPlacement* placement = nullptr;
    if (s_state.m_adManager != nullptr)
        placement = s_state.m_adManager->getPlacement(name);
    else
        error("no ad manager attached, init has not run");
    if (placement == nullptr) debug("can not find placement name " + str(name));
    return placement;
}

bool TAVOManager::isLoadAdvertment(const OptString& placementname) {
    AdvertPlacement* placement = findPlacement(placementname);
    if (placement == nullptr) return false;
    const bool first = placement->isLoaded();
    TAVOUtil::TAVOLogParts(TAVOUtil::LOG_TYPE_DEBUG, TAG, "isLoadAdvertment placement ",
                           textOf(placementname), " return ", boolText(first));
    return placement->isLoaded();
}

bool TAVOManager::loadAdvertment(const OptString& placementname, SceneObject gameObject,
                                 AdvertListener* listener) {
    AdvertPlacement* placement = findPlacement(placementname);
    if (listener == nullptr) listener = listenerOf(gameObject);
    if (placement == nullptr) return false;
    return placement->load(gameObject, listener);
}

bool TAVOManager::showAdvertment(const OptString& placementname, SceneObject gameObject,
                                 AdvertListener* listener) {
    AdvertPlacement* placement = findPlacement(placementname);
    if (listener == nullptr) listener = listenerOf(gameObject);
    if (placement == nullptr) return false;
    return placement->show(gameObject, listener);
}

bool TAVOManager::closeAdvertment(const OptString& placementname) {
    AdvertPlacement* placement = findPlacement(placementname);
    return placement != nullptr && placement->close();
}

bool TAVOManager::hideAdvertment(const OptString& placementname) {
    AdvertPlacement* placement = findPlacement(placementname);
    if (placement == nullptr) return false;
    if (placement->Type() == AdvertManager::ADTYPE_BANNER) return placement->hide();
    debug("hide placement Type " + std::to_string(placement->Type()));
    return false;
}

bool TAVOManager::showOrLoadAdvertment(const OptString& placement, SceneObject gameObject,
                                       AdvertListener* listener) {
    if (isLoadAdvertment(placement)) {
        reportEvent("ADSHOW_" + str(placement) + "_show");
        return showAdvertment(placement, gameObject, listener);
    }
    reportEvent("ADSHOW_" + str(placement) + "_load");
    // A banner the game asked to show goes on screen once a unit of it has loaded.
    if (s_state.m_adManager != nullptr)
        if (AdvertPlacement* p = s_state.m_adManager->getPlacement(placement)) p->showWhenLoaded();
    loadAdvertment(placement, gameObject, listener);
    return false;
}

bool TAVOManager::loadAdvertmentIfNot(const OptString& placement, SceneObject gameObject,
                                      AdvertListener* listener) {
    if (isLoadAdvertment(placement)) return true;
    loadAdvertment(placement, gameObject, listener);
    return false;
}

OptString TAVOManager::getPlacementByCallbackParam(const OptString& param) {
    if (!param) return std::nullopt;
    return param->substr(0, param->find('|'));
}

// ---- Ad-rule parameters
// ---------------------------------------------------------------------------------------

std::optional<int32_t> TAVOManager::parseAdvertInt(const OptString& value) {
    if (!value) return std::nullopt;
    std::string_view s = *value;
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // Digits beyond 32 bits saturate to the nearest 32-bit value: a cooling of "99999999999" is a very long
    // cooling, not none.
    int64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec == std::errc::result_out_of_range)
        magnitude = std::numeric_limits<int64_t>::max();
    else if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    const int64_t v = negative ? -magnitude : magnitude;
    return clampToInt32(v);
}

void TAVOManager::readAdvertParam() {
    if (s_state.m_advertParam) return;
    s_state.m_advertParam.emplace();
    if (s_state.m_gbcfgJson.isNull()) return;
    const std::string_view prefix = ADVERTPARAM_PREFIX;
    for (const auto& [key, value] : s_state.m_gbcfgJson.entries())
        if (key.compare(0, prefix.size(), prefix) == 0) (*s_state.m_advertParam)[key] = value.asString();
}

int32_t TAVOManager::getAdvertIntParam(std::string_view paramName) {
    readAdvertParam();
    const auto it = s_state.m_advertParam->find(paramName);
    if (it == s_state.m_advertParam->end()) return 0;
    if (const auto v = parseAdvertInt(it->second)) return *v;
    error("getAdvertIntParam " + std::string(paramName) + " is not a decimal integer: " + str(it->second) +
          ", counts as absent");
    return 0;
}

int32_t TAVOManager::getAdvertParamLowestLevel(std::string_view placement) {
    return getAdvertIntParam(paramKey(placement, ADVERTPARAM_LL_SUFFIX));
}

int32_t TAVOManager::getAdvertParamLevelInterval(std::string_view placement) {
    return getAdvertIntParam(paramKey(placement, ADVERTPARAM_LI_SUFFIX));
}

int32_t TAVOManager::getAdvertParamLevelCoolingTime(std::string_view placement) {
    return getAdvertIntParam(paramKey(placement, ADVERTPARAM_LCT_SUFFIX));
}

// ---- Cooling
// --------------------------------------------------------------------------------------------------

bool TAVOManager::ifAdvertShowCooled(std::string_view placement) {
    const int32_t coolingTime = getAdvertParamLevelCoolingTime(placement);
    if (coolingTime <= 0) {
        debug("ifAdvertShowCooled not set return true " + std::string(placement));
        return true;
    }
    if (!s_state.m_advertCoolingTimeTable) s_state.m_advertCoolingTimeTable.emplace();
    const auto it = s_state.m_advertCoolingTimeTable->find(placement);
    if (it == s_state.m_advertCoolingTimeTable->end()) {
        debug("ifAdvertShowCooled first check return true " + std::string(placement));
        s_state.m_advertCoolingTimeTable->emplace(std::string(placement), 0);
        return true;
    }
    const int64_t elapsed = (nowTicks() - it->second) / tavo::platform::TICKS_PER_SECOND;
    debug("ifAdvertShowCooled elapse " + std::to_string(elapsed) + " seconds coolingtime " +
          std::to_string(coolingTime));
    if (elapsed < 0) {
        // The last show lies in the future: the wall clock was set back. Waiting for the clock to catch up
        // would hold the ad off for as long as it moved, and skipping the cooling would show the next ad at
        // once; the cooling restarts instead, as if the last show happened now.
        debug("ifAdvertShowCooled clock moved back, cooling restarts " + std::string(placement));
        it->second = nowTicks();
        return false;
    }
    return elapsed > coolingTime;
}

void TAVOManager::setAdvertShowCoolingTime(std::string_view placement) {
    if (!s_state.m_advertCoolingTimeTable) s_state.m_advertCoolingTimeTable.emplace();
    const auto it = s_state.m_advertCoolingTimeTable->find(placement);
    if (it == s_state.m_advertCoolingTimeTable->end()) return;
    debug("setAdvertShowCoolingTime " + std::to_string(nowTicks()) + " placement " + std::string(placement));
    it->second = nowTicks();
}

// ---- Level-end decision
// ---------------------------------------------------------------------------------------

bool TAVOManager::showOrLoadAdvertmentByParam(const OptString& placement, SceneObject gameObject,
                                              int32_t level) {
    const std::string name = str(placement);
    const int32_t lowest = getAdvertParamLowestLevel(name);
    const int32_t interval = getAdvertParamLevelInterval(name);
    if (level < 0) level = s_state.m_levelNum;
    debug("showOrLoadAdvertmentByParam advert param lowerlevel " + std::to_string(lowest) +
          " levelinterval " + std::to_string(interval) + " level " + std::to_string(level) + " placement " +
          name);
    const std::string key = paramKey(name, ADVERTPARAM_LI_SUFFIX);
    if (level < lowest) return false;

    const int64_t countdown = int64_t{TAVOUtil::getPreferenceInt(key)} - 1;
    debug("showOrLoadAdvertmentByParam interval is " + std::to_string(countdown));
    if (countdown > 0) {
        TAVOUtil::setPreferenceInt(key, clampToInt32(countdown));
        return false;
    }
    if (!ifAdvertShowCooled(name)) {
        TAVOUtil::setPreferenceInt(key, 1);
        return false;
    }
    // Until a network confirms the impression the level end stays due: the countdown keeps its run-down
    // value and the cooling is not recorded. The shown event records both; a show that fails first leaves
    // them as they are, so the next qualifying level end tries again.
    TAVOUtil::setPreferenceInt(key, clampToInt32(countdown));
    AdvertPlacement* target =
        s_state.m_adManager != nullptr ? s_state.m_adManager->getPlacement(placement) : nullptr;
    if (target != nullptr)
        target->setShowOutcome(
            [name, key, interval](bool shown) { ruleShowOutcome(name, key, interval, shown); });
    const bool accepted = showOrLoadAdvertment(placement, gameObject, nullptr);
    if (!accepted && target != nullptr) target->setShowOutcome(nullptr);
    return accepted;
}

void TAVOManager::ruleShowOutcome(const std::string& placement, const std::string& key, int32_t interval,
                                  bool shown) {
    if (!shown) {
        error("showOrLoadAdvertmentByParam show failed placement " + placement +
              ", the next level end is due again");
        reportEvent(INER_TRIGGER_FAILED);
        return;
    }
    debug("showOrLoadAdvertmentByParam shown placement " + placement + " levelinterval " +
          std::to_string(interval));
    setAdvertShowCoolingTime(placement);
    TAVOUtil::setPreferenceInt(key, interval);
}

// ---- Level operations
// -----------------------------------------------------------------------------------------

void TAVOManager::levelStart(SceneObject gameObject, const OptString& level, int32_t levelNum,
                             const OptString& user_level) {
    OptString text = level;
    if (!text) {
        text = std::to_string(levelNum);
        error("levelstart level null, use levelNum " + *text);
    }
    debug("levelstart level " + *text);
    if (!s_state.m_levelTimeDic) s_state.m_levelTimeDic.emplace();
    const auto [entry, added] = s_state.m_levelTimeDic->insert_or_assign(*text, nowTicks());
    // Level texts keep counting up over a game's life: keep the latest LEVEL_TIMES_KEPT starts only.
    if (!added) std::erase(s_state.m_levelTimeOrder, *text);
    s_state.m_levelTimeOrder.push_back(*text);
    while (s_state.m_levelTimeOrder.size() > LEVEL_TIMES_KEPT) {
        s_state.m_levelTimeDic->erase(s_state.m_levelTimeOrder.front());
        s_state.m_levelTimeOrder.pop_front();
    }
    s_state.m_levelNum = levelNum;
    if (!isLoadAdvertment(AD_LEVELEND_INTERTISITIAL))
        loadAdvertment(AD_LEVELEND_INTERTISITIAL, gameObject, nullptr);
    TAVOReport::reportLevel(text, TAVOReport::LEVEL_STATUS_ENTER, "0", user_level);
    reportEvent("level" + *text + "_enter");
}

void TAVOManager::levelSuccess(SceneObject gameObject, const OptString& level, int32_t levelNum,
                               const OptString& duration, const OptString& user_level, bool ifShowAd) {
    levelEnd(gameObject, level, levelNum, duration, user_level, ifShowAd, true);
}

void TAVOManager::levelFailure(SceneObject gameObject, const OptString& level, int32_t levelNum,
                               const OptString& duration, const OptString& user_level, bool ifShowAd) {
    levelEnd(gameObject, level, levelNum, duration, user_level, ifShowAd, false);
}

void TAVOManager::levelEnd(SceneObject gameObject, OptString level, int32_t levelNum, OptString duration,
                           const OptString& user_level, bool ifShowAd, bool success) {
    if (!level || levelNum < 0) {
        levelNum = s_state.m_levelNum;
        level = std::to_string(levelNum);
    }
    if (!duration) duration = getLevelDuration(*level);
    debug(std::string(success ? "levelsuccess level " : "levelfailure level ") + *level + " duration " +
          *duration + " ifShowAd " + boolText(ifShowAd));
    TAVOReport::reportLevel(level, success ? TAVOReport::LEVEL_STATUS_WIN : TAVOReport::LEVEL_STATUS_LOST,
                            duration, user_level);
    reportEvent("level" + *level + (success ? "_success" : "_fail"));
    if (!ifShowAd) return;
    reportEvent("iner_arrive");
    if (showOrLoadAdvertmentByParam(AD_LEVELEND_INTERTISITIAL, gameObject, levelNum))
        reportEvent("iner_trigger");
}

std::string TAVOManager::getLevelDuration(std::string_view level) {
    if (!s_state.m_levelTimeDic) s_state.m_levelTimeDic.emplace();
    const auto it = s_state.m_levelTimeDic->find(level);
    if (it == s_state.m_levelTimeDic->end()) return "0";
    const int64_t millis = (nowTicks() - it->second) / tavo::platform::TICKS_PER_MILLISECOND;
    // A clock set back since the level started would give a negative time; report it as unknown.
    return std::to_string(millis > 0 ? millis : 0);
}

}  // namespace tavo
