#include "app/InspectorOverlay.h"

#include <algorithm>

#include "tavo/TAVOLocalization.h"
#include "tavo/TAVOManager.h"
#include "tavo/render/Renderer.h"

namespace ringroll::app {

namespace {

using tavo::platform::render::HAlign;
using tavo::platform::render::Rgba;
using tavo::platform::render::VAlign;

constexpr float kTextSize = 20.0f;
constexpr float kLineHeight = 26.0f;
constexpr float kMargin = 12.0f;

std::string word(const char* id) {
    return tavo::TAVOLocalization::getString(id);
}

Rgba colorOf(const std::string& state) {
    if (state == "loaded") return {120, 220, 120, 255};
    if (state == "loading") return {240, 210, 90, 255};
    if (state == "showing") return {110, 200, 250, 255};
    if (state == "expired") return {250, 160, 70, 255};
    if (state == "failed") return {250, 100, 100, 255};
    return {170, 170, 180, 255};
}

}  // namespace

std::vector<InspectorOverlay::Line> InspectorOverlay::build() const {
    std::vector<Line> out;
    if (!m_shown) return out;
    out.push_back({word("inspector_title"), 0, ""});
    for (const auto& p : tavo::inspectMediation(tavo::TAVOManager::adManager())) {
        out.push_back({p.placement + "  " + p.type + "  " + p.playModel + "  " + word("inspector_launch") +
                           " " + std::to_string(p.launchTime) + " " +
                           word(p.launchOpen ? "inspector_open" : "inspector_closed") + "  " +
                           word("inspector_show") + " " + word(p.show ? "inspector_on" : "inspector_off"),
                       1, ""});
        if (p.controllers.empty()) out.push_back({"   " + word("inspector_none"), 3, ""});
        for (std::size_t i = 0; i < p.controllers.size(); ++i) {
            const auto& u = p.controllers[i];
            std::string line = std::to_string(i + 1) + "  " + u.network + "  " +
                               word(("inspector_" + u.state).c_str()) + "  " + word("inspector_next") + ": " +
                               word(("inspector_next_" + u.nextShow).c_str());
            if (u.secondsSinceLoad)
                line += "  " + word("inspector_age") + " " + std::to_string(*u.secondsSinceLoad) + " s";
            if (u.showsLeft) line += "  " + word("inspector_left") + " " + std::to_string(*u.showsLeft);
            out.push_back({line, 2, u.state});
            std::string detail = "     " + std::string(tavo::platform::textOf(u.unit));
            if (u.lastError) detail += "  " + word("inspector_error") + ": " + *u.lastError;
            out.push_back({detail, 3, ""});
        }
    }
    return out;
}

std::vector<std::string> InspectorOverlay::lines() const {
    std::vector<std::string> out;
    for (const Line& l : build()) out.push_back(l.text);
    return out;
}

void InspectorOverlay::draw(tavo::platform::render::Renderer& r) const {
    const std::vector<Line> content = build();
    if (content.empty()) return;
    r.setView(r.logicalView());
    const float dw = static_cast<float>(m_box.designWidth);
    const float dh = static_cast<float>(m_box.designHeight);
    const float height = std::min(dh, kMargin * 2 + kLineHeight * static_cast<float>(content.size()));
    r.fillRoundedRect({0, 0, dw, height}, 0.0f, Rgba{12, 14, 24, 215});
    float y = kMargin + kLineHeight * 0.5f;
    for (const Line& l : content) {
        if (y > dh - kLineHeight * 0.5f) break;  // more than fits: the panel ends at the bottom
        Rgba color{235, 235, 240, 255};
        float size = kTextSize;
        if (l.kind == 0) {
            color = {255, 196, 40, 255};
            size = kTextSize + 3;
        } else if (l.kind == 2) {
            color = colorOf(l.state);
        } else if (l.kind == 3) {
            color = {150, 154, 170, 255};
            size = kTextSize - 2;
        }
        r.drawText(l.text, {kMargin, y}, size, color, {HAlign::Left, VAlign::Middle});
        y += kLineHeight;
    }
}

}  // namespace ringroll::app
