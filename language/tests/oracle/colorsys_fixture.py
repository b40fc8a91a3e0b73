#!/usr/bin/env python3
"""Writes language/tests/fixtures/color_oracle.txt: Python's colorsys over a grid of colours,
the reference the colour conversions of language/cssreaders are tested against.

    python3 language/tests/oracle/colorsys_fixture.py          # rewrite the fixture
    python3 language/tests/oracle/colorsys_fixture.py --check  # fail when it differs

Sections (one record a line, blank-separated numbers):
  [hsl2rgb]  hue sat light -> red green blue   (HSL 0-360/0-100/0-100, bytes rounded half to even)
  [rgb2hsl]  red green blue -> hue sat light   (rounded half to even)
The HSL results are taken to six decimals before they are rounded, so that a value whose exact
result is a half (127.5) is rounded as that half, not by the last bits of colorsys' doubles.
  [hsv2rgb]  hue sat value -> red green blue   (HSV 0-360/0-255/0-255; colorsys' exact results
                                                 on the 0-255 scale, six decimals)
  [rgb2hsv]  red green blue -> hue sat value   (exact, six decimals: hue in degrees)
The exact HSV results let the test allow for the whole-number arithmetic of the wheel.
"""
import colorsys
import random
import sys
from pathlib import Path

FIXTURE = Path(__file__).resolve().parent.parent / "fixtures" / "color_oracle.txt"


def round_even(value):
    return round(round(value, 6))


def rgb_grid():
    steps = range(0, 256, 51)
    triples = [(r, g, b) for r in steps for g in steps for b in steps]
    rng = random.Random(20261214)
    triples += [tuple(rng.randrange(256) for _ in range(3)) for _ in range(400)]
    # Greys, one channel off a grey, and the primaries' neighbours: where the hue formulas
    # switch branches.
    triples += [(v, v, v) for v in (1, 127, 128, 254)]
    triples += [(128, 127, 127), (127, 128, 127), (127, 127, 128), (255, 0, 1), (1, 0, 255)]
    return triples


def lines():
    out = ["[hsl2rgb]"]
    for h in range(0, 361, 15):
        for s in range(0, 101, 10):
            for light in range(0, 101, 10):
                rgb = colorsys.hls_to_rgb(h / 360, light / 100, s / 100)
                out.append("%d %d %d %d %d %d" % ((h, s, light) + tuple(round_even(c * 255) for c in rgb)))
    out.append("[rgb2hsl]")
    for r, g, b in rgb_grid():
        h, light, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
        out.append("%d %d %d %d %d %d" % (r, g, b, round_even(h * 360), round_even(s * 100), round_even(light * 100)))
    out.append("[hsv2rgb]")
    for h in range(0, 361, 15):
        for s in range(0, 256, 51):
            for v in range(0, 256, 51):
                rgb = colorsys.hsv_to_rgb((h % 360) / 360, s / 255, v / 255)
                out.append("%d %d %d %.6f %.6f %.6f" % ((h, s, v) + tuple(c * 255 for c in rgb)))
    out.append("[rgb2hsv]")
    for r, g, b in rgb_grid():
        h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
        out.append("%d %d %d %.6f %.6f %.6f" % (r, g, b, h * 360, s * 255, v * 255))
    return "\n".join(out) + "\n"


def main():
    text = lines()
    if "--check" in sys.argv[1:]:
        if FIXTURE.read_text() != text:
            sys.exit("%s differs from what colorsys gives" % FIXTURE)
        print("%s is current" % FIXTURE)
        return
    FIXTURE.write_text(text)


if __name__ == "__main__":
    main()
