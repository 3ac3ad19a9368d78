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
// Main thread only.

#include <vector>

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

}  // namespace game
