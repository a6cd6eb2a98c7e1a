"""balloon.jpg: a festival meadow at evening.

A wide empty lawn fills the lower two thirds; striped tents stand at the
sides, bunting hangs from poles, cherry blossom with lanterns overhangs the
upper left, balloon bunches fill the top corners; a river with a stone bridge,
a hill village with a windmill and violet mountains lie in the distance.
"""
import math

from common import WIDTH, Scene, blob, cloud, flower, linear, radial, ridge, smooth_path, textured

LAWN = ['#9ad86f', '#7cc35a', '#b2e284', '#6cb04e', '#8fd067']
BALLOONS = ['#ff7b8a', '#ffd166', '#7ad3f0', '#b48cf2', '#8be08a', '#ff9fcf', '#ffa76b']


def sky(scene):
    scene.define(linear('party-sky', [(0, '#6f95dc'), (0.35, '#a99ae0'), (0.7, '#e6a9d2'), (1, '#fbc7c4')]))
    shape = 'M-40 -40 H1640 V420 H-40 Z'
    scene.add(textured(scene, 'party-sky-clip', shape, 'url(#party-sky)', ['#c7b2ee', '#f3bfe0', '#9fb3ec'],
                       240, 100, 14, (-40, -40, 1640, 420), angle=0.08, spread=0.2, opacity=0.2))
    parts = []
    for cx, cy, width in [(640, 90, 260), (980, 60, 300), (820, 190, 220), (1150, 170, 200)]:
        parts.append(cloud(scene, cx, cy, width, width * 0.28, '#f7d3ec', '#c6a6dc', '#fff1f6'))
    scene.add(''.join(parts), 'blur4', 0.85)


def distance(scene):
    scene.define(linear('party-mountain', [(0, '#9f86cc'), (1, '#b99ad4')]))
    mountains = []
    x = -80
    while x < 1700:
        peak = scene.uniform(190, 250)
        width = scene.uniform(220, 320)
        mountains.append((x, 330))
        mountains.append((x + width / 2, peak))
        x += width
    mountains.append((1700, 330))
    d = smooth_path(mountains, closed=False) + ' L1700 420 L-80 420 Z'
    scene.add(f'<path d="{d}" fill="url(#party-mountain)"/>', 'blur4')
    scene.add(f'<path d="{ridge(scene, 318, 18, waves=200)}" fill="#a98fc9" opacity="0.9"/>', 'soft')
    # the hill village with its windmill, on the right
    village = ['<path d="M860 372 C940 330 1040 318 1130 320 C1220 322 1300 340 1380 372 Z" fill="#9dbb7c"/>'
               '<path d="M900 372 C980 344 1060 336 1130 338 C1200 340 1260 352 1320 372 Z" fill="#b1cc8c" opacity="0.6"/>']
    for index in range(9):
        x = 1010 + index * 24 + scene.uniform(-4, 4)
        y = 312 + abs(index - 4) * 3 + scene.uniform(-2, 2)
        village.append(f'<rect x="{x:.0f}" y="{y:.0f}" width="18" height="14" fill="#fbe8dc"/>'
                       f'<path d="M{x - 2:.0f} {y + 1:.0f} L{x + 9:.0f} {y - 8:.0f} L{x + 20:.0f} {y + 1:.0f} Z" fill="#d4707c"/>')
    village.append('<path d="M1222 326 L1230 280 L1242 280 L1250 326 Z" fill="#f6e6da"/>'
                   '<g transform="translate(1236 282)" stroke="#fff8f2" stroke-width="5" stroke-linecap="round">'
                   '<line x1="-26" y1="-20" x2="26" y2="20"/><line x1="-26" y1="20" x2="26" y2="-20"/></g>'
                   '<circle cx="1236" cy="282" r="4" fill="#b9707e"/>')
    scene.add(''.join(village), 'soft')
    # river with an arched stone bridge, blossoming trees along its banks
    river = 'M-40 372 C300 360 600 384 900 370 C1200 356 1400 372 1640 364 L1640 392 C1300 398 1000 384 700 400 C400 412 150 392 -40 400 Z'
    scene.add(f'<path d="{river}" fill="#9fd0ec"/><path d="M100 384 C400 376 800 392 1500 376" stroke="#e8f6ff" stroke-width="3" fill="none" opacity="0.7"/>',
              'soft')
    bridge = ('<path d="M640 384 C660 344 760 340 790 384 L790 396 L640 396 Z" fill="#cdbfb8"/>'
              '<path d="M668 396 C676 368 752 368 762 396 Z" fill="#7fb2d6"/>'
              '<rect x="636" y="352" width="158" height="8" rx="3" fill="#e2d6cf"/>')
    scene.add(bridge, 'soft')
    trees = []
    for x in [480, 560, 880, 950, 1320, 1400, 260]:
        y = 360 + scene.uniform(-6, 4)
        trees.append(f'<rect x="{x - 3}" y="{y}" width="6" height="18" fill="#7a5a5e"/>'
                     f'<path d="{blob(scene, x, y - 8, 30, 22)}" fill="{scene.choice(["#f7b6d2", "#f4a3c6", "#fbd0e2"])}"/>')
    scene.add(''.join(trees), 'soft')


def lawn(scene):
    scene.define(linear('party-lawn', [(0, '#8fd067'), (0.5, '#74bd55'), (1, '#5aa544')]))
    shape = 'M-40 396 C400 380 1100 402 1640 386 L1640 940 L-40 940 Z'
    scene.add(textured(scene, 'party-lawn-clip', shape, 'url(#party-lawn)', LAWN, 1100, 24, 5,
                       (-40, 380, 1640, 940), angle=-1.35, spread=0.5, opacity=0.3), 'brush')
    patches = ''.join(f'<ellipse cx="{scene.uniform(200, 1400):.0f}" cy="{scene.uniform(470, 860):.0f}" '
                      f'rx="{scene.uniform(120, 260):.0f}" ry="{scene.uniform(30, 60):.0f}" fill="#b4e68a" opacity="0.35"/>'
                      for _ in range(9))
    scene.add(patches, 'blur24')
    dots = []
    for _ in range(150):
        x, y = scene.uniform(0, WIDTH), scene.uniform(430, 900)
        size = 2 + (y - 400) / 160
        dots.append(flower(x, y, size, scene.choice(['#ffffff', '#ffd3e4', '#ffb8d3']), '#ffe27a', 5))
    for cx, cy, r in [(420, 780, 30), (1180, 700, 24), (760, 860, 36), (980, 540, 18), (560, 600, 20)]:
        dots.append(f'<ellipse cx="{cx}" cy="{cy}" rx="{r}" ry="{r * 0.38:.1f}" fill="#b6b2b8"/>'
                    f'<ellipse cx="{cx - r * 0.2:.1f}" cy="{cy - r * 0.1:.1f}" rx="{r * 0.6:.1f}" ry="{r * 0.18:.1f}" fill="#dcd8dc"/>')
    scene.add(''.join(dots), 'soft')


def tent(scene, x, width, colour, top, side):
    """A striped market tent; side -1 for the left edge, 1 for the right."""
    peak = x + width / 2
    body_top, ground = top + 110, top + 330
    stripes = 8
    parts = [f'<ellipse cx="{peak:.0f}" cy="{ground + 4}" rx="{width * 0.62:.0f}" ry="18" fill="#3f7a35" opacity="0.45"/>',
             f'<rect x="{x}" y="{body_top}" width="{width}" height="{ground - body_top}" fill="#fff7f2"/>']
    for index in range(0, stripes, 2):
        sx = x + width * index / stripes
        parts.append(f'<rect x="{sx:.0f}" y="{body_top}" width="{width / stripes:.0f}" height="{ground - body_top}" fill="{colour}"/>')
    parts.append(f'<path d="M{x + width * 0.32:.0f} {ground} L{peak:.0f} {body_top + 60} L{x + width * 0.68:.0f} {ground} Z" fill="#4a2f45" opacity="0.75"/>')
    roof = []
    for index in range(stripes):
        x1, x2 = x - 20 + (width + 40) * index / stripes, x - 20 + (width + 40) * (index + 1) / stripes
        fill = colour if index % 2 == 0 else '#fff7f2'
        roof.append(f'<path d="M{peak:.0f} {top} L{x1:.0f} {body_top} L{x2:.0f} {body_top} Z" fill="{fill}"/>')
    scallops = ''.join(f'<circle cx="{x - 20 + (width + 40) * (index + 0.5) / stripes:.0f}" cy="{body_top}" '
                       f'r="{(width + 40) / stripes / 2:.0f}" fill="{colour if index % 2 == 0 else "#fff7f2"}"/>'
                       for index in range(stripes))
    flag = f'<path d="M{peak} {top} L{peak} {top - 40} L{peak + 30 * -side} {top - 30} L{peak} {top - 20}" fill="#ffd166" stroke="#8a6a58" stroke-width="3"/>'
    box = (f'<rect x="{x + 10}" y="{ground - 40}" width="{width - 20}" height="40" rx="6" fill="#9b6b4f"/>'
           f'<rect x="{x + 10}" y="{ground - 40}" width="{width - 20}" height="8" rx="4" fill="#b88562"/>')
    blooms = ''.join(f'<circle cx="{x + 20 + scene.uniform(0, width - 40):.0f}" cy="{ground - 44 + scene.uniform(-10, 6):.0f}" '
                     f'r="{scene.uniform(6, 10):.0f}" fill="{scene.choice(["#ff8fb1", "#ffd166", "#ffffff", "#f36f8f"])}"/>'
                     for _ in range(16))
    leaves = ''.join(f'<circle cx="{x + 16 + scene.uniform(0, width - 32):.0f}" cy="{ground - 40:.0f}" r="9" fill="#5fa24a"/>'
                     for _ in range(10))
    return ''.join(parts) + ''.join(roof) + scallops + flag + box + leaves + blooms


def tents(scene):
    scene.add(tent(scene, -60, 290, '#f58a7c', 300, -1) + tent(scene, 170, 170, '#f9a393', 360, -1), 'brush')
    scene.add(tent(scene, 1380, 290, '#b79be6', 300, 1) + tent(scene, 1250, 170, '#c8b2ee', 360, 1), 'brush')


def bunting(scene):
    parts = []
    poles = [(255, 190), (1345, 190)]
    for px, top in poles:
        parts.append(f'<rect x="{px - 5}" y="{top}" width="10" height="{560 - top}" rx="4" fill="#8f6a58"/>'
                     f'<circle cx="{px}" cy="{top}" r="9" fill="#ffd166"/>')
    lines = [((-20, 250), (255, 196)), ((1345, 196), (1620, 250)), ((255, 202), (600, 120)), ((1000, 120), (1345, 202))]
    for (x1, y1), (x2, y2) in lines:
        sag = 40
        parts.append(f'<path d="M{x1} {y1} Q{(x1 + x2) / 2} {(y1 + y2) / 2 + sag} {x2} {y2}" stroke="#6d4f60" stroke-width="2.5" fill="none"/>')
        for index in range(1, 9):
            t = index / 9
            x = (1 - t) ** 2 * x1 + 2 * (1 - t) * t * (x1 + x2) / 2 + t * t * x2
            y = (1 - t) ** 2 * y1 + 2 * (1 - t) * t * ((y1 + y2) / 2 + sag) + t * t * y2
            colour = BALLOONS[(index + x1) % len(BALLOONS)]
            parts.append(f'<path d="M{x - 11:.0f} {y:.0f} L{x + 11:.0f} {y:.0f} L{x:.0f} {y + 26:.0f} Z" fill="{colour}"/>')
    scene.add(''.join(parts), 'soft')


def blossom(scene):
    branches = ('<path d="M-40 60 C80 90 200 120 330 110" stroke="#5e3f45" stroke-width="22" fill="none" stroke-linecap="round"/>'
                '<path d="M120 100 C170 160 210 200 250 250" stroke="#5e3f45" stroke-width="12" fill="none" stroke-linecap="round"/>'
                '<path d="M-40 200 C40 190 90 200 150 240" stroke="#5e3f45" stroke-width="14" fill="none" stroke-linecap="round"/>')
    clusters = []
    for _ in range(26):
        cx, cy = scene.uniform(-30, 360), scene.uniform(-30, 260)
        if cx + cy * 1.1 > 420:
            continue
        clusters.append(f'<path d="{blob(scene, cx, cy, scene.uniform(30, 56), scene.uniform(22, 40), 10, 0.2)}" '
                        f'fill="{scene.choice(["#f7b6d2", "#f4a3c6", "#fbd0e2", "#ee93b9"])}"/>')
    petals = ''.join(flower(scene.uniform(0, 340), scene.uniform(0, 250), scene.uniform(4, 7), '#fff0f6', '#f38fb5')
                     for _ in range(40))
    scene.add(branches + ''.join(clusters) + petals, 'soft')
    scene.define(radial('lantern-glow', [(0, '#ffe6a8', 0.9), (0.5, '#ffb36b', 0.35), (1, '#ffb36b', 0)]))
    lanterns = []
    for x, y in [(110, 180), (230, 160), (300, 250), (40, 290)]:
        lanterns.append(f'<circle cx="{x}" cy="{y + 30}" r="60" fill="url(#lantern-glow)"/>'
                        f'<line x1="{x}" y1="{y - 20}" x2="{x}" y2="{y + 8}" stroke="#5e3f45" stroke-width="2"/>'
                        f'<ellipse cx="{x}" cy="{y + 30}" rx="20" ry="24" fill="#ff8a5c"/>'
                        f'<ellipse cx="{x}" cy="{y + 30}" rx="10" ry="22" fill="#ffc27a" opacity="0.8"/>'
                        f'<rect x="{x - 9}" y="{y + 4}" width="18" height="5" fill="#8a4a3a"/>'
                        f'<rect x="{x - 9}" y="{y + 52}" width="18" height="5" fill="#8a4a3a"/>')
    scene.add(''.join(lanterns), 'soft')


def balloon_bunch(scene, cx, cy, count, spread):
    parts = []
    knots = []
    for index in range(count):
        angle = -math.pi / 2 + (index - (count - 1) / 2) * 0.42 + scene.uniform(-0.1, 0.1)
        distance = spread * scene.uniform(0.55, 1.0)
        bx, by = cx + math.cos(angle) * distance, cy + math.sin(angle) * distance
        colour = BALLOONS[index % len(BALLOONS)]
        r = scene.uniform(34, 46)
        knots.append(f'<path d="M{cx} {cy + 120} Q{(cx + bx) / 2 + 10:.0f} {(cy + by) / 2 + 60:.0f} {bx:.0f} {by + r:.0f}" '
                     f'stroke="#6d5a78" stroke-width="2" fill="none"/>')
        parts.append(f'<ellipse cx="{bx:.0f}" cy="{by:.0f}" rx="{r * 0.88:.0f}" ry="{r:.0f}" fill="{colour}"/>'
                     f'<ellipse cx="{bx - r * 0.3:.0f}" cy="{by - r * 0.35:.0f}" rx="{r * 0.22:.0f}" ry="{r * 0.3:.0f}" fill="#ffffff" opacity="0.55"/>'
                     f'<path d="M{bx - 5:.0f} {by + r + 6:.0f} L{bx:.0f} {by + r - 2:.0f} L{bx + 5:.0f} {by + r + 6:.0f} Z" fill="{colour}"/>')
    return ''.join(knots) + ''.join(parts)


def balloons(scene):
    scene.add(balloon_bunch(scene, 440, 190, 5, 120) + balloon_bunch(scene, 1400, 200, 7, 150)
              + balloon_bunch(scene, 1230, 130, 3, 90), 'soft')


def build():
    scene = Scene(seed=512, base='#79c05a')
    sky(scene)
    distance(scene)
    lawn(scene)
    bunting(scene)
    tents(scene)
    blossom(scene)
    balloons(scene)
    return scene.svg()
