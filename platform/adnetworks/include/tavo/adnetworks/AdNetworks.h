#pragma once
// The simulated client libraries of the three ad networks the SDK mediates (AdMob, TopOn, Unity Ads), as one
// service: tavo::platform::ads() answers the installed AdNetworks. It owns the three clients, the queue of
// their events, the mode and the presenter of shown ads.
//
// Delivery. Every event a network raises is queued and delivered on the main thread, in the order raised, by
// deliverPending(), which the frame loop calls once per frame; never from inside the call that caused it. A
// delivery pass first turns the sandbox outcomes that are due by the platform clock into events, then
// delivers the events queued when the pass began; events raised during the pass (by a handler, by a presenter
// that ends an ad at once) wait for the next pass. A handler that throws is logged and the pass goes on.
//
// Modes.
// - Scripted (AdNetworks()): for tests. The networks decide nothing: each load, show and hide is recorded in
//   the client's calls() and the test raises every event with the clients' raise operations. Nothing goes to
//   the presenter. The networks' own rules still hold: readiness follows the delivered events and a shown
//   full-screen ad is used up.
// - Sandbox (AdNetworks(SandboxSettings)): for the game and the tools. The networks answer by themselves
//   after the configured latency, by the configured fill rate, with draws from a seeded random source (the
//   same settings and calls give the same run); Unity Ads placements become ready by themselves after
//   initialisation. Shown ads go to the presenter. Sandbox mode reads the platform clock, tavo::platform::clock().
//
// Logging. With logging on, the clients write what they do to tavo::platform::log() at plain severity, each
// line beginning "ads: ": every call as "ads: <network> <operation>[ <unit>][ <detail>]" ("ads: TopOn
// interstitial.load u1"), sandbox outcomes ("ads: TopOn interstitial u1: loaded", "ads: AdMob interstitial
// ca-1: load failed: No fill", "ads: Unity Ads placement p ready") and ignored calls ("...: show ignored, no
// ad is loaded"). Logging is on in sandbox mode and off in scripted mode (tests read calls() instead); change
// it with setLogging(). Nothing is written while no log is installed. A handler that throws is logged at
// error severity whatever the setting: "ads: event handler failed: <what>".
//
// The application's life (sandbox mode). setForeground(false) is the application sent to the background (the
// player switched away): full-screen ads on screen stay there and end when the player comes back and closes
// them, banner refreshes wait, and AdMob refuses a full-screen show ("app not in foreground").
// setForeground(true) brings it back. endApplication() is the process ending, by the player or the system,
// with ads possibly on screen: no close arrives, nothing queued or due is delivered, banners leave the
// screen (the presenter is told), every presentation handle goes inactive, and the clients ignore everything
// from then on. The next run is a new AdNetworks: it starts from nothing on screen and no ad held, as a new
// process does.
//
// Impressions. Every ad the sandbox puts on screen counts as an impression of its network with the value of
// SandboxSettings' eCPM for its network and format, reported with the impression by the network's own event
// (AdMob "paid", TopOn and Unity Ads "revenue"); impressions() adds them up per network.
//
// Changes since the first version of these headers: AdPresentation's network-side constructor takes a
// finisher answering bool (and an optional lifetime); an AdMob banner view shown before its load completes
// now appears once loaded; the networks' own errors, throttling, banner refresh, app-id checks, one
// full-screen ad at a time, the application's life, impression values and the Unity Ads explicit load and
// placement types were added (events and calls added, none changed). Everything else is as first published.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "tavo/adnetworks/AdCommon.h"
#include "tavo/adnetworks/AdPresenter.h"
#include "tavo/adnetworks/AdmobClient.h"
#include "tavo/adnetworks/SandboxSettings.h"
#include "tavo/adnetworks/TopOnClient.h"
#include "tavo/adnetworks/UnityAdsClient.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

namespace detail {
class AdHub;
}

class AdNetworks {
  public:
    // Scripted mode.
    AdNetworks();
    // Sandbox mode with these settings.
    explicit AdNetworks(const SandboxSettings& settings);
    ~AdNetworks();
    AdNetworks(const AdNetworks&) = delete;
    AdNetworks& operator=(const AdNetworks&) = delete;

    bool sandbox() const;
    // The sandbox settings (in scripted mode: unused defaults).
    const SandboxSettings& settings() const;

    AdmobClient& admob();
    TopOnClient& topOn();
    UnityAdsClient& unityAds();

    // Where shown ads go (sandbox mode). Not owned; null puts back the built-in LoggingAdPresenter.
    void setPresenter(AdPresenter* presenter);
    AdPresenter& presenter();

    void setLogging(bool enabled);
    bool logging() const;

    // Delivers what is due; see Delivery above. Once per frame, on the main thread; a call from inside a
    // handler does nothing.
    void deliverPending();
    // Events queued now, not counting sandbox outcomes that are not yet due.
    std::size_t pendingEvents() const;
    // Sandbox: the platform-clock time (ticks) of the earliest outcome not yet due, if any; lets a tool with
    // a manual clock advance it straight to the next outcome.
    std::optional<std::int64_t> nextOutcomeTicks() const;
    // Clears the calls recorded by all three clients.
    void clearCalls();

    // See The application's life above.
    void setForeground(bool foreground);
    bool foreground() const;
    void endApplication();
    // Whether the networks still run (false after endApplication()).
    bool running() const;
    // Full-screen ads of any network on screen now (sandbox).
    int fullScreenOnScreen() const;
    // Impressions and their value so far, per network.
    AdImpressionTotals impressions(AdNetwork network) const;

  private:
    std::shared_ptr<detail::AdHub> m_hub;
    std::unique_ptr<AdmobClient> m_admob;
    std::unique_ptr<TopOnClient> m_topOn;
    std::unique_ptr<UnityAdsClient> m_unityAds;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
