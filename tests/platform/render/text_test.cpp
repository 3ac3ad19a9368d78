#include <gtest/gtest.h>

#include "platform/render/RenderTestSupport.h"
#include "tavo/render/Fonts.h"

namespace rendertest {
namespace {

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

using TextTest = RenderTest;

int litPixels(const Image& frame, const Rect& r) {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) n += frame.at(x, y).r > 40;
    return n;
}

int litPixels(const Image& frame) {
    return litPixels(frame, {0, 0, float(frame.width), float(frame.height)});
}

TEST_F(TextTest, ChineseLabelRendersWithACjkFont) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::ChineseSimplified);
    ASSERT_TRUE(r.text().ready()) << "no font for zh-cn (fonts-noto-cjk)";
    EXPECT_TRUE(log.errors().empty());

    Rect drawn;
    r.beginFrame(kBlack);
    ASSERT_TRUE(r.drawText("关卡 1", {360, 640}, 48, kWhite, {}, &drawn));
    const Image first = display->readPixels();
    EXPECT_GT(drawn.w, 48.0f);
    EXPECT_GT(drawn.h, 40.0f);
    const int inside = litPixels(first, drawn);
    EXPECT_GT(inside, 200);
    EXPECT_EQ(litPixels(first), inside) << "text drawn outside its box";

    // Different ideographs give different pictures: real glyphs, not the same missing-glyph box twice.
    r.beginFrame(kBlack);
    ASSERT_TRUE(r.drawText("完成", {360, 640}, 48, kWhite));
    r.flush();
    const Image second = display->readPixels();
    r.beginFrame(kBlack);
    ASSERT_TRUE(r.drawText("继续", {360, 640}, 48, kWhite));
    const Image third = display->readPixels();
    EXPECT_NE(second.rgba, third.rgba);
}

TEST(FontLookup, EachLanguageFindsAFontThatCoversIt) {
    for (auto lang :
         {tavo::platform::SystemLanguage::English, tavo::platform::SystemLanguage::Chinese,
          tavo::platform::SystemLanguage::ChineseTraditional, tavo::platform::SystemLanguage::Unknown}) {
        const auto font = findFont(fontLanguage(lang));
        ASSERT_TRUE(font.has_value()) << fontLanguage(lang);
        EXPECT_FALSE(font->path.empty());
    }
    EXPECT_EQ(fontLanguage(tavo::platform::SystemLanguage::Chinese), "zh-cn");
    EXPECT_EQ(fontLanguage(tavo::platform::SystemLanguage::ChineseTraditional), "zh-tw");
    EXPECT_EQ(fontLanguage(tavo::platform::SystemLanguage::Other), "en");
}

TEST_F(TextTest, NoFontIsOneErrorLineAndDrawsNothing) {
    EXPECT_FALSE(findFont("zz").has_value());
    EXPECT_EQ(log.errors(), std::vector<std::string>{"render: no font covers language zz"});

    auto display = headless();
    TextRenderer text(display->sdlRenderer(), std::nullopt);
    EXPECT_FALSE(text.ready());
    EXPECT_FALSE(text.measure("Level 1", 32).has_value());
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    r.beginFrame(kBlack);
    EXPECT_FALSE(text.draw("Level 1", {360, 640}, 32, kWhite, {}));
    EXPECT_EQ(litPixels(display->readPixels()), 0);
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(TextTest, AlignmentPlacesTheBoxOnTheAnchor) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    ASSERT_TRUE(r.text().ready());
    struct Case {
        HAlign h;
        VAlign v;
        float fx, fy;  // the anchor's place on the box, as fractions of its width and height
    };
    const Case cases[] = {
        {HAlign::Left, VAlign::Top, 0, 0},     {HAlign::Center, VAlign::Middle, 0.5f, 0.5f},
        {HAlign::Right, VAlign::Bottom, 1, 1}, {HAlign::Right, VAlign::Top, 1, 0},
        {HAlign::Left, VAlign::Bottom, 0, 1},
    };
    const Point anchor{300, 500};
    r.beginFrame(kBlack);
    for (const Case& c : cases) {
        Rect box;
        ASSERT_TRUE(r.drawText("8/10", anchor, 40, kWhite, {c.h, c.v}, &box));
        EXPECT_NEAR(box.x + box.w * c.fx, anchor.x, 1.0f);
        EXPECT_NEAR(box.y + box.h * c.fy, anchor.y, 1.0f);
    }
    // In a world view (y up) the text stays upright and Top still means the top on screen.
    r.setView(View::world(r.letterbox(), 0, 0, 6.4f));
    Rect box;
    ASSERT_TRUE(r.drawText("8/10", {0, 0}, 0.4f, kWhite, {HAlign::Left, VAlign::Top}, &box));
    EXPECT_NEAR(box.x, 0.0f, 0.01f);
    EXPECT_NEAR(box.y + box.h, 0.0f, 0.01f);  // the box hangs below the anchor
    EXPECT_GT(box.h, 0.3f);
}

// A text too wide for its room is given the size at which it fits; one that fits keeps its size.
TEST_F(TextTest, FitTextSizeShrinksAWideTextIntoItsWidthOnly) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    ASSERT_TRUE(r.text().ready());
    r.beginFrame(kBlack);
    struct Case {
        const char* text;
        float maxWidth;
    };
    for (const Case& c :
         {Case{"Level 2147483648", 300}, Case{"Level 12", 300}, Case{"Level 2147483648", 120}}) {
        SCOPED_TRACE(c.text);
        Rect natural;
        ASSERT_TRUE(r.drawText(c.text, {0, 100}, 48, kWhite, {HAlign::Left, VAlign::Middle}, &natural));
        const float size = r.fitTextSize(c.text, 48, c.maxWidth);
        Rect fitted;
        ASSERT_TRUE(r.drawText(c.text, {0, 100}, size, kWhite, {HAlign::Left, VAlign::Middle}, &fitted));
        EXPECT_LE(fitted.w, c.maxWidth);
        if (natural.w <= c.maxWidth)
            EXPECT_EQ(size, 48.0f);
        else
            EXPECT_GT(fitted.w, c.maxWidth * 0.85f);  // no smaller than it needs
    }
}

TEST_F(TextTest, StringsAreCachedByTextSizeAndColourWithinABound) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    ASSERT_TRUE(r.text().ready());
    r.beginFrame(kBlack);
    TextRenderer& t = r.text();
    t.draw("3/5", {100, 100}, 40, kWhite, {});
    t.draw("3/5", {200, 200}, 40, kWhite, {});
    EXPECT_EQ(t.cachedStrings(), 1u);
    t.draw("3/5", {100, 100}, 40, Rgba{255, 0, 0, 255}, {});
    t.draw("3/5", {100, 100}, 41, kWhite, {});
    t.draw("4/5", {100, 100}, 40, kWhite, {});
    EXPECT_EQ(t.cachedStrings(), 4u);
    // Bounded in bytes, whatever the strings' sizes: long lines at a large size fill it quickly.
    for (int i = 0; i < 400; ++i)
        t.draw("Level " + std::to_string(i) + " complete", {100, 100}, 96, kWhite, {});
    EXPECT_LE(t.cachedBytes(), TextRenderer::kCacheBytes);
    EXPECT_LT(t.cachedStrings(), 400u);
    // An empty string is nothing to draw, not a failure; broken UTF-8 does not crash.
    EXPECT_TRUE(r.drawText("", {100, 100}, 20, kWhite));
    r.drawText("\xe5\x85", {100, 100}, 20, kWhite);
    t.draw("\xe5\x85", {100, 100}, 20, kWhite, {});
}

// The renderer's texts come from the glyph atlas: the same pixels as a string texture, glyphs kept once
// per size bucket whatever their colour, and the atlas starting over when it is full (nothing grows).
TEST_F(TextTest, TextsFromTheGlyphAtlasMatchStringTexturesAndStayBounded) {
    auto display = headless();
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    ASSERT_TRUE(r.text().ready());
    r.beginFrame(kBlack);
    Rect atlasBox, stringBox;
    ASSERT_TRUE(r.drawText("Level 12", {360, 300}, 48, kWhite, {}, &atlasBox));
    ASSERT_TRUE(r.text().draw("Level 12", {360, 700}, 48, kWhite, {}, &stringBox));
    EXPECT_NEAR(atlasBox.w, stringBox.w, 2.0f);
    EXPECT_NEAR(atlasBox.h, stringBox.h, 2.0f);
    const Image frame = display->readPixels();
    const int fromAtlas = litPixels(frame, {0, 200, 720, 200});
    const int fromString = litPixels(frame, {0, 600, 720, 200});
    EXPECT_GT(fromAtlas, 300);
    EXPECT_NEAR(fromAtlas, fromString, fromString * 0.1);

    const size_t glyphs = r.text().atlasGlyphs();
    r.drawText("Level 12", {360, 300}, 48, Rgba{255, 0, 0, 255});
    r.drawText("Level 21", {360, 300}, 48, kWhite);
    EXPECT_EQ(r.text().atlasGlyphs(), glyphs) << "colour and order need no new glyphs";
    // Many sizes and characters: the atlas fills, starts over, and the text still draws.
    for (int size = 8; size <= 256; size += 4)
        for (char c = 'A'; c <= 'Z'; ++c)
            r.drawText(std::string(1, c) + "gy", {360, 640}, float(size), kWhite);
    EXPECT_GT(r.text().atlasResets(), 0u);
    Rect after;
    EXPECT_TRUE(r.drawText("Level 12", {360, 300}, 48, kWhite, {}, &after));
    EXPECT_NEAR(after.w, atlasBox.w, 1.0f);
}

}  // namespace
}  // namespace rendertest
