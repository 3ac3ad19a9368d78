#include "engine/ButtonInput.h"

#include <exception>
#include <string>
#include <utility>

#include "tavo/platform/engine/World.h"

namespace tavo::platform {

void ButtonInput::process(World& world) {
    const InputState& input = world.input();
    const Vec3 vp = world.camera().screenToViewport({input.pointerX, input.pointerY, 0});
    const bool pressed = input.pointerPressedThisFrame;
    const bool released = input.pointerReleasedThisFrame;
    if (pressed && released && input.pointerHeld) {
        // Let go of an earlier press, then pressed again.
        release(world, vp.x, vp.y);
        press(world, vp.x, vp.y);
    } else {
        if (pressed) press(world, vp.x, vp.y);
        if (released) release(world, vp.x, vp.y);
    }
}

void ButtonInput::press(World& world, float x, float y) {
    if (Button* old = world.get<Button>(m_pressed)) old->m_pressed = false;
    SceneObject top;
    world.forEachActive([&](SceneObject o, const Affine&) {
        if (const Button* b = world.get<Button>(o); b && b->interactable && b->rect.contains(x, y)) top = o;
    });
    m_pressed = top;
    if (Button* b = world.get<Button>(top)) b->m_pressed = true;
}

void ButtonInput::release(World& world, float x, float y) {
    const SceneObject pressed = std::exchange(m_pressed, {});
    Button* button = world.get<Button>(pressed);
    if (!button) return;
    button->m_pressed = false;
    if (world.markedForDestroy(pressed) || !button->interactable || !world.activeInHierarchy(pressed) ||
        !button->rect.contains(x, y))
        return;
    // A click runs as a behaviour call: a scene load it asks for waits for the end of the frame.
    world.runAsBehaviourCall([&] { button->onClick.invoke(); },
                             "Button on \"" + world.path(pressed) + "\": click");
}

}  // namespace tavo::platform
