#include "AboutButton.h"

#include <optional>
#include <string>

#include "GameSettings.h"
#include "LocalizedText.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOSettings.h"
#include "tavo/platform/engine/World.h"

namespace game {

namespace {

// The table's text for `id`, or nothing when the table lacks it (getString then answers the id).
std::optional<std::string> tableText(const char* id) {
    std::string text = tavo::TAVOLocalization::getString(id);
    if (text == id) return std::nullopt;
    return text;
}

void localize(tavo::platform::World& world, tavo::platform::SceneObject o, const char* id) {
    if (tavo::platform::TextWidget* t = LocalizedText::firstText(world, o))
        t->setText(tavo::TAVOLocalization::getString(id));
}

}  // namespace

void AboutButton::start() {
    if (tavo::TavoAbout* about = Panel.get()) {
        // The panel's own captions that the SDK leaves as its data wrote them.
        localize(world(), about->shareButton.object(), "share");
        localize(world(), about->closeButton.object(), "close");
        const auto& s = tavo::TAVOSettings::current();
        const std::string subject = tableText("sharesubject").value_or(s.shareSubject);
        const std::optional<std::string> words = tableText("sharebody");
        const std::string body = words ? *words + " " + GameSettings::load().shareLink : s.shareBody;
        about->setAboutParam(subject, body, s.privacyLink, std::nullopt);
    }
}

void AboutButton::Open() {
    Panel->show();
}

}  // namespace game
