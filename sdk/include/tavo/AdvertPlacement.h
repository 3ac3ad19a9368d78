#pragma once
// One named ad position of the game ("levelend_it", "splash_position", ...) with one ad type and an ordered
// list of ad controllers, possibly of several networks. The placement gates loading and showing by its
// master switch and by the application run count, picks the controller to show by its show type
// (priority, rotation across runs, random choice) and relays its controllers' events to the game's
// listener.
//
// Selection rule (`CurrentShowIndexByShowType`):
// - priority (and any unknown show type): index 0; the show then searches forward from it;
// - rotation: continues after the index last asked to show, which is written to the preference
//   "last_show_index_" + name when the next selection is made (so the last show of a run is not written);
//   a stored index outside the controller list (the configuration shrank) starts over at 0;
// - random: a uniform draw over the controllers, from the mediation's own seedable generator.
//
// Choices made here where the input cannot be trusted:
// - The game's listener is held by reference and only while it lives: a listener destroyed after it was
//   given (a scene load) is dropped silently, the placement then calls no one.
// - A controller's error never reaches the game: it is logged with the placement name and kept in
//   `m_error`.
// - A full-screen show the network fails after the controller accepted it (the ad expired, the network
//   refused it) arrives as that controller's failed show before any show event: the placement then shows
//   its next loaded controller (asking the others on the way to load), so a due level end still puts an ad
//   on screen when any network of the placement has one. Only the showing unit's own failed show does
//   this; any other error (a load failure, a network error that names no unit) is only logged and kept.
// - A show is confirmed by the network's shown event, not by a controller accepting it: whoever needs to
//   know whether the ad reached the screen arms `setShowOutcome` before the show and hears true at the
//   shown event, or false when the show failed and no other unit could stand in (or the ad closed without
//   a shown event).
// - A banner placement keeps at most one unit on screen: the unit it shows last is its choice, any other
//   unit on screen is hidden, and a unit whose load completes later shows itself only while no other unit
//   is on screen, and then only when a show is pending for it: its own, or the placement's (`showWhenLoaded`,
//   which the facade's show-or-load of a banner uses), or it is the placement's choice and the placement is
//   not hidden. A preload alone puts nothing on screen. `hide` keeps the placement hidden until the game's
//   next show of it, so a reload the SDK started by itself does not bring back a banner the game hid.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tavo/AdvertControllerListener.h"
#include "tavo/AdvertListener.h"
#include "tavo/platform/OptString.h"
#include "tavo/platform/engine/Random.h"
#include "tavo/platform/engine/SceneObject.h"
#include "tavo/platform/json/Json.h"

#pragma GCC visibility push(default)

namespace tavo {

class AdvertBaseController;

class AdvertPlacement : public AdvertControllerListener {
  public:
    static constexpr const char* TAG = "AdvertPlacement adver";
    static constexpr int32_t SHOWTYPE_PRIORITY = 0;
    static constexpr int32_t SHOWTYPE_ROTATE = 1;
    static constexpr int32_t SHOWTYPE_RANDOM = 2;

    // Only the manager's `createPlacement` constructs placements.
    AdvertPlacement(int32_t type, std::string position, int32_t showType, int32_t validLaunchTimes,
                    bool ifShow, bool ifDebug);
    ~AdvertPlacement() override;
    AdvertPlacement(const AdvertPlacement&) = delete;
    AdvertPlacement& operator=(const AdvertPlacement&) = delete;

    // The minimum application run count before this placement loads or shows; 0 or less: no gate.
    virtual int32_t ValidLaunchTime() const { return m_validLaunchTimes; }
    // The ad type code (AdvertManager::ADTYPE_*).
    int32_t Type() const { return m_type; }
    const std::string& Position() const { return m_position; }
    int32_t ShowType() const { return m_showType; }
    bool IfShow() const { return m_ifShow; }

    // The controller factory: turns one ad object of the configuration ("source", "adid", "loadSecond",
    // "showTimes", network extras) into a controller of the network `source` for this placement's type
    // and appends it. Refusals (no source, network not registered with an app id, unknown network or a type
    // the network has no controller for, a mistyped required key) log one error line and add nothing.
    virtual void addAdvertController(const tavo::platform::JsonObject& cfgObj,
                                     const tavo::platform::OptString& source);

    // True when any controller has a usable ad. Asks every controller (no early stop): asking can start
    // the reload of an expired ad. No controllers: error "isLoaded no controller " and false.
    virtual bool isLoaded();
    // Loads every controller, after the switch, launch-count and controller checks; true when the
    // request went out. A non-null listener replaces the stored one.
    bool load(tavo::platform::SceneObject gameObject, AdvertListener* listener);
    // As `load`, and every controller that is or becomes loaded shows its ad.
    bool loadAndShow(tavo::platform::SceneObject gameObject, AdvertListener* listener);
    // Shows the controller the selection rule picks, or the next loaded one after it; the controllers
    // met on the way that are not loaded are asked to load. True when a controller accepted the show.
    virtual bool show(tavo::platform::SceneObject gameObject, AdvertListener* listener);
    // Forward to every controller, with no gate; always true.
    virtual bool close();
    virtual bool hide();

    // Called once with the outcome of the next full-screen show this placement accepts (see above);
    // dropped when the show is not accepted, and replaced by a later call.
    void setShowOutcome(std::function<void(bool shown)> outcome);
    // Reloads every unit whose loaded ad has expired (its "loadSecond" or its network's lifetime ran out), so
    // that the next show finds a fresh one rather than none; answers how many it asked. Units that never
    // loaded, that are loading, or that hold no ad are left alone.
    int reloadExpired();
    // Banner placements: the game wants the banner on screen but none is loaded yet; the first unit whose
    // load completes shows itself. `hide`, `close` and a show that puts a unit on screen end the wish.
    void showWhenLoaded();

    // `currentIndex` + 1, or 0 past the last controller (and for any index outside the list).
    int32_t getNextControllerIndex(int32_t currentIndex) const;
    // The first index whose controller equals `controller` (type, network, configured id), else -1.
    int32_t getControllerIndex(const AdvertBaseController* controller) const;
    // The selection rule above; rotation reads and may write the preference store.
    int32_t CurrentShowIndexByShowType();

    // Controller callbacks: each logs, then tells the game's listener (errors are only logged and kept).
    void onAdLoaded(AdvertBaseController* controller) override;
    void onAdShowed(AdvertBaseController* controller) override;
    void onAdClicked(AdvertBaseController* controller) override;
    void onAdRewarded(AdvertBaseController* controller, const tavo::platform::OptString& message) final;
    void onAdError(AdvertBaseController* controller, const tavo::platform::OptString& error) override;
    void onAdFinish(AdvertBaseController* controller) override;
    void onAdShowFailed(AdvertBaseController* controller, const tavo::platform::OptString& error) override;
    bool mayShowOnLoad(const AdvertBaseController* controller, bool requested) override;

    // Read access for the SDK and its tests.
    const std::vector<std::unique_ptr<AdvertBaseController>>& controllers() const { return m_controllerList; }
    AdvertListener* listener() const { return m_listener.get(); }
    int32_t lastIndex() const { return m_lastIndex; }
    const tavo::platform::OptString& lastError() const { return m_error; }
    bool ifRewarded() const { return m_ifRewarded; }
    // The full-screen controller whose accepted show waits for its shown event; null when none.
    const AdvertBaseController* showing() const { return m_showing; }

    // The generator of the random show type, shared by all placements; reseeding makes a run
    // reproducible (tests, simulations).
    static void seedRandom(uint64_t seed);

  private:
    friend struct SdkStateReset;
    // The class's process-wide state, defined with the sources. Never destroyed; `resetState` puts it back
    // to its start as a whole.
    struct State;
    static State& s_state;
    static void resetState();

    bool internalLoad(tavo::platform::SceneObject gameObject, AdvertListener* listener, bool ifLoadAndShow);
    void showAfterFailedShow(AdvertBaseController* failed);
    // A controller accepted a show: a full-screen one now waits for its shown event; a banner becomes the
    // choice and every other banner on screen is hidden.
    void accepted(AdvertBaseController* controller);
    void resolveShow(bool shown);
    static tavo::platform::Random& random();

    int32_t m_type;
    std::string m_position;
    int32_t m_showType;
    int32_t m_validLaunchTimes;
    bool m_ifShow;
    bool m_ifDebug;
    AdvertListenerRef m_listener;
    int32_t m_lastIndex = -1;
    tavo::platform::OptString m_error;
    bool m_ifRewarded = false;
    std::vector<std::unique_ptr<AdvertBaseController>> m_controllerList;
    AdvertBaseController* m_showing = nullptr;  // accepted a show whose shown event has not come yet
    std::function<void(bool)> m_armedOutcome;   // for the next accepted show
    std::function<void(bool)> m_outcome;        // of the show m_showing waits for
    const AdvertBaseController* m_bannerChoice = nullptr;  // the banner this placement put on screen last
    bool m_bannerHidden = false;                           // hidden by the game, until the next show
    bool m_bannerWanted = false;                           // showWhenLoaded, until a unit is on screen
};

}  // namespace tavo

#pragma GCC visibility pop
