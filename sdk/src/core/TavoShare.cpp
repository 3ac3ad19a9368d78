#include "tavo/TavoShare.h"

#include <utility>

#include "tavo/TAVOManager.h"
#include "tavo/TAVOUtil.h"
#include "tavo/platform/engine/World.h"

namespace tavo {

void TavoShare::awake() {
    if (m_clickConnection != 0) return;
    tavo::platform::Button* button = world().get<tavo::platform::Button>(sceneObject());
    if (!button) {
        TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAG,
                          "no button on \"" + world().path(sceneObject()) + "\", share not connected");
        return;
    }
    m_clickConnection = button->onClick.add([this] { onClick(); });
}

void TavoShare::onDestroy() {
    if (m_clickConnection == 0) return;
    if (tavo::platform::Button* button = world().get<tavo::platform::Button>(sceneObject()))
        button->onClick.remove(m_clickConnection);
    m_clickConnection = 0;
}

void TavoShare::onClick() {
    TAVOManager::shareString(m_shareSubject.value_or(""), m_shareBody.value_or(""));
}

void TavoShare::setShareInfo(tavo::platform::OptString subject, tavo::platform::OptString body) {
    m_shareSubject = std::move(subject);
    m_shareBody = std::move(body);
}

}  // namespace tavo
