#pragma once
// The menu's About button: opens the SDK's about panel, and hands the panel the share texts and the privacy
// link from the packaged settings when the menu starts. The panel itself (`tavo::TavoAbout`) fills its name
// and version texts and connects its own buttons. Main thread only.

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Ref.h"
#include "tavo/TavoAbout.h"

namespace game {

class AboutButton : public platform::Behaviour {
  public:
    platform::Ref<tavo::TavoAbout> Panel;  // scene: the about panel's root

    void start() override;
    void Open();
};

}  // namespace game
