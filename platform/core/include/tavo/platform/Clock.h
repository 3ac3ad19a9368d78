#pragma once
// Local wall-clock time in ticks of 100 ns. Only differences between two readings carry meaning for the
// SDK (level durations, cooling times, cache lifetimes); the epoch is the Unix epoch shifted to local time.

#include <cstdint>

#pragma GCC visibility push(default)

namespace tavo::platform {

inline constexpr int64_t TICKS_PER_SECOND = 10'000'000;
inline constexpr int64_t TICKS_PER_MILLISECOND = 10'000;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t nowTicks() = 0;
};

// The system clock, shifted by the local time zone's offset.
class SystemClock : public Clock {
  public:
    int64_t nowTicks() override;
};

// A clock that moves only when told to: tests and simulations.
class ManualClock : public Clock {
  public:
    explicit ManualClock(int64_t startTicks = 0) : m_now(startTicks) {}
    int64_t nowTicks() override { return m_now; }
    void set(int64_t ticks) { m_now = ticks; }
    void advanceSeconds(double seconds) { m_now += static_cast<int64_t>(seconds * TICKS_PER_SECOND); }
    void advanceTicks(int64_t ticks) { m_now += ticks; }

  private:
    int64_t m_now;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
