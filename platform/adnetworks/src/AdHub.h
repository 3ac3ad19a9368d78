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

namespace platform::detail {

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
    // One draw against the fill rate.
    bool drawFill();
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
};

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

}  // namespace platform::detail
