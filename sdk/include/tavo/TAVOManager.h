#pragma once
// The SDK's facade, called by the game: start-up (`init`), the game configuration and its properties, and
// the calls to the native component. Static members only; main thread only.
//
// Start-up choices where a configuration cannot be trusted (each passed-over text gets an error line):
// - A stored copy that is not a JSON object counts as absent: the packaged file is used.
// - A packaged file that is not a JSON object, beside a good stored copy, is passed over: the stored copy is
//   used, as when the packaged file is missing.
// - A stored copy without "channel" is not of the packaged channel: the packaged file is used.
// - `readGbConfig` of a text that is not a JSON object changes nothing: the last good configuration stays.
// - A "debug" or "uselocal" value that is not a JSON boolean leaves its flag as it was; a JSON null counts
//   as absent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo/platform/OptString.h"
#include "tavo/platform/bridge/NativeBridge.h"
#include "tavo/platform/engine/FrameSequence.h"
#include "tavo/platform/engine/SceneObject.h"
#include "tavo/platform/json/Json.h"

#pragma GCC visibility push(default)

namespace tavo {

class AdvertManager;
class AdvertPlacement;
class AdvertListener;

class TAVOManager {
  public:
    TAVOManager() = delete;

    static constexpr const char* TAG = "TAVOManager adver";
    static constexpr const char* javaClassName = "com.quillet.dorvel.QLTInterfManager";

    // Counts the run, chooses and applies the game configuration and attaches the ad manager, once per
    // process: true when this call did it, false when the SDK was already initialised.
    static bool init();
    static void readGbConfig(const tavo::platform::OptString& cfgString);
    // A top-level key of the configuration read last, as a string; null without configuration or key.
    static tavo::platform::OptString getGBConfigString(std::string_view tag);

    static bool ifDebug();
    static bool ifLocal();
    static const tavo::platform::OptString& channel();
    static const tavo::platform::OptString& appname();
    static const tavo::platform::OptString& appdesc();
    static bool ifInit();
    static AdvertManager* adManager();

    // Calls of the native component.
    static void CallQuit(std::string_view gameObject);
    static void setAppRunCount(int32_t appRunCount);
    static void shareString(std::string_view shareSubject, std::string_view shareBody);
    static void mailString(std::string_view address, std::string_view subject, std::string_view body);
    static void setGBConfig(std::string_view cfgString);

    // The cached handle of the native class, created on first use.
    static std::shared_ptr<tavo::platform::NativeClass> getAJClass();

    // ---- Remote configuration ----------------------------------------------------------------------------

    // The path of the game configuration request, appended to the configuration server's base address
    // (TAVOSettings "config_server").
    static constexpr const char* GBCONFIG_PATH = "/appserver/index.php/GetGBConfig";

    // Refreshes the game configuration from the configuration server, then runs the ad manager's refresh
    // (AdvertManager::updateRemoteConfig) to its end with the channel as it is then. Start it through the
    // scheduler after `init`:
    //
    //     tavo::platform::scheduler().start(TAVOManager::updateRemoteConfig());
    //
    // The answer, when it is a new text (not byte for byte the stored "gbconfig"), is applied at once, then
    // stored under "gbconfig", then passed to the native component ("setGBConfig"), in this order. A failed
    // request or an empty answer changes nothing and the ad refresh still runs; an answer that is not a JSON
    // object is neither applied, stored nor passed on, and the sequence ends there without the ad refresh.
    // Before `init` nothing is sent: an error line, and the sequence ends. Cancelling the sequence cancels
    // its request; a text is applied, stored and passed on within one step, never in part.
    static tavo::platform::FrameSequence updateRemoteConfig();

    // ---- Ad facade and level-based ad rules --------------------------------------------------------------

    // The game works with ads by placement name only; the placements are those of the ad manager attached by
    // `init`. A name the manager does not have (or any call before `init`) logs "can not find placement name
    // " + name and answers false. Scene objects and listeners may be null; a null listener with a live scene
    // object takes the object's first attached AdvertListener.
    //
    // Level ends decide whether "levelend_it" is shown, by three rules per placement read from the game
    // configuration's "advertparam_<placement>_lowerlevel", "..._levelinterval" and "..._levelcoolingtime"
    // (decimal integers as JSON strings or numbers; absent: 0). The interval countdown is kept in the
    // preference store under the interval key's text and survives restarts; the cooling table and the level
    // start times live in memory only.
    //
    // Choices where the input cannot be trusted (each documented case has a test):
    // - An ad-rule value that is not a decimal integer (a JSON null, "two", 1.5) counts as absent (0), with
    //   an error line at each lookup that meets it. A decimal integer beyond 32 bits saturates to the nearest
    //   32-bit value ("99999999999" is 2147483647): a huge cooling time is a long cooling, not none.
    // - `levelStart` with a null level text keys its start time by the decimal text of `levelNum`, with an
    //   error line, as the level end does for a null level.
    // - A wall clock that moved back since the last rule-driven show (a recorded time in the future)
    //   restarts the cooling: the recorded show is taken as happening now, so the ad is neither held off for
    //   as long as the clock moved nor shown again at once. A level duration that would be negative is
    //   reported as "0".
    // - The level start times are kept for the latest LEVEL_TIMES_KEPT level starts (the level text keeps
    //   counting up over a game's life, and memory must not): a level that ends after that many other
    //   starts reports the duration "0", as one that was never started.
    // - A stored countdown at the bottom of the 32-bit range does not wrap when it is counted down.

    static constexpr const char* AD_LEVELEND_INTERTISITIAL = "levelend_it";
    static constexpr std::size_t LEVEL_TIMES_KEPT = 1024;
    static constexpr const char* ADVERTPARAM_PREFIX = "advertparam";
    static constexpr const char* ADVERTPARAM_LL_SUFFIX = "lowerlevel";
    static constexpr const char* ADVERTPARAM_LI_SUFFIX = "levelinterval";
    static constexpr const char* ADVERTPARAM_LCT_SUFFIX = "levelcoolingtime";
    // Reported when a show the level-end rule started failed before reaching the screen.
    static constexpr const char* INER_TRIGGER_FAILED = "iner_trigger_failed";

    // The placement has an ad ready. Asks the placement twice (the first answer is logged, the second
    // returned): asking can start the reload of an expired ad.
    static bool isLoadAdvertment(const tavo::platform::OptString& placementname);
    static bool loadAdvertment(const tavo::platform::OptString& placementname,
                               tavo::platform::SceneObject gameObject, AdvertListener* listener);
    static bool showAdvertment(const tavo::platform::OptString& placementname,
                               tavo::platform::SceneObject gameObject, AdvertListener* listener);
    static bool closeAdvertment(const tavo::platform::OptString& placementname);
    // Hides banner placements only; any other type logs its type code and answers false.
    static bool hideAdvertment(const tavo::platform::OptString& placementname);
    // Shows when an ad is ready (true: a show was started), else starts a load and answers false; reports
    // "ADSHOW_<placement>_show" or "ADSHOW_<placement>_load".
    static bool showOrLoadAdvertment(const tavo::platform::OptString& placement,
                                     tavo::platform::SceneObject gameObject, AdvertListener* listener);
    // True when the placement already had an ad ready; otherwise starts a load and answers false.
    static bool loadAdvertmentIfNot(const tavo::platform::OptString& placement,
                                    tavo::platform::SceneObject gameObject, AdvertListener* listener);
    // The level-end decision: true when the lowest level, the interval countdown and the cooling time let
    // the ad show and it was shown. A negative `level` stands for the last `levelStart`'s number.
    //
    // The rule counts a show when the network confirms it: "iner_trigger" is reported when the show starts,
    // but the countdown is reset to the interval and the cooling time recorded only at the ad's shown
    // event. A started show that fails before (and that no other unit of the placement could stand in for)
    // leaves both as they were, so the next qualifying level end is due again; it writes an error line and
    // reports "iner_trigger_failed". An impression is thus an "iner_trigger" not followed by
    // "iner_trigger_failed" (and the ad's "onAdShow" event of the placement's unit confirms it).
    static bool showOrLoadAdvertmentByParam(const tavo::platform::OptString& placement,
                                            tavo::platform::SceneObject gameObject, int32_t level);
    // The text before the first "|" of `param`, the whole text without one, null for null.
    static tavo::platform::OptString getPlacementByCallbackParam(const tavo::platform::OptString& param);

    // `level` is the level as text (it keys the start times and forms event names), `levelNum` the level as
    // a number (it drives the ad rules), `user_level` the player's level, passed through to the reports,
    // `duration` the playing time in milliseconds as decimal text (null: measured since `levelStart`).
    static void levelStart(tavo::platform::SceneObject gameObject, const tavo::platform::OptString& level,
                           int32_t levelNum, const tavo::platform::OptString& user_level);
    static void levelSuccess(tavo::platform::SceneObject gameObject, const tavo::platform::OptString& level,
                             int32_t levelNum, const tavo::platform::OptString& duration,
                             const tavo::platform::OptString& user_level, bool ifShowAd);
    static void levelFailure(tavo::platform::SceneObject gameObject, const tavo::platform::OptString& level,
                             int32_t levelNum, const tavo::platform::OptString& duration,
                             const tavo::platform::OptString& user_level, bool ifShowAd);

    // The ad rules' reading of one value's text: a decimal integer (optional sign, surrounding blanks),
    // saturated to 32 bits; anything else, null included, gives nothing. Configuration checks use it too.
    static std::optional<int32_t> parseAdvertInt(const tavo::platform::OptString& value);

    // The rules' parts, for the SDK itself and its tests.
    static void readAdvertParam();
    static int32_t getAdvertIntParam(std::string_view paramName);
    static int32_t getAdvertParamLowestLevel(std::string_view placement);
    static int32_t getAdvertParamLevelInterval(std::string_view placement);
    static int32_t getAdvertParamLevelCoolingTime(std::string_view placement);
    static bool ifAdvertShowCooled(std::string_view placement);
    static void setAdvertShowCoolingTime(std::string_view placement);
    static std::string getLevelDuration(std::string_view level);

  private:
    friend struct SdkStateReset;
    // Everything the facade keeps for the process, in one place defined with the sources: the
    // configuration and its properties, the ad manager attached by `init`, the native class, the ad rules
    // and the level times. Never destroyed; `resetState` puts it back to its start as a whole.
    struct State;
    static State& s_state;
    static void resetState();

    static void applyGbConfig(const tavo::platform::JsonObject& config);
    static AdvertPlacement* findPlacement(const tavo::platform::OptString& name);
    static void ruleShowOutcome(const std::string& placement, const std::string& key, int32_t interval,
                                bool shown);
    static void levelEnd(tavo::platform::SceneObject gameObject, tavo::platform::OptString level,
                         int32_t levelNum, tavo::platform::OptString duration,
                         const tavo::platform::OptString& user_level, bool ifShowAd, bool success);
};

}  // namespace tavo

#pragma GCC visibility pop
