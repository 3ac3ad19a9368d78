#include "LevelMap.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "GameManager.h"
#include "MenuController.h"
#include "Progress.h"
#include "tavo/TAVOLocalization.h"
#include "tavo/platform/engine/World.h"

namespace game {

namespace {

tavo::platform::Color hex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return tavo::platform::Color::rgba8(r, g, b);
}

std::string fill(std::string text, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        if (const std::size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), values[i]);
    }
    return text;
}

}  // namespace

void LevelMap::start() {
    tavo::platform::World& w = world();
    const MenuController* menu = w.get<MenuController>(Menu);
    const std::vector<std::string> none;
    const std::vector<std::string>& levels = menu ? menu->GameLevels : none;
    m_next = GameManager::firstLoadable(w.library(), levels, GameManager::storedLevel(false));
    const int per = std::max(PerChapter, 1);
    const int columns = std::clamp(Columns, 1, per);
    const int rows = (per + columns - 1) / columns;
    m_chapter = m_next / per;
    const float ax = Area.size() > 0 ? Area[0] : 0.06f;
    const float ay = Area.size() > 1 ? Area[1] : 0.56f;
    const float aw = Area.size() > 2 ? Area[2] : 0.88f;
    const float ah = Area.size() > 3 ? Area[3] : 0.24f;
    const float cellW = aw / static_cast<float>(columns);
    const float cellH = ah / static_cast<float>(rows);
    // A cell is square on screen (the design is 9:16): its side is the smaller of the slot's two.
    const float side = std::min(cellW * 0.86f, cellH * 0.86f * 1280.0f / 720.0f);
    const float sideH = side * 720.0f / 1280.0f;

    for (const Cell& c : m_cells) w.destroy(c.object);
    m_cells.clear();
    int won = 0;
    for (int i = 0; i < per; ++i) {
        const std::int64_t level64 = std::int64_t{m_chapter} * per + i;
        if (level64 > std::numeric_limits<int>::max()) break;
        Cell cell;
        cell.level = static_cast<int>(level64);
        cell.state = cell.level < m_next ? CellState::Won
                                         : (cell.level == m_next ? CellState::Next : CellState::Locked);
        cell.stars = cell.state == CellState::Won ? Progress::stars(cell.level) : 0;
        won += cell.state == CellState::Won ? 1 : 0;
        const int col = i % columns;
        const int row = i / columns;
        const float x = ax + cellW * static_cast<float>(col) + (cellW - side) * 0.5f;
        const float y = ay + ah - cellH * static_cast<float>(row + 1) + (cellH - sideH) * 0.5f;
        cell.object = w.create("Cell" + std::to_string(i + 1), sceneObject());
        tavo::platform::Color fillColor = hex(0x2a, 0x3a, 0x4c);
        tavo::platform::Color numberColor = hex(0x5c, 0x6f, 0x82);
        if (cell.state == CellState::Won) {
            fillColor = hex(0xff, 0xc4, 0x28);
            numberColor = hex(0x28, 0x1e, 0x14);
        } else if (cell.state == CellState::Next) {
            fillColor = hex(0x4f, 0xc3, 0xf7);
            numberColor = hex(0x10, 0x20, 0x30);
        }
        if (tavo::platform::Button* b = w.add<tavo::platform::Button>(cell.object)) {
            b->rect = {x, y, side, sideH};
            b->color = fillColor;
            b->pressedColor = fillColor;
        }
        const bool starred = cell.state == CellState::Won && cell.stars > 0;
        if (tavo::platform::TextWidget* t = w.add<tavo::platform::TextWidget>(cell.object)) {
            // The number sits higher when the stars go under it.
            t->rect = starred ? tavo::platform::ViewRect{x, y + sideH * 0.38f, side, sideH * 0.55f}
                              : tavo::platform::ViewRect{x, y, side, sideH};
            t->fontSize = 40.0f;
            t->color = numberColor;
            t->setText(std::to_string(level64 + 1));
        }
        if (starred) {
            const tavo::platform::SceneObject stars = w.create("Stars", cell.object);
            if (tavo::platform::TextWidget* t = w.add<tavo::platform::TextWidget>(stars)) {
                t->rect = {x, y + sideH * 0.08f, side, sideH * 0.34f};
                t->fontSize = 24.0f;
                t->color = hex(0x6d, 0x4c, 0x10);
                std::string text;
                for (int k = 0; k < Progress::MAX_STARS; ++k) text += k < cell.stars ? "★" : "☆";
                t->setText(text);
            }
        }
        m_cells.push_back(cell);
    }
    if (tavo::platform::TextWidget* t = Heading.get())
        t->setText(fill(tavo::TAVOLocalization::getString("chapter"),
                        {std::to_string(m_chapter + 1), std::to_string(won), std::to_string(per)}));
}

}  // namespace game
