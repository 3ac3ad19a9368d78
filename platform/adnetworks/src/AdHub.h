#pragma once
// Internal core shared by the three simulated networks: the event queue, the sandbox timers and random
// source, the presenter and the "ads: " log. Not for use outside platform/adnetworks/.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/adnetworks/AdCommon.h"
#include "tavo/adnetworks/AdPresenter.h"
#include "tavo/adnetworks/SandboxSettings.h"
#include "tavo/platform/engine/Random.h"

namespace tavo::platform::detail {

class AdHub {
  public:
    AdHub(bool sandbox, const SandboxSettings& settings);

    bool sandbox() const { return m_sandbox; }
    const SandboxSettings& settings() const { return m_settings; }
    // False once the owning AdNetworks is going away: nothing is queued or delivered any more.
    bool open() const { return m_open; }
    void shutdown();
    // Expires at shutdown: what a presentation handle watches.
    std::weak_ptr<const void> lifetime() const { return m_life; }

    // Queues an event for the next delivery pass.
    void post(std::function<void()> event);
    // Sandbox: runs `action` in the first delivery pass at or after now + seconds on the platform clock.
    void after(double seconds, std::function<void()> action);
    // One draw against the fill rate; a network other than SandboxSettings::onlyNetwork never fills (the
    // draw is made all the same, so a seed draws alike with and without it).
    bool drawFill(AdNetwork network);
    // How a sandbox load ends and after how many seconds: the fill draw, then (when they apply) the network
    // problem and the load time draws.
    enum class LoadEnd { Filled, NoFill, NetworkError, TimedOut };
    struct LoadDraw {
        LoadEnd end;
        double seconds;
    };
    LoadDraw drawLoad(AdNetwork network);
    // A load time around the latency setting (see SandboxSettings::loadLatencySpread).
    double drawLatency();
    // A draw against `rate` (clamped to [0, 1]); no draw is used for a rate of 0 or 1.
    bool chance(double rate);
    // Whether an ad that became valid at `sinceTicks` is past `lifetimeSeconds` now (never for 0 or less).
    bool expired(std::int64_t sinceTicks, double lifetimeSeconds) const;
    double latency() const;

    void deliverPending();
    std::size_t pending() const { return m_queue.size(); }
    std::optional<std::int64_t> nextDue() const;

    void setLogging(bool enabled) { m_logging = enabled; }
    bool logging() const { return m_logging; }
    void log(std::string_view line) const;
    // Records the call and logs "ads: <network> <operation>[ <unit>][ <detail>]".
    void record(AdCallLog& calls, AdNetwork network, AdCall call) const;

    void setPresenter(AdPresenter* presenter) { m_presenter = presenter; }
    AdPresenter& presenter() { return m_presenter ? *m_presenter : m_defaultPresenter; }

    // Full-screen ads of any network now on screen (presented and not yet ended).
    int fullScreenOnScreen() const { return m_fullScreen; }
    // Hands a full-screen ad to the presenter, counted on screen until it ends; `ending` raises the
    // network's events for the ending (it runs only while the networks live).
    void presentFullScreen(const AdDisplay& ad, std::function<void(AdEnding)> ending);

    // The application in the foreground (true) or the background.
    bool foreground() const { return m_foreground; }
    void setForeground(bool foreground);
    // Runs `action` now in the foreground, else when the application comes back.
    void whenForeground(std::function<void()> action);
    // Runs at endApplication(), before everything stops (the clients take their banners off screen).
    void onEnd(std::function<void()> action) { m_endHooks.push_back(std::move(action)); }
    // The process ends: the end hooks run, then nothing is delivered any more (see shutdown()).
    void endApplication();

    // Counts an impression of the network's format and answers its value.
    AdImpressionValue impression(AdNetwork network, AdFormat format);
    const AdImpressionTotals& totals(AdNetwork network) const { return m_totals[static_cast<int>(network)]; }

  private:
    struct Timer {
        std::int64_t due;
        std::uint64_t order;
        std::function<void()> action;
    };

    bool m_sandbox;
    SandboxSettings m_settings;
    bool m_open = true;
    std::shared_ptr<const char> m_life = std::make_shared<const char>(0);
    bool m_logging;
    bool m_delivering = false;
    std::deque<std::function<void()>> m_queue;
    std::vector<Timer> m_timers;  // sorted by (due, order)
    std::uint64_t m_timerOrder = 0;
    Random m_random;  // one draw source, the same on every standard library
    LoggingAdPresenter m_defaultPresenter;
    AdPresenter* m_presenter = nullptr;
    int m_fullScreen = 0;
    bool m_foreground = true;
    std::vector<std::function<void()>> m_inForeground;  // waiting for the application to come back
    std::vector<std::function<void()>> m_endHooks;
    AdImpressionTotals m_totals[3];
};

// A failure code as a number, `fallback` when it does not read as one.
int numericCode(const std::string& code, int fallback);
// A sandbox banner refresh interval: 0 (none) for 0 or less, else `seconds` moved into [lo, hi].
double refreshInterval(double seconds, double lo, double hi);
// Whether `text` is `length` characters of which `accept` takes each.
bool shapedAs(std::string_view text, std::size_t length, bool (*accept)(char));
bool isDigit(char c);
bool isLowerHex(char c);

// A guard captured now: `alive()` is true while the receiver lives (always true without a receiver).
class GuardToken {
  public:
    GuardToken() = default;
    explicit GuardToken(const AdReceiver* receiver)
        : m_guarded(receiver != nullptr),
          m_life(receiver ? receiver->lifetime() : std::weak_ptr<const void>()) {}
    bool alive() const { return !m_guarded || !m_life.expired(); }

  private:
    bool m_guarded = false;
    std::weak_ptr<const void> m_life;
};

// A null or empty unit id.
inline bool missingUnit(const OptString& unit) {
    return !unit || unit->empty();
}

}  // namespace tavo::platform::detail
