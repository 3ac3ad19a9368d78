#include "Hints.h"

#include <cmath>

#include "Adcontrol.h"
#include "GameManager.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/platform/engine/World.h"

namespace game {

using tavo::TAVOManager;

void HintButton::awake() {
    hideArrow();
    setCaption("hint");
}

void HintButton::setCaption(const std::string& id) {
    if (tavo::platform::TextWidget* t = Caption.get()) t->setText(tavo::TAVOLocalization::getString(id));
}

void HintButton::hideArrow() {
    m_until = -1.0;
    if (!Arrow.isNull()) world().setActive(Arrow, false);
}

void HintButton::ShowHint() {
    // A won level (or one that never started) has nothing to hint at: no video is played for nothing.
    const GameManager* manager = GameManager::instance;
    if (showing() || (manager && (manager->GameWin || !manager->playable()))) return;
    const std::string placement = Adcontrol::REWARDVIDEO_PLACEMENT;
    if (!TAVOManager::isLoadAdvertment(placement)) {
        setCaption("nohint");
        m_noAdUntil = world().time().time + NoAdSeconds;
        return;
    }
    TAVOManager::showAdvertment(placement, sceneObject(), this);
}

void HintButton::onAdRewarded(int32_t, const std::string& position) {
    if (position != Adcontrol::REWARDVIDEO_PLACEMENT || !attached()) return;
    m_memory = SolverMemory{};
    m_until = world().time().time + ShowSeconds;
}

void HintButton::onAdFinished(int32_t, const std::string& position) {
    if (position != Adcontrol::REWARDVIDEO_PLACEMENT || !attached()) return;
    TAVOManager::loadAdvertmentIfNot(position, sceneObject(), nullptr);
}

void HintButton::update() {
    const double now = world().time().time;
    if (m_noAdUntil > 0.0 && now >= m_noAdUntil) {
        m_noAdUntil = -1.0;
        setCaption("hint");
    }
    if (!showing()) return;
    LevelState state;
    bool changed = false;
    if (now >= m_until || !m_reader.read(world(), state, &changed) ||
        (GameManager::instance && GameManager::instance->GameWin)) {
        hideArrow();
        return;
    }
    if (changed) m_memory = SolverMemory{};
    const SolverStep step = solveLevel(state, m_memory);
    m_memory = step.memory;
    if (!step.move.hold || Arrow.isNull()) {  // every ring is out of the body: nothing to show
        if (!Arrow.isNull()) world().setActive(Arrow, false);
        return;
    }
    m_direction = step.move.direction;
    // Screen y runs down, world y up.
    const float angle = std::atan2(-m_direction.y, m_direction.x) * tavo::platform::kRadToDeg;
    world().setActive(Arrow, true);
    world().setWorldPosition(Arrow, tavo::platform::Vec3{state.bodyCenter.x, state.bodyCenter.y, 0.0f});
    world().setLocalEulerAngles(Arrow, tavo::platform::Vec3{0.0f, 0.0f, angle});
}

void DragTutorial::start() {
    const GameManager* manager = GameManager::instance;
    m_shown = manager != nullptr && manager->CurrentLevel == Level;
    m_began = world().time().time;
    if (!m_shown) {
        hide();
        return;
    }
    if (!Hand.isNull()) world().setActive(Hand, true);
    if (tavo::platform::TextWidget* t = Label.get()) {
        t->setText(tavo::TAVOLocalization::getString("draghint"));
        world().setActive(Label.object(), true);
    }
}

void DragTutorial::hide() {
    m_shown = false;
    if (!Hand.isNull()) world().setActive(Hand, false);
    if (Label.get()) world().setActive(Label.object(), false);
}

void DragTutorial::update() {
    if (!m_shown) return;
    const tavo::platform::InputState& in = world().input();
    // The first drag: the pointer held and moved since the press.
    if (in.pointerPressedThisFrame) {
        m_down = true;
        m_x = in.pointerX;
        m_y = in.pointerY;
    } else if (m_down && in.pointerHeld && std::hypot(in.pointerX - m_x, in.pointerY - m_y) > 4.0f) {
        hide();
        return;
    }
    if (!in.pointerHeld) m_down = false;
    if (Hand.isNull() || Seconds <= 0.0f) return;
    // The hand sweeps From -> To, then starts over after a short rest.
    const double t = std::fmod(world().time().time - m_began, Seconds * 1.4);
    const float f = static_cast<float>(std::min(1.0, t / Seconds));
    const float e = f * f * (3.0f - 2.0f * f);
    world().setWorldPosition(Hand, From + (To - From) * e);
}

}  // namespace game
