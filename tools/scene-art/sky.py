"""sky.jpg: a night sky.

A large, nearly empty indigo middle framed by swirling violet and blue nebula
bands along the top and both sides, small four-pointed stars in gold and pale
blue, a glowing golden crescent moon in the upper right, and soft lilac clouds
lit in peach in the upper left and the two lower corners.
"""
import math

from common import HEIGHT, WIDTH, Scene, cloud, four_point_star, linear, radial, smooth_path, textured


def night(scene):
    scene.define(radial('night-middle', [(0, '#2a2270', 1), (0.55, '#1e1858', 1), (1, '#120e36', 1)], cx=0.5, cy=0.55, r=0.75))
    shape = 'M-40 -40 H1640 V940 H-40 Z'
    scene.add(textured(scene, 'night-clip', shape, 'url(#night-middle)', ['#2c2676', '#1a1550', '#332a80'],
                       500, 120, 22, (-40, -40, 1640, 940), angle=0.2, spread=0.6, opacity=0.25))


def nebula(scene):
    bands = [
        # (points, width, colour, opacity, blur)
        ([(-80, 120), (200, 40), (520, 90), (820, 30), (1120, 80), (1400, 20), (1700, 60)], 170, '#4a2f96', 0.75, 'blur50'),
        ([(-80, 60), (260, 110), (560, 40), (900, 100), (1240, 40), (1700, 110)], 80, '#7a4cc0', 0.55, 'blur24'),
        ([(40, -40), (120, 260), (60, 520), (150, 760), (80, 980)], 200, '#3b3aa8', 0.7, 'blur50'),
        ([(10, 80), (170, 320), (70, 600), (190, 900)], 70, '#9c5cc8', 0.5, 'blur24'),
        ([(1560, -40), (1470, 260), (1550, 540), (1450, 760), (1540, 980)], 210, '#3e3cae', 0.7, 'blur50'),
        ([(1600, 120), (1430, 380), (1540, 640), (1420, 900)], 70, '#a25ec4', 0.5, 'blur24'),
        ([(300, 20), (600, 130), (980, 60), (1300, 140)], 36, '#c89ae8', 0.35, 'blur10'),
        ([(60, 300), (200, 480), (110, 680)], 30, '#d3a6f0', 0.35, 'blur10'),
        ([(1520, 320), (1400, 520), (1500, 720)], 30, '#d3a6f0', 0.35, 'blur10'),
    ]
    for pairs, width, colour, opacity, blur in bands:
        scene.add(f'<path d="{smooth_path(pairs, closed=False)}" stroke="{colour}" stroke-width="{width}" '
                  f'fill="none" stroke-linecap="round"/>', blur, opacity)
    # swirls: a few spiral strokes inside the bands
    swirls = []
    for cx, cy, r in [(260, 90, 60), (980, 70, 50), (110, 470, 55), (1490, 430, 60), (1300, 60, 40)]:
        pairs = [(cx + math.cos(t) * r * (0.3 + t / 9), cy + math.sin(t) * r * 0.6 * (0.3 + t / 9)) for t in
                 [i * 0.5 for i in range(14)]]
        swirls.append(f'<path d="{smooth_path(pairs, closed=False)}" stroke="#e0b8ff" stroke-width="6" fill="none" opacity="0.45"/>')
    scene.add(''.join(swirls), 'blur4')


def stars(scene):
    parts = []
    for _ in range(260):
        x, y = scene.uniform(0, WIDTH), scene.uniform(0, HEIGHT)
        edge = min(x, WIDTH - x, y * 1.6, (HEIGHT - y) * 2) / 400
        if scene.uniform(0, 1) < min(0.8, edge) * 0.75:
            continue
        parts.append(f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{scene.uniform(0.8, 2.2):.1f}" '
                     f'fill="{scene.choice(["#fff6d8", "#cfe0ff", "#ffffff"])}" opacity="{scene.uniform(0.5, 0.95):.2f}"/>')
    scene.add(''.join(parts))
    glow = []
    for _ in range(46):
        x, y = scene.uniform(20, WIDTH - 20), scene.uniform(20, HEIGHT - 20)
        edge = min(x, WIDTH - x, y * 1.6, (HEIGHT - y) * 2) / 420
        if scene.uniform(0, 1) < min(0.85, edge):
            continue
        size = scene.uniform(6, 15)
        colour = scene.choice(['#ffd873', '#ffe9a6', '#bcd6ff', '#d9e6ff'])
        glow.append(f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{size * 1.4:.0f}" fill="{colour}" opacity="0.18"/>')
        glow.append(four_point_star(round(x), round(y), size, colour, 0.95))
    scene.add(''.join(glow), 'soft')


def moon(scene):
    scene.define(radial('moon-glow', [(0, '#ffe7a0', 0.7), (0.35, '#ffcf6e', 0.25), (1, '#ffcf6e', 0)]))
    scene.define('<mask id="crescent"><rect x="1200" y="0" width="400" height="400" fill="#fff"/>'
                 '<circle cx="1335" cy="112" r="76" fill="#000"/></mask>')
    scene.define(linear('moon-face', [(0, '#fff1b8'), (1, '#f3b949')], x2=1, y2=1))
    scene.add('<circle cx="1290" cy="150" r="250" fill="url(#moon-glow)"/>'
              '<circle cx="1290" cy="150" r="86" fill="url(#moon-face)" mask="url(#crescent)"/>', 'soft')


def clouds(scene):
    parts = []
    for cx, cy, width in [(170, 150, 340), (330, 90, 240), (60, 250, 220)]:
        parts.append(cloud(scene, cx, cy, width, width * 0.34, '#a98ad0', '#7d62b0', '#ffc6a6'))
    for cx, cy, width in [(150, 860, 420), (360, 900, 300), (1450, 860, 420), (1250, 905, 300), (40, 760, 240),
                          (1570, 760, 240)]:
        parts.append(cloud(scene, cx, cy, width, width * 0.34, '#9f82cc', '#6f58a6', '#ffbfa4'))
    scene.add(''.join(parts), 'blur4', 0.92)


def build():
    scene = Scene(seed=88, base='#1a1550')
    night(scene)
    nebula(scene)
    stars(scene)
    moon(scene)
    clouds(scene)
    return scene.svg()
