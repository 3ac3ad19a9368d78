#pragma once
// The desktop player's composition root: the SDK's desktop host (tavo::DesktopHost: files, preferences,
// events, device, clock, native bridge, sandbox ad networks, web client), the engine with Bullet physics and
// the game's behaviours, the display and its renderer, SDL input behind the ad overlay, sound, and the
// autoplay bot.
//
// Wiring:
// - the engine's world and scheduler are the host's scene objects and frame sequences, for as long as the
//   player lives;
// - one frame hook steps the host (the ad networks' queued events, web transfers), once per frame;
// - the render hook draws the world (WorldRenderer), then the ad overlay (AdOverlay), and presents; it also
//   keeps the main camera's screen size equal to the output's safe area (the whole output on the desktop;
//   a phone's browser reports its notch and home-indicator insets), so pointer positions convert correctly;
// - the overlay is the ad networks' presenter; the engine's input is the SDL pump seen through it;
// - TopOn banners are requested at the display's output width.
//
// Time. Without --fixed-dt the engine follows a monotonic clock and the platform clock is the system's;
// windows are capped at 120 frames per second. With --fixed-dt S every frame advances game time by S and
// the platform clock (a manual clock starting at the wall-clock time of start-up) by the same S at the start
// of each frame, so nothing waits for or reads the wall clock and a run is the same every time.
//
// Autoplay. Before each frame the bot (game::Autoplay) decides on the world as the previous frame left it
// and its pointer events go onto SDL's queue (pushMouse), read by the next pump like a real mouse. While a
// full-screen ad is up the bot waits; after the ad has been on screen autoplayAdViewSeconds and its close
// button works, the player clicks it the same way (first letting go of a pointer still held).
//
// Quitting: after --frames frames, when the device's quit was asked (the back key in the game), or when the
// window is closed (or SDL's quit event arrives: Ctrl-C, SIGTERM). Screenshots: the last frame goes to
// --screenshot when the run ends; SIGUSR1 writes the latest frame there at the end of the next frame. In a
// window, --screenshot keeps a copy of every presented frame (one read-back a frame), since the window's own
// buffers cannot be read once presented.
//
// A window that SDL can only give through its invisible "offscreen" or "dummy" video driver (which it falls
// back to when DISPLAY points nowhere) is refused with kExitNoWindow, unless SDL_VIDEODRIVER asked for it.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/AdOverlay.h"
#include "app/InspectorOverlay.h"
#include "app/PlayerOptions.h"
#include "app/WorldRenderer.h"
#include "tavo/platform/Clock.h"

namespace tavo::platform {
class Engine;
class Log;
class ManualClock;
class BehaviourRegistry;
namespace physics {
class BulletPhysics;
}
namespace render {
class AudioOutput;
class Display;
class Renderer;
class SdlInputPump;
}  // namespace render
}  // namespace tavo::platform

namespace game {
class Autoplay;
}

namespace tavo {
class DesktopHost;
}

namespace ringroll::app {

class Player {
  public:
    // Builds everything and loads the first scene. Null, with `exitCode` set and the reason logged, when
    // something needed is missing (see PlayerOptions.h for the codes).
    static std::unique_ptr<Player> create(const PlayerOptions& options, tavo::platform::Log& log,
                                          int& exitCode);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Runs frames until the run ends (see Quitting above), writes the screenshot; answers the exit code.
    int run();
    // One frame: the clock step, the bot, the engine's frame, a screenshot asked for by signal.
    void frame();
    // Whether the run is over (frames done or quit asked).
    bool finished() const;
    // Writes the last presented frame to `path` as a PNG; false (with an error line) when it cannot.
    bool writeScreenshot(const std::string& path);

    std::uint64_t framesRun() const { return m_framesRun; }
    tavo::platform::Engine& engine() { return *m_engine; }
    tavo::platform::render::Display& display() { return *m_display; }
    tavo::platform::render::Renderer& renderer() { return *m_renderer; }
    AdOverlay& overlay() { return m_overlay; }
    tavo::DesktopHost& host() { return *m_host; }
    InspectorOverlay& inspector() { return m_inspector; }
    const WorldRenderer& worldRenderer() const { return *m_worldRenderer; }
    game::Autoplay* autoplay() { return m_autoplay.get(); }

  private:
    explicit Player(const PlayerOptions& options, tavo::platform::Log& log);
    int build();
    void render();
    void driveAutoplay();

    PlayerOptions m_options;
    tavo::platform::Log& m_log;
    std::unique_ptr<tavo::platform::ManualClock> m_manualClock;
    std::unique_ptr<tavo::platform::SystemClock> m_systemClock;
    std::unique_ptr<tavo::platform::BehaviourRegistry> m_registry;
    std::unique_ptr<tavo::platform::physics::BulletPhysics> m_physics;
    std::unique_ptr<tavo::platform::Engine> m_engine;
    std::unique_ptr<tavo::DesktopHost> m_host;
    std::unique_ptr<tavo::platform::render::Display> m_display;
    std::unique_ptr<tavo::platform::render::Renderer> m_renderer;
    std::unique_ptr<tavo::platform::render::SdlInputPump> m_pump;
    std::unique_ptr<tavo::platform::render::AudioOutput> m_audio;
    std::unique_ptr<WorldRenderer> m_worldRenderer;
    AdOverlay m_overlay;
    InspectorOverlay m_inspector;  // the mediation inspector, over everything; F2 toggles it
    bool m_inspectorKeyHeld = false;
    std::unique_ptr<GatedInput> m_input;
    std::unique_ptr<game::Autoplay> m_autoplay;
    bool m_closeDown = false;  // the bot's click on an ad's close button is half done
    std::uint64_t m_framesRun = 0;
};

// The whole program: parses the command line, runs the player, answers the exit code.
int runPlayer(int argc, char** argv);

}  // namespace ringroll::app
