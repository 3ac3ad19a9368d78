/*
 * Exercises a display's output side by drawing with a Renderer, presenting, then checking the
 * saved PNG, the kept frame or the log. setKeepLastFrame(true) comes before the first frame where
 * a test reads back the presented picture, and present() is what turns drawing into that picture.
 * The headless cases cover writing and failing to write a screenshot; the window case covers size
 * and letterbox bars. The log collected by the fixture is part of the checked result.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/RenderTestSupport.h"

namespace rendertest {
namespace {

constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kGreen{0, 255, 0, 255};

using DisplayTest = RenderTest;

// The buffer is cut to the count actually read, so a missing or short file gives a shorter string
// and the comparison fails, with no zero padding left in it.
std::string firstBytes(const std::filesystem::path& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The screenshot is the last presented frame, even when the next frame has begun drawing.
TEST_F(DisplayTest, ScreenshotWritesTheLastFrameAsAPngThatReadsBack) {
    testsupport::TempDir dir;
    auto display = headless(360, 640);
    display->setKeepLastFrame(true);
    Renderer r(*display, platform::SystemLanguage::English);
    r.beginFrame(kBlue);
    // The box takes half extents, so it spans 260..460 by 540..740 in logical units. At scale 0.5
    // that is 130..230 by 270..370 in the file, which puts (180, 320) inside and (10, 10) outside.
    r.fillBox({360, 640}, 100, 100, 0.0f,
              Material::solid(kGreen));  // logical: the middle of the half-size frame
    display->present();
    r.beginFrame(Rgba{255, 0, 0, 255});

    const auto path = dir / "frame.png";
    ASSERT_TRUE(display->writeLastFrame(path.string()));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"screenshot: " + path.string()});
    EXPECT_EQ(firstBytes(path, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const auto back = loadImage(path.string());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 360);
    EXPECT_EQ(back->height, 640);
    EXPECT_TRUE(colorNear(back->at(180, 320), kGreen));
    EXPECT_TRUE(colorNear(back->at(10, 10), kBlue));
    EXPECT_EQ(back->at(10, 10).a, 255);
}

TEST_F(DisplayTest, UnwritableScreenshotIsAnErrorLineAndFalse) {
    testsupport::TempDir dir;
    auto display = headless(90, 160);
    Renderer r(*display, platform::SystemLanguage::English);
    r.beginFrame(kBlue);
    display->present();
    const std::string path = (dir / "missing" / "frame.png").string();
    EXPECT_FALSE(display->writeLastFrame(path));
    ASSERT_EQ(log.errors().size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test: the reason after
    // the last colon may vary by system.
    EXPECT_EQ(log.errors()[0].rfind("screenshot: cannot write " + path + ": ", 0), 0u) << log.errors()[0];
    EXPECT_FALSE(savePng(Image{}, path));
    EXPECT_FALSE(loadImage((dir / "none.png").string()).has_value());
}

// A real window on SDL's dummy video driver: the window code path without a display server.
TEST_F(DisplayTest, WindowHonoursItsSizeAndLetterboxesTheDesignArea) {
    DisplayOptions o;
    o.width = 600;
    o.height = 600;
    o.vsync = false;
    auto display = Display::open(o);
    ASSERT_NE(display, nullptr) << (log.lines().empty() ? "" : log.lines().back().text);
    EXPECT_FALSE(display->headless());
    EXPECT_NE(display->windowId(), 0u);
    EXPECT_EQ(display->outputWidth(), 600);
    EXPECT_EQ(display->outputHeight(), 600);
    const Rect content = display->letterbox().content();
    // The scale is min(600/720, 600/1280) = 0.46875, so the content is 720 * 0.46875 = 337.5 wide
    // and each side bar is (600 - 337.5) / 2 = 131.25.
    EXPECT_FLOAT_EQ(content.w, 337.5f);
    EXPECT_FLOAT_EQ(content.x, 131.25f);

    display->setKeepLastFrame(true);
    Renderer r(*display, platform::SystemLanguage::English);
    r.beginFrame(kBlue, Rgba{0, 0, 0, 255});
    display->present();
    const Image frame = display->lastFrame();
    ASSERT_EQ(frame.width, 600);
    EXPECT_TRUE(colorNear(frame.at(300, 300), kBlue));
    EXPECT_TRUE(colorNear(frame.at(50, 300), Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace rendertest
