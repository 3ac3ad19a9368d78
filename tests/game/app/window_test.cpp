// The player in a real window, end to end: an X server of its own (Xvfb), the window driven by xdotool as a
// person would drive it. Clicking play enters the game; dragging turns the level body, so the frame after
// the drag differs from the settled frame before it. Skipped when Xvfb or xdotool is not installed.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Fakes.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/json/Json.h"
#include "tavo/render/Image.h"
#include "tavo/render/Letterbox.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavo::platform::render::Image;
using testsupport::ChildProcess;
using testsupport::Output;

std::optional<std::string> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

template <class Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The play button's rectangle (viewport units) as the menu scene's data gives it.
std::optional<tavo::platform::ViewRect> playButtonRect() {
    const auto parsed =
        tavo::platform::parseJsonObject(readFile(testsupport::sourceDir() / "assets/scenes/Menu.json"));
    if (!parsed) return std::nullopt;
    for (const tavo::platform::JsonObject& object : parsed->get("objects").elements()) {
        if (object.get("name").asString() != "Canvas") continue;
        for (const tavo::platform::JsonObject& child : object.get("children").elements()) {
            if (child.get("name").asString() != "PlayButton") continue;
            const tavo::platform::JsonObject rect = child.get("button").get("rect");
            if (rect.size() != 4) return std::nullopt;
            float v[4];
            for (std::size_t i = 0; i < 4; ++i) v[i] = std::stof(rect.at(i).asString().value_or("0"));
            return tavo::platform::ViewRect{v[0], v[1], v[2], v[3]};
        }
    }
    return std::nullopt;
}

// Pixels that differ between two frames of the same size, inside the rows [top, bottom).
int differingPixels(const Image& a, const Image& b, int top, int bottom) {
    if (a.width != b.width || a.height != b.height) return a.width * a.height;
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.at(x, y) == b.at(x, y))) ++n;
    return n;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xvfb = onPath("Xvfb");
        xdotool = onPath("xdotool");
        if (!xvfb || !xdotool) GTEST_SKIP() << "needs Xvfb and xdotool (tools/install-deps.sh installs them)";
    }

    testsupport::ProcessResult xdo(const std::vector<std::string>& args) {
        return testsupport::runProcess(*xdotool, args, {{"DISPLAY", display}});
    }
    // Asks the player for a screenshot (SIGUSR1) and reads it once it says it is written.
    Image screenshot(ChildProcess& player) {
        const int before = occurrences(readFile(err), "screenshot: ");
        player.signal(SIGUSR1);
        const bool written =
            waitFor([&] { return occurrences(readFile(err), "screenshot: ") > before; }, 15000ms);
        EXPECT_TRUE(written) << "no screenshot after SIGUSR1";
        std::optional<Image> image = tavo::platform::render::loadImage(shot.string());
        return image ? *image : Image{};
    }

    // An X server on a display number it picks itself, kept as it is between clients (-noreset: without
    // it the server starts over each time its last client leaves, as every xdotool call here does, while
    // the player may be connecting). On a loaded machine, or beside another test run starting X servers
    // of its own, a fresh server now and then fails at start-up (two servers took the same display
    // number); another one is started then, a little later each time.
    std::unique_ptr<ChildProcess> startServer() {
        for (int attempt = 1; attempt <= 8; ++attempt) {
            if (attempt > 1) std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
            int fds[2];
            if (pipe(fds) != 0) return nullptr;
            testsupport::ProcessOptions options;
            options.out = Output::file(dir / "xvfb.out");
            options.err = Output::file(dir / "xvfb.err");
            options.keepFds = {fds[1]};
            options.stopSignal =
                SIGTERM;  // asked to end first: an X server then removes its socket and lock file
            auto candidate = std::make_unique<ChildProcess>(
                *xvfb,
                std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x1400x24",
                                         "-nolisten", "tcp", "-noreset"},
                options);
            close(fds[1]);
            pollfd ready{fds[0], POLLIN, 0};
            char number[32] = {};
            const bool started = poll(&ready, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0;
            close(fds[0]);
            if (!started) continue;
            display = ":" + std::to_string(std::atoi(number));
            if (waitFor([&] { return xdo({"getdisplaygeometry"}).exitCode == 0; }, 10000ms)) return candidate;
        }
        return nullptr;
    }

    std::optional<std::string> xvfb, xdotool;
    std::string display;
    testsupport::TempDir dir;
    fs::path shot = dir / "shot.png";
    fs::path err = dir / "player.err";
};

TEST_F(WindowTest, ClickingPlayEntersTheGameAndADragTurnsTheLevel) {
    // Under the sanitizers, leak checking is off for this one program: the window's system libraries (D-Bus,
    // the GL driver loaded at run time) keep allocations past exit. The headless runs keep it on.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    const int width = 450, height = 800;
    const auto startPlayer = [&] {
        testsupport::ProcessOptions options;
        options.env = {{"DISPLAY", display},
                       {"SDL_VIDEODRIVER", "x11"},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"ASAN_OPTIONS", asanOptions}};
        options.out = Output::file(dir / "player.out");
        options.err = Output::file(err);
        options.stopSignal = SIGTERM;
        return std::make_unique<ChildProcess>(
            RINGROLL_EXE,
            std::vector<std::string>{"--window", std::to_string(width) + "x" + std::to_string(height),
                                     "--screenshot", shot.string(), "--data-dir", (dir / "data").string()},
            options);
    };

    // Now and then, on a loaded machine shared with other X servers, the player has found no display on a
    // server that had just taken connections. That is the server's doing, not the player's: a new server
    // and a new player are started then, and a third such end fails with what each server said. Any other
    // early end fails the test at once.
    std::unique_ptr<ChildProcess> server, started;
    std::string window, lostDisplays;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        server = startServer();
        ASSERT_TRUE(server) << "no X server took connections on " << display << ": "
                            << readFile(dir / "xvfb.err");
        started = startPlayer();
        ChildProcess& player = *started;
        ASSERT_TRUE(waitFor(
            [&] {
                if (player.wait(0ms)) return true;  // ended: no window will come
                const auto found = xdo({"search", "--name", "^Ring Roll$"});
                window = found.out.substr(0, found.out.find('\n'));
                return found.exitCode == 0 && !window.empty();
            },
            20000ms))
            << "no window after 20 s: " << readFile(err);
        if (!player.wait(0ms)) break;
        const std::string said = readFile(err);
        if (said.find("no display for a window") == std::string::npos || attempt == 3) {
            FAIL() << "the player ended with " << *player.wait(0ms) << ": " << said << lostDisplays;
        }
        lostDisplays += "\n(before: no display on " + display + ", which xdotool " +
                        (xdo({"getdisplaygeometry"}).exitCode == 0 ? "still reached" : "no longer reached") +
                        "; its log: " + readFile(dir / "xvfb.err") + ")";
        started.reset();
        server.reset();
        std::error_code ignored;
        fs::remove(err, ignored);
    }
    ChildProcess& player = *started;
    const Image menu = screenshot(player);
    ASSERT_EQ(menu.width, width);

    // Play, where the letterbox puts the menu's play button in this window.
    const auto rect = playButtonRect();
    ASSERT_TRUE(rect);
    const tavo::platform::render::Letterbox box{720, 1280, width, height};
    const tavo::platform::render::Point play = box.logicalToWindow(
        {(rect->x + rect->w * 0.5f) * 720.0f, (1.0f - rect->y - rect->h * 0.5f) * 1280.0f});
    xdo({"mousemove", "--window", window, std::to_string(static_cast<int>(play.x)),
         std::to_string(static_cast<int>(play.y)), "click", "1"});
    ASSERT_TRUE(
        waitFor([&] { return readFile(err).find("levelstart level 0") != std::string::npos; }, 10000ms))
        << "the game scene did not start: " << readFile(err);

    // Wait for the level to settle: two frames apart in time that show the same picture. The upper half
    // of the window is compared: the first level's drag tutorial sweeps a fingertip across the lower half
    // until the first drag.
    const int upper = height / 2;
    Image settled;
    bool still = false;
    int moving = 0;
    for (int attempt = 0; attempt < 40 && !still; ++attempt) {
        const Image a = screenshot(player);
        std::this_thread::sleep_for(300ms);
        settled = screenshot(player);
        // A ring at rest may still rock by a pixel, which its notch shows: a few hundred pixels at most,
        // where the drag below changes thousands.
        moving = differingPixels(a, settled, 0, upper);
        still = moving <= 300;
    }
    ASSERT_TRUE(still) << "the level never came to rest: " << moving << " pixels still change";
    EXPECT_GT(differingPixels(menu, settled, 0, height), 1000) << "the game looks like the menu";

    // A drag to the right across the middle of the window.
    xdo({"mousemove", "--window", window, "100", "400", "mousedown", "1"});
    for (int x = 110; x <= 350; x += 10) {
        xdo({"mousemove", "--window", window, std::to_string(x), "400"});
        std::this_thread::sleep_for(20ms);
    }
    xdo({"mouseup", "1"});
    std::this_thread::sleep_for(300ms);
    const Image turned = screenshot(player);
    EXPECT_GT(differingPixels(settled, turned, 0, upper), 1000) << "the drag changed nothing";

    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(10000ms), std::optional<int>(0)) << readFile(err);
}

}  // namespace
