#include "tavo/TavoAbout.h"

#include <string_view>

#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/TAVOSettings.h"
#include "tavo/TAVOUtil.h"
#include "tavo/TavoShare.h"
#include "tavo/platform/Device.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/Text.h"
#include "tavo/platform/engine/World.h"

namespace tavo {

namespace {

void logError(const std::string& msg) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TavoAbout::TAG, msg);
}

// The link as it can stand in one log line: control characters written as \xNN.
std::string printable(std::string_view link) {
    return tavo::platform::text::escapeControls(link);
}

void logMissing(const char* field, const char* skipped) {
    logError(std::string(field) + " is not set, " + skipped);
}

}  // namespace

void TavoAbout::awake() {
    if (tavo::platform::TextWidget* name = appNameText.get())
        name->setText(TAVOLocalization::getString("appname"));
    else
        logMissing("appNameText", "no application name shown");
    if (tavo::platform::TextWidget* version = appVersionText.get())
        version->setText(tavo::platform::device().applicationVersion());
    else
        logMissing("appVersionText", "no version shown");

    setCaption(privacyButton, "privacyButton", "Privacy");
    setCaption(feedbackButton, "feedbackButton", "Feedback");

    if (m_connected) return;
    m_connected = true;
    connect(privacyButton, "privacyButton", &TavoAbout::onPrivacyClicked);
    connect(feedbackButton, "feedbackButton", &TavoAbout::onFeedbackClicked);
    connect(closeButton, "closeButton", &TavoAbout::onCloseClicked);
}

void TavoAbout::onDestroy() {
    for (const Connection& c : m_connections)
        if (tavo::platform::Button* button = c.button.get()) button->onClick.remove(c.id);
    m_connections.clear();
}

void TavoAbout::setCaption(const tavo::platform::Ref<tavo::platform::Button>& button, const char* field,
                           const char* textId) {
    tavo::platform::World* w = button.world();
    tavo::platform::TextWidget* caption =
        button.get() ? w->getInChildren<tavo::platform::TextWidget>(button.object(), true) : nullptr;
    if (caption)
        caption->setText(TAVOLocalization::getString(textId));
    else
        logMissing(field, button.get() ? "its button has no caption" : "no caption shown");
}

void TavoAbout::connect(const tavo::platform::Ref<tavo::platform::Button>& button, const char* field,
                        void (TavoAbout::*handler)()) {
    tavo::platform::Button* b = button.get();
    if (!b) {
        logMissing(field, "its handler is not connected");
        return;
    }
    m_connections.push_back({button, b->onClick.add([this, handler] { (this->*handler)(); })});
}

void TavoAbout::setAboutParam(tavo::platform::OptString shareSubject, tavo::platform::OptString shareBody,
                              tavo::platform::OptString privacy, tavo::platform::OptString bbs) {
    if (shareSubject) {
        tavo::platform::World* w = shareButton.world();
        TavoShare* share = w ? w->get<TavoShare>(shareButton.object()) : nullptr;
        if (share)
            share->setShareInfo(std::move(shareSubject), std::move(shareBody));
        else
            logError(shareButton.get() ? "shareButton has no TavoShare, share texts not set"
                                       : "shareButton is not set, share texts not set");
    } else if (tavo::platform::World* w = shareButton.world(); w && w->exists(shareButton.object())) {
        w->setActive(shareButton.object(), false);
    } else {
        logMissing("shareButton", "nothing to hide");
    }
    if (privacy) m_privacy = std::move(privacy);
    if (bbs) m_bbs = std::move(bbs);
}

void TavoAbout::onPrivacyClicked() {
    if (TAVOUtil::isNullorEmptyString(m_privacy)) return;
    if (!tavo::platform::isAllowedLink(*m_privacy)) {
        logError("privacy link not opened, not a web, mail or store link: " + printable(*m_privacy));
        return;
    }
    if (!tavo::platform::device().openLink(*m_privacy))
        logError("privacy link not opened: " + printable(*m_privacy));
}

void TavoAbout::onFeedbackClicked() {
    TAVOManager::mailString(feedbackAddress(), TAVOLocalization::getString("Feedback"), "");
}

void TavoAbout::onCloseClicked() {
    world().setActive(sceneObject(), false);
}

void TavoAbout::show() {
    world().setActive(sceneObject(), true);
}

std::string TavoAbout::feedbackAddress() {
    return TAVOSettings::current().feedbackAddress;
}

}  // namespace tavo
