// Scene files from arbitrary bytes: the reader checks them (components through their key tables, behaviour
// fields, links, templates from a small assets folder of its own) and, when one is accepted, the world builds
// it, runs its awake calls and one frame's passes, then loads nothing else. A refusal must be a message,
// never a crash, a leak or undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/platform/Log.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/Ref.h"
#include "tavo/platform/engine/SceneLibrary.h"
#include "tavo/platform/engine/SceneSpec.h"
#include "tavo/platform/engine/Scheduler.h"
#include "tavo/platform/engine/World.h"

namespace {

class QuietLog : public tavo::platform::Log {
  public:
    void write(tavo::platform::LogSeverity, std::string_view) override {}
};

// One field of every kind the registry takes, and a method for button calls.
class Everything : public tavo::platform::Behaviour {
  public:
    bool flag = false;
    int count = 0;
    double amount = 0;
    std::string text;
    tavo::platform::OptString maybe;
    tavo::platform::Vec2 point;
    tavo::platform::Vec3 direction;
    tavo::platform::Color tint;
    tavo::platform::Material material;
    tavo::platform::SceneObject target;
    tavo::platform::Ref<tavo::platform::TextWidget> label;
    tavo::platform::Ref<tavo::platform::Button> button;
    tavo::platform::Template level;
    std::vector<tavo::platform::Template> levels;
    std::vector<std::vector<int>> grid;
    void Poke() { ++count; }
};

const tavo::platform::BehaviourRegistry& registry() {
    static const tavo::platform::BehaviourRegistry r = [] {
        tavo::platform::BehaviourRegistry reg;
        reg.add<Everything>("Everything")
            .field("flag", &Everything::flag)
            .field("count", &Everything::count)
            .field("amount", &Everything::amount)
            .field("text", &Everything::text)
            .field("maybe", &Everything::maybe)
            .field("point", &Everything::point)
            .field("direction", &Everything::direction)
            .field("tint", &Everything::tint)
            .field("material", &Everything::material)
            .field("target", &Everything::target)
            .field("label", &Everything::label)
            .field("button", &Everything::button)
            .field("level", &Everything::level)
            .field("levels", &Everything::levels)
            .field("grid", &Everything::grid)
            .method("Poke", &Everything::Poke);
        return reg;
    }();
    return r;
}

// The templates the inputs may name: "levels/Small" (components, a behaviour, a button) and
// "templates/Self" (names itself in a field).
const std::filesystem::path& assets() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "fuzz_scene_assets";
        std::filesystem::create_directories(d / "levels");
        std::filesystem::create_directories(d / "templates");
        std::ofstream(d / "levels/Small.json")
            << R"({"name": "Small", "body": {"type": "kinematic"}, "children": [
                 {"name": "Wall", "shape": {"type": "box", "size": [4, 0.2]}, "collider": {"type": "shape"}},
                 {"name": "Label", "text": {"text": "x"}},
                 {"name": "Go", "button": {"onClick": [{"object": "Small", "call": "Everything.Poke"}]}}],
                 "behaviours": [{"type": "Everything", "target": "Small/Wall", "label": "Small/Label"}]})";
        std::ofstream(d / "templates/Self.json")
            << R"({"name": "Self", "behaviours": [{"type": "Everything", "level": "templates/Self"}]})";
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    QuietLog log;
    tavo::platform::SceneLibrary library(assets(), registry());
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto scene = library.sceneFromText("Fuzz", text, "Fuzz.json", &error);
    if (!scene) return 0;
    tavo::platform::Scheduler scheduler(&log);
    tavo::platform::World world(scheduler, &log);
    world.setLibrary(&library);
    world.buildScene(*scene);
    world.callStart();
    world.processButtons();
    world.callUpdate();
    world.flushDestroyed();
    return 0;
}
