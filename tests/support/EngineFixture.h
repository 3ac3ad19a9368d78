#pragma once
// A fixture for engine tests: an Engine over a temporary assets folder, stepped by hand with a manual
// clock, a capturing log, a scripted input source, the stub physics, and a registry holding two small test
// behaviours: `Recorder` (writes every call it receives to a shared list) and `Probe` (a field of every
// kind that data can set, and a method for button clicks).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Fakes.h"
#include "tavo/platform/Clock.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/Engine.h"
#include "tavo/platform/engine/Ref.h"
#include "tavo/platform/engine/ScriptedInput.h"
#include "tavo/platform/engine/StubPhysics.h"

namespace testsupport {

// Every call as "<object name>.<call>", for example "Ring.start" or "Collector.trigger:Ring".
class Recorder : public tavo::platform::Behaviour {
  public:
    static std::vector<std::string>* sink;
    std::string label;  // written instead of the object name when set

    void awake() override { note("awake"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void fixedUpdate() override { note("fixed"); }
    void onTriggerEnter(tavo::platform::SceneObject other) override {
        note("trigger:" + world().name(other));
    }
    void onDestroy() override { note("destroy"); }

  private:
    void note(const std::string& call) {
        if (sink) sink->push_back((label.empty() ? world().name(sceneObject()) : label) + "." + call);
    }
};

class Probe : public tavo::platform::Behaviour {
  public:
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string text;
    tavo::platform::OptString maybe = std::string("unset");
    tavo::platform::Vec3 direction;
    tavo::platform::Color tint;
    tavo::platform::Material material;
    tavo::platform::SceneObject target;
    tavo::platform::Ref<tavo::platform::TextWidget> label;
    tavo::platform::Template level;
    std::vector<tavo::platform::Template> levels;
    std::vector<tavo::platform::Material> materials;
    int pokes = 0;
    void Poke() { ++pokes; }
};

void registerTestBehaviours(tavo::platform::BehaviourRegistry& registry);

class EngineFixture : public ::testing::Test {
  protected:
    EngineFixture();
    ~EngineFixture() override;

    // Builds (or rebuilds) the engine; the default runs on the manual clock with default settings.
    void makeEngine(tavo::platform::EngineConfig config = {});
    tavo::platform::World& world() { return engine->world(); }

    void writeScene(const std::string& name, std::string_view json);
    void writeTemplate(const std::string& name, std::string_view json);  // "levels/A" -> levels/A.json

    // Advances the clock by dt, then runs one frame.
    void frame(double dt = 0.02);

    TempDir assets;
    CapturingLog log;
    tavo::platform::ManualClock clock{0};
    tavo::platform::StubPhysics physics;
    tavo::platform::ScriptedInput input;
    tavo::platform::BehaviourRegistry registry;
    std::vector<std::string> events;
    std::unique_ptr<tavo::platform::Engine> engine;
};

}  // namespace testsupport
