#!/usr/bin/python3
"""Makes the browser edition's icons from the game's own fire: the picture
that the page's fire canvas held (the browser test that plays the fire
keeps it as fire-picture.png among its screenshots), its middle square
scaled pixel for pixel to every size a browser asks for, into web/icons/.

    /usr/bin/python3 tools/make_icons.py build-test/web-screenshots/fire-picture.png

Needs Debian's python3-pil. The icons are committed; run it again only to
make them anew."""

import os
import sys

from PIL import Image

# The favicon, Apple's home screen, and the web app manifest's two.
SIZES = (32, 180, 192, 512)
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web", "icons")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icons.py FIRE_PICTURE_PNG")
    picture = Image.open(sys.argv[1]).convert("RGB")
    width, height = picture.size
    side = min(width, height)
    left = (width - side) // 2
    square = picture.crop((left, height - side, left + side, height))
    os.makedirs(OUT_DIR, exist_ok=True)
    for size in SIZES:
        icon = square.resize((size, size), Image.NEAREST)
        path = os.path.join(OUT_DIR, "icon-%d.png" % size)
        icon.save(path, optimize=True)
        print("%s: %d x %d" % (os.path.relpath(path), size, size))


if __name__ == "__main__":
    main()
