#pragma once
// Shared set-up of the drawing layer's tests: no display and no sound card are needed (headless drawing,
// SDL's dummy video and audio drivers), and the layer's log lines are captured.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "support/Fakes.h"
#include "tavo/platform/Services.h"
#include "tavo/render/Display.h"
#include "tavo/render/Renderer.h"

namespace rendertest {

using namespace tavo::platform::render;

class RenderTest : public ::testing::Test {
  protected:
    RenderTest() : m_video("SDL_VIDEODRIVER", "dummy"), m_audio("SDL_AUDIODRIVER", "dummy") {
        tavo::platform::Services s = tavo::platform::services();
        s.log = &log;
        m_previous = tavo::platform::install(s);
    }
    ~RenderTest() override { tavo::platform::install(m_previous); }

    // A headless display of the given size with the default 720x1280 design area.
    std::unique_ptr<Display> headless(int w = 720, int h = 1280) {
        DisplayOptions o;
        o.headless = true;
        o.width = w;
        o.height = h;
        auto d = Display::open(o);
        EXPECT_NE(d, nullptr);
        return d;
    }

    testsupport::CapturingLog log;

  private:
    // Sets an environment variable for the test's lifetime and puts the old value back afterwards, so
    // that later tests in the same process see the environment they started with.
    class ScopedEnv {
      public:
        ScopedEnv(const char* name, const char* value) : m_name(name) {
            if (const char* old = std::getenv(name)) m_old = old;
            setenv(name, value, 1);
        }
        ~ScopedEnv() {
            if (m_old) {
                setenv(m_name, m_old->c_str(), 1);
            } else {
                unsetenv(m_name);
            }
        }
        ScopedEnv(const ScopedEnv&) = delete;
        ScopedEnv& operator=(const ScopedEnv&) = delete;

      private:
        const char* m_name;
        std::optional<std::string> m_old;
    };

    ScopedEnv m_video;
    ScopedEnv m_audio;
    tavo::platform::Services m_previous;
};

inline ::testing::AssertionResult colorNear(Rgba actual, Rgba expected, int tolerance = 2) {
    auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ") expected ("
           << int(expected.r) << "," << int(expected.g) << "," << int(expected.b) << ")";
}

}  // namespace rendertest
