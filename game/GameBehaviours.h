#pragma once
// Registers the game's behaviours, with the fields scene data sets and the methods buttons call, in a
// behaviour registry. Call it once at start-up, before the first scene loads:
//
//     tavo::platform::BehaviourRegistry registry;
//     game::registerBehaviours(registry);
//
// Registered names: GameManager, Collector, ChangeMaterial, Rotating, Example, MenuRotate, MenuController,
// Adcontrol, Share (each under its class name).

namespace tavo::platform {
class BehaviourRegistry;
}

namespace game {

void registerBehaviours(tavo::platform::BehaviourRegistry& registry);

}  // namespace game
