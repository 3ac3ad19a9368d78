#include "LocalizedText.h"

#include "tavo/TAVOLocalization.h"
#include "tavo/platform/engine/World.h"

namespace game {

tavo::platform::TextWidget* LocalizedText::firstText(tavo::platform::World& world,
                                                     tavo::platform::SceneObject o) {
    if (tavo::platform::TextWidget* t = world.get<tavo::platform::TextWidget>(o)) return t;
    for (tavo::platform::SceneObject child : world.children(o))
        if (tavo::platform::TextWidget* t = firstText(world, child)) return t;
    return nullptr;
}

void LocalizedText::awake() {
    if (Id.empty()) return;
    if (tavo::platform::TextWidget* t = firstText(world(), sceneObject()))
        t->setText(tavo::TAVOLocalization::getString(Id));
}

}  // namespace game
