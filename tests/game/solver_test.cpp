// The bot's solver on small hand-made bodies: which way it turns, when it lets go, what it does without a
// known way out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Solver.h"

namespace {

using game::Polygon;
using tavo::platform::Vec2;

Polygon box(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A square room of half size 1 (walls 0.1 thick); with a door, the right wall has a gap at y -0.4..0.4.
std::shared_ptr<const std::vector<Polygon>> room(bool door) {
    auto walls = std::make_shared<std::vector<Polygon>>();
    walls->push_back(box(-1.1f, -1.1f, 1.1f, -1.0f));  // floor
    walls->push_back(box(-1.1f, 1.0f, 1.1f, 1.1f));    // ceiling
    walls->push_back(box(-1.1f, -1.0f, -1.0f, 1.0f));  // left
    if (door) {
        walls->push_back(box(1.0f, -1.0f, 1.1f, -0.4f));
        walls->push_back(box(1.0f, 0.4f, 1.1f, 1.0f));
    } else {
        walls->push_back(box(1.0f, -1.0f, 1.1f, 1.0f));
    }
    return walls;
}

TEST(Solver, TurnsGravityTowardsTheWayOutAndLetsGoOnceEveryRingIsOut) {
    struct Case {
        const char* name;
        bool door;
        float bodyAngle;
        std::vector<Vec2> rings;  // world positions; the body sits at the origin
        bool hold;
        float lowest;  // the turn rate asked, degrees per second, within [lowest, highest]
        float highest;
    };
    const game::SolverConfig config;
    const std::vector<Case> cases = {
        // Out is to the right: gravity must point along +x, that is the body turned clockwise by 90.
        {"upright: turn clockwise, as fast as allowed",
         true,
         0.0f,
         {{-0.5f, -0.6f}},
         true,
         -config.maxTurnRate,
         -config.maxTurnRate},
        {"nearly there: turn gently",
         true,
         -80.0f,
         {{0.052f, -0.295f}},
         true,
         -config.maxTurnRate / 2,
         -1.0f},
        {"turned too far: turn back", true, -150.0f, {{-0.15f, -0.26f}}, true, 1.0f, config.maxTurnRate},
        {"every ring is out of the body: let go", true, 0.0f, {{3.0f, -1.0f}}, false, 0, 0},
        {"no ring left at all: let go", true, 0.0f, {}, false, 0, 0},
        {"no way out known: turn steadily",
         false,
         0.0f,
         {{-0.5f, -0.6f}},
         true,
         config.sweepRate,
         config.sweepRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::LevelState state;
        state.walls = room(c.door);
        state.bodyAngle = c.bodyAngle;
        state.rings = c.rings;
        const game::SolverStep step = game::solveLevel(state, {}, config);
        EXPECT_EQ(step.move.hold, c.hold);
        EXPECT_GE(step.move.turnRate, c.lowest);
        EXPECT_LE(step.move.turnRate, c.highest);
    }
}

// A ring is out once it is past the outermost wall; inside, the way out leads through the door.
TEST(Solver, TheWayOutMapMeasuresThroughTheDoor) {
    const auto map = game::buildWayOutMap(*room(true), 0.2f, 0.05f);
    EXPECT_EQ(map->lengthFrom({2.0f, 0.0f}), 0.0f);
    const float fromMiddle = map->lengthFrom({0.0f, 0.0f});
    const float fromLeft = map->lengthFrom({-0.7f, 0.0f});
    EXPECT_GT(fromMiddle, 1.0f);
    EXPECT_NEAR(fromLeft - fromMiddle, 0.7f, 0.1f);
    const Vec2 ahead = map->stepAlong({-0.7f, 0.0f}, 0.5f);
    EXPECT_NEAR(ahead.x, -0.25f, 0.15f);  // half a unit on, give or take the grid's steps
    EXPECT_NEAR(ahead.y, 0.0f, 0.2f);
    const auto sealed = game::buildWayOutMap(*room(false), 0.2f, 0.05f);
    EXPECT_LT(sealed->lengthFrom({0.0f, 0.0f}), 0.0f);
}

}  // namespace
