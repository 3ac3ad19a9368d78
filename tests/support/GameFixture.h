#pragma once
// A fixture for the game: the ad facade fixture (fake services, SDK state reset, scripted ad networks
// installed, the small ad configuration) over a copy of the project's real assets (scenes, level
// templates, texts, settings), and an Engine that runs the game's registered behaviours on the shared
// manual clock. Frames advance the clock; the ad networks' events are delivered once per frame, as the
// desktop player does. The engine's world and scheduler are installed as the platform's scene objects and
// frame sequences, so the SDK's handles reach the game's objects.
//
// The physics is the stub (no dynamics, trigger entries queued by the test) unless `useBullet()` is called
// before `startEngine()`.

#include <memory>
#include <string>
#include <vector>

#include "support/AdFacadeFixture.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/Engine.h"
#include "tavo/platform/engine/ScriptedInput.h"
#include "tavo/platform/engine/StubPhysics.h"

namespace testsupport {

class GameFixture : public AdFacadeFixture {
  protected:
    GameFixture();
    ~GameFixture() override;

    // Physics by Bullet for the engine started next.
    void useBullet();
    // Builds the engine (fixed step 0.02 s) and loads `scene` ("Menu", "Game", or none when empty).
    void startEngine(const std::string& scene = "Menu");
    // Advances the clock by dt, then runs one frame.
    void frame(double dt = 0.02);
    // Runs frames of dt until `seconds` of game time have passed.
    void runFor(double seconds, double dt = 0.02);

    tavo::platform::World& world() { return engine->world(); }
    // The object at a path of the current scene (a failed test when it is missing).
    tavo::platform::SceneObject object(const std::string& path);
    std::string text(const std::string& path);
    // Clicks a button as the pointer does: pressed in one frame, released in the next (window pixels at
    // the centre of its rect).
    void click(const std::string& path);
    // Queues a trigger entry of `other` into the collector for the next physics step (stub physics).
    void enterCollector(tavo::platform::SceneObject other);
    // Objects of the current scene tagged "Ring" that carry a body (the level's own rings).
    std::vector<tavo::platform::SceneObject> levelRings();
    int storedLevel();

    tavo::platform::BehaviourRegistry registry;
    tavo::platform::StubPhysics stub;
    std::unique_ptr<tavo::platform::PhysicsBackend> bullet;
    tavo::platform::ScriptedInput input;
    std::unique_ptr<tavo::platform::Engine> engine;
};

}  // namespace testsupport
