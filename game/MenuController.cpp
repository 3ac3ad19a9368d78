#include "MenuController.h"

#include <algorithm>
#include <cstdint>

#include "GameManager.h"
#include "GameSettings.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/World.h"

namespace game {

using tavo::TAVOLocalization;

void MenuController::awake() {
    world().keepAcrossLoads(sceneObject());
    const GameSettings settings = GameSettings::load();
    MoreURL = settings.moreUrl;
    RateURL = settings.rateUrl;
}

void MenuController::start() {
    // The level the game scene will play: a negative stored level is played as level 0, progress the store
    // refused goes on from memory, and a level whose template does not load is skipped (GameManager).
    const std::int64_t level =
        GameManager::firstLoadable(world().library(), GameLevels, GameManager::storedLevel(false));
    if (tavo::platform::TextWidget* t = LevelText.get())
        t->setText(TAVOLocalization::getString("level") + " " + std::to_string(level + 1));
    if (tavo::platform::TextWidget* t = m_title.get()) t->setText(TAVOLocalization::getString("appname"));
    if (tavo::platform::TextWidget* t = m_play.get()) t->setText(TAVOLocalization::getString("play"));
}

void MenuController::update() {
    if (world().input().keyHeld(tavo::platform::Key::Escape)) tavo::platform::device().quit();
}

void MenuController::startLevel() {
    run(LoadLevel());
}

tavo::platform::FrameSequence MenuController::LoadLevel() {
    co_await tavo::platform::waitSeconds(LOAD_DELAY_SECONDS);
    world().loadScene(GameManager::GAME_SCENE);
}

void MenuController::MoreGames() {
    tavo::platform::device().openLink(MoreURL);
}

}  // namespace game
