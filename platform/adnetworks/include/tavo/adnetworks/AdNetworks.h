#pragma once
// The simulated client libraries of the three ad networks the SDK mediates (AdMob, TopOn, Unity Ads), as one
// service: platform::ads() answers the installed AdNetworks. It owns the three clients, the queue of their
// events, the mode and the presenter of shown ads.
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
//   initialisation. Shown ads go to the presenter. Sandbox mode reads the platform clock, platform::clock().
//
// Logging. With logging on, the clients write what they do to platform::log() at plain severity, each line
// beginning "ads: ": every call as "ads: <network> <operation>[ <unit>][ <detail>]" ("ads: TopOn
// interstitial.load u1"), sandbox outcomes ("ads: TopOn interstitial u1: loaded", "ads: AdMob interstitial
// ca-1: load failed: No fill", "ads: Unity Ads placement p ready") and ignored calls ("...: show ignored, no
// ad is loaded"). Logging is on in sandbox mode and off in scripted mode (tests read calls() instead); change
// it with setLogging(). Nothing is written while no log is installed. A handler that throws is logged at
// error severity whatever the setting: "ads: event handler failed: <what>".
//
// Changes since the first version of these headers: AdPresentation's network-side constructor takes a
// finisher answering bool (and an optional lifetime); an AdMob banner view shown before its load completes
// now appears once loaded. Everything else is as first published.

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

namespace platform {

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

  private:
    std::shared_ptr<detail::AdHub> m_hub;
    std::unique_ptr<AdmobClient> m_admob;
    std::unique_ptr<TopOnClient> m_topOn;
    std::unique_ptr<UnityAdsClient> m_unityAds;
};

}  // namespace platform

#pragma GCC visibility pop
