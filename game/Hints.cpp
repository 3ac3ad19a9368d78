#include "Hints.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
    if (Label.get()) world().setActive(Label.object(), false);
}

std::vector<std::vector<tavo::platform::Vec2>> HintButton::curvedArrow(float radius, float width,
                                                                       float sweep) {
    std::vector<std::vector<tavo::platform::Vec2>> out;
    const float total = std::abs(sweep) * tavo::platform::kDegToRad;
    if (!(total > 0.0f) || !(radius > 0.0f) || !(width > 0.0f)) return out;
    const float way = sweep >= 0.0f ? 1.0f : -1.0f;
    const float top = 0.5f * std::numbers::pi_v<float>;
    auto at = [](float r, float a) { return tavo::platform::Vec2{r * std::cos(a), r * std::sin(a)}; };
    // The head takes an arc of its own length (about 2.5 widths), at most half the sweep.
    const float head = std::min(2.5f * width / radius, total * 0.5f);
    const float body = total - head;
    const int pieces = std::max(1, static_cast<int>(std::ceil(body / (8.0f * tavo::platform::kDegToRad))));
    const float inner = radius - width * 0.5f;
    const float outer = radius + width * 0.5f;
    for (int i = 0; i < pieces; ++i) {
        const float a0 = top + way * body * static_cast<float>(i) / static_cast<float>(pieces);
        // Each piece reaches a little into the next, so no seam shows between them.
        const float a1 =
            top +
            way * std::min(body, body * static_cast<float>(i + 1) / static_cast<float>(pieces) + 0.004f);
        out.push_back({at(inner, a0), at(outer, a0), at(outer, a1), at(inner, a1)});
    }
    const float end = top + way * body;
    out.push_back(
        {at(radius - width * 1.5f, end), at(radius + width * 1.5f, end), at(radius, top + way * total)});
    return out;
}

void HintButton::drawArrow(float sweep) {
    if (Arrow.isNull() || std::abs(sweep - m_drawnSweep) < 3.0f) return;
    m_drawnSweep = sweep;
    for (tavo::platform::SceneObject part : world().children(Arrow)) {
        tavo::platform::Shape* shape = world().get<tavo::platform::Shape>(part);
        if (!shape) continue;
        const bool outline = world().name(part) == "Outline";
        shape->kind = tavo::platform::ShapeData::Kind::Polygons;
        shape->polygons = curvedArrow(Radius, outline ? Width + 0.14f : Width, sweep);
    }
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
    m_turnBy = step.move.turnBy;
    // A right drag (direction x > 0) turns the body counter-clockwise: the arrow and the words agree with
    // the drag asked for.
    const bool right = m_direction.x >= 0.0f;
    m_sweep = (right ? 1.0f : -1.0f) * std::clamp(std::abs(m_turnBy), MIN_SWEEP, MAX_SWEEP);
    world().setActive(Arrow, true);
    world().setWorldPosition(Arrow, tavo::platform::Vec3{state.bodyCenter.x, state.bodyCenter.y, 0.0f});
    world().setLocalEulerAngles(Arrow, tavo::platform::Vec3{0.0f, 0.0f, 0.0f});
    drawArrow(m_sweep);
    if (tavo::platform::TextWidget* t = Label.get()) {
        const int degrees = std::max(15, static_cast<int>(std::lround(std::abs(m_turnBy) / 15.0f)) * 15);
        std::string text = tavo::TAVOLocalization::getString(right ? "hintright" : "hintleft");
        if (const std::size_t mark = text.find("{0}"); mark != std::string::npos)
            text.replace(mark, 3, std::to_string(degrees));
        t->setText(text);
        world().setActive(Label.object(), true);
    }
}

void StuckOffer::start() {
    show(false);
    restartCount();
}

void StuckOffer::show(bool on) {
    m_offered = on;
    if (!Panel.isNull()) world().setActive(Panel, on);
}

void StuckOffer::restartCount() {
    m_since = world().time().time;
    m_best = 1e9f;
}

void StuckOffer::update() {
    const double now = world().time().time;
    const GameManager* manager = GameManager::instance;
    if (!manager || manager->GameWin || !manager->playable()) {
        if (m_offered) show(false);
        return;
    }
    if (const HintButton* hint = world().get<HintButton>(Hint); hint && hint->showing()) {
        if (m_offered) show(false);
        restartCount();  // help is on screen: the count starts when it has gone
        return;
    }
    if (now < m_nextCheck) return;
    m_nextCheck = now + CHECK_SECONDS;
    LevelState state;
    bool changed = false;
    if (!m_reader.read(world(), state, &changed)) return;
    if (changed || !m_map) {
        m_map =
            state.walls ? buildWayOutMap(*state.walls, state.ringRadius, SolverConfig{}.cellSize) : nullptr;
        m_rings = state.rings.size();
        restartCount();
        if (m_offered) show(false);
    }
    // The rings still in the body, and how near the nearest is to its way out.
    std::size_t inside = 0;
    float nearest = 1e9f;
    const float c = std::cos(-state.bodyAngle * tavo::platform::kDegToRad);
    const float sn = std::sin(-state.bodyAngle * tavo::platform::kDegToRad);
    for (const tavo::platform::Vec2& ring : state.rings) {
        const tavo::platform::Vec2 d = ring - state.bodyCenter;
        const tavo::platform::Vec2 local{d.x * c - d.y * sn, d.x * sn + d.y * c};
        const float length = m_map ? m_map->lengthFrom(local) : -1.0f;
        if (length == 0.0f) continue;  // out of the body, falling to the collector
        ++inside;
        if (length > 0.0f) nearest = std::min(nearest, length);
    }
    bool progress = false;
    if (inside < m_rings) {  // a ring got out: the next one is measured afresh
        progress = true;
        m_best = nearest;
    } else if (nearest < m_best - PROGRESS_UNITS) {
        progress = m_best < 1e8f;  // the first measure is where the count starts, not progress
        m_best = nearest;
    }
    m_rings = inside;
    if (progress) {
        m_since = now;
        if (m_offered) show(false);
    }
    if (!m_offered && now - m_since >= Seconds) show(true);
}

void StuckOffer::TakeHint() {
    show(false);
    restartCount();
    if (HintButton* hint = world().get<HintButton>(Hint)) hint->ShowHint();
}

void StuckOffer::TakeRestart() {
    show(false);
    restartCount();
    if (GameManager::instance) GameManager::instance->RestartLevel();
}

void StuckOffer::Dismiss() {
    show(false);
    restartCount();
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
