#pragma once
// Small behaviours that make play feel alive; none of them changes what is counted or stored.
//
// `Pulse`: Beat() makes its object swell and settle over `Seconds` (its scale, and the font size of a text
// widget on it, grow by `Amount` at the peak). The collector beats the ring counter and its ring icon for
// every ring it takes.
//
// `CollectedRing`: the picture of a collected ring, left in the collector's tray: it drops from where the
// ring entered to its place in the tray (`Target`, world position) in `Seconds`, easing in, and stays there.
// It has no body and no tag, so nothing counts it.
//
// `WallKnock`: a ring that strikes a wall knocks. Once per physics step it compares each ring's velocity
// (the rings tagged "Ring" with a dynamic body) with what gravity alone would have made of the previous
// step's; a change of at least `MinSpeed` (world units per second) is a hit, and `Sound` plays at a volume
// growing with it (`MinVolume` at MinSpeed, full at `FullSpeed`), at most once per `Gap` seconds per ring.
// Rolling along a wall changes a ring's velocity only a little, so it stays quiet.
//
// Main thread only.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Ref.h"

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Math.h"

namespace game {

class Pulse : public tavo::platform::Behaviour {
  public:
    float Amount = 0.35f;  // growth at the peak (0.35: 35 % larger)
    float Seconds = 0.3f;

    void awake() override;
    void update() override;
    void Beat();
    // The growth now: 0 at rest.
    float growth() const;

  private:
    double m_since = -1.0;  // game time of the latest beat; negative: at rest
    tavo::platform::Vec3 m_scale{1, 1, 1};
    float m_fontSize = 0.0f;
};

class CollectedRing : public tavo::platform::Behaviour {
  public:
    tavo::platform::Vec3 From;
    tavo::platform::Vec3 Target;
    float Seconds = 0.35f;

    void update() override;

  private:
    double m_began = -1.0;
    bool m_done = false;
};

class WallKnock : public tavo::platform::Behaviour {
  public:
    tavo::platform::Ref<tavo::platform::SoundSource> Sound;
    tavo::platform::Vec3 Gravity{0.0f, -9.81f, 0.0f};
    float MinSpeed = 1.2f;
    float FullSpeed = 6.0f;
    float MinVolume = 0.15f;
    float Gap = 0.08f;

    void fixedUpdate() override;
    // Hits heard so far (for the tests and the log).
    std::uint64_t knocks() const { return m_knocks; }

  private:
    struct Seen {
        tavo::platform::Vec3 velocity;
        double at = 0.0;
        double knocked = -1.0;
    };
    std::unordered_map<std::uint64_t, Seen> m_seen;
    std::uint64_t m_knocks = 0;
};

}  // namespace game
