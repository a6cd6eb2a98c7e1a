#!/usr/bin/env python3
"""Draws the three scene pictures into page/assets/ (1600 x 900 baseline JPEGs).

    python3 tools/scene-art/generate.py [farm|balloon|sky ...]

Each scene module builds an SVG document; rsvg-convert rasterises it and
ImageMagick softens it into paint and writes the baseline (non-progressive) 8-bit JPEG.
"""
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))

import importlib  # noqa: E402

# JPEG quality per scene: the busy farm needs a little more to stay crisp.
SCENES = {'farm': 88, 'balloon': 86, 'sky': 86}
ASSETS = pathlib.Path(__file__).resolve().parents[2] / 'page' / 'assets'


def render(name):
    module, quality = importlib.import_module(name), SCENES[name]
    with tempfile.TemporaryDirectory() as folder:
        svg = pathlib.Path(folder) / f'{name}.svg'
        png = pathlib.Path(folder) / f'{name}.png'
        svg.write_text(module.build(), encoding='utf-8')
        subprocess.run(['rsvg-convert', '-w', '1600', '-h', '900', '-o', str(png), str(svg)], check=True)
        target = ASSETS / f'{name}.jpg'
        # A small Kuwahara pass merges the strokes into patches of paint.
        subprocess.run(['convert', str(png), '-kuwahara', '2.5', '-strip', '-depth', '8', '-colorspace', 'sRGB',
                        '-interlace', 'none', '-sampling-factor', '4:2:0', '-quality', str(quality),
                        str(target)], check=True)
    print(f'{target} {target.stat().st_size // 1024} KB')


def main(names):
    ASSETS.mkdir(parents=True, exist_ok=True)
    for name in names or SCENES:
        render(name)


if __name__ == '__main__':
    main(sys.argv[1:])
