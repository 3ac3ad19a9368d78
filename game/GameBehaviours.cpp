#include "GameBehaviours.h"

#include "AboutButton.h"
#include "Adcontrol.h"
#include "DragRotation.h"
#include "Feedback.h"
#include "GameManager.h"
#include "Hints.h"
#include "LevelMap.h"
#include "LocalizedText.h"
#include "MenuController.h"
#include "Share.h"
#include "Sound.h"
#include "tavo/TavoPanels.h"
#include "tavo/platform/engine/BehaviourRegistry.h"

namespace game {

namespace {

template <class T>
void addDrag(tavo::platform::BehaviourRegistry& registry, const char* name) {
    registry.add<T>(name)
        .template field<float>("speed", &T::speed)
        .template field<tavo::platform::Vec3>("m_EulerAngleVelocity", &T::m_EulerAngleVelocity);
}

}  // namespace

void registerBehaviours(tavo::platform::BehaviourRegistry& registry) {
    registry.add<GameManager>("GameManager")
        .field("RingCounter", &GameManager::RingCounter)
        .field("WinExplosion1", &GameManager::WinExplosion1)
        .field("WinExplosion2", &GameManager::WinExplosion2)
        .field("GameComplete", &GameManager::GameComplete)
        .field("GameLevels", &GameManager::GameLevels)
        .field("LevelIndicator", &GameManager::LevelIndicator)
        .field("m_wintitle", &GameManager::m_wintitle)
        .field("m_home", &GameManager::m_home)
        .field("m_continue", &GameManager::m_continue)
        .field("Notice", &GameManager::Notice)
        .field("WinSound", &GameManager::WinSound)
        .field("AllCleared", &GameManager::AllCleared)
        .field("LevelButtons", &GameManager::LevelButtons)
        .field("RingCollector", &GameManager::RingCollector)
        .field("ParSeconds", &GameManager::ParSeconds)
        .field("WinLevel", &GameManager::WinLevel)
        .field("WinStars", &GameManager::WinStars)
        .field("WinTime", &GameManager::WinTime)
        .method("UpdateScore", &GameManager::UpdateScore)
        .method("ReloadLevel", &GameManager::ReloadLevel)
        .method("LoadMenu", &GameManager::LoadMenu)
        .method("RestartLevel", &GameManager::RestartLevel)
        .method("CloseAllCleared", &GameManager::CloseAllCleared);
    registry.add<LocalizedText>("LocalizedText").field("Id", &LocalizedText::Id);
    registry.add<Collector>("Collector")
        .field("audioSource", &Collector::audioSource)
        .field("Pulses", &Collector::Pulses)
        .field("PitchStep", &Collector::PitchStep)
        .field("TrayOrigin", &Collector::TrayOrigin)
        .field("TrayColumns", &Collector::TrayColumns)
        .field("TraySpacing", &Collector::TraySpacing)
        .field("TrayScale", &Collector::TrayScale)
        .method("Reset", &Collector::Reset);
    registry.add<Pulse>("Pulse")
        .field("Amount", &Pulse::Amount)
        .field("Seconds", &Pulse::Seconds)
        .method("Beat", &Pulse::Beat);
    registry.add<CollectedRing>("CollectedRing")
        .field("From", &CollectedRing::From)
        .field("Target", &CollectedRing::Target)
        .field("Seconds", &CollectedRing::Seconds);
    registry.add<HintButton>("HintButton")
        .field("Arrow", &HintButton::Arrow)
        .field("Caption", &HintButton::Caption)
        .field("Label", &HintButton::Label)
        .field("Radius", &HintButton::Radius)
        .field("Width", &HintButton::Width)
        .field("ShowSeconds", &HintButton::ShowSeconds)
        .field("NoAdSeconds", &HintButton::NoAdSeconds)
        .method("ShowHint", &HintButton::ShowHint);
    registry.add<StuckOffer>("StuckOffer")
        .field("Panel", &StuckOffer::Panel)
        .field("Hint", &StuckOffer::Hint)
        .field("Seconds", &StuckOffer::Seconds)
        .method("TakeHint", &StuckOffer::TakeHint)
        .method("TakeRestart", &StuckOffer::TakeRestart)
        .method("Dismiss", &StuckOffer::Dismiss);
    registry.add<WallKnock>("WallKnock")
        .field("Sound", &WallKnock::Sound)
        .field("Gravity", &WallKnock::Gravity)
        .field("MinSpeed", &WallKnock::MinSpeed)
        .field("FullSpeed", &WallKnock::FullSpeed)
        .field("MinVolume", &WallKnock::MinVolume)
        .field("Gap", &WallKnock::Gap);
    registry.add<SoundSwitch>("SoundSwitch")
        .field("Caption", &SoundSwitch::Caption)
        .method("Toggle", &SoundSwitch::Toggle);
    registry.add<LevelMap>("LevelMap")
        .field("Area", &LevelMap::Area)
        .field("Heading", &LevelMap::Heading)
        .field("Columns", &LevelMap::Columns)
        .field("PerChapter", &LevelMap::PerChapter)
        .field("Menu", &LevelMap::Menu);
    registry.add<DragTutorial>("DragTutorial")
        .field("Level", &DragTutorial::Level)
        .field("Hand", &DragTutorial::Hand)
        .field("Label", &DragTutorial::Label)
        .field("From", &DragTutorial::From)
        .field("To", &DragTutorial::To)
        .field("Seconds", &DragTutorial::Seconds);
    registry.add<ChangeMaterial>("ChangeMaterial").field("materials", &ChangeMaterial::materials);
    addDrag<Rotating>(registry, "Rotating");
    addDrag<Example>(registry, "Example");
    registry.add<MenuRotate>("MenuRotate").field("RotateAmount", &MenuRotate::RotateAmount);
    registry.add<AboutButton>("AboutButton")
        .field("Panel", &AboutButton::Panel)
        .method("Open", &AboutButton::Open);
    tavo::registerPanelBehaviours(registry);
    registry.add<MenuController>("MenuController")
        .field("LevelText", &MenuController::LevelText)
        .field("m_title", &MenuController::m_title)
        .field("m_play", &MenuController::m_play)
        .field("GameLevels", &MenuController::GameLevels)
        .method("startLevel", &MenuController::startLevel)
        .method("MoreGames", &MenuController::MoreGames)
        .method("RateUS", &MenuController::RateUS);
    registry.add<Adcontrol>("Adcontrol")
        .method("RequestInterstitial", &Adcontrol::RequestInterstitial)
        .method("RequestBanner", &Adcontrol::RequestBanner)
        .method("RequestRewardBasedVideo", &Adcontrol::RequestRewardBasedVideo)
        .method("ShowBanner", &Adcontrol::ShowBanner)
        .method("HideBanner", &Adcontrol::HideBanner)
        .method("ShowInterstitial", &Adcontrol::ShowInterstitial)
        .method("ShowRewardBasedVideo", &Adcontrol::ShowRewardBasedVideo);
    registry.add<Share>("Share")
        .field("subject", &Share::subject)
        .method("RateUs", &Share::RateUs)
        .method("OnAndroidTextSharingClick", &Share::OnAndroidTextSharingClick)
        .method("OniOSTextSharingClick", &Share::OniOSTextSharingClick);
}

}  // namespace game
