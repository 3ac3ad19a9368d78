#pragma once
// The autoplay bot's level solver: a pure function from what can be seen of a level (the body's walls and
// turn, the rings still in play, the collector) and the solver's own small memory to the pointer movement
// of this frame.
//
// The strategy is that of a person with a tilting maze: tilt the maze so that gravity pulls a ring along
// the way out. On its first call for a level the solver maps the body's walls (in the body's own frame) on
// a grid, marks the places a ring's centre can be (clear of every wall by the ring's radius), and measures
// from every such place the length of the shortest way out of the body (past its outermost wall). Each
// frame it guides one ring (the one nearest to getting out; once chosen it stays chosen until it is out or
// another is much nearer), looks a little way ahead along its way out, and turns the body towards the
// angle at which gravity points from the ring to that point, at a rate proportional to the remaining angle
// (capped, and lower while the ring still rolls fast). A ring that makes no headway for a while is shaken
// loose: the target angle swings to either side for a moment, and every third time without headway the
// body is instead turned steadily for a few seconds (one way, the next time the other), which tumbles the
// rings somewhere new. Rings already out of the body are left to fall into the collector; once none is
// left in the body the solver lets go. A ring the map cannot place (no way out known) is served by turning
// steadily one way, which sweeps a ring through most mazes in time.
//
// The pointer movement answers the direction only, as the drag rotation reads it (the distance moved does
// not matter): for a wanted turn rate w (degrees per second, positive counter-clockwise) and a drag law of
// `degreesPerRadian` (the drag behaviour's gain times its angle factor), the movement direction is
// a = w / degreesPerRadian radians from straight up towards the right, in screen pixels (y down):
// (sin a, -cos a). Rates beyond the drag's reach are clamped to just short of it (|a| <= pi - 0.01, so
// that the sign of the movement's tiny sideways part never reverses the turn).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tavo/platform/engine/Math.h"

namespace game {

using Polygon = std::vector<tavo::platform::Vec2>;

struct LevelState {
    double time = 0.0;                                  // game time, seconds
    float bodyAngle = 0.0f;                             // the level body's turn about the view axis, degrees
    tavo::platform::Vec2 bodyCenter;                    // world position of the level body's origin
    std::shared_ptr<const std::vector<Polygon>> walls;  // the body's walls, convex outlines in its frame
    std::vector<tavo::platform::Vec2> rings;            // world positions of the rings still in play
    float ringRadius = 0.2f;
    tavo::platform::Vec2 collector;      // world position of the collecting zone
    float degreesPerRadian = 57.29578f;  // the drag law: degrees per second per radian of direction
};

struct SolverConfig {
    float maxTurnRate = 120.0f;  // degrees per second
    float turnGain = 2.0f;       // degrees per second per degree of remaining angle
    float lookAhead = 0.9f;      // how far ahead along the way out gravity should point, world units
    float cellSize = 0.08f;      // of the map
    double stuckSeconds = 2.5;   // a ring without headway for this long is shaken loose ...
    double shakeSeconds = 1.5;   // ... for this long
    float shakeAngle = 70.0f;    // degrees to either side
    float sweepRate = 80.0f;     // the steady turn for rings the map cannot place ...
    int shakesBeforeSweep = 3;   // ... and, every this many shakes without headway, ...
    double sweepSeconds = 4.0;   // ... for this long, one way and then the other
    float trackDistance = 0.5f;  // a ring this close to where the guided one was is the guided one
    float switchMargin = 1.5f;   // another ring must be this much nearer its way out to be guided instead
    float settleSpeed = 1.5f;    // above this speed (units per second) the guided ring slows the turn down
};

// The way-out map of one level body (built once, then shared by the solver's memories).
struct WayOutMap {
    float cell = 0.08f;
    int size = 0;  // cells per side; the map covers [-extent, extent] on both axes
    float extent = 0.0f;
    float outerRadius = 0.0f;     // past this (in the body's frame) a ring is out
    std::vector<float> distance;  // per cell: length of the way out; negative where a ring cannot be

    float at(int ix, int iy) const { return distance[static_cast<std::size_t>(iy * size + ix)]; }
    // The way-out length from a point of the body's frame (the nearest free cell nearby); negative when
    // none is known.
    float lengthFrom(tavo::platform::Vec2 p) const;
    // The point `ahead` units further along the way out from p (p itself when none is known).
    tavo::platform::Vec2 stepAlong(tavo::platform::Vec2 p, float ahead) const;
};

std::shared_ptr<const WayOutMap> buildWayOutMap(const std::vector<Polygon>& walls, float ringRadius,
                                                float cell);

struct SolverMemory {
    std::shared_ptr<const WayOutMap> map;
    bool hasTarget = false;
    tavo::platform::Vec2 targetLocal;  // the ring being guided, where it was last seen (body frame) ...
    double seenAt = 0.0;               // ... and when
    float ringSpeed = 0.0f;            // its speed in the body's frame, smoothed
    float bestLength = 1e9f;           // its best way-out length so far
    double lastHeadway = 0.0;
    double shakeUntil = -1.0;
    int shakes = 0;
    int turnSign = 0;  // the way the body was turned last (+1 counter-clockwise)
    double sweepUntil = -1.0;
    int sweepDirection = -1;
};

struct PointerMove {
    bool hold = false;               // keep the pointer down and move it
    tavo::platform::Vec2 direction;  // unit vector in screen pixels (y down); meaningful when hold is true
    float turnRate = 0.0f;           // the turn rate this movement asks for, degrees per second
    // How far the body should turn from here, degrees, positive counter-clockwise: the angle left to the
    // one the guided ring wants, or what is left of a sweep (a second's worth for rings the map cannot
    // place). Meaningful when hold is true.
    float turnBy = 0.0f;
};

struct SolverStep {
    PointerMove move;
    SolverMemory memory;
};

SolverStep solveLevel(const LevelState& state, const SolverMemory& memory, const SolverConfig& config = {});

// The movement direction (screen pixels, y down) that turns at `turnRate` under the given drag law.
tavo::platform::Vec2 directionForTurnRate(float turnRate, float degreesPerRadian);

}  // namespace game
