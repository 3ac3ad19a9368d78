#pragma once
// `LocalizedText`: gives a caption its text from the text table. When its object wakes (the first time it
// is active), the first text widget on the object or below it is set to getString(Id) (TAVOLocalization:
// the player's language, English when the id has no text in it, the id itself when the table lacks it).
// The scenes put one on every button and label whose words are fixed, so that no caption stays in the
// language its data file was written in. Main thread only.

#include <string>

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Components.h"

namespace game {

class LocalizedText : public tavo::platform::Behaviour {
  public:
    std::string Id;

    void awake() override;

    // The first text widget on `o` or below it (depth first); null when there is none.
    static tavo::platform::TextWidget* firstText(tavo::platform::World& world, tavo::platform::SceneObject o);
};

}  // namespace game
