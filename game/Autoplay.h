#pragma once
// The autoplay bot: plays the game through the real input path, as a person with a mouse would. Each
// frame it looks at the scene as the previous frame left it and sends pointer events (window pixels) to a
// sink, which hands them to the input source the engine pumps (ScriptedInput, or SDL's event queue):
//
//   menu:      waits a moment, then clicks the play button (pressed in one frame, released in the next);
//   level:     holds the pointer down and moves it a few pixels per frame in the direction the solver
//              (Solver.h) answers, in strokes across the middle of the screen: when a stroke reaches the
//              edge of the drag area the pointer is released and pressed again on the other side;
//   complete:  lets go, waits a moment, then clicks the completion panel's continue button.
//
// Typical use in a player's frame loop (the bot decides before the engine pumps input):
//
//     game::AutoplayInput autoplay(engine.world());      // an InputSource of its own, for headless runs
//     engine.setInputSource(&autoplay);
//     ... engine.frame(); ...
//
// or, with another pump (SDL), call `bot.tick(world)` before each `engine.frame()` with a sink that pushes
// the events onto that pump's queue. The bot finds its buttons by path (AutoplayOptions); what it reads of
// the level: the object tagged "Level" (its turn, its drag behaviour's gain, and once per level body the
// colliders below it, as the walls the solver maps), the rings tagged "Ring" that have a body, and the
// object carrying the Collector behaviour. A new level body (a reloaded scene) starts the solver afresh.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Solver.h"
#include "tavo/platform/engine/Input.h"
#include "tavo/platform/engine/SceneObject.h"
#include "tavo/platform/engine/ScriptedInput.h"

namespace tavo::platform {
class World;
}

namespace game {

// What the solver sees of the level in play, read from the world: the body tagged "Level" (its turn, its
// drag behaviour's law, and once per body its colliders as walls), the rings tagged "Ring" that carry a
// body, the object carrying the Collector. Used by the bot and by the in-game hint.
class LevelReader {
  public:
    // False when there is no level body with a started drag behaviour. A new body (a reloaded scene, a
    // restart) is mapped afresh, and `changed` is set.
    bool read(tavo::platform::World& world, LevelState& out, bool* changed = nullptr);
    tavo::platform::SceneObject level() const { return m_level; }

  private:
    tavo::platform::SceneObject m_level;
    std::shared_ptr<const std::vector<Polygon>> m_walls;
    float m_ringRadius = 0.2f;
};

struct AutoplayOptions {
    std::string playButton = "Canvas/PlayButton";                       // in the menu
    std::string continueButton = "Canvas/GameComplete/ContinueButton";  // on the completion panel
    double clickDelay = 0.4;  // seconds of game time before a click, once its button is there
    double retryAfter = 4.0;  // a click that led nowhere is tried again after this long
    float strokeStep = 6.0f;  // pixels per frame, at a 720-pixel-wide view (scaled with the view)
    float dragArea = 0.6f;    // the strokes stay within this middle fraction of the view
    SolverConfig solver;
};

class Autoplay {
  public:
    enum class Phase { Idle, Menu, Playing, Complete };
    using EventSink = std::function<void(const tavo::platform::InputEvent&)>;

    explicit Autoplay(EventSink sink, AutoplayOptions options = {});

    // Once per frame, before the engine's frame.
    void tick(tavo::platform::World& world);

    Phase phase() const { return m_phase; }
    // Clicks on play and on continue that the bot made.
    std::uint64_t playClicks() const { return m_playClicks; }
    std::uint64_t continueClicks() const { return m_continueClicks; }
    // Levels the bot saw completed (the completion panel appearing).
    std::uint64_t levelsCompleted() const { return m_levelsCompleted; }
    const AutoplayOptions& options() const { return m_options; }
    // The solver's memory and answer in the latest frame of play.
    const SolverMemory& solverMemory() const { return m_memory; }
    const PointerMove& lastMove() const { return m_lastMove; }

  private:
    void send(tavo::platform::InputEvent::Type type, float x, float y);
    void releaseIfHeld();
    // Clicks the button at `path` once its delay is over; true when it pressed or released this frame.
    bool clickButton(tavo::platform::World& world, const std::string& path, std::uint64_t& counter);
    void drag(tavo::platform::World& world, tavo::platform::SceneObject level);

    EventSink m_sink;
    AutoplayOptions m_options;
    Phase m_phase = Phase::Idle;
    double m_phaseSince = 0.0;
    double m_lastClick = -1e9;
    bool m_clickDown = false;
    bool m_held = false;
    float m_x = 0.0f;
    float m_y = 0.0f;
    LevelReader m_reader;
    SolverMemory m_memory;
    PointerMove m_lastMove;
    std::uint64_t m_playClicks = 0;
    std::uint64_t m_continueClicks = 0;
    std::uint64_t m_levelsCompleted = 0;
};

// An InputSource that runs the bot: each pump lets the bot decide on the world's current state, then
// applies its events as a device pump would (ScriptedInput's rules).
class AutoplayInput : public tavo::platform::InputSource {
  public:
    explicit AutoplayInput(tavo::platform::World& world, AutoplayOptions options = {});
    void pump(tavo::platform::InputState& state) override;
    Autoplay& bot() { return m_bot; }

  private:
    tavo::platform::World& m_world;
    tavo::platform::ScriptedInput m_queue;
    Autoplay m_bot;
};

}  // namespace game
