#pragma once
// `Share`: the share-and-rate behaviour. `RateUs` opens the store page to rate the game; the two share
// handlers do nothing. `ShareAndroidText` (started by no handler) waits for the end of the frame and hands
// `subject` and `Link` to the native component's text sharing (TAVOManager::shareString), which offers the
// system's "Share Via" chooser.
//
// `Link` and the rating link are settings (GameSettings: "share_link", "rate_url"), read when the behaviour
// is created. The rating link defaults to the game's own store page: a fixed placeholder link would send
// every player to a page that does not exist. Main thread only.

#include <string>

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/FrameSequence.h"

namespace game {

class Share : public tavo::platform::Behaviour {
  public:
    static constexpr const char* DEFAULT_SUBJECT = "Install this amazing Game";
    static constexpr const char* CHOOSER_TITLE = "Share Via";

    std::string subject = DEFAULT_SUBJECT;
    std::string Link;

    void awake() override;

    void RateUs();
    void OnAndroidTextSharingClick() {}
    void OniOSTextSharingClick() {}

    tavo::platform::FrameSequence ShareAndroidText();

  private:
    std::string m_rateLink;
};

}  // namespace game
