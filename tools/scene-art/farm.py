"""farm.jpg: a sunny terraced farm seen from a little above.

Three long beds of empty tilled soil fill the calm middle; the barn, trees,
path and steps stand at the left, the fence at the top right, hills and a
hill village behind, boulders and flowers in the corners.
"""
import math

from common import WIDTH, Scene, blob, cloud, flower, linear, radial, ridge, smooth_path, textured

GRASS = ['#7dbb58', '#5c9a44', '#98cc6a', '#6aa84f', '#a9d779']
SOIL = ['#9a6a44', '#5e3a22', '#b0825a', '#7a4d2e', '#8c5b37']


def sky(scene):
    scene.define(linear('farm-sky', [(0, '#4f93d6'), (0.5, '#8cc2ec'), (1, '#dcefef')]))
    shape = 'M-40 -40 H1640 V440 H-40 Z'
    scene.add(textured(scene, 'farm-sky-clip', shape, 'url(#farm-sky)', ['#a9d3f2', '#6fa9e0', '#c4e2f4'],
                       260, 90, 14, (-40, -40, 1640, 440), angle=0.1, spread=0.2, opacity=0.18))
    scene.define(radial('farm-sun', [(0, '#fffbe0', 0.95), (0.35, '#fff3c0', 0.4), (1, '#fff3c0', 0)]))
    scene.add('<circle cx="1180" cy="80" r="280" fill="url(#farm-sun)"/>')
    parts = []
    for cx, cy, width in [(330, 70, 280), (700, 52, 230), (1010, 120, 300), (1420, 64, 270), (820, 196, 170)]:
        parts.append(cloud(scene, cx, cy, width, width * 0.3, '#fbfdff', '#cddcec', '#ffffff'))
    scene.add(''.join(parts), 'blur4', 0.92)


def distant_land(scene):
    scene.add(f'<path d="{ridge(scene, 296, 24, waves=210)}" fill="#a7c6b6"/>', 'blur4')
    village = []
    for index in range(12):
        x = 1040 + index * 25 + scene.uniform(-6, 6)
        y = 280 + math.sin(index * 0.9) * 7 + scene.uniform(-3, 3)
        w, h = scene.uniform(15, 22), scene.uniform(11, 17)
        village.append(f'<rect x="{x:.1f}" y="{y:.1f}" width="{w:.1f}" height="{h:.1f}" fill="#f3e6cf"/>')
        village.append(f'<rect x="{x + w * 0.6:.1f}" y="{y:.1f}" width="{w * 0.4:.1f}" height="{h:.1f}" fill="#d8c6a8"/>')
        village.append(f'<path d="M{x - 3:.1f} {y + 1:.1f} L{x + w / 2:.1f} {y - 8:.1f} L{x + w + 3:.1f} {y + 1:.1f} Z" fill="#c9664c"/>')
    village.append('<rect x="1176" y="246" width="12" height="44" fill="#eadcc2"/>'
                   '<path d="M1172 248 L1182 230 L1192 248 Z" fill="#b85a45"/>')
    scene.add(''.join(village), 'soft', 0.9)
    scene.define(linear('farm-far-hill', [(0, '#a3c98a'), (1, '#86b56f')]))
    far = ridge(scene, 334, 26, waves=300)
    scene.add(textured(scene, 'farm-far-clip', far, 'url(#farm-far-hill)', ['#b8d89b', '#7aa964', '#9cc57f'],
                       220, 40, 9, (-40, 300, 1640, 440), angle=0.05, spread=0.3, opacity=0.35), 'soft')
    river = smooth_path([(600, 430), (680, 398), (760, 378), (850, 360), (930, 348), (1000, 338)], closed=False)
    scene.add(f'<path d="{river}" stroke="#bfe0ea" stroke-width="28" fill="none" stroke-linecap="round"/>'
              f'<path d="{river}" stroke="#eef9fb" stroke-width="7" fill="none" stroke-linecap="round" opacity="0.8"/>',
              'soft')
    cypresses = []
    for x, y, h in [(520, 330, 72), (546, 336, 56), (1000, 322, 66), (1024, 328, 50), (1360, 318, 74),
                    (1386, 324, 58), (760, 346, 44), (1250, 330, 52)]:
        cypresses.append(f'<ellipse cx="{x}" cy="{y - h / 2}" rx="{h * 0.16:.1f}" ry="{h / 2:.1f}" fill="#3b673c"/>'
                         f'<ellipse cx="{x - 3}" cy="{y - h / 2 - 4}" rx="{h * 0.07:.1f}" ry="{h * 0.38:.1f}" fill="#5d8d50"/>')
    scene.add(''.join(cypresses), 'soft')
    scene.define(linear('farm-near-hill', [(0, '#8cc066'), (1, '#5f9847')]))
    near = ridge(scene, 392, 16, waves=340)
    scene.add(textured(scene, 'farm-near-clip', near, 'url(#farm-near-hill)', GRASS, 500, 26, 6,
                       (-40, 370, 1640, 900), angle=-1.3, spread=0.5, opacity=0.3))


def bed_shape(top, bottom, left):
    """A long bed, its left end rounded, running off the right edge."""
    return (f'M1660 {top - 4} C1200 {top - 10} 800 {top + 6} {left + 60} {top + 4} '
            f'C{left + 10} {top + 4} {left - 6} {bottom - 20} {left + 24} {bottom} '
            f'C500 {bottom + 6} 1100 {bottom - 6} 1660 {bottom + 2} Z')


def terraces(scene):
    beds = [(440, 540, 330, 5), (584, 708, 270, 6), (752, 930, 210, 7)]
    for number, (top, bottom, left, rows) in enumerate(beds):
        scene.define(linear(f'soil-{number}', [(0, '#a4724a'), (0.35, '#86552f'), (1, '#663f25')]))
        shape = bed_shape(top, bottom, left)
        scene.add(textured(scene, f'bed-{number}', shape, f'url(#soil-{number})', SOIL, 700, 22, 5,
                           (left - 10, top - 10, 1660, bottom + 10), angle=0.02, spread=0.15, opacity=0.28), 'brush')
        furrows = [f'<g clip-path="url(#bed-{number})">']
        for row in range(rows):
            y = top + 16 + (bottom - top - 20) * row / rows
            wave = smooth_path([(left, y + 2), (600, y - 2), (1000, y + 2), (1660, y - 2)], closed=False)
            furrows.append(f'<path d="{wave}" stroke="#5a361f" stroke-width="{4 + row:.1f}" fill="none" opacity="0.32"/>')
            furrows.append(f'<path d="{wave}" transform="translate(0 -5)" stroke="#b78a60" stroke-width="2.5" fill="none" opacity="0.35"/>')
        furrows.append(f'<path d="{bed_shape(bottom - 16, bottom + 6, left)}" fill="#4d2f1b" opacity="0.45"/>')
        furrows.append('</g>')
        scene.add(''.join(furrows), 'soft')
    stone_wall(scene, 540, 44, 300)
    stone_wall(scene, 708, 44, 240)
    steps(scene)


def stone_wall(scene, top, height, left):
    scene.add(f'<path d="M{left} {top + 4} Q{left - 14} {top + height / 2} {left + 4} {top + height} '
              f'L1660 {top + height} L1660 {top} Z" fill="#7f7a6d"/>')
    stones = []
    for course in range(3):
        y = top + 5 + course * height / 3.1
        x = left + scene.uniform(-4, 10) + course * 6
        while x < 1660:
            w = scene.uniform(24, 50)
            shade = scene.choice(['#bdb6a4', '#a9a391', '#cdc6b2', '#9c9583', '#b3ad9a'])
            stones.append(f'<rect x="{x:.1f}" y="{y:.1f}" width="{w:.1f}" height="{height / 3.5:.1f}" rx="7" fill="{shade}"/>')
            stones.append(f'<rect x="{x + 3:.1f}" y="{y + 2:.1f}" width="{w * 0.6:.1f}" height="3" rx="1.5" fill="#e2dccb" opacity="0.6"/>')
            x += w + 3
    scene.add(''.join(stones), 'brush')
    grass = [f'<path d="M{left - 6} {top + 4} C600 {top - 4} 1100 {top + 6} 1660 {top}" stroke="#6aa84f" stroke-width="13" fill="none"/>']
    for _ in range(170):
        x = scene.uniform(left, 1640)
        h = scene.uniform(7, 17)
        grass.append(f'<path d="M{x:.1f} {top + 6:.1f} q{scene.uniform(-4, 4):.1f} {-h / 2:.1f} {scene.uniform(-6, 6):.1f} {-h:.1f}" '
                     f'stroke="{scene.choice(GRASS)}" stroke-width="3" fill="none" stroke-linecap="round"/>')
    for _ in range(8):
        x = scene.uniform(left + 60, 1560)
        grass.append(f'<path d="{blob(scene, x, top - 4, 28, 14)}" fill="#5a9445"/>')
        grass.append(f'<path d="{blob(scene, x - 6, top - 9, 16, 7)}" fill="#7fb85d"/>')
        for _ in range(7):
            grass.append(f'<circle cx="{x + scene.uniform(-22, 22):.1f}" cy="{top - 6 + scene.uniform(-10, 6):.1f}" r="3.2" '
                         f'fill="{scene.choice(["#fff4f0", "#ffc8da", "#fff1a8", "#f7a8c4"])}"/>')
    scene.add(''.join(grass), 'soft')


def steps(scene):
    parts = []
    for wall_top, left in ((540, 300), (708, 240)):
        for index in range(4):
            y = wall_top - 6 + index * 13
            x = left - 62 + index * 3
            parts.append(f'<rect x="{x}" y="{y}" width="74" height="13" rx="4" fill="#cfc7b0" stroke="#8a8372" stroke-width="2"/>'
                         f'<rect x="{x + 4}" y="{y + 2}" width="50" height="3" rx="1.5" fill="#ebe5d3" opacity="0.7"/>')
    scene.add(''.join(parts), 'soft')


def grass_left(scene):
    shape = 'M-40 400 L360 410 C320 480 250 640 170 930 L-40 930 Z'
    scene.define(linear('farm-left-grass', [(0, '#80b95d'), (1, '#4f8a3d')]))
    scene.add(textured(scene, 'farm-left-clip', shape, 'url(#farm-left-grass)', GRASS, 400, 22, 5,
                       (-40, 400, 360, 930), angle=-1.4, spread=0.5, opacity=0.4))
    path = smooth_path([(-40, 930), (60, 840), (150, 740), (118, 640), (190, 540), (300, 452), (350, 424)], closed=False)
    scene.add(f'<path d="{path}" stroke="#d9bf86" stroke-width="74" fill="none" stroke-linecap="round"/>'
              f'<path d="{path}" stroke="#efdcab" stroke-width="40" fill="none" stroke-linecap="round" opacity="0.8"/>'
              f'<path d="{path}" stroke="#fbeecb" stroke-width="10" fill="none" stroke-linecap="round" opacity="0.5"/>',
              'brush')
    pebbles = ''.join(f'<ellipse cx="{scene.uniform(40, 320):.0f}" cy="{scene.uniform(460, 900):.0f}" rx="4" ry="2.5" fill="#b9a276" opacity="0.6"/>'
                      for _ in range(40))
    scene.add(pebbles)


def barn(scene):
    parts = []
    for cx, cy, r, colour in [(560, 250, 92, '#4d873d'), (470, 190, 112, '#5b9645'), (330, 170, 104, '#487d39')]:
        parts.append(f'<path d="{blob(scene, cx, cy, r, r * 0.85, 12, 0.14)}" fill="{colour}"/>')
        for _ in range(4):
            parts.append(f'<path d="{blob(scene, cx + scene.uniform(-r, r) * 0.5, cy + scene.uniform(-r, r) * 0.45, r * 0.35, r * 0.27, 9, 0.25)}" '
                         f'fill="{scene.choice(["#7db85a", "#3e7033", "#94c96b"])}" opacity="0.65"/>')
    scene.add(''.join(parts), 'soft')
    x0 = 250
    body = (f'<g transform="translate({x0 - 170} 0)">'
            '<rect x="170" y="250" width="260" height="172" fill="#f3e6c8"/>'
            '<rect x="370" y="250" width="60" height="172" fill="#ddcba6"/>'
            '<g stroke="#6b4329" stroke-width="9" stroke-linecap="round">'
            '<line x1="170" y1="254" x2="430" y2="254"/><line x1="170" y1="330" x2="430" y2="330"/>'
            '<line x1="174" y1="250" x2="174" y2="420"/><line x1="426" y1="250" x2="426" y2="420"/>'
            '<line x1="240" y1="250" x2="240" y2="420"/><line x1="360" y1="250" x2="360" y2="420"/>'
            '<line x1="174" y1="330" x2="240" y2="254"/><line x1="360" y1="254" x2="426" y2="330"/>'
            '<line x1="174" y1="420" x2="240" y2="338"/><line x1="360" y1="338" x2="426" y2="420"/>'
            '</g>'
            '<path d="M148 260 L300 148 L452 260 Z" fill="#b9432f"/>'
            '<path d="M300 148 L452 260 L380 260 Z" fill="#9c3525"/>'
            '<g stroke="#862c20" stroke-width="3" opacity="0.75">'
            '<line x1="184" y1="234" x2="416" y2="234"/><line x1="212" y1="212" x2="388" y2="212"/>'
            '<line x1="242" y1="190" x2="358" y2="190"/><line x1="270" y1="169" x2="330" y2="169"/></g>'
            '<rect x="284" y="110" width="32" height="46" fill="#f4e9d0" stroke="#6b4329" stroke-width="4"/>'
            '<rect x="293" y="120" width="14" height="18" fill="#5b6f8e"/>'
            '<path d="M276 112 L300 86 L324 112 Z" fill="#a83a29"/>'
            '<rect x="256" y="330" width="90" height="92" fill="#c23b2c"/>'
            '<g stroke="#fbf5ea" stroke-width="6" stroke-linecap="round"><line x1="301" y1="332" x2="301" y2="420"/>'
            '<line x1="261" y1="335" x2="297" y2="417"/><line x1="297" y1="335" x2="261" y2="417"/>'
            '<line x1="305" y1="335" x2="341" y2="417"/><line x1="341" y1="335" x2="305" y2="417"/>'
            '<rect x="258" y="332" width="86" height="88" fill="none"/></g>'
            '<rect x="190" y="270" width="34" height="34" fill="#6a86a8" stroke="#fbf5ea" stroke-width="4"/>'
            '<rect x="376" y="270" width="34" height="34" fill="#6a86a8" stroke="#fbf5ea" stroke-width="4"/>'
            # lean-to with hay bales and crates
            '<path d="M430 296 L548 328 L548 338 L430 308 Z" fill="#9b3a2a"/>'
            '<rect x="436" y="310" width="8" height="112" fill="#6b4329"/><rect x="538" y="334" width="8" height="88" fill="#6b4329"/>'
            '<rect x="448" y="374" width="54" height="42" rx="8" fill="#e4be63"/><rect x="456" y="344" width="46" height="34" rx="8" fill="#f2d27e"/>'
            '<g stroke="#c3953a" stroke-width="2"><line x1="452" y1="388" x2="498" y2="388"/><line x1="460" y1="358" x2="498" y2="358"/>'
            '<line x1="452" y1="400" x2="498" y2="400"/></g>'
            '<rect x="506" y="388" width="30" height="30" fill="#a97b4f" stroke="#7a5232" stroke-width="3"/>'
            '<line x1="506" y1="388" x2="536" y2="418" stroke="#7a5232" stroke-width="3"/>'
            '<rect x="510" y="362" width="24" height="26" fill="#b88a5a" stroke="#7a5232" stroke-width="3"/>'
            # barrels
            '<ellipse cx="150" cy="398" rx="18" ry="23" fill="#8a5a34"/><rect x="132" y="384" width="36" height="4" fill="#5b3a22"/>'
            '<rect x="132" y="408" width="36" height="4" fill="#5b3a22"/>'
            '<ellipse cx="118" cy="406" rx="15" ry="19" fill="#7b4f2e"/><rect x="104" y="398" width="29" height="3" fill="#5b3a22"/>'
            # woodpile under its own little roof
            '<path d="M566 360 L648 360 L636 340 L578 340 Z" fill="#8d3527"/>'
            '<rect x="572" y="360" width="6" height="58" fill="#6b4329"/><rect x="636" y="360" width="6" height="58" fill="#6b4329"/>'
            '</g>')
    logs = ''.join(f'<circle cx="{x0 - 170 + 586 + (i % 4) * 12}" cy="{412 - (i // 4) * 11}" r="6" fill="#d3a674" stroke="#7a5232" stroke-width="2"/>'
                   for i in range(16))
    scene.add(body + logs, 'brush')


def left_trees(scene):
    trees = []
    for cx, cy, r in [(50, 250, 140), (10, 480, 120), (110, 110, 120)]:
        trees.append(f'<path d="M{cx - 14} {cy + 10} L{cx - 10} {cy + r * 1.5:.0f} L{cx + 14} {cy + r * 1.5:.0f} L{cx + 10} {cy + 10} Z" fill="#5e4130"/>')
        trees.append(f'<path d="{blob(scene, cx, cy, r, r * 0.9, 13, 0.15)}" fill="#3c7435"/>')
        for _ in range(6):
            trees.append(f'<path d="{blob(scene, cx + scene.uniform(-r, r) * 0.55, cy + scene.uniform(-r, r) * 0.5, r * 0.34, r * 0.26, 9, 0.25)}" '
                         f'fill="{scene.choice(["#6fae52", "#2f5e2c", "#8cc465"])}" opacity="0.7"/>')
    scene.add(''.join(trees), 'soft')


def fence(scene):
    parts = []
    for index in range(17):
        x = 860 + index * 46
        parts.append(f'<rect x="{x}" y="{368 - index * 0.5:.1f}" width="10" height="60" rx="3" fill="#7f583a"/>'
                     f'<rect x="{x + 2}" y="{370 - index * 0.5:.1f}" width="3" height="50" fill="#a98058" opacity="0.7"/>')
    parts.append('<path d="M850 384 L1640 374" stroke="#a27650" stroke-width="8" stroke-linecap="round"/>'
                 '<path d="M850 406 L1640 396" stroke="#a27650" stroke-width="8" stroke-linecap="round"/>'
                 '<path d="M850 382 L1640 372" stroke="#c89d72" stroke-width="2.5" opacity="0.7"/>')
    scene.add(''.join(parts), 'soft')


def corners(scene):
    parts = []
    for cx, cy, r in [(90, 870, 74), (200, 900, 50), (1480, 862, 84), (1380, 900, 50), (1560, 600, 44)]:
        parts.append(f'<path d="{blob(scene, cx, cy, r, r * 0.7, 9, 0.16)}" fill="#85827b"/>')
        parts.append(f'<path d="{blob(scene, cx - r * 0.2, cy - r * 0.28, r * 0.55, r * 0.3, 8, 0.2)}" fill="#b3afa6"/>')
        parts.append(f'<path d="{blob(scene, cx + r * 0.3, cy + r * 0.2, r * 0.4, r * 0.2, 8, 0.2)}" fill="#66635d" opacity="0.6"/>')
    for cx, cy in [(1420, 770), (1300, 880), (300, 890), (1500, 470), (40, 700)]:
        parts.append(f'<path d="{blob(scene, cx, cy + 22, 64, 32)}" fill="#4a8240"/>')
        for _ in range(34):
            x, y = cx + scene.uniform(-48, 48), cy + scene.uniform(-28, 16)
            parts.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{scene.uniform(5, 9):.1f}" '
                         f'fill="{scene.choice(["#f6a8c8", "#f08cb7", "#fbc4da", "#e37aa8", "#ffd9e8"])}"/>')
    for base in [(1200, 905), (1236, 905), (1268, 905), (380, 905), (414, 905), (1560, 720)]:
        for _ in range(6):
            x = base[0] + scene.uniform(-14, 14)
            h = scene.uniform(40, 74)
            tip = x + scene.uniform(-8, 8)
            parts.append(f'<line x1="{x:.1f}" y1="{base[1]}" x2="{tip:.1f}" y2="{base[1] - h:.1f}" stroke="#6a8f58" stroke-width="3"/>')
            parts.append(f'<ellipse cx="{tip:.1f}" cy="{base[1] - h:.1f}" rx="5" ry="15" fill="#9a7fd1"/>'
                         f'<ellipse cx="{tip - 1:.1f}" cy="{base[1] - h - 4:.1f}" rx="2.5" ry="8" fill="#c2adf0"/>')
    for _ in range(48):
        corner = scene.choice([(0, 620, 340, 900), (1280, 640, 1600, 900), (1440, 430, 1600, 620)])
        x, y = scene.uniform(corner[0], corner[2]), scene.uniform(corner[1], corner[3])
        parts.append(flower(x, y, scene.uniform(5, 8), '#ffffff', '#f2c23a', 7))
    scene.add(''.join(parts), 'soft')


def build():
    scene = Scene(seed=2026, base='#6f9a4f')
    sky(scene)
    distant_land(scene)
    grass_left(scene)
    terraces(scene)
    fence(scene)
    barn(scene)
    left_trees(scene)
    corners(scene)
    return scene.svg()
