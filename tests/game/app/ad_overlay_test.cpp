// The ad overlay as the sandbox networks' presenter: full-screen ads take the input until their close button
// ends them, the networks then raise their closed / reward events; rewarded videos count down; banners are
// drawn at their side and leave the input to the game.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AdOverlay.h"
#include "support/AdsFixture.h"
#include "support/Fakes.h"
#include "tavo/adnetworks/AdNetworks.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/ScriptedInput.h"
#include "tavo/render/Display.h"
#include "tavo/render/Renderer.h"

namespace {

using ringroll::app::AdOverlay;
using ringroll::app::GatedInput;
using ringroll::app::OverlayOptions;
using tavo::platform::InputState;
using tavo::platform::render::Letterbox;
using tavo::platform::render::Point;
using Strings = std::vector<std::string>;

class AdOverlayTest : public ::testing::Test {
  protected:
    AdOverlayTest() {
        tavo::platform::Services s;
        s.log = &log;
        s.clock = &clock;
        m_previous = tavo::platform::install(s);
    }
    ~AdOverlayTest() override {
        ads.reset();
        tavo::platform::install(m_previous);
    }

    // Sandbox networks (loads answered at the next delivery) presenting through an overlay shown in a
    // 450x800 window (the design area at 0.625).
    void start(OverlayOptions options = {}) {
        ads.reset();
        gate.reset();
        overlay = std::make_unique<AdOverlay>(options);
        overlay->setLetterbox(box);
        tavo::platform::SandboxSettings settings =
            tavo::platform::SandboxSettings::steady();  // the plain networks
        settings.loadLatencySeconds = 0;
        ads = std::make_unique<testsupport::InstalledAds>(settings);
        ads->networks().setPresenter(overlay.get());
        gate = std::make_unique<GatedInput>(device, *overlay);
    }
    // One frame of input as the engine pumps it.
    const InputState& pump() {
        gate->pump(game);
        return game;
    }
    void advance(double seconds) {
        overlay->update(seconds);
        clock.advanceSeconds(seconds);
    }
    // Window position of the top ad's close button.
    Point closeButton() const {
        const auto b = overlay->closeButton();
        EXPECT_TRUE(b.has_value());
        return b ? box.logicalToWindow(b->rect.center()) : Point{};
    }
    void clickClose() {
        const Point at = closeButton();
        device.press(at.x, at.y);
        device.release(at.x, at.y);
        pump();
    }
    Strings overlayLines() const {
        Strings out;
        for (const std::string& line : log.texts())
            if (line.rfind("ads: presenting", 0) == 0 || line.rfind("ads: closed", 0) == 0 ||
                line.rfind("ads: showing", 0) == 0 || line.rfind("ads: hiding", 0) == 0)
                out.push_back(line);
        return out;
    }
    // An AdMob interstitial loaded and shown; its events go to `seen`.
    std::unique_ptr<tavo::platform::AdmobInterstitialAd> showInterstitial(Strings& seen) {
        auto ad = ads->admob().createInterstitial(std::string("ca-int"));
        ad->onAdOpening = [&seen] { seen.push_back("opening"); };
        ad->onAdClosed = [&seen](const tavo::platform::AdmobEventArgs&) { seen.push_back("closed"); };
        ad->loadAd({});
        ads->deliver();
        ad->show();
        ads->deliver();
        return ad;
    }

    testsupport::CapturingLog log;
    tavo::platform::ManualClock clock{1'000 * tavo::platform::TICKS_PER_SECOND};
    Letterbox box{720, 1280, 450, 800};
    std::unique_ptr<AdOverlay> overlay;
    std::unique_ptr<testsupport::InstalledAds> ads;
    tavo::platform::ScriptedInput device;
    std::unique_ptr<GatedInput> gate;
    InputState game;

  private:
    tavo::platform::Services m_previous;
};

TEST_F(AdOverlayTest, InterstitialTakesTheInputUntilItsCloseButtonIsClicked) {
    start();
    device.press(225, 600);  // the player is dragging when the ad comes up
    EXPECT_TRUE(pump().pointerHeld);

    Strings seen;
    auto ad = showInterstitial(seen);
    ASSERT_TRUE(overlay->fullScreenUp());
    EXPECT_EQ(seen, Strings{"opening"});

    const InputState& first = pump();
    EXPECT_TRUE(first.pointerReleasedThisFrame) << "the drag under way ends";
    EXPECT_FALSE(first.pointerHeld);

    // The drag's own release on the close button is no click: that press began under the ad.
    const Point close = closeButton();
    device.move(close.x, close.y);
    device.release(close.x, close.y);
    pump();
    EXPECT_TRUE(overlay->fullScreenUp());

    // Presses, keys and drags anywhere else reach neither the game nor the ad.
    device.press(225, 600);
    device.keyDown(tavo::platform::Key::Space);
    device.move(300, 650);
    const InputState& blocked = pump();
    EXPECT_FALSE(blocked.pointerPressedThisFrame);
    EXPECT_FALSE(blocked.pointerHeld);
    EXPECT_TRUE(blocked.keysHeld.empty());
    device.release(300, 650);
    device.keyUp(tavo::platform::Key::Space);
    pump();
    EXPECT_TRUE(overlay->fullScreenUp());
    ads->deliver();
    EXPECT_EQ(seen, Strings{"opening"});

    clickClose();
    EXPECT_FALSE(overlay->fullScreenUp());
    EXPECT_EQ(seen, Strings{"opening"}) << "the network's event waits for its delivery";
    ads->deliver();
    EXPECT_EQ(seen, (Strings{"opening", "closed"}));
    EXPECT_EQ(overlayLines(), (Strings{"ads: presenting AdMob interstitial ca-int",
                                       "ads: closed AdMob interstitial ca-int (watched)"}));

    device.press(225, 600);
    EXPECT_TRUE(pump().pointerPressedThisFrame) << "the game has the pointer again";
}

TEST_F(AdOverlayTest, RewardedVideoClosesByItsCountdownOrSkip) {
    struct Case {
        bool skippable;
        double watched;  // seconds on screen before close is pressed
        bool closes;
        Strings events;  // after opening
        const char* caption;
    };
    const std::vector<Case> cases = {
        {false, 4.9, false, {}, "1"},
        {false, 5.0, true, {"reward Reward type=Reward amount=1", "closed"}, "Close"},
        {true, 0.5, true, {"closed"}, "Skip"},
        {true, 6.0, true, {"reward Reward type=Reward amount=1", "closed"}, "Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.skippable ? "skippable" : "not skippable") + " after " +
                     std::to_string(c.watched) + " s");
        OverlayOptions options;
        options.rewardedSkippable = c.skippable;
        start(options);
        Strings seen;
        auto ad = ads->admob().createRewarded(std::string("ca-rv"));
        ad->onUserEarnedReward = [&seen](const tavo::platform::AdmobReward& r) {
            seen.push_back("reward " + r.toString());
        };
        ad->onAdClosed = [&seen](const tavo::platform::AdmobEventArgs&) { seen.push_back("closed"); };
        ad->loadAd({});
        ads->deliver();
        ad->show();
        ads->deliver();
        ASSERT_TRUE(overlay->fullScreenUp());
        advance(c.watched);
        EXPECT_EQ(overlay->closeButton()->caption, c.caption);
        clickClose();
        ads->deliver();
        EXPECT_EQ(overlay->fullScreenUp(), !c.closes);
        EXPECT_EQ(seen, c.events);
    }
}

TEST_F(AdOverlayTest, BackKeyClosesAndAPointerHeldThroughTheCloseStaysFromTheGame) {
    start();
    Strings seen;
    auto ad = showInterstitial(seen);
    device.press(225, 600);
    pump();
    device.keyDown(tavo::platform::Key::Escape);
    const InputState& closing = pump();
    EXPECT_FALSE(overlay->fullScreenUp());
    EXPECT_FALSE(closing.keyHeld(tavo::platform::Key::Escape)) << "the key went to the ad";
    ads->deliver();
    EXPECT_EQ(seen, (Strings{"opening", "closed"}));

    device.keyUp(tavo::platform::Key::Escape);
    device.move(260, 620);
    const InputState& after = pump();
    EXPECT_FALSE(after.pointerHeld) << "the game never saw this press go down";
    EXPECT_FALSE(after.pointerPressedThisFrame);
    device.release(260, 620);
    EXPECT_FALSE(pump().pointerReleasedThisFrame);
    device.press(200, 500);
    const InputState& next = pump();
    EXPECT_TRUE(next.pointerPressedThisFrame);
    EXPECT_TRUE(next.pointerHeld);
}

// The back key held over several frames: it closes the ad (whose close is reported) and does not reach the
// game once the ad is gone, until it is let go and pressed again.
TEST_F(AdOverlayTest, TheBackKeyHeldPastTheAdsCloseIsNotTheGames) {
    start();
    Strings seen;
    auto ad = showInterstitial(seen);
    pump();  // the ad's first frame on screen
    device.keyDown(tavo::platform::Key::Escape);
    EXPECT_FALSE(pump().keyHeld(tavo::platform::Key::Escape));
    EXPECT_FALSE(overlay->fullScreenUp());
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(pump().keyHeld(tavo::platform::Key::Escape)) << "frame " << frame << " after the close";
    ads->deliver();
    EXPECT_EQ(seen, (Strings{"opening", "closed"}));
    device.keyUp(tavo::platform::Key::Escape);
    EXPECT_FALSE(pump().keyHeld(tavo::platform::Key::Escape));
    device.keyDown(tavo::platform::Key::Escape);
    EXPECT_TRUE(pump().keyHeld(tavo::platform::Key::Escape)) << "a new press is the game's again";
}

TEST_F(AdOverlayTest, BannerIsDrawnAtItsSideAndLeavesTheInputToTheGame) {
    start();
    tavo::platform::render::DisplayOptions o;
    o.headless = true;
    o.width = 450;
    o.height = 800;
    auto display = tavo::platform::render::Display::open(o);
    ASSERT_NE(display, nullptr);
    tavo::platform::render::Renderer renderer(*display, tavo::platform::SystemLanguage::English);
    const tavo::platform::render::Rgba background{10, 20, 30, 255};
    auto strip = [&](float logicalY) {
        const Point p = box.logicalToWindow({360, logicalY});
        return display->readPixels().at(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    auto drawFrame = [&] {
        renderer.beginFrame(background);
        overlay->draw(renderer);
        renderer.flush();
    };

    auto banner =
        ads->admob().createBannerView(std::string("ca-banner"), tavo::platform::AdmobAdSize::banner(),
                                      tavo::platform::AdmobAdPosition::Bottom);
    banner->loadAd({});
    banner->show();
    ads->deliver();
    ASSERT_EQ(overlay->banners().size(), 1u);
    drawFrame();
    const float inside = 1280 - AdOverlay::kBannerHeight * 0.5f + 20;  // below the banner's text line
    EXPECT_NE(strip(inside), background) << "the strip at the bottom";
    EXPECT_EQ(strip(AdOverlay::kBannerHeight * 0.5f), background) << "nothing at the top";

    device.press(225, 790);  // on the banner
    EXPECT_TRUE(pump().pointerPressedThisFrame);

    banner->hide();
    ads->deliver();
    EXPECT_TRUE(overlay->banners().empty());
    drawFrame();
    EXPECT_EQ(strip(inside), background);
    EXPECT_EQ(overlayLines(), (Strings{"ads: showing AdMob banner ca-banner at bottom",
                                       "ads: hiding AdMob banner ca-banner"}));
}

}  // namespace
