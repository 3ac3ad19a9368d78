#pragma once
// The menu scene "Menu": `MenuController` fills the title, the level line ("Level 4": the one-based number
// of the level to play next) and the play caption, starts the game scene one second after play is pressed,
// opens the "more games" link, and quits while the back key (Escape) is held.
//
// Its object survives scene loads (so the back key also quits from the game scene), and nothing checks for
// an earlier copy: every load of the menu adds one more surviving MenuController, each of which filled its
// texts once. Each press of play starts its own one-second sequence, so two presses within the second load
// "Game" twice in a row.
//
// The level line shows the level the game scene will play: a negative stored level (which play never
// writes) as level 1, a level whose template in `GameLevels` does not load as the next one that does, and
// progress that a full store refused as it goes on in memory.
// `MoreURL` and `RateURL` come from the packaged settings (GameSettings: "more_url", "rate_url") when the
// controller is created; the scene's values are replaced. Main thread only.

#include <string>
#include <vector>

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/FrameSequence.h"
#include "tavo/platform/engine/Ref.h"

namespace game {

class MenuController : public tavo::platform::Behaviour {
  public:
    static constexpr double LOAD_DELAY_SECONDS = 1.0;

    tavo::platform::Ref<tavo::platform::TextWidget> LevelText;
    tavo::platform::Ref<tavo::platform::TextWidget> m_title;
    tavo::platform::Ref<tavo::platform::TextWidget> m_play;
    std::string RateURL;  // nothing reads it
    std::string MoreURL;
    std::vector<std::string> GameLevels;  // the game scene's level templates, to show the level it plays

    void awake() override;
    void start() override;
    void update() override;

    void startLevel();
    void MoreGames();
    void RateUS() {}

    tavo::platform::FrameSequence LoadLevel();
};

}  // namespace game
