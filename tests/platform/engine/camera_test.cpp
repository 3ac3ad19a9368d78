// The main camera: window pixels to viewport through the letterbox, viewport to world for the orthographic
// view, and back.

#include <gtest/gtest.h>

#include "tavo/platform/engine/Camera.h"

namespace {

using tavo::platform::Camera;
using tavo::platform::Vec3;

struct LetterboxCase {
    int w, h;
    tavo::platform::PixelRect content;  // where the 720x1280 view lands
};

class CameraLetterbox : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(CameraLetterbox, ScreenPointsMapToTheViewportOfTheContentArea) {
    const LetterboxCase& c = GetParam();
    Camera cam;
    cam.setScreenSize(c.w, c.h);
    const tavo::platform::PixelRect r = cam.contentRect();
    EXPECT_NEAR(r.x, c.content.x, 1e-3f);
    EXPECT_NEAR(r.y, c.content.y, 1e-3f);
    EXPECT_NEAR(r.w, c.content.w, 1e-3f);
    EXPECT_NEAR(r.h, c.content.h, 1e-3f);

    // The content's top-left pixel corner is viewport (0, 1); its bottom-right corner is (1, 0).
    const Vec3 topLeft = cam.screenToViewport({r.x, r.y, 0});
    const Vec3 bottomRight = cam.screenToViewport({r.x + r.w, r.y + r.h, 0});
    const Vec3 centre = cam.screenToViewport({c.w / 2.0f, c.h / 2.0f, 0});
    EXPECT_NEAR(topLeft.x, 0, 1e-5f);
    EXPECT_NEAR(topLeft.y, 1, 1e-5f);
    EXPECT_NEAR(bottomRight.x, 1, 1e-5f);
    EXPECT_NEAR(bottomRight.y, 0, 1e-5f);
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    // A point in a bar lies outside 0..1; every point comes back where it was.
    const Vec3 corner = cam.screenToViewport({0, 0, 0});
    EXPECT_TRUE(r.x > 0 ? corner.x < 0 : corner.y > 1 || r.y == 0);
    const Vec3 back = cam.viewportToScreen(cam.screenToViewport({123, 456, 0}));
    EXPECT_NEAR(back.x, 123, 1e-3f);
    EXPECT_NEAR(back.y, 456, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CameraLetterbox,
    ::testing::Values(LetterboxCase{720, 1280, {0, 0, 720, 1280}},
                      LetterboxCase{1440, 2560, {0, 0, 1440, 2560}},
                      LetterboxCase{1000, 1280, {140, 0, 720, 1280}},  // bars left and right
                      LetterboxCase{720, 2000, {0, 360, 720, 1280}},   // bars above and below
                      LetterboxCase{1920, 1080, {656.25f, 0, 607.5f, 1080}}));

TEST(CameraView, ViewportMapsOntoTheOrthographicViewAroundTheCamera) {
    Camera cam;
    cam.position = {1, 2, -10};
    cam.orthographicSize = 6.4f;  // half height; the width follows the 9:16 design
    const Vec3 bl = cam.viewportToWorld({0, 0, 10});
    const Vec3 tr = cam.viewportToWorld({1, 1, 10});
    EXPECT_NEAR(bl.x, 1 - 3.6f, 1e-5f);
    EXPECT_NEAR(bl.y, 2 - 6.4f, 1e-5f);
    EXPECT_NEAR(bl.z, 0, 1e-5f);
    EXPECT_NEAR(tr.x, 1 + 3.6f, 1e-5f);
    EXPECT_NEAR(tr.y, 2 + 6.4f, 1e-5f);
    const Vec3 v = cam.worldToViewport({2, 3, 0});
    const Vec3 w = cam.viewportToWorld(v);
    EXPECT_NEAR(w.x, 2, 1e-5f);
    EXPECT_NEAR(w.y, 3, 1e-5f);
    cam.setScreenSize(1440, 2560);
    EXPECT_NEAR(cam.pixelsPerUnit(), 2560 / 12.8f, 1e-3f);
    EXPECT_NEAR(cam.designScale(), 2.0f, 1e-6f);
    const tavo::platform::PixelRect button =
        cam.viewportToScreen(tavo::platform::ViewRect{0.25f, 0.1f, 0.5f, 0.1f});
    EXPECT_NEAR(button.x, 360, 1e-3f);
    EXPECT_NEAR(button.y, 2560 * 0.8f, 1e-2f);
    EXPECT_NEAR(button.w, 720, 1e-3f);
    EXPECT_NEAR(button.h, 256, 1e-2f);
}

}  // namespace
