#pragma once
// The sound switch of the menu. `SoundSwitch` (its button calls Toggle): the game's sound (effects and
// music) is on unless the player turned it off; the choice is kept in the preference store as "Muted"
// (1 off, 0 or absent on), so it holds over restarts. `Caption` reads "soundon" or "soundoff".
// The player's sound layer asks muted() every frame. Main thread only.

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Ref.h"

namespace game {

class SoundSwitch : public tavo::platform::Behaviour {
  public:
    static constexpr const char* MUTED_KEY = "Muted";

    tavo::platform::Ref<tavo::platform::TextWidget> Caption;

    void start() override;
    void Toggle();

    static bool muted();
    // False when the store refused the choice (it then holds for this run only).
    static bool setMuted(bool muted);

  private:
    void refresh();
};

}  // namespace game
