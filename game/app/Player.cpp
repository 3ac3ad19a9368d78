#include "app/Player.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "Autoplay.h"
#include "GameBehaviours.h"
#include "RingrollPaths.h"
#include "Sound.h"
#include "app/LevelReport.h"
#include "app/VideoDriver.h"
#include "tavo/AdvertDisplay.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/desktop.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/physics/BulletPhysics.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Log.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/Engine.h"
#include "tavo/platform/web/WebClient.h"
#include "tavo/render/Audio.h"
#include "tavo/render/Display.h"
#include "tavo/render/InputPump.h"
#include "tavo/render/Renderer.h"

namespace fs = std::filesystem;

namespace ringroll::app {
namespace {

volatile std::sig_atomic_t g_screenshotRequested = 0;

extern "C" void onScreenshotSignal(int) {
    g_screenshotRequested = 1;
}

[[maybe_unused]] constexpr double kWindowFrameSeconds = 1.0 / 120.0;  // windows on the desktop

std::int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void logError(tavo::platform::Log& log, const std::string& line) {
    log.write(tavo::platform::LogSeverity::Error, "ringroll: " + line);
}

// The engine camera's screen is the window's safe area, so that its content rectangle (where buttons are
// hit and drags measured) is the drawing layer's design area.
void setCameraScreen(tavo::platform::Camera& camera, const tavo::platform::render::Letterbox& box) {
    const tavo::platform::render::Rect safe = box.safeArea();
    camera.setScreenSize(std::max(1, static_cast<int>(std::lround(safe.w))),
                         std::max(1, static_cast<int>(std::lround(safe.h))));
}

}  // namespace

Player::Player(const PlayerOptions& options, tavo::platform::Log& log)
    : m_options(options), m_log(log), m_overlay(options.overlay) {}

std::unique_ptr<Player> Player::create(const PlayerOptions& options, tavo::platform::Log& log,
                                       int& exitCode) {
    std::unique_ptr<Player> player(new Player(options, log));
    exitCode = player->build();
    if (exitCode != kExitOk) return nullptr;
    return player;
}

int Player::build() {
    // Before the window appears: a SIGUSR1 from someone who saw it must not end the program.
    if (m_options.screenshot) std::signal(SIGUSR1, onScreenshotSignal);
    std::string error;
    const std::optional<fs::path> assets = findAssets(m_options.assetsDir, &error);
    if (!assets) {
        logError(m_log, error);
        return kExitSetup;
    }
    const fs::path dataDir = m_options.dataDir.value_or(defaultDataDir());
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (!fs::is_directory(dataDir)) {
        logError(m_log, "cannot create the data folder " + dataDir.string() + ": " + ec.message());
        return kExitSetup;
    }

    m_registry = std::make_unique<tavo::platform::BehaviourRegistry>();
    game::registerBehaviours(*m_registry);
    m_physics = std::make_unique<tavo::platform::physics::BulletPhysics>();
    tavo::platform::EngineConfig config;
    config.assetsDir = *assets;
    config.fixedFrameTime = m_options.fixedDt;
    m_engine =
        std::make_unique<tavo::platform::Engine>(config, *m_registry, &m_log, nullptr, m_physics.get());

    tavo::DesktopHostOptions hostSetup = hostOptions(*assets, dataDir);
    hostSetup.language = m_options.language;
    hostSetup.openLinks = !m_options.headless;
    hostSetup.log = &m_log;
    hostSetup.adSandbox = m_options.adSandbox;
    m_inspector.setShown(m_options.adInspector);
    if (m_options.fixedDt) {
        m_manualClock =
            std::make_unique<tavo::platform::ManualClock>(tavo::platform::SystemClock().nowTicks());
        hostSetup.clock = m_manualClock.get();
    } else {
        m_systemClock = std::make_unique<tavo::platform::SystemClock>();
        hostSetup.clock = m_systemClock.get();
    }
    hostSetup.objects = &m_engine->world();
    hostSetup.scheduler = &m_engine->scheduler();
    if (m_options.adjustHost) m_options.adjustHost(hostSetup);
    try {
        m_host = std::make_unique<tavo::DesktopHost>(std::move(hostSetup));
    } catch (const std::exception& e) {
        logError(m_log, e.what());
        return kExitSetup;
    }

    tavo::platform::render::DisplayOptions display;
    display.headless = m_options.headless;
    display.title = tavo::TAVOLocalization::getString("appname");
    if (m_options.window) {
        display.width = m_options.window->width;
        display.height = m_options.window->height;
    }
    m_display = tavo::platform::render::Display::open(display);
    if (!m_display) return m_options.headless ? kExitSetup : kExitNoWindow;
    if (!m_options.headless) {
        const std::string driver = currentVideoDriver().value_or("");
        if (invisibleVideoDriver(driver)) {
            logError(m_log, "no display for a window (SDL found only its " + driver +
                                " video driver); use --headless");
            return kExitNoWindow;
        }
    }
    m_display->setKeepLastFrame(m_options.screenshot.has_value() && !m_options.headless);
    m_renderer = std::make_unique<tavo::platform::render::Renderer>(
        *m_display, tavo::platform::device().systemLanguage());
    m_pump = std::make_unique<tavo::platform::render::SdlInputPump>(
        m_display->outputWidth(), m_display->outputHeight(), m_display->windowId());
    m_audio = std::make_unique<tavo::platform::render::AudioOutput>(m_options.headless);
    m_worldRenderer = std::make_unique<WorldRenderer>(*m_renderer, m_audio.get());
    m_worldRenderer->setMutedQuery([] { return game::SoundSwitch::muted(); });

    m_overlay.setLetterbox(m_display->letterbox());
    m_input = std::make_unique<GatedInput>(*m_pump, m_overlay);
    m_engine->setInputSource(m_input.get());
    m_host->ads().setPresenter(&m_overlay);
    tavo::platform::render::Display* shown = m_display.get();
    tavo::setAdScreenWidthSource([shown] { return shown->outputWidth(); });

    tavo::DesktopHost* host = m_host.get();
    tavo::platform::Engine* engine = m_engine.get();
    m_engine->addFrameHook("host services", [host, engine] { host->step(engine->world().time().deltaTime); });
    m_engine->setRenderHook([this](tavo::platform::World&) { render(); });
    tavo::platform::Camera& camera = m_engine->world().camera();
    camera.setDesignSize(tavo::platform::render::kDesignWidth, tavo::platform::render::kDesignHeight);
    setCameraScreen(camera, m_display->letterbox());

    if (m_options.autoplay) {
        const std::uint32_t windowId = m_display->windowId();
        tavo::platform::render::Display* display = m_display.get();
        m_autoplay =
            std::make_unique<game::Autoplay>([windowId, display](const tavo::platform::InputEvent& e) {
                using tavo::platform::InputEvent;
                using tavo::platform::render::PointerAction;
                // The bot speaks the game's screen (the safe area); the window's pixels start at its corner.
                const tavo::platform::render::Rect safe = display->letterbox().safeArea();
                const float x = e.x + safe.x;
                const float y = e.y + safe.y;
                switch (e.type) {
                    case InputEvent::Type::PointerDown:
                        tavo::platform::render::pushMouse(PointerAction::Down, x, y, false, windowId);
                        break;
                    case InputEvent::Type::PointerMove:
                        tavo::platform::render::pushMouse(PointerAction::Move, x, y, false, windowId);
                        break;
                    case InputEvent::Type::PointerUp:
                        tavo::platform::render::pushMouse(PointerAction::Up, x, y, false, windowId);
                        break;
                    case InputEvent::Type::KeyDown:
                    case InputEvent::Type::KeyUp:
                        tavo::platform::render::pushKey(e.key, e.type == InputEvent::Type::KeyDown, false,
                                                        windowId);
                        break;
                }
            });
    }

    if (!m_options.firstScene.empty() && !m_engine->loadScene(m_options.firstScene)) {
        logError(m_log, "the scene \"" + m_options.firstScene + "\" did not load");
        return kExitSetup;
    }
    return kExitOk;
}

Player::~Player() {
    if (m_options.screenshot) std::signal(SIGUSR1, SIG_DFL);
    tavo::setAdScreenWidthSource(nullptr);
    if (m_host) m_host->ads().setPresenter(nullptr);
    if (m_engine) {
        m_engine->setRenderHook({});
        m_engine->setInputSource(nullptr);
    }
    // The engine (and the game's objects) go before the display, the input and the services they use; the
    // host's services stay installed until the engine is gone.
    m_autoplay.reset();
    m_engine.reset();
    m_host.reset();
    m_input.reset();
    m_worldRenderer.reset();
    m_audio.reset();
    m_pump.reset();
    m_renderer.reset();
    m_display.reset();
    m_physics.reset();
    m_registry.reset();
}

void Player::render() {
    tavo::platform::World& world = m_engine->world();
    const tavo::platform::render::Letterbox box = m_display->letterbox();
    setCameraScreen(world.camera(), box);
    m_overlay.setLetterbox(box);
    const double dt = world.time().deltaTime;
    m_overlay.update(dt);
    m_worldRenderer->draw(world, dt, !m_overlay.fullScreenUp());
    m_overlay.draw(*m_renderer);
    const bool inspectorKey = m_input->raw().keyHeld(tavo::platform::Key::F2);
    if (inspectorKey && !m_inspectorKeyHeld) m_inspector.toggle();
    m_inspectorKeyHeld = inspectorKey;
    m_inspector.setLetterbox(box);
    m_inspector.draw(*m_renderer);
    m_display->present();
}

void Player::driveAutoplay() {
    if (!m_autoplay) return;
    tavo::platform::World& world = m_engine->world();
    if (!m_overlay.fullScreenUp()) {
        m_closeDown = false;
        m_autoplay->tick(world);
        return;
    }
    const std::optional<CloseButton> button = m_overlay.closeButton();
    if (!button || !button->enabled || m_overlay.topShownSeconds() < m_options.autoplayAdViewSeconds) return;
    const tavo::platform::InputState& raw = m_input->raw();
    const std::uint32_t windowId = m_display->windowId();
    using tavo::platform::render::PointerAction;
    if (!m_closeDown && raw.pointerHeld) {  // the bot's drag from before the ad: let go first
        tavo::platform::render::pushMouse(PointerAction::Up, raw.pointerX, raw.pointerY, false, windowId);
        return;
    }
    const tavo::platform::render::Point at = m_display->letterbox().logicalToWindow(button->rect.center());
    tavo::platform::render::pushMouse(m_closeDown ? PointerAction::Up : PointerAction::Down, at.x, at.y,
                                      false, windowId);
    m_closeDown = !m_closeDown;
}

bool Player::finished() const {
    if (m_options.frames > 0 && m_framesRun >= m_options.frames) return true;
    return tavo::platform::device().quitRequested() || m_pump->quitRequested();
}

void Player::frame() {
    const std::int64_t start = steadyNanos();
    if (m_manualClock) m_manualClock->advanceSeconds(*m_options.fixedDt);
    driveAutoplay();
    m_engine->frame();
    ++m_framesRun;
    if (g_screenshotRequested != 0 && m_options.screenshot) {
        g_screenshotRequested = 0;
        writeScreenshot(*m_options.screenshot);
    }
#ifndef __EMSCRIPTEN__  // the browser paces the frames itself
    if (!m_options.headless && !m_options.fixedDt) {
        const std::int64_t spent = steadyNanos() - start;
        const auto target = static_cast<std::int64_t>(kWindowFrameSeconds * 1e9);
        if (spent < target) std::this_thread::sleep_for(std::chrono::nanoseconds(target - spent));
    }
#else
    (void)start;
#endif
}

bool Player::writeScreenshot(const std::string& path) {
    return m_display->writeLastFrame(path);
}

int Player::run() {
    while (!finished()) frame();
    if (m_options.screenshot && !writeScreenshot(*m_options.screenshot)) return kExitFailure;
    return kExitOk;
}

namespace {

// Every line to a file; warnings and errors to standard error as well.
class FileAndStderrLog : public tavo::platform::Log {
  public:
    explicit FileAndStderrLog(std::FILE* file) : m_file(file), m_all(file) {}
    ~FileAndStderrLog() override {
        m_all.flush();
        std::fclose(m_file);
    }
    FileAndStderrLog(const FileAndStderrLog&) = delete;
    FileAndStderrLog& operator=(const FileAndStderrLog&) = delete;
    void write(tavo::platform::LogSeverity severity, std::string_view line) override {
        m_all.write(severity, line);
        if (severity != tavo::platform::LogSeverity::Plain) {
            m_all.flush();
            m_shown.write(severity, line);
        }
    }
    void flush() override {
        m_all.flush();
        m_shown.flush();
    }

  private:
    std::FILE* m_file;
    tavo::platform::StderrLog m_all;
    tavo::platform::StderrLog m_shown{stderr};
};

}  // namespace

int runPlayer(int argc, char** argv) {
    PlayerOptions options;
    if (const std::optional<int> exit = parseCommandLine(argc, argv, options)) return *exit;
    if (options.levelReport) return runLevelReport(options.assetsDir);
    std::unique_ptr<tavo::platform::Log> log;
    if (options.logFile) {
        std::FILE* file = std::fopen(options.logFile->c_str(), "w");
        if (file == nullptr) {
            std::cerr << "ringroll: cannot write the log file " << options.logFile->string() << ": "
                      << std::strerror(errno) << "\n";
            return kExitSetup;
        }
        log = std::make_unique<FileAndStderrLog>(file);
    } else {
        log = std::make_unique<tavo::platform::StderrLog>();
    }
    int exitCode = kExitOk;
    std::unique_ptr<Player> player = Player::create(options, *log, exitCode);
    if (!player) return exitCode;
    return player->run();
}

}  // namespace ringroll::app
