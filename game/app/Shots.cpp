// ringroll-shots: the game's screens as PNG files, for reviewing the look at the 720x1280 design size.
//
//   ringroll-shots --out DIR [--lang en|zh] [--assets DIR]
//
// Plays the real game headless with a fixed step in a data folder of its own (DIR/data) and writes
// menu.png (a first start), map.png (the menu's level map after some wins, with their stars),
// muted.png (the menu with the sound switched off), about.png, level.png (the first level with its drag
// tutorial), hint.png (a hint on level 3 as a rewarded video's reward shows it: the curved arrow and how
// far to turn), stuck.png (the offer of a hint or a restart after 20 s without progress), collected.png (a
// moment after a ring reached the collector), win.png (the completion panel with the level, its stars and
// time), cleared.png (the one-time screen after the last level), interstitial.png (the first level-end
// interstitial while the bot plays) and phone.png (a level on a 390x844 phone, the banner at its bottom
// edge).

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Adcontrol.h"
#include "GameManager.h"
#include "Hints.h"
#include "Progress.h"
#include "RingrollPaths.h"
#include "Sound.h"
#include "app/Player.h"
#include "tavo/TAVOManager.h"
#include "tavo/desktop/StderrLog.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/Engine.h"
#include "tavo/platform/engine/World.h"
#include "tavo/platform/store/PreferenceStore.h"
#include "tavo/render/Display.h"
#include "tavo/render/InputPump.h"

namespace fs = std::filesystem;
using ringroll::app::Player;
using ringroll::app::PlayerOptions;

namespace {

class Shots {
  public:
    Shots(PlayerOptions base, fs::path out) : m_base(std::move(base)), m_out(std::move(out)) {}

    bool start(bool autoplay, std::optional<tavo::platform::render::WindowSize> window = std::nullopt) {
        m_player
            .reset();  // its host ends the last player's SDK run; the next player's host starts a clean one
        PlayerOptions o = m_base;
        o.autoplay = autoplay;
        o.window = window;
        int exitCode = 0;
        m_player = Player::create(o, m_log, exitCode);
        return m_player != nullptr;
    }
    tavo::platform::World& world() { return m_player->engine().world(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) m_player->frame();
    }
    bool shot(const std::string& name) {
        const bool ok = m_player->writeScreenshot((m_out / name).string());
        std::cout << (ok ? "wrote " : "could not write ") << (m_out / name).string() << "\n";
        return ok;
    }
    void loadMenu() {
        world().loadScene(game::GameManager::MENU_SCENE);
        frames(10);
    }
    void loadLevel(int index) {
        tavo::platform::prefs().setInt(game::GameManager::LEVEL_KEY, index);
        world().loadScene(game::GameManager::GAME_SCENE);
        frames(3);
    }
    void collect(int rings) {
        for (int i = 0; i < rings; ++i) {
            auto all = world().findAllWithTag(game::GameManager::RING_TAG);
            for (tavo::platform::SceneObject r : all) {
                if (!world().get<tavo::platform::RigidBody>(r)) continue;
                tavo::platform::SceneObject collector;
                world().forEachActive([&](tavo::platform::SceneObject o, const tavo::platform::Affine&) {
                    if (collector.isNull() && world().get<game::Collector>(o)) collector = o;
                });
                if (auto* c = world().get<game::Collector>(collector)) c->onTriggerEnter(r);
                break;
            }
            frames(1);
        }
    }
    Player& player() { return *m_player; }
    // Closes full-screen ads as a player would, with a click on their close button.
    void closeAds() {
        for (int guard = 0; guard < 600 && m_player->overlay().fullScreenUp(); ++guard) {
            const auto button = m_player->overlay().closeButton();
            if (button && button->enabled) {
                const auto at = m_player->display().letterbox().logicalToWindow(button->rect.center());
                tavo::platform::render::pushMouse(tavo::platform::render::PointerAction::Down, at.x, at.y);
                frames(1);
                tavo::platform::render::pushMouse(tavo::platform::render::PointerAction::Up, at.x, at.y);
            }
            frames(1);
        }
    }

  private:
    PlayerOptions m_base;
    fs::path m_out;
    tavo::platform::StderrLog m_log;
    std::unique_ptr<Player> m_player;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the game's screens as PNG files at 720x1280."};
    app.name("ringroll-shots");
    std::string out, lang = "en", assets;
    app.add_option("--out", out, "Folder for the PNG files (created when missing)")->required();
    app.add_option("--lang", lang, "Language of the texts")->check(CLI::IsMember({"en", "zh"}));
    app.add_option("--assets", assets, "Packaged assets folder (found by default)");
    CLI11_PARSE(app, argc, argv);

    const fs::path dir(out);
    std::error_code ec;
    fs::remove_all(dir / "data", ec);
    fs::create_directories(dir / "data", ec);
    PlayerOptions base;
    base.headless = true;
    base.fixedDt = 1.0 / 60.0;
    base.dataDir = dir / "data";
    if (!assets.empty()) base.assetsDir = assets;
    base.language = ringroll::parseLanguage(lang);
    base.screenshot = (dir / "last.png").string();

    Shots s(base, dir);
    if (!s.start(false)) return 2;
    s.frames(10);
    s.shot("menu.png");
    // Seven levels won, with the stars a player might have earned.
    tavo::platform::prefs().setInt(game::GameManager::LEVEL_KEY, 7);
    tavo::platform::prefs().setString(game::Progress::STARS_KEY, "3323132");
    s.loadMenu();
    s.shot("map.png");
    game::SoundSwitch::setMuted(true);
    s.loadMenu();
    s.shot("muted.png");
    game::SoundSwitch::setMuted(false);
    s.loadMenu();
    s.world().setActive(s.world().find("AboutPanel"), true);
    s.frames(3);
    s.shot("about.png");
    s.world().setActive(s.world().find("AboutPanel"), false);

    s.loadLevel(0);
    s.frames(50);
    s.shot("level.png");

    s.loadLevel(2);
    s.frames(30);
    if (auto* hint = s.world().get<game::HintButton>(s.world().find("Hint")))
        hint->onAdRewarded(5, "gethint_rv");
    s.frames(20);
    s.shot("hint.png");

    s.loadLevel(5);
    s.frames(60 * 21);  // a ring that stays where it is: the offer comes after 20 s
    s.shot("stuck.png");

    s.loadLevel(4);
    s.frames(30);
    s.collect(1);
    s.frames(14);
    s.shot("collected.png");

    s.loadLevel(1);     // early enough that no level-end interstitial covers the panel
    s.frames(60 * 27);  // past the level's par: two stars of three
    s.collect(2);
    s.frames(2 * 60 + 30);
    s.shot("win.png");

    {
        s.loadLevel(0);
        const int last = static_cast<int>(game::GameManager::instance->GameLevels.size()) - 1;
        s.loadLevel(last);
        s.frames(10);
        s.collect(static_cast<int>(game::GameManager::instance->TotalRing));
        s.frames(2 * 60 + 40);
        s.closeAds();
        s.frames(5);
        s.shot("cleared.png");
    }

    if (!s.start(true)) return 2;
    for (int i = 0; i < 60 * 600; ++i) {
        s.frames(1);
        if (s.player().overlay().fullScreenUp() && s.player().overlay().topShownSeconds() > 0.5) {
            s.shot("interstitial.png");
            break;
        }
    }

    // A phone taller than 9:16, in a level with its banner.
    if (!s.start(false, tavo::platform::render::WindowSize{390, 844})) return 2;
    s.frames(30);
    s.loadLevel(3);
    tavo::TAVOManager::showOrLoadAdvertment(std::string(game::Adcontrol::BANNER_PLACEMENT), {}, nullptr);
    for (int i = 0; i < 600 && s.player().overlay().banners().empty(); ++i) s.frames(1);
    s.frames(40);
    s.shot("phone.png");
    return 0;
}
