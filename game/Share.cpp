#include "game/Share.h"

#include "game/GameSettings.h"
#include "platform/Services.h"
#include "sdk/core/TAVOManager.h"

namespace game {

void Share::awake() {
    const GameSettings settings = GameSettings::load();
    Link = settings.shareLink;
    m_rateLink = settings.rateUrl;
}

void Share::RateUs() {
    platform::device().openLink(m_rateLink);
}

platform::FrameSequence Share::ShareAndroidText() {
    co_await platform::endOfFrame();
    tavo::TAVOManager::shareString(subject, Link);
}

}  // namespace game
