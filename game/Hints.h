#pragma once
// Help in the level.
//
// `HintButton` (the level's Hint button calls ShowHint): the hint is paid with a rewarded video of the
// placement "gethint_rv", played through the SDK's facade with this behaviour as its listener. When an ad
// is ready (TAVOManager::isLoadAdvertment) ShowHint shows it (TAVOManager::showAdvertment); when the
// reward event arrives, the hint shows for `ShowSeconds` the turn the level solver would make now, following
// its answer frame by frame: `Arrow` (an object with the children "Outline" and "Arrow", whose shapes are
// drawn here) becomes a curved arrow about the level body's centre, at `Radius`, sweeping from the top the
// way the body should turn (counter-clockwise or clockwise) over as many degrees as it should turn (at
// least MIN_SWEEP, at most MAX_SWEEP), and `Label` says how to drag and how far ("hintright" or
// "hintleft", the turn in degrees rounded to 15). A right drag turns the body counter-clockwise. When no ad
// is ready, the caption reads the text "nohint" for `NoAdSeconds` and nothing else happens (no load is
// started: the game's bootstrap preloads the placement; a finished video loads the next one). Once a video
// has finished (or failed to show) the placement is asked to load again, so that the next hint has a video. A
// press while the arrow shows changes nothing.
//
// `StuckOffer`: a player who makes no progress for `Seconds` (20) is offered help: `Panel` shows, with
// its Hint button (TakeHint: the hint, as the level's own Hint button gives it) and Restart button
// (TakeRestart), and its "Not now" button (Dismiss). Progress is a ring leaving the level body, or the ring
// nearest its way out getting at least PROGRESS_UNITS nearer to it than ever before in the level (the
// way-out lengths of the solver's map, Solver.h). The count starts again at every progress, at a restart
// and when the offer is answered; the offer hides itself at progress, and is never made while a hint shows,
// once the level is won or when no level could be built.
//
// `DragTutorial` (on the first level only, `Level` index): `Hand` (a pointer picture) moves across the
// screen to show the drag, with `Label` showing the text "draghint", until the player first drags (the
// pointer held and moved); then both are hidden for the rest of the level.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Autoplay.h"
#include "Solver.h"
#include "tavo/AdvertListener.h"
#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Ref.h"

namespace game {

class HintButton : public tavo::platform::Behaviour, public tavo::AdvertListener {
  public:
    static constexpr float MIN_SWEEP = 30.0f;
    static constexpr float MAX_SWEEP = 300.0f;

    tavo::platform::SceneObject Arrow;
    tavo::platform::Ref<tavo::platform::TextWidget> Caption;
    tavo::platform::Ref<tavo::platform::TextWidget> Label;  // how to drag and how far; may be none
    float ShowSeconds = 4.0f;
    float NoAdSeconds = 2.0f;
    float Radius = 2.45f;  // of the curved arrow, world units
    float Width = 0.2f;

    void awake() override;
    void update() override;
    void ShowHint();

    void onAdRewarded(int32_t type, const std::string& position) override;
    void onAdFinished(int32_t type, const std::string& position) override;

    bool showing() const { return m_until > 0.0; }
    // The drag direction the hint asks for (screen pixels, y down); meaningful while showing().
    tavo::platform::Vec2 direction() const { return m_direction; }
    // The turn it shows, degrees, positive counter-clockwise (as the solver answers it); and the sweep of
    // the arrow drawn (its size clamped, same sign).
    float turnBy() const { return m_turnBy; }
    float sweep() const { return m_sweep; }

    // The outline of a curved arrow about (0, 0) at `radius`, `width` thick, from the top (90 degrees)
    // through `sweep` degrees (positive counter-clockwise), its head at the end: convex polygons.
    static std::vector<std::vector<tavo::platform::Vec2>> curvedArrow(float radius, float width, float sweep);

  private:
    void setCaption(const std::string& id);
    void hideArrow();
    void drawArrow(float sweep);

    LevelReader m_reader;
    SolverMemory m_memory;
    double m_until = -1.0;
    double m_noAdUntil = -1.0;
    tavo::platform::Vec2 m_direction;
    float m_turnBy = 0.0f;
    float m_sweep = 0.0f;
    float m_drawnSweep = 0.0f;
};

class StuckOffer : public tavo::platform::Behaviour {
  public:
    static constexpr float PROGRESS_UNITS = 0.4f;
    static constexpr double CHECK_SECONDS = 0.25;

    tavo::platform::SceneObject Panel;
    tavo::platform::SceneObject Hint;  // the object with the level's HintButton
    float Seconds = 20.0f;

    void start() override;
    void update() override;
    void TakeHint();
    void TakeRestart();
    void Dismiss();
    bool offered() const { return m_offered; }

  private:
    void show(bool on);
    void restartCount();

    LevelReader m_reader;
    std::shared_ptr<const WayOutMap> m_map;
    bool m_offered = false;
    double m_since = 0.0;
    double m_nextCheck = 0.0;
    float m_best = 1e9f;
    std::size_t m_rings = 0;
};

class DragTutorial : public tavo::platform::Behaviour {
  public:
    int Level = 0;  // the level index it shows on
    tavo::platform::SceneObject Hand;
    tavo::platform::Ref<tavo::platform::TextWidget> Label;
    tavo::platform::Vec3 From{-1.6f, -0.4f, 0.0f};  // world positions of the hand's sweep
    tavo::platform::Vec3 To{1.6f, -0.4f, 0.0f};
    float Seconds = 1.6f;  // one sweep

    void start() override;
    void update() override;
    bool shown() const { return m_shown; }

  private:
    void hide();
    bool m_shown = false;
    double m_began = 0.0;
    bool m_down = false;
    float m_x = 0.0f, m_y = 0.0f;
};

}  // namespace game
