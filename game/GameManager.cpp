#include "GameManager.h"

#include <limits>

#include "GameLog.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/World.h"
#include "tavo/platform/store/PreferenceStore.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"

namespace game {

using platform::LogSeverity;
using platform::SceneObject;
using tavo::TAVOLocalization;
using tavo::TAVOManager;

GameManager* GameManager::instance = nullptr;

namespace {

void setText(const platform::Ref<platform::TextWidget>& widget, const std::string& text) {
    if (platform::TextWidget* t = widget.get()) t->setText(text);
}

void play(const platform::Ref<platform::ParticleEmitter>& effect) {
    if (platform::ParticleEmitter* p = effect.get()) p->play();
}

bool isLive(const GameManager* manager) {
    return manager && manager->attached() && manager->world().alive(manager->sceneObject());
}

}  // namespace

std::size_t GameManager::templateIndex(int level, std::size_t templateCount) {
    if (templateCount == 0 || level < 0) return 0;
    return static_cast<std::size_t>(level) % templateCount;
}

GameManager::~GameManager() {
    unregister();
}

void GameManager::unregister() {
    if (instance == this) instance = nullptr;
}

void GameManager::onDestroy() {
    unregister();
}

void GameManager::awake() {
    if (!isLive(instance)) {
        instance = this;
    } else if (instance != this) {
        world().destroy(sceneObject());
    }
}

void GameManager::start() {
    // 1. The level to play.
    CurrentLevel = platform::prefs().getInt(LEVEL_KEY, 0);
    if (CurrentLevel < 0) {
        gameLog(LogSeverity::Warning, "GameManager: stored level " + std::to_string(CurrentLevel) +
                                          " is negative; playing level 0");
        CurrentLevel = 0;
    }
    // 2. Its body, from the template the level maps to.
    if (GameLevels.empty()) {
        gameLog(LogSeverity::Error, "GameManager: no level templates; no level body is built");
    } else {
        world().instantiate(GameLevels[templateIndex(CurrentLevel, GameLevels.size())]);
    }
    // 3. - 4.
    world().setActive(GameComplete, false);
    GameWin = false;
    RingLeft = 0;
    // 5. The scene's ring icon is one of the tagged objects: the total is the level's own rings.
    TotalRing = static_cast<int>(world().findAllWithTag(RING_TAG).size()) - 1;
    // 6. - 9.
    Level = world().findWithTag(LEVEL_TAG);
    refreshCounter();
    setText(LevelIndicator,
            TAVOLocalization::getString("level") + " " + std::to_string(std::int64_t{CurrentLevel} + 1));
    setText(m_wintitle, TAVOLocalization::getString("wintitle"));
    setText(m_home, TAVOLocalization::getString("home"));
    setText(m_continue, TAVOLocalization::getString("continue"));
    // 10.
    TAVOManager::levelStart(sceneObject(), std::to_string(CurrentLevel), CurrentLevel, std::string("0"));
}

void GameManager::update() {
    if (RingLeft >= TotalRing && !GameWin) {
        GameWin = true;
        run(LevelCompleted());
    }
}

platform::FrameSequence GameManager::LevelCompleted() {
    play(WinExplosion1);
    // Stored before the pause: a run that ends during it still goes on with the next level.
    const int next = CurrentLevel < std::numeric_limits<int>::max() ? CurrentLevel + 1 : CurrentLevel;
    platform::prefs().setInt(LEVEL_KEY, next);
    co_await platform::waitSeconds(WIN_PAUSE_SECONDS);
    world().setActive(Level, false);
    play(WinExplosion2);
    world().setActive(GameComplete, true);
    TAVOManager::levelSuccess(sceneObject(), std::to_string(CurrentLevel), CurrentLevel, std::nullopt,
                              std::string("0"), true);
}

void GameManager::UpdateScore() {
    ++RingLeft;
    refreshCounter();
}

void GameManager::refreshCounter() {
    setText(RingCounter, std::to_string(RingLeft) + "/" + std::to_string(TotalRing));
}

void GameManager::ReloadLevel() {
    world().loadScene(GAME_SCENE);
}

void GameManager::LoadMenu() {
    world().loadScene(MENU_SCENE);
}

void Collector::onTriggerEnter(SceneObject other) {
    platform::World& w = world();
    // A ring already collected (leaving at the end of the frame) is not counted twice.
    if (!w.alive(other) || w.tag(other) != GameManager::RING_TAG) return;
    if (platform::SoundSource* s = audioSource.get()) s->play();
    w.destroy(other);
    if (isLive(GameManager::instance)) GameManager::instance->UpdateScore();
}

void ChangeMaterial::start() {
    platform::Shape* shape = world().get<platform::Shape>(sceneObject());
    if (materials.empty() || !shape) {
        gameLog(LogSeverity::Warning, "ChangeMaterial on \"" + world().path(sceneObject()) +
                                          "\": " + (materials.empty() ? "no materials" : "no shape") +
                                          "; the material is left as it is");
        return;
    }
    const int i = world().random().below(static_cast<int>(materials.size()));
    shape->material = materials[static_cast<std::size_t>(i)];
}

}  // namespace game
