// The desktop player end to end, headless: the program's autoplay run stores a higher level and writes its
// last frame; the frame shows the level body, the rings and the counter where the world has them; the menu
// renders its Chinese texts in a font that covers Chinese.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameManager.h"
#include "Sound.h"
#include "app/Player.h"
#include "app/WorldRenderer.h"
#include "internal/SdkStateReset.h"
#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "tavo/desktop/SqlitePreferenceStore.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/engine/Engine.h"
#include "tavo/platform/engine/World.h"
#include "tavo/render/Display.h"
#include "tavo/render/Fonts.h"
#include "tavo/render/Image.h"
#include "tavo/render/InputPump.h"
#include "tavo/render/Renderer.h"

namespace {

namespace fs = std::filesystem;
using ringroll::app::Player;
using ringroll::app::PlayerOptions;
using tavo::platform::render::Image;
using tavo::platform::render::Rgba;

bool near(Rgba a, Rgba b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgba c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Pixels of `image` inside a rectangle close to `color`.
int countNear(const Image& image, const tavo::platform::render::Rect& r, Rgba color) {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
            if (near(image.at(x, y), color, 40)) ++n;
    return n;
}

int32_t storedLevel(const fs::path& dataDir) {
    testsupport::CapturingLog log;
    tavo::platform::SqlitePreferenceStore prefs(dataDir / "prefs.db", log);
    return prefs.getInt("Level", 0);
}

TEST(PlayerProgram, HeadlessAutoplayStoresAHigherLevelAndWritesItsLastFrame) {
    testsupport::TempDir data;
    const std::string shot = (data / "shot.png").string();
    const auto run = testsupport::runProcess(
        RINGROLL_EXE, {"--headless", "--autoplay", "--frames", "1500", "--fixed-dt", "0.0166", "--screenshot",
                       shot, "--data-dir", data.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const int32_t level = storedLevel(data.path());
    EXPECT_GE(level, 1) << "at least the first level won";
    EXPECT_NE(run.err.find("I TAVOMSG TAVOManager adver levelstart level 0\n"), std::string::npos)
        << "the SDK's log lines go to stderr";
    EXPECT_NE(run.err.find("screenshot: " + shot), std::string::npos);
    const std::optional<Image> image = tavo::platform::render::loadImage(shot);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 720);
    EXPECT_EQ(image->height, 1280);

    // The next run goes on from the stored level.
    const auto again =
        testsupport::runProcess(RINGROLL_EXE, {"--headless", "--autoplay", "--frames", "200", "--fixed-dt",
                                               "0.0166", "--data-dir", data.path().string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("levelstart level " + std::to_string(level) + "\n"), std::string::npos)
        << again.err;
}

// --log-file: every line goes to the file; the terminal keeps the warnings and errors only.
TEST(PlayerProgram, LogFileTakesTheDebugLinesAndLeavesWarningsAndErrorsOnStderr) {
    testsupport::TempDir data;
    const fs::path log = data / "ringroll.log";
    // A configuration stored from another channel makes start-up write an error line.
    {
        testsupport::CapturingLog quiet;
        tavo::platform::SqlitePreferenceStore prefs(data / "prefs.db", quiet);
        prefs.setString("gbconfig", R"({"channel":"other"})");
    }
    const auto run = testsupport::runProcess(
        RINGROLL_EXE, {"--headless", "--frames", "30", "--fixed-dt", "0.0166", "--data-dir",
                       data.path().string(), "--log-file", log.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto written = tavo::platform::readWholeFile(log);
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("I TAVOMSG TAVOManager adver TAVOManager init\n"), std::string::npos) << *written;
    const std::string error =
        "E TAVOMSG TAVOManager adver Init with diff channel local other assets official\n";
    EXPECT_NE(written->find(error), std::string::npos);
    EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("I TAVOMSG"), std::string::npos) << run.err;

    const auto refused = testsupport::runProcess(RINGROLL_EXE, {"--headless", "--frames", "1", "--log-file",
                                                                (data / "no" / "such" / "f.log").string()});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("cannot write the log file"), std::string::npos) << refused.err;
}

TEST(PlayerProgram, FixedStepRunsAreTheSameEveryTime) {
    // Physics, the bot, the ad networks' latencies and the SDK's clock all follow game time, never the wall
    // clock: two runs from fresh data folders log the same lines and end on the same picture, and a level's
    // measured duration is a whole number of 20 ms frames.
    std::vector<Image> frames;
    std::vector<std::string> logs;
    for (int run = 0; run < 2; ++run) {
        testsupport::TempDir data;
        const std::string shot = (data / "shot.png").string();
        const auto result = testsupport::runProcess(
            RINGROLL_EXE, {"--headless", "--autoplay", "--frames", "900", "--fixed-dt", "0.02",
                           "--screenshot", shot, "--data-dir", data.path().string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::optional<Image> image = tavo::platform::render::loadImage(shot);
        ASSERT_TRUE(image);
        frames.push_back(std::move(*image));
        std::string log = result.err;
        log.erase(log.find("I screenshot: "));  // the last line names the run's own folder
        // The SDK's cooling time is a date: game time on from the wall-clock time of start-up.
        const std::string cooling = "setAdvertShowCoolingTime ";
        for (std::size_t at = log.find(cooling); at != std::string::npos; at = log.find(cooling, at + 1)) {
            std::size_t end = at + cooling.size();
            while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) ++end;
            log.replace(at + cooling.size(), end - at - cooling.size(), "<date>");
        }
        logs.push_back(log);
    }
    EXPECT_TRUE(frames[0].rgba == frames[1].rgba);
    EXPECT_EQ(logs[0], logs[1]);
    const std::string won = "levelsuccess level 0 duration ";
    const auto at = logs[0].find(won);
    ASSERT_NE(at, std::string::npos) << "the first level was not won";
    const long millis = std::stol(logs[0].substr(at + won.size()));
    EXPECT_GT(millis, 0);
    EXPECT_EQ(millis % 20, 0) << millis << " ms is not game time";
}

class PlayerTest : public ::testing::Test {
  protected:
    PlayerTest() { tavo::SdkStateReset::resetAll(); }
    ~PlayerTest() override {
        // The SDK's ad manager holds controllers of the player's networks: it goes first.
        tavo::SdkStateReset::resetAll();
        player.reset();
    }

    Player& start(PlayerOptions options) {
        options.headless = true;
        options.fixedDt = 1.0 / 60.0;
        options.dataDir = data.path();
        options.assetsDir = testsupport::sourceDir() / "assets";
        options.screenshot = (data / "shot.png").string();
        int exitCode = -1;
        player = Player::create(options, log, exitCode);
        EXPECT_EQ(exitCode, 0);
        if (!player) throw std::runtime_error("no player");
        return *player;
    }
    tavo::platform::World& world() { return player->engine().world(); }
    Image screenshot() {
        const std::string path = (data / "shot.png").string();
        EXPECT_TRUE(player->writeScreenshot(path));
        std::optional<Image> image = tavo::platform::render::loadImage(path);
        return image ? *image : Image{};
    }
    // A widget's rectangle in window pixels, by the camera's own mapping.
    tavo::platform::render::Rect screenRect(const tavo::platform::ViewRect& r) {
        const tavo::platform::PixelRect p = world().camera().viewportToScreen(r);
        return {p.x, p.y, p.w, p.h};
    }
    tavo::platform::render::Point pixelOf(tavo::platform::Vec2 worldPoint) {
        const tavo::platform::Vec3 s = world().camera().worldToScreen({worldPoint.x, worldPoint.y, 0});
        return {s.x, s.y};
    }

    testsupport::TempDir data;
    testsupport::CapturingLog log;
    std::unique_ptr<Player> player;
};

TEST_F(PlayerTest, FrameShowsTheLevelBodyRingsAndCounterWhereTheWorldHasThem) {
    PlayerOptions options;
    options.autoplay = true;
    start(options);
    // Autoplay presses play; go one second into the level.
    std::uint64_t inLevel = 0;
    while (player->framesRun() < 3000 && inLevel < 60) {
        player->frame();
        const game::GameManager* manager = game::GameManager::instance;
        const bool playing = world().sceneName() == "Game" && manager != nullptr && !manager->GameWin &&
                             !world().findWithTag("Level").isNull();
        inLevel = playing ? inLevel + 1 : 0;
    }
    ASSERT_EQ(inLevel, 60u) << "never one second into a level";
    const Image image = screenshot();
    ASSERT_FALSE(image.empty());

    // The walls: every polygon of the level body at its world centroid.
    const tavo::platform::SceneObject level = world().findWithTag("Level");
    int walls = 0, wallsShown = 0;
    std::string misses;
    auto visit = [&](auto& self, tavo::platform::SceneObject o) -> void {
        if (!world().activeInHierarchy(o)) return;
        const tavo::platform::Shape* shape = world().get<tavo::platform::Shape>(o);
        if (shape && shape->kind == tavo::platform::ShapeData::Kind::Polygons && world().tag(o) != "Ring") {
            const tavo::platform::Affine at = world().localToWorld(o);
            const Rgba color = ringroll::app::toRgba(shape->material.color);
            for (const auto& polygon : shape->polygons) {
                tavo::platform::Vec2 c;
                for (const tavo::platform::Vec2& p : polygon)
                    c = c + p * (1.0f / static_cast<float>(polygon.size()));
                const tavo::platform::render::Point px = pixelOf(at.apply(c));
                const Rgba got = image.at(static_cast<int>(px.x), static_cast<int>(px.y));
                ++walls;
                if (near(got, color))
                    ++wallsShown;
                else if (misses.size() < 200)
                    misses += describe(got) + " ";
            }
        }
        for (tavo::platform::SceneObject child : world().children(o)) self(self, child);
    };
    visit(visit, level);
    ASSERT_GT(walls, 0);
    EXPECT_GE(wallsShown * 10, walls * 8)
        << wallsShown << " of " << walls << " walls drawn; misses " << misses;

    // The rings still in play, on their annulus.
    int rings = 0;
    for (tavo::platform::SceneObject ring : world().findAllWithTag("Ring")) {
        const tavo::platform::Shape* shape = world().get<tavo::platform::Shape>(ring);
        if (!world().get<tavo::platform::RigidBody>(ring) || !shape) continue;  // the counter's icon
        ++rings;
        const tavo::platform::Vec3 centre = world().worldPosition(ring);
        const float mid = (shape->radius + shape->innerRadius) * 0.5f;
        for (const tavo::platform::Vec2 offset :
             {tavo::platform::Vec2{mid, 0}, tavo::platform::Vec2{-mid, 0}, tavo::platform::Vec2{0, mid}}) {
            const tavo::platform::render::Point px =
                pixelOf(tavo::platform::Vec2{centre.x, centre.y} + offset);
            const Rgba got = image.at(static_cast<int>(px.x), static_cast<int>(px.y));
            EXPECT_TRUE(near(got, ringroll::app::toRgba(shape->material.color)))
                << world().name(ring) << " at " << px.x << "," << px.y << " shows " << describe(got);
        }
    }
    EXPECT_GT(rings, 0);

    // The counter's text, inside its rectangle.
    const tavo::platform::TextWidget* counter = game::GameManager::instance->RingCounter.get();
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->text(), "0/" + std::to_string(game::GameManager::instance->TotalRing));
    EXPECT_GT(countNear(image, screenRect(counter->rect), ringroll::app::toRgba(counter->color)), 40);
}

TEST_F(PlayerTest, BackKeyOrWindowCloseEndsTheRunWithItsScreenshot) {
    for (const bool backKey : {true, false}) {
        SCOPED_TRACE(backKey ? "back key" : "window closed");
        if (player) {
            tavo::SdkStateReset::resetAll();
            player.reset();
        }
        start(PlayerOptions{});
        for (int i = 0; i < 5; ++i) player->frame();
        EXPECT_FALSE(player->finished());
        if (backKey)
            tavo::platform::render::pushKey(tavo::platform::Key::Escape, true);
        else
            tavo::platform::render::pushQuit();
        fs::remove(data / "shot.png");
        EXPECT_EQ(player->run(), 0);
        EXPECT_EQ(player->framesRun(), 6u) << "one more frame reads the key or the close";
        EXPECT_TRUE(fs::exists(data / "shot.png"));
    }
}

TEST_F(PlayerTest, ChineseMenuTextsRenderInAFontThatCoversChinese) {
    PlayerOptions options;
    options.language = tavo::platform::SystemLanguage::Chinese;
    start(options);
    for (int i = 0; i < 3; ++i) player->frame();
    const tavo::platform::TextWidget* title =
        world().get<tavo::platform::TextWidget>(world().find("Canvas/Title"));
    ASSERT_NE(title, nullptr);
    bool wide = false;
    for (unsigned char c : title->text()) wide = wide || c >= 0x80;
    EXPECT_TRUE(wide) << "title \"" << title->text() << "\" is not Chinese";

    const auto font = player->renderer().text().font();
    const auto chinese = tavo::platform::render::findFont(
        tavo::platform::render::fontLanguage(tavo::platform::SystemLanguage::Chinese));
    ASSERT_TRUE(font.has_value());
    ASSERT_TRUE(chinese.has_value());
    EXPECT_EQ(font->path, chinese->path);
    EXPECT_EQ(font->index, chinese->index);

    const Image image = screenshot();
    EXPECT_GT(countNear(image, screenRect(title->rect), ringroll::app::toRgba(title->color)), 200);
}

// Particles belong to their scene: a burst still in flight is gone once the next scene has loaded.
TEST_F(PlayerTest, ParticlesInFlightAreClearedWhenASceneLoads) {
    start(PlayerOptions{});
    world().loadScene("Game");
    player->frame();
    world().get<tavo::platform::ParticleEmitter>(world().find("WinExplosion2"))->play();
    player->frame();
    ASSERT_GT(player->worldRenderer().particles().alive(), 0u);
    world().loadScene("Game");
    player->frame();  // the load, at the end of this frame
    player->frame();  // the first frame drawn of the new scene
    EXPECT_EQ(player->worldRenderer().particles().alive(), 0u);
}

// In Chinese every caption of the menu and of the about panel is Chinese, as the text table has it.
TEST_F(PlayerTest, ChineseCaptionsOfTheMenuAndTheAboutPanelComeFromTheTextTable) {
    PlayerOptions options;
    options.language = tavo::platform::SystemLanguage::Chinese;
    start(options);
    for (int i = 0; i < 3; ++i) player->frame();
    world().setActive(world().find("AboutPanel"), true);
    player->frame();
    const std::pair<const char*, const char*> captions[] = {
        {"Canvas/PlayButton", "开始游戏"},
        {"Canvas/MoreButton", "更多游戏"},
        {"Canvas/AboutButton", "关于"},
        {"AboutPanel/Box/ShareButton", "分享"},
        {"AboutPanel/Box/CloseButton", "关闭"},
        {"AboutPanel/Box/PrivacyButton", "隐私政策"},
        {"AboutPanel/Box/FeedbackButton", "意见反馈"},
    };
    for (const auto& [path, want] : captions) {
        const tavo::platform::TextWidget* t = world().get<tavo::platform::TextWidget>(world().find(path));
        ASSERT_NE(t, nullptr) << path;
        EXPECT_EQ(t->text(), want) << path;
    }
}

}  // namespace

namespace {

// The mediation inspector: shown from the start with --ad-inspector, read afresh every frame, toggled by F2.
TEST_F(PlayerTest, MediationInspectorShowsEveryPlacementAndF2TogglesIt) {
    PlayerOptions options;
    options.adInspector = true;
    start(options);
    for (int i = 0; i < 5; ++i) player->frame();
    std::vector<std::string> lines = player->inspector().lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.at(1), "levelend_it  Interstitial  Priority  launch 0 open  show on");
    EXPECT_EQ(lines.at(2), "1  TopOn  loading  next show: waits for its load  shows left 1");
    Image shot = screenshot();
    EXPECT_GT(countNear(shot, {0, 60, 720, 200}, Rgba{12, 14, 24, 255}), 720 * 200 / 2) << "the dark panel";

    for (int i = 0; i < 90; ++i) player->frame();  // the sandbox answers after a second
    lines = player->inspector().lines();
    EXPECT_EQ(lines.at(2).substr(0, 37), "1  TopOn  loaded  next show: shows it") << lines.at(2);

    tavo::platform::render::pushKey(tavo::platform::Key::F2, true);
    player->frame();
    EXPECT_FALSE(player->inspector().shown());
    EXPECT_TRUE(player->inspector().lines().empty());
    tavo::platform::render::pushKey(tavo::platform::Key::F2, false);
    player->frame();
    tavo::platform::render::pushKey(tavo::platform::Key::F2, true);
    player->frame();
    EXPECT_TRUE(player->inspector().shown());
}

// Sound as the player hears it: the music plays in the menu and the level, a press on a button taps, a
// collected ring chimes; with the sound switched off in the menu nothing sounds and the music stops.
TEST_F(PlayerTest, MusicTapsAndChimesSoundUntilTheSoundIsSwitchedOff) {
    start(PlayerOptions{});
    for (int i = 0; i < 5; ++i) player->frame();
    const ringroll::app::WorldRenderer& sound = player->worldRenderer();
    EXPECT_TRUE(sound.musicOn()) << "the menu's music";
    const auto press = [&](const char* path) {
        const tavo::platform::Button* b = world().get<tavo::platform::Button>(world().find(path));
        ASSERT_NE(b, nullptr) << path;
        const tavo::platform::PixelRect r = world().camera().viewportToScreen(b->rect);
        tavo::platform::render::pushMouse(tavo::platform::render::PointerAction::Down, r.x + r.w / 2,
                                          r.y + r.h / 2);
        player->frame();
        tavo::platform::render::pushMouse(tavo::platform::render::PointerAction::Up, r.x + r.w / 2,
                                          r.y + r.h / 2);
        player->frame();
    };
    const std::uint64_t taps = sound.taps();
    press("Canvas/SoundButton");
    EXPECT_EQ(sound.taps(), taps + 1) << "the press tapped";
    ASSERT_TRUE(game::SoundSwitch::muted());
    player->frame();
    EXPECT_FALSE(sound.musicOn());
    const std::uint64_t played = sound.soundsPlayed();
    press("Canvas/PlayButton");
    for (int i = 0; i < 90; ++i) player->frame();
    ASSERT_EQ(world().sceneName(), "Game");
    auto& collector = *world().get<game::Collector>(world().find("Collector"));
    for (tavo::platform::SceneObject ring : world().findAllWithTag("Ring"))
        if (world().get<tavo::platform::RigidBody>(ring)) collector.onTriggerEnter(ring);
    for (int i = 0; i < 10; ++i) player->frame();
    EXPECT_EQ(sound.soundsPlayed(), played) << "switched off: no tap, no chime, no fanfare";
    EXPECT_FALSE(sound.musicOn());
    game::SoundSwitch::setMuted(false);
    player->frame();
    EXPECT_TRUE(sound.musicOn()) << "the level's music";
}

// A phone taller than 9:16 (390x844): the scene's background and the banner strip reach the screen's
// edges; the design area, with every button, sits in the middle at the full width.
TEST_F(PlayerTest, OnATallPhoneTheBackgroundAndTheBannerReachTheScreensEdges) {
    PlayerOptions options;
    options.autoplay = true;
    options.window = tavo::platform::render::WindowSize{390, 844};
    start(options);
    for (int i = 0; i < 5; ++i) player->frame();
    const Rgba background = ringroll::app::toRgba(world().camera().background);
    Image menu = screenshot();
    ASSERT_EQ(menu.width, 390);
    ASSERT_EQ(menu.height, 844);
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {195, 1}, {389, 30}, {0, 843}, {389, 843}})
        EXPECT_TRUE(near(menu.at(x, y), background)) << x << "," << y << " shows " << describe(menu.at(x, y));

    // In the level the banner strip shows at the bottom edge, across the whole width.
    for (int i = 0; i < 1200 && (world().sceneName() != "Game" || player->overlay().banners().empty()); ++i)
        player->frame();
    ASSERT_FALSE(player->overlay().banners().empty()) << "no banner shown";
    player->frame();
    const Image level = screenshot();
    const Rgba strip{250, 250, 252, 255};
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 843}, {195, 843}, {389, 843}, {2, 820}})
        EXPECT_TRUE(near(level.at(x, y), strip)) << x << "," << y << " shows " << describe(level.at(x, y));
    EXPECT_TRUE(near(level.at(0, 0), background)) << describe(level.at(0, 0));
    // No button lies under the strip: the design area ends above it.
    const tavo::platform::render::Letterbox box = player->display().letterbox();
    const float stripTop = 844.0f - ringroll::app::AdOverlay::kBannerHeight * box.scale();
    EXPECT_LE(box.content().y + box.content().h, stripTop + 1.0f);
}

// A banner placement whose only unit is AdMob: the start-up preloads it and the first level shows it.
TEST(PlayerProgram, AdmobOnlyBannerPlacementLoadsAndShowsItsBanner) {
    testsupport::TempDir data;
    {
        testsupport::CapturingLog log;
        tavo::platform::SqlitePreferenceStore prefs(data / "prefs.db", log);
        prefs.setString("adconfig", R"({"vendorList": [{"name": "Admob", "appid": "ca-app-pub-1~1"}],
            "placeList": [{"name": "banner_position", "type": "Banner", "launchTime": 0, "show": true,
                           "adList": [{"source": "Admob", "adid": "ca-banner", "loadSecond": 0, "showTimes": 0}]}]})");
    }
    const auto run = testsupport::runProcess(
        RINGROLL_EXE, {"--headless", "--autoplay", "--frames", "300", "--fixed-dt", "0.0166", "--ad-latency",
                       "0.1", "--data-dir", data.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto load = run.err.find("ads: AdMob banner.load ca-banner");
    const auto show = run.err.find("ads: AdMob banner.show ca-banner");
    ASSERT_NE(load, std::string::npos) << run.err;
    ASSERT_NE(show, std::string::npos) << run.err;
    EXPECT_LT(load, show);
    EXPECT_NE(run.err.find("ADSHOW_banner_position_show"), std::string::npos);
}

}  // namespace
