#include "MenuController.h"

#include <algorithm>
#include <cstdint>

#include "GameManager.h"
#include "GameSettings.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/engine/World.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace game {

using tavo::TAVOLocalization;

void MenuController::awake() {
    world().keepAcrossLoads(sceneObject());
    const GameSettings settings = GameSettings::load();
    MoreURL = settings.moreUrl;
    RateURL = settings.rateUrl;
}

void MenuController::start() {
    // A negative stored level is played as level 0 (GameManager), so it shows as 1 here too.
    const std::int64_t level = std::max(0, platform::prefs().getInt(GameManager::LEVEL_KEY, 0));
    if (platform::TextWidget* t = LevelText.get())
        t->setText(TAVOLocalization::getString("level") + " " + std::to_string(level + 1));
    if (platform::TextWidget* t = m_title.get()) t->setText(TAVOLocalization::getString("appname"));
    if (platform::TextWidget* t = m_play.get()) t->setText(TAVOLocalization::getString("play"));
}

void MenuController::update() {
    if (world().input().keyHeld(platform::Key::Escape)) platform::device().quit();
}

void MenuController::startLevel() {
    run(LoadLevel());
}

platform::FrameSequence MenuController::LoadLevel() {
    co_await platform::waitSeconds(LOAD_DELAY_SECONDS);
    world().loadScene(GameManager::GAME_SCENE);
}

void MenuController::MoreGames() {
    platform::device().openLink(MoreURL);
}

}  // namespace game
