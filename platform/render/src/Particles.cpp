#include "tavo/render/Particles.h"

#include <algorithm>
#include <cmath>

namespace tavo::platform::render {

ParticleSystem::ParticleSystem(uint32_t seed) : m_random(0x853c49e6748fea9bull ^ seed) {}

float ParticleSystem::uniform(float lo, float hi) {
    return lo + (hi - lo) * m_random.unit();
}

int ParticleSystem::burst(Point origin, const BurstParams& params) {
    const size_t room = kMaxParticles - std::min(kMaxParticles, m_particles.size());
    const int n = static_cast<int>(std::min<size_t>(room, static_cast<size_t>(std::max(params.count, 0))));
    if (n == 0) return 0;
    m_bursts.push_back(std::make_unique<BurstParams>(params));
    const BurstParams* look = m_bursts.back().get();
    for (int i = 0; i < n; ++i) {
        const float angle = params.direction + uniform(-0.5f, 0.5f) * params.spread;
        const float speed =
            uniform(std::min(params.speedMin, params.speedMax), std::max(params.speedMin, params.speedMax));
        Particle p;
        p.position = origin;
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.life = std::max(
            uniform(std::min(params.lifeMin, params.lifeMax), std::max(params.lifeMin, params.lifeMax)),
            1e-3f);
        p.params = look;
        m_particles.push_back(p);
    }
    return n;
}

void ParticleSystem::update(float dt) {
    if (!(dt > 0.0f)) return;
    for (Particle& p : m_particles) {
        const BurstParams& b = *p.params;
        p.velocity.x += b.gravity.x * dt;
        p.velocity.y += b.gravity.y * dt;
        if (b.drag > 0.0f) {
            const float keep = std::max(0.0f, 1.0f - b.drag * dt);
            p.velocity.x *= keep;
            p.velocity.y *= keep;
        }
        p.position.x += p.velocity.x * dt;
        p.position.y += p.velocity.y * dt;
        p.age += dt;
    }
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.life; });
    // Drop the looks no particle uses any more.
    std::erase_if(m_bursts, [this](const std::unique_ptr<BurstParams>& b) {
        return std::none_of(m_particles.begin(), m_particles.end(),
                            [&b](const Particle& p) { return p.params == b.get(); });
    });
}

void ParticleSystem::clear() {
    m_particles.clear();
    m_bursts.clear();
}

Rgba ParticleSystem::colorOf(const Particle& p) {
    return mix(p.params->colorStart, p.params->colorEnd, p.progress());
}

float ParticleSystem::sizeOf(const Particle& p) {
    const float t = std::clamp(p.progress(), 0.0f, 1.0f);
    return p.params->sizeStart + (p.params->sizeEnd - p.params->sizeStart) * t;
}

}  // namespace tavo::platform::render
