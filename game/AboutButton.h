#pragma once
// The menu's About button: opens the SDK's about panel, and hands the panel the share texts and the privacy
// link when the menu starts. The share subject and the words of the share body come from the text table
// ("sharesubject", "sharebody", in the player's language), the body ending with the game's store link
// (settings.json "share_link"); when the table has no such text, the packaged settings' "share_subject" /
// "share_body" are used as they are. The panel's Share and Close captions are set from the table too
// ("share", "close"; the panel itself sets its privacy and feedback captions). The panel itself
// (`tavo::TavoAbout`) fills its name and version texts and connects its own buttons. Main thread only.

#include "tavo/TavoAbout.h"
#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Ref.h"

namespace game {

class AboutButton : public tavo::platform::Behaviour {
  public:
    tavo::platform::Ref<tavo::TavoAbout> Panel;  // scene: the about panel's root

    void start() override;
    void Open();
};

}  // namespace game
