#include "AboutButton.h"

#include "tavo/TAVOSettings.h"

namespace game {

void AboutButton::start() {
    if (tavo::TavoAbout* about = Panel.get()) {
        const auto& s = tavo::TAVOSettings::current();
        about->setAboutParam(s.shareSubject, s.shareBody, s.privacyLink, std::nullopt);
    }
}

void AboutButton::Open() {
    Panel->show();
}

}  // namespace game
