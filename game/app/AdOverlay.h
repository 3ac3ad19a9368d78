#pragma once
// Makes the sandbox networks' ads visible: the AdPresenter the desktop player installs in the simulated ad
// networks (AdNetworks::setPresenter). It draws over the game, in logical pixels of the design area:
//
// - Banners: a strip across the whole width, kBannerHeight high, at the top or bottom edge the network gives
//   (several on one side stack inwards), naming the network and the unit. Banners take no input: the game
//   keeps the pointer where a banner is.
// - Full-screen ads, one over the other when a second arrives (the newest on top; closing it shows the one
//   below): an opaque page naming the network, the format and the unit, and a close button at the top right.
//   - Interstitial: the close button works at once; closing ends the ad as watched (AdEnding::Completed).
//   - Rewarded video: a countdown of `rewardedSeconds` of game time (it runs while the ad is the top one).
//     When it has run out the button reads "Close" and ends the ad as watched, so the reward is granted.
//     Before that the button shows the seconds left and does nothing, unless `rewardedSkippable` is set: it
//     then reads "Skip" and ends the ad as skipped (no reward).
//   Closing calls the presentation's finish(), so the network raises its closed / finished events at the next
//   delivery. An ad that was ended elsewhere (its network gone) is dropped at the next update().
//
// Input: the game's pointer positions count from the safe area's top-left (the engine camera's screen is the
// safe area, Letterbox.h); while a full-screen ad is up the overlay takes the pointer and the keys; the game
// sees no press, no held pointer and no key (a drag under way when the ad appeared sees its release). A close
// is a press and a release both on the enabled close button (within one frame or several); the back key
// (Escape) going down works as the close button. A press that began before the ad appeared is ignored until
// released, and after the last ad closes a pointer still held is kept from the game until it is released, so
// the game never sees a held pointer it did not see go down; so are the keys still held then (the back key
// that closed the ad does not go on to quit the game from its scene once the ad is gone).
//
// Log lines (platform log, plain; network and format as adNetworkName / adFormatName give them):
//   "ads: presenting <network> <format> <unit>"
//   "ads: closed <network> <format> <unit> (watched)" / "... (skipped)"
//   "ads: showing <network> banner <unit> at top" / "... at bottom", "ads: hiding <network> banner <unit>"
// Main thread only.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tavo/adnetworks/AdPresenter.h"
#include "tavo/platform/engine/Input.h"
#include "tavo/render/Letterbox.h"
#include "tavo/render/Types.h"

namespace tavo::platform::render {
class Renderer;
}

namespace ringroll::app {

struct OverlayOptions {
    double rewardedSeconds = 5.0;
    bool rewardedSkippable = false;
};

// What the close button of the top full-screen ad does if pressed now.
struct CloseButton {
    tavo::platform::render::Rect rect;  // logical pixels
    bool enabled = false;
    tavo::platform::AdEnding ending = tavo::platform::AdEnding::Completed;
    std::string caption;
};

class AdOverlay : public tavo::platform::AdPresenter {
  public:
    static constexpr float kBannerHeight = 112.0f;  // 320x50 scaled to the 720 design width

    explicit AdOverlay(OverlayOptions options = {});

    void presentFullScreen(const tavo::platform::AdDisplay& ad,
                           tavo::platform::AdPresentation presentation) override;
    void showBanner(const tavo::platform::AdDisplay& banner, tavo::platform::BannerSide side) override;
    void hideBanner(const tavo::platform::AdDisplay& banner) override;

    // Where the design area sits in the window (maps pointer positions); the render hook keeps it current.
    void setLetterbox(const tavo::platform::render::Letterbox& box) { m_box = box; }
    // Advances the top ad's countdown by dt seconds of game time; drops ads ended elsewhere.
    void update(double dt);
    // Draws the banners, or, while a full-screen ad is up, the top one alone over the whole window (starting
    // the frame afresh: nothing drawn before shows). Sets the logical view.
    void draw(tavo::platform::render::Renderer& renderer);
    // One frame of input: `raw` as the device gave it, `game` what the game gets (see Input above).
    void route(const tavo::platform::InputState& raw, tavo::platform::InputState& game);

    bool fullScreenUp() const { return !m_fullScreen.empty(); }
    std::size_t fullScreenCount() const { return m_fullScreen.size(); }
    // The top full-screen ad, if any.
    std::optional<tavo::platform::AdDisplay> topAd() const;
    std::optional<CloseButton> closeButton() const;
    // Seconds the top ad has been on screen (game time).
    double topShownSeconds() const;

    struct Banner {
        tavo::platform::AdDisplay ad;
        tavo::platform::BannerSide side;
    };
    const std::vector<Banner>& banners() const { return m_banners; }

  private:
    struct FullScreen {
        tavo::platform::AdDisplay ad;
        tavo::platform::AdPresentation presentation;
        double shown = 0.0;
    };
    void closeTop(tavo::platform::AdEnding ending);
    void drawFullScreen(tavo::platform::render::Renderer& renderer);
    CloseButton buttonFor(const FullScreen& f) const;

    OverlayOptions m_options;
    tavo::platform::render::Letterbox m_box;
    std::vector<FullScreen> m_fullScreen;
    std::vector<Banner> m_banners;

    bool m_overlayHadInput = false;     // the previous frame's input went to the overlay
    bool m_ignoreUntilRelease = false;  // overlay: a press from before the ad
    bool m_pressOnClose = false;
    bool m_escapeHeld = false;
    bool m_keepFromGame = false;  // game: a press from under the ad, until released
    std::set<tavo::platform::Key>
        m_keysKeptFromGame;  // game: keys held when the last ad closed, until released
};

// The game's input source behind the overlay: pumps the device's source, then routes it (AdOverlay::route).
class GatedInput : public tavo::platform::InputSource {
  public:
    GatedInput(tavo::platform::InputSource& device, AdOverlay& overlay)
        : m_device(device), m_overlay(overlay) {}
    void pump(tavo::platform::InputState& state) override {
        m_device.pump(m_raw);
        m_overlay.route(m_raw, state);
    }
    const tavo::platform::InputState& raw() const { return m_raw; }

  private:
    tavo::platform::InputSource& m_device;
    AdOverlay& m_overlay;
    tavo::platform::InputState m_raw;
};

}  // namespace ringroll::app
