// The player in a real window, end to end: an X server of its own (Xvfb), the window driven by xdotool as a
// person would drive it. Clicking play enters the game; dragging turns the level body, so the frame after
// the drag differs from the settled frame before it. Skipped when Xvfb or xdotool is not installed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Fakes.h"
#include "support/RunProcess.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/json/Json.h"
#include "tavo/render/Image.h"
#include "tavo/render/Letterbox.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::render::Image;

std::optional<std::string> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// A child process with its output in files; killed (and reaped) when this object goes. Everything the
// child needs is built before fork: after it, until exec, only async-signal-safe calls.
class Child {
  public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, const fs::path& out, const fs::path& err,
          int keepFd = -1) {
        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (env.count(entry.substr(0, entry.find('='))) == 0) envStrings.push_back(entry);
        }
        for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStrings{program};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        m_pid = fork();
        if (m_pid == 0) {
            dup2(o, 1);
            dup2(e, 2);
            for (int fd = 3; fd < 256; ++fd)
                if (fd != keepFd) close(fd);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(o);
        close(e);
    }
    // Asked to end first (an X server then removes its socket and lock file), killed if it will not.
    ~Child() {
        if (m_pid <= 0 || m_exit) return;
        kill(m_pid, SIGTERM);
        if (!wait(3000ms)) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit code once it has ended within `timeout`; nothing while it runs.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!m_exit) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(20ms);
        }
        return m_exit;
    }

  private:
    pid_t m_pid = -1;
    std::optional<int> m_exit;
};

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
std::optional<platform::ViewRect> playButtonRect() {
    const auto parsed =
        platform::parseJsonObject(readFile(testsupport::sourceDir() / "assets/scenes/Menu.json"));
    if (!parsed) return std::nullopt;
    for (const platform::JsonObject& object : parsed->get("objects").elements()) {
        if (object.get("name").asString() != "Canvas") continue;
        for (const platform::JsonObject& child : object.get("children").elements()) {
            if (child.get("name").asString() != "PlayButton") continue;
            const platform::JsonObject rect = child.get("button").get("rect");
            if (rect.size() != 4) return std::nullopt;
            float v[4];
            for (std::size_t i = 0; i < 4; ++i) v[i] = std::stof(rect.at(i).asString().value_or("0"));
            return platform::ViewRect{v[0], v[1], v[2], v[3]};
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
    Image screenshot(Child& player) {
        const int before = occurrences(readFile(err), "screenshot: ");
        kill(player.pid(), SIGUSR1);
        const bool written =
            waitFor([&] { return occurrences(readFile(err), "screenshot: ") > before; }, 15000ms);
        EXPECT_TRUE(written) << "no screenshot after SIGUSR1";
        std::optional<Image> image = platform::render::loadImage(shot.string());
        return image ? *image : Image{};
    }

    std::optional<std::string> xvfb, xdotool;
    std::string display;
    testsupport::TempDir dir;
    fs::path shot = dir / "shot.png";
    fs::path err = dir / "player.err";
};

TEST_F(WindowTest, ClickingPlayEntersTheGameAndADragTurnsTheLevel) {
    // An X server on a display number it picks itself. On a loaded machine, or beside another test run
    // starting X servers of its own, a fresh server now and then fails at start-up (two servers took the
    // same display number); another one is started then, a little later each time.
    std::unique_ptr<Child> server;
    for (int attempt = 1; attempt <= 8 && !server; ++attempt) {
        if (attempt > 1) std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        auto candidate = std::make_unique<Child>(
            *xvfb,
            std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x1400x24",
                                     "-nolisten", "tcp"},
            std::map<std::string, std::string>{}, dir / "xvfb.out", dir / "xvfb.err", fds[1]);
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        char number[32] = {};
        const bool started = poll(&ready, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0;
        close(fds[0]);
        if (!started) continue;
        display = ":" + std::to_string(std::atoi(number));
        if (waitFor([&] { return xdo({"getdisplaygeometry"}).exitCode == 0; }, 10000ms))
            server = std::move(candidate);
    }
    ASSERT_TRUE(server) << "no X server took connections on " << display << ": "
                        << readFile(dir / "xvfb.err");

    // Under the sanitizers, leak checking is off for this one program: the window's system libraries (D-Bus,
    // the GL driver loaded at run time) keep allocations past exit. The headless runs keep it on.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    const int width = 450, height = 800;
    Child player(RINGROLL_EXE,
                 {"--window", std::to_string(width) + "x" + std::to_string(height), "--screenshot",
                  shot.string(), "--data-dir", (dir / "data").string()},
                 {{"DISPLAY", display},
                  {"SDL_VIDEODRIVER", "x11"},
                  {"SDL_AUDIODRIVER", "dummy"},
                  {"ASAN_OPTIONS", asanOptions}},
                 dir / "player.out", err);
    std::string window;
    ASSERT_TRUE(waitFor(
        [&] {
            if (player.wait(0ms)) return true;  // ended: no window will come
            const auto found = xdo({"search", "--name", "^Ring Roll$"});
            window = found.out.substr(0, found.out.find('\n'));
            return found.exitCode == 0 && !window.empty();
        },
        20000ms))
        << "no window after 20 s: " << readFile(err);
    ASSERT_FALSE(player.wait(0ms)) << "the player ended with " << *player.wait(0ms) << ": " << readFile(err);
    const Image menu = screenshot(player);
    ASSERT_EQ(menu.width, width);

    // Play, where the letterbox puts the menu's play button in this window.
    const auto rect = playButtonRect();
    ASSERT_TRUE(rect);
    const platform::render::Letterbox box{720, 1280, width, height};
    const platform::render::Point play = box.logicalToWindow(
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

    kill(player.pid(), SIGTERM);
    EXPECT_EQ(player.wait(10000ms), std::optional<int>(0)) << readFile(err);
}

}  // namespace
