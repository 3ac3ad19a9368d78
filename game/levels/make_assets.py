#!/usr/bin/env python3
"""Writes the game's level templates (assets/levels/LevelNN.json) and its two scenes (assets/scenes/Game.json,
assets/scenes/Menu.json) from the designs below. The walls are convex quads in the level body's own frame
(arcs, segments, squares with doors, spirals); rings are dynamic bodies tagged "Ring"; every level body is
tagged "Level", turns about its origin and carries a drag behaviour. Designs are keyed by a number (the first
fifteen) or a name (generated families: spirals 'sp_<turns>_<way>_<start angle>', depth-first mazes
'mz<grid>_<seed>', hourglasses 'hg_<exit angle>_<neck>' and with three rings 'hg3_<exit angle>_<neck>',
chambers 'ch_<turn>' and 'ch_<turn>_<exit angle>'); ORDER lists the ones played,
easiest first by the solver's time in `ringroll --level-report`, and LevelNN is ORDER[NN - 1].

Edit the designs here and run this script (python3 game/levels/make_assets.py) rather than editing the JSON
by hand. `make_assets.py --candidates DIR` writes every design, in a copy of the assets, for measuring with
`ringroll --level-report --assets DIR`. A design must keep its rings inside until the body is turned, leave passages at
least 0.55 wide (the rings are 0.4 across), and stay within a radius of 2.85 around the body's origin (a
square's corners too: half sizes up to 1.95), which sits at (0, 0.9): the funnel below and the side walls of
the game scene leave that much room, so that a ring falling beside the body is never caught by a wall sweeping
past. The game
tests check that the autoplay bot solves every level and that no level gives up a ring untouched.
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.normpath(os.path.join(HERE, '..', '..', 'assets'))
LEVELS_DIR = os.path.join(ASSETS, 'levels')
SCENES_DIR = os.path.join(ASSETS, 'scenes')


# ---- JSON layout: short lists on one line, numbers to three decimals

def _r(x):
    if isinstance(x, float):
        v = round(x, 3)
        if v == int(v):
            return int(v)
        return v
    return x

def _flat(v):
    return not isinstance(v, (list, dict)) or (isinstance(v, list) and all(not isinstance(e, (list, dict)) for e in v))

def dump(v, indent=0):
    sp = '  ' * indent
    if isinstance(v, dict):
        if not v:
            return '{}'
        items = []
        for k, x in v.items():
            items.append(sp + '  ' + json.dumps(k) + ': ' + dump(x, indent + 1))
        one = '{' + ', '.join(json.dumps(k) + ': ' + dump(x, 0) for k, x in v.items()) + '}'
        if len(one) + len(sp) < 110 and '\n' not in one:
            return one
        return '{\n' + ',\n'.join(items) + '\n' + sp + '}'
    if isinstance(v, list):
        if all(_flat(e) for e in v):
            one = '[' + ', '.join(dump(e, 0) for e in v) + ']'
            if len(one) + len(sp) < 110:
                return one
        return '[\n' + ',\n'.join(sp + '  ' + dump(e, indent + 1) for e in v) + '\n' + sp + ']'
    return json.dumps(_r(v), ensure_ascii=False)


# ---- Geometry (level body frame, angles in degrees counter-clockwise from +x)

T = 0.16          # wall thickness
RING_R = 0.2
BODY_Y = 0.9

def arc(r, a0, a1, t=T, step=7.5):
    """Quads along a circle of centre radius r from angle a0 to a1 (degrees, counter-clockwise)."""
    n = max(1, int(math.ceil(abs(a1 - a0) / step)))
    quads = []
    ri, ro = r - t / 2, r + t / 2
    for i in range(n):
        b0 = math.radians(a0 + (a1 - a0) * i / n)
        b1 = math.radians(a0 + (a1 - a0) * (i + 1) / n)
        quads.append([[ri * math.cos(b0), ri * math.sin(b0)], [ro * math.cos(b0), ro * math.sin(b0)],
                      [ro * math.cos(b1), ro * math.sin(b1)], [ri * math.cos(b1), ri * math.sin(b1)]])
    return quads

def circle(r, gaps=(), t=T):
    """A closed circle with gaps given as (centre angle, width) in degrees."""
    gaps = sorted(((c - w / 2) % 360, w) for c, w in gaps)
    if not gaps:
        return arc(r, 0, 360, t)
    quads = []
    for i, (start, w) in enumerate(gaps):
        end = start + w
        nxt = gaps[(i + 1) % len(gaps)][0] + (360 if i + 1 == len(gaps) else 0)
        quads += arc(r, end, nxt, t)
    return quads

def seg(p0, p1, t=T):
    (x0, y0), (x1, y1) = p0, p1
    dx, dy = x1 - x0, y1 - y0
    l = math.hypot(dx, dy)
    nx, ny = -dy / l * t / 2, dx / l * t / 2
    # extend slightly along the segment so that joints close
    ex, ey = dx / l * t / 2, dy / l * t / 2
    x0, y0, x1, y1 = x0 - ex, y0 - ey, x1 + ex, y1 + ey
    return [[x0 + nx, y0 + ny], [x0 - nx, y0 - ny], [x1 - nx, y1 - ny], [x1 + nx, y1 + ny]]

def polar(r, a):
    return [r * math.cos(math.radians(a)), r * math.sin(math.radians(a))]

def spoke(r0, r1, a, t=T):
    return seg(polar(r0, a), polar(r1, a), t)

def polyline(points, t=T):
    return [seg(points[i], points[i + 1], t) for i in range(len(points) - 1)]

def square(half, gaps=(), t=T):
    """A square of half size `half`; gaps as (side, offset, width): side 'b','r','t','l', offset along it."""
    sides = {
        'b': ((-half, -half), (half, -half)),
        'r': ((half, -half), (half, half)),
        't': ((half, half), (-half, half)),
        'l': ((-half, half), (-half, -half)),
    }
    quads = []
    for s, (p0, p1) in sides.items():
        cuts = sorted((o, w) for side, o, w in gaps if side == s)
        # positions along the side from -half to +half
        pos = -half
        pieces = []
        for o, w in cuts:
            pieces.append((pos, o - w / 2))
            pos = o + w / 2
        pieces.append((pos, half))
        for a, b in pieces:
            if b - a < 0.05:
                continue
            def at(u):
                f = (u + half) / (2 * half)
                return (p0[0] + (p1[0] - p0[0]) * f, p0[1] + (p1[1] - p0[1]) * f)
            quads.append(seg(at(a), at(b), t))
    return quads

PALETTE = ['#4fc3f7', '#81c784', '#ffb74d', '#ba68c8', '#e57373', '#4db6ac', '#f06292', '#aed581', '#7986cb', '#ffd54f']
RING_COLOURS = ['#ffd54f', '#ff8a65', '#4dd0e1', '#f48fb1', '#aed581', '#fff176']

def ring(i, x, y):
    return {
        'name': 'Ring%d' % (i + 1), 'tag': 'Ring', 'position': [x, y],
        'shape': {'type': 'ring', 'radius': RING_R, 'inner': 0.11, 'material': RING_COLOURS[i % len(RING_COLOURS)], 'order': 3},
        'collider': {'type': 'shape'},
        'body': {'type': 'dynamic', 'mass': 0.2, 'friction': 0.4, 'restitution': 0.05, 'linearDamping': 0.05},
        # A dark notch on the band: it turns with the ring, so a rolling ring is seen to roll.
        'children': [{'name': 'Mark', 'position': [0.155, 0],
                      'shape': {'type': 'circle', 'radius': 0.04, 'material': '#263238', 'order': 4}}],
    }

_captured = []

def level(n, walls, rings, drag='Rotating', colour=None, inner=None, hub=True):
    """Records a design; write_level() turns it into a template file."""
    _captured.append(dict(walls=walls, rings=rings, drag=drag, colour=colour, inner=inner, hub=hub))


def write_level(n, design, directory=None, name=None):
    colour = design['colour'] or PALETTE[(n - 1) % len(PALETTE)]
    name = name or 'Level%02d' % n
    children = [{'name': 'Walls', 'shape': {'type': 'polygons', 'polygons': design['walls'], 'material': colour, 'order': 1},
                 'collider': {'type': 'shape'}}]
    if design['inner']:
        children.append({'name': 'Inner', 'shape': {'type': 'polygons', 'polygons': design['inner'], 'material': '#eceff1', 'order': 1},
                         'collider': {'type': 'shape'}})
    if design['hub']:
        children.append({'name': 'Hub', 'shape': {'type': 'circle', 'radius': 0.12, 'material': '#eceff1', 'order': 2}})
    children += [ring(i, x, y) for i, (x, y) in enumerate(design['rings'])]
    root = {
        'name': name, 'tag': 'Level', 'position': [0, BODY_Y],
        'body': {'type': 'kinematic', 'friction': 0.5},
        'behaviours': [{'type': design['drag']}],
        'children': children,
    }
    with open(os.path.join(directory or LEVELS_DIR, name + '.json'), 'w') as f:
        f.write(dump(root) + '\n')


def design_of(key):
    _captured.clear()
    LEVELS[key]()
    return _captured[-1]

# ---- The levels, easiest first

LEVELS = {}


def define(n):
    def deco(fn):
        LEVELS[n] = fn
        return fn
    return deco

R = 2.75   # outer shell radius

@define(1)
def _():
    level(1, circle(R, [(0, 60)]), [(0, -R + 0.3)])

@define(2)
def _():
    level(2, circle(R, [(180, 50)]), [(-0.5, -R + 0.35), (0.5, -R + 0.35)])

@define(3)
def _():
    # a cup inside: the ring must leave the inner circle first
    level(3, circle(R, [(-90, 45)]) + circle(1.5, [(90, 45)]), [(0, -1.5 + 0.3)])

@define(4)
def _():
    # a square box with a door in its side
    level(4, square(1.95, [('r', 0.85, 0.9)]), [(-1.2, -1.55), (1.2, -1.55)])


@define(5)
def _():
    # a funnel: the rings start under a roof; turned over, the roof is a funnel into the upper room
    walls = square(1.95, [('t', 0.0, 0.9)])
    walls += [seg((-1.95, -0.7), (-0.46, 0.3)), seg((1.95, -0.7), (0.46, 0.3))]
    level(5, walls, [(-1.2, -1.55), (0.0, -1.55), (1.2, -1.55)])

@define(6)
def _():
    # chambers around a closed hub: spokes from the hub and from the shell, passages at their ends
    walls = circle(R, [(0, 40)]) + circle(1.2)
    walls += [spoke(2.1, R, a) for a in (45, 225)] + [spoke(1.2, 1.9, a) for a in (135, 315)]
    level(6, walls, [(0, -2.4), (-2.0, -0.6)])

@define(7)
def _():
    # three rings of walls, each with one door
    walls = circle(1.0, [(90, 55)]) + circle(1.85, [(-150, 50)]) + circle(R, [(20, 45)])
    level(7, walls, [(0, -0.7)])

@define(8)
def _():
    # an hourglass: two rooms joined by a narrow neck, the way out at the far end of the other room
    walls = circle(R, [(60, 40)])
    n = 0.45
    walls += [seg(polar(R, 215), (-n, 0.0)), seg(polar(R, -35), (n, 0.0)),
              seg(polar(R, 145), (-n, 0.0)), seg(polar(R, 35), (n, 0.0))]
    level(8, walls, [(-0.3, -2.4), (0.3, -2.4)], drag='Example')

@define(9)
def _():
    # a box in a box, doors in opposite corners
    walls = square(1.95, [('t', 1.2, 0.9)]) + square(0.95, [('t', -0.35, 0.85)])
    level(9, walls, [(-0.5, -0.6), (0.0, -0.6), (0.5, -0.6)])

def spiral(r0, r1, turns, a0=0.0, sign=-1, step=8.0, t=T):
    pts = []
    n = int(turns * 360 / step)
    for i in range(n + 1):
        f = i / n
        a = a0 + sign * 360 * turns * f
        pts.append(polar(r0 + (r1 - r0) * f, a))
    return polyline(pts, t)

@define(10)
def _():
    # a spiral: turned the right way it screws the ring outwards
    walls = spiral(0.55, R, 2.0)
    level(10, walls, [(0.0, 0.0)])

@define(11)
def _():
    # three pockets in a hall, each holding a ring, each open to one side
    walls = circle(R, [(-90, 40)])
    rings = []
    for a, side in ((90, 1), (210, -1), (330, 1)):
        c = polar(1.3, a)
        ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
        def p(u, v):
            v *= side
            return [c[0] + u * ca - v * sa, c[1] + u * sa + v * ca]
        walls += polyline([p(-0.5, 0.5), p(-0.5, -0.5), p(0.5, -0.5), p(0.5, 0.5)])
        rings.append((c[0], c[1]))
    level(11, walls, rings)

@define(12)
def _():
    # a walled core and spokes in the hall around it, from the core and from the shell by turns
    walls = circle(1.2, [(90, 50)]) + circle(R, [(-120, 45)])
    walls += [spoke(1.2, 1.95, a) for a in (0, 180)] + [spoke(2.05, R, a) for a in (60, 240)]
    level(12, walls, [(0.0, -0.87), (-0.45, -0.72), (0.45, -0.72)])

@define(13)
def _():
    # a maze of corridors in a square (a 4 x 4 grid of cells)
    h = 1.95
    walls = square(h, [('r', -1.45, 0.9)])
    g = 2 * h / 4
    def x(i): return -h + i * g
    segs = [((1, 0), (1, 3)), ((1, 3), (3, 3)), ((2, 1), (2, 2)), ((2, 1), (4, 1)), ((3, 2), (3, 3))]
    for (a, b), (c, d) in segs:
        walls.append(seg((x(a), x(b)), (x(c), x(d))))
    def cell(i, j): return (x(i) + g / 2, x(j) + g / 2)
    level(13, walls, [cell(0, 0), cell(1, 3), cell(2, 1)])

@define(14)
def _():
    # two interleaved spirals and four rings
    walls = spiral(0.95, R, 1.0, a0=0.0) + spiral(0.95, R, 1.0, a0=180.0)
    level(14, walls, [(0.0, -0.35), (0.0, 0.35), (-0.35, 0.0), (0.35, 0.0)], drag='Example')

@define(15)
def _():
    # the finale: three rings of walls, two doors in the middle one, a narrow way out, five rings
    walls = circle(0.9, [(90, 60)]) + circle(1.8, [(-30, 50), (150, 50)]) + circle(R, [(30, 42)])
    level(15, walls, [(0.0, -0.6), (-0.42, -0.42), (0.42, -0.42), (-0.6, 1.2), (0.6, 1.2)])


# ---- More designs (keyed by name), measured with `ringroll --level-report` and placed in ORDER below

import random


def perfect_maze(n, seed):
    """The walls kept by a depth-first maze on an n x n grid: a set of ('v', i, j) (between cells (i, j) and
    (i + 1, j)) and ('h', i, j) (between (i, j) and (i, j + 1))."""
    rnd = random.Random(seed)
    walls = {('v', i, j) for i in range(n - 1) for j in range(n)} | {('h', i, j) for i in range(n) for j in range(n - 1)}
    seen = {(0, 0)}
    stack = [(0, 0)]
    while stack:
        i, j = stack[-1]
        nbrs = [(a, b) for a, b in ((i + 1, j), (i - 1, j), (i, j + 1), (i, j - 1))
                if 0 <= a < n and 0 <= b < n and (a, b) not in seen]
        if not nbrs:
            stack.pop()
            continue
        a, b = rnd.choice(nbrs)
        if a != i:
            walls.discard(('v', min(a, i), j))
        else:
            walls.discard(('h', i, min(b, j)))
        seen.add((a, b))
        stack.append((a, b))
    return walls


def maze_level(n, seed, exit_row, rings=1, h=1.95, drag='Rotating'):
    g = 2 * h / n
    kept = perfect_maze(n, seed)
    walls = square(h, [('r', -h + (exit_row + 0.5) * g, g * 0.92)])
    for kind, i, j in sorted(kept):
        if kind == 'v':
            x = -h + (i + 1) * g
            walls.append(seg((x, -h + j * g), (x, -h + (j + 1) * g)))
        else:
            y = -h + (j + 1) * g
            walls.append(seg((-h + i * g, y), (-h + (i + 1) * g, y)))
    # the rings start in the cells farthest from the way out
    def open_between(a, b):
        (i, j), (k, l) = a, b
        if i != k:
            return ('v', min(i, k), j) not in kept
        return ('h', i, min(j, l)) not in kept
    dist = {(n - 1, exit_row): 0}
    queue = [(n - 1, exit_row)]
    while queue:
        c = queue.pop(0)
        i, j = c
        for d in ((i + 1, j), (i - 1, j), (i, j + 1), (i, j - 1)):
            if 0 <= d[0] < n and 0 <= d[1] < n and d not in dist and open_between(c, d):
                dist[d] = dist[c] + 1
                queue.append(d)
    far = sorted(dist, key=lambda c: (-dist[c], c))[:rings]
    level(0, walls, [(-h + (i + 0.5) * g, -h + j * g + RING_R + T) for i, j in far], drag=drag)


def spiral_level(turns, sign, a0, rings=((0.0, 0.0),), drag='Rotating'):
    level(0, spiral(0.55, R, turns, a0=a0, sign=sign), list(rings), drag=drag)


for _turns in (1.5, 2.5, 3.0):
    for _sign in (-1, 1):
        for _a0 in (0, 120, 240):
            LEVELS['sp_%s_%d_%d' % (_turns, _sign, _a0)] = (lambda t=_turns, sg=_sign, a=_a0: spiral_level(t, sg, a))
for _seed in range(1, 13):
    LEVELS['mz4_%d' % _seed] = (lambda sd=_seed: maze_level(4, sd, sd % 4, rings=1 + sd % 2))
for _seed in range(1, 9):
    LEVELS['mz5_%d' % _seed] = (lambda sd=_seed: maze_level(5, 100 + sd, sd % 5, rings=1))


def hourglass_level(exit_angle, neck, rings=2, drag='Rotating'):
    walls = circle(R, [(exit_angle, 40)])
    walls += [seg(polar(R, 215), (-neck, 0.0)), seg(polar(R, -35), (neck, 0.0)),
              seg(polar(R, 145), (-neck, 0.0)), seg(polar(R, 35), (neck, 0.0))]
    pts = [(-0.3, -2.4), (0.3, -2.4), (0.0, -2.0)][:rings]
    level(0, walls, pts, drag=drag)


for _exit in (60, 120, 100):
    for _neck in (0.42, 0.5):
        LEVELS['hg_%d_%s' % (_exit, _neck)] = (lambda e=_exit, nk=_neck: hourglass_level(e, nk))


def chambers_level(rot, exit_angle, rings=2):
    walls = circle(R, [(exit_angle, 40)]) + circle(1.2)
    walls += [spoke(2.1, R, a + rot) for a in (45, 225)] + [spoke(1.2, 1.9, a + rot) for a in (135, 315)]
    level(0, walls, [(0, -2.4), (-2.0, -0.6)][:rings])


for _rot in (30, 60, 90):
    LEVELS['ch_%d' % _rot] = (lambda r=_rot: chambers_level(r, 0))
# Later variants: three rings in the hourglass, chambers turned further or with the way out elsewhere.
for _exit in (80, 140, 100, 60):
    for _neck in (0.42, 0.5):
        LEVELS['hg3_%d_%s' % (_exit, _neck)] = (lambda e=_exit, nk=_neck: hourglass_level(e, nk, rings=3))
for _rot in (15, 45, 75, 120, 150):
    LEVELS['ch_%d' % _rot] = (lambda r=_rot: chambers_level(r, 0))
for _rot in (30, 60, 90):
    for _exit in (90, 180, 270):
        LEVELS['ch_%d_%d' % (_rot, _exit)] = (lambda r=_rot, e=_exit: chambers_level(r, e))


# ---- The scenes

def write_scenes(level_count, scenes_dir=None):
    scenes_dir = scenes_dir or SCENES_DIR
    CAMERA = {'position': [0, 0, -10], 'size': 6.4, 'background': '#1b2838'}
    TEXT = '#f5f5f5'

    def button(name, rect, text, calls, colour='#ffc428', font=52, text_id=None, text_colour='#281e14'):
        b = {'name': name, 'button': {'rect': rect, 'color': colour, 'pressedColor': '#d69614',
                                      'onClick': [{'object': o, 'call': c} for o, c in calls]},
             'text': {'text': text, 'fontSize': font, 'color': text_colour, 'rect': rect}}
        if text_id:
            b['behaviours'] = [{'type': 'LocalizedText', 'Id': text_id}]
        return b

    # Viewport rows (0 bottom, 1 top) to world y (the camera shows 12.8 units from -6.4).
    def vp_to_world(v):
        return v * 12.8 - 6.4

    # The bottom BANNER of the view is the banner strip's (112 of 1280 pixels): no button goes there.
    BANNER = 0.1

    # ---- Game
    throat = 0.8      # half width of the funnel's throat
    funnel_top = -1.7
    funnel_low = -3.95
    cup_floor = -5.1
    walls = [
        seg((-3.7, funnel_top + 0.05), (-throat, funnel_low), 0.18),
        seg((3.7, funnel_top + 0.05), (throat, funnel_low), 0.18),
        seg((-throat, funnel_low), (-throat, cup_floor), 0.14),
        seg((throat, funnel_low), (throat, cup_floor), 0.14),
        seg((-throat, cup_floor), (throat, cup_floor), 0.14),
    ]
    bounds = {'name': 'Bounds', 'collider': {'parts': [
        {'type': 'box', 'size': [0.4, 9.6], 'center': [-3.8, 1.9]},
        {'type': 'box', 'size': [0.4, 9.6], 'center': [3.8, 1.9]},
        {'type': 'box', 'size': [8.0, 0.4], 'center': [0, 6.6]},
    ]}}
    game = {
        'camera': CAMERA,
        'objects': [
            {'name': 'GameManager', 'behaviours': [{
                'type': 'GameManager',
                'RingCounter': 'Canvas/RingCounter',
                'WinExplosion1': 'WinExplosion1',
                'WinExplosion2': 'WinExplosion2',
                'GameComplete': 'Canvas/GameComplete',
                'GameLevels': ['levels/Level%02d' % i for i in range(1, level_count + 1)],
                'LevelIndicator': 'Canvas/LevelIndicator',
                'm_wintitle': 'Canvas/GameComplete/WinTitle',
                'm_home': 'Canvas/GameComplete/HomeButton',
                'm_continue': 'Canvas/GameComplete/ContinueButton',
                'Notice': 'Canvas/Notice',
                'WinSound': 'WinSound',
                'AllCleared': 'Canvas/AllCleared',
                'LevelButtons': ['Canvas/RestartButton', 'Canvas/HintButton'],
                'RingCollector': 'Collector',
                'ParSeconds': PAR_SECONDS[:level_count],
                'WinLevel': 'Canvas/GameComplete/WinLevel',
                'WinStars': ['Canvas/GameComplete/Star1', 'Canvas/GameComplete/Star2', 'Canvas/GameComplete/Star3'],
                'WinTime': 'Canvas/GameComplete/WinTime',
            }]},
            # The music loop, and the knock of a ring striking a wall (WallKnock).
            {'name': 'Music', 'sound': {'clip': 'music', 'loop': True}},
            {'name': 'Knocks', 'sound': {'clip': 'knock', 'volume': 0.6},
             'behaviours': [{'type': 'WallKnock', 'Sound': 'Knocks'}]},
            {'name': 'BannerControl', 'active': False, 'behaviours': [{'type': 'Adcontrol'}]},
            {'name': 'Backdrop', 'position': [0, 0.9],
             'shape': {'type': 'circle', 'radius': 3.05, 'material': '#22303f', 'order': -10},
             'behaviours': [{'type': 'ChangeMaterial', 'materials': ['#22303f', '#2a2440', '#1f3a3a', '#3a2a2a', '#26334a']}]},
            {'name': 'Funnel', 'shape': {'type': 'polygons', 'polygons': walls, 'material': '#90a4ae', 'order': 0},
             'collider': {'type': 'shape'}},
            bounds,
            {'name': 'Collector', 'position': [0, -4.55],
             'shape': {'type': 'box', 'size': [2 * throat - 0.14, 1.0], 'material': '#ffc42833', 'order': -1},
             'collider': {'type': 'box', 'size': [2 * throat - 0.2, 0.9], 'trigger': True},
             'sound': {'clip': 'chime', 'volume': 0.8},
             'behaviours': [{'type': 'Collector', 'audioSource': 'Collector',
                             'Pulses': ['Canvas/RingCounter', 'RingIcon'],
                             'TrayOrigin': [-0.5, cup_floor + 0.07 + 0.13, 0], 'TrayColumns': 5,
                             'TraySpacing': 0.25, 'TrayScale': 0.6}]},
            {'name': 'WinSound', 'sound': {'clip': 'fanfare', 'volume': 0.9}},
            {'name': 'WinExplosion1', 'position': [0, -4.3],
             'particles': {'count': 80, 'lifetime': 1.2, 'speed': 4.0, 'spread': 120, 'size': 0.14,
                           'startColor': '#ffd54f', 'endColor': '#ff704300', 'gravity': 3.0}},
            # The celebration over the completion panel: a big burst of confetti and a shower after it.
            {'name': 'WinExplosion2', 'position': [0, 3.2],
             'particles': {'count': 220, 'lifetime': 2.0, 'speed': 7.0, 'spread': 360, 'size': 0.2,
                           'startColor': '#ffd54f', 'endColor': '#f0629200', 'gravity': 4.0,
                           'rate': 80, 'duration': 0.8}},
            # The ring icon beside the counter: tagged "Ring", so the counter's total is the level's own rings.
            {'name': 'RingIcon', 'tag': 'Ring', 'position': [3.2, 5.78],
             'shape': {'type': 'ring', 'radius': 0.24, 'inner': 0.13, 'material': '#ffd54f', 'order': 5},
             'behaviours': [{'type': 'Pulse', 'Amount': 0.45, 'Seconds': 0.35}]},
            # The hint: an arrow over the level body along the drag the solver would make (HintButton).
            {'name': 'HintArrow', 'active': False, 'children': [
                {'name': 'Outline', 'shape': {'type': 'polygons', 'material': '#1b2838cc', 'order': 59, 'polygons': [
                    [[-1.15, -0.17], [0.5, -0.17], [0.5, 0.17], [-1.15, 0.17]],
                    [[0.38, -0.45], [1.42, 0], [0.38, 0.45]]]}},
                {'name': 'Arrow', 'shape': {'type': 'polygons', 'material': '#ffd54f', 'order': 60, 'polygons': [
                    [[-1.05, -0.09], [0.55, -0.09], [0.55, 0.09], [-1.05, 0.09]],
                    [[0.5, -0.33], [1.25, 0], [0.5, 0.33]]]}},
            ]},
            # The first level's drag tutorial: a fingertip sweeping across (DragTutorial).
            {'name': 'DragHand', 'active': False, 'position': [1.5, 0.2], 'children': [
                {'name': 'Halo', 'shape': {'type': 'ring', 'radius': 0.46, 'inner': 0.36, 'material': '#ffffff80', 'order': 61}},
                {'name': 'Tip', 'shape': {'type': 'circle', 'radius': 0.26, 'material': '#ffffffd9', 'order': 62}},
            ]},
            # The sweep goes left: the first level's way out is a quarter turn that way (three quarters the
            # other way).
            {'name': 'Tutorial', 'behaviours': [{'type': 'DragTutorial', 'Level': 0, 'Hand': 'DragHand',
                                                 'Label': 'Canvas/DragLabel', 'From': [1.5, 0.2, 0],
                                                 'To': [-1.5, 0.2, 0], 'Seconds': 1.6}]},
            {'name': 'Hint', 'behaviours': [{'type': 'HintButton', 'Arrow': 'HintArrow',
                                             'Caption': 'Canvas/HintButton', 'Label': 'Canvas/HintLabel',
                                             'ShowSeconds': 4.0}]},
            # After about 20 seconds without progress: Hint or Restart (StuckOffer).
            {'name': 'Stuck', 'behaviours': [{'type': 'StuckOffer', 'Panel': 'Canvas/StuckOffer', 'Hint': 'Hint',
                                              'Seconds': 20.0}]},
            {'name': 'Canvas', 'children': [
                {'name': 'LevelIndicator', 'text': {'text': 'Level 1', 'fontSize': 48, 'color': TEXT, 'align': 'left',
                                                    'rect': [0.05, 0.915, 0.5, 0.06]}},
                {'name': 'RingCounter', 'text': {'text': '0/0', 'fontSize': 48, 'color': TEXT, 'align': 'right',
                                                 'rect': [0.5, 0.915, 0.35, 0.06]},
                 'behaviours': [{'type': 'Pulse', 'Amount': 0.3, 'Seconds': 0.3}]},
                {'name': 'DragLabel', 'active': False,
                 'text': {'text': '', 'fontSize': 40, 'color': '#ffd54f', 'rect': [0.05, 0.81, 0.9, 0.045]}},
                {'name': 'HintLabel', 'active': False,
                 'text': {'text': '', 'fontSize': 40, 'color': '#ffd54f', 'rect': [0.05, 0.81, 0.9, 0.045]}},
                # In-level buttons, in the corners under the funnel, above the banner strip.
                button('RestartButton', [0.03, BANNER + 0.012, 0.28, 0.065], 'Restart',
                       [('GameManager', 'GameManager.RestartLevel')], colour='#90a4ae', font=36, text_id='restart'),
                button('HintButton', [0.69, BANNER + 0.012, 0.28, 0.065], 'Hint',
                       [('Hint', 'HintButton.ShowHint')], font=36),
                {'name': 'Notice', 'active': False,
                 'text': {'text': '', 'fontSize': 34, 'color': '#ffab91', 'rect': [0.04, 0.855, 0.92, 0.045]}},
                # The offer of help when the player is stuck, above the in-level buttons.
                {'name': 'StuckOffer', 'active': False, 'children': [
                    {'name': 'Box', 'button': {'rect': [0.04, BANNER + 0.095, 0.92, 0.165], 'color': '#101820e6',
                                               'pressedColor': '#101820e6'}},
                    {'name': 'Title', 'text': {'text': 'Stuck?', 'fontSize': 38, 'color': '#ffd54f',
                                               'rect': [0.07, BANNER + 0.19, 0.86, 0.05]},
                     'behaviours': [{'type': 'LocalizedText', 'Id': 'stucktitle'}]},
                    button('OfferHint', [0.07, BANNER + 0.11, 0.27, 0.065], 'Hint',
                           [('Stuck', 'StuckOffer.TakeHint')], font=34, text_id='hint'),
                    button('OfferRestart', [0.365, BANNER + 0.11, 0.27, 0.065], 'Restart',
                           [('Stuck', 'StuckOffer.TakeRestart')], colour='#90a4ae', font=34, text_id='restart'),
                    button('NotNow', [0.66, BANNER + 0.11, 0.27, 0.065], 'Not now',
                           [('Stuck', 'StuckOffer.Dismiss')], colour='#546e7a', font=34, text_id='notnow',
                           text_colour=TEXT),
                ]},
                # The completion panel: the box holds its title and both buttons with even margins.
                {'name': 'GameComplete', 'active': False, 'children': [
                    # A button without a click: drawn in the interface layer, over the world and its particles.
                    {'name': 'Panel', 'button': {'rect': [0.07, 0.30, 0.86, 0.46], 'color': '#101820',
                                                 'pressedColor': '#101820'}},
                    {'name': 'WinTitle', 'text': {'text': 'Level Complete!', 'fontSize': 68, 'color': '#ffd54f',
                                                  'rect': [0.09, 0.665, 0.82, 0.07]}},
                    {'name': 'WinLevel', 'text': {'text': 'Level 1', 'fontSize': 40, 'color': TEXT,
                                                  'rect': [0.09, 0.625, 0.82, 0.04]}},
                    # The rating: three stars, the middle one raised; GameManager colours the earned ones.
                    {'name': 'Star1', 'text': {'text': '\u2605', 'fontSize': 100, 'color': '#3a4a5c',
                                               'rect': [0.25, 0.535, 0.16, 0.08]}},
                    {'name': 'Star2', 'text': {'text': '\u2605', 'fontSize': 120, 'color': '#3a4a5c',
                                               'rect': [0.42, 0.545, 0.16, 0.08]}},
                    {'name': 'Star3', 'text': {'text': '\u2605', 'fontSize': 100, 'color': '#3a4a5c',
                                               'rect': [0.59, 0.535, 0.16, 0.08]}},
                    {'name': 'WinTime', 'text': {'text': '', 'fontSize': 34, 'color': '#b0bec5',
                                                 'rect': [0.09, 0.495, 0.82, 0.04]}},
                    button('ContinueButton', [0.2, 0.41, 0.6, 0.075], 'Continue',
                           [('GameManager', 'GameManager.ReloadLevel'), ('BannerControl', 'Adcontrol.ShowBanner')]),
                    button('HomeButton', [0.2, 0.325, 0.6, 0.075], 'Home',
                           [('GameManager', 'GameManager.LoadMenu'), ('BannerControl', 'Adcontrol.HideBanner')],
                           colour='#90a4ae'),
                ]},
                # Once, after the last level is first won: over the completion panel; its button sits where
                # Continue does, so a second press there goes on.
                {'name': 'AllCleared', 'active': False, 'children': [
                    {'name': 'Shade', 'button': {'rect': [-0.5, -0.5, 2, 2], 'color': '#000000a0',
                                                 'pressedColor': '#000000a0'}},
                    {'name': 'Box', 'button': {'rect': [0.05, 0.47, 0.9, 0.30], 'color': '#263238',
                                               'pressedColor': '#263238'}},
                    {'name': 'Title', 'text': {'text': 'Every level cleared!', 'fontSize': 64, 'color': '#ffd54f',
                                               'rect': [0.08, 0.68, 0.84, 0.07]},
                     'behaviours': [{'type': 'LocalizedText', 'Id': 'allcleared'}]},
                    {'name': 'Body', 'text': {'text': 'The levels start again from the first.', 'fontSize': 34,
                                              'color': TEXT, 'rect': [0.08, 0.60, 0.84, 0.06]},
                     'behaviours': [{'type': 'LocalizedText', 'Id': 'allclearedbody'}]},
                    button('OkButton', [0.2, 0.50, 0.6, 0.08], 'OK',
                           [('GameManager', 'GameManager.CloseAllCleared')], text_id='ok'),
                ]},
            ]},
        ],
    }

    # ---- Menu
    deco = {'name': 'Decoration', 'position': [0, vp_to_world(0.80)], 'scale': [0.5, 0.5, 1],
            'behaviours': [{'type': 'MenuRotate', 'RotateAmount': [0, 0, 30]}],
            'children': [
                {'name': 'Maze', 'shape': {'type': 'polygons', 'order': 1, 'material': '#4fc3f7',
                                           'polygons': circle(2.0, [(0, 50)], 0.16) + circle(1.2, [(180, 50)], 0.16)}},
                {'name': 'Ring', 'position': [0, -1.6],
                 'shape': {'type': 'ring', 'radius': 0.22, 'inner': 0.12, 'material': '#ffd54f', 'order': 2}},
                {'name': 'Hub', 'shape': {'type': 'circle', 'radius': 0.14, 'material': '#eceff1', 'order': 2}},
            ]}
    menu = {
        'camera': CAMERA,
        'objects': [
            {'name': 'MenuController', 'behaviours': [{
                'type': 'MenuController', 'LevelText': 'Canvas/LevelText', 'm_title': 'Canvas/Title',
                'm_play': 'Canvas/PlayButton',
                'GameLevels': ['levels/Level%02d' % i for i in range(1, level_count + 1)]}]},
            {'name': 'Adcontrol', 'behaviours': [{'type': 'Adcontrol'}]},
            {'name': 'BannerControl', 'active': False, 'behaviours': [{'type': 'Adcontrol'}]},
            {'name': 'Music', 'sound': {'clip': 'music', 'loop': True}},
            deco,
            {'name': 'Canvas', 'children': [
                {'name': 'Title', 'text': {'text': 'Ring Roll', 'fontSize': 96, 'color': '#ffd54f',
                                           'rect': [0, 0.885, 1, 0.08]}},
                # The level map: the chapter of the next level (LevelMap builds its cells).
                {'name': 'Chapter', 'text': {'text': '', 'fontSize': 36, 'color': '#b0bec5',
                                             'rect': [0.05, 0.665, 0.9, 0.04]}},
                {'name': 'LevelMap', 'behaviours': [{'type': 'LevelMap', 'Area': [0.06, 0.44, 0.88, 0.22],
                                                     'Heading': 'Canvas/Chapter', 'Menu': 'MenuController',
                                                     'Columns': 5, 'PerChapter': 15}]},
                {'name': 'LevelText', 'text': {'text': 'Level 1', 'fontSize': 50, 'color': TEXT,
                                               'rect': [0, 0.385, 1, 0.05]}},
                # Above the banner strip: nothing the player presses lies under the bottom banner.
                button('PlayButton', [0.2, 0.29, 0.6, 0.085], 'Play',
                       [('MenuController', 'MenuController.startLevel'), ('BannerControl', 'Adcontrol.ShowBanner')],
                       font=60),
                button('MoreButton', [0.06, 0.2, 0.42, 0.065], 'More Games',
                       [('MenuController', 'MenuController.MoreGames')], colour='#90a4ae', font=38,
                       text_id='moregames'),
                button('AboutButton', [0.52, 0.2, 0.42, 0.065], 'About',
                       [('AboutOpener', 'AboutButton.Open')], colour='#90a4ae', font=38, text_id='about'),
                # The sound switch (SoundSwitch): its caption says whether the sound is on.
                button('SoundButton', [0.25, BANNER + 0.02, 0.5, 0.065], 'Sound: on',
                            [('SoundSwitch', 'SoundSwitch.Toggle')], colour='#546e7a', font=38,
                            text_colour=TEXT),
            ]},
            {'name': 'SoundSwitch', 'behaviours': [{'type': 'SoundSwitch', 'Caption': 'Canvas/SoundButton'}]},
            {'name': 'AboutOpener', 'behaviours': [{'type': 'AboutButton', 'Panel': 'AboutPanel'}]},
            # Last, so that it draws on top and takes the presses while it is open.
            {'name': 'AboutPanel', 'template': 'templates/AboutPanel'},
        ],
    }

    with open(os.path.join(scenes_dir, 'Game.json'), 'w') as f:
        f.write(dump(game) + '\n')
    with open(os.path.join(scenes_dir, 'Menu.json'), 'w') as f:
        f.write(dump(menu) + '\n')


# Three stars within this many seconds, per level in play order: four times the solver's time in
# `ringroll --level-report`, rounded up to 5 s, at least 20 s (people take longer than the bot).
PAR_SECONDS = [
    max(20, 5 * math.ceil(4 * t / 5)) for t in [
        2.35, 2.97, 3.45, 3.55, 3.78, 4.23, 5.07, 5.08, 5.22, 5.23, 5.28, 5.38, 5.58, 5.87, 5.88, 5.95, 5.97,
        6.22, 6.38, 6.68, 6.73, 6.78, 6.98, 7.13, 7.32, 7.42, 7.65, 7.75, 7.77, 7.77, 8.02, 8.03, 8.08, 8.12,
        8.58, 8.62, 9.23, 9.68, 9.87, 10.55, 10.72, 11.35, 15.82]]


# The levels in play order (easiest first, by the solver's time in `ringroll --level-report`). The one
# spiral comes early: every spiral falls to holding one direction. From the sixth level on most levels
# resist every blind pattern of the report (hourglasses, chambers, a few mazes); the later third holds
# most of the levels with three rings or more.
ORDER = [
    1, 2, 'ch_30', 'sp_1.5_-1_240', 'ch_60', 'mz4_7', 'ch_75', 4, 12, 3, 6, 'hg_120_0.5', 'ch_60_90',
    'hg_100_0.5', 'mz4_10', 'hg3_80_0.42', 'mz5_5', 'hg_60_0.42', 'hg_60_0.5', 7, 'hg3_100_0.5', 8,
    'hg3_60_0.5', 10, 'ch_30_90', 'ch_120', 5, 'mz5_3', 9, 14, 'hg3_140_0.5', 'ch_90', 'ch_45', 11,
    'hg3_100_0.42', 'mz4_12', 'hg3_60_0.42', 'mz5_7', 'hg3_140_0.42', 15, 'mz5_1', 'mz5_2', 13,
]


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == '--candidates':
        # Every design, in a copy of the assets at the given folder, for measuring.
        import shutil
        out = sys.argv[2]
        shutil.rmtree(out, ignore_errors=True)
        shutil.copytree(ASSETS, out)
        for f in os.listdir(os.path.join(out, 'levels')):
            os.remove(os.path.join(out, 'levels', f))
        keys = list(LEVELS)
        for i, key in enumerate(keys):
            write_level(i + 1, design_of(key), os.path.join(out, 'levels'))
        write_scenes(len(keys), os.path.join(out, 'scenes'))
        for i, key in enumerate(keys):
            print(i, key)
        sys.exit(0)
    for f in os.listdir(LEVELS_DIR):
        if f.startswith('Level') and f.endswith('.json'):
            os.remove(os.path.join(LEVELS_DIR, f))
    for i, key in enumerate(ORDER):
        write_level(i + 1, design_of(key))
    write_scenes(len(ORDER))
    print('wrote %d levels and the scenes' % len(ORDER))
