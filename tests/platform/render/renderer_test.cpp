#include <gtest/gtest.h>

#include <numbers>
#include <set>

#include "platform/render/RenderTestSupport.h"

namespace rendertest {
namespace {

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr float kPi = std::numbers::pi_v<float>;

using RendererTest = RenderTest;

TEST_F(RendererTest, RedBoxOnBlackReadsRedInsideAndBlackElsewhere) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    r.beginFrame(kBlack);
    r.fillBox({150, 350}, 50, 50, 0.0f, Material::solid(kRed));
    const Image frame = display->readPixels();
    ASSERT_EQ(frame.width, 720);
    ASSERT_EQ(frame.height, 1280);

    for (auto [x, y] : {std::pair{150, 350}, {101, 301}, {198, 398}})
        EXPECT_TRUE(colorNear(frame.at(x, y), kRed)) << x << "," << y;
    for (auto [x, y] : {std::pair{98, 350}, {202, 350}, {150, 298}, {150, 402}, {0, 0}, {719, 1279}}) {
        EXPECT_TRUE(colorNear(frame.at(x, y), kBlack)) << x << "," << y;
    }
}

// The angle turns counter-clockwise in the caller's coordinates: on screen that is clockwise in the
// logical view (y down) and counter-clockwise in a world view (y up).
TEST_F(RendererTest, RotatedBoxCoversTheExpectedPixelsInBothViews) {
    struct Case {
        const char* name;
        bool world;
        std::pair<int, int> covered;
        std::pair<int, int> clear;
    };
    // A 200x20 box turned by 45 degrees about the centre of the design area (360, 640); world view:
    // 100 logical pixels per unit, so the same box is 2 x 0.2 units at the origin.
    const Case cases[] = {
        {"logical", false, {360 + 60, 640 + 60}, {360 + 60, 640 - 60}},
        {"world", true, {360 + 60, 640 - 60}, {360 + 60, 640 + 60}},
    };
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.beginFrame(kBlack);
        if (c.world) {
            r.setView(View::world(r.letterbox(), 0.0f, 0.0f, 6.4f));
            r.fillBox({0, 0}, 1.0f, 0.1f, kPi / 4, Material::solid(kRed));
        } else {
            r.fillBox({360, 640}, 100, 10, kPi / 4, Material::solid(kRed));
        }
        const Image frame = display->readPixels();
        EXPECT_TRUE(colorNear(frame.at(c.covered.first, c.covered.second), kRed));
        EXPECT_TRUE(colorNear(frame.at(c.clear.first, c.clear.second), kBlack));
        EXPECT_TRUE(colorNear(frame.at(360, 640), kRed));
    }
}

// A concave L: the notch must stay empty. The corner list starts at the tip of the top arm, from where a
// plain fan would cut across the notch.
TEST_F(RendererTest, ConcavePolygonLeavesItsNotchEmpty) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    const std::vector<Point> clockwiseOnScreen{{300, 100}, {300, 150}, {150, 150},
                                               {150, 300}, {100, 300}, {100, 100}};
    const std::vector<Point> reversed(clockwiseOnScreen.rbegin(), clockwiseOnScreen.rend());
    for (const auto& shape : {clockwiseOnScreen, reversed}) {
        r.beginFrame(kBlack);
        r.fillPolygon(shape, Material::solid(kRed));
        const Image frame = display->readPixels();
        EXPECT_TRUE(colorNear(frame.at(280, 125), kRed));    // top arm
        EXPECT_TRUE(colorNear(frame.at(125, 280), kRed));    // left arm
        EXPECT_TRUE(colorNear(frame.at(120, 120), kRed));    // corner
        EXPECT_TRUE(colorNear(frame.at(250, 250), kBlack));  // notch
        EXPECT_TRUE(colorNear(frame.at(180, 180), kBlack));
        EXPECT_TRUE(colorNear(frame.at(200, 200), kBlack));
    }
}

TEST(Triangulate, DegenerateInputGivesNoTriangles) {
    EXPECT_TRUE(triangulate(std::vector<Point>{}).empty());
    EXPECT_TRUE(triangulate(std::vector<Point>{{0, 0}, {1, 1}}).empty());
    EXPECT_TRUE(triangulate(std::vector<Point>{{0, 0}, {1, 1}, {2, 2}}).empty());  // no area
    // A bow tie is not simple; it still ends (as triangles over its corners) rather than looping.
    EXPECT_FALSE(triangulate(std::vector<Point>{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {-1, 1}}).empty());
}

TEST_F(RendererTest, RingIsHollowAndCircleIsFull) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    r.beginFrame(kBlack);
    r.fillRing({200, 200}, 40, 60, Material::solid(kRed));
    r.fillCircle({500, 200}, 60, Material::solid(kRed));
    const Image frame = display->readPixels();
    EXPECT_TRUE(colorNear(frame.at(200, 200), kBlack));
    EXPECT_TRUE(colorNear(frame.at(250, 200), kRed));
    EXPECT_TRUE(colorNear(frame.at(200, 150), kRed));
    EXPECT_TRUE(colorNear(frame.at(265, 200), kBlack));
    EXPECT_TRUE(colorNear(frame.at(500, 200), kRed));
    EXPECT_TRUE(colorNear(frame.at(500, 145), kRed));
    EXPECT_TRUE(colorNear(frame.at(500, 135), kBlack));
}

// A window wider than 9:16 shows bars left and right; nothing drawn spills into them.
TEST_F(RendererTest, DrawingIsClippedToTheDesignAreaAndBarsKeepTheirColour) {
    auto display = headless(1000, 1280);  // design area 720 wide at x 140..860
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    const Rgba bars{10, 20, 30, 255};
    const Rgba background{40, 40, 40, 255};
    r.beginFrame(background, bars);
    r.fillBox({0, 640}, 100, 100, 0.0f, Material::solid(kRed));  // half of it lies left of the design area
    const Image frame = display->readPixels();
    EXPECT_TRUE(colorNear(frame.at(100, 640), bars));
    EXPECT_TRUE(colorNear(frame.at(180, 640), kRed));
    EXPECT_TRUE(colorNear(frame.at(500, 640), background));
    EXPECT_TRUE(colorNear(frame.at(900, 640), bars));
}

TEST_F(RendererTest, PatternedMaterialKeepsItsHueAndUnknownPatternWarnsOnce) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    const Rgba wall{200, 0, 0, 255};
    r.beginFrame(kBlack);
    r.fillBox({360, 300}, 200, 40, 0.3f, Material::patterned(wall, "stripes", 20.0f));
    r.fillBox({360, 700}, 100, 40, 0.0f, Material::patterned(wall, "no-such-pattern", 20.0f));
    r.fillBox({360, 900}, 100, 40, 0.0f, Material::patterned(wall, "no-such-pattern", 20.0f));
    const Image frame = display->readPixels();

    std::set<int> reds;
    for (int x = 260; x <= 460; x += 3) {
        const Rgba c = frame.at(x, 300);
        EXPECT_EQ(c.g, 0);
        EXPECT_EQ(c.b, 0);
        EXPECT_LE(c.r, 200);
        reds.insert(c.r);
    }
    EXPECT_GE(reds.size(), 2u) << "the stripes should show";
    EXPECT_TRUE(colorNear(frame.at(360, 700), wall));
    EXPECT_EQ(log.count("render: unknown material pattern \"no-such-pattern\", drawn as its colour"), 1);
}

TEST(Patterns, EveryNamedPatternIsATileAndUnknownNamesAreNone) {
    for (const std::string& name : patternNames()) {
        SCOPED_TRACE(name);
        const auto tile = generatePattern(name);
        ASSERT_TRUE(tile.has_value());
        EXPECT_EQ(tile->width, kPatternSize);
        std::set<uint8_t> greys;
        for (int i = 0; i < kPatternSize * kPatternSize; ++i) {
            const Rgba c = tile->at(i % kPatternSize, i / kPatternSize);
            EXPECT_TRUE(c.r == c.g && c.g == c.b);
            greys.insert(c.r);
        }
        EXPECT_GE(greys.size(), 2u);
    }
    EXPECT_FALSE(generatePattern("").has_value());
    EXPECT_FALSE(generatePattern("Stripes").has_value());
}

TEST_F(RendererTest, ButtonFillsItsRectWithRoundedCorners) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    r.beginFrame(kBlack);
    ButtonStyle style;
    style.cornerRadius = 30;
    r.drawButton({200, 500, 320, 100}, "", style);
    const Image frame = display->readPixels();
    EXPECT_TRUE(colorNear(frame.at(360, 550), style.fill));
    EXPECT_TRUE(colorNear(frame.at(205, 550), style.fill));  // straight left edge
    EXPECT_TRUE(colorNear(frame.at(202, 502), kBlack));      // cut corner
    EXPECT_TRUE(colorNear(frame.at(360, 495), kBlack));
}

TEST_F(RendererTest, ParticleBurstDrawsAroundItsOriginAndFadesAway) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    ParticleSystem fx(7);
    BurstParams burst;
    burst.count = 200;
    burst.speedMin = burst.speedMax = 0.0f;  // all at the origin
    burst.sizeStart = burst.sizeEnd = 20.0f;
    burst.gravity = {0, 0};
    burst.colorStart = burst.colorEnd = Rgba{0, 255, 0, 255};
    fx.burst({360, 640}, burst);

    r.beginFrame(kBlack);
    r.drawParticles(fx);
    EXPECT_TRUE(colorNear(display->readPixels().at(360, 640), Rgba{0, 255, 0, 255}));

    fx.update(burst.lifeMax + 0.01f);
    EXPECT_EQ(fx.alive(), 0u);
    r.beginFrame(kBlack);
    r.drawParticles(fx);
    EXPECT_TRUE(colorNear(display->readPixels().at(360, 640), kBlack));
}

}  // namespace
}  // namespace rendertest
