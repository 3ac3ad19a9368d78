#pragma once
// Where a shown ad goes. In sandbox mode the simulated networks hand every ad they put on screen to the
// installed AdPresenter: full-screen ads (interstitials, rewarded videos) with a presentation handle through
// which the presenter ends the ad, now or later (when the player presses close); banners as shown and hidden
// notices. The default presenter only logs and ends each full-screen ad at once; the game installs one that
// draws overlays. In scripted mode nothing is presented: the test raises every event itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tavo/adnetworks/AdCommon.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

// What is on screen.
struct AdDisplay {
    AdNetwork network = AdNetwork::Admob;
    AdFormat format = AdFormat::Interstitial;
    std::string unit;            // ad unit / placement id ("" when the show named none)
    std::uint64_t instance = 0;  // AdMob: serial of the ad object; 0 for TopOn and Unity Ads
    bool operator==(const AdDisplay&) const = default;
};

enum class BannerSide { Top, Bottom };

// How a full-screen ad ended.
enum class AdEnding {
    Completed,  // watched to the end: a rewarded ad earns its reward
    Skipped,    // closed early: no reward
};

// Handle of one full-screen ad on screen. Copyable; all copies end the same ad. finish() makes the network
// raise what it raises when its ad goes away (queued, delivered at the next AdNetworks::deliverPending):
//   AdMob: interstitial "closed"; rewarded "user earned reward" (Completed only), then "closed".
//   TopOn: interstitial "closed"; rewarded "play ended" and "reward" (Completed only), then "closed" with its
//          was-rewarded flag.
//   Unity Ads: "finished" with result Finished (Completed) or Skipped.
class AdPresentation {
  public:
    AdPresentation() = default;  // an inert handle: finish() does nothing

    // Ends the ad. Only the first call on any copy counts; it answers true. Later calls, calls on an inert
    // handle and calls after the networks were destroyed answer false and raise nothing.
    bool finish(AdEnding ending) const;
    // True until the ad was ended (and while the networks live).
    bool active() const;
    const AdDisplay& display() const;

    // Used by the networks: `onFinish` raises the network's events for the ending and answers false when the
    // network is gone; with `network` given, the handle counts as inactive once it has expired.
    AdPresentation(AdDisplay display, std::function<bool(AdEnding)> onFinish,
                   std::optional<std::weak_ptr<const void>> network = std::nullopt);

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

class AdPresenter {
  public:
    virtual ~AdPresenter() = default;
    // A full-screen ad is now on screen (its shown/opened/started event is already queued). Keep
    // `presentation` to end it later, or end it inside this call: the events are queued either way.
    virtual void presentFullScreen(const AdDisplay& ad, AdPresentation presentation) = 0;
    // A banner is now on screen at the top or bottom of the screen, horizontally centred.
    virtual void showBanner(const AdDisplay& banner, BannerSide side) = 0;
    // A banner left the screen (hidden, removed or destroyed).
    virtual void hideBanner(const AdDisplay& banner) = 0;
};

// The presenter of the headless desktop build and the tools: logs each notice with tavo::platform::log() and
// ends every full-screen ad at once as watched to the end. Lines:
//   "ads: presenting <network> <format> <unit>, closed at once"
//   "ads: showing <network> banner <unit> at top" / "... at bottom"
//   "ads: hiding <network> banner <unit>"
// (network and format as adNetworkName / adFormatName give them).
class LoggingAdPresenter : public AdPresenter {
  public:
    void presentFullScreen(const AdDisplay& ad, AdPresentation presentation) override;
    void showBanner(const AdDisplay& banner, BannerSide side) override;
    void hideBanner(const AdDisplay& banner) override;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
