"""A picture of the terminal's cells: each cell a box of CELL_W x CELL_H
pixels in its background colour, the half and full blocks filled exactly in
the foreground colour, other characters drawn with a monospaced font.

Usage: cells_picture.py CELLS.json OUT.png
CELLS.json: rows of cells, each [code point, "#rrggbb" fore, "#rrggbb" back]."""

import json
import sys

from PIL import Image, ImageDraw, ImageFont

CELL_W, CELL_H = 10, 20
FONTS = ["/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
         "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf"]
FULL, UPPER, LOWER = 0x2588, 0x2580, 0x2584


def font():
    for path in FONTS:
        try:
            return ImageFont.truetype(path, 16)
        except OSError:
            pass
    return ImageFont.load_default()


def main():
    rows = json.load(open(sys.argv[1]))
    width = max(len(r) for r in rows)
    image = Image.new("RGB", (width * CELL_W, len(rows) * CELL_H), "#000000")
    draw = ImageDraw.Draw(image)
    face = font()
    for y, row in enumerate(rows):
        for x, (ch, fore, back) in enumerate(row):
            left, top = x * CELL_W, y * CELL_H
            draw.rectangle([left, top, left + CELL_W - 1, top + CELL_H - 1], fill=back)
            if ch in (FULL, UPPER):
                draw.rectangle([left, top, left + CELL_W - 1, top + CELL_H // 2 - 1], fill=fore)
            if ch in (FULL, LOWER):
                draw.rectangle([left, top + CELL_H // 2, left + CELL_W - 1, top + CELL_H - 1], fill=fore)
            if ch > 32 and ch not in (FULL, UPPER, LOWER):
                draw.text((left, top + 1), chr(ch), font=face, fill=fore)
    image.save(sys.argv[2])


if __name__ == "__main__":
    main()
