#include "Feedback.h"

#include <algorithm>
#include <cmath>

#include "tavo/platform/engine/World.h"

namespace game {

void Pulse::awake() {
    m_scale = world().localTransform(sceneObject()).scale;
    if (const tavo::platform::TextWidget* t = world().get<tavo::platform::TextWidget>(sceneObject()))
        m_fontSize = t->fontSize;
}

void Pulse::Beat() {
    m_since = world().time().time;
}

float Pulse::growth() const {
    if (m_since < 0.0 || Seconds <= 0.0f) return 0.0f;
    const double f = (world().time().time - m_since) / Seconds;
    if (f >= 1.0) return 0.0f;
    // Up fast, down slower: a sine arch skewed towards the start.
    return Amount * static_cast<float>(std::sin(3.14159265 * std::pow(std::clamp(f, 0.0, 1.0), 0.6)));
}

void Pulse::update() {
    if (m_since < 0.0) return;
    const float g = growth();
    if (g <= 0.0f && world().time().time - m_since >= Seconds) m_since = -1.0;
    world().setLocalScale(sceneObject(), m_scale * (1.0f + g));
    if (tavo::platform::TextWidget* t = world().get<tavo::platform::TextWidget>(sceneObject());
        t && m_fontSize > 0.0f)
        t->fontSize = m_fontSize * (1.0f + g);
}

void CollectedRing::update() {
    if (m_done) return;
    const double now = world().time().time;
    if (m_began < 0.0) m_began = now;
    const double f = Seconds > 0.0f ? std::clamp((now - m_began) / Seconds, 0.0, 1.0) : 1.0;
    const auto e = static_cast<float>(f * f);  // falling: slow at first, then faster
    world().setWorldPosition(sceneObject(), From + (Target - From) * e);
    m_done = f >= 1.0;
}

void WallKnock::fixedUpdate() {
    tavo::platform::World& w = world();
    const double now = w.time().fixedTime;
    const float dt = static_cast<float>(w.time().fixedDeltaTime);
    for (tavo::platform::SceneObject ring : w.findAllWithTag("Ring")) {
        const tavo::platform::RigidBody* body = w.get<tavo::platform::RigidBody>(ring);
        if (!body || w.markedForDestroy(ring)) continue;
        const std::uint64_t key = (std::uint64_t{ring.generation} << 32) | ring.index;
        const tavo::platform::Vec3 v = body->velocity();
        auto [it, fresh] = m_seen.try_emplace(key, Seen{v, now, -1.0});
        Seen& seen = it->second;
        if (!fresh) {
            const tavo::platform::Vec3 expected = seen.velocity + Gravity * dt;
            const tavo::platform::Vec3 change = v - expected;
            const float hit = std::sqrt(change.x * change.x + change.y * change.y + change.z * change.z);
            if (hit >= MinSpeed && (seen.knocked < 0.0 || now - seen.knocked >= Gap)) {
                seen.knocked = now;
                ++m_knocks;
                if (tavo::platform::SoundSource* s = Sound.get()) {
                    const float f = FullSpeed > MinSpeed ? (hit - MinSpeed) / (FullSpeed - MinSpeed) : 1.0f;
                    s->volume = std::clamp(MinVolume + (1.0f - MinVolume) * f, MinVolume, 1.0f);
                    s->play();
                }
            }
        }
        seen.velocity = v;
        seen.at = now;
    }
    // Rings gone (collected, a restart) are forgotten.
    std::erase_if(m_seen, [now](const auto& entry) { return entry.second.at < now; });
}

}  // namespace game
