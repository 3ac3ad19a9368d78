#pragma once
// The menu's level map: the chapter that holds the level to play next, as a grid of numbered cells
// (`PerChapter` levels a chapter, `Columns` a row) in the viewport rectangle `Area` (x, y, w, h; 0..1 from
// the bottom left). A won level's cell is gold with the stars it earned ("★" earned, "☆" not; a level that
// was passed over without a win shows none), the next level's is blue, the levels after it are dim.
// `Heading` reads "chapter": the chapter's number and how many of its levels are won. The next level is the
// one the menu shows (MenuController on `Menu`: the stored level, progress kept in memory, levels that do
// not load passed over); the levels keep their numbers past the last template, so the chapters go on.
// The cells are built at start as children of the map's object: "Cell<n>" (a button without a click and
// its number) with "Cell<n>/Stars". Main thread only.

#include <vector>

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Ref.h"

namespace game {

class LevelMap : public tavo::platform::Behaviour {
  public:
    enum class CellState { Won, Next, Locked };

    std::vector<float> Area{0.06f, 0.56f, 0.88f, 0.24f};
    tavo::platform::Ref<tavo::platform::TextWidget> Heading;
    tavo::platform::SceneObject Menu;  // the object with the MenuController (its GameLevels)
    int Columns = 5;
    int PerChapter = 15;

    void start() override;

    int nextLevel() const { return m_next; }
    int chapter() const { return m_chapter; }
    // The cells in order, with the level each shows (zero-based) and its state.
    struct Cell {
        tavo::platform::SceneObject object;
        int level = 0;
        CellState state = CellState::Locked;
        int stars = 0;
    };
    const std::vector<Cell>& cells() const { return m_cells; }

  private:
    std::vector<Cell> m_cells;
    int m_next = 0;
    int m_chapter = 0;
};

}  // namespace game
