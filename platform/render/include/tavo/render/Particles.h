#pragma once
// A small CPU particle system for one-shot effects such as the two win explosions: a burst emits N
// particles at a point with random directions, speeds and lives; each frame they move, fall under gravity,
// fade from the start to the end colour and shrink towards the end size, and disappear when their life is
// over. Positions, speeds and gravity are in the caller's drawing units (world units when drawn through a
// world view, where gravity {0, -9.8} falls down the screen).
//
// The random numbers come from the system's own generator, seeded at construction, so a run with the same
// seed and the same steps gives the same particles on every compiler. At most kMaxParticles live at once:
// a burst beyond that emits only as many as fit.

#include <cstdint>
#include <memory>
#include <vector>

#include "tavo/platform/engine/Random.h"
#include "tavo/render/Types.h"

namespace tavo::platform::render {

struct BurstParams {
    int count = 60;
    float speedMin = 2.0f;
    float speedMax = 6.0f;
    // Directions are drawn uniformly from [direction - spread/2, direction + spread/2] (radians, counter-
    // clockwise from +x in the caller's coordinates); the default is every direction.
    float direction = 0.0f;
    float spread = 6.2831853f;
    float lifeMin = 0.6f;
    float lifeMax = 1.2f;
    float sizeStart = 0.18f;  // side of the square, caller units
    float sizeEnd = 0.04f;
    Point gravity{0.0f, -9.8f};
    float drag = 0.0f;  // fraction of speed lost per second
    Rgba colorStart{255, 220, 90, 255};
    Rgba colorEnd{255, 80, 40, 0};
};

struct Particle {
    Point position;
    Point velocity;
    float age = 0.0f;
    float life = 1.0f;
    const BurstParams* params = nullptr;  // the burst's look; owned by the system

    float progress() const { return life > 0.0f ? age / life : 1.0f; }
};

class ParticleSystem {
  public:
    static constexpr size_t kMaxParticles = 4096;

    explicit ParticleSystem(uint32_t seed = 1);

    // Emits a burst at `origin`; answers how many particles it added.
    int burst(Point origin, const BurstParams& params);
    // Advances every particle by dt seconds (negative dt counts as 0) and drops the ones whose life ended.
    void update(float dt);
    void clear();

    size_t alive() const { return m_particles.size(); }
    const std::vector<Particle>& particles() const { return m_particles; }

    // The look of a particle now.
    static Rgba colorOf(const Particle& p);
    static float sizeOf(const Particle& p);

  private:
    float uniform(float lo, float hi);

    tavo::platform::Random m_random;
    std::vector<Particle> m_particles;
    std::vector<std::unique_ptr<BurstParams>> m_bursts;  // kept while a particle of the burst lives
};

}  // namespace tavo::platform::render
