#include "Share.h"

#include "GameSettings.h"
#include "tavo/TAVOManager.h"
#include "tavo/platform/Services.h"

namespace game {

void Share::awake() {
    const GameSettings settings = GameSettings::load();
    Link = settings.shareLink;
    m_rateLink = settings.rateUrl;
}

void Share::RateUs() {
    tavo::platform::device().openLink(m_rateLink);
}

tavo::platform::FrameSequence Share::ShareAndroidText() {
    co_await tavo::platform::endOfFrame();
    tavo::TAVOManager::shareString(subject, Link);
}

}  // namespace game
