# Static scenery props: trees, bushes, rocks, flowers, grass, stumps, logs,
# mountains, houses, the windmill and the grove.
#
#   blender -b --factory-startup --python-exit-code 1 --python tools/models/props.py -- [--only NAME ...] [--sheets]
#
# Writes assets/q/<folder>/<Name>.glb and, with --sheets, docs/models/props*.jpg.
# Blender is Z-up here; the exporter turns it into glTF Y-up. Every prop stands on
# z = 0 with its pivot at the base centre. The game rescales a prop to its height,
# so only proportions matter; the sizes below are roughly metres.

import bpy
import bmesh
import math
import os
import random
import sys
from mathutils import Euler, Matrix, Quaternion, Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import DOCS, ASSETS as OUT, parse_args, export_glb  # noqa: E402
TRI_BUDGET = 600

# ---------------------------------------------------------------- palette
# sRGB hex; converted to linear for the materials.
PAL = {
    "bark": "#7a5234", "bark_dark": "#5c3b24", "wood": "#dcb47c", "ring": "#b58450",
    "leaf": "#3f8f3a", "leaf_lt": "#5fa843", "leaf_dk": "#2e7333",
    "pine": "#2b6a44", "pine_lt": "#3b8451",
    "willow": "#93be4c", "willow_dk": "#6f9e38",
    "berry": "#d8384a", "stem": "#4b9638", "grass": "#6db448", "grass_dk": "#4f983b",
    "f_red": "#e2434c", "f_yel": "#f5c93a", "f_white": "#f6f2e6", "f_purple": "#9b63d2",
    "f_blue": "#5b8fe3", "f_pink": "#f08fbb", "f_orange": "#f28b3a", "f_core": "#f7d34a",
    "rock": "#a3a29b", "rock_dk": "#84837c", "moss": "#5e9c3a",
    "snow": "#f5f9fd", "snow_sh": "#d6e3ef",
    "s_pine": "#2d5f4b", "s_leaf": "#3f7d57",
    "birch": "#ebe6da", "birch_mk": "#3b3734", "birch_leaf": "#8fbf5a",
    "grey": "#958c80", "grey_dk": "#716960",
    "burnt": "#4a3a31", "char": "#2e2724", "ember": "#e8672b",
    "char_lt": "#4b433e", "ash_grey": "#a9a29b", "ember_glow": "#ff7b2e",
    "frost": "#e3ecf2", "frost_dk": "#b7c7d3",
    "a_rock": "#8f8a84", "a_rock_dk": "#64605b", "scorch": "#7d5a47",
    "mtn": "#8d909a", "mtn_dk": "#6f737e", "mtn_lt": "#a9acb4",
    "wall": "#efe1c2", "timber": "#7a5234", "roof": "#c5553a", "roof_dk": "#a44630",
    "thatch": "#d2a951", "thatch_dk": "#b58d3f", "door": "#6b4426", "window": "#3f5f80",
    "stone": "#aaa69d", "stone_dk": "#8b877f", "mill": "#d8cbb0", "cloth": "#f3ebd9",
}


# Colours that also give off light, at this strength: embers still glowing in burnt wood.
GLOW = {"ember_glow": 0.8}


def lin(hexcol):
    h = hexcol.lstrip("#")
    out = []
    for i in (0, 2, 4):
        c = int(h[i:i + 2], 16) / 255.0
        out.append(c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4)
    return out


_mats = {}


def material(key):
    m = _mats.get(key)
    if m and m.name in bpy.data.materials:
        return m
    m = bpy.data.materials.new(key)
    m.use_nodes = True
    bsdf = m.node_tree.nodes.get("Principled BSDF")
    col = lin(PAL[key]) + [1.0]
    bsdf.inputs["Base Color"].default_value = col
    bsdf.inputs["Roughness"].default_value = 0.85
    bsdf.inputs["Metallic"].default_value = 0.0
    bsdf.inputs["Specular"].default_value = 0.2
    if key in GLOW:
        bsdf.inputs["Emission"].default_value = col
        bsdf.inputs["Emission Strength"].default_value = GLOW[key]
    m.diffuse_color = col
    m.roughness = 0.85
    m.use_backface_culling = True
    _mats[key] = m
    return m


# ---------------------------------------------------------------- primitives
# Each returns (verts, faces): verts a list of Vectors, faces tuples of indices
# wound counter-clockwise seen from outside.

def lathe(n, profile, phase=0.0):
    """Surface of revolution around z. profile: [(radius, z), ...] bottom to top;
    radius 0 at an end makes a pole, otherwise that end gets a flat cap."""
    verts, faces, rings = [], [], []
    for r, z in profile:
        if r <= 0.0:
            rings.append([len(verts)])
            verts.append(Vector((0.0, 0.0, z)))
        else:
            ring = []
            for i in range(n):
                a = phase + 2.0 * math.pi * i / n
                ring.append(len(verts))
                verts.append(Vector((r * math.cos(a), r * math.sin(a), z)))
            rings.append(ring)
    for lo, hi in zip(rings, rings[1:]):
        if len(lo) == 1 and len(hi) == 1:
            continue
        for i in range(n):
            j = (i + 1) % n
            if len(lo) == 1:
                faces.append((lo[0], hi[j], hi[i]))
            elif len(hi) == 1:
                faces.append((lo[i], lo[j], hi[0]))
            else:
                faces.append((lo[i], lo[j], hi[j], hi[i]))
    if len(rings[0]) > 1:
        faces.append(tuple(reversed(rings[0])))
    if len(rings[-1]) > 1:
        faces.append(tuple(rings[-1]))
    return verts, faces


def cone(n, r1, r2, h):
    return lathe(n, [(r1, 0.0), (r2, h)])


def ico(sub=1):
    bm = bmesh.new()
    bmesh.ops.create_icosphere(bm, subdivisions=sub, radius=1.0)
    verts = [v.co.copy() for v in bm.verts]
    faces = [tuple(v.index for v in f.verts) for f in bm.faces]
    bm.free()
    return verts, faces


def octa():
    v = [Vector(p) for p in ((1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1))]
    f = [(0, 2, 4), (2, 1, 4), (1, 3, 4), (3, 0, 4), (2, 0, 5), (1, 2, 5), (3, 1, 5), (0, 3, 5)]
    return v, f


def box():
    """Unit cube from -0.5 to 0.5."""
    v = [Vector((x, y, z)) for z in (-0.5, 0.5) for y in (-0.5, 0.5) for x in (-0.5, 0.5)]
    f = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    return v, f


def prism():
    """Gable roof block: x from -0.5 to 0.5, y from -0.5 to 0.5, ridge along x at z 1."""
    v = [Vector(p) for p in ((-0.5, -0.5, 0), (0.5, -0.5, 0), (0.5, 0.5, 0), (-0.5, 0.5, 0),
                             (-0.5, 0, 1), (0.5, 0, 1))]
    f = [(0, 3, 2, 1), (0, 1, 5, 4), (2, 3, 4, 5), (0, 4, 3), (1, 2, 5)]
    return v, f


# ---------------------------------------------------------------- model builder

def face_normal(pts):
    n = Vector((0.0, 0.0, 0.0))
    for i in range(len(pts)):
        a, b = pts[i], pts[(i + 1) % len(pts)]
        n.x += (a.y - b.y) * (a.z + b.z)
        n.y += (a.z - b.z) * (a.x + b.x)
        n.z += (a.x - b.x) * (a.y + b.y)
    return n.normalized() if n.length > 1e-12 else Vector((0.0, 0.0, 1.0))


def to_matrix(rot):
    if rot is None:
        return Matrix.Identity(3)
    if isinstance(rot, Quaternion):
        return rot.to_matrix()
    if isinstance(rot, Matrix):
        return rot.to_3x3()
    return Euler([math.radians(a) for a in rot], "XYZ").to_matrix()


class Model:
    def __init__(self, name, seed=None):
        self.name = name
        self.rng = random.Random(seed if seed is not None else name)
        self.verts = []
        self.faces = []  # (indices, material key)

    def add(self, prim, mat, loc=(0, 0, 0), rot=None, scale=1.0, jitter=0.0,
            shape=None, floor=None, drop_floor=True):
        """Add one part. mat is a palette key or f(centre, normal) -> key.
        shape(v) edits a local vertex before scaling; jitter displaces vertices
        (a number or an (x, y, z) triple); floor clamps z from below, and faces left
        lying on the floor are dropped (the ground hides them)."""
        pv, pf = prim
        if isinstance(scale, (int, float)):
            scale = (scale, scale, scale)
        if isinstance(jitter, (int, float)):
            jitter = (jitter, jitter, jitter)
        m = to_matrix(rot)
        loc = Vector(loc)
        out = []
        for v in pv:
            v = v.copy()
            if shape:
                v = Vector(shape(v))
            v = Vector((v.x * scale[0], v.y * scale[1], v.z * scale[2]))
            v = m @ v + loc
            if any(jitter):
                v += Vector(tuple(self.rng.uniform(-j, j) for j in jitter))
            if floor is not None and v.z < floor:
                v.z = floor
            out.append(v)
        base = len(self.verts)
        self.verts.extend(out)
        for f in pf:
            pts = [out[i] for i in f]
            if floor is not None and drop_floor and all(abs(p.z - floor) < 1e-6 for p in pts):
                continue
            c = sum(pts, Vector()) / len(pts)
            n = face_normal(pts)
            key = mat(c, n) if callable(mat) else mat
            self.faces.append((tuple(base + i for i in f), key))
        return out

    def limb(self, start, direction, length, r1, r2, mat, n=5, jitter=0.0, tip=False):
        """A tapered branch from start along direction; returns its end. The foot
        sinks into the parent and has no cap; tip=True ends in a point."""
        d = Vector(direction).normalized()
        q = Vector((0, 0, 1)).rotation_difference(d)
        start = Vector(start)
        prof = [(r1, -r1 * 0.6), (0.0 if tip else r2, length)]
        v, f = lathe(n, prof, phase=self.rng.random())
        f = [x for x in f if len(x) <= 4 or x == tuple(range(n, 2 * n))]
        f = [x for x in f if x != tuple(reversed(range(n)))]
        self.add((v, f), mat, loc=start, rot=q, jitter=jitter)
        return start + d * length

    def tris(self):
        return sum(len(f) - 2 for f, _ in self.faces)

    def bounds(self):
        xs = [v.x for v in self.verts]
        ys = [v.y for v in self.verts]
        zs = [v.z for v in self.verts]
        return (min(xs), min(ys), min(zs)), (max(xs), max(ys), max(zs))

    def build(self, centre=False):
        """Make the Blender object: pivot at the base centre, bottom at z = 0."""
        lo, hi = self.bounds()
        off = Vector(((lo[0] + hi[0]) * 0.5 if centre else 0.0,
                      (lo[1] + hi[1]) * 0.5 if centre else 0.0, lo[2]))
        keys = []
        for _, k in self.faces:
            if k not in keys:
                keys.append(k)
        # Drop unused vertices and degenerate faces.
        used, faces, fkeys = {}, [], []
        for f, k in self.faces:
            pts = [self.verts[i] for i in f]
            area = 0.0
            for i in range(1, len(pts) - 1):
                area += (pts[i] - pts[0]).cross(pts[i + 1] - pts[0]).length * 0.5
            if area < 1e-7:
                continue
            nf = []
            for i in f:
                if i not in used:
                    used[i] = len(used)
                nf.append(used[i])
            faces.append(nf)
            fkeys.append(keys.index(k))
        verts = [None] * len(used)
        for old, new in used.items():
            verts[new] = self.verts[old] - off
        me = bpy.data.meshes.new(self.name)
        me.from_pydata([tuple(v) for v in verts], [], faces)
        for k in keys:
            me.materials.append(material(k))
        for p, mi in zip(me.polygons, fkeys):
            p.material_index = mi
            p.use_smooth = False
        me.validate()
        me.update()
        ob = bpy.data.objects.new(self.name.replace("/", "_"), me)
        bpy.context.scene.collection.objects.link(ob)
        return ob


# ---------------------------------------------------------------- colouring rules

def up_rule(top, side, thresh):
    return lambda c, n: top if n.z > thresh else side


def speckle(model, base, other, p):
    return lambda c, n: other if model.rng.random() < p else base


def blob(m, mat, loc, r, jit=0.1, sub=2, floor=None):
    """A lumpy foliage or rock ball; r is a radius or an (x, y, z) triple. The
    facets turn at random but the ellipsoid keeps its axes."""
    if isinstance(r, (int, float)):
        r = (r, r, r)
    spin = Euler((m.rng.uniform(0, 6.3), m.rng.uniform(0, 6.3), m.rng.uniform(0, 6.3))).to_matrix()
    return m.add(ico(sub), mat, loc=loc, scale=r, jitter=jit * max(r), floor=floor,
                 shape=lambda v: spin @ v)


def trunk(m, h, r1, r2, mat="bark", n=6, lean=(0.0, 0.0), flare=1.35):
    """A tree trunk with a flared foot; returns the top point."""
    lx, ly = lean
    prof = [(r1 * flare, 0.0), (r1, h * 0.15), ((r1 + r2) * 0.5, h * 0.55), (r2, h)]

    def bend(v):
        t = v.z / h
        return (v.x + lx * t * t, v.y + ly * t * t, v.z)
    m.add(lathe(n, prof, phase=m.rng.random()), mat, shape=bend, jitter=r2 * 0.12)
    return Vector((lx, ly, h))


# ---------------------------------------------------------------- trees

def common_tree(name, variant, leaf=("leaf", "leaf_lt", "leaf_dk"), bark="bark", snow=False):
    m = Model(name)
    L = leaf
    if snow:
        def paint(key):
            return lambda c, n: "snow" if n.z > 0.55 else key
    else:
        def paint(key):
            return key
    if variant == 1:      # round crown
        top = trunk(m, 1.45, 0.16, 0.11, bark, lean=(0.05, 0.0))
        m.limb(top - Vector((0, 0, 0.35)), (0.7, 0.2, 1), 0.5, 0.07, 0.04, bark)
        blob(m, paint(L[0]), (0.0, 0.0, 1.95), (0.95, 0.9, 0.8))
        blob(m, paint(L[2]), (0.5, 0.25, 1.6), 0.55)
        blob(m, paint(L[1]), (-0.42, -0.3, 1.7), 0.58)
        blob(m, paint(L[1]), (0.08, 0.1, 2.5), 0.52)
    elif variant == 2:    # tall oval crown
        top = trunk(m, 1.6, 0.15, 0.1, bark, lean=(-0.06, 0.04))
        m.limb(top - Vector((0, 0, 0.45)), (-0.6, -0.3, 1), 0.55, 0.07, 0.04, bark)
        blob(m, paint(L[2]), (0.0, 0.0, 1.85), (0.85, 0.85, 0.62))
        blob(m, paint(L[0]), (0.05, -0.05, 2.45), (0.72, 0.7, 0.6))
        blob(m, paint(L[1]), (-0.05, 0.05, 2.95), (0.45, 0.45, 0.38))
        blob(m, paint(L[1]), (0.52, -0.2, 2.05), 0.4)
    else:                 # wide forked crown
        top = trunk(m, 1.25, 0.18, 0.13, bark)
        a = m.limb(top - Vector((0, 0, 0.1)), (0.55, 0.1, 1), 0.75, 0.11, 0.07, bark)
        b = m.limb(top - Vector((0, 0, 0.1)), (-0.5, -0.2, 1), 0.7, 0.11, 0.07, bark)
        blob(m, paint(L[0]), a + Vector((0.1, 0.0, 0.35)), (0.75, 0.7, 0.55))
        blob(m, paint(L[2]), b + Vector((-0.1, 0.0, 0.3)), (0.72, 0.7, 0.55))
        blob(m, paint(L[1]), (0.0, 0.2, 2.5), (0.75, 0.7, 0.55))
        blob(m, paint(L[0]), (0.0, -0.45, 2.15), (0.55, 0.5, 0.45))
        blob(m, paint(L[1]), (0.1, 0.55, 1.95), (0.5, 0.5, 0.42))
    return m


def pine_tree(name, tiers, width, height, snow=False, cols=("pine", "pine_lt"), trunk_h=0.75):
    """Stacked drooping cones. Snowy pines carry a white band on each tier."""
    m = Model(name)
    trunk(m, trunk_h + 0.2, 0.14, 0.1, "bark", n=6)
    z0 = trunk_h * 0.7
    span = height - z0
    step = span / (tiers + 0.6)
    for i in range(tiers):
        t = i / max(tiers - 1, 1)
        r = width * (1.0 - 0.62 * t)
        h = step * 1.65
        base = z0 + i * step
        n = 9
        phase = m.rng.random() * 6.28
        prof = [(r * 0.55, base + h * 0.02), (r, base), (r * 0.74, base + h * 0.16),
                (r * 0.4, base + h * 0.5), (0.0, base + h)]
        if i == tiers - 1:
            prof[-1] = (0.0, height)
        col = cols[i % 2]
        if snow:
            # The rim stays green; the upper face of each tier carries the snow.
            snow_z = base + h * 0.1
            mat = (lambda sz, col: (lambda c, n_: "snow" if c.z > sz and n_.z > 0.2 else col))(snow_z, col)
        else:
            mat = col

        def droop(v, r=r, base=base):
            d = math.hypot(v.x, v.y)
            if d > r * 0.8 and abs(v.z - base) < 1e-6:
                a = math.atan2(v.y, v.x)
                return (v.x, v.y, v.z - 0.12 * r * (1 + math.sin(a * 3)))
            return v
        m.add(lathe(n, prof, phase=phase), mat, shape=droop, jitter=(0.04, 0.04, 0.03))
    return m


def willow(name):
    m = Model(name)
    top = trunk(m, 1.55, 0.22, 0.15, "bark_dark", n=7, lean=(0.12, 0.0))
    m.limb(top - Vector((0, 0, 0.3)), (-0.8, 0.3, 0.8), 0.6, 0.08, 0.05, "bark_dark")
    blob(m, "willow", (0.1, 0.0, 2.25), (1.05, 1.0, 0.62))
    blob(m, "willow_dk", (0.0, 0.05, 2.7), (0.6, 0.6, 0.4))
    k = 16
    for i in range(k):
        a = 2 * math.pi * (i + m.rng.uniform(-0.25, 0.25)) / k
        rad = m.rng.uniform(0.75, 0.98)
        ln = m.rng.uniform(1.15, 1.6)
        x, y = 0.1 + rad * math.cos(a), rad * math.sin(a)
        zt = 2.2 + m.rng.uniform(-0.05, 0.15)
        q = Quaternion((0, 0, 1), a) @ Quaternion((0, 1, 0), math.radians(180 - 8))
        m.add(lathe(4, [(0.2, 0.0), (0.0, ln)]), "willow_dk" if i % 3 == 0 else "willow",
              loc=(x, y, zt), rot=q, scale=(1.0, 0.55, 1.0), jitter=0.02)
    return m


def birch_trunk_mat(m):
    return lambda c, n: "birch_mk" if m.rng.random() < 0.22 else "birch"


def birch(name):
    m = Model(name)
    m.add(lathe(6, [(0.19, 0.0), (0.14, 0.2), (0.13, 0.55), (0.125, 0.9), (0.115, 1.25),
                    (0.105, 1.6), (0.09, 2.05), (0.075, 2.5)]),
          birch_trunk_mat(m), jitter=0.012)
    m.limb((0, 0, 1.5), (0.8, 0.2, 1), 0.6, 0.06, 0.035, "birch")
    m.limb((0, 0, 1.8), (-0.7, -0.3, 1), 0.55, 0.06, 0.035, "birch")
    snowy = lambda key: (lambda c, n: "snow" if n.z > 0.5 else key)
    # Frosted crowns: snow on top, hoar frost under it (green leaves read as spring in the snow).
    blob(m, snowy("frost"), (0.0, 0.0, 2.6), (0.55, 0.55, 0.62))
    blob(m, snowy("frost_dk"), (0.42, 0.1, 2.15), (0.45, 0.42, 0.45))
    blob(m, snowy("frost"), (-0.4, -0.15, 2.25), (0.42, 0.42, 0.45))
    blob(m, snowy("frost_dk"), (0.05, 0.05, 3.05), (0.33, 0.33, 0.3))
    return m


def bare_tree(name, seed, height, rule, r0, side=3, depth=2, spread=42, lean=0.0, broken=False,
              crown=2, kink=0.15):
    """Leafless tree: a kinked trunk, side branches and a forked crown, ending in
    pointed twigs. rule(model) gives the face colouring."""
    m = Model(name, seed)
    rng = m.rng
    tm = rule(m) if callable(rule) else rule
    r0 *= 1.2  # thin twigs vanish at the game's zoom
    m.add(lathe(6, [(r0 * 1.75, 0.0), (r0 * 1.15, 0.18), (r0 * 1.0, 0.4)], phase=rng.random()),
          tm, jitter=0.02)
    trunk_h = height * (0.6 if not broken else 0.78)
    p = Vector((0.0, 0.0, 0.32))
    d = Vector((lean, 0.0, 1.0)).normalized()
    r = r0
    segs = []
    for s in range(3):
        ln = (trunk_h - 0.32) / 3
        d = (d + Vector((rng.uniform(-kink, kink), rng.uniform(-kink, kink), 0.0))).normalized()
        r2 = r * 0.8
        q = m.limb(p, d, ln, r, r2, tm, n=6)
        segs.append((p, d, ln, r))
        p, r = q, r2
    if broken:
        # Jagged top of a snapped trunk.
        for k in range(3):
            a = math.radians(k * 120 + rng.uniform(-20, 20))
            off = Vector((math.cos(a), math.sin(a), 0.0)) * r * 0.45
            m.add(lathe(4, [(r * 0.45, -0.05), (0.0, rng.uniform(0.12, 0.3))], phase=rng.random()), tm,
                  loc=p + off, rot=Vector((0, 0, 1)).rotation_difference(d + off * 2.0))

    def grow(p, d, ln, r, lvl):
        r = max(r, 0.03)
        tip = m.limb(p, d, ln, r, r * 0.6, tm, n=5 if r > 0.045 else 4, tip=(lvl == 0))
        if lvl == 0:
            return
        base_a = rng.uniform(0, 360)
        for k in range(2):
            yaw = math.radians(base_a + k * 180 + rng.uniform(-30, 30))
            sidev = Vector((math.cos(yaw), math.sin(yaw), 0.0))
            sidev = (sidev - d * sidev.dot(d)).normalized()
            pitch = math.radians(spread * 0.8 + rng.uniform(-10, 10))
            nd = (d * math.cos(pitch) + sidev * math.sin(pitch)).normalized()
            if nd.z < 0.2:
                nd.z = 0.2
                nd.normalize()
            grow(tip - d * ln * 0.06, nd, ln * rng.uniform(0.55, 0.7), r * 0.65, lvl - 1)
    # Side branches climbing the trunk, spread round it by the golden angle.
    yaw0 = rng.uniform(0, 360)
    for k in range(side):
        t = 0.5 + 0.45 * k / max(side - 1, 1)
        seg = segs[min(int(t * 3), 2)]
        sp, sd, sl, sr = seg
        u = t * 3 - min(int(t * 3), 2)
        start = sp + sd * sl * u
        yaw = math.radians(yaw0 + k * 137.5)
        rise = math.radians(rng.uniform(28, 48))
        nd = Vector((math.cos(yaw) * math.cos(rise), math.sin(yaw) * math.cos(rise), math.sin(rise)))
        ln = (height - start.z) * rng.uniform(0.5, 0.65) * (1.15 if broken else 1.0)
        grow(start, nd, ln, sr * 0.6, depth - 1 if k < side - 1 or depth == 1 else depth)
    if not broken:
        base_a = rng.uniform(0, 360)
        for k in range(crown):
            yaw = math.radians(base_a + k * 360 / crown)
            pitch = math.radians(spread * 0.6 + rng.uniform(-8, 8))
            nd = (d * math.cos(pitch) + Vector((math.cos(yaw), math.sin(yaw), 0)) * math.sin(pitch)).normalized()
            grow(p - d * 0.05, nd, (height - p.z) * 0.72, r * 0.85, depth)
    return m


def mottle(base, other, p, snow=False, snow_dot=0.3):
    def rule(m):
        def f(c, n):
            if snow and n.z > snow_dot:
                return "snow"
            return other if m.rng.random() < p else base
        return f
    return rule


# ---------------------------------------------------------------- bushes, plants

def bush(name, blobs, cols, snow=False, berries=0, seed=None, berry="berry", berry_r=0.085):
    m = Model(name, seed)
    for i, (loc, r) in enumerate(blobs):
        key = cols[i % len(cols)]
        mat = (lambda k: (lambda c, n: "snow" if n.z > 0.55 else k))(key) if snow else key
        blob(m, mat, loc, r, jit=0.1, floor=0.0)
    for i in range(berries):
        a = m.rng.uniform(0, 2 * math.pi)
        e = m.rng.uniform(0.1, 1.1)
        # Sit the berries on the crown's outer surface.
        cx, cy, cz = blobs[0][0]
        rr = blobs[0][1] if isinstance(blobs[0][1], (int, float)) else max(blobs[0][1])
        p = Vector((cx + math.cos(a) * math.cos(e) * rr * 1.03,
                    cy + math.sin(a) * math.cos(e) * rr * 1.03,
                    cz + math.sin(e) * rr * 0.92))
        m.add(octa(), berry, loc=p, scale=berry_r, rot=(m.rng.uniform(0, 90), 0, m.rng.uniform(0, 90)))
    return m


def rock(name, pieces, rule, seed=None, jit=0.16):
    m = Model(name, seed)
    for loc, r in pieces:
        blob(m, rule, loc, r, jit=jit, floor=0.0)
    return m


def flower_head(m, p, col, r=0.1, core="f_core"):
    m.add(ico(0), col, loc=p, scale=(r, r, r * 0.45), rot=(0, 0, m.rng.uniform(0, 90)))
    m.add(octa(), core, loc=p + Vector((0, 0, r * 0.35)), scale=(r * 0.42, r * 0.42, r * 0.3))


def stem(m, p, h, lean=(0, 0), r=0.018, col="stem"):
    top = Vector((p[0] + lean[0], p[1] + lean[1], h))
    d = top - Vector((p[0], p[1], 0))
    m.add(lathe(3, [(r, 0.0), (r * 0.8, d.length)]), col, loc=(p[0], p[1], 0),
          rot=Vector((0, 0, 1)).rotation_difference(d))
    return top


def leaf(m, p, yaw, pitch, ln, w, col):
    """A pointed flat leaf from p outwards."""
    q = Quaternion((0, 0, 1), math.radians(yaw)) @ Quaternion((0, 1, 0), math.radians(-pitch))
    m.add(octa(), col, loc=p, rot=q, scale=(ln * 0.5, w * 0.5, 0.02),
          shape=lambda v: (v.x + 1.0, v.y, v.z))


def ring_points(m, n, r_min, r_max):
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n + m.rng.uniform(-0.3, 0.3)
        rr = m.rng.uniform(r_min, r_max) if i else 0.0
        pts.append((math.cos(a) * rr, math.sin(a) * rr))
    return pts


def flowers(name):
    m = Model(name)
    cols = ["f_red", "f_yel", "f_white", "f_purple", "f_pink", "f_red", "f_yel", "f_blue"]
    for i, (x, y) in enumerate(ring_points(m, 8, 0.12, 0.34)):
        h = m.rng.uniform(0.34, 0.52)
        top = stem(m, (x, y), h, lean=(x * 0.25, y * 0.25))
        flower_head(m, top, cols[i], r=m.rng.uniform(0.085, 0.11))
    for i in range(6):
        leaf(m, (0, 0, 0.0), i * 60 + m.rng.uniform(-15, 15), 35, 0.3, 0.1, "leaf_lt" if i % 2 else "stem")
    return m


def tulips(name):
    m = Model(name)
    for i, (x, y) in enumerate(ring_points(m, 6, 0.1, 0.26)):
        h = m.rng.uniform(0.32, 0.44)
        top = stem(m, (x, y), h, lean=(x * 0.3, y * 0.3))
        col = "f_red" if i % 3 else "f_orange"
        m.add(lathe(6, [(0.0, -0.02), (0.055, 0.0), (0.075, 0.07), (0.06, 0.13)]), col, loc=top,
              shape=lambda v: (v.x, v.y, v.z + (0.025 if (round(math.degrees(math.atan2(v.y, v.x))) // 60) % 2 and v.z > 0.1 else 0.0)))
        leaf(m, (x * 0.5, y * 0.5, 0.0), math.degrees(math.atan2(y, x)) + m.rng.uniform(-30, 30), 62, 0.3, 0.09, "stem")
    return m


def daisies(name):
    m = Model(name)
    for i, (x, y) in enumerate(ring_points(m, 7, 0.1, 0.28)):
        h = m.rng.uniform(0.28, 0.42)
        top = stem(m, (x, y), h, lean=(x * 0.3, y * 0.3))
        m.add(lathe(8, [(0.11, -0.01), (0.11, 0.01)], phase=m.rng.random()), "f_white", loc=top,
              rot=(m.rng.uniform(-15, 15), m.rng.uniform(-15, 15), 0),
              shape=lambda v: (v.x * (1.0 if round(math.degrees(math.atan2(v.y, v.x)) / 45) % 2 else 0.7),
                               v.y * (1.0 if round(math.degrees(math.atan2(v.y, v.x)) / 45) % 2 else 0.7), v.z))
        m.add(octa(), "f_yel", loc=top + Vector((0, 0, 0.02)), scale=(0.045, 0.045, 0.03))
    for i in range(5):
        leaf(m, (0, 0, 0), i * 72 + m.rng.uniform(-20, 20), 30, 0.26, 0.1, "leaf_lt")
    return m


def bells(name):
    m = Model(name)
    for i, (x, y) in enumerate(ring_points(m, 6, 0.1, 0.25)):
        h = m.rng.uniform(0.36, 0.5)
        top = stem(m, (x, y), h, lean=(x * 0.2, y * 0.2))
        col = "f_purple" if i % 2 else "f_blue"
        for k in range(3):
            t = 1.0 - k * 0.16
            p = Vector((x + (top.x - x) * t, y + (top.y - y) * t, h * t))
            s = 0.05 + 0.012 * k
            m.add(octa(), col, loc=p, scale=(s, s, s * 1.3), rot=(0, 0, m.rng.uniform(0, 90)))
        leaf(m, (x * 0.5, y * 0.5, 0.0), math.degrees(math.atan2(y, x)) + m.rng.uniform(-30, 30), 45, 0.24, 0.08, "stem")
    return m


def grass_tuft(name, blades, hmin, hmax, spread, cols=("grass", "grass_dk"), heads=0):
    m = Model(name)
    for i in range(blades):
        a = m.rng.uniform(0, 2 * math.pi)
        rr = spread * math.sqrt(m.rng.random())
        h = m.rng.uniform(hmin, hmax) * (1.0 - 0.3 * rr / spread)
        tilt = 8 + 30 * rr / spread + m.rng.uniform(-6, 6)
        q = Quaternion((0, 0, 1), a) @ Quaternion((0, 1, 0), math.radians(tilt))
        m.add(lathe(3, [(0.04, 0.0), (0.0, h)], phase=m.rng.random()), cols[i % len(cols)],
              loc=(math.cos(a) * rr, math.sin(a) * rr, 0.0), rot=q, scale=(1.0, 0.45, 1.0))
    for i in range(heads):
        a = m.rng.uniform(0, 2 * math.pi)
        rr = spread * 0.5 * m.rng.random()
        h = hmax * m.rng.uniform(1.0, 1.1)
        top = stem(m, (math.cos(a) * rr, math.sin(a) * rr), h, lean=(math.cos(a) * 0.08, math.sin(a) * 0.08),
                   r=0.012, col="grass_dk")
        m.add(octa(), "thatch", loc=top, scale=(0.025, 0.025, 0.06))
    return m


def plant(name):
    m = Model(name)
    for i in range(7):
        leaf(m, (0, 0, 0.02), i * 360 / 7 + m.rng.uniform(-10, 10), 28 + m.rng.uniform(-5, 10), 0.42, 0.17,
             "leaf" if i % 2 else "leaf_lt")
    for i in range(4):
        leaf(m, (0, 0, 0.0), i * 90 + 45, 68, 0.46, 0.13, "leaf_dk")
    top = stem(m, (0, 0), 0.36, r=0.02)
    m.add(octa(), "f_yel", loc=top, scale=(0.07, 0.07, 0.08))
    return m


def stump(name):
    m = Model(name)
    rng = m.rng
    top = 0.42
    m.add(lathe(8, [(0.44, 0.0), (0.36, 0.1), (0.33, 0.3), (0.31, top)], phase=0.2),
          lambda c, n: "wood" if n.z > 0.9 else "bark", jitter=(0.02, 0.02, 0.01))
    m.add(lathe(8, [(0.19, top - 0.01), (0.19, top + 0.012)], phase=0.6), "ring")
    for i in range(4):
        a = i * 90 + rng.uniform(-20, 20)
        q = Quaternion((0, 0, 1), math.radians(a)) @ Quaternion((0, 1, 0), math.radians(100))
        m.add(lathe(4, [(0.09, 0.0), (0.0, 0.38)]), "bark_dark", loc=(math.cos(math.radians(a)) * 0.26,
              math.sin(math.radians(a)) * 0.26, 0.1), rot=q, scale=(1.0, 1.0, 1.0), floor=0.0)
    # A shelf fungus for a bit of life.
    m.add(lathe(6, [(0.0, 0.0), (0.09, 0.015), (0.0, 0.04)]), "f_orange", loc=(0.0, -0.33, 0.24),
          scale=(1.2, 0.8, 1.0))
    return m


def wood_log(name):
    """A fallen log burnt black: charcoal bark cracked into blocks, embers glowing in a few cracks, grey ash
    settled on top, a knobbly, uneven body and charred ends, one still glowing at its core."""
    m = Model(name)
    r, ln = 0.24, 1.5
    q = Quaternion((0, 1, 0), math.radians(90))

    def bark(c, n):
        if abs(n.x) > 0.9:
            return "burnt"
        k = m.rng.random()
        if n.z > 0.55 and k < 0.65:
            return "ash_grey"
        if k < 0.1:
            return "ember_glow"
        return "char" if k < 0.6 else "char_lt"
    m.add(lathe(9, [(r * 0.82, -ln / 2), (r * 1.04, -ln * 0.36), (r * 0.93, -ln * 0.12), (r * 1.0, ln * 0.1),
                    (r * 0.9, ln * 0.32), (r * 0.72, ln / 2)], phase=0.39),
          bark, loc=(0, 0, r), rot=q, jitter=(0.02, 0.03, 0.03))
    # The thick end still glows inside its charred rim; the thin one is burnt through.
    m.add(lathe(9, [(0.12, 0.0), (0.12, 0.012)], phase=0.39), "ember_glow",
          loc=(-(ln / 2 - 0.004), 0, r), rot=Quaternion((0, 1, 0), math.radians(-90)))
    m.add(lathe(9, [(0.1, 0.0), (0.1, 0.012)], phase=0.39), "char",
          loc=(ln / 2 - 0.004, 0, r), rot=Quaternion((0, 1, 0), math.radians(90)))
    m.limb((0.25, 0.05, r + 0.12), (0.4, 0.5, 0.8), 0.28, 0.06, 0.035, "char_lt")
    m.limb((-0.4, -0.1, r + 0.1), (-0.3, -0.8, 0.5), 0.22, 0.05, 0.03, "char", tip=True)
    return m


# ---------------------------------------------------------------- far scenery

def peak(m, loc, r, h, n=7, snowline=0.68):
    snow_z = loc[2] + h * snowline

    def rule(c, nn):
        if c.z > snow_z:
            return "snow"
        if c.z > snow_z - h * 0.12 and nn.z > 0.45:
            return "snow"
        return "mtn_dk" if m.rng.random() < 0.3 else "mtn"
    rings = [(r, 0.0), (r * 0.72, h * 0.3), (r * 0.42, h * 0.62), (r * 0.16, h * 0.88), (0.0, h)]
    m.add(lathe(n, rings, phase=m.rng.random() * 6.28), rule, loc=loc,
          jitter=(r * 0.1, r * 0.1, h * 0.03), floor=0.0,
          shape=lambda v: v if v.z > 0 else (v.x, v.y, v.z))


def mountains(name, peaks, seed=None):
    m = Model(name, seed)
    for loc, r, h, n in peaks:
        # Narrower than drawn: far props stand close together behind the field.
        peak(m, (loc[0] * 0.85, loc[1] * 0.85, loc[2]), r * 0.85, h, n)
    return m


# ---------------------------------------------------------------- buildings

def cottage(m, loc, w, d, wall_h, roof_h, yaw=0.0, roof="roof", chimney=True, door_side=-1):
    """A timber-framed cottage facing -y (the game's front) before yaw."""
    q = Quaternion((0, 0, 1), math.radians(yaw))
    L = Vector(loc)

    def P(x, y, z):
        return L + q @ Vector((x, y, z))

    def part(prim, mat, pos, size, rot=None):
        r = q if rot is None else q @ rot
        m.add(prim, mat, loc=P(*pos), rot=r, scale=size)
    part(box(), "stone", (0, 0, 0.09), (w + 0.08, d + 0.08, 0.18))
    part(box(), "wall", (0, 0, 0.18 + (wall_h - 0.18) / 2), (w, d, wall_h - 0.18))
    for sx in (-1, 1):
        for sy in (-1, 1):
            part(box(), "timber", (sx * w / 2, sy * d / 2, wall_h / 2 + 0.09), (0.08, 0.08, wall_h - 0.18))
    part(box(), "timber", (0, -d / 2 - 0.005, wall_h - 0.04), (w + 0.06, 0.07, 0.08))
    part(box(), "door", (door_side * w * 0.18, -d / 2 - 0.01, 0.18 + 0.26), (0.26, 0.05, 0.52))
    part(box(), "window", (-door_side * w * 0.22, -d / 2 - 0.01, wall_h * 0.6), (0.22, 0.05, 0.2))
    part(box(), "window", (w / 2 + 0.01, 0, wall_h * 0.6), (0.05, 0.22, 0.2))
    # Gable walls under the roof, then the roof with an overhang.
    part(prism(), "wall", (0, 0, wall_h), (w, d, roof_h * 0.92))
    part(prism(), roof, (0, 0, wall_h - 0.06), (w + 0.22, d + 0.24, roof_h + 0.06),
         rot=None)
    if chimney:
        part(box(), "stone_dk", (w * 0.28, d * 0.18, wall_h + roof_h * 0.55), (0.18, 0.18, roof_h * 1.1))


def houses_1(name):
    m = Model(name)
    cottage(m, (0, 0, 0), 1.5, 1.05, 1.0, 0.8, roof="roof")
    # Woodpile and a barrel-like crate by the wall.
    for i in range(3):
        m.add(lathe(6, [(0.07, -0.25), (0.07, 0.25)]), "bark", loc=(-0.98, -0.1 + i * 0.15, 0.07),
              rot=Quaternion((1, 0, 0), math.radians(90)))
    m.add(lathe(6, [(0.07, -0.25), (0.07, 0.25)]), "bark", loc=(-0.98, -0.03, 0.2),
          rot=Quaternion((1, 0, 0), math.radians(90)))
    m.add(box(), "timber", loc=(0.95, -0.45, 0.13), scale=0.26, rot=(0, 0, 20))
    return m


def houses_2(name):
    m = Model(name)
    cottage(m, (-0.3, 0.15, 0), 1.3, 1.0, 1.1, 0.85, roof="thatch")
    cottage(m, (0.95, -0.35, 0), 0.85, 0.8, 0.72, 0.55, yaw=90, roof="roof", chimney=False, door_side=1)
    # A short fence.
    for i in range(4):
        m.add(box(), "timber", loc=(-1.15 + i * 0.3, -0.85, 0.18), scale=(0.06, 0.06, 0.36))
    m.add(box(), "timber", loc=(-0.7, -0.85, 0.26), scale=(0.95, 0.04, 0.05))
    m.add(box(), "timber", loc=(-0.7, -0.85, 0.14), scale=(0.95, 0.04, 0.05))
    return m


def windmill(name):
    m = Model(name)
    m.add(lathe(8, [(0.85, 0.0), (0.85, 0.22)], phase=0.39), "stone_dk")
    m.add(lathe(8, [(0.72, 0.22), (0.62, 1.2), (0.5, 2.1)], phase=0.39), "mill")
    m.add(lathe(8, [(0.64, 2.05), (0.64, 2.15)], phase=0.39), "timber")
    m.add(lathe(8, [(0.66, 2.15), (0.0, 2.85)], phase=0.39), "roof")
    m.add(box(), "door", loc=(0, -0.7, 0.45), scale=(0.32, 0.12, 0.5), rot=(-6.5, 0, 0))
    m.add(box(), "window", loc=(0, -0.58, 1.35), scale=(0.2, 0.1, 0.22), rot=(-7, 0, 0))
    m.add(box(), "window", loc=(0.6, 0, 1.1), scale=(0.1, 0.2, 0.22))
    hub = Vector((0, -0.78, 2.2))
    m.add(lathe(6, [(0.09, 0.0), (0.09, 0.3)]), "timber", loc=hub + Vector((0, 0.3, 0)),
          rot=Quaternion((1, 0, 0), math.radians(90)))
    m.add(octa(), "stone_dk", loc=hub, scale=0.13)
    for k in range(4):
        a = math.radians(45 + 90 * k)
        q = Quaternion((0, 1, 0), a)   # turns within the x-z plane, facing -y
        arm = 1.5
        d = q @ Vector((0, 0, 1))
        m.add(box(), "timber", loc=hub + d * (arm / 2), rot=q, scale=(0.06, 0.05, arm))
        side = q @ Vector((1, 0, 0))
        m.add(box(), "cloth", loc=hub + d * (arm * 0.58) + side * 0.17 + Vector((0, -0.02, 0)), rot=q,
              scale=(0.3, 0.02, arm * 0.72))
        for t in (0.3, 0.58, 0.86):
            m.add(box(), "timber", loc=hub + d * (arm * t) + side * 0.17 + Vector((0, -0.035, 0)), rot=q,
                  scale=(0.34, 0.02, 0.03))
    return m


def grove(name):
    m = Model(name)
    spots = [(-0.9, 0.3, "pine", 2.2), (0.0, 0.6, "round", 1.9), (0.85, 0.2, "pine", 1.8),
             (-0.35, -0.45, "round", 1.6), (0.55, -0.55, "pine", 1.5), (-1.2, -0.5, "round", 1.3)]
    for x, y, kind, h in spots:
        s = h / 2.2
        m.add(lathe(5, [(0.1 * s, 0.0), (0.07 * s, 0.55 * s)], phase=m.rng.random()), "bark", loc=(x, y, 0))
        if kind == "pine":
            for i, (r, z0, hh) in enumerate(((0.55, 0.35, 1.0), (0.4, 0.95, 0.95), (0.24, 1.45, 0.75))):
                m.add(lathe(7, [(r * s * 0.5, z0 * s + 0.01), (r * s, z0 * s), (0.0, (z0 + hh) * s)],
                            phase=m.rng.random()), "pine" if i % 2 == 0 else "pine_lt", loc=(x, y, 0),
                      jitter=0.025)
        else:
            blob(m, "leaf", (x, y, 1.2 * s), (0.62 * s, 0.6 * s, 0.72 * s), sub=1)
            blob(m, "leaf_lt", (x + 0.15 * s, y - 0.1 * s, 1.72 * s), (0.38 * s, 0.38 * s, 0.32 * s), sub=0)
    for i in range(5):
        a = m.rng.uniform(0, 6.28)
        blob(m, "leaf_dk", (math.cos(a) * 0.9, math.sin(a) * 0.7, 0.0), (0.3, 0.28, 0.25), sub=0, floor=0.0)
    return m


# ---------------------------------------------------------------- the catalogue

MODELS = {}


def define():
    def add(name, fn, centre=False):
        MODELS[name] = (fn, centre)

    add("un/CommonTree_1", lambda n: common_tree(n, 1))
    add("un/CommonTree_2", lambda n: common_tree(n, 2))
    add("un/CommonTree_3", lambda n: common_tree(n, 3))
    add("un/PineTree_1", lambda n: pine_tree(n, 4, 1.0, 3.2))
    add("un/PineTree_2", lambda n: pine_tree(n, 5, 0.85, 3.6, cols=("pine_lt", "pine")))
    add("un/Willow_1", willow)
    add("un/BushBerries_1", lambda n: bush(n, [((0, 0, 0.7), (0.78, 0.75, 0.72)), ((0.5, 0.2, 0.4), 0.5),
                                               ((-0.45, -0.25, 0.42), 0.5)], ["leaf_dk", "leaf", "leaf"],
                                           berries=14))
    add("un/Bush_1", lambda n: bush(n, [((0, 0, 0.5), (0.72, 0.7, 0.6)), ((0.55, 0.1, 0.32), 0.45),
                                        ((-0.5, 0.2, 0.35), 0.45), ((0.05, -0.4, 0.3), 0.4)],
                                    ["leaf", "leaf_lt", "leaf_dk", "leaf_lt"]), True)
    add("un/Bush_2", lambda n: bush(n, [((0, 0, 0.45), (0.6, 0.55, 0.62)), ((0.42, -0.15, 0.3), (0.42, 0.4, 0.38)),
                                        ((-0.3, 0.32, 0.28), 0.38)], ["leaf", "leaf_dk", "leaf_lt"],
                                    berries=10, berry="f_pink", berry_r=0.08), True)
    add("un/Rock_1", lambda n: rock(n, [((0, 0, 0.15), (0.75, 0.6, 0.75)), ((0.68, -0.3, 0.0), (0.32, 0.3, 0.3))],
                                    lambda c, nn: "rock" if c.z > 0.12 or nn.z > 0.2 else "rock_dk"), True)
    add("un/Rock_Moss_2", lambda n: rock(n, [((0, 0, 0.1), (0.8, 0.6, 0.6)), ((-0.6, 0.25, 0.0), (0.35, 0.32, 0.3))],
                                         up_rule("moss", "rock", 0.55)), True)
    add("un/Rock_2", lambda n: rock(n, [((0, 0, 0.1), (0.7, 0.55, 0.75)), ((0.55, 0.35, 0.0), (0.38, 0.35, 0.42)),
                                        ((-0.55, -0.3, 0.0), (0.25, 0.25, 0.22))],
                                    up_rule("a_rock", "a_rock_dk", 0.35), jit=0.2), True)
    add("un/Rock_3", lambda n: rock(n, [((0, 0, 0.0), (0.9, 0.7, 0.62)), ((0.3, -0.55, 0.0), (0.3, 0.28, 0.22))],
                                    up_rule("scorch", "a_rock_dk", 0.5), jit=0.18), True)
    add("un/Rock_4", lambda n: rock(n, [((0, 0, 0.2), (0.45, 0.42, 0.95)), ((0.42, 0.1, 0.0), (0.32, 0.3, 0.6)),
                                        ((-0.3, -0.3, 0.0), (0.3, 0.28, 0.35))],
                                    lambda c, nn: "a_rock_dk" if c.z < 0.25 else "a_rock", jit=0.14), True)
    add("un/Flowers", flowers, True)
    add("un/Grass_Short", lambda n: grass_tuft(n, 20, 0.28, 0.45, 0.22), True)
    add("un/Grass", lambda n: grass_tuft(n, 30, 0.4, 0.58, 0.3, heads=4), True)
    add("un/Plant_1", plant, True)
    add("nature/Flower_1_Clump", tulips, True)
    add("nature/Flower_2_Clump", daisies, True)
    add("nature/Flower_3_Clump", bells, True)
    add("un/TreeStump", stump, True)
    add("un/WoodLog", wood_log, True)
    add("rts/Mountain_Group_1", lambda n: mountains(n, [((0, 0.3, 0), 2.4, 4.5, 8), ((-2.3, 0.0, 0), 1.9, 3.1, 7),
                                                        ((2.2, 0.1, 0), 2.0, 3.5, 7), ((-1.0, -1.2, 0), 1.3, 1.9, 6),
                                                        ((1.2, -1.1, 0), 1.2, 1.6, 6)]), True)
    add("rts/Mountain_Group_2", lambda n: mountains(n, [((-1.3, 0.2, 0), 2.2, 4.0, 8), ((1.4, 0.4, 0), 2.1, 3.4, 7),
                                                        ((0.2, -1.0, 0), 1.5, 2.2, 6), ((3.0, -0.3, 0), 1.3, 1.9, 6)]),
        True)
    add("rts/MountainLarge_Single", lambda n: mountains(n, [((0, 0, 0), 3.0, 4.0, 9), ((1.6, -0.6, 0), 1.6, 2.2, 7),
                                                            ((-1.7, -0.3, 0), 1.5, 1.8, 6)]), True)
    add("rts/Mountain_Single", lambda n: mountains(n, [((0, 0, 0), 2.0, 3.0, 8), ((1.1, -0.5, 0), 1.1, 1.5, 6)]), True)
    add("rts/Houses_FirstAge_1_Level1", houses_1, True)
    add("rts/Houses_FirstAge_2_Level1", houses_2, True)
    add("rts/Windmill_FirstAge", windmill)
    add("rts/Resource_Tree_Group", grove, True)

    snowy_leaf = ("s_leaf", "leaf", "s_pine")
    add("snow/PineTree_Snow_1", lambda n: pine_tree(n, 4, 1.0, 3.2, snow=True, cols=("s_pine", "pine")))
    add("snow/PineTree_Snow_2", lambda n: pine_tree(n, 5, 0.85, 3.6, snow=True, cols=("s_pine", "pine")))
    add("snow/PineTree_Snow_3", lambda n: pine_tree(n, 3, 1.1, 3.4, snow=True, cols=("pine", "s_pine"), trunk_h=0.9))
    add("snow/CommonTree_Snow_1", lambda n: common_tree(n, 1, leaf=snowy_leaf, snow=True))
    add("snow/CommonTree_Snow_2", lambda n: common_tree(n, 3, leaf=snowy_leaf, snow=True))
    add("snow/BirchTree_Snow_1", birch)
    add("snow/Bush_Snow_1", lambda n: bush(n, [((0, 0, 0.5), (0.72, 0.7, 0.6)), ((0.5, 0.15, 0.32), 0.45),
                                               ((-0.48, 0.1, 0.33), 0.45)], ["s_leaf", "s_pine", "s_leaf"],
                                           snow=True), True)
    add("snow/Rock_Snow_1", lambda n: rock(n, [((0, 0, 0.15), (0.75, 0.6, 0.75)), ((0.62, 0.3, 0.0), (0.3, 0.3, 0.28))],
                                           up_rule("snow", "rock_dk", 0.5)), True)
    add("snow/Rock_Snow_2", lambda n: rock(n, [((0, 0, 0.05), (0.85, 0.65, 0.6)), ((-0.5, -0.35, 0.0), (0.35, 0.3, 0.3))],
                                           up_rule("snow", "rock", 0.6)), True)
    add("snow/BirchTree_Dead_Snow_1", lambda n: bare_tree(n, 11, 1.8, mottle("birch", "birch_mk", 0.25), 0.1,
                                                          side=3, depth=1, spread=34))
    add("un/CommonTree_Dead_Snow_1", lambda n: bare_tree(n, 21, 2.0, mottle("grey_dk", "grey", 0.2, snow=True), 0.13,
                                                         side=3, depth=2))
    add("un/CommonTree_Dead_Snow_3", lambda n: bare_tree(n, 23, 2.0, mottle("bark_dark", "bark", 0.2, snow=True), 0.14,
                                                         side=2, depth=2, spread=50, lean=0.18))
    add("nature/DeadTree_1", lambda n: bare_tree(n, 31, 3.0, mottle("char", "burnt", 0.3), 0.18, side=3, depth=2))
    add("nature/DeadTree_2", lambda n: bare_tree(n, 32, 3.2, mottle("burnt", "char", 0.3), 0.19, side=5, depth=2,
                                                 broken=True, spread=48))
    add("nature/DeadTree_3", lambda n: bare_tree(n, 33, 2.8, mottle("char", "burnt", 0.3), 0.17, side=2, depth=2,
                                                 lean=0.3, spread=46, kink=0.25))
    add("nature/DeadTree_5", lambda n: bare_tree(n, 35, 1.4, mottle("burnt", "char", 0.3), 0.16, side=2, depth=1,
                                                 broken=True, spread=50))
    add("un/CommonTree_Dead_1", lambda n: bare_tree(n, 41, 2.6, mottle("grey", "grey_dk", 0.25), 0.15, side=3, depth=2))
    add("un/CommonTree_Dead_2", lambda n: bare_tree(n, 42, 2.8, mottle("grey_dk", "grey", 0.25), 0.16, side=4, depth=2,
                                                    spread=32))
    add("un/CommonTree_Dead_4", lambda n: bare_tree(n, 44, 2.4, mottle("grey", "grey_dk", 0.25), 0.14, side=2, depth=2,
                                                    lean=-0.2, spread=50))


# Theme lists as the game scatters them: (theme, kind, model, height).
THEMES = [
    ("grass", "big", "un/CommonTree_1", 3.0), ("grass", "big", "un/CommonTree_2", 3.3),
    ("grass", "big", "un/CommonTree_3", 3.4), ("grass", "big", "un/PineTree_1", 3.2),
    ("grass", "big", "un/PineTree_2", 3.6), ("grass", "big", "un/Willow_1", 3.0),
    ("grass", "big", "un/BushBerries_1", 1.5),
    ("grass", "small", "un/Bush_1", 1.2), ("grass", "small", "un/Bush_2", 1.1),
    ("grass", "small", "un/Rock_1", 0.9), ("grass", "small", "un/Rock_Moss_2", 0.8),
    ("grass", "small", "un/Flowers", 0.6), ("grass", "small", "un/Grass_Short", 0.45),
    ("grass", "small", "un/Plant_1", 0.5), ("grass", "small", "nature/Flower_1_Clump", 0.55),
    ("grass", "small", "nature/Flower_2_Clump", 0.5), ("grass", "small", "nature/Flower_3_Clump", 0.5),
    ("grass", "small", "un/TreeStump", 0.5), ("grass", "small", "un/Grass", 0.6),
    ("grass", "far", "rts/Mountain_Group_1", 4.5), ("grass", "far", "rts/Mountain_Group_2", 4.0),
    ("grass", "far", "rts/Houses_FirstAge_1_Level1", 1.8), ("grass", "far", "rts/Houses_FirstAge_2_Level1", 1.9),
    ("grass", "far", "rts/Windmill_FirstAge", 3.2), ("grass", "far", "rts/Resource_Tree_Group", 2.2),
    ("snow", "big", "snow/PineTree_Snow_1", 3.2), ("snow", "big", "snow/PineTree_Snow_2", 3.6),
    ("snow", "big", "snow/PineTree_Snow_3", 3.4), ("snow", "big", "snow/CommonTree_Snow_1", 3.0),
    ("snow", "big", "snow/CommonTree_Snow_2", 3.2), ("snow", "big", "snow/BirchTree_Snow_1", 3.3),
    ("snow", "small", "snow/Bush_Snow_1", 1.2), ("snow", "small", "snow/Rock_Snow_1", 0.9),
    ("snow", "small", "snow/Rock_Snow_2", 0.8), ("snow", "small", "snow/BirchTree_Dead_Snow_1", 1.8),
    ("snow", "small", "un/CommonTree_Dead_Snow_1", 2.0), ("snow", "small", "un/CommonTree_Dead_Snow_3", 2.0),
    ("snow", "far", "rts/Mountain_Group_1", 5.0), ("snow", "far", "rts/Mountain_Group_2", 4.5),
    ("snow", "far", "rts/MountainLarge_Single", 4.0), ("snow", "far", "rts/Mountain_Single", 3.0),
    ("ash", "big", "nature/DeadTree_1", 3.0), ("ash", "big", "nature/DeadTree_2", 3.2),
    ("ash", "big", "nature/DeadTree_3", 2.8), ("ash", "big", "un/CommonTree_Dead_1", 2.6),
    ("ash", "big", "un/CommonTree_Dead_2", 2.8), ("ash", "big", "un/CommonTree_Dead_4", 2.4),
    ("ash", "small", "un/Rock_1", 1.0), ("ash", "small", "un/Rock_2", 0.9),
    ("ash", "small", "un/Rock_3", 0.8), ("ash", "small", "un/Rock_4", 1.0),
    ("ash", "small", "nature/DeadTree_5", 1.4), ("ash", "small", "un/TreeStump", 0.5),
    ("ash", "small", "un/WoodLog", 0.5),
    ("ash", "far", "rts/Mountain_Group_1", 5.0), ("ash", "far", "rts/Mountain_Group_2", 4.5),
    ("ash", "far", "rts/MountainLarge_Single", 4.0),
]
GROUND = {"grass": "#5fa04a", "snow": "#e6eef5", "ash": "#6f6252"}


# ---------------------------------------------------------------- export

def export(ob, name):
    path = os.path.join(OUT, name + ".glb")
    bpy.ops.object.select_all(action="DESELECT")
    ob.select_set(True)
    bpy.context.view_layer.objects.active = ob
    export_glb(path, use_selection=True, export_animations=False, export_skins=False,
               export_materials="EXPORT", export_texcoords=False, export_normals=True,
               export_extras=False)
    return path


def build_all(only, want_sheets):
    """Export every prop, or just those in only. With sheets wanted the others are
    still built (not exported), so a partial rebuild never shrinks the sheets."""
    results = {}
    for name, (fn, centre) in MODELS.items():
        wanted = not only or name in only
        if not wanted and not want_sheets:
            continue
        m = fn(name)
        tris = m.tris()
        if tris > TRI_BUDGET:
            raise RuntimeError("%s has %d triangles (budget %d)" % (name, tris, TRI_BUDGET))
        ob = m.build(centre=centre)
        dims = ob.dimensions.copy()
        size = 0
        if wanted:
            path = export(ob, name)
            size = os.path.getsize(path)
            print("PROP %-34s tris %4d  size %6d B  w %.2f d %.2f h %.2f" % (name, tris, size, dims.x, dims.y, dims.z))
        results[name] = (ob, tris, dims, size)
    return results


# ---------------------------------------------------------------- contact sheets

PITCH = 44.427  # the game camera's downward pitch
UP = Vector((0.0, math.sin(math.radians(PITCH)), math.cos(math.radians(PITCH))))  # camera up
FWD = Vector((0.0, math.cos(math.radians(PITCH)), -math.sin(math.radians(PITCH))))  # view direction


def sheet_scene(name, bg):
    sc = bpy.data.scenes.new(name)
    sc.render.engine = "BLENDER_EEVEE"
    sc.eevee.taa_render_samples = 16
    sc.eevee.use_soft_shadows = True
    sc.eevee.shadow_cascade_size = "2048"
    sc.world = bpy.data.worlds.new(name)
    sc.world.use_nodes = True
    bgn = sc.world.node_tree.nodes["Background"]
    bgn.inputs["Color"].default_value = lin(bg) + [1.0]
    bgn.inputs["Strength"].default_value = 1.0
    sc.render.film_transparent = False
    sc.render.image_settings.file_format = "JPEG"
    sc.render.image_settings.color_mode = "RGB"
    sc.render.image_settings.quality = 88
    sc.view_settings.view_transform = "Standard"
    sun = bpy.data.lights.new("sun", "SUN")
    sun.energy = 3.2
    sun.angle = math.radians(8)
    so = bpy.data.objects.new("sun", sun)
    so.rotation_euler = (math.radians(40), math.radians(20), math.radians(-30))
    sc.collection.objects.link(so)
    return sc


def flat_mat(key, hexcol, emit=False):
    m = bpy.data.materials.get(key)
    if m:
        return m
    m = bpy.data.materials.new(key)
    m.use_nodes = True
    nt = m.node_tree
    col = lin(hexcol) + [1.0]
    if emit:
        for nd in list(nt.nodes):
            if nd.type != "OUTPUT_MATERIAL":
                nt.nodes.remove(nd)
        em = nt.nodes.new("ShaderNodeEmission")
        em.inputs["Color"].default_value = col
        nt.links.new(em.outputs[0], nt.nodes["Material Output"].inputs[0])
    else:
        b = nt.nodes["Principled BSDF"]
        b.inputs["Base Color"].default_value = col
        b.inputs["Roughness"].default_value = 1.0
        b.inputs["Specular"].default_value = 0.1
    m.diffuse_color = col
    return m


def label(sc, text, loc, size, col="#202020"):
    cu = bpy.data.curves.new("t", "FONT")
    cu.body = text
    cu.size = size
    cu.align_x = "CENTER"
    ob = bpy.data.objects.new("t", cu)
    ob.location = loc
    ob.rotation_euler = (math.radians(90 - PITCH), 0, 0)
    cu.materials.append(flat_mat("txt_" + col, col, emit=True))
    sc.collection.objects.link(ob)
    return ob


def ground(sc, hexcol, size, loc):
    me = bpy.data.meshes.new("ground")
    sx, sy = size[0] / 2, size[1] / 2
    me.from_pydata([(-sx, -sy, 0), (sx, -sy, 0), (sx, sy, 0), (-sx, sy, 0)], [], [(0, 1, 2, 3)])
    me.materials.append(flat_mat("ground_" + hexcol, hexcol))
    ob = bpy.data.objects.new("ground", me)
    ob.location = loc
    sc.collection.objects.link(ob)


def place(sc, ob, loc, s, yaw=0.0):
    c = bpy.data.objects.new(ob.name + "_i", ob.data)
    c.location = loc
    c.scale = (s, s, s)
    c.rotation_euler = (0, 0, math.radians(yaw))
    sc.collection.objects.link(c)
    return c


def camera(sc, centre, ortho, res):
    cam = bpy.data.cameras.new("cam")
    cam.type = "ORTHO"
    cam.ortho_scale = ortho
    cam.clip_end = 500
    ob = bpy.data.objects.new("cam", cam)
    p = math.radians(PITCH)
    ob.location = Vector(centre) + 60 * Vector((0, -math.cos(p), math.sin(p)))
    ob.rotation_euler = (math.radians(90 - PITCH), 0, 0)
    sc.collection.objects.link(ob)
    sc.camera = ob
    sc.render.resolution_x, sc.render.resolution_y = res
    sc.render.resolution_percentage = 100


def render(sc, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sc.render.filepath = path
    bpy.ops.render.render(write_still=True, scene=sc.name)
    print("SHEET", path)


def sheets(results):
    # 1. Every prop on its own tile, scaled to fit, with name and triangles,
    # seen from the game's camera pitch.
    sc = sheet_scene("props_sheet", "#e4e1da")
    names = list(results)
    cols, cell, row_h = 8, 3.0, 3.1
    rows = (len(names) + cols - 1) // cols
    for i, name in enumerate(names):
        ob, tris, dims, size = results[name]
        r, c = divmod(i, cols)
        base = Vector(((c - (cols - 1) / 2) * cell, 0.0, 0.0)) - UP * (r * row_h)
        fit = 2.0 / max(dims.z, max(dims.x, dims.y) * 0.85)
        place(sc, ob, base, fit, yaw=-20)
        label(sc, name.split("/", 1)[1], base - UP * 0.55 - FWD * 3, 0.21)
        label(sc, "%s  %d tris" % (name.split("/")[0], tris), base - UP * 0.8 - FWD * 3, 0.17,
              "#666666")
    w = cols * cell
    hgt = rows * row_h + 0.4
    camera(sc, -UP * (hgt / 2 - row_h * 0.75), w, (1600, int(1600 * hgt / w)))
    render(sc, os.path.join(DOCS, "props.jpg"))

    # 2. Each theme on its ground, every prop at the height the game gives it.
    for theme in ("grass", "snow", "ash"):
        sc = sheet_scene("props_" + theme, "#30343a")
        entries = [(k, mname, h) for t, k, mname, h in THEMES if t == theme and mname in results]
        ground(sc, GROUND[theme], (60, 60), (0, 5, 0))
        ink = "#1c1c1c" if theme != "ash" else "#f0ece4"
        y = 9.0
        for kind, depth in (("far", 7.0), ("big", 4.6), ("small", 3.0)):
            row = [(mname, h) for k, mname, h in entries if k == kind]
            if not row:
                continue
            widths = []
            for mname, h in row:
                ob, tris, dims, size = results[mname]
                widths.append(max(dims.x, 0.6 * dims.y) * h / dims.z)
            gap = 0.5 if kind != "far" else 0.2
            total = sum(widths) + gap * (len(row) - 1)
            x = -total / 2
            for j, ((mname, h), wdt) in enumerate(zip(row, widths)):
                ob, tris, dims, size = results[mname]
                cx = x + wdt / 2
                place(sc, ob, (cx, y, 0), h / dims.z, yaw=-15)
                drop = depth * (0.42 if kind == "far" else 0.22) + (0.45 if j % 2 else 0.0)
                label(sc, mname.split("/", 1)[1], (cx, y - drop, 0.01), 0.26 if kind != "small" else 0.2, ink)
                x += wdt + gap
            y -= depth
        label(sc, theme, (-13.0, 11.0, 0.01), 0.9, ink)
        camera(sc, (0, 5.2, 0.5), 30, (1600, 900))
        render(sc, os.path.join(DOCS, "props_%s.jpg" % theme))


def main():
    only, want_sheets = parse_args()
    define()
    unknown = [n for n in only if n not in MODELS]
    if unknown:
        # Another script's model: nothing to do here.
        print("props.py: not a prop:", " ".join(unknown))
    for ob in list(bpy.data.objects):
        bpy.data.objects.remove(ob)
    results = build_all(only, want_sheets)
    done = [r for n, r in results.items() if not only or n in only]
    print("PROPS %d exported, %d triangles, %d bytes" % (len(done), sum(r[1] for r in done), sum(r[3] for r in done)))
    if want_sheets and results:
        sheets(results)


main()
