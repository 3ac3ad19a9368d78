// Scenes and templates from data: what gets built, how fields and links are set, and how bad data is
// refused (one clear line naming the file and the bad field; the current scene untouched; no crash).

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "support/TestData.h"
#include "tavo/platform/Files.h"
#include "tavo/platform/engine/SceneLibrary.h"

namespace {

using tavo::platform::SceneObject;
using testsupport::EngineFixture;
using testsupport::Probe;

class SceneData : public EngineFixture {
  protected:
    void SetUp() override {
        writeTemplate("levels/One", R"({
            "name": "LevelOne", "tag": "Level", "body": {"type": "kinematic"},
            "children": [
                {"name": "Wall", "shape": {"type": "box", "size": [4, 0.2], "material": "#888888"},
                 "collider": {"type": "shape", "depth": 0.5}},
                {"name": "Ring", "tag": "Ring", "shape": {"type": "ring", "radius": 0.3, "inner": 0.2},
                 "collider": {"type": "cylinder", "radius": 0.3, "depth": 0.2},
                 "body": {"type": "dynamic", "mass": 0.5},
                 "behaviours": [{"type": "Probe", "target": "LevelOne/Wall"}]}]})");
        writeTemplate("levels/Two", R"({"name": "LevelTwo", "tag": "Level"})");
    }
};

TEST_F(SceneData, ASceneBuildsItsObjectsComponentsFieldsAndLinks) {
    writeScene("Game", R"({
        "camera": {"position": [0, 1, -10], "size": 8, "background": "#102030"},
        "objects": [
            {"name": "Canvas", "children": [
                {"name": "Counter", "text": {"text": "0/0", "fontSize": 40, "color": "#ffffff", "align": "left",
                                             "rect": [0.1, 0.9, 0.3, 0.05]}},
                {"name": "Next", "button": {"rect": [0.3, 0.1, 0.4, 0.1],
                                            "onClick": [{"object": "Manager", "call": "Probe.Poke"}]},
                 "children": [{"name": "Caption", "text": {"text": "Next"}}]}]},
            {"name": "Manager", "tag": "GameController", "position": [1, 2], "rotation": 45, "scale": 2,
             "behaviours": [{"type": "Probe", "flag": true, "count": -3, "speed": 2.5, "text": "hi", "maybe": null,
                             "direction": [0, 0, 1.2], "tint": [1, 0, 0, 0.5], "material": "wood",
                             "target": "Canvas/Next", "label": "Canvas/Counter", "level": "levels/One",
                             "levels": ["levels/One", "levels/Two"],
                             "materials": ["#ff0000", {"color": "#00ff00", "texture": "grass"}]}]},
            {"template": "levels/One", "name": "Placed", "position": [5, 0], "active": false}]})");
    ASSERT_TRUE(engine->loadScene("Game")) << testing::PrintToString(log.texts());
    EXPECT_TRUE(log.errors().empty());

    EXPECT_EQ(world().camera().position, (tavo::platform::Vec3{0, 1, -10}));
    EXPECT_FLOAT_EQ(world().camera().orthographicSize, 8.0f);
    EXPECT_EQ(world().camera().background, tavo::platform::Color::rgba8(0x10, 0x20, 0x30));

    const SceneObject manager = world().find("Manager");
    Probe* p = world().get<Probe>(manager);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(world().tag(manager), "GameController");
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->count, -3);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->text, "hi");
    EXPECT_EQ(p->maybe, std::nullopt);
    EXPECT_EQ(p->direction, (tavo::platform::Vec3{0, 0, 1.2f}));
    EXPECT_EQ(p->tint, (tavo::platform::Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(p->material.texture, "wood");
    EXPECT_EQ(p->target, world().find("Canvas/Next"));
    ASSERT_NE(p->label.get(), nullptr);
    EXPECT_EQ(p->label.get(), world().get<tavo::platform::TextWidget>(world().find("Canvas/Counter")));
    EXPECT_EQ(p->level.name(), "levels/One");
    ASSERT_EQ(p->levels.size(), 2u);
    EXPECT_EQ(p->levels[1].name(), "levels/Two");
    ASSERT_EQ(p->materials.size(), 2u);
    EXPECT_EQ(p->materials[0].color, tavo::platform::Color::rgba8(255, 0, 0));
    EXPECT_EQ(p->materials[1].texture, "grass");
    EXPECT_NEAR(world().localEulerAngles(manager).z, 45.0f, 1e-3f);
    EXPECT_EQ(world().localTransform(manager).scale, (tavo::platform::Vec3{2, 2, 2}));

    const tavo::platform::TextWidget* counter =
        world().get<tavo::platform::TextWidget>(world().find("Canvas/Counter"));
    EXPECT_EQ(counter->text(), "0/0");
    EXPECT_FLOAT_EQ(counter->fontSize, 40.0f);
    EXPECT_EQ(counter->align, tavo::platform::TextAlign::Left);
    EXPECT_EQ(counter->rect, (tavo::platform::ViewRect{0.1f, 0.9f, 0.3f, 0.05f}));
    EXPECT_EQ(world().get<tavo::platform::Button>(world().find("Canvas/Next"))->caption,
              world().find("Canvas/Next/Caption"));

    // The instance: the template's objects with the instance's overrides; links inside it name its own
    // objects.
    const SceneObject placed = world().find("Placed");
    EXPECT_FALSE(world().activeSelf(placed));
    EXPECT_EQ(world().tag(placed), "Level");
    EXPECT_EQ(world().localTransform(placed).position, (tavo::platform::Vec3{5, 0, 0}));
    EXPECT_EQ(world().get<Probe>(world().find("Placed/Ring"))->target, world().find("Placed/Wall"));
    const tavo::platform::Collider* wall = world().get<tavo::platform::Collider>(world().find("Placed/Wall"));
    ASSERT_EQ(wall->parts.size(), 1u);
    EXPECT_EQ(wall->parts[0].shape.halfExtents, (tavo::platform::Vec3{2, 0.1f, 0.25f}));

    // A template from a field, instantiated twice: each copy links to its own wall.
    const SceneObject a = world().instantiate(p->level);
    const SceneObject b = world().instantiate(p->level, manager);
    EXPECT_EQ(world().get<Probe>(world().findChild(a, "Ring"))->target, world().findChild(a, "Wall"));
    EXPECT_EQ(world().get<Probe>(world().findChild(b, "Ring"))->target, world().findChild(b, "Wall"));
    EXPECT_EQ(world().parent(b), manager);
    EXPECT_EQ(world().findAllWithTag("Level"),
              (std::vector<SceneObject>{b, a}));  // Manager's child comes first
    EXPECT_TRUE(world().instantiate(tavo::platform::Template{}).isNull());
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Cannot instantiate an empty template"});
}

// Every key of every built-in component's data arrives in the component the object is built with.
TEST_F(SceneData, EveryComponentKeyReachesItsComponent) {
    writeScene("Parts", R"({"objects": [
        {"name": "Body", "shape": {"type": "polygons", "polygons": [[[0, 0], [0, 1], [1, 0]]], "order": 3,
                                   "segments": 0, "material": {"color": "#00ff00", "texture": "grass"}},
         "collider": {"parts": [{"type": "shape", "depth": 2},
                                {"type": "box", "size": [2, 4], "center": [1, 0, 0]},
                                {"type": "sphere", "radius": 0.25}]},
         "body": {"type": "dynamic", "mass": 2, "friction": 0, "restitution": 0.5, "linearDamping": 0.1,
                  "angularDamping": 0.2, "planar": false, "continuous": false, "velocity": [1, 2]},
         "particles": {"count": 7, "lifetime": 2, "speed": 0, "spread": 90, "size": 0.5, "startColor": "#ff0000",
                       "endColor": "#0000ff00", "gravity": -9.8, "rate": 12, "duration": 3, "playOnAwake": true},
         "sound": {"clip": "chime", "volume": 0.25, "loop": true, "playOnAwake": false}},
        {"name": "Zone", "collider": {"type": "cylinder", "radius": 1, "depth": 0.5, "trigger": true}}]})");
    ASSERT_TRUE(engine->loadScene("Parts")) << testing::PrintToString(log.texts());
    const SceneObject o = world().find("Body");

    const auto* shape = world().get<tavo::platform::Shape>(o);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind, tavo::platform::ShapeData::Kind::Polygons);
    ASSERT_EQ(shape->polygons.size(), 1u);
    EXPECT_EQ(shape->polygons[0][0], (tavo::platform::Vec2{1, 0}));  // made counter-clockwise
    EXPECT_EQ(shape->order, 3);
    EXPECT_EQ(shape->material.texture, "grass");

    const auto* collider = world().get<tavo::platform::Collider>(o);
    ASSERT_EQ(collider->parts.size(), 3u);
    EXPECT_EQ(collider->parts[0].shape.kind, tavo::platform::ColliderShape::Kind::Prism);
    EXPECT_FLOAT_EQ(collider->parts[0].shape.halfDepth, 1.0f);
    EXPECT_EQ(collider->parts[1].shape.halfExtents, (tavo::platform::Vec3{1, 2, 0.5f}));
    EXPECT_EQ(collider->parts[1].center, (tavo::platform::Vec3{1, 0, 0}));
    EXPECT_EQ(collider->parts[2].shape.kind, tavo::platform::ColliderShape::Kind::Sphere);
    EXPECT_FLOAT_EQ(collider->parts[2].shape.radius, 0.25f);
    EXPECT_FALSE(collider->trigger);
    EXPECT_TRUE(world().get<tavo::platform::Collider>(world().find("Zone"))->trigger);

    const auto* body = world().get<tavo::platform::RigidBody>(o);
    EXPECT_EQ(body->kind, tavo::platform::BodyKind::Dynamic);
    EXPECT_FLOAT_EQ(body->mass, 2.0f);
    EXPECT_FLOAT_EQ(body->friction, 0.0f);
    EXPECT_FLOAT_EQ(body->restitution, 0.5f);
    EXPECT_FLOAT_EQ(body->linearDamping, 0.1f);
    EXPECT_FLOAT_EQ(body->angularDamping, 0.2f);
    EXPECT_FALSE(body->planar);
    EXPECT_FALSE(body->continuous);
    EXPECT_EQ(body->initialVelocity, (tavo::platform::Vec3{1, 2, 0}));

    const auto* particles = world().get<tavo::platform::ParticleEmitter>(o);
    EXPECT_EQ(particles->count, 7);
    EXPECT_FLOAT_EQ(particles->lifetime, 2.0f);
    EXPECT_FLOAT_EQ(particles->speed, 0.0f);
    EXPECT_FLOAT_EQ(particles->spread, 90.0f);
    EXPECT_FLOAT_EQ(particles->size, 0.5f);
    EXPECT_EQ(particles->startColor, tavo::platform::Color::rgba8(255, 0, 0));
    EXPECT_EQ(particles->endColor, tavo::platform::Color::rgba8(0, 0, 255, 0));
    EXPECT_FLOAT_EQ(particles->gravity, -9.8f);
    EXPECT_FLOAT_EQ(particles->rate, 12.0f);
    EXPECT_FLOAT_EQ(particles->duration, 3.0f);
    EXPECT_TRUE(particles->playOnAwake);
    EXPECT_EQ(particles->plays(), 1u);  // played as it awoke

    const auto* sound = world().get<tavo::platform::SoundSource>(o);
    EXPECT_EQ(sound->clip, "chime");
    EXPECT_FLOAT_EQ(sound->volume, 0.25f);
    EXPECT_TRUE(sound->loop);
    EXPECT_EQ(sound->plays(), 0u);
}

TEST_F(SceneData, AButtonClickIsAPressAndAReleaseInsideIt) {
    writeScene("Menu", R"({"objects": [
        {"name": "Manager", "behaviours": [{"type": "Probe"}]},
        {"name": "Play", "button": {"rect": [0.25, 0.25, 0.5, 0.5],
                                    "onClick": [{"object": "Manager", "call": "Probe.Poke"}]}},
        {"name": "Cover", "active": false, "button": {"rect": [0, 0, 1, 1]}}]})");
    ASSERT_TRUE(engine->loadScene("Menu"));
    world().camera().setScreenSize(720, 1280);
    Probe* p = world().get<Probe>(world().find("Manager"));
    auto pressRelease = [&](float x1, float y1, float x2, float y2, bool sameFrame) {
        input.press(x1, y1);
        if (!sameFrame) frame();
        input.release(x2, y2);
        frame();
    };
    pressRelease(360, 640, 360, 640, false);
    EXPECT_EQ(p->pokes, 1);
    pressRelease(360, 640, 360, 640, true);  // a tap within one frame
    EXPECT_EQ(p->pokes, 2);
    pressRelease(360, 640, 10, 10, false);  // released outside
    pressRelease(10, 10, 360, 640, false);  // pressed outside
    EXPECT_EQ(p->pokes, 2);
    world().setActive(world().find("Cover"), true);  // a button drawn over it takes the press
    pressRelease(360, 640, 360, 640, false);
    EXPECT_EQ(p->pokes, 2);
    world().setActive(world().find("Cover"), false);
    // A click that throws is an error line naming the button; the next click is answered as before.
    world().get<tavo::platform::Button>(world().find("Play"))->onClick.add([] {
        throw std::runtime_error("boom");
    });
    pressRelease(360, 640, 360, 640, false);
    EXPECT_EQ(p->pokes, 3);
    EXPECT_TRUE(log.has("Button on \"Play\": click failed: boom"));
    pressRelease(360, 640, 360, 640, false);
    EXPECT_EQ(p->pokes, 4);
    world().destroy(world().find("Manager"));
    frame();
    pressRelease(360, 640, 360, 640, false);  // nothing left to call: a warning, no crash
    EXPECT_TRUE(log.has("Button click: no Probe left to call Poke on"));
}

struct BadData {
    const char* name;
    std::string scene;
    std::vector<std::pair<std::string, std::string>> templates;
    std::string error;  // "{scene}" and "{assets}" are replaced; a trailing '*' matches any rest
};

void PrintTo(const BadData& c, std::ostream* os) {
    *os << c.name;
}

std::string bomb(int level) {
    // A template with 100 instances of the one below it.
    std::string s = R"({"name": "B)" + std::to_string(level) + R"(", "children": [)";
    for (int i = 0; i < 100; ++i) {
        if (i) s += ",";
        s += level == 0 ? R"({"name": "x"})"
                        : R"({"template": "templates/B)" + std::to_string(level - 1) + R"("})";
    }
    return s + "]}";
}

std::string nested(int depth) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
}

std::vector<BadData> badData() {
    const std::string probe =
        R"({"objects": [{"name": "A"}, {"name": "M", "behaviours": [{"type": "Probe", )";
    return {
        {"parse", R"({"objects": [})", {}, "{scene}: *"},
        {"top key", R"({"objets": []})", {}, "{scene}: objets: unknown key (known: camera, objects)"},
        {"deep type",
         R"({"objects": [{"name": "C", "children": [{"name": "a"}, {"name": "b",
            "text": {"fontSize": "big"}}]}]})",
         {},
         "{scene}: objects[0].children[1].text.fontSize: expected a number"},
        {"object key",
         R"({"objects": [{"name": "A", "behaviors": []}]})",
         {},
         "{scene}: objects[0].behaviors: unknown key (known: name, tag, active, keep, *"},
        {"field",
         probe + R"("cout": 3}]}]})",
         {},
         "{scene}: objects[1].behaviours[0].cout: Probe has no field \"cout\""},
        {"fraction",
         probe + R"("count": 3.5}]}]})",
         {},
         "{scene}: objects[1].behaviours[0].count: expected a whole number"},
        {"range",
         probe + R"("count": 9999999999}]}]})",
         {},
         "{scene}: objects[1].behaviours[0].count: number out of range (-2147483648 to 2147483647)"},
        {"colour",
         probe + R"("tint": "#12345g"}]}]})",
         {},
         "{scene}: objects[1].behaviours[0].tint: expected a colour \"#rrggbb\" or \"#rrggbbaa\""},
        {"list element",
         probe + R"("levels": ["levels/Two", 7]}]}]})",
         {},
         "{scene}: objects[1].behaviours[0].levels[1]: expected a text"},
        {"no such object",
         probe + R"("target": "Nowhere"}]}]})",
         {},
         "{scene}: objects[1].behaviours[0].target: no object \"Nowhere\" in this file"},
        {"lacks widget",
         probe + R"("label": "A"}]}]})",
         {},
         "{scene}: objects[1].behaviours[0].label: \"A\" is not an object with a text widget"},
        {"ambiguous",
         R"({"objects": [{"name": "T"}, {"name": "T"},
            {"name": "M", "behaviours": [{"type": "Probe", "target": "T"}]}]})",
         {},
         "{scene}: objects[2].behaviours[0].target: \"T\" names more than one object"},
        {"missing template",
         probe + R"("level": "levels/Nope"}]}]})",
         {},
         "{scene}: objects[1].behaviours[0].level: template \"levels/Nope\": {assets}/levels/Nope.json: "
         "cannot be read*"},
        {"bad template",
         R"({"objects": [{"template": "levels/Bad"}]})",
         {{"levels/Bad",
           R"({"name": "Bad", "children": [{"name": "c", "shape": {"type": "circle", "radius": -1}}]})"}},
         "{scene}: objects[0].template: template \"levels/Bad\": {assets}/levels/Bad.json: "
         "children[0].shape.radius: must be greater than 0"},
        {"self include",
         R"({"objects": [{"template": "levels/Loop"}]})",
         {{"levels/Loop", R"({"name": "L", "children": [{"template": "levels/Loop"}]})"}},
         "{scene}: objects[0].template: template \"levels/Loop\": {assets}/levels/Loop.json: "
         "children[0].template: "
         "template \"levels/Loop\" includes itself"},
        {"template name",
         R"({"objects": [{"template": "../secrets"}]})",
         {},
         "{scene}: objects[0].template: bad template name \"../secrets\" (expected \"levels/Name\" or "
         "\"templates/Name\")"},
        {"object bomb",
         R"({"objects": [{"template": "templates/B2"}]})",
         {{"templates/B0", bomb(0)}, {"templates/B1", bomb(1)}, {"templates/B2", bomb(2)}},
         "{scene}: objects[0].template: template \"templates/B2\": {assets}/templates/B2.json: builds more "
         "than "
         "100000 objects"},
        {"not convex",
         R"({"objects": [{"name": "P", "shape": {"type": "polygons",
            "polygons": [[[0, 0], [2, 0], [1, 0.2], [2, 2], [0, 2]]]}}]})",
         {},
         "{scene}: objects[0].shape.polygons[0]: the outline is not convex"},
        {"instance extra",
         R"({"objects": [{"template": "levels/Two", "shape": {"type": "box"}}]})",
         {},
         "{scene}: objects[0].shape: a template instance takes only *"},
        {"no method",
         R"({"objects": [{"name": "M", "behaviours": [{"type": "Probe"}]},
            {"name": "B", "button": {"onClick": [{"object": "M", "call": "Probe.Nope"}]}}]})",
         {},
         "{scene}: objects[1].button.onClick[0].call: Probe has no method \"Nope\" to call"},
        {"no receiver",
         R"({"objects": [{"name": "M"},
            {"name": "B", "button": {"onClick": [{"object": "M", "call": "Probe.Poke"}]}}]})",
         {},
         "{scene}: objects[1].button.onClick[0].object: \"M\" is not an object with a Probe"},
        {"too deep", nested(70), {}, "{scene}: *"},
        // Each component's key table: its known keys, its required type, its checks.
        {"shape key",
         R"({"objects": [{"name": "S", "shape": {"type": "box", "colour": "#fff"}}]})",
         {},
         "{scene}: objects[0].shape.colour: unknown key (known: type, size, radius, inner, segments, "
         "polygons, "
         "material, order)"},
        {"body type",
         R"({"objects": [{"name": "B", "body": {"mass": 2}}]})",
         {},
         "{scene}: objects[0].body.type: expected \"static\", \"kinematic\" or \"dynamic\" (a trigger is a "
         "collider with \"trigger\": true)"},
        {"ring radii",
         R"({"objects": [{"name": "R", "shape": {"type": "ring", "radius": 0.2, "inner": 0.3}}]})",
         {},
         "{scene}: objects[0].shape.inner: the inner radius must be less than the radius"},
        {"segments",
         R"({"objects": [{"name": "R", "shape": {"type": "circle", "segments": 2}}]})",
         {},
         "{scene}: objects[0].shape.segments: at least 3 segments (0: the renderer chooses)"},
        {"text align",
         R"({"objects": [{"name": "T", "text": {"align": "middle"}}]})",
         {},
         "{scene}: objects[0].text.align: expected \"left\", \"center\" or \"right\""},
        {"particle rate",
         R"({"objects": [{"name": "P", "particles": {"rate": 20000}}]})",
         {},
         "{scene}: objects[0].particles.rate: at most 10000 per second"},
        {"sound volume",
         R"({"objects": [{"name": "S", "sound": {"clip": "chime", "volume": 1.5}}]})",
         {},
         "{scene}: objects[0].sound.volume: must be from 0 to 1"},
        {"prism points",
         R"({"objects": [{"name": "C", "collider": {"type": "prism"}}]})",
         {},
         "{scene}: objects[0].collider: a \"prism\" collider needs \"points\""},
        {"nested parts",
         R"({"objects": [{"name": "C", "collider": {"parts": [{"type": "box", "parts": []}]}}]})",
         {},
         "{scene}: objects[0].collider.parts[0].parts: \"parts\" belongs to the whole collider"},
        {"collider of no shape",
         R"({"objects": [{"name": "C", "collider": {"type": "shape"}}]})",
         {},
         "{scene}: objects[0].collider.type: \"shape\" needs a shape on the same object"},
        {"trigger with body",
         R"({"objects": [{"name": "Z", "body": {"type": "kinematic"},
            "collider": {"type": "box", "trigger": true}}]})",
         {},
         "{scene}: objects[0].collider.trigger: a trigger is a zone of its own: put it on an object without "
         "a body "
         "(a child follows its parent)"},
    };
}

class SceneDataErrors : public EngineFixture, public ::testing::WithParamInterface<BadData> {};

TEST_P(SceneDataErrors, BadDataIsRefusedWithTheFileAndThePathOfTheBadValue) {
    const BadData& c = GetParam();
    writeScene("Menu", R"({"objects": [{"name": "Title", "behaviours": [{"type": "Recorder"}]}]})");
    ASSERT_TRUE(engine->loadScene("Menu"));
    for (const auto& [name, text] : c.templates) writeTemplate(name, text);
    writeTemplate("levels/Two", R"({"name": "LevelTwo"})");
    writeScene("Bad", c.scene);
    log.clear();

    world().loadScene("Bad");
    frame();
    std::string expected = c.error;
    auto replace = [&](const std::string& from, const std::string& to) {
        for (auto at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size()))
            expected.replace(at, from.size(), to);
    };
    replace("{scene}", (assets / "scenes/Bad.json").string());
    replace("{assets}", assets.path().string());
    expected = "Scene \"Bad\" not loaded: " + expected;
    ASSERT_EQ(log.errors().size(), 1u) << testing::PrintToString(log.texts());
    const std::string got = log.errors()[0];
    if (!expected.empty() && expected.back() == '*')
        EXPECT_EQ(got.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << got;
    else
        EXPECT_EQ(got, expected);
    // The current scene is as it was.
    EXPECT_EQ(world().sceneName(), "Menu");
    EXPECT_EQ(world().objectCount(), 1u);
    EXPECT_TRUE(world().exists(world().find("Title")));
}

INSTANTIATE_TEST_SUITE_P(Files, SceneDataErrors, ::testing::ValuesIn(badData()),
                         [](const ::testing::TestParamInfo<BadData>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(SceneData, ATemplateMayNameItselfInAField) {
    writeTemplate("templates/Spawner",
                  R"({"name": "Spawner", "behaviours": [{"type": "Probe", "level": "templates/Spawner"}]})");
    const SceneObject s = world().instantiate("templates/Spawner");
    ASSERT_FALSE(s.isNull()) << testing::PrintToString(log.texts());
    const Probe* p = world().get<Probe>(s);
    ASSERT_TRUE(p->level.valid());
    const SceneObject again = world().instantiate(p->level);
    EXPECT_EQ(world().name(again), "Spawner");
}

// Every value of a good scene replaced by values of other types, one at a time: each load either succeeds
// or is refused with one error line, and nothing crashes.
TEST_F(SceneData, AnyValueOfTheWrongTypeIsRefusedCleanly) {
    const std::string good = R"({"camera": {"position": [0, 1, -10], "size": 8, "background": "#102030"},
        "objects": [
            {"name": "Canvas", "children": [
                {"name": "Counter", "text": {"text": "0/0", "fontSize": 40, "align": "left", "rect": [0.1, 0.9, 0.3, 0.05]}},
                {"name": "Next", "button": {"rect": [0.3, 0.1, 0.4, 0.1], "onClick": [{"object": "M", "call": "Probe.Poke"}]}}]},
            {"name": "M", "tag": "T", "position": [1, 2], "rotation": 45, "scale": 2,
             "shape": {"type": "polygons", "polygons": [[[0, 0], [1, 0], [0, 1]]], "material": {"color": "#ffffff"}},
             "collider": {"parts": [{"type": "prism", "points": [[0, 0], [1, 0], [0, 1]], "depth": 1}], "trigger": false},
             "body": {"type": "dynamic", "mass": 2, "velocity": [1, 0]},
             "particles": {"count": 5, "startColor": [1, 1, 1]}, "sound": {"clip": "chime", "volume": 0.5},
             "behaviours": [{"type": "Probe", "flag": true, "count": 3, "speed": 2.5, "text": "hi", "maybe": "x",
                             "target": "Canvas/Next", "label": "Canvas/Counter", "level": "levels/One",
                             "levels": ["levels/One"], "materials": ["#ff0000"]}]},
            {"template": "levels/One", "name": "Placed", "position": [5, 0]}]})";
    tavo::platform::SceneLibrary& library = engine->library();
    std::string error;
    ASSERT_NE(library.sceneFromText("Good", good, "good.json", &error), nullptr) << error;

    const std::vector<std::string> replacements = {"null", "[]",    "{}",   "\"x\"",
                                                   "-1",   "1e308", "true", "[[[]]]"};
    int refused = 0, accepted = 0;
    for (std::size_t i = 0; i < good.size(); ++i) {
        // A value starts after ':' or '[' or ','; replace the token up to the next ',' ']' or '}'.
        if (good[i] != ':' && good[i] != '[' && good[i] != ',') continue;
        std::size_t start = i + 1;
        while (start < good.size() && good[start] == ' ') ++start;
        if (start >= good.size() || good[start] == '[' || good[start] == '{') continue;
        std::size_t end = start;
        while (end < good.size() && good[end] != ',' && good[end] != ']' && good[end] != '}') ++end;
        for (const std::string& r : replacements) {
            const std::string text = good.substr(0, start) + r + good.substr(end);
            error.clear();
            auto scene = library.sceneFromText("Mutant", text, "mutant.json", &error);
            if (scene) {
                ++accepted;
                const std::size_t before = world().objectCount();
                world().buildScene(*scene);
                EXPECT_GT(world().objectCount(), before);
            } else {
                ++refused;
                EXPECT_EQ(error.rfind("mutant.json: ", 0), 0u) << error;
            }
        }
    }
    EXPECT_GT(refused, 100);
    EXPECT_GT(accepted, 5);
}

// The public JSON conformance corpus as scene and as template files: a clean refusal or a clean accept.
TEST_F(SceneData, TheJsonCorpusNeverCrashesTheReader) {
    int files = 0;
    for (const auto& path : testsupport::jsonTestSuiteFiles()) {
        const tavo::platform::OptString text = tavo::platform::readWholeFile(path);
        if (!text) continue;
        ++files;
        std::string error;
        auto scene = engine->library().sceneFromText("Corpus", *text, path.filename().string(), &error);
        EXPECT_TRUE(scene != nullptr || !error.empty()) << path;
        writeTemplate("templates/Corpus", *text);
        engine->library().clearCache();
        error.clear();
        tavo::platform::Template t = engine->library().findTemplate("templates/Corpus", &error);
        EXPECT_TRUE(t.valid() || !error.empty()) << path;
    }
    EXPECT_GT(files, 300);
}

}  // namespace
