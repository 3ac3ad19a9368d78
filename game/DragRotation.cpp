#include "DragRotation.h"

#include <cmath>

#include "tavo/platform/engine/World.h"

namespace game {

using tavo::platform::Quat;
using tavo::platform::Vec3;

Vec3 dragTurn(const Vec3& startPos, const Vec3& endPos, const Vec3& gain, float angleFactor, float dt) {
    const float dx = endPos.x - startPos.x;
    const float dy = endPos.y - startPos.y;
    // atan2(+0, +0) is +0: a pointer that has not moved turns nothing. The signs of zero matter straight
    // down: atan2(-0, dy < 0) is -pi, atan2(+0, dy < 0) is +pi.
    const float a = std::atan2(dx, dy);
    return gain * (a * angleFactor) * dt;
}

void DragRotation::start() {
    m_Rigidbody = world().get<tavo::platform::RigidBody>(sceneObject());
    myTransfrom = sceneObject();
    down = false;
    m_EulerAngleVelocity = m_gain;
}

void DragRotation::fixedUpdate() {
    const tavo::platform::InputState& input = world().input();
    const tavo::platform::Camera& camera = world().camera();
    const Vec3 pointer{input.pointerX, input.pointerY, 0};
    if (input.pointerPressedThisFrame) startPos = camera.screenToViewport(pointer);
    if (!input.pointerHeld) return;
    endPos = camera.screenToViewport(pointer);
    const Vec3 e = dragTurn(startPos, endPos, m_EulerAngleVelocity, m_angleFactor,
                            static_cast<float>(world().time().fixedDeltaTime));
    if (m_Rigidbody) m_Rigidbody->moveRotation(m_Rigidbody->rotation() * Quat::euler(e));
    startPos = endPos;
}

void MenuRotate::update() {
    world().rotate(sceneObject(), RotateAmount * static_cast<float>(world().time().deltaTime));
}

}  // namespace game
