#pragma once
// Help in the level.
//
// `HintButton` (the level's Hint button calls ShowHint): the hint is paid with a rewarded video of the
// placement "gethint_rv", played through the SDK's facade with this behaviour as its listener. When an ad
// is ready (TAVOManager::isLoadAdvertment) ShowHint shows it (TAVOManager::showAdvertment); when the
// reward event arrives, `Arrow` (an arrow in the world, pointing along its own +x) appears over the level
// body for `ShowSeconds`, pointing the way the level solver would drag now, and following the solver's
// answer frame by frame while it shows. When no ad is ready, the caption reads the text "nohint" for
// `NoAdSeconds` and nothing else happens (no load is started: the game's bootstrap preloads the placement;
// a finished video loads the next one). Once a video has finished (or failed to show) the placement is
// asked to load again, so that the next hint has a video. A press while the arrow shows changes nothing.
//
// `DragTutorial` (on the first level only, `Level` index): `Hand` (a pointer picture) moves across the
// screen to show the drag, with `Label` showing the text "draghint", until the player first drags (the
// pointer held and moved); then both are hidden for the rest of the level.
//
// Main thread only.

#include <string>

#include "Autoplay.h"
#include "Solver.h"
#include "tavo/AdvertListener.h"
#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Ref.h"

namespace game {

class HintButton : public tavo::platform::Behaviour, public tavo::AdvertListener {
  public:
    tavo::platform::SceneObject Arrow;
    tavo::platform::Ref<tavo::platform::TextWidget> Caption;
    float ShowSeconds = 4.0f;
    float NoAdSeconds = 2.0f;

    void awake() override;
    void update() override;
    void ShowHint();

    void onAdRewarded(int32_t type, const std::string& position) override;
    void onAdFinished(int32_t type, const std::string& position) override;

    bool showing() const { return m_until > 0.0; }
    // The drag direction the arrow shows (screen pixels, y down); meaningful while showing().
    tavo::platform::Vec2 direction() const { return m_direction; }

  private:
    void setCaption(const std::string& id);
    void hideArrow();

    LevelReader m_reader;
    SolverMemory m_memory;
    double m_until = -1.0;
    double m_noAdUntil = -1.0;
    tavo::platform::Vec2 m_direction;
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
