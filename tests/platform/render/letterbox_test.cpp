#include <gtest/gtest.h>

#include "tavo/render/Letterbox.h"

namespace tavo::platform::render {
namespace {

TEST(Letterbox, WindowSizesMapToLogicalCoordinates) {
    struct Case {
        int w, h;
        float scale;
        Rect content;
        Point window;   // a window position
        Point logical;  // where it lands in the 720x1280 design area
    };
    // The scale is the smaller of w/720 and h/1280, and the spare room is split evenly. For
    // 540x1280 it is min(0.75, 1) = 0.75, so the content is 540x960 at y = (1280 - 960) / 2 = 160,
    // and window point (540, 1120) maps to (540 / 0.75, 960 / 0.75) = (720, 1280).
    const Case cases[] = {
        {720, 1280, 1.0f, {0, 0, 720, 1280}, {360, 640}, {360, 640}},
        {360, 640, 0.5f, {0, 0, 360, 640}, {90, 160}, {180, 320}},
        {1440, 2560, 2.0f, {0, 0, 1440, 2560}, {1440, 2560}, {720, 1280}},
        // wider than 9:16: bars left and right
        {1280, 1280, 1.0f, {280, 0, 720, 1280}, {280, 0}, {0, 0}},
        {1280, 1280, 1.0f, {280, 0, 720, 1280}, {100, 640}, {-180, 640}},  // in the left bar
        // taller than 9:16: bars above and below
        {720, 1600, 1.0f, {0, 160, 720, 1280}, {360, 160}, {360, 0}},
        {540, 1280, 0.75f, {0, 160, 540, 960}, {540, 1120}, {720, 1280}},
        // a landscape window
        {1920, 1080, 0.84375f, {656.25f, 0, 607.5f, 1080}, {960, 540}, {360, 640}},
        // minimised: counts as 1x1, stays finite
        {0, 0, 1.0f / 1280.0f, {0.21875f, 0, 0.5625f, 1}, {0.5f, 0.5f}, {360, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.window.x << "," << c.window.y);
        const Letterbox box{720, 1280, c.w, c.h};
        EXPECT_FLOAT_EQ(box.scale(), c.scale);
        const Rect r = box.content();
        EXPECT_NEAR(r.x, c.content.x, 1e-3f);
        EXPECT_NEAR(r.y, c.content.y, 1e-3f);
        EXPECT_NEAR(r.w, c.content.w, 1e-3f);
        EXPECT_NEAR(r.h, c.content.h, 1e-3f);
        const Point l = box.windowToLogical(c.window);
        EXPECT_NEAR(l.x, c.logical.x, 1e-2f);
        EXPECT_NEAR(l.y, c.logical.y, 1e-2f);
        const Point back = box.logicalToWindow(l);
        EXPECT_NEAR(back.x, c.window.x, 1e-2f);
        EXPECT_NEAR(back.y, c.window.y, 1e-2f);
        // The area is half open: its left and top edges belong to it, its right and bottom edges
        // do not. Logical (0, 0) is therefore inside and (720, 1280) outside.
        const bool inside = c.logical.x >= 0 && c.logical.x < 720 && c.logical.y >= 0 && c.logical.y < 1280;
        EXPECT_EQ(box.inContent(c.window), inside);
    }
}

// A phone's insets (notch, home indicator) keep the design area inside the safe area; the window beyond it
// is margin, reachable in logical pixels.
TEST(Letterbox, TheDesignAreaFitsInsideTheSafeArea) {
    struct Case {
        int w, h;
        Insets safe;
        Rect safeArea;
        Rect content;
    };
    const Case cases[] = {
        // 390x844 at 3x without insets: the design fills the width, margins above and below
        {1170, 2532, {}, {0, 0, 1170, 2532}, {0, 226, 1170, 2080}},
        // the same phone with a 47 pt notch and a 34 pt home indicator: the width still decides
        {1170, 2532, {0, 141, 0, 102}, {0, 141, 1170, 2289}, {0, 245.5f, 1170, 2080}},
        // a 9:16 window with a top inset: the height decides, centred in what is left
        {720, 1280, {0, 128, 0, 0}, {0, 128, 720, 1152}, {36, 128, 648, 1152}},
        // landscape insets left and right
        {1920, 1080, {100, 0, 60, 0}, {100, 0, 1760, 1080}, {676.25f, 0, 607.5f, 1080}},
        // insets wider than the window leave a 1x1 safe area; negative ones count as none
        {100, 100, {200, 0, 200, 0}, {99, 0, 1, 100}, {99, 49.11111f, 1, 1.7777778f}},
        {720, 1280, {-5, -5, -5, -5}, {0, 0, 720, 1280}, {0, 0, 720, 1280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " insets " << c.safe.left << ","
                                          << c.safe.top << "," << c.safe.right << "," << c.safe.bottom);
        const Letterbox box{720, 1280, c.w, c.h, c.safe};
        const Rect a = box.safeArea();
        EXPECT_NEAR(a.x, c.safeArea.x, 1e-3f);
        EXPECT_NEAR(a.y, c.safeArea.y, 1e-3f);
        EXPECT_NEAR(a.w, c.safeArea.w, 1e-3f);
        EXPECT_NEAR(a.h, c.safeArea.h, 1e-3f);
        const Rect r = box.content();
        EXPECT_NEAR(r.x, c.content.x, 1e-3f);
        EXPECT_NEAR(r.y, c.content.y, 1e-3f);
        EXPECT_NEAR(r.w, c.content.w, 1e-3f);
        EXPECT_NEAR(r.h, c.content.h, 1e-3f);
        // The whole window in logical pixels reaches the window's corners.
        const Rect all = box.windowInLogical();
        const Point tl = box.logicalToWindow({all.x, all.y});
        const Point br = box.logicalToWindow({all.x + all.w, all.y + all.h});
        EXPECT_NEAR(tl.x, 0, 1e-2f);
        EXPECT_NEAR(tl.y, 0, 1e-2f);
        EXPECT_NEAR(br.x, static_cast<float>(c.w), 1e-2f);
        EXPECT_NEAR(br.y, static_cast<float>(c.h), 1e-2f);
    }
}

TEST(View, WorldViewPutsTheCameraCentreMidScreenWithYUp) {
    const Letterbox box{720, 1280, 1280, 1280};         // content 280..1000 x 0..1280
    // The last argument is half the visible height, so 1280 / (2 * 6.4) gives 100. The content's
    // middle is x = 280 + 360 = 640, where the camera centre lands.
    const View v = View::world(box, 1.0f, 2.0f, 6.4f);  // 100 window pixels per unit
    EXPECT_FLOAT_EQ(v.scale(), 100.0f);
    EXPECT_TRUE(v.flipsY());
    const Point mid = v.apply({1.0f, 2.0f});
    EXPECT_FLOAT_EQ(mid.x, 640.0f);
    EXPECT_FLOAT_EQ(mid.y, 640.0f);
    // 8.4 is 6.4 units above the camera centre, exactly the half height, so it meets the top edge:
    // 640 - 6.4 * 100 = 0.
    const Point top = v.apply({1.0f, 8.4f});
    EXPECT_NEAR(top.y, 0.0f, 1e-3f);
    const Point back = v.inverse(v.apply({-3.5f, 0.25f}));
    EXPECT_NEAR(back.x, -3.5f, 1e-5f);
    EXPECT_NEAR(back.y, 0.25f, 1e-5f);

    const View logical = View::logical(box);
    EXPECT_FALSE(logical.flipsY());
    // The logical origin is the corner of the design area, not of the window, hence the 280 pixel
    // bar in x.
    EXPECT_EQ(logical.apply({0, 0}), (Point{280, 0}));
}

TEST(WindowSizeOption, ParsesWxHAndRejectsEverythingElse) {
    struct Case {
        const char* text;
        std::optional<WindowSize> expected;
    };
    // Each side must be a plain number from 1 to 16384, both ends included, with one x of either
    // case between them. Signs, spaces and trailing text reject the whole option; nothing is
    // clamped or partly accepted.
    const Case cases[] = {
        {"540x960", WindowSize{540, 960}},
        {"720X1280", WindowSize{720, 1280}},
        {"1x1", WindowSize{1, 1}},
        {"16384x16384", WindowSize{16384, 16384}},
        {"16385x100", std::nullopt},
        {"0x100", std::nullopt},
        {"-5x100", std::nullopt},
        {"+5x100", std::nullopt},
        {"540", std::nullopt},
        {"540x", std::nullopt},
        {"x960", std::nullopt},
        {"540x960x2", std::nullopt},
        {" 540x960", std::nullopt},
        {"540 x 960", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseWindowSize(c.text), c.expected);
    }
}

}  // namespace
}  // namespace tavo::platform::render
