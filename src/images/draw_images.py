#!/usr/bin/python3
"""Draws the player's button artwork and application icon and writes the GIFs.

Run it from anywhere after changing the artwork; the GIFs it writes next to
this script are committed and are the build's only input, so building the
player needs neither Python nor PIL. Needs Debian's python3-pil.

    /usr/bin/python3 src/images/draw_images.py

How the player shows these images decides how they are drawn:
- Skin images (skinNN.gif, 24 x 24) are loaded with transparent colour 0 and
  IMAGE_OPAQUE, so the toolkit paints the whole square, black included. Each
  image is therefore a complete tile: a dark rounded button face that reads
  well on the cyan gradient of the transport row and on the black control
  row. Only the four corners outside the rounded face are pure black (palette
  index 0, also marked transparent in the file), and no pixel of the face is
  pure black, so the tile also looks right if a caller ever drops
  IMAGE_OPAQUE and lets the corners show through.
- The application icon (appicon.gif, 32 x 32) is loaded with the default
  transparent colour 192,192,192 and default options. The toolkit then masks
  by the file itself (its background/transparent index), not by that colour,
  so the surround is palette index 0, marked so in the file, and has the
  colour 192,192,192 as well; no pixel of the disc has that colour. The disc
  has a hard edge: a soft one would leave a grey fringe on a dark title bar.

- The desktop icons (icons/tarnwick-N.png, N = 16 ... 256) are the same
  picture with a transparent, soft-edged surround, for the hicolor theme.

Shapes are drawn as coverage masks at SCALE times the final size and
box-filtered down, which gives exact area anti-aliasing.
"""

import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

SCALE = 8
TILE = 24
ICON = 32
OUT_DIR = os.path.dirname(os.path.abspath(__file__))

ICON_SURROUND = (192, 192, 192)

# Button styles: face gradient (top, bottom), rim, top highlight, symbol
# colour and the symbol's glow (None for no glow).
NORMAL = {
    "face_top": (58, 70, 76), "face_bottom": (20, 26, 30),
    "rim": (84, 100, 108), "highlight": (120, 138, 146),
    "symbol": (218, 236, 238), "glow": None,
}
HOVER = {
    "face_top": (34, 122, 134), "face_bottom": (10, 62, 72),
    "rim": (110, 236, 246), "highlight": (170, 250, 255),
    "symbol": (255, 255, 255), "glow": (90, 240, 255),
}


# ---------------------------------------------------------------- masks
class Canvas:
    """A supersampled coverage mask addressed in final-pixel units."""

    def __init__(self, size):
        self.size = size
        self.image = Image.new("L", (size * SCALE, size * SCALE), 0)
        self.draw = ImageDraw.Draw(self.image)

    @staticmethod
    def _p(x, y):
        return (x * SCALE, y * SCALE)

    def polygon(self, points, fill=255):
        self.draw.polygon([self._p(x, y) for x, y in points], fill=fill)

    def rect(self, x0, y0, x1, y1, radius=0.0, fill=255):
        box = [x0 * SCALE, y0 * SCALE, x1 * SCALE - 1, y1 * SCALE - 1]
        if radius > 0:
            self.draw.rounded_rectangle(box, radius=radius * SCALE, fill=fill)
        else:
            self.draw.rectangle(box, fill=fill)

    def circle(self, cx, cy, r, fill=255):
        self.draw.ellipse([(cx - r) * SCALE, (cy - r) * SCALE,
                           (cx + r) * SCALE - 1, (cy + r) * SCALE - 1], fill=fill)

    def ring(self, cx, cy, r, width, fill=255):
        """A circle outline whose stroke is centred on radius r."""
        self.circle(cx, cy, r + width / 2, fill)
        self.circle(cx, cy, r - width / 2, 0 if fill else 255)

    def line(self, points, width, fill=255):
        """A polyline with round caps and joins."""
        self.draw.line([self._p(x, y) for x, y in points], fill=fill,
                       width=int(round(width * SCALE)), joint="curve")
        for x, y in points:
            self.circle(x, y, width / 2, fill)

    def rounded_triangle(self, a, b, c, radius):
        """A filled triangle with corners rounded by `radius`.

        The triangle is shrunk towards its incentre by the radius and then
        grown back with round strokes, which rounds exactly the corners.
        """
        la = math.dist(b, c)
        lb = math.dist(a, c)
        lc = math.dist(a, b)
        per = la + lb + lc
        ix = (la * a[0] + lb * b[0] + lc * c[0]) / per
        iy = (la * a[1] + lb * b[1] + lc * c[1]) / per
        s = per / 2
        area = abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2
        inradius = area / s
        k = (inradius - radius) / inradius
        inner = [(ix + (p[0] - ix) * k, iy + (p[1] - iy) * k) for p in (a, b, c)]
        self.polygon(inner)
        self.line(inner + [inner[0]], radius * 2)

    def coverage(self):
        """The mask reduced to final pixels, 0..255 per pixel."""
        return self.image.resize((self.size, self.size), Image.Resampling.BOX)


# ---------------------------------------------------------------- symbols
# Each symbol draws into a Canvas of TILE size; the button face is centred
# on (12, 12) and its usable area for the symbol is about 5..19.

def sym_previous(c):
    c.rect(5.25, 6.5, 7.5, 17.5, radius=0.8)
    c.rounded_triangle((7.25, 12), (13, 6.5), (13, 17.5), 0.9)
    c.rounded_triangle((12.5, 12), (18.5, 6.5), (18.5, 17.5), 0.9)


def sym_next(c):
    c.rect(16.5, 6.5, 18.75, 17.5, radius=0.8)
    c.rounded_triangle((16.75, 12), (11, 6.5), (11, 17.5), 0.9)
    c.rounded_triangle((11.5, 12), (5.5, 6.5), (5.5, 17.5), 0.9)


def sym_play_pause(c):
    c.rounded_triangle((5, 6.5), (5, 17.5), (13, 12), 1.0)
    c.rect(14.5, 7, 16.5, 17, radius=0.8)
    c.rect(17.75, 7, 19.75, 17, radius=0.8)


def sym_stop(c):
    c.rect(7, 7, 17, 17, radius=1.6)


def sym_load(c):
    # Eject: a triangle over a bar.
    c.rounded_triangle((12, 5.5), (5.5, 13), (18.5, 13), 1.0)
    c.rect(5.5, 15, 18.5, 18, radius=0.9)


def sym_playlist(c):
    for y in (7.5, 12, 16.5):
        c.circle(7, y, 1.35)
        c.line([(10.25, y), (18, y)], 2.0)


def sym_about(c):
    c.ring(12, 12, 7.2, 1.6)
    c.circle(12, 8.4, 1.3)
    c.line([(12, 11), (12, 16)], 2.2)


def _arrow(c, up):
    tip, base = (5.5, 12.5) if up else (18.5, 11.5)
    c.rounded_triangle((12, tip), (5.5, base), (18.5, base), 0.9)
    shaft_y = (base - 0.5, 18.5) if up else (5.5, base + 0.5)
    c.rect(10.5, shaft_y[0], 13.5, shaft_y[1], radius=0.9)


def sym_up(c):
    _arrow(c, True)


def sym_down(c):
    _arrow(c, False)


def sym_remove_all(c):
    # A bin: lid with handle, body with two ribs cut out.
    c.rect(5.5, 6.75, 18.5, 8.75, radius=0.9)
    c.rect(10, 4.75, 14, 7.5, radius=0.9)
    c.rect(11.25, 5.9, 12.75, 7.5, fill=0)
    c.polygon([(7, 10), (17, 10), (16.1, 19.25), (7.9, 19.25)])
    c.rect(7.9, 18, 16.1, 19.5, radius=0.7)
    c.rect(10.25, 11.75, 11.25, 17.5, fill=0)
    c.rect(12.75, 11.75, 13.75, 17.5, fill=0)


def sym_add(c):
    c.line([(12, 6), (12, 18)], 2.6)
    c.line([(6, 12), (18, 12)], 2.6)


def sym_save(c):
    # A floppy disk: body with a clipped corner, shutter and label cut out.
    c.polygon([(5.5, 6.5), (15.5, 5.5), (18.5, 8.5), (18.5, 18.5), (5.5, 18.5)])
    c.rect(5.5, 5.5, 16, 18.5, radius=1.0)
    c.rect(5.5, 8.5, 18.5, 18.5, radius=1.0)
    c.polygon([(15, 5.5), (18.5, 9), (18.5, 5.5)], fill=0)
    c.rect(8, 5.5, 14.5, 9.75, fill=0)
    c.rect(12, 6.25, 13.75, 9, radius=0.3)
    c.rect(7.75, 12.5, 16.25, 18.5, radius=0.8, fill=0)
    c.rect(9.25, 14.25, 14.75, 15.25)


def sym_library(c):
    # Books on a shelf: two upright volumes and one leaning against them.
    for x0, x1, top in ((4.75, 8.5, 5.5), (9.5, 13.25, 7.5)):
        c.rect(x0, top, x1, 18.25, radius=0.8)
        c.rect(x0 + 0.9, top + 1.6, x1 - 0.9, top + 2.5, fill=0)
        c.rect(x0 + 0.9, 15.25, x1 - 0.9, 16.1, fill=0)
    # The leaning book is a rectangle turned about its bottom-left corner.
    angle = math.radians(-22)
    bx, by, w, h = 14.0, 18.25, 3.6, 11.0

    def turned(x, y):
        return (bx + x * math.cos(angle) - y * math.sin(angle),
                by + x * math.sin(angle) + y * math.cos(angle))

    c.polygon([turned(x, y) for x, y in ((0, 0), (w, 0), (w, -h), (0, -h))])
    c.polygon([turned(x, y) for x, y in ((0.9, -h + 1.6), (w - 0.9, -h + 1.6),
                                        (w - 0.9, -h + 2.5), (0.9, -h + 2.5))], fill=0)
    c.rect(4, 19.25, 20, 20.5, radius=0.6)


# Index order of the images; hover versions follow the table of the player.
SYMBOLS = [sym_previous, sym_play_pause, sym_stop, sym_next, sym_load,
           sym_playlist, sym_about, sym_up, sym_down, sym_remove_all, sym_add]


def skin_plan():
    """(index, symbol, style) for all 26 images."""
    plan = []
    for i, sym in enumerate(SYMBOLS):
        plan.append((i, sym, NORMAL))
        plan.append((i + 11, sym, HOVER))
    plan += [(22, sym_save, NORMAL), (23, sym_save, HOVER),
             (24, sym_library, NORMAL), (25, sym_library, HOVER)]
    return sorted(plan, key=lambda entry: entry[0])


# ---------------------------------------------------------------- compositing
def vertical_gradient(size, top, bottom, y0=0.0, y1=None):
    y1 = size if y1 is None else y1
    img = Image.new("RGB", (size, size))
    px = img.load()
    for y in range(size):
        t = min(max((y + 0.5 - y0) / (y1 - y0), 0.0), 1.0)
        col = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
        for x in range(size):
            px[x, y] = col
    return img


def solid(size, colour):
    return Image.new("RGB", (size, size), colour)


def over(base, colour_img, mask):
    """Paints colour_img over base through an L coverage mask."""
    return Image.composite(colour_img, base, mask)


def scaled_mask(mask, factor):
    return mask.point(lambda v: int(round(v * factor)))


def draw_tile(symbol, style):
    """One 24 x 24 button as RGB plus its face coverage mask."""
    radius = 5.0
    face = Canvas(TILE)
    face.rect(0, 0, TILE, TILE, radius=radius)
    inner = Canvas(TILE)
    inner.rect(1, 1, TILE - 1, TILE - 1, radius=radius - 1)
    lower = Canvas(TILE)
    lower.rect(1, 2, TILE - 1, TILE - 1, radius=radius - 1)
    face_mask = face.coverage()
    inner_mask = inner.coverage()

    img = solid(TILE, (0, 0, 0))
    img = over(img, solid(TILE, style["rim"]), face_mask)
    # The 1-pixel band at the top between the rim and the lowered body gives
    # the face a lit upper edge.
    img = over(img, solid(TILE, style["highlight"]), inner_mask)
    img = over(img, vertical_gradient(TILE, style["face_top"], style["face_bottom"], 2, 22),
               lower.coverage())

    sym = Canvas(TILE)
    symbol(sym)
    sym_full = sym.image
    if style["glow"]:
        glow = sym_full.filter(ImageFilter.MaxFilter(2 * SCALE + 1))
        glow = glow.filter(ImageFilter.GaussianBlur(1.2 * SCALE))
        glow = glow.resize((TILE, TILE), Image.Resampling.BOX)
        glow = ImageChops.multiply(glow, inner_mask)
        img = over(img, solid(TILE, style["glow"]), scaled_mask(glow, 0.55))
    else:
        # A soft shadow one pixel down lifts the symbol off the face.
        shadow = Image.new("L", sym_full.size, 0)
        shadow.paste(sym_full, (0, SCALE))
        shadow = shadow.resize((TILE, TILE), Image.Resampling.BOX)
        img = over(img, solid(TILE, (4, 8, 10)), scaled_mask(shadow, 0.6))
    img = over(img, solid(TILE, style["symbol"]), sym.coverage())
    return img, face_mask


def draw_icon_layers(size):
    """The icon's picture at `size` pixels (drawn on the 32-pixel grid and
    scaled): a dark disc with a cyan label and a play symbol. Returns the
    picture and the disc's coverage."""
    k = size / ICON
    c = size / 2
    disc = Canvas(size)
    disc.circle(c, c, 15.0 * k)
    img = vertical_gradient(size, (70, 82, 90), (14, 18, 22), 1 * k, 31 * k)
    grooves = Canvas(size)
    for r in (12.4, 10.6):
        grooves.ring(c, c, r * k, 0.7 * k)
    img = over(img, solid(size, (98, 112, 120)), scaled_mask(grooves.coverage(), 0.8))
    # The cyan rim sits inside a dark edge so that the hard outline stays dark.
    rim = Canvas(size)
    rim.ring(c, c, 13.3 * k, 1.1 * k)
    img = over(img, solid(size, (110, 236, 246)), rim.coverage())
    label = Canvas(size)
    label.circle(c, c, 9.2 * k)
    img = over(img, vertical_gradient(size, (60, 230, 240), (0, 120, 130), 7 * k, 25 * k),
               label.coverage())
    play = Canvas(size)
    play.rounded_triangle((13 * k, 11 * k), (13 * k, 21 * k), (21.5 * k, 16 * k), 0.9 * k)
    img = over(img, solid(size, (255, 255, 255)), play.coverage())
    return img, disc.coverage()


def draw_desktop_icon(size):
    """The icon for the desktop's menus (hicolor theme): the same picture
    with a soft, transparent surround."""
    img, disc = draw_icon_layers(size)
    img = img.convert("RGBA")
    img.putalpha(disc)
    return img


# The sizes the desktop's icon theme gets, in pixels.
DESKTOP_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def write_desktop_icons():
    folder = os.path.join(OUT_DIR, "icons")
    os.makedirs(folder, exist_ok=True)
    written = []
    for size in DESKTOP_ICON_SIZES:
        path = os.path.join(folder, "tarnwick-%d.png" % size)
        draw_desktop_icon(size).save(path, optimize=True)
        written.append(path)
    return written


def draw_app_icon():
    """The 32 x 32 window icon."""
    img, disc = draw_icon_layers(ICON)

    # Hard edge: a pixel at least half covered by the disc is part of it.
    inside = disc.point(lambda v: 255 if v >= 128 else 0)
    surround = solid(ICON, ICON_SURROUND)
    img = Image.composite(img, surround, inside)
    px = img.load()
    ins = inside.load()
    for y in range(ICON):
        for x in range(ICON):
            if ins[x, y] and px[x, y] == ICON_SURROUND:
                px[x, y] = (193, 193, 193)
    return img


# ---------------------------------------------------------------- GIF output
def to_palette(img, reserved):
    """Converts RGB to a palette image of at most 256 colours.

    The `reserved` colour goes to index 0, and only the pixels that have
    exactly that colour use it.
    """
    def not_reserved(c):
        return c if c != reserved else tuple(v + 1 if v < 255 else v - 1 for v in c)

    src = img.load()
    pixels = [(x, y) for y in range(img.height) for x in range(img.width)]
    colours = {src[p] for p in pixels} - {reserved}
    if len(colours) <= 255:
        mapping = {c: c for c in colours}
    else:
        # Too many blends: reduce the other pixels by median cut.
        q = img.quantize(colors=255, method=Image.Quantize.MEDIANCUT,
                         dither=Image.Dither.NONE)
        pal, qpx = q.getpalette(), q.load()
        mapping = {src[p]: not_reserved(tuple(pal[3 * qpx[p]:3 * qpx[p] + 3]))
                   for p in pixels if src[p] != reserved}
    palette = [reserved] + sorted(set(mapping.values()))
    index = {c: i for i, c in enumerate(palette)}
    out = Image.new("P", img.size)
    out.putpalette([v for c in palette for v in c] + [0] * (768 - 3 * len(palette)))
    opx = out.load()
    for p in pixels:
        opx[p] = 0 if src[p] == reserved else index[mapping[src[p]]]
    return out


def save_gif(img, name):
    """Writes a palette image whose index 0 is its see-through colour.

    Index 0 is both the background index and the transparent index: the
    toolkit's GIF loader makes background-index pixels transparent, and
    other viewers honour the transparent index.
    """
    path = os.path.join(OUT_DIR, name)
    img.save(path, "GIF", optimize=False, transparency=0, background=0)
    return path


def write_skin(index, symbol, style):
    rgb, face_mask = draw_tile(symbol, style)
    # Outside the face is pure black; inside, nothing may be pure black.
    px, fm = rgb.load(), face_mask.load()
    for y in range(TILE):
        for x in range(TILE):
            if fm[x, y] == 0:
                px[x, y] = (0, 0, 0)
            elif px[x, y] == (0, 0, 0):
                px[x, y] = (1, 1, 1)
    return save_gif(to_palette(rgb, reserved=(0, 0, 0)), "skin%02d.gif" % index)


def main():
    written = [write_skin(*entry) for entry in skin_plan()]
    icon = to_palette(draw_app_icon(), reserved=ICON_SURROUND)
    written.append(save_gif(icon, "appicon.gif"))
    written += write_desktop_icons()
    for path in written:
        print(os.path.relpath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
