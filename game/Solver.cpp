#include "Solver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <queue>
#include <utility>

namespace game {

using tavo::platform::Vec2;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
float length(Vec2 a) {
    return std::sqrt(dot(a, a));
}

float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float l2 = dot(ab, ab);
    float t = l2 > 0.0f ? dot(p - a, ab) / l2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return length(p - (a + ab * t));
}

// Distance from p to a convex outline (0 inside).
float polygonDistance(Vec2 p, const Polygon& poly) {
    if (poly.empty()) return std::numeric_limits<float>::infinity();
    if (poly.size() == 1) return length(p - poly[0]);
    bool inside = poly.size() >= 3;
    float sign = 0.0f;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec2 a = poly[i];
        const Vec2 b = poly[(i + 1) % poly.size()];
        best = std::min(best, segmentDistance(p, a, b));
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross != 0.0f) {
            if (sign == 0.0f) sign = cross > 0 ? 1.0f : -1.0f;
            if (cross * sign < 0.0f) inside = false;
        }
    }
    return inside ? 0.0f : best;
}

float wrapDegrees(float d) {
    d = std::fmod(d + 180.0f, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d - 180.0f;
}

Vec2 rotate(Vec2 v, float degrees) {
    const float a = degrees * tavo::platform::kDegToRad;
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

struct Cell {
    int x = -1;
    int y = -1;
    bool valid() const { return x >= 0; }
};

Cell nearestFree(const WayOutMap& map, Vec2 p) {
    if (map.size == 0) return {};
    const int cx = static_cast<int>(std::floor((p.x + map.extent) / map.cell));
    const int cy = static_cast<int>(std::floor((p.y + map.extent) / map.cell));
    Cell best;
    float bestScore = std::numeric_limits<float>::infinity();
    const int reach = 4;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const int x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= map.size || y >= map.size) continue;
            const float d = map.at(x, y);
            if (d < 0.0f) continue;
            const Vec2 centre{(static_cast<float>(x) + 0.5f) * map.cell - map.extent,
                              (static_cast<float>(y) + 0.5f) * map.cell - map.extent};
            const float score = length(centre - p) * 4.0f + d * 0.05f;
            if (score < bestScore) {
                bestScore = score;
                best = {x, y};
            }
        }
    }
    return best;
}

Vec2 centreOf(const WayOutMap& map, Cell c) {
    return {(static_cast<float>(c.x) + 0.5f) * map.cell - map.extent,
            (static_cast<float>(c.y) + 0.5f) * map.cell - map.extent};
}

}  // namespace

float WayOutMap::lengthFrom(Vec2 p) const {
    if (length(p) > outerRadius) return 0.0f;
    const Cell c = nearestFree(*this, p);
    return c.valid() ? at(c.x, c.y) : -1.0f;
}

Vec2 WayOutMap::stepAlong(Vec2 p, float ahead) const {
    Cell c = nearestFree(*this, p);
    if (!c.valid()) return p;
    float travelled = 0.0f;
    while (travelled < ahead) {
        const float here = at(c.x, c.y);
        if (here <= 0.0f) break;
        Cell next;
        float best = here;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const int x = c.x + dx, y = c.y + dy;
                if (x < 0 || y < 0 || x >= size || y >= size) continue;
                const float d = at(x, y);
                if (d >= 0.0f && d < best) {
                    best = d;
                    next = {x, y};
                }
            }
        }
        if (!next.valid()) break;
        travelled += (next.x != c.x && next.y != c.y) ? cell * std::numbers::sqrt2_v<float> : cell;
        c = next;
    }
    return centreOf(*this, c);
}

std::shared_ptr<const WayOutMap> buildWayOutMap(const std::vector<Polygon>& walls, float ringRadius,
                                                float cell) {
    auto map = std::make_shared<WayOutMap>();
    cell = std::max(cell, 0.02f);
    map->cell = cell;
    float outer = 0.0f;
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    boxes.reserve(walls.size());
    for (const Polygon& poly : walls) {
        Box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vec2& v : poly) {
            outer = std::max(outer, length(v));
            b = {std::min(b.x0, v.x), std::min(b.y0, v.y), std::max(b.x1, v.x), std::max(b.y1, v.y)};
        }
        boxes.push_back(b);
    }
    map->outerRadius = outer + ringRadius;
    map->extent = map->outerRadius + 4.0f * cell;
    map->size = std::min(2000, static_cast<int>(std::ceil(2.0f * map->extent / cell)));
    const int n = map->size;
    map->distance.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), -1.0f);

    const float clearance = ringRadius + 0.02f;
    std::vector<char> freeCell(map->distance.size(), 0);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const Vec2 c = centreOf(*map, {x, y});
            const int index = y * n + x;
            bool blocked = false;
            for (std::size_t i = 0; i < walls.size() && !blocked; ++i) {
                const Box& b = boxes[i];
                if (c.x < b.x0 - clearance || c.x > b.x1 + clearance || c.y < b.y0 - clearance ||
                    c.y > b.y1 + clearance)
                    continue;
                blocked = polygonDistance(c, walls[i]) < clearance;
            }
            if (blocked) continue;
            freeCell[static_cast<std::size_t>(index)] = 1;
            if (length(c) > map->outerRadius) {
                map->distance[static_cast<std::size_t>(index)] = 0.0f;
                open.push({0.0f, index});
            }
        }
    }
    // Shortest ways out (Dijkstra over free cells; a diagonal step needs both of its sides free).
    const float diagonal = cell * std::numbers::sqrt2_v<float>;
    while (!open.empty()) {
        const auto [d, index] = open.top();
        open.pop();
        if (d > map->distance[static_cast<std::size_t>(index)]) continue;
        const int x = index % n, y = index / n;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
                const auto ni = static_cast<std::size_t>(ny * n + nx);
                if (!freeCell[ni]) continue;
                if (dx != 0 && dy != 0 &&
                    (!freeCell[static_cast<std::size_t>(y * n + nx)] ||
                     !freeCell[static_cast<std::size_t>(ny * n + x)]))
                    continue;
                const float nd = d + (dx != 0 && dy != 0 ? diagonal : cell);
                float& slot = map->distance[ni];
                if (slot < 0.0f || nd < slot) {
                    slot = nd;
                    open.push({nd, static_cast<int>(ni)});
                }
            }
        }
    }
    return map;
}

Vec2 directionForTurnRate(float turnRate, float degreesPerRadian) {
    if (!(std::fabs(degreesPerRadian) > 0.0f)) return {0, -1};
    // Just short of straight down: there the sign of a vanishing dx decides the way, and sin(pi) in
    // floats is a tiny negative number, which would turn the body the wrong way at full rate.
    const float reach = kPi - 0.01f;
    const float a = std::clamp(turnRate / degreesPerRadian, -reach, reach);
    return {std::sin(a), -std::cos(a)};
}

SolverStep solveLevel(const LevelState& state, const SolverMemory& memory, const SolverConfig& config) {
    SolverStep out;
    SolverMemory& m = out.memory;
    m = memory;
    if (!m.map && state.walls) m.map = buildWayOutMap(*state.walls, state.ringRadius, config.cellSize);

    // The rings in the body's frame, with their ways out.
    struct Seen {
        Vec2 local;
        float length;
    };
    std::vector<Seen> inside;
    bool unknown = false;
    for (const Vec2& ring : state.rings) {
        const Vec2 local = rotate(ring - state.bodyCenter, -state.bodyAngle);
        const float l = m.map ? m.map->lengthFrom(local) : -1.0f;
        if (l == 0.0f) continue;  // out of the body: falling to the collector
        if (l < 0.0f) {
            unknown = true;
            continue;
        }
        inside.push_back({local, l});
    }
    if (inside.empty() && !unknown) return out;  // nothing left in the body

    float rate = config.sweepRate;
    float turnBy = config.sweepRate;  // a second of the steady turn
    if (!inside.empty()) {
        // The ring being guided goes on being guided (found again as the one nearest to where it was),
        // unless another is much nearer its way out: two rings asking for opposite turns must not take
        // turns at being served.
        std::size_t best = 0;
        for (std::size_t i = 1; i < inside.size(); ++i)
            if (inside[i].length < inside[best].length) best = i;
        if (m.hasTarget) {
            std::size_t same = 0;
            float nearest = std::numeric_limits<float>::infinity();
            for (std::size_t i = 0; i < inside.size(); ++i) {
                const float d = length(inside[i].local - m.targetLocal);
                if (d < nearest) {
                    nearest = d;
                    same = i;
                }
            }
            if (nearest < config.trackDistance &&
                inside[same].length <= inside[best].length + config.switchMargin)
                best = same;
        }
        const Seen& ring = inside[best];
        const bool continuing = m.hasTarget && length(ring.local - m.targetLocal) < config.trackDistance;
        if (!continuing) {
            m.shakes = 0;
            m.bestLength = ring.length;
            m.lastHeadway = state.time;
        } else if (ring.length < m.bestLength - 0.05f) {
            m.bestLength = ring.length;
            m.lastHeadway = state.time;
        }
        // How fast the ring moves in the body's frame: a ring still rolling is let settle before the body
        // turns much further, or it is flung about.
        float speed = 0.0f;
        if (continuing && state.time > m.seenAt)
            speed = length(ring.local - m.targetLocal) / static_cast<float>(state.time - m.seenAt);
        m.ringSpeed = continuing ? m.ringSpeed + (speed - m.ringSpeed) * 0.3f : 0.0f;
        m.hasTarget = true;
        m.targetLocal = ring.local;
        m.seenAt = state.time;
        if (state.time - m.lastHeadway >= config.stuckSeconds && state.time >= m.shakeUntil &&
            state.time >= m.sweepUntil) {
            ++m.shakes;
            m.lastHeadway = state.time;
            if (m.shakes % config.shakesBeforeSweep == 0) {
                // Shaking did not free it: tumble everything for a while, then guide afresh.
                m.sweepUntil = state.time + config.sweepSeconds;
                m.sweepDirection = -m.sweepDirection;
            } else {
                m.shakeUntil = state.time + config.shakeSeconds;
            }
        }
        const Vec2 ahead = m.map->stepAlong(ring.local, config.lookAhead) - ring.local;
        float targetAngle = state.bodyAngle;
        if (length(ahead) > 1e-4f) targetAngle = std::atan2(-ahead.x, -ahead.y) * tavo::platform::kRadToDeg;
        if (state.time < m.shakeUntil) {
            const double phase = std::fmod((m.shakeUntil - state.time) / 0.75, 2.0);
            targetAngle += (phase < 1.0 ? 1.0f : -1.0f) * config.shakeAngle;
        }
        float error = wrapDegrees(targetAngle - state.bodyAngle);
        // Half a turn away either way round is the same: keep turning the way the body already turns, or
        // the answer flips from frame to frame and the body stands still.
        if (std::fabs(error) > 150.0f && m.turnSign != 0 && (error > 0.0f) != (m.turnSign > 0))
            error -= std::copysign(360.0f, error);
        float cap = config.maxTurnRate;
        if (m.ringSpeed > config.settleSpeed) cap *= config.settleSpeed / m.ringSpeed;
        rate = std::clamp(error * config.turnGain, -cap, cap);
        turnBy = error;
        if (state.time < m.sweepUntil) {
            rate = config.sweepRate * static_cast<float>(m.sweepDirection);
            turnBy = rate * static_cast<float>(m.sweepUntil - state.time);
        }
        if (std::fabs(rate) > 1.0f) m.turnSign = rate > 0.0f ? 1 : -1;
    }
    out.move.hold = true;
    out.move.turnRate = rate;
    out.move.turnBy = turnBy;
    out.move.direction = directionForTurnRate(rate, state.degreesPerRadian);
    return out;
}

}  // namespace game
