#include "support/GameFixture.h"

#include "GameBehaviours.h"
#include "GameManager.h"
#include "tavo/physics/BulletPhysics.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace testsupport {

GameFixture::GameFixture() {
    usePackagedAssets();
    writePackaged("adcfg.json", AD_CONFIG);
    game::registerBehaviours(registry);
    game::GameManager::forgetUnsavedProgress();
    game::GameManager::setStoreFlush({});
}

GameFixture::~GameFixture() {
    game::GameManager::setStoreFlush({});
    tavo::platform::Services s = tavo::platform::services();
    s.objects = nullptr;
    s.scheduler = nullptr;
    tavo::platform::install(s);
    engine.reset();
}

void GameFixture::useBullet() {
    bullet = std::make_unique<tavo::platform::physics::BulletPhysics>();
}

void GameFixture::startEngine(const std::string& scene) {
    tavo::platform::EngineConfig config;
    config.assetsDir = assets.path();
    engine = std::make_unique<tavo::platform::Engine>(
        config, registry, &log, &clock,
        bullet ? bullet.get() : static_cast<tavo::platform::PhysicsBackend*>(&stub));
    engine->setInputSource(&input);
    engine->addFrameHook("ads", [this] { ads.deliverPending(); });
    tavo::platform::Services s = tavo::platform::services();
    s.objects = &engine->world();
    s.scheduler = &engine->scheduler();
    tavo::platform::install(s);
    if (!scene.empty()) {
        EXPECT_TRUE(engine->loadScene(scene)) << "scene " << scene << " did not load";
    }
}

void GameFixture::frame(double dt) {
    clock.advanceSeconds(dt);
    engine->frame();
}

void GameFixture::runFor(double seconds, double dt) {
    const double end = world().time().time + seconds - 1e-9;
    while (world().time().time < end) frame(dt);
}

tavo::platform::SceneObject GameFixture::object(const std::string& path) {
    const tavo::platform::SceneObject o = world().find(path);
    EXPECT_FALSE(o.isNull()) << "no object at " << path;
    return o;
}

std::string GameFixture::text(const std::string& path) {
    const tavo::platform::TextWidget* t = world().get<tavo::platform::TextWidget>(object(path));
    return t ? t->text() : std::string("<no text widget at " + path + ">");
}

void GameFixture::click(const std::string& path) {
    const tavo::platform::Button* b = world().get<tavo::platform::Button>(object(path));
    ASSERT_NE(b, nullptr) << "no button at " << path;
    const tavo::platform::Vec3 c = world().camera().viewportToScreen(
        tavo::platform::Vec3{b->rect.x + b->rect.w * 0.5f, b->rect.y + b->rect.h * 0.5f, 0});
    input.press(c.x, c.y);
    frame();
    input.release(c.x, c.y);
    frame();
}

void GameFixture::enterCollector(tavo::platform::SceneObject other) {
    stub.queueTriggerEnter(object("Collector"), other);
}

std::vector<tavo::platform::SceneObject> GameFixture::levelRings() {
    std::vector<tavo::platform::SceneObject> out;
    for (tavo::platform::SceneObject o : world().findAllWithTag("Ring"))
        if (world().get<tavo::platform::RigidBody>(o)) out.push_back(o);
    return out;
}

int GameFixture::storedLevel() {
    return prefs.getInt("Level", -100);
}

}  // namespace testsupport
