#include "tavo/AdvertManager.h"

#include <cassert>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "tavo/AdvertBaseController.h"
#include "tavo/AdvertListener.h"
#include "tavo/AdvertPlacement.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Services.h"

namespace tavo {

using tavo::platform::JsonObject;
using tavo::platform::OptString;
using tavo::platform::SceneObject;
using tavo::platform::textOf;

// Both values sit in one struct so that resetState can clear them with a single assignment.
struct AdvertManager::State {
    std::unique_ptr<AdvertManager> m_Instance;
    // The thread that first asked for the instance, taken for the main thread; none until then.
    std::thread::id m_mainThread;
};

// Never destroyed: the manager is not torn down at process exit, when the services and the network clients
// its controllers use may be gone; a reset deletes it.
AdvertManager::State& AdvertManager::s_state = *new AdvertManager::State();

void AdvertManager::resetState() {
    // Assigning a fresh State deletes the manager, so pointers to it or to its placements dangle
    // afterwards. The recorded thread is cleared as well, and the next caller's thread becomes the
    // main thread.
    s_state = State{};
}

// The SDK is main-thread only, so the instance is created and read without a lock; a debug build checks the
// rule wherever the instance is asked for.
AdvertManager* AdvertManager::mainThreadInstance([[maybe_unused]] const char* caller) {
    const std::thread::id self = std::this_thread::get_id();
    // A default-constructed id stands for no thread, so this is true for the first call and again
    // after a reset.
    if (s_state.m_mainThread == std::thread::id()) s_state.m_mainThread = self;
#ifndef NDEBUG
    // Printed before the assert below stops the program, because the assert's fixed text can't
    // name the calling method.
    if (s_state.m_mainThread != self)
        std::fprintf(stderr, "the SDK is main-thread only: AdvertManager::%s called from another thread\n",
                     caller);
#endif
    assert(s_state.m_mainThread == self &&
           "the SDK is main-thread only: the ad manager was asked for from another thread");
    // Null until getInstance has created the manager; this method never creates it.
    return s_state.m_Instance.get();
}

namespace {

void debug(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, AdvertManager::TAG, msg);
}
void error(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, AdvertManager::TAG, msg);
}

std::string str(const OptString& s) {
    return std::string(textOf(s));
}
const char* boolText(bool b) {
    return b ? "True" : "False";
}

// A key that must hold a string: its text, else null (absent, JSON null or another kind).
OptString stringOf(const JsonObject& object, std::string_view key) {
    const JsonObject value = object.get(key);
    return value.isString() ? value.asString() : std::nullopt;
}

// An id ("appid", "adid"): a string's text, or the decimal text of a JSON integer ("appid": 5318207 is the
// id "5318207"); anything else is null.
OptString idOf(const JsonObject& object, std::string_view key) {
    const JsonObject value = object.get(key);
    if (value.isString() || value.kind() == JsonObject::Kind::Integer) return value.asString();
    return std::nullopt;
}

// "placeList[2] \"levelend_it\"": names an entry in an error line.
std::string entryName(const char* list, std::size_t index, const OptString& name) {
    std::string text = std::string(list) + "[" + std::to_string(index) + "]";
    if (name) text += " \"" + *name + "\"";
    return text;
}

// The ad networks' client libraries, or null (with an error line) when none are installed, as in tools
// that run the SDK without ads.
tavo::platform::AdNetworks* networks(const char* what) {
    tavo::platform::AdNetworks* ads = tavo::platform::services().ads;
    if (ads == nullptr) error(std::string(what) + " no ad networks installed");
    return ads;
}

}  // namespace

// ---- placement map ----------------------------------------------------------------------------------------

AdvertPlacementMap::AdvertPlacementMap() = default;
// The special members are defaulted here, where AdvertPlacement is a complete type, as its
// unique_ptrs need in order to delete the placements.
AdvertPlacementMap::~AdvertPlacementMap() = default;
AdvertPlacementMap::AdvertPlacementMap(AdvertPlacementMap&&) noexcept = default;
AdvertPlacementMap& AdvertPlacementMap::operator=(AdvertPlacementMap&&) noexcept = default;

AdvertPlacement* AdvertPlacementMap::find(std::string_view name) const {
    // The index maps a name to a position in m_inOrder, not to a pointer. Removing or reordering
    // elements of the vector would make the stored positions name the wrong placement.
    const auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : m_inOrder[it->second].get();
}

AdvertPlacement* AdvertPlacementMap::insert(std::unique_ptr<AdvertPlacement> placement) {
    // The raw pointer is taken before the move empties the unique_ptr. It stays valid as the
    // vector grows or the whole map is moved, since the placement itself remains where it is on
    // the heap.
    AdvertPlacement* raw = placement.get();
    // The size before push_back is the position the new element will get, so this line must come
    // first. emplace keeps an existing entry for the same name, which is why createPlacement looks
    // the name up before inserting.
    m_index.emplace(raw->Position(), m_inOrder.size());
    m_inOrder.push_back(std::move(placement));
    return raw;
}

// ---- object -----------------------------------------------------------------------------------------------

AdvertManager::AdvertManager(OptString appName, OptString appDesc, bool ifDebug)
    : m_appName(std::move(appName)), m_appDesc(std::move(appDesc)), m_ifDebug(ifDebug) {
    if (const tavo::platform::Files* files = tavo::platform::services().files) {
        const std::filesystem::path local = files->dataDir() / LOCALPATHNAME;
        m_localPath = local.string();
        std::error_code ec;
        std::filesystem::create_directories(local, ec);
        if (ec) error("create local path failed " + m_localPath + ": " + ec.message());
    }
}

AdvertManager::~AdvertManager() = default;

// Returns a manager even when no configuration could be found or applied; the failure shows up in
// the log alone. Calling it again keeps the same object and its first ifDebug value, but runs the
// configuration again, so libInitByJConfig may move the current placements to the backup list.
AdvertManager* AdvertManager::getInstance(const OptString& appName, const OptString& appDesc, bool ifDebug) {
    AdvertManager* manager = mainThreadInstance("getInstance");
    if (manager == nullptr) {
        s_state.m_Instance.reset(new AdvertManager(appName, appDesc, ifDebug));
        manager = s_state.m_Instance.get();
    }
    // A null name or description keeps the one set earlier, so a later caller may pass null for
    // both.
    if (appName) manager->m_appName = appName;
    if (appDesc) manager->m_appDesc = appDesc;

    OptString text = TAVOUtil::getPreferenceString(TAVOUtil::PREFERENCE_TAG_ADCONFIG);
    if (!TAVOUtil::isNullorEmptyString(text)) {
        debug("Init config by " + *text);
        if (manager->libInitByJConfigText(*text)) return manager;
        // A stored copy that does not parse or is refused must not leave the game without ads: the packaged
        // file is what the game shipped with (the stored copy stays in the store).
        error("Init config stored adconfig refused, using the packaged " + std::string(ADCONFIG_FILENAME));
    }
    debug("getPreferenceString from Resources");
    text = TAVOUtil::getStringFromStreamingAssets(ADCONFIG_FILENAME);
    if (TAVOUtil::isNullorEmptyString(text)) {
        error("Init config can not find config");
        return manager;
    }
    debug("Init config by " + *text);
    manager->libInitByJConfigText(*text);
    return manager;
}

// Unlike getInstance this neither creates nor configures the manager. Before the first getInstance
// it logs an error and returns null, which callers have to check.
AdvertManager* AdvertManager::Instance() {
    AdvertManager* manager = mainThreadInstance("Instance");
    if (manager == nullptr) error("getInstance return null");
    return manager;
}

// ---- configuration ----------------------------------------------------------------------------------------

bool AdvertManager::libInitByJConfigText(std::string_view text) {
    std::string why;
    const auto parsed = tavo::platform::parseJsonObject(text, &why);
    if (!parsed) {
        error("libInitByJConfig config refused, not a JSON object: " + why);
        return false;
    }
    return libInitByJConfig(*parsed);
}

int32_t AdvertManager::getPlaceTypeByConfig(const OptString& type) {
    // A missing or unknown type falls back to splash, and matching is exact: "banner" in lower
    // case becomes a splash placement. Such a placement is still created, but addAdvertController
    // then refuses its ads because a splash has no controller slot.
    if (!type) return ADTYPE_SPLASH;
    if (*type == "Banner") return ADTYPE_BANNER;
    if (*type == "Interstitial") return ADTYPE_INTERSTITIAL;
    if (*type == "RewardVideo") return ADTYPE_REWARDVIDEO;
    if (*type == "FullVideo") return ADTYPE_FULLVIDEO;
    return ADTYPE_SPLASH;
}

int32_t AdvertManager::getPlayModelByConfig(const OptString& model) {
    // Also an exact match: "rotate" in lower case, like a missing model, ends up as priority.
    if (model && *model == "Rotate") return AdvertPlacement::SHOWTYPE_ROTATE;
    if (model && *model == "Random") return AdvertPlacement::SHOWTYPE_RANDOM;
    return AdvertPlacement::SHOWTYPE_PRIORITY;
}

bool AdvertManager::libInitByJConfig(const JsonObject& config) {
    if (config.isNull()) {
        error("libInitByJConfig param null");
        return false;
    }
    if (!config.isObject()) {
        error("libInitByJConfig param is not a JSON object");
        return false;
    }

    const JsonObject vendorList = config.get(CFG_TAG_VENDORLIST);
    if (vendorList.isNull()) {
        error("libInitByJConfig vendorlist null");
        return false;
    }
    if (!vendorList.isArray()) {
        error("libInitByJConfig vendorlist is not an array");
        return false;
    }
    // Vendors come before places because addAdvertController asks getAppId for the network of each
    // ad and refuses the ad when there is no id yet.
    for (std::size_t i = 0; i < vendorList.size(); ++i) {
        const JsonObject vendor = vendorList.at(i);
        if (!vendor.isObject()) {
            error("libInitByJConfig " + entryName(CFG_TAG_VENDORLIST, i, std::nullopt) +
                  " is not an object, skipped");
            continue;
        }
        const OptString name = stringOf(vendor, CFG_TAG_NAME);
        const JsonObject appidValue = vendor.get(CFG_TAG_APPID);
        // A wrong kind is only reported here; the vendor is still passed on, with a null app id
        // from idOf. An integer is let through because idOf turns it into text.
        if (!appidValue.isNull() && !appidValue.isString() && appidValue.kind() != JsonObject::Kind::Integer)
            error("libInitByJConfig " + entryName(CFG_TAG_VENDORLIST, i, name) + " appid is not a string");
        const JsonObject notinitValue = vendor.get(CFG_TAG_NOTINIT);
        if (!notinitValue.isNull() && !notinitValue.isBoolean())
            error("libInitByJConfig " + entryName(CFG_TAG_VENDORLIST, i, name) + " notinit is not a boolean");
        // A missing notinit counts as false, so a vendor is initialised unless the configuration
        // says otherwise.
        initVendorByAppID(name, idOf(vendor, CFG_TAG_APPID), notinitValue.asBool().value_or(false));
    }

    // The vendors above have been registered by now, so a refusal from here on returns false but
    // doesn't undo them.
    const JsonObject placeList = config.get(CFG_TAG_PLACEMENTLIST);
    if (placeList.isNull()) {
        error("libInitByJConfig placelist null");
        return false;
    }
    if (!placeList.isArray()) {
        error("libInitByJConfig placelist is not an array");
        return false;
    }

    // One older list can be kept. The first configuration fills the empty list, the second moves
    // that list to the backup and fills a new one, and a third is refused while both exist. An
    // empty current list is simply filled, whatever the backup holds.
    if (!m_placementList.empty()) {
        if (m_bkplacementList) {
            error("libInitByJConfig placelist and bk placelist all not null");
            return false;
        }
        // Moving the map leaves the placements at their addresses, so pointers handed out by
        // getPlacement stay valid although lookups no longer find them.
        m_bkplacementList = std::make_unique<AdvertPlacementMap>(std::move(m_placementList));
        // A moved-from map may be in an unspecified state, so a new one makes sure that the list
        // and its index both start empty.
        m_placementList = AdvertPlacementMap();
    }

    // A bad entry costs only itself: applyPlace logs it and goes on, so the result is true even if
    // no entry could be used.
    for (std::size_t i = 0; i < placeList.size(); ++i) applyPlace(placeList.at(i), i);
    return true;
}

void AdvertManager::applyPlace(const JsonObject& place, std::size_t index) {
    if (!place.isObject()) {
        error("libInitByJConfig " + entryName(CFG_TAG_PLACEMENTLIST, index, std::nullopt) +
              " is not an object, skipped");
        return;
    }
    const OptString name = stringOf(place, CFG_TAG_NAME);
    const int32_t type = getPlaceTypeByConfig(stringOf(place, CFG_TAG_TYPE));
    const int32_t model = getPlayModelByConfig(stringOf(place, CFG_TAG_PLACEMENTPLAYMODEL));
    const std::optional<int32_t> launchTime = advertConfigInt(place, CFG_TAG_PLACEMENTLAUNCHTIME);
    if (!launchTime) {
        error("libInitByJConfig " + entryName(CFG_TAG_PLACEMENTLIST, index, name) +
              " launchTime missing or not an integer, skipped");
        return;
    }
    // There is no default for show or launchTime; a place that lacks either is dropped before a
    // placement is created.
    const std::optional<bool> show = place.get(CFG_TAG_PLACEMENTIFSHOW).asBool();
    if (!show) {
        error("libInitByJConfig " + entryName(CFG_TAG_PLACEMENTLIST, index, name) +
              " show missing or not a boolean, skipped");
        return;
    }
    // A name used twice gets the existing placement back. The second entry's type, model, launch
    // time and show flag are then ignored, while its ads are added after those of the first.
    AdvertPlacement* placement = createPlacement(type, name, model, *launchTime, *show);
    // Null here means that the name was null or empty, so from this point on *name can be read.
    if (placement == nullptr) return;

    const JsonObject adList = place.get(CFG_TAG_ADLIST);
    if (adList.isNull()) {
        error("libInitByJConfig place " + *name + " without adlist ");
        return;
    }
    if (!adList.isArray()) {
        error("libInitByJConfig place " + *name + " adList is not an array, no ads added");
        return;
    }
    for (std::size_t j = 0; j < adList.size(); ++j) {
        const JsonObject ad = adList.at(j);
        const std::string where = "libInitByJConfig place " + *name + " adList[" + std::to_string(j) + "]";
        if (!ad.isObject()) {
            error(where + " is not an object, skipped");
            continue;
        }
        // The factory checks both numbers again, but at this point the error can name the place
        // and the index of the ad.
        if (!advertConfigInt(ad, AdvertBaseController::CFG_TAG_ADLOADSECOND)) {
            error(where + " loadSecond missing or not an integer, skipped");
            continue;
        }
        if (!advertConfigInt(ad, AdvertBaseController::CFG_TAG_ADSHOWTIMES)) {
            error(where + " showTimes missing or not an integer, skipped");
            continue;
        }
        // Source, app id and placement type are checked inside the call. A refused ad leaves the
        // placement's list unchanged, and the loop continues with the next one.
        placement->addAdvertController(ad, stringOf(ad, CFG_TAG_ADSOURCE));
    }
}

// ---- lookups ----------------------------------------------------------------------------------------------

AdvertPlacement* AdvertManager::createPlacement(int32_t type, const OptString& position, int32_t showType,
                                                int32_t validLaunchTimes, bool ifShow) {
    if (TAVOUtil::isNullorEmptyString(position)) {
        error("createPlacement param error ");
        return nullptr;
    }
    // The existing placement is returned as it is, whatever the other arguments say.
    if (AdvertPlacement* existing = m_placementList.find(*position)) return existing;
    return m_placementList.insert(
        std::make_unique<AdvertPlacement>(type, *position, showType, validLaunchTimes, ifShow, m_ifDebug));
}

AdvertPlacement* AdvertManager::getPlacement(const OptString& position) {
    if (TAVOUtil::isNullorEmptyString(position)) {
        error("createPlacement param error ");
        return nullptr;
    }
    // Searches the current list alone; placements moved to the backup are not found. An unknown
    // name gives null without an error line, so the caller decides whether that matters.
    return m_placementList.find(*position);
}

int AdvertManager::reloadExpired() {
    int reloads = 0;
    // By index: a reload's callbacks never change the map, but stay safe if they one day do.
    for (std::size_t i = 0; i < m_placementList.inOrder().size(); ++i)
        reloads += m_placementList.inOrder()[i]->reloadExpired();
    return reloads;
}

OptString AdvertManager::getAppId(const OptString& source) const {
    if (!source) return std::nullopt;
    // Null has two meanings here: the vendor was never registered, or it was registered without a
    // usable app id. addAdvertController treats both as not initialised.
    const auto it = m_vendorList.find(*source);
    return it == m_vendorList.end() ? std::nullopt : it->second;
}

std::string AdvertManager::getAdTtypeString(int32_t adtype) {
    switch (adtype) {
        case ADTYPE_SPLASH:
            return "Splash";
        case ADTYPE_BANNER:
            return "Banner";
        case ADTYPE_INTERSTITIAL:
            return "Interstitial";
        case ADTYPE_REWARDVIDEO:
            return "RewardVideo";
        case ADTYPE_FULLVIDEO:
            return "FullVideo";
        default:
            return "UnknowType";
    }
}

// ---- networks ---------------------------------------------------------------------------------------------

void AdvertManager::initVendorByAppID(const OptString& source, const OptString& appId, bool notinit) {
    debug("initVendor source " + str(source) + " appId " + str(appId) + " notinit " + boolText(notinit));
    if (TAVOUtil::isNullorEmptyString(source)) {
        error("initVendor error source");
        return;
    }
    if (!notinit) {
        if (*source == ADSOURCE_TOPON) {
            const std::size_t bar = appId ? appId->find('|') : std::string::npos;
            if (bar == std::string::npos) {
                error("initVendor TopOn appid is not \"appid|appkey\", network not initialised: " +
                      str(appId));
            } else if (tavo::platform::AdNetworks* ads = networks("initVendor TopOn")) {
                const std::string first = appId->substr(0, bar);
                const std::size_t second = appId->find('|', bar + 1);
                const std::string key = appId->substr(
                    bar + 1, second == std::string::npos ? std::string::npos : second - bar - 1);
                const OptString& channel = TAVOManager::channel();
                tavo::platform::TopOnClient& topOn = ads->topOn();
                topOn.setChannel(channel);
                topOn.setDebugLog(m_ifDebug);
                topOn.init(first, key);
                debug("initVendor init TopOn channel " + str(channel) + " appid " + first + " appkey " + key +
                      " ifdebug " + boolText(m_ifDebug));
            }
        } else if (*source == ADSOURCE_UNITY) {
            if (tavo::platform::AdNetworks* ads = networks("initVendor Unity"))
                ads->unityAds().initialize(appId, m_ifDebug);
        } else if (*source == ADSOURCE_ADMOB) {
            if (tavo::platform::AdNetworks* ads = networks("initVendor Admob")) {
                auto onComplete = [](const tavo::platform::AdmobInitializationStatus& status) {
                    debug("initVendor init admob status " + status.toString());
                };
                ads->admob().initialize(std::move(onComplete));
            }
        } else {
            error("initVendor unknow adname " + *source);
        }
    }
    m_vendorList.insert_or_assign(*source, appId);
}

void AdvertManager::initVendor(const OptString& source,
                               const std::map<std::string, std::map<std::string, std::string>>& param) {
    if (TAVOUtil::isNullorEmptyString(source)) {
        error("initVendor error source " + str(source));
        return;
    }
    const auto entry = param.find(*source);
    if (entry == param.end() || entry->second.find(ADAPPID) == entry->second.end()) {
        error("initVendor param error source " + *source);
        return;
    }
    // The final true means that this path records the app id without starting the network's
    // client.
    initVendorByAppID(source, entry->second.at(ADAPPID), true);
}

int32_t AdvertManager::MinValidLaunchtime() const {
    // -1 marks that no value has been taken yet and is also the result for an empty list. Launch
    // times 3, 1 and 2 give 1.
    int32_t m = -1;
    for (const auto& placement : m_placementList.inOrder()) {
        const int32_t v = placement->ValidLaunchTime();
        if (m < 0 || v < m) m = v;
    }
    return m;
}

void AdvertManager::addNeededPermission(std::vector<std::string>& permissionList,
                                        const std::string& permission) {
    // A linear search keeps the list free of duplicates and in the order of the first request,
    // also when several sources need the same permission.
    for (const auto& p : permissionList)
        if (p == permission) return;
    permissionList.push_back(permission);
}

void AdvertManager::getNeededPermissionByAdSource(const OptString& source,
                                                  std::vector<std::string>& permissionList) {
    // Nothing is requested before the first placement could open: with launch times 3 and 5, runs
    // 1 and 2 add no permission. Without placements the minimum is -1, which holds no run back.
    if (TAVOUtil::AppRunCount() < MinValidLaunchtime()) {
        debug("getNeededPermissionByAdSource launchtime lower then min valid launch time");
        return;
    }
    if (source && (*source == ADSOURCE_VIVO || *source == ADSOURCE_GDT || *source == ADSOURCE_TT)) {
        addNeededPermission(permissionList, PERMISSION_READ_PHONE_STATE);
        addNeededPermission(permissionList, PERMISSION_WRITE_EXTERNAL_STORAGE);
    }
}

// ---- start-up sequences -----------------------------------------------------------------------------------

namespace {

// The sequence itself: takes its listener as a reference that expires with the listener, since the caller
// may start the sequence frames after creating it.
tavo::platform::FrameSequence loadAndShowSequence(const char* position, const char* missingText,
                                                  SceneObject gameObject, AdvertListenerRef listener) {
    AdvertManager* manager = AdvertManager::Instance();
    if (manager == nullptr) co_return;
    AdvertPlacement* placement = manager->getPlacement(std::string(position));
    if (placement == nullptr) {
        error(missingText);
        co_return;
    }
    placement->loadAndShow(gameObject, listener.get());
    co_await tavo::platform::nextFrame();
}

bool closePlacement(const char* position, const char* missingText) {
    AdvertManager* manager = AdvertManager::Instance();
    if (manager == nullptr) return false;
    AdvertPlacement* placement = manager->getPlacement(std::string(position));
    if (placement == nullptr) {
        error(missingText);
        return false;
    }
    // Runs at once, unlike the load sequences. False can therefore mean that manager or placement
    // is missing, or that the placement's own close returned false.
    return placement->close();
}

}  // namespace

tavo::platform::FrameSequence AdvertManager::LoadAndShowSplash(SceneObject gameObject,
                                                               AdvertListener* listener) {
    return loadAndShowSequence(ADPOSITION_DEFSPLASH, "LoadAndShowSplash can not find placement", gameObject,
                               AdvertListenerRef(listener));
}

tavo::platform::FrameSequence AdvertManager::LoadSetupBanner(SceneObject gameObject,
                                                             AdvertListener* listener) {
    return loadAndShowSequence(ADPOSITION_DEFSETUPBANNER, "LoadBanner can not find placement", gameObject,
                               AdvertListenerRef(listener));
}

tavo::platform::FrameSequence AdvertManager::LoadSetupInterstitial(SceneObject gameObject,
                                                                   AdvertListener* listener) {
    return loadAndShowSequence(ADPOSITION_DEFSETUPRETINTERSTITIAL,
                               "LoadSetupInterstitial can not find placement", gameObject,
                               AdvertListenerRef(listener));
}

bool AdvertManager::closeSplash() {
    return closePlacement(ADPOSITION_DEFSPLASH, "closesplash can not find placement");
}

bool AdvertManager::CloseSetupBanner() {
    return closePlacement(ADPOSITION_DEFSETUPBANNER, "LoadBanner can not find placement");
}

}  // namespace tavo
