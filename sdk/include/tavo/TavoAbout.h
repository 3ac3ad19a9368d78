#pragma once
// `TavoAbout`: the SDK's about panel. It shows the application's name and version and has four buttons:
// share (the button carries its own TavoShare), privacy policy, feedback mail and close. A ready-made panel
// is the template "templates/AboutPanel" (assets/templates/AboutPanel.json), hidden until the game shows it.
//
// When created (awake; for a panel built hidden: when it is first shown):
//   1. `appNameText` shows getString("appname");
//   2. `appVersionText` shows the installed application's version (Device::applicationVersion);
//   3. the first text widget on `privacyButton` or below it shows getString("Privacy"), the first on
//      `feedbackButton` or below it getString("Feedback") (hidden widgets count too);
//   4. onPrivacyClicked, onFeedbackClicked and onCloseClicked are connected to the click events of
//      `privacyButton`, `feedbackButton` and `closeButton`. The share button connects its own TavoShare.
// A field the scene left empty (or whose object is gone) skips its step with an error line; the other
// steps still run. The connections are made once and stay while the panel is hidden and shown again; they
// are taken off the buttons when the panel leaves the scene, so a button that outlives the panel never
// calls into it.
//
// setAboutParam(shareSubject, shareBody, privacy, bbs), from the game (before or after the panel is shown):
//   - a share subject (not none) goes with the body, none included, to the share button's TavoShare; none
//     hides the share button's object. A later call with a subject does not show it again: showing it is
//     the scene's business;
//   - a privacy link or bbs link replaces the earlier one; none keeps it.
//
// Buttons:
//   - privacy opens the privacy link through Device::openLink. While there is no link (none or empty) it
//     does nothing. A link of a kind the device does not open (anything but https, http, mailto and market
//     links) is not handed on: an error line instead;
//   - feedback starts a mail (TAVOManager::mailString) to the SDK's feedback address (the setting
//     "feedback_address", see feedbackAddress), with the subject getString("Feedback") in the device's
//     language and an empty body;
//   - close hides the panel's own object and nothing else; `show` shows it again (for a button in data:
//     "TavoAbout.show").
// Do not bind the handlers in data to the panel's own four buttons as well: they are connected at creation
// and would run twice. The registered methods are there for other buttons (the template's backdrop closes
// the panel through "TavoAbout.onCloseClicked").
//
// Nothing is stored; the texts live as long as the panel. Main thread only.

#include <string>
#include <utility>
#include <vector>

#include "tavo/platform/OptString.h"
#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Ref.h"

#pragma GCC visibility push(default)

namespace tavo {

class TavoAbout : public tavo::platform::Behaviour {
  public:
    static constexpr const char* TAG = "TavoAbout adver";

    // Set by scene data.
    tavo::platform::Ref<tavo::platform::Button> shareButton;
    tavo::platform::Ref<tavo::platform::Button> privacyButton;
    tavo::platform::Ref<tavo::platform::Button> feedbackButton;
    tavo::platform::Ref<tavo::platform::Button> closeButton;
    tavo::platform::Ref<tavo::platform::TextWidget> appNameText;
    tavo::platform::Ref<tavo::platform::TextWidget> appVersionText;

    // Kept for games that read them; the panel itself never uses them.
    tavo::platform::OptString m_shareSubject;
    tavo::platform::OptString m_shareBody;
    tavo::platform::OptString m_appName;

    void awake() override;
    void onDestroy() override;

    void setAboutParam(tavo::platform::OptString shareSubject, tavo::platform::OptString shareBody,
                       tavo::platform::OptString privacy, tavo::platform::OptString bbs);

    void onPrivacyClicked();
    void onFeedbackClicked();
    void onCloseClicked();
    // Shows the panel's own object (the share button stays as setAboutParam left it).
    void show();

    const tavo::platform::OptString& privacy() const { return m_privacy; }
    const tavo::platform::OptString& bbs() const { return m_bbs; }

    // The address of the feedback mail: the SDK setting "feedback_address" (TAVOSettings), read at each
    // press.
    static std::string feedbackAddress();

  private:
    struct Connection {
        tavo::platform::Ref<tavo::platform::Button> button;
        int id = 0;
    };
    void connect(const tavo::platform::Ref<tavo::platform::Button>& button, const char* field,
                 void (TavoAbout::*handler)());
    void setCaption(const tavo::platform::Ref<tavo::platform::Button>& button, const char* field,
                    const char* textId);

    tavo::platform::OptString m_privacy;  // none until setAboutParam supplies one
    tavo::platform::OptString m_bbs;      // stored, not read
    std::vector<Connection> m_connections;
    bool m_connected = false;
};

}  // namespace tavo

#pragma GCC visibility pop
