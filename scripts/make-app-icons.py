#!/usr/bin/env python3
"""Writes the alternate app icons and the lock mark as small SVG drawings.

Run from the repository root: python3 scripts/make-app-icons.py
"""
import os

OUT = os.path.join("resources", "images", "app-icons")
PINK = "#ff4f8b"
WHITE = "#ffffff"
BLACK = "#16161a"
GREEN = "#2fd27a"


def fork(colour, width=9):
    # A tuning fork: two tines joined by a bow, and a stem.
    return (f'<path d="M44 26 V62 Q44 80 64 80 Q84 80 84 62 V26" fill="none" stroke="{colour}" '
            f'stroke-width="{width}" stroke-linecap="round"/>'
            f'<path d="M64 80 V104" stroke="{colour}" stroke-width="{width}" stroke-linecap="round"/>')


def gauge(colour, needle):
    # A tuner's dial: an arc with ticks and a needle.
    ticks = "".join(
        f'<line x1="{64 + 40 * c:.1f}" y1="{84 - 40 * s:.1f}" x2="{64 + 48 * c:.1f}" y2="{84 - 48 * s:.1f}" '
        f'stroke="{colour}" stroke-width="4" stroke-linecap="round"/>'
        for c, s in [(-0.94, 0.34), (-0.64, 0.77), (0, 1), (0.64, 0.77), (0.94, 0.34)])
    return (f'<path d="M18 84 A46 46 0 0 1 110 84" fill="none" stroke="{colour}" stroke-width="5"/>' + ticks +
            f'<line x1="64" y1="88" x2="74" y2="42" stroke="{needle}" stroke-width="5" stroke-linecap="round"/>'
            f'<circle cx="64" cy="88" r="7" fill="{needle}"/>')


def hexagon(colour):
    return f'<path d="M64 92 l12 7 v14 l-12 7 l-12 -7 v-14 z" fill="{colour}"/>'


def tile(background, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">'
            f'<rect width="128" height="128" rx="28" fill="{background}"/>{body}</svg>\n')


def circle(fill, ring, mark):
    fill_attr = fill if fill else "none"
    return f'<circle cx="64" cy="64" r="46" fill="{fill_attr}" stroke="{ring}" stroke-width="8"/>' + mark


ICONS = {
    "icon-default": tile(BLACK, fork(PINK)),
    "icon-pink": tile(PINK, fork("#ffd0e1")),
    "icon-white": tile(WHITE, fork(BLACK)),
    "icon-black": tile(BLACK, fork(WHITE)),
    "icon-black-pink": tile(BLACK, fork(PINK, 12)),
    "icon-pink-white": tile(PINK, fork(WHITE)),
    "icon-pink-black": tile(PINK, fork(BLACK)),
    "icon-green-black": tile(GREEN, fork(BLACK)),
    "icon-circle-black": tile(WHITE, circle(BLACK, BLACK, fork(WHITE, 7))),
    "icon-circle-black-pink": tile(WHITE, circle(BLACK, BLACK, fork(PINK, 7))),
    "icon-circle-pink": tile(WHITE, circle(PINK, PINK, fork(WHITE, 7))),
    "icon-circle-outline-pink": tile(BLACK, circle(None, PINK, fork(PINK, 7))),
    "icon-circle-white-outline-pink": tile(WHITE, circle(None, PINK, fork(PINK, 7))),
    "icon-circle-retro": tile("#f4e3c1", '<circle cx="64" cy="64" r="46" fill="#e8643a"/>'
                          '<rect x="18" y="70" width="92" height="8" fill="#f4e3c1"/>'
                          '<rect x="18" y="86" width="92" height="7" fill="#f4e3c1"/>'
                          '<rect x="18" y="100" width="92" height="6" fill="#f4e3c1"/>' + fork("#2b3a55", 7)),
    "icon-black-neon": tile("#08080c", fork("#3cf2ff", 11) + fork("#ff3cd2", 4)),
    "icon-tuner": tile(BLACK, gauge(WHITE, PINK)),
    "icon-tuner-light": tile(WHITE, gauge(BLACK, PINK)),
    "icon-tuner-tone": tile(BLACK, gauge(WHITE, PINK) + hexagon(GREEN)),
    "icon-tuner-tone-light": tile(WHITE, gauge(BLACK, PINK) + hexagon(GREEN)),
}

# The lock mark: drawn white on clear, 14 points, shown centred in a 22-point badge.
LOCK = ('<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 14 14">'
        '<path d="M4 6.5 V4.5 A3 3 0 0 1 10 4.5 V6.5" fill="none" stroke="#ffffff" stroke-width="1.6"/>'
        '<rect x="2.5" y="6.5" width="9" height="6.5" rx="1.2" fill="#ffffff"/></svg>\n')


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, svg in ICONS.items():
        with open(os.path.join(OUT, name + ".svg"), "w") as out:
            out.write(svg)
    with open(os.path.join("resources", "images", "icon_lock.svg"), "w") as out:
        out.write(LOCK)


if __name__ == "__main__":
    main()
