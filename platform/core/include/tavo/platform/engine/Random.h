#pragma once
// The engine's random numbers: a small seedable generator (PCG32) with its own uniform draw, so that a seed
// gives the same numbers with every compiler and standard library (deterministic runs and tests).

#include <cstdint>

#pragma GCC visibility push(default)

namespace tavo::platform {

class Random {
  public:
    explicit Random(std::uint64_t seed = 0x853c49e6748fea9bULL) { reseed(seed); }

    void reseed(std::uint64_t seed) {
        m_state = 0;
        next();
        m_state += seed;
        next();
    }

    std::uint32_t next() {
        const std::uint64_t old = m_state;
        m_state = old * 6364136223846793005ULL + kIncrement;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    // A uniform integer i with 0 <= i < bound; 0 when bound is 0 or less.
    int below(int bound) {
        if (bound <= 1) return 0;
        return static_cast<int>(belowUnsigned(static_cast<std::uint32_t>(bound)));
    }

    // A uniform integer i with min <= i < max; min when the range is empty.
    int range(int min, int max) {
        if (max <= min) return min;
        const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
        return static_cast<int>(static_cast<std::int64_t>(min) + belowUnsigned(span));
    }

    // A uniform float in [0, 1).
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

    // A uniform double in [0, 1) with 53 random bits (two draws).
    double unitDouble() {
        const std::uint64_t high = next();
        const std::uint64_t low = next() >> 11;
        return static_cast<double>((high << 21) | low) * 0x1.0p-53;
    }

  private:
    std::uint32_t belowUnsigned(std::uint32_t b) {
        const std::uint32_t threshold = (0u - b) % b;  // rejects the uneven bottom of the range
        for (;;) {
            const std::uint32_t r = next();
            if (r >= threshold) return r % b;
        }
    }

    static constexpr std::uint64_t kIncrement = 1442695040888963407ULL;
    std::uint64_t m_state = 0;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
