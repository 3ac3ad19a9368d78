// The scenes' layout as the player sees it at the 720x1280 design size: nothing to press lies under the
// bottom banner strip, buttons of one screen do not overlap, and the completion panel's box holds its title
// and its buttons with even room.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/AdOverlay.h"
#include "support/GameFixture.h"

namespace {

using tavo::platform::SceneObject;
using tavo::platform::ViewRect;
using testsupport::GameFixture;

class LayoutTest : public GameFixture {
  protected:
    struct Item {
        std::string path;
        ViewRect rect;
        SceneObject parent;
    };
    // Every button of the scene that does something when pressed, shown or not (panel boxes and
    // backdrops are buttons without a click; a full-screen backdrop that closes its panel is left out).
    std::vector<Item> buttons() {
        std::vector<Item> out;
        std::function<void(SceneObject)> visit = [&](SceneObject o) {
            if (const tavo::platform::Button* b = world().get<tavo::platform::Button>(o);
                b && b->onClick.size() > 0 && b->rect.w < 1.0f)
                out.push_back({world().path(o), b->rect, world().parent(o)});
            for (SceneObject c : world().children(o)) visit(c);
        };
        for (SceneObject root : world().roots()) visit(root);
        return out;
    }
    static bool overlap(const ViewRect& a, const ViewRect& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    }
};

TEST_F(LayoutTest, ButtonsStayAboveTheBannerStripAndApartFromEachOther) {
    const float strip = ringroll::app::AdOverlay::kBannerHeight / 1280.0f;
    for (const char* scene : {"Menu", "Game"}) {
        SCOPED_TRACE(scene);
        engine.reset();
        startEngine(scene);
        frame();
        const std::vector<Item> all = buttons();
        ASSERT_FALSE(all.empty());
        for (const Item& b : all) {
            EXPECT_GE(b.rect.y, strip) << b.path << " lies under the banner strip";
            EXPECT_LE(b.rect.y + b.rect.h, 1.0f) << b.path;
            EXPECT_GE(b.rect.x, 0.0f) << b.path;
            EXPECT_LE(b.rect.x + b.rect.w, 1.0f) << b.path;
        }
        // Buttons of the same screen (siblings) never share a pixel; a panel's box holds its own buttons.
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = i + 1; j < all.size(); ++j)
                if (all[i].parent == all[j].parent) {
                    EXPECT_FALSE(overlap(all[i].rect, all[j].rect)) << all[i].path << " and " << all[j].path;
                }
    }
}

TEST_F(LayoutTest, TheCompletionPanelsBoxHoldsItsTitleAndButtonsWithEvenMargins) {
    startEngine("Game");
    frame();
    const tavo::platform::Button* box =
        world().get<tavo::platform::Button>(object("Canvas/GameComplete/Panel"));
    ASSERT_NE(box, nullptr);
    const tavo::platform::Vec3 low{0, box->rect.y, 0};
    const tavo::platform::Vec3 high{0, box->rect.y + box->rect.h, 0};
    float top = 0, bottom = 1;
    for (const char* path : {"Canvas/GameComplete/WinTitle", "Canvas/GameComplete/ContinueButton",
                             "Canvas/GameComplete/HomeButton"}) {
        const tavo::platform::TextWidget* t = world().get<tavo::platform::TextWidget>(object(path));
        ASSERT_NE(t, nullptr);
        EXPECT_GE(t->rect.y, low.y) << path << " hangs below the box";
        EXPECT_LE(t->rect.y + t->rect.h, high.y) << path << " sticks out above the box";
        top = std::max(top, t->rect.y + t->rect.h);
        bottom = std::min(bottom, t->rect.y);
    }
    const float above = high.y - top, below = bottom - low.y;
    EXPECT_NEAR(above, below, 0.02f) << "room above the title " << above << ", below the last button "
                                     << below;
}

}  // namespace
