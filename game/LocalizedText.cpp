#include "LocalizedText.h"

#include "tavo/TAVOLocalization.h"
#include "tavo/platform/engine/World.h"

namespace game {

platform::TextWidget* LocalizedText::firstText(platform::World& world, platform::SceneObject o) {
    if (platform::TextWidget* t = world.get<platform::TextWidget>(o)) return t;
    for (platform::SceneObject child : world.children(o))
        if (platform::TextWidget* t = firstText(world, child)) return t;
    return nullptr;
}

void LocalizedText::awake() {
    if (Id.empty()) return;
    if (platform::TextWidget* t = firstText(world(), sceneObject()))
        t->setText(tavo::TAVOLocalization::getString(Id));
}

}  // namespace game
