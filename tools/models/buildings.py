# Towers, the artillery base and the exit gate.
#   blender -b --factory-startup --python-exit-code 1 --python tools/models/buildings.py -- [--only NAME ...] [--sheets]
# Writes assets/q/<folder>/<Name>.glb and, with --sheets, docs/models/buildings.jpg.
# Built in world units at the height the game shows them (Blender axes: Z up, front -Y = glTF +Z).
# Towers whose crew stands on top keep their floor at exactly crew-fraction x height and nothing above
# the height itself, so the figures stand on the boards, not in the air or inside a roof.
import bpy
import math
import os
import sys
from mathutils import Vector, Matrix

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import DOCS, ASSETS as OUT, parse_args, export_glb, flat_material, box_points, sphere_points, \
    studio as render_setup, aim, render_to, compose  # noqa: E402

PAL = {
    "wood": (0.56, 0.38, 0.22), "wood_dark": (0.4, 0.27, 0.16), "wood_light": (0.7, 0.54, 0.34),
    "green": (0.3, 0.6, 0.26), "green_dark": (0.2, 0.44, 0.2),
    "stone": (0.56, 0.54, 0.5), "stone_dark": (0.46, 0.45, 0.43), "stone_light": (0.72, 0.7, 0.65),
    "blue": (0.26, 0.42, 0.78), "blue_dark": (0.18, 0.28, 0.55),
    "purple": (0.54, 0.32, 0.74), "purple_dark": (0.36, 0.22, 0.52), "gold": (0.8, 0.62, 0.2),
    "iron": (0.42, 0.43, 0.47), "iron_dark": (0.26, 0.26, 0.29), "yellow": (0.88, 0.7, 0.12),
    "copper": (0.74, 0.44, 0.22), "dark": (0.015, 0.012, 0.012), "red": (0.62, 0.16, 0.13),
    "glow_blue": (0.45, 0.82, 1.0), "glow_purple": (0.78, 0.45, 1.0), "roof_red": (0.65, 0.28, 0.2),
}
GLOW = {"glow_blue", "glow_purple"}


# ---------------------------------------------------------------- geometry
class Mesh:
    def __init__(self):
        self.v, self.f, self.fm, self.mats = [], [], [], []

    def add(self, verts, faces, mat, xf=None):
        """Adds one convex piece; faces are turned to point away from its centre."""
        if mat not in self.mats:
            self.mats.append(mat)
        mi = self.mats.index(mat)
        vs = [Vector(p) for p in verts]
        if xf is not None:
            vs = [xf @ p for p in vs]
        c = sum(vs, Vector()) / len(vs)
        base = len(self.v)
        self.v += vs
        for fc in faces:
            a, b, d = vs[fc[0]], vs[fc[1]], vs[fc[2]]
            n = (b - a).cross(d - a)
            fcen = sum((vs[i] for i in fc), Vector()) / len(fc)
            if n.dot(fcen - c) < 0:
                fc = list(reversed(fc))
            self.f.append([base + i for i in fc])
            self.fm.append(mi)

    def tris(self):
        return sum(len(fc) - 2 for fc in self.f)

    def top(self):
        return max(p.z for p in self.v)


def box(m, c, size, mat, xf=None, taper=1.0, taper_y=None):
    vs, fs = box_points(c, size, taper, taper_y)
    m.add(vs, fs, mat, xf)


def cyl(m, c, r, h, mat, seg=12, r2=None, xf=None, rot=0.0, sy=1.0):
    """Cylinder or frustum standing on c; r2 = 0 makes a cone."""
    r2 = r if r2 is None else r2
    cx, cy, cz = c
    vs = []
    for z, rr in ((cz, r), (cz + h, r2)):
        if rr <= 1e-5:
            continue
        for k in range(seg):
            a = 2 * math.pi * k / seg + rot
            vs.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr * sy, z))
    fs = []
    if r2 <= 1e-5:
        vs.append((cx, cy, cz + h))
        fs = [[k, (k + 1) % seg, seg] for k in range(seg)] + [list(range(seg))]
    else:
        fs = [[k, (k + 1) % seg, seg + (k + 1) % seg, seg + k] for k in range(seg)]
        fs += [list(range(seg)), list(range(seg, 2 * seg))]
    m.add(vs, fs, mat, xf)


def rod(m, p0, p1, r, mat, seg=6, r1=None):
    """Cylinder between two points."""
    p0, p1 = Vector(p0), Vector(p1)
    d = p1 - p0
    q = Vector((0, 0, 1)).rotation_difference(d.normalized())
    xf = Matrix.Translation(p0) @ q.to_matrix().to_4x4()
    cyl(m, (0, 0, 0), r, d.length, mat, seg=seg, r2=r if r1 is None else r1, xf=xf)


def sphere(m, c, r, mat, seg=10, rings=6, scale=(1, 1, 1), hemi=False):
    cx, cy, cz = c
    vs, fs = sphere_points(r, seg, rings, hemi)
    vs = [(cx + x * scale[0], cy + y * scale[1], cz + z * scale[2]) for x, y, z in vs]
    m.add(vs, fs, mat)


def gable(m, c, w, d, h, mat, overhang=0.08, turn=None):
    """Pitched roof with the ridge along X (turn: a matrix applied afterwards); c is the centre of its base."""
    cx, cy, cz = c
    x, y = w * 0.5 + overhang, d * 0.5 + overhang
    vs = [(cx - x, cy - y, cz), (cx + x, cy - y, cz), (cx + x, cy + y, cz), (cx - x, cy + y, cz),
          (cx - x, cy, cz + h), (cx + x, cy, cz + h)]
    fs = [[0, 1, 2, 3], [0, 1, 5, 4], [3, 2, 5, 4], [0, 3, 4], [1, 2, 5]]
    m.add(vs, fs, mat, turn)


def roof_bands(m, c, w, d, h, mat, overhang=0.08, bands=(0.3, 0.62), turn=None):
    """Darker shingle courses across both slopes of a gable roof."""
    cx, cy, cz = c
    y0 = d * 0.5 + overhang
    for sg in (-1, 1):
        eave = Vector((cx, cy + sg * y0, cz))
        ridge = Vector((cx, cy, cz + h))
        ang = math.atan2(h, y0)
        nrm = Vector((0, sg * math.sin(ang), math.cos(ang)))
        for t in bands:
            p = eave.lerp(ridge, t) + nrm * 0.012
            xf = Matrix.Translation(p) @ Matrix.Rotation(-sg * ang, 4, "X")
            if turn is not None:
                xf = turn @ xf
            box(m, (0, 0, 0), (w + 2 * overhang + 0.02, 0.07, 0.025), mat, xf=xf)
    box(m, (cx, cy, cz + h), (w + 2 * overhang + 0.04, 0.08, 0.06), mat, xf=turn)


def chimney(m, c, size, h, mat="stone_dark", cap="stone"):
    x, y, z = c
    box(m, (x, y, z + h / 2), (size, size, h), mat)
    box(m, (x, y, z + h), (size + 0.05, size + 0.05, 0.05), cap)


def pyramid(m, c, w, d, h, mat, top=0.0):
    cx, cy, cz = c
    vs = [(cx - w / 2, cy - d / 2, cz), (cx + w / 2, cy - d / 2, cz), (cx + w / 2, cy + d / 2, cz), (cx - w / 2, cy + d / 2, cz)]
    if top > 0:
        t = top / 2
        vs += [(cx - t, cy - t, cz + h), (cx + t, cy - t, cz + h), (cx + t, cy + t, cz + h), (cx - t, cy + t, cz + h)]
        fs = [[0, 1, 2, 3], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]]
    else:
        vs.append((cx, cy, cz + h))
        fs = [[0, 1, 2, 3], [0, 1, 4], [1, 2, 4], [2, 3, 4], [3, 0, 4]]
    m.add(vs, fs, mat)


def octa(m, c, r, h, mat):
    """Crystal: two four-sided pyramids base to base."""
    cx, cy, cz = c
    vs = [(cx + r, cy, cz), (cx, cy + r, cz), (cx - r, cy, cz), (cx, cy - r, cz), (cx, cy, cz + h), (cx, cy, cz - h * 0.6)]
    fs = [[0, 1, 4], [1, 2, 4], [2, 3, 4], [3, 0, 4], [1, 0, 5], [2, 1, 5], [3, 2, 5], [0, 3, 5]]
    m.add(vs, fs, mat)


def ring_pieces(m, c, r, n, size, mat, z, rot=0.0, fn=None):
    """n boxes around a circle, each turned to face outward."""
    for k in range(n):
        a = 2 * math.pi * k / n + rot
        xf = Matrix.Translation((c[0] + math.cos(a) * r, c[1] + math.sin(a) * r, z)) @ Matrix.Rotation(a, 4, "Z")
        box(m, (0, 0, size[2] / 2), size, mat, xf=xf)


def square_merlons(m, half, z, h, mat, n=3, t=0.12, gap=0.5):
    """Merlons along the four edges of a square of half-size `half`."""
    w = 2 * half / (n + (n - 1) * gap)
    for side in range(4):
        for i in range(n):
            u = -half + w / 2 + i * w * (1 + gap)
            if side == 0:
                c = (u, -half + t / 2, z + h / 2)
                s = (w, t, h)
            elif side == 1:
                c = (u, half - t / 2, z + h / 2)
                s = (w, t, h)
            elif side == 2:
                c = (-half + t / 2, u, z + h / 2)
                s = (t, w, h)
            else:
                c = (half - t / 2, u, z + h / 2)
                s = (t, w, h)
            box(m, c, s, mat)


def rim(m, half, z, h, t, mat):
    """Four boards around a square platform edge."""
    box(m, (0, -half + t / 2, z + h / 2), (2 * half, t, h), mat)
    box(m, (0, half - t / 2, z + h / 2), (2 * half, t, h), mat)
    box(m, (-half + t / 2, 0, z + h / 2), (t, 2 * half - 2 * t, h), mat)
    box(m, (half - t / 2, 0, z + h / 2), (t, 2 * half - 2 * t, h), mat)


def banner(m, c, w, h, mat, trim="gold", pole="wood_dark", face=-1, emblem=None, axis="y"):
    """Cloth hanging from a short pole; c is the middle of the pole; face -1 hangs on the front (-Y)."""
    x, y, z = c
    if axis == "y":
        rod(m, (x - w * 0.6, y, z), (x + w * 0.6, y, z), 0.02, pole, seg=5)
        vs = [(x - w / 2, y, z), (x + w / 2, y, z), (x + w / 2, y, z - h), (0 + x, y, z - h * 1.18), (x - w / 2, y, z - h)]
        m.add([(p[0], p[1] - 0.012, p[2]) for p in vs] + [(p[0], p[1] + 0.012, p[2]) for p in vs],
              [[0, 1, 2, 3, 4], [5, 6, 7, 8, 9], [0, 1, 6, 5], [1, 2, 7, 6], [2, 3, 8, 7], [3, 4, 9, 8], [4, 0, 5, 9]], mat)
        if emblem:
            box(m, (x, y - 0.02 * (1 if face < 0 else -1), z - h * 0.5), (w * 0.4, 0.02, w * 0.4), emblem)
        if trim:
            box(m, (x, y, z - 0.03), (w * 1.02, 0.032, 0.05), trim)
    else:
        rod(m, (x, y - w * 0.6, z), (x, y + w * 0.6, z), 0.02, pole, seg=5)
        vs = [(x, y - w / 2, z), (x, y + w / 2, z), (x, y + w / 2, z - h), (x, y, z - h * 1.18), (x, y - w / 2, z - h)]
        m.add([(p[0] - 0.012, p[1], p[2]) for p in vs] + [(p[0] + 0.012, p[1], p[2]) for p in vs],
              [[0, 1, 2, 3, 4], [5, 6, 7, 8, 9], [0, 1, 6, 5], [1, 2, 7, 6], [2, 3, 8, 7], [3, 4, 9, 8], [4, 0, 5, 9]], mat)
        if emblem:
            box(m, (x + 0.02 * face, y, z - h * 0.5), (0.02, w * 0.4, w * 0.4), emblem)
        if trim:
            box(m, (x, y, z - 0.03), (0.032, w * 1.02, 0.05), trim)


def door(m, c, w, h, frame="wood_dark", leaf="wood", arch=True, depth=0.04):
    """A door on a front (-Y) wall; c = bottom centre on the wall face."""
    x, y, z = c
    box(m, (x, y - depth / 2, z + h / 2), (w, depth, h), leaf)
    box(m, (x - w / 2 - 0.03, y - depth / 2 - 0.01, z + h / 2), (0.06, depth + 0.03, h + 0.02), frame)
    box(m, (x + w / 2 + 0.03, y - depth / 2 - 0.01, z + h / 2), (0.06, depth + 0.03, h + 0.02), frame)
    if arch:
        cyl(m, (0, 0, 0), w / 2 + 0.06, depth + 0.03, frame, seg=10,
            xf=Matrix.Translation((x, y + 0.005, z + h)) @ Matrix.Rotation(math.pi / 2, 4, "X"))
        cyl(m, (0, 0, 0), w / 2, depth + 0.02, leaf, seg=10,
            xf=Matrix.Translation((x, y - 0.008, z + h)) @ Matrix.Rotation(math.pi / 2, 4, "X"))
    else:
        box(m, (x, y - depth / 2 - 0.01, z + h + 0.03), (w + 0.12, depth + 0.03, 0.06), frame)
    box(m, (x + w * 0.3, y - depth - 0.01, z + h * 0.5), (0.04, 0.02, 0.04), "iron")


def window(m, c, w, h, mat="dark", frame=None, axis="y", sign=-1):
    x, y, z = c
    if axis == "y":
        box(m, (x, y, z), (w, 0.04, h), mat)
        if frame:
            box(m, (x, y + 0.012 * sign, z - h / 2 - 0.02), (w + 0.06, 0.05, 0.04), frame)
    else:
        box(m, (x, y, z), (0.04, w, h), mat)
        if frame:
            box(m, (x + 0.012 * sign, y, z - h / 2 - 0.02), (0.05, w + 0.06, 0.04), frame)


def ladder(m, x, y, z0, z1, w=0.22, mat="wood_light", tilt=0.12):
    for sx in (-1, 1):
        rod(m, (x + sx * w / 2, y - tilt, z0), (x + sx * w / 2, y, z1), 0.02, mat, seg=4)
    n = int((z1 - z0) / 0.2)
    for i in range(1, n):
        t = i / n
        rod(m, (x - w / 2, y - tilt * (1 - t), z0 + (z1 - z0) * t), (x + w / 2, y - tilt * (1 - t), z0 + (z1 - z0) * t),
            0.013, mat, seg=4)


def planks(m, half_x, half_y, z0, z1, mat, n=4, t=0.03, taper=1.0):
    """Vertical boards on the four walls of a tapered box body."""
    for side in range(4):
        for i in range(n):
            u = -1 + (2 * i + 1) / n
            for (z, k) in ((z0, 1.0),):
                pass
            hx0, hy0 = half_x, half_y
            hx1, hy1 = half_x * taper, half_y * taper
            if side < 2:
                sgn = -1 if side == 0 else 1
                p0 = (u * hx0 * 0.9, sgn * (hy0 + t / 2), z0)
                p1 = (u * hx1 * 0.9, sgn * (hy1 + t / 2), z1)
            else:
                sgn = -1 if side == 2 else 1
                p0 = (sgn * (hx0 + t / 2), u * hy0 * 0.9, z0)
                p1 = (sgn * (hx1 + t / 2), u * hy1 * 0.9, z1)
            rod(m, p0, p1, 0.028, mat, seg=4)


# ---------------------------------------------------------------- archer line: wood and green
def watchtower_1(m):
    H, floor = 2.3, 2.3 * 0.98
    box(m, (0, 0, 0.09), (1.25, 1.25, 0.18), "stone_dark", taper=0.92)
    for sx in (-1, 1):
        for sy in (-1, 1):
            rod(m, (sx * 0.5, sy * 0.5, 0.15), (sx * 0.38, sy * 0.38, floor - 0.1), 0.065, "wood", seg=6)
            box(m, (sx * 0.5, sy * 0.5, 0.2), (0.2, 0.2, 0.1), "stone")
    # cross braces on every side, two storeys
    for za, zb in ((0.35, 1.2), (1.2, 2.0)):
        ka = 0.5 - 0.12 * (za - 0.15) / (floor - 0.25)
        kb = 0.5 - 0.12 * (zb - 0.15) / (floor - 0.25)
        for side in range(4):
            rot = Matrix.Rotation(side * math.pi / 2, 4, "Z")
            a = rot @ Vector((-ka, -ka, za))
            b = rot @ Vector((kb, -kb, zb))
            c = rot @ Vector((ka, -ka, za))
            d = rot @ Vector((-kb, -kb, zb))
            rod(m, a, b, 0.028, "wood_dark", seg=4)
            rod(m, c, d, 0.028, "wood_dark", seg=4)
        rod(m, (-kb, -kb, zb), (kb, -kb, zb), 0.035, "wood_dark", seg=4)
    # deck: floor boards on two beams
    box(m, (0, 0, floor - 0.05), (1.0, 1.0, 0.1), "wood_light")
    for sy in (-0.32, 0.32):
        box(m, (0, sy, floor - 0.14), (1.1, 0.1, 0.1), "wood_dark")
    rim(m, 0.5, floor - 0.05, H - floor + 0.05, 0.06, "green")
    for sx in (-1, 1):
        for sy in (-1, 1):
            box(m, (sx * 0.47, sy * 0.47, (floor + H) / 2 - 0.06), (0.09, 0.09, H - floor + 0.12), "wood")
    ladder(m, 0.0, -0.45, 0.18, floor - 0.12)
    banner(m, (-0.25, -0.52, floor - 0.2), 0.26, 0.55, "green", trim="wood_light", emblem="wood_light")
    banner(m, (0.53, 0.1, floor - 0.2), 0.26, 0.5, "green", trim="wood_light", axis="x", face=1)
    banner(m, (-0.53, 0.1, floor - 0.2), 0.26, 0.5, "green", trim="wood_light", axis="x", face=-1)
    return H, floor


def watchtower_2(m):
    H, floor = 3.0, 3.0 * 0.95
    box(m, (0, 0, 0.18), (1.35, 1.35, 0.36), "stone", taper=0.9)
    box(m, (0, 0, 0.36 + 1.07), (1.05, 1.05, 2.14), "wood", taper=0.82)
    planks(m, 0.525, 0.525, 0.36, 2.5, "wood_dark", n=3, taper=0.82)
    for z in (0.9, 1.7):
        t = 1 - 0.18 * (z - 0.36) / 2.14
        box(m, (0, 0, z), (1.05 * t + 0.06, 1.05 * t + 0.06, 0.07), "wood_dark")
    # corbels under the overhanging deck
    for side in range(4):
        rot = Matrix.Rotation(side * math.pi / 2, 4, "Z")
        for u in (-0.28, 0.28):
            rod(m, rot @ Vector((u, -0.42, 2.25)), rot @ Vector((u, -0.62, floor - 0.12)), 0.035, "wood_dark", seg=4)
    box(m, (0, 0, floor - 0.07), (1.3, 1.3, 0.14), "wood_light")
    rim(m, 0.65, floor - 0.05, H - floor + 0.05, 0.07, "green")
    for sx in (-1, 1):
        for sy in (-1, 1):
            box(m, (sx * 0.62, sy * 0.62, (floor + H) / 2 - 0.05), (0.1, 0.1, H - floor + 0.1), "wood")
    door(m, (0, -0.52, 0.36), 0.32, 0.42, arch=False)
    window(m, (0, -0.47, 1.9), 0.08, 0.28, frame="green")
    window(m, (-0.47, 0, 1.9), 0.08, 0.28, frame="green", axis="x")
    window(m, (0.47, 0, 1.9), 0.08, 0.28, frame="green", axis="x", sign=1)
    banner(m, (-0.3, -0.49, 1.55), 0.24, 0.7, "green", trim="gold", emblem="wood_light")
    banner(m, (0.3, -0.49, 1.55), 0.24, 0.7, "green", trim="gold", emblem="wood_light")
    for x in (-0.4, 0.4):
        box(m, (x, -0.7, 0.08), (0.18, 0.16, 0.16), "wood_dark")
    return H, floor


def watchtower_3(m):
    H, floor = 3.3, 3.3 * 0.96
    box(m, (0, 0, 0.2), (1.6, 1.6, 0.4), "stone_dark", taper=0.92)
    box(m, (0, 0, 0.4 + 0.6), (1.35, 1.35, 1.2), "stone", taper=0.9)
    for z in (0.7, 1.05, 1.4):
        for sx in (-1, 1):
            box(m, (sx * 0.35, -0.66 + (z - 0.4) * 0.07, z), (0.3, 0.06, 0.12), "stone_light")
    box(m, (0, 0, 1.6 + 0.7), (1.18, 1.18, 1.4), "wood", taper=0.9)
    planks(m, 0.59, 0.59, 1.6, 3.0, "wood_dark", n=3, taper=0.9)
    # green skirt roofs round the middle storey
    for side in range(4):
        rot = Matrix.Rotation(side * math.pi / 2, 4, "Z")
        vs = [rot @ Vector(p) for p in ((-0.78, -0.62, 1.72), (0.78, -0.62, 1.72), (0.78, -0.9, 1.5), (-0.78, -0.9, 1.5),
                                         (-0.78, -0.62, 1.78), (0.78, -0.62, 1.78), (0.78, -0.9, 1.56), (-0.78, -0.9, 1.56))]
        m.add(vs, [[0, 1, 2, 3], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]], "green_dark")
    for side in range(4):
        rot = Matrix.Rotation(side * math.pi / 2, 4, "Z")
        for u in (-0.36, 0.0, 0.36):
            rod(m, rot @ Vector((u, -0.5, 2.6)), rot @ Vector((u, -0.78, floor - 0.12)), 0.038, "wood_dark", seg=4)
    box(m, (0, 0, floor - 0.08), (1.6, 1.6, 0.16), "wood_light")
    box(m, (0, 0, floor - 0.19), (1.66, 1.66, 0.06), "green_dark")
    rim(m, 0.8, floor - 0.05, H - floor + 0.05, 0.08, "green")
    for sx in (-1, 1):
        for sy in (-1, 1):
            box(m, (sx * 0.77, sy * 0.77, (floor + H) / 2 - 0.05), (0.12, 0.12, H - floor + 0.1), "wood")
            box(m, (sx * 0.77, sy * 0.77, H - 0.015), (0.15, 0.15, 0.03), "gold")
    door(m, (0, -0.62, 0.4), 0.36, 0.5)
    for ax, sg in (("y", -1), ("x", -1), ("x", 1)):
        c = (0, -0.56, 2.3) if ax == "y" else (sg * 0.56, 0, 2.3)
        window(m, c, 0.1, 0.34, frame="gold", axis=ax, sign=sg)
    banner(m, (-0.36, -0.57, 2.85), 0.26, 0.85, "green", trim="gold", emblem="gold")
    banner(m, (0.36, -0.57, 2.85), 0.26, 0.85, "green", trim="gold", emblem="gold")
    banner(m, (0.57, 0.0, 2.85), 0.3, 0.8, "green", trim="gold", axis="x", face=1, emblem="gold")
    banner(m, (-0.57, 0.0, 2.85), 0.3, 0.8, "green", trim="gold", axis="x", face=-1, emblem="gold")
    return H, floor


def watchtower_second_3(m):
    H, floor = 3.4, 3.4 * 0.9
    cyl(m, (0, 0, 0), 0.82, 0.3, "stone_dark", seg=14, r2=0.78)
    cyl(m, (0, 0, 0.3), 0.68, 2.3, "stone_light", seg=14, r2=0.58)
    for z in (0.9, 1.6, 2.3):
        r = 0.68 - 0.1 * (z - 0.3) / 2.3
        cyl(m, (0, 0, z - 0.04), r + 0.025, 0.08, "iron", seg=14)
    # machicolated gallery
    cyl(m, (0, 0, 2.55), 0.6, 0.25, "stone", seg=14, r2=0.82)
    ring_pieces(m, (0, 0), 0.72, 14, (0.08, 0.14, 0.22), "stone_dark", 2.45)
    cyl(m, (0, 0, 2.8), 0.84, floor - 2.8, "stone", seg=14)
    cyl(m, (0, 0, floor - 0.03), 0.8, 0.03, "wood_light", seg=14)
    # merlons with green caps
    for k in range(10):
        a = 2 * math.pi * k / 10 + 0.31
        xf = Matrix.Translation((math.cos(a) * 0.76, math.sin(a) * 0.76, floor)) @ Matrix.Rotation(a, 4, "Z")
        box(m, (0, 0, (H - floor - 0.06) / 2), (0.16, 0.28, H - floor - 0.06), "stone_light", xf=xf)
        box(m, (0, 0, H - floor - 0.03), (0.19, 0.3, 0.06), "green", xf=xf)
    cyl(m, (0, 0, floor), 0.86, 0.08, "stone_dark", seg=14)
    door(m, (0, -0.67, 0.3), 0.36, 0.55, frame="iron", leaf="wood_dark")
    for a in (-90, 0, 180, 45, 135):
        r = 0.6
        ar = math.radians(a)
        xf = Matrix.Translation((math.cos(ar) * r, math.sin(ar) * r, 1.95)) @ Matrix.Rotation(ar + math.pi / 2, 4, "Z")
        box(m, (0, 0, 0), (0.1, 0.06, 0.3), "dark", xf=xf)
        box(m, (0, -0.01, -0.17), (0.16, 0.07, 0.04), "green", xf=xf)
    banner(m, (-0.3, -0.63, 2.45), 0.24, 0.9, "green", trim="gold", emblem="iron")
    banner(m, (0.3, -0.63, 2.45), 0.24, 0.9, "green", trim="gold", emblem="iron")
    # powder kegs at the foot
    for x, y in ((0.75, -0.55), (0.9, -0.25)):
        cyl(m, (x, y, 0), 0.12, 0.26, "wood", seg=8)
        cyl(m, (x, y, 0.11), 0.125, 0.04, "iron", seg=8)
    return H, floor


# ---------------------------------------------------------------- barracks line: stone and blue
def barracks_1(m):
    box(m, (0, 0, 0.05), (1.6, 1.3, 0.1), "stone_dark")
    box(m, (0, 0, 0.1 + 0.4), (1.4, 1.05, 0.8), "stone")
    for sx in (-1, 1):
        for sy in (-1, 1):
            box(m, (sx * 0.68, sy * 0.5, 0.5), (0.12, 0.12, 0.82), "stone_dark")
    chimney(m, (0.42, 0.25, 1.1), 0.16, 0.42)
    gable(m, (0, 0, 0.9), 1.4, 1.05, 0.68, "blue")
    roof_bands(m, (0, 0, 0.9), 1.4, 1.05, 0.68, "blue_dark")
    door(m, (0, -0.525, 0.1), 0.34, 0.42, frame="wood_dark", leaf="wood")
    window(m, (-0.45, -0.53, 0.55), 0.16, 0.18, frame="blue_dark")
    window(m, (0.45, -0.53, 0.55), 0.16, 0.18, frame="blue_dark")
    banner(m, (0, -0.56, 0.86), 0.22, 0.3, "blue", trim="gold", emblem=None)
    # a small weapon rack by the door
    for x in (0.56, 0.72):
        rod(m, (x, -0.7, 0.1), (x, -0.66, 0.55), 0.015, "wood_dark", seg=4)
    box(m, (0.64, -0.68, 0.5), (0.24, 0.04, 0.04), "wood_dark")
    return None, None


def barracks_2(m):
    box(m, (0, 0, 0.06), (1.75, 1.4, 0.12), "stone_dark")
    box(m, (0.1, 0.05, 0.12 + 0.45), (1.35, 1.1, 0.9), "stone")
    chimney(m, (0.5, 0.3, 1.2), 0.16, 0.45)
    gable(m, (0.1, 0.05, 1.02), 1.35, 1.1, 0.62, "blue")
    roof_bands(m, (0.1, 0.05, 1.02), 1.35, 1.1, 0.62, "blue_dark")
    # corner tower
    box(m, (-0.58, 0.28, 0.12 + 0.65), (0.55, 0.55, 1.3), "stone_light")
    square_merlons_at(m, (-0.58, 0.28), 0.3, 1.42, 0.1, "stone_light")
    pyramid(m, (-0.58, 0.28, 1.42), 0.5, 0.5, 0.33, "blue_dark")
    door(m, (0.1, -0.5, 0.12), 0.36, 0.46, frame="stone_dark", leaf="wood")
    window(m, (-0.58, -0.005, 1.05), 0.1, 0.2, frame="blue")
    window(m, (0.55, -0.51, 0.7), 0.16, 0.2, frame="blue")
    banner(m, (-0.2, -0.52, 0.95), 0.2, 0.45, "blue", trim="gold", emblem="gold")
    banner(m, (0.4, -0.52, 0.95), 0.2, 0.45, "blue", trim="gold", emblem="gold")
    # shield sign over the door
    cyl(m, (0, 0, 0), 0.1, 0.03, "blue_dark", seg=8, xf=Matrix.Translation((0.1, -0.52, 0.82)) @ Matrix.Rotation(math.pi / 2, 4, "X"))
    box(m, (0.1, -0.55, 0.82), (0.03, 0.02, 0.12), "gold")
    for x in (0.6, 0.75):
        cyl(m, (x, -0.7, 0.12), 0.08, 0.18, "wood", seg=8)
    return None, None


def square_merlons_at(m, c, half, z, h, mat, n=2):
    mm = Mesh()
    square_merlons(mm, half, z, h, mat, n=n, t=0.1, gap=0.6)
    xf = Matrix.Translation((c[0], c[1], 0))
    for p in range(len(mm.v) // 8):
        vs = [xf @ v for v in mm.v[p * 8:(p + 1) * 8]]
        m.add(vs, [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]], mat)


def barracks_3(m):
    box(m, (0, 0, 0.07), (1.95, 1.5, 0.14), "stone_dark")
    box(m, (0, 0.1, 0.14 + 0.5), (1.45, 1.05, 1.0), "stone")
    square_merlons_rect(m, (0, 0.1), 0.725, 0.525, 1.14, 0.13, "stone")
    gable(m, (0, 0.1, 1.14), 1.2, 0.85, 0.55, "blue", overhang=0.0)
    roof_bands(m, (0, 0.1, 1.14), 1.2, 0.85, 0.55, "blue_dark", overhang=0.0)
    for sx in (-1, 1):
        cyl(m, (sx * 0.72, -0.42, 0.14), 0.3, 1.3, "stone_light", seg=10)
        ring_pieces(m, (sx * 0.72, -0.42), 0.29, 6, (0.1, 0.14, 0.14), "stone_light", 1.44)
        cyl(m, (sx * 0.72, -0.42, 1.44), 0.3, 0.62, "blue", seg=10, r2=0.0)
        window(m, (sx * 0.72, -0.72, 1.05), 0.08, 0.2, frame="blue")
        banner(m, (sx * 0.72, -0.74, 0.8), 0.2, 0.45, "blue", trim="gold", emblem="gold")
    door(m, (0, -0.43, 0.14), 0.42, 0.52, frame="stone_dark", leaf="wood_dark")
    box(m, (0, -0.45, 0.86), (0.95, 0.06, 0.08), "blue_dark")
    window(m, (-0.3, -0.43, 0.95), 0.1, 0.16)
    window(m, (0.3, -0.43, 0.95), 0.1, 0.16)
    return None, None


def square_merlons_rect(m, c, hx, hy, z, h, mat, t=0.1):
    for (x0, x1, y) in ((-hx, hx, -hy), (-hx, hx, hy)):
        n = 5
        w = (x1 - x0) / (2 * n - 1)
        for i in range(n):
            box(m, (c[0] + x0 + w / 2 + 2 * i * w, c[1] + y + (t / 2 if y < 0 else -t / 2), z + h / 2), (w, t, h), mat)
    for (y0, y1, x) in ((-hy, hy, -hx), (-hy, hy, hx)):
        n = 4
        w = (y1 - y0) / (2 * n - 1)
        for i in range(n):
            box(m, (c[0] + x + (t / 2 if x < 0 else -t / 2), c[1] + y0 + w / 2 + 2 * i * w, z + h / 2), (t, w, h), mat)


def barracks_second_3(m):
    box(m, (0, 0, 0.08), (2.0, 1.6, 0.16), "stone")
    box(m, (0, 0, 0.16 + 0.04), (1.85, 1.45, 0.08), "gold")
    # wings
    for sx in (-1, 1):
        box(m, (sx * 0.62, 0.05, 0.24 + 0.42), (0.6, 1.0, 0.84), "stone_light")
        xf = Matrix.Translation((sx * 0.62, 0.05, 1.08)) @ Matrix.Rotation(math.pi / 2, 4, "Z")
        gable(m, (0, 0, 0), 1.0, 0.6, 0.45, "blue", turn=xf)
        roof_bands(m, (0, 0, 0), 1.0, 0.6, 0.45, "blue_dark", turn=xf)
        window(m, (sx * 0.62, -0.46, 0.72), 0.14, 0.26, mat="blue_dark", frame="gold")
    # central keep
    box(m, (0, 0.0, 0.24 + 0.95), (0.7, 0.7, 1.9), "stone_light", taper=0.95)
    box(m, (0, 0.0, 2.16), (0.8, 0.8, 0.1), "gold")
    square_merlons_at(m, (0, 0.0), 0.4, 2.21, 0.12, "stone_light", n=3)
    pyramid(m, (0, 0, 2.21), 0.62, 0.62, 0.4, "blue")
    cyl(m, (0, 0, 2.6), 0.035, 0.1, "gold", seg=6)
    sphere(m, (0, 0, 2.66), 0.04, "gold", seg=6, rings=4)
    door(m, (0, -0.33, 0.24), 0.36, 0.55, frame="gold", leaf="wood_dark")
    window(m, (0, -0.34, 1.55), 0.12, 0.3, mat="blue_dark", frame="gold")
    for x in (-0.22, 0.22):
        banner(m, (x, -0.37, 2.05), 0.17, 0.55, "blue", trim="gold", emblem="gold")
    # sun shield over the gate
    cyl(m, (0, 0, 0), 0.13, 0.03, "gold", seg=10, xf=Matrix.Translation((0, -0.37, 1.12)) @ Matrix.Rotation(math.pi / 2, 4, "X"))
    cyl(m, (0, 0, 0), 0.09, 0.035, "blue", seg=10, xf=Matrix.Translation((0, -0.375, 1.12)) @ Matrix.Rotation(math.pi / 2, 4, "X"))
    for sx in (-1, 1):
        box(m, (sx * 0.9, -0.72, 0.16 + 0.25), (0.14, 0.14, 0.5), "stone_light")
        sphere(m, (sx * 0.9, -0.72, 0.72), 0.08, "gold", seg=8, rings=5)
    return None, None


def tower_house(m):
    # fieldstone drum, timber upper storey, blue cone
    box(m, (0, 0, 0.06), (1.7, 1.5, 0.12), "stone_dark")
    cyl(m, (0, 0.05, 0.12), 0.62, 1.35, "stone", seg=12, r2=0.56)
    for z, sh in ((0.4, 0.0), (0.75, 0.26), (1.1, 0.0)):
        ring_pieces(m, (0, 0.05), 0.6 - (z - 0.12) * 0.04, 8, (0.16, 0.05, 0.12), "stone_dark", z, rot=sh)
    cyl(m, (0, 0.05, 1.45), 0.7, 0.5, "wood", seg=8, rot=math.pi / 8)
    for k in range(8):
        a = 2 * math.pi * k / 8 + math.pi / 8
        rod(m, (math.cos(a) * 0.72, 0.05 + math.sin(a) * 0.72, 1.45), (math.cos(a) * 0.72, 0.05 + math.sin(a) * 0.72, 1.95),
            0.035, "wood_dark", seg=4)
        rod(m, (math.cos(a) * 0.5, 0.05 + math.sin(a) * 0.5, 1.25), (math.cos(a) * 0.7, 0.05 + math.sin(a) * 0.7, 1.47),
            0.03, "wood_dark", seg=4)
    cyl(m, (0, 0.05, 1.95), 0.86, 0.45, "blue", seg=8, r2=0.0, rot=math.pi / 8)
    # horns on the ridge
    for sx in (-1, 1):
        rod(m, (sx * 0.05, -0.6, 1.92), (sx * 0.16, -0.72, 2.12), 0.04, "stone_light", seg=5, r1=0.012)
    door(m, (0, -0.56, 0.12), 0.34, 0.5, frame="wood_dark", leaf="wood")
    window(m, (0, -0.7, 1.7), 0.14, 0.16, frame="blue_dark")
    window(m, (-0.7, 0.05, 1.7), 0.14, 0.16, frame="blue_dark", axis="x")
    # palisade stakes and a shield on the wall
    for k in range(7):
        a = math.radians(200 + k * 20)
        x, y = math.cos(a) * 0.85, 0.05 + math.sin(a) * 0.72 - 0.05
        cyl(m, (x, y, 0.12), 0.05, 0.38 + 0.05 * (k % 2), "wood", seg=5)
        cyl(m, (x, y, 0.5 + 0.05 * (k % 2)), 0.05, 0.09, "wood_light", seg=5, r2=0.0)
    cyl(m, (0, 0, 0), 0.16, 0.04, "blue_dark", seg=8, xf=Matrix.Translation((0.36, -0.52, 0.95)) @ Matrix.Rotation(math.pi / 2, 4, "X") @ Matrix.Rotation(0.5, 4, "Y"))
    box(m, (0.35, -0.56, 0.95), (0.04, 0.03, 0.24), "stone_light")
    banner(m, (-0.36, -0.56, 1.25), 0.2, 0.45, "blue", trim="wood_light", emblem="stone_light")
    return None, None


# ---------------------------------------------------------------- mage line: purple and gold
def temple_1(m):
    box(m, (0, 0.1, 0.12), (1.25, 1.1, 0.24), "stone", taper=0.95)
    cyl(m, (0, 0.1, 0.24), 0.46, 1.8, "purple", seg=8, r2=0.4, rot=math.pi / 8)
    for z in (0.26, 1.1, 2.0):
        r = 0.46 - 0.06 * (z - 0.24) / 1.8 + 0.03
        cyl(m, (0, 0.1, z), r, 0.08, "gold", seg=8, rot=math.pi / 8)
    cyl(m, (0, 0.1, 2.08), 0.56, 0.7, "purple_dark", seg=8, r2=0.0, rot=math.pi / 8)
    sphere(m, (0, 0.1, 2.83), 0.08, "gold", seg=8, rings=5)
    cyl(m, (0, 0.1, 2.88), 0.025, 0.12, "gold", seg=5, r2=0.0)
    door(m, (0, -0.33, 0.24), 0.26, 0.42, frame="gold", leaf="purple_dark")
    window(m, (0, -0.31, 1.55), 0.1, 0.26, mat="glow_purple", frame="gold")
    for sx in (-1, 1):
        window(m, (sx * 0.4, 0.1, 1.55), 0.1, 0.26, mat="glow_purple", frame="gold", axis="x", sign=sx)
    for sx in (-1, 1):
        box(m, (sx * 0.45, -0.35, 0.24 + 0.2), (0.12, 0.12, 0.4), "stone_light")
        octa(m, (sx * 0.45, -0.35, 0.72), 0.06, 0.14, "glow_purple")
    return None, None


def temple_2(m):
    box(m, (0, 0.1, 0.1), (1.35, 1.2, 0.2), "stone", taper=0.95)
    box(m, (0, 0.1, 0.26), (1.15, 1.0, 0.12), "stone_light")
    cyl(m, (0, 0.1, 0.32), 0.5, 1.95, "purple", seg=8, r2=0.44, rot=math.pi / 8)
    for k in range(4):
        a = math.pi / 4 + k * math.pi / 2
        x, y = math.cos(a) * 0.5, 0.1 + math.sin(a) * 0.5
        box(m, (x, y, 0.32 + 0.75), (0.16, 0.16, 1.5), "stone_light", taper=0.7)
        octa(m, (x, y, 1.92), 0.05, 0.1, "gold")
    cyl(m, (0, 0.1, 2.27), 0.6, 0.1, "gold", seg=8, rot=math.pi / 8)
    cyl(m, (0, 0.1, 2.37), 0.38, 0.4, "purple_dark", seg=8, rot=math.pi / 8)
    cyl(m, (0, 0.1, 2.77), 0.5, 0.55, "purple", seg=8, r2=0.0, rot=math.pi / 8)
    octa(m, (0, 0.1, 3.38), 0.1, 0.22, "glow_purple")
    for a in (0, 2.1, 4.2):
        sphere(m, (math.cos(a) * 0.2, 0.1 + math.sin(a) * 0.2, 3.38), 0.03, "gold", seg=6, rings=4)
    door(m, (0, -0.36, 0.32), 0.28, 0.45, frame="gold", leaf="purple_dark")
    window(m, (0, -0.33, 1.65), 0.1, 0.3, mat="glow_purple", frame="gold")
    window(m, (0, -0.2, 2.55), 0.08, 0.18, mat="glow_purple")
    for sx in (-1, 1):
        window(m, (sx * 0.44, 0.1, 1.65), 0.1, 0.3, mat="glow_purple", frame="gold", axis="x", sign=sx)
    banner(m, (0, -0.36, 2.2), 0.22, 0.38, "purple_dark", trim="gold", emblem="gold")
    return None, None


def temple_3(m):
    for i, (w, h, col) in enumerate(((1.45, 0.14, "stone_dark"), (1.3, 0.12, "stone"), (1.15, 0.12, "stone_light"))):
        box(m, (0, 0.1, 0.14 * i + 0.07 - 0.02 * i + h / 2 - 0.07), (w, w * 0.9, h), col)
    base = 0.36
    cyl(m, (0, 0.1, base), 0.52, 2.1, "purple", seg=10, r2=0.46)
    for z in (base, 1.1, 1.8):
        cyl(m, (0, 0.1, z), 0.55 - 0.03 * (z - base), 0.08, "gold", seg=10)
    for k in range(4):
        a = math.pi / 4 + k * math.pi / 2
        x, y = math.cos(a) * 0.62, 0.1 + math.sin(a) * 0.55
        cyl(m, (x, y, base), 0.07, 1.75, "stone_light", seg=6)
        box(m, (x, y, base + 1.8), (0.18, 0.18, 0.1), "gold")
        sphere(m, (x, y, base + 1.95), 0.07, "glow_purple", seg=6, rings=4)
    cyl(m, (0, 0.1, 2.46), 0.66, 0.12, "gold", seg=10)
    sphere(m, (0, 0.1, 2.58), 0.48, "purple_dark", seg=10, rings=8, hemi=True)
    cyl(m, (0, 0.1, 3.02), 0.1, 0.22, "gold", seg=6, r2=0.05)
    cyl(m, (0, 0.1, 3.24), 0.16, 0.04, "gold", seg=8)
    octa(m, (0, 0.1, 3.52), 0.14, 0.38, "glow_purple")
    for a in (0.3, 2.4, 4.5):
        octa(m, (math.cos(a) * 0.3, 0.1 + math.sin(a) * 0.3, 3.4), 0.04, 0.08, "gold")
    door(m, (0, -0.39, base), 0.3, 0.5, frame="gold", leaf="purple_dark")
    window(m, (0, -0.38, 1.45), 0.12, 0.32, mat="glow_purple", frame="gold")
    for sx in (-1, 1):
        window(m, (sx * 0.49, 0.1, 1.45), 0.12, 0.32, mat="glow_purple", frame="gold", axis="x", sign=sx)
        banner(m, (sx * 0.25, -0.4, 2.3), 0.18, 0.55, "purple_dark", trim="gold", emblem="gold")
    return None, None


def temple_first_3(m):
    # stepped dark ziggurat with an obelisk and burning braziers
    for i, (w, h) in enumerate(((1.45, 0.22), (1.15, 0.22), (0.9, 0.22))):
        z = 0.22 * i
        box(m, (0, 0.12, z + h / 2), (w, w * 0.88, h), "stone_dark" if i % 2 == 0 else "purple_dark")
        box(m, (0, 0.12, z + h - 0.02), (w + 0.03, w * 0.88 + 0.03, 0.04), "gold")
    box(m, (0, 0.12, 0.1 + 0.2), (0.32, 1.5, 0.02), "stone_dark")
    box(m, (0, 0.12, 0.66 + 1.3), (0.52, 0.52, 2.6), "purple_dark", taper=0.55)
    for z in (1.0, 1.6, 2.2):
        t = 1 - 0.45 * (z - 0.66) / 2.6
        box(m, (0, 0.12 - 0.26 * t - 0.005, z), (0.16 * t, 0.02, 0.2 * t), "glow_purple")
        box(m, (0.26 * t + 0.005, 0.12, z), (0.02, 0.16 * t, 0.2 * t), "glow_purple")
        box(m, (-0.26 * t - 0.005, 0.12, z), (0.02, 0.16 * t, 0.2 * t), "glow_purple")
    pyramid(m, (0, 0.12, 3.26), 0.29, 0.29, 0.24, "gold")
    octa(m, (0, 0.12, 3.58), 0.11, 0.22, "glow_purple")
    for sx in (-1, 1):
        x, y = sx * 0.58, -0.28
        cyl(m, (x, y, 0.22), 0.08, 0.5, "stone_dark", seg=6)
        cyl(m, (x, y, 0.72), 0.14, 0.1, "gold", seg=8, r2=0.1)
        cyl(m, (x, y, 0.82), 0.09, 0.24, "glow_purple", seg=6, r2=0.0)
    door(m, (0, -0.19, 0.66), 0.2, 0.32, frame="gold", leaf="dark")
    return None, None


# ---------------------------------------------------------------- artillery line: iron and yellow
def wonder_base(m):
    H, deck = 0.95, 0.72
    cyl(m, (0, 0, 0), 0.88, 0.14, "stone_dark", seg=8, r2=0.85, rot=math.pi / 8)
    cyl(m, (0, 0, 0.14), 0.8, deck - 0.22, "stone", seg=8, r2=0.78, rot=math.pi / 8)
    cyl(m, (0, 0, deck - 0.16), 0.82, 0.08, "yellow", seg=8, rot=math.pi / 8)
    cyl(m, (0, 0, deck - 0.08), 0.84, 0.08, "iron_dark", seg=8, rot=math.pi / 8)
    # hazard stripes on the band
    for k in range(16):
        a = 2 * math.pi * k / 16
        xf = Matrix.Translation((math.cos(a) * 0.815, math.sin(a) * 0.815, deck - 0.12)) @ Matrix.Rotation(a, 4, "Z") @ Matrix.Rotation(0.6, 4, "X")
        box(m, (0, 0, 0), (0.03, 0.05, 0.1), "iron_dark", xf=xf)
    # bollards round the deck
    for k in range(8):
        a = 2 * math.pi * k / 8 + math.pi / 8
        x, y = math.cos(a) * 0.78, math.sin(a) * 0.78
        cyl(m, (x, y, deck), 0.055, H - deck - 0.04, "iron", seg=6)
        cyl(m, (x, y, H - 0.04), 0.065, 0.04, "yellow", seg=6)
    # stone buttresses and a front ramp
    for k in range(4):
        a = 2 * math.pi * k / 4 + math.pi / 4
        xf = Matrix.Translation((math.cos(a) * 0.8, math.sin(a) * 0.8, 0)) @ Matrix.Rotation(a, 4, "Z")
        box(m, (0, 0, 0.3), (0.22, 0.26, 0.6), "stone_light", xf=xf, taper=0.7)
    vs = [(-0.22, -0.8, deck - 0.1), (0.22, -0.8, deck - 0.1), (0.22, -0.8, 0.0), (-0.22, -0.8, 0.0),
          (-0.22, -1.15, 0.0), (0.22, -1.15, 0.0)]
    m.add(vs, [[0, 1, 2, 3], [0, 1, 5, 4], [3, 2, 5, 4], [0, 3, 4], [1, 2, 5]], "stone_dark")
    return H, deck


def drum(m, r, h, body="iron", band="yellow", seg=12, rivets=True):
    cyl(m, (0, 0, 0), r + 0.03, 0.08, "iron_dark", seg=seg)
    cyl(m, (0, 0, 0.08), r, h - 0.08, body, seg=seg)
    cyl(m, (0, 0, h * 0.55), r + 0.02, 0.1, band, seg=seg)
    cyl(m, (0, 0, h - 0.06), r + 0.035, 0.08, "iron_dark", seg=seg)
    if rivets:
        for k in range(seg):
            a = 2 * math.pi * k / seg
            sphere(m, (math.cos(a) * (r + 0.035), math.sin(a) * (r + 0.035), h * 0.3), 0.025, "iron_dark", seg=4, rings=3)


def barrel(m, pivot, length, r, elev, mat="iron", ring="yellow", muzzle=1.25):
    """Barrel from pivot pointing forward (-Y) raised by elev degrees."""
    xf = Matrix.Translation(pivot) @ Matrix.Rotation(math.radians(90 - elev), 4, "X")
    # local +Z now points forward-up
    cyl(m, (0, 0, -length * 0.25), r * 1.15, length * 0.3, mat, seg=10, xf=xf)
    cyl(m, (0, 0, 0.05), r, length * 0.7, mat, seg=10, r2=r * 0.9, xf=xf)
    cyl(m, (0, 0, length * 0.75), r * muzzle, length * 0.12, ring, seg=10, xf=xf)
    cyl(m, (0, 0, length * 0.87 + 0.002), r * 0.62, 0.01, "dark", seg=10, xf=xf)  # the bore, just proud of the ring
    cyl(m, (0, 0, length * 0.32), r * 1.08, 0.06, ring, seg=10, xf=xf)
    sphere(m, (xf @ Vector((0, 0, -length * 0.27))), r * 0.6, mat, seg=8, rings=5)


def cannon_1(m):
    drum(m, 0.55, 0.62, body="wood", band="yellow", seg=10)
    for sx in (-1, 1):
        box(m, (sx * 0.2, 0.02, 0.62 + 0.17), (0.08, 0.55, 0.34), "wood_dark", taper=1.0, taper_y=0.7)
    barrel(m, (0, 0.0, 0.88), 0.9, 0.13, 18)
    rod(m, (-0.26, 0.0, 0.88), (0.26, 0.0, 0.88), 0.04, "iron_dark", seg=6)
    # shot pile
    for (x, y, z) in ((0.32, 0.28, 0.7), (0.42, 0.18, 0.7), (0.37, 0.23, 0.78)):
        sphere(m, (x, y, z), 0.065, "iron_dark", seg=6, rings=4)
    return None, None


def cannon_2(m):
    drum(m, 0.6, 0.8, body="stone", band="yellow", seg=12)
    cyl(m, (0, 0, 0.8), 0.5, 0.08, "iron", seg=12)
    for sx in (-1, 1):
        box(m, (sx * 0.24, 0.02, 0.88 + 0.2), (0.09, 0.62, 0.4), "iron", taper=1.0, taper_y=0.7)
        box(m, (sx * 0.29, 0.02, 0.9 + 0.15), (0.02, 0.4, 0.06), "yellow")
    barrel(m, (0, 0.02, 1.15), 1.05, 0.16, 22)
    rod(m, (-0.3, 0.02, 1.15), (0.3, 0.02, 1.15), 0.05, "iron_dark", seg=6)
    # a shield plate
    box(m, (0, -0.38, 1.0), (0.6, 0.05, 0.26), "iron", taper=0.8)
    box(m, (0, -0.41, 0.96), (0.5, 0.02, 0.05), "yellow")
    for (x, y, z) in ((0.38, 0.32, 0.88), (0.48, 0.2, 0.88), (0.43, 0.26, 0.97)):
        sphere(m, (x, y, z), 0.07, "iron_dark", seg=6, rings=4)
    return None, None


def cannon_3(m):
    drum(m, 0.62, 0.9, body="iron", band="yellow", seg=14)
    sphere(m, (0, 0, 0.9), 0.55, "iron", seg=14, rings=8, hemi=True, scale=(1, 1, 0.8))
    cyl(m, (0, 0, 0.86), 0.6, 0.08, "yellow", seg=14)
    # yellow stripes on the dome
    for sx in (-1, 1):
        rod(m, (sx * 0.18, 0.5, 0.95), (sx * 0.18, 0.0, 1.35), 0.03, "yellow", seg=4)
    barrel(m, (0, -0.1, 1.12), 1.25, 0.19, 15)
    for sx in (-1, 1):
        barrel(m, (sx * 0.34, -0.2, 1.0), 0.55, 0.07, 15, ring="yellow", muzzle=1.3)
    sphere(m, (0, 0.2, 1.32), 0.1, "iron_dark", seg=8, rings=5)
    cyl(m, (0, 0.2, 1.32), 0.03, 0.25, "iron_dark", seg=5)
    cyl(m, (0, 0.2, 1.55), 0.05, 0.04, "yellow", seg=6)
    return None, None


def cannon_7(m):
    # heavy mortar: squat wide bed, fat short barrel raised steeply
    cyl(m, (0, 0, 0), 0.68, 0.12, "iron_dark", seg=12)
    cyl(m, (0, 0, 0.12), 0.62, 0.36, "iron", seg=12, r2=0.56)
    cyl(m, (0, 0, 0.3), 0.64, 0.08, "yellow", seg=12)
    for sx in (-1, 1):
        box(m, (sx * 0.34, 0.0, 0.48 + 0.25), (0.12, 0.6, 0.5), "iron", taper=1.0, taper_y=0.6)
        cyl(m, (0, 0, 0), 0.12, 0.04, "yellow", seg=8,
            xf=Matrix.Translation((sx * 0.4, 0.0, 0.78)) @ Matrix.Rotation(math.pi / 2, 4, "Y"))
    xf = Matrix.Translation((0, 0.0, 0.8)) @ Matrix.Rotation(math.radians(90 - 55), 4, "X")
    sphere(m, xf @ Vector((0, 0, -0.12)), 0.32, "iron", seg=10, rings=6)
    cyl(m, (0, 0, -0.1), 0.3, 0.6, "iron", seg=12, r2=0.34, xf=xf)
    cyl(m, (0, 0, 0.5), 0.4, 0.16, "yellow", seg=12, r2=0.4, xf=xf)
    cyl(m, (0, 0, 0.66), 0.34, 0.012, "dark", seg=12, xf=xf)
    cyl(m, (0, 0, 0.2), 0.33, 0.07, "iron_dark", seg=12, xf=xf)
    rod(m, (-0.42, 0, 0.78), (0.42, 0, 0.78), 0.06, "iron_dark", seg=6)
    for (x, y, z) in ((0.45, 0.4, 0.5), (0.3, 0.5, 0.5), (0.38, 0.45, 0.62)):
        sphere(m, (x, y, z), 0.1, "iron_dark", seg=6, rings=4)
    return None, None


def tesla(m):
    cyl(m, (0, 0, 0), 0.6, 0.12, "iron_dark", seg=10)
    cyl(m, (0, 0, 0.12), 0.52, 0.3, "iron", seg=10, r2=0.46)
    cyl(m, (0, 0, 0.26), 0.5, 0.08, "yellow", seg=10)
    cyl(m, (0, 0, 0.42), 0.2, 1.05, "iron_dark", seg=10, r2=0.16)
    for i in range(9):
        z = 0.5 + i * 0.1
        cyl(m, (0, 0, z), 0.26 - i * 0.006, 0.05, "copper", seg=10)
    cyl(m, (0, 0, 1.47), 0.28, 0.06, "yellow", seg=10)
    # top torus from a ring of short rods
    n = 12
    for k in range(n):
        a0, a1 = 2 * math.pi * k / n, 2 * math.pi * (k + 1) / n
        rod(m, (math.cos(a0) * 0.36, math.sin(a0) * 0.36, 1.62), (math.cos(a1) * 0.36, math.sin(a1) * 0.36, 1.62),
            0.08, "iron", seg=6)
    cyl(m, (0, 0, 1.53), 0.1, 0.14, "iron_dark", seg=8)
    sphere(m, (0, 0, 1.82), 0.17, "glow_blue", seg=10, rings=6)
    for k in range(3):
        a = 2 * math.pi * k / 3 + math.pi / 2
        x, y = math.cos(a) * 0.42, math.sin(a) * 0.42
        cyl(m, (x, y, 0.42), 0.05, 0.35, "iron", seg=6)
        for j in range(3):
            cyl(m, (x, y, 0.48 + j * 0.09), 0.08, 0.04, "yellow", seg=6)
        sphere(m, (x, y, 0.82), 0.06, "glow_blue", seg=6, rings=4)
    # sparks: thin zig-zags from the top ball
    for k in range(3):
        a = 2 * math.pi * k / 3 + 0.4
        p0 = Vector((math.cos(a) * 0.15, math.sin(a) * 0.15, 1.85))
        p1 = Vector((math.cos(a + 0.3) * 0.3, math.sin(a + 0.3) * 0.3, 1.96))
        p2 = Vector((math.cos(a - 0.1) * 0.42, math.sin(a - 0.1) * 0.42, 2.0))
        rod(m, p0, p1, 0.012, "glow_blue", seg=3)
        rod(m, p1, p2, 0.01, "glow_blue", seg=3)
    return None, None


# ---------------------------------------------------------------- exit gate
def wall_gate(m):
    # local +Y here is out of the field; travellers pass along -Y (the model's front after export)
    t = 0.5
    half_open, open_h = 0.45, 1.1
    for sx in (-1, 1):
        # pier next to the opening
        box(m, (sx * 0.56, 0, 0.75), (0.22, t, 1.5), "stone")
        # flanking tower
        cyl(m, (sx * 0.85, 0, 0), 0.36, 0.16, "stone_dark", seg=10)
        cyl(m, (sx * 0.85, 0, 0.16), 0.33, 1.7, "stone", seg=10, r2=0.3)
        cyl(m, (sx * 0.85, 0, 1.82), 0.36, 0.1, "stone_light", seg=10)
        ring_pieces(m, (sx * 0.85, 0), 0.31, 7, (0.12, 0.12, 0.14), "stone_light", 1.92)
        cyl(m, (sx * 0.85, 0, 1.92), 0.34, 0.48, "roof_red", seg=10, r2=0.0)
        window(m, (sx * 0.85, -0.32, 1.35), 0.08, 0.22)
        for z in (0.5, 1.0):
            cyl(m, (sx * 0.85, 0, z), 0.34 - 0.02 * z, 0.05, "stone_dark", seg=10)
        # door leaf, swung open toward the outside
        hx = sx * half_open
        ang = sx * math.radians(78)
        xf = Matrix.Translation((hx, -t / 2 - 0.02, 0)) @ Matrix.Rotation(ang, 4, "Z")
        box(m, (-sx * 0.22, 0, 0.55), (0.44, 0.06, 1.1), "wood", xf=xf)
        for z in (0.25, 0.85):
            box(m, (-sx * 0.22, -0.035, z), (0.44, 0.02, 0.06), "iron", xf=xf)
    # arch over the opening
    n = 7
    for k in range(n):
        a0 = math.pi * k / n
        a1 = math.pi * (k + 1) / n
        am = (a0 + a1) / 2
        r = half_open + 0.08
        xf = Matrix.Translation((math.cos(am) * r, 0, open_h + math.sin(am) * r * 0.5)) @ Matrix.Rotation(-am + math.pi / 2, 4, "Y")
        box(m, (0, 0, 0), (0.18, t + 0.04, 0.46 * r * math.pi / n), "stone_light", xf=xf)
    box(m, (0, 0, (open_h + 0.3 + 1.5) / 2 + 0.02), (1.34, t, 1.5 - open_h - 0.28), "stone")
    box(m, (0, 0, 1.55), (1.4, t + 0.1, 0.1), "stone_dark")
    for k in range(5):
        x = -0.56 + k * 0.28
        box(m, (x, -t / 2 - 0.02, 1.7), (0.16, 0.12, 0.2), "stone_light")
        box(m, (x, t / 2 + 0.02, 1.7), (0.16, 0.12, 0.2), "stone_light")
    # banners of the realm beside the arch
    for sx in (-1, 1):
        banner(m, (sx * 0.85, -0.36, 1.7), 0.22, 0.6, "blue", trim="gold", emblem="gold")
    return None, None


MODELS = {
    "rts/WatchTower_FirstAge_Level1": watchtower_1,
    "rts/WatchTower_FirstAge_Level2": watchtower_2,
    "rts/WatchTower_FirstAge_Level3": watchtower_3,
    "rts/WatchTower_SecondAge_Level3": watchtower_second_3,
    "rts/Barracks_FirstAge_Level1": barracks_1,
    "rts/Barracks_FirstAge_Level2": barracks_2,
    "rts/Barracks_FirstAge_Level3": barracks_3,
    "rts/Barracks_SecondAge_Level3": barracks_second_3,
    "rts/TowerHouse_FirstAge": tower_house,
    "rts/Temple_SecondAge_Level1": temple_1,
    "rts/Temple_SecondAge_Level2": temple_2,
    "rts/Temple_SecondAge_Level3": temple_3,
    "rts/Temple_FirstAge_Level3": temple_first_3,
    "turret/Cannon_1": cannon_1,
    "turret/Cannon_2": cannon_2,
    "turret/Cannon_3": cannon_3,
    "turret/Cannon_7": cannon_7,
    "turret/Teleporter3": tesla,
    "rts/Wonder_SecondAge_Level1": wonder_base,
    "rts/WallTowers_Door_SecondAge": wall_gate,
}


# ---------------------------------------------------------------- Blender scene
def material(name):
    return flat_material(name, PAL[name], 1.0 if name in GLOW else 0.0)


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def make_object(name, xf=None):
    m = Mesh()
    H, floor = MODELS[name](m)
    me = bpy.data.meshes.new(name.split("/")[-1])
    me.from_pydata([tuple(p) for p in m.v], [], m.f)
    for i, p in enumerate(me.polygons):
        p.material_index = m.fm[i]
        p.use_smooth = False
    for mn in m.mats:
        me.materials.append(material(mn))
    me.validate()
    me.update()
    ob = bpy.data.objects.new(name.split("/")[-1], me)
    bpy.context.scene.collection.objects.link(ob)
    if xf is not None:
        ob.matrix_world = xf
    return ob, m, H, floor


def build(name):
    reset()
    return make_object(name)


def export(path):
    export_glb(path, export_animations=False, export_skins=False)


def crew_marker(H, floor, n):
    """A stand-in figure on the floor at the crew's place and size, for the sheet only."""
    mm = Mesh()
    for i in range(n):
        x = (i - (n - 1) * 0.5) * 0.55
        cyl(mm, (x, -0.12, floor), 0.12, 0.6, "red", seg=8, r2=0.1)
        sphere(mm, (x, -0.12, floor + 0.75), 0.13, "red", seg=8, rings=5)
    me = bpy.data.meshes.new("crew")
    me.from_pydata([tuple(p) for p in mm.v], [], mm.f)
    me.materials.append(material("red"))
    ob = bpy.data.objects.new("crew", me)
    bpy.context.scene.collection.objects.link(ob)


CREW = {"rts/WatchTower_FirstAge_Level1": 1, "rts/WatchTower_FirstAge_Level2": 1,
        "rts/WatchTower_FirstAge_Level3": 2, "rts/WatchTower_SecondAge_Level3": 2}


def sheets(names):
    import tempfile
    tmp = tempfile.mkdtemp(prefix="bld_sheet_")
    tile = 320
    paths = []
    for n in names:
        ob, m, H, floor = build(n)
        if n in CREW:
            crew_marker(H, floor, CREW[n])
        cam = render_setup(tile)
        top = m.top()
        aim(cam, (0, 0, top * 0.5), 12, 35, 30, max(top * 1.25, 2.3))
        p = os.path.join(tmp, n.replace("/", "_") + ".png")
        render_to(p)
        paths.append(p)
    compose(paths, 5, tile, os.path.join(DOCS, "buildings.jpg"))


# How the game stands each model: (height, crew count, crew fraction, family); see the tower table.
PLACED = [
    ("rts/WatchTower_FirstAge_Level1", 2.3, 1, 0.98, "archer"),
    ("rts/WatchTower_FirstAge_Level2", 3.0, 1, 0.95, "archer"),
    ("rts/WatchTower_FirstAge_Level3", 3.3, 2, 0.96, "archer"),
    ("rts/WatchTower_SecondAge_Level3", 3.4, 2, 0.9, "archer"),
    ("rts/Barracks_FirstAge_Level1", 1.6, 0, 0.0, "barracks"),
    ("rts/Barracks_FirstAge_Level2", 1.75, 0, 0.0, "barracks"),
    ("rts/Barracks_FirstAge_Level3", 2.1, 0, 0.0, "barracks"),
    ("rts/Barracks_SecondAge_Level3", 2.7, 0, 0.0, "barracks"),
    ("rts/TowerHouse_FirstAge", 2.4, 0, 0.0, "barracks"),
    ("rts/Temple_SecondAge_Level1", 3.0, 1, 0.0, "mage"),
    ("rts/Temple_SecondAge_Level2", 3.6, 1, 0.0, "mage"),
    ("rts/Temple_SecondAge_Level3", 3.9, 1, 0.0, "mage"),
    ("rts/Temple_FirstAge_Level3", 3.8, 1, 0.0, "mage"),
    ("turret/Cannon_1", 1.6, 0, 0.0, "artillery"),
    ("turret/Cannon_2", 1.9, 0, 0.0, "artillery"),
    ("turret/Cannon_3", 2.1, 0, 0.0, "artillery"),
    ("turret/Cannon_7", 2.0, 0, 0.0, "artillery"),
    ("turret/Teleporter3", 2.0, 0, 0.0, "artillery"),
    ("rts/WallTowers_Door_SecondAge", 2.4, 0, 0.0, "gate"),
]


def placed_scene(name, height, n, frac, family):
    """Builds one model the way a battle shows it, on a build pad with stand-in crew."""
    reset()
    if family == "gate":
        mm = Mesh()
        box(mm, (0, 0, 0.005), (2.4, 6.0, 0.01), "wood_light")
        put_mesh("road", mm)
    else:
        mm = Mesh()
        cyl(mm, (0, 0, -0.05), 1.42, 0.22, "stone", seg=28, r2=1.32)
        cyl(mm, (0, 0, -0.05), 1.12, 0.24, "wood_light", seg=28)
        put_mesh("pad", mm)
    lift = 0.0
    if family == "artillery":
        ob, m, _, _ = make_object("rts/Wonder_SecondAge_Level1")
        s = 0.95 / m.top()
        ob.matrix_world = Matrix.Diagonal((s * 1.25, s * 1.25, s, 1))
        lift = 0.72
    ob, m, _, _ = make_object(name)
    s = height / m.top()
    sx = 1.6 if family == "gate" else 1.0
    ob.matrix_world = Matrix.Translation((0, 0, lift)) @ Matrix.Diagonal((s * sx, s, s, 1))
    top = height + lift
    if n:
        mm = Mesh()
        for i in range(n):
            if family == "mage":
                x, y, z = 0.0, -1.05, 0.0
            else:
                x, y, z = (i - (n - 1) * 0.5) * 0.55, -0.12, height * frac
            cyl(mm, (x, y, z), 0.13, 0.62, "red", seg=8, r2=0.1)
            sphere(mm, (x, y, z + 0.78), 0.15, "red", seg=8, rings=5)
        put_mesh("crew", mm)
    return top


def put_mesh(name, mm):
    me = bpy.data.meshes.new(name)
    me.from_pydata([tuple(p) for p in mm.v], [], mm.f)
    for i, p in enumerate(me.polygons):
        p.material_index = mm.fm[i]
    for mn in mm.mats:
        me.materials.append(material(mn))
    ob = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(ob)
    return ob


def placed_sheet():
    import tempfile
    tmp = tempfile.mkdtemp(prefix="bld_placed_")
    tile = 320
    paths = []
    for row in PLACED:
        top = placed_scene(*row)
        cam = render_setup(tile)
        # the battle camera: high three-quarter view from the front
        aim(cam, (0, 0, 1.9), 14, 50, 0, 5.2)
        p = os.path.join(tmp, row[0].replace("/", "_") + ".png")
        render_to(p)
        paths.append(p)
    compose(paths, 5, tile, os.path.join(DOCS, "buildings_placed.jpg"))


def main():
    only, want_sheets = parse_args()
    names = [n for n in MODELS if not only or n in only or n.split("/")[-1] in only]
    for n in names:
        ob, m, H, floor = build(n)
        path = os.path.join(OUT, n + ".glb")
        export(path)
        top = m.top()
        msg = "EXPORTED %s tris=%d top=%.3f bytes=%d" % (n, m.tris(), top, os.path.getsize(path))
        if floor is not None:
            msg += " floor/top=%.3f" % (floor / top)
            if abs(top - H) > 1e-3:
                msg += " WARNING top differs from %.2f" % H
        print(msg)
    if want_sheets:
        sheets(list(MODELS))  # every model, also after a partial rebuild
        placed_sheet()
        print("SHEETS written")


if __name__ == "__main__":
    main()
