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

}  // namespace game
