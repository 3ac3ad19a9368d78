#pragma once
// Shared set-up of the drawing layer's tests: no display and no sound card are needed (headless drawing,
// SDL's dummy video and audio drivers), and the layer's log lines are captured.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/Services.h"
#include "platform/render/Display.h"
#include "platform/render/Renderer.h"
#include "tests/support/Fakes.h"

namespace rendertest {

using namespace platform::render;

class RenderTest : public ::testing::Test {
protected:
    RenderTest() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::Services s = platform::services();
        s.log = &log;
        m_previous = platform::install(s);
    }
    ~RenderTest() override { platform::install(m_previous); }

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
    platform::Services m_previous;
};

inline ::testing::AssertionResult colorNear(Rgba actual, Rgba expected, int tolerance = 2) {
    auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b)
                                         << ") expected (" << int(expected.r) << "," << int(expected.g) << ","
                                         << int(expected.b) << ")";
}

}  // namespace rendertest
