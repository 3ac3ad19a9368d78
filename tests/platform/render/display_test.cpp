#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    r.beginFrame(kBlue);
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
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    r.beginFrame(kBlue);
    display->present();
    const std::string path = (dir / "missing" / "frame.png").string();
    EXPECT_FALSE(display->writeLastFrame(path));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0].rfind("screenshot: cannot write " + path + ": ", 0), 0u) << log.errors()[0];
    EXPECT_FALSE(savePng(Image{}, path));
    EXPECT_FALSE(loadImage((dir / "none.png").string()).has_value());
}

// A screenshot path that names no regular file is refused at once: nothing is written to it or put in its
// place, and the call does not wait (a FIFO would hold a plain open until a reader came).
struct ScreenshotTargetCase {
    const char* name;
    // Makes the target in `dir`; answers its path.
    std::string (*make)(const std::filesystem::path& dir);
    const char* why;
};
void PrintTo(const ScreenshotTargetCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreenshotTarget : public DisplayTest, public ::testing::WithParamInterface<ScreenshotTargetCase> {};

TEST_P(ScreenshotTarget, ThatIsNoRegularFileIsRefusedWithAnErrorLine) {
    testsupport::TempDir dir;
    const std::string path = GetParam().make(dir.path());
    const auto typeBefore = std::filesystem::symlink_status(path).type();
    Image image(8, 8);
    EXPECT_FALSE(savePng(image, path));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0], "screenshot: cannot write " + path + ": " + GetParam().why);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), typeBefore) << "left as it was";
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "target") << "nothing else is made";
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenshotTarget,
                         ::testing::Values(ScreenshotTargetCase{"devFull",
                                                                [](const std::filesystem::path&) {
                                                                    return std::string("/dev/full");
                                                                },
                                                                "it is a device, not a regular file"},
                                           ScreenshotTargetCase{"fifo",
                                                                [](const std::filesystem::path& dir) {
                                                                    const auto path = dir / "target";
                                                                    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
                                                                    return path.string();
                                                                },
                                                                "it is a FIFO, not a regular file"},
                                           ScreenshotTargetCase{"folder",
                                                                [](const std::filesystem::path& dir) {
                                                                    std::filesystem::create_directory(
                                                                        dir / "target");
                                                                    return (dir / "target").string();
                                                                },
                                                                "it is a folder"},
                                           ScreenshotTargetCase{"linkToNothing",
                                                                [](const std::filesystem::path& dir) {
                                                                    std::filesystem::create_symlink(
                                                                        dir / "gone", dir / "target");
                                                                    return (dir / "target").string();
                                                                },
                                                                "it is a link to nothing"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills up mid-write (a file size limit the write cannot pass, as on a full disk): false with an
// error line, the old file as it was, and no cut or temporary file left behind.
TEST_F(DisplayTest, ScreenshotOnAFullDiskFailsAndLeavesTheOldFile) {
    testsupport::TempDir dir;
    const auto path = dir / "shot.png";
    testsupport::writeText(path, "the previous screenshot");
    // Noise does not compress: the PNG is far larger than the limit.
    Image image(256, 256);
    uint32_t state = 2463534242u;
    for (auto& byte : image.rgba) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG, as one on a full disk with ENOSPC
        rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool ok = savePng(image, path.string());
        const bool said = log.errors().size() == 1 &&
                          log.errors()[0].rfind("screenshot: cannot write " + path.string() + ": ", 0) == 0;
        _exit(ok ? 10 : said ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the write claimed success; 11: no error line";
    EXPECT_EQ(firstBytes(path, 100), "the previous screenshot");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left";
    // Without the limit the same image is written whole, through a link to the file.
    std::filesystem::create_symlink(path, dir / "link.png");
    ASSERT_TRUE(savePng(image, (dir / "link.png").string()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
    const auto back = loadImage(path.string());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->rgba, image.rgba);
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
    EXPECT_FLOAT_EQ(content.w, 337.5f);
    EXPECT_FLOAT_EQ(content.x, 131.25f);

    display->setKeepLastFrame(true);
    Renderer r(*display, tavo::platform::SystemLanguage::English);
    r.beginFrame(kBlue, Rgba{0, 0, 0, 255});
    display->present();
    const Image frame = display->lastFrame();
    ASSERT_EQ(frame.width, 600);
    EXPECT_TRUE(colorNear(frame.at(300, 300), kBlue));
    EXPECT_TRUE(colorNear(frame.at(50, 300), Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace rendertest
