"""Shared drawing helpers for the scene pictures.

Every scene is an SVG document of 1600 x 900 built from seeded random shapes,
so a run always gives the same picture. The painted look comes from three
filters: a wobble that roughens every edge, a soft brush that blurs a layer a
little, and a paper grain laid over the finished picture.
"""
import math
import random

WIDTH = 1600
HEIGHT = 900


class Scene:
    def __init__(self, seed, base):
        self.random = random.Random(seed)
        self.defs = []
        self.layers = []
        self.base = base  # colour behind everything, also past the edges

    # -- numbers -------------------------------------------------------------
    def uniform(self, low, high):
        return self.random.uniform(low, high)

    def choice(self, items):
        return self.random.choice(items)

    def jitter(self, value, amount):
        return value + self.random.uniform(-amount, amount)

    # -- document ------------------------------------------------------------
    def define(self, text):
        self.defs.append(text)

    def add(self, text, filter_name=None, opacity=None):
        attributes = ''
        if filter_name:
            attributes += f' filter="url(#{filter_name})"'
        if opacity is not None:
            attributes += f' opacity="{opacity}"'
        self.layers.append(f'<g{attributes}>{text}</g>')

    def svg(self):
        return (
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
            f'viewBox="0 0 {WIDTH} {HEIGHT}">'
            f'<defs>{FILTERS}{"".join(self.defs)}</defs>'
            f'<rect x="-60" y="-60" width="{WIDTH + 120}" height="{HEIGHT + 120}" fill="{self.base}"/>'
            f'<g filter="url(#wobble)">{"".join(self.layers)}</g>'
            f'<rect width="{WIDTH}" height="{HEIGHT}" filter="url(#grain)" opacity="0.16"/>'
            '</svg>'
        )


# Filter regions are in page coordinates: rsvg measures a stroked path's box
# without its stroke, which would cut wide blurred strokes off at hard edges.
FILTERS = """
<filter id="wobble" x="-2%" y="-2%" width="104%" height="104%">
  <feTurbulence type="fractalNoise" baseFrequency="0.018" numOctaves="2" seed="7" result="noise"/>
  <feDisplacementMap in="SourceGraphic" in2="noise" scale="7" xChannelSelector="R" yChannelSelector="G"/>
</filter>
<filter id="soft" filterUnits="userSpaceOnUse" x="-100" y="-100" width="1800" height="1100"><feGaussianBlur stdDeviation="1.6"/></filter>
<filter id="blur4" filterUnits="userSpaceOnUse" x="-100" y="-100" width="1800" height="1100"><feGaussianBlur stdDeviation="4"/></filter>
<filter id="blur10" filterUnits="userSpaceOnUse" x="-100" y="-100" width="1800" height="1100"><feGaussianBlur stdDeviation="10"/></filter>
<filter id="blur24" filterUnits="userSpaceOnUse" x="-100" y="-100" width="1800" height="1100"><feGaussianBlur stdDeviation="24"/></filter>
<filter id="blur50" filterUnits="userSpaceOnUse" x="-100" y="-100" width="1800" height="1100"><feGaussianBlur stdDeviation="50"/></filter>
<filter id="grain" x="0" y="0" width="100%" height="100%">
  <feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves="2" seed="3"/>
  <feColorMatrix type="matrix" values="0 0 0 0 0.5  0 0 0 0 0.45  0 0 0 0 0.4  0 0 0 1.6 -0.55"/>
</filter>
<filter id="brush" filterUnits="userSpaceOnUse" x="-100" y="-100" width="1800" height="1100">
  <feTurbulence type="fractalNoise" baseFrequency="0.06" numOctaves="3" seed="11" result="n"/>
  <feDisplacementMap in="SourceGraphic" in2="n" scale="5" xChannelSelector="R" yChannelSelector="G" result="d"/>
  <feGaussianBlur in="d" stdDeviation="0.8"/>
</filter>
"""


def linear(identifier, stops, x1=0, y1=0, x2=0, y2=1):
    body = ''.join(f'<stop offset="{offset}" stop-color="{colour}"/>' for offset, colour in stops)
    return (f'<linearGradient id="{identifier}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">'
            f'{body}</linearGradient>')


def radial(identifier, stops, cx=0.5, cy=0.5, r=0.5):
    body = ''.join(f'<stop offset="{offset}" stop-color="{colour}" stop-opacity="{opacity}"/>'
                   for offset, colour, opacity in stops)
    return f'<radialGradient id="{identifier}" cx="{cx}" cy="{cy}" r="{r}">{body}</radialGradient>'


def points(pairs):
    return ' '.join(f'{x:.1f},{y:.1f}' for x, y in pairs)


def smooth_path(pairs, closed=True):
    """A Catmull-Rom curve through the points, as an SVG path."""
    count = len(pairs)
    if count < 3:
        return 'M' + ' L'.join(f'{x:.1f} {y:.1f}' for x, y in pairs)
    out = [f'M{pairs[0][0]:.1f} {pairs[0][1]:.1f}']
    last = count if closed else count - 1
    for index in range(last):
        p0 = pairs[(index - 1) % count] if closed or index > 0 else pairs[0]
        p1 = pairs[index]
        p2 = pairs[(index + 1) % count]
        p3 = pairs[(index + 2) % count] if closed or index + 2 < count else pairs[-1]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        out.append(f'C{c1[0]:.1f} {c1[1]:.1f} {c2[0]:.1f} {c2[1]:.1f} {p2[0]:.1f} {p2[1]:.1f}')
    if closed:
        out.append('Z')
    return ' '.join(out)


def ridge(scene, y, amplitude, step=80, left=-60, right=WIDTH + 60, bottom=HEIGHT + 40, waves=None):
    """A hill line across the picture, closed down to the bottom edge."""
    pairs = []
    x = left
    phase = scene.uniform(0, math.tau)
    while x <= right:
        wave = math.sin(x / (waves or 260) + phase) * amplitude
        pairs.append((x, y + wave + scene.uniform(-amplitude, amplitude) * 0.25))
        x += step
    return smooth_path(pairs, closed=False) + f' L{right} {bottom} L{left} {bottom} Z'


def blob(scene, cx, cy, rx, ry, lumps=9, roughness=0.18):
    pairs = []
    for index in range(lumps):
        angle = math.tau * index / lumps
        scale = 1 + scene.uniform(-roughness, roughness)
        pairs.append((cx + math.cos(angle) * rx * scale, cy + math.sin(angle) * ry * scale))
    return smooth_path(pairs)


def cloud(scene, cx, cy, width, height, body, shade, light=None):
    """A soft storybook cloud: a flat base and round puffs on top."""
    parts = [f'<ellipse cx="{cx}" cy="{cy + height * 0.18}" rx="{width * 0.55}" ry="{height * 0.28}" fill="{shade}"/>']
    puffs = scene.random.randint(4, 6)
    for index in range(puffs):
        t = (index + 0.5) / puffs
        px = cx - width / 2 + t * width
        radius = height * (0.32 + 0.34 * math.sin(math.pi * t)) * scene.uniform(0.85, 1.15)
        parts.append(f'<circle cx="{px:.1f}" cy="{cy - radius * 0.35:.1f}" r="{radius:.1f}" fill="{body}"/>')
        if light:
            parts.append(f'<ellipse cx="{px - radius * 0.3:.1f}" cy="{cy - radius * 0.75:.1f}" '
                         f'rx="{radius * 0.5:.1f}" ry="{radius * 0.3:.1f}" fill="{light}" opacity="0.4"/>')
    return ''.join(parts)


def flower(cx, cy, radius, petal, centre, petals=5):
    parts = []
    for index in range(petals):
        angle = math.tau * index / petals
        px = cx + math.cos(angle) * radius * 0.9
        py = cy + math.sin(angle) * radius * 0.9
        parts.append(f'<circle cx="{px:.1f}" cy="{py:.1f}" r="{radius * 0.62:.1f}" fill="{petal}"/>')
    parts.append(f'<circle cx="{cx:.1f}" cy="{cy:.1f}" r="{radius * 0.45:.1f}" fill="{centre}"/>')
    return ''.join(parts)


def four_point_star(cx, cy, size, colour, opacity=1.0):
    s, w = size, size * 0.22
    path = (f'M{cx} {cy - s} Q{cx + w} {cy - w} {cx + s} {cy} Q{cx + w} {cy + w} {cx} {cy + s} '
            f'Q{cx - w} {cy + w} {cx - s} {cy} Q{cx - w} {cy - w} {cx} {cy - s} Z')
    return f'<path d="{path}" fill="{colour}" opacity="{opacity:.2f}"/>'


def textured(scene, identifier, shape, fill, colours, count, length, width, box, angle=0.0, spread=0.35,
             opacity=0.35):
    """A filled shape with short brush strokes of nearby colours inside it.

    box: (left, top, right, bottom) to scatter the strokes over; the shape clips them.
    angle: the main stroke direction in radians; spread: how far strokes turn from it.
    """
    scene.define(f'<clipPath id="{identifier}"><path d="{shape}"/></clipPath>')
    out = [f'<path d="{shape}" fill="{fill}"/>', f'<g clip-path="url(#{identifier})">']
    left, top, right, bottom = box
    for _ in range(count):
        x, y = scene.uniform(left, right), scene.uniform(top, bottom)
        direction = angle + scene.uniform(-spread, spread)
        size = length * scene.uniform(0.6, 1.3)
        dx, dy = math.cos(direction) * size, math.sin(direction) * size
        bend = scene.uniform(-0.25, 0.25) * size
        out.append(f'<path d="M{x:.1f} {y:.1f} q{dx / 2 - dy * bend / size:.1f} {dy / 2 + dx * bend / size:.1f} '
                   f'{dx:.1f} {dy:.1f}" stroke="{scene.choice(colours)}" stroke-width="{width * scene.uniform(0.6, 1.3):.1f}" '
                   f'stroke-linecap="round" fill="none" opacity="{opacity * scene.uniform(0.6, 1.3):.2f}"/>')
    out.append('</g>')
    return ''.join(out)
