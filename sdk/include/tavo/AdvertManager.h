#pragma once
// The ad manager: the single entry point of the ad mediation. One per process, created by the first
// `getInstance` (SDK start-up), it
// - reads the ad configuration: the stored copy under the preference "adconfig", else the packaged
//   "adcfg.json";
// - initialises and registers the networks of its "vendorList" (`initVendorByAppID`);
// - builds one placement per entry of its "placeList", with one network controller per entry of the
//   place's "adList" (the placement's controller factory);
// - answers placement lookups by name for the ad facade, network app ids for the controller factory,
//   the smallest launch gate and the networks' Android permissions;
// - runs the start-up ad sequences of the fixed placements "splash_position", "setupbanner_position" and
//   "setupinterstitial_position".
//
// Applying a configuration (`libInitByJConfig`) a second time in a run builds a fresh placement map and
// keeps the previous one alive in a backup map (its controllers may still hold ads and relay events);
// lookups never consult the backup. A third application is refused, after the listed networks were
// initialised again.
//
// Configuration that cannot be trusted (outside text, bounded by the JSON reader's limits), decided so
// that one bad entry never takes the rest down:
// - A configuration text that is not a JSON object is refused with an error line naming the parse error;
//   the manager then has no placements (or keeps those it had).
// - "vendorList" or "placeList" present but not an array is refused like a missing one; an "adList" that
//   is not an array is treated like a missing one (the place stays without controllers), with an error
//   line.
// - An element of "vendorList", "placeList" or "adList" that is not an object, or that lacks or mistypes
//   a required key (a place's integer "launchTime" and boolean "show"; an ad's integer "loadSecond" and
//   "showTimes"), is skipped with an error line that names the list, the index and the key.
//   An integer is a JSON integer, a float without fraction or a decimal string, within 32 bits.
// - Optional keys of the wrong JSON kind count as absent ("type", "playModel", "notinit",
//   "bannerPosition"); a vendor's "name" that is not a string counts as null. The ids "appid" and "adid"
//   are taken as "the string of" their value: a string's text, or the decimal text of a JSON integer
//   ("appid": 5318207 is "5318207"); any other kind counts as null.
// - A stored "adconfig" that does not parse or is refused at start-up gives way to the packaged
//   "adcfg.json", with the error line "Init config stored adconfig refused, using the packaged adcfg.json";
//   the stored copy stays in the store (the next accepted refresh replaces it).
// - A TopOn app id without '|' (or null) is registered but the network is not initialised, with an error
//   line: TopOn needs both the app id and the app key.
//
// Main thread only, as the whole SDK: nothing here locks. The thread that first asks for the instance is
// taken for the main thread; a debug build stops with an assertion when another thread asks for it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/platform/OptString.h"
#include "tavo/platform/engine/FrameSequence.h"
#include "tavo/platform/engine/SceneObject.h"
#include "tavo/platform/json/Json.h"

#pragma GCC visibility push(default)

namespace tavo {

class AdvertPlacement;
class AdvertListener;

// The manager's placements by name, in insertion order; owns them.
class AdvertPlacementMap {
  public:
    AdvertPlacementMap();
    ~AdvertPlacementMap();
    AdvertPlacementMap(AdvertPlacementMap&&) noexcept;
    AdvertPlacementMap& operator=(AdvertPlacementMap&&) noexcept;

    AdvertPlacement* find(std::string_view name) const;
    // Stores the placement under its name; the name must not be present yet.
    AdvertPlacement* insert(std::unique_ptr<AdvertPlacement> placement);
    bool empty() const { return m_inOrder.empty(); }
    std::size_t size() const { return m_inOrder.size(); }
    const std::vector<std::unique_ptr<AdvertPlacement>>& inOrder() const { return m_inOrder; }

  private:
    std::vector<std::unique_ptr<AdvertPlacement>> m_inOrder;
    std::map<std::string, std::size_t, std::less<>> m_index;
};

class AdvertManager {
  public:
    static constexpr const char* TAG = "AdvertManager";
    static constexpr const char* LOCALPATHNAME = "Tavo/";

    // Shared ad type codes.
    static constexpr int32_t ADTYPE_SPLASH = 1;
    static constexpr int32_t ADTYPE_BANNER = 2;
    static constexpr int32_t ADTYPE_INTERSTITIAL = 3;
    static constexpr int32_t ADTYPE_REWARDVIDEO = 5;
    static constexpr int32_t ADTYPE_FULLVIDEO = 6;

    // Network names, compared exactly.
    static constexpr const char* ADSOURCE_ADMOB = "Admob";
    static constexpr const char* ADSOURCE_TOPON = "TopOn";
    static constexpr const char* ADSOURCE_UNITY = "Unity";
    static constexpr const char* ADSOURCE_VIVO = "vivo";  // known to the permission list only
    static constexpr const char* ADSOURCE_GDT = "GDT";    // known to the permission list only
    static constexpr const char* ADSOURCE_TT = "TT";      // known to the permission list only
    static constexpr const char* ADAPPID = "appid";       // the key `initVendor` reads

    static constexpr const char* PERMISSION_READ_PHONE_STATE = "android.permission.READ_PHONE_STATE";
    static constexpr const char* PERMISSION_WRITE_EXTERNAL_STORAGE =
        "android.permission.WRITE_EXTERNAL_STORAGE";
    static constexpr const char* PERMISSION_INTERNET = "android.permission.INTERNET";
    static constexpr const char* PERMISSION_READ_EXTERNAL_STORAGE =
        "android.permission.READ_EXTERNAL_STORAGE";

    // Keys of the ad configuration.
    static constexpr const char* CFG_TAG_VENDORLIST = "vendorList";
    static constexpr const char* CFG_TAG_APPID = "appid";
    static constexpr const char* CFG_TAG_NAME = "name";
    static constexpr const char* CFG_TAG_TYPE = "type";
    static constexpr const char* CFG_TAG_NOTINIT = "notinit";
    static constexpr const char* CFG_TAG_PLACEMENTLIST = "placeList";
    static constexpr const char* CFG_TAG_PLACEMENTPLAYMODEL = "playModel";
    static constexpr const char* CFG_TAG_PLACEMENTLAUNCHTIME = "launchTime";
    static constexpr const char* CFG_TAG_PLACEMENTIFSHOW = "show";
    static constexpr const char* CFG_TAG_ADLIST = "adList";
    static constexpr const char* CFG_TAG_ADSOURCE = "source";

    // The start-up placements and their declared launch thresholds (the gates actually used are the
    // placements' configured "launchTime").
    static constexpr const char* ADPOSITION_DEFSPLASH = "splash_position";
    static constexpr const char* ADPOSITION_DEFSETUPBANNER = "setupbanner_position";
    static constexpr const char* ADPOSITION_DEFSETUPRETINTERSTITIAL = "setupinterstitial_position";
    static constexpr int32_t ADLAUNCHTIME_DEFSPLASH = 1;
    static constexpr int32_t ADLAUNCHTIME_DEFSETUPBANNER = 1;
    static constexpr int32_t ADLAUNCHTIME_DEFSETUPRETINTERSTITIAL = 1;

    // The packaged configuration file.
    static constexpr const char* ADCONFIG_FILENAME = "adcfg.json";

    // Creates the instance on first use and applies the ad configuration again: the stored "adconfig" when
    // not empty, else the packaged "adcfg.json"; neither: error "Init config can not find config". A non-null
    // name or description replaces the stored one; `ifDebug` counts only at creation. Never null.
    static AdvertManager* getInstance(const tavo::platform::OptString& appName,
                                      const tavo::platform::OptString& appDesc, bool ifDebug);
    // The instance; before the first `getInstance`: error "getInstance return null" and null.
    static AdvertManager* Instance();

    virtual ~AdvertManager();
    AdvertManager(const AdvertManager&) = delete;
    AdvertManager& operator=(const AdvertManager&) = delete;

    // Applies one parsed configuration (see the header comment for what is skipped or refused); true when
    // the placements were (re)built from it.
    virtual bool libInitByJConfig(const tavo::platform::JsonObject& config);
    // Parses `text` (bounded by the JSON reader's limits) and applies it; a text that is not a JSON
    // object: error line and false.
    bool libInitByJConfigText(std::string_view text);

    // Configuration strings to codes, exact: "Banner" 2, "Interstitial" 3, "RewardVideo" 5,
    // "FullVideo" 6, anything else (null included) 1; "Rotate" 1, "Random" 2, anything else 0.
    static int32_t getPlaceTypeByConfig(const tavo::platform::OptString& type);
    static int32_t getPlayModelByConfig(const tavo::platform::OptString& model);

    // The placement of that name, created when absent (an existing one is answered as it is, the other
    // arguments ignored). A null or empty name: error "createPlacement param error " and null.
    virtual AdvertPlacement* createPlacement(int32_t type, const tavo::platform::OptString& position,
                                             int32_t showType, int32_t validLaunchTimes, bool ifShow);
    // Reloads the expired ads of every current placement (AdvertPlacement::reloadExpired); a host calls it as
    // time passes (the desktop host at each step), so a level end finds a fresh ad however long the level
    // took. Answers how many units it asked to load.
    int reloadExpired();
    // The live placement of that name or null; a null or empty name also logs "createPlacement param error ".
    virtual AdvertPlacement* getPlacement(const tavo::platform::OptString& position);
    // The app id the network was registered with (may be null), or null when it is not registered.
    virtual tavo::platform::OptString getAppId(const tavo::platform::OptString& source) const;
    virtual const tavo::platform::OptString& AppName() const { return m_appName; }
    virtual const tavo::platform::OptString& AppDesc() const { return m_appDesc; }
    const tavo::platform::OptString& appName() const { return m_appName; }
    const tavo::platform::OptString& appDesc() const { return m_appDesc; }
    bool ifDebug() const { return m_ifDebug; }
    const std::string& localPath() const { return m_localPath; }

    // Network registration: records `appId` under `source` and, unless `notinit`, initialises the
    // network (TopOn: channel, debug logging, app id and key split at '|'; Unity Ads: game id and test
    // mode = debug flag; AdMob: completion handler only). Other names are recorded with an error line.
    void initVendorByAppID(const tavo::platform::OptString& source, const tavo::platform::OptString& appId,
                           bool notinit);
    // Records param[source]["appid"] without initialising anything.
    void initVendor(const tavo::platform::OptString& source,
                    const std::map<std::string, std::map<std::string, std::string>>& param);

    // The smallest launch gate over the live placements (insertion order; a negative running value counts
    // as none yet); -1 without placements.
    int32_t MinValidLaunchtime() const;
    static void addNeededPermission(std::vector<std::string>& permissionList, const std::string& permission);
    // Appends the Android permissions the network needs ("vivo", "GDT", "TT": read phone state, write
    // external storage); nothing while the run count is below `MinValidLaunchtime`.
    virtual void getNeededPermissionByAdSource(const tavo::platform::OptString& source,
                                               std::vector<std::string>& permissionList);

    // Display string of an ad type code: "Splash", "Banner", "Interstitial", "RewardVideo", "FullVideo",
    // otherwise "UnknowType".
    static std::string getAdTtypeString(int32_t adtype);

    // Start-up sequences: load-and-show the fixed placement (looked up through `Instance`), then end one
    // frame later. A missing placement logs its error line and the sequence ends at once.
    tavo::platform::FrameSequence LoadAndShowSplash(tavo::platform::SceneObject gameObject,
                                                    AdvertListener* listener);
    tavo::platform::FrameSequence LoadSetupBanner(tavo::platform::SceneObject gameObject,
                                                  AdvertListener* listener);
    tavo::platform::FrameSequence LoadSetupInterstitial(tavo::platform::SceneObject gameObject,
                                                        AdvertListener* listener);
    // Close the fixed placement; false with an error line when it is not configured.
    virtual bool closeSplash();
    virtual bool CloseSetupBanner();

    // The path of the ad configuration request, appended to the configuration server's base address.
    static constexpr const char* ADCONFIG_PATH = "/appserver/index.php/GetADConfig";

    // Refreshes the ad configuration from the configuration server with the form of
    // TAVOUtil::getWebRequestParam(channel). An answer that is a new text (not byte for byte the stored
    // "adconfig") is applied with `libInitByJConfigText` and stored under "adconfig" only when that accepted
    // it, so the next start begins from it. A failed request, an empty answer, the stored text again or a
    // refused configuration leave the placements and the stored text as they were. Ends after one request;
    // cancelling the sequence cancels the request.
    tavo::platform::FrameSequence updateRemoteConfig(tavo::platform::OptString channel);

    // Read access for the SDK and its tests.
    const std::map<std::string, tavo::platform::OptString, std::less<>>& vendorList() const {
        return m_vendorList;
    }
    const AdvertPlacementMap& placementList() const { return m_placementList; }
    const AdvertPlacementMap* bkplacementList() const { return m_bkplacementList.get(); }

  protected:
    AdvertManager(tavo::platform::OptString appName, tavo::platform::OptString appDesc, bool ifDebug);

  private:
    friend struct SdkStateReset;
    // The class's process-wide state (the instance, which it owns, and the main thread), defined with the
    // sources. Never destroyed; `resetState` deletes the instance with its placements and controllers.
    struct State;
    static State& s_state;
    static void resetState();
    // The instance, asked for by `caller` on the main thread (checked in a debug build).
    static AdvertManager* mainThreadInstance(const char* caller);

    void applyPlace(const tavo::platform::JsonObject& place, std::size_t index);

    std::string m_localPath;
    tavo::platform::OptString m_appName;
    tavo::platform::OptString m_appDesc;
    bool m_ifDebug = false;
    std::map<std::string, tavo::platform::OptString, std::less<>> m_vendorList;
    AdvertPlacementMap m_placementList;
    std::unique_ptr<AdvertPlacementMap> m_bkplacementList;
};

}  // namespace tavo

#pragma GCC visibility pop
