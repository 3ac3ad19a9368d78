#pragma once
// The mediation inspector over the game: every placement of the ad manager with each of its units (network,
// unit id, state, seconds since its load, shows left, last error), drawn on a dark panel over the top of the
// design area and read afresh every frame. F2 toggles it (`ringroll --ad-inspector` starts with it shown).
// Its words come from the game's text table ("inspector_*" ids), so it reads in English or Chinese; ids
// and errors are shown as the networks give them. Reading asks the units nothing that has side effects
// (AdvertInspector). Main thread only.

#include <string>
#include <vector>

#include "tavo/AdvertInspector.h"
#include "tavo/render/Letterbox.h"

namespace tavo::platform::render {
class Renderer;
}

namespace ringroll::app {

class InspectorOverlay {
  public:
    void setShown(bool shown) { m_shown = shown; }
    bool shown() const { return m_shown; }
    void toggle() { m_shown = !m_shown; }
    void setLetterbox(const tavo::platform::render::Letterbox& box) { m_box = box; }

    // The lines the panel shows now (headings and units), as drawn; empty while hidden.
    std::vector<std::string> lines() const;
    void draw(tavo::platform::render::Renderer& r) const;

  private:
    struct Line {
        std::string text;
        int kind;  // 0 title, 1 placement, 2 unit, 3 unit detail
        std::string state;
    };
    std::vector<Line> build() const;

    bool m_shown = false;
    tavo::platform::render::Letterbox m_box;
};

}  // namespace ringroll::app
