#include "support/EngineFixture.h"

#include <filesystem>

namespace testsupport {

std::vector<std::string>* Recorder::sink = nullptr;

void registerTestBehaviours(tavo::platform::BehaviourRegistry& registry) {
    registry.add<Recorder>("Recorder").field("label", &Recorder::label);
    registry.add<Probe>("Probe")
        .field("flag", &Probe::flag)
        .field("count", &Probe::count)
        .field("speed", &Probe::speed)
        .field("text", &Probe::text)
        .field("maybe", &Probe::maybe)
        .field("direction", &Probe::direction)
        .field("tint", &Probe::tint)
        .field("material", &Probe::material)
        .field("target", &Probe::target)
        .field("label", &Probe::label)
        .field("level", &Probe::level)
        .field("levels", &Probe::levels)
        .field("materials", &Probe::materials)
        .method("Poke", &Probe::Poke);
}

EngineFixture::EngineFixture() {
    Recorder::sink = &events;
    registerTestBehaviours(registry);
    std::filesystem::create_directories(assets / "scenes");
    std::filesystem::create_directories(assets / "levels");
    std::filesystem::create_directories(assets / "templates");
    makeEngine();
}

EngineFixture::~EngineFixture() {
    engine.reset();
    Recorder::sink = nullptr;
}

void EngineFixture::makeEngine(tavo::platform::EngineConfig config) {
    engine.reset();
    config.assetsDir = assets.path();
    engine = std::make_unique<tavo::platform::Engine>(config, registry, &log, &clock, &physics);
    engine->setInputSource(&input);
}

void EngineFixture::writeScene(const std::string& name, std::string_view json) {
    writeText(assets / ("scenes/" + name + ".json"), json);
}

void EngineFixture::writeTemplate(const std::string& name, std::string_view json) {
    writeText(assets / (name + ".json"), json);
}

void EngineFixture::frame(double dt) {
    clock.advanceSeconds(dt);
    engine->frame();
}

}  // namespace testsupport
