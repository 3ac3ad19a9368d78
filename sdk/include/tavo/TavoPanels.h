#pragma once
// Registers the SDK's panels in a behaviour registry, so that scene data can attach them. A game that uses
// them calls this once at start-up, next to its own registrations and before the first scene loads:
//
//     tavo::platform::BehaviourRegistry registry;
//     game::registerBehaviours(registry);
//     tavo::registerPanelBehaviours(registry);
//
// TavoAbout: fields shareButton, privacyButton, feedbackButton, closeButton (objects with a button;
// shareButton's also carries a TavoShare), appNameText, appVersionText (objects with a text widget);
// methods onPrivacyClicked, onFeedbackClicked, onCloseClicked, show.
// TavoShare: method onClick.

#include "tavo/TavoAbout.h"
#include "tavo/TavoShare.h"
#include "tavo/platform/engine/BehaviourRegistry.h"

#pragma GCC visibility push(default)

namespace tavo {

inline void registerPanelBehaviours(tavo::platform::BehaviourRegistry& registry) {
    registry.add<TavoAbout>("TavoAbout")
        .field("shareButton", &TavoAbout::shareButton)
        .field("privacyButton", &TavoAbout::privacyButton)
        .field("feedbackButton", &TavoAbout::feedbackButton)
        .field("closeButton", &TavoAbout::closeButton)
        .field("appNameText", &TavoAbout::appNameText)
        .field("appVersionText", &TavoAbout::appVersionText)
        .method("onPrivacyClicked", &TavoAbout::onPrivacyClicked)
        .method("onFeedbackClicked", &TavoAbout::onFeedbackClicked)
        .method("onCloseClicked", &TavoAbout::onCloseClicked)
        .method("show", &TavoAbout::show);
    registry.add<TavoShare>("TavoShare").method("onClick", &TavoShare::onClick);
}

}  // namespace tavo

#pragma GCC visibility pop
