#!/usr/bin/env python3
"""Writes the frames of the scan animation as SVG: a magnifier that travels along a
strip of disk blocks; the blocks it has passed light up as found pictures."""
import sys

FRAMES = 12
BLOCKS = 6

def frame(n):
    x = 9 + n * (30 / (FRAMES - 1))
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="48" height="32" viewBox="0 0 48 32">']
    for b in range(BLOCKS):
        bx = 3 + b * 7
        passed = bx + 3 < x
        fill = "#7fc6f2" if passed else "#c9d0d9"
        parts.append(f'<rect x="{bx}" y="18" width="6" height="10" rx="1" fill="{fill}" stroke="#4d5663" stroke-width="0.8"/>')
    parts.append(f'<g transform="translate({x:.1f} 13)">'
                 '<line x1="5" y1="5" x2="10" y2="11" stroke="#5d3a1a" stroke-width="3" stroke-linecap="round"/>'
                 '<circle r="7" fill="#ffffff" fill-opacity="0.55" stroke="#1f3f73" stroke-width="2"/>'
                 '<path d="M-4 -2 A4.5 4.5 0 0 1 -1 -4.5" fill="none" stroke="#ffffff" stroke-width="1.5"/>'
                 '</g>')
    parts.append('</svg>')
    return "\n".join(parts)

out = sys.argv[1]
for n in range(FRAMES):
    with open(f"{out}/scan-{n:02d}.svg", "w") as f:
        f.write(frame(n))
