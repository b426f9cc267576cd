# Human figures: one shared humanoid rig, six outfits, named clips.
#   blender -b --factory-startup --python-exit-code 1 --python tools/models/chars.py -- [--only NAME ...] [--sheets]
# Writes assets/q/chars/<Name>.glb and, with --sheets, docs/models/chars*.png.
# Blender axes while building: Z up, the figure faces -Y (glTF +Z after export), its left side is +X.
import bpy
import math
import os
import sys
from mathutils import Vector, Matrix, Euler, Quaternion

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import DOCS, ASSETS, FIGURE_EXPORT, parse_args, export_glb, flat_material, box_points, \
    sphere_points, studio, aim, render_to, compose  # noqa: E402

OUT = os.path.join(ASSETS, "chars")
FPS = 30


# ---------------------------------------------------------------- mesh builder
def smoothstep(a, b, x):
    if b == a:
        return 1.0 if x >= a else 0.0
    t = min(max((x - a) / (b - a), 0.0), 1.0)
    return t * t * (3 - 2 * t)


class Mesh:
    """Collects vertices, faces, a material per face and bone weights per vertex."""

    def __init__(self):
        self.v = []
        self.f = []
        self.fm = []
        self.fs = []
        self.w = []
        self.mats = []

    def mat(self, name):
        if name not in self.mats:
            self.mats.append(name)
        return self.mats.index(name)

    def add(self, verts, faces, mat, weights, smooth=False, xf=None):
        base = len(self.v)
        mi = self.mat(mat)
        for p in verts:
            p = Vector(p)
            if xf is not None:
                p = xf @ p
            self.v.append(p)
            if isinstance(weights, str):
                self.w.append({weights: 1.0})
            else:
                self.w.append(weights(p))
        for fc in faces:
            self.f.append([base + i for i in fc])
            self.fm.append(mi)
            self.fs.append(smooth)

    def tri_count(self):
        return sum(len(fc) - 2 for fc in self.f)


def _frame(d):
    d = Vector(d).normalized()
    if abs(d.z) >= 0.9:
        # upright rings: first axis across the body, second front to back (what sy squashes)
        a = Vector((1, 0, 0))
        return a, d.cross(a).normalized()
    a = d.cross(Vector((0, 0, 1))).normalized()
    b = d.cross(a).normalized()
    return a, b


def tube(m, pts, radii, mat, weights, seg=8, caps=True, smooth=True, sy=1.0, xf=None, twist=0.0):
    """Rings along a poly-line; sy squashes the rings along the second frame axis."""
    pts = [Vector(p) for p in pts]
    verts, faces = [], []
    n = len(pts)
    for i, p in enumerate(pts):
        d = (pts[min(i + 1, n - 1)] - pts[max(i - 1, 0)])
        a, b = _frame(d)
        r = radii[i]
        rr = r if not isinstance(r, tuple) else r[0]
        rs = sy if not isinstance(r, tuple) else r[1]
        for k in range(seg):
            ang = 2 * math.pi * k / seg + twist
            verts.append(p + a * (math.cos(ang) * rr) + b * (math.sin(ang) * rr * rs))
    for i in range(n - 1):
        for k in range(seg):
            k2 = (k + 1) % seg
            faces.append([i * seg + k, i * seg + k2, (i + 1) * seg + k2, (i + 1) * seg + k])
    if caps:
        faces.append([k for k in reversed(range(seg))])
        faces.append([(n - 1) * seg + k for k in range(seg)])
    # orientation: make faces point outward (ring order depends on the frame)
    m.add(verts, _outward(verts, faces, pts), mat, weights, smooth, xf)


def _outward(verts, faces, axis_pts):
    out = []
    for fc in faces:
        c = sum((verts[i] for i in fc), Vector()) / len(fc)
        nrm = (verts[fc[1]] - verts[fc[0]]).cross(verts[fc[2]] - verts[fc[0]])
        if len(fc) > 4:
            # cap: compare with the direction away from the axis centre
            mid = sum(axis_pts, Vector()) / len(axis_pts)
            ref = c - mid
        else:
            # nearest axis point
            best = min(axis_pts, key=lambda p: (p - c).length)
            ref = c - best
        out.append(fc if nrm.dot(ref) >= 0 else list(reversed(fc)))
    return out


def box(m, center, size, mat, weights, xf=None, taper=1.0, smooth=False):
    verts, faces = box_points(center, size, taper)
    m.add(verts, faces, mat, weights, smooth, xf)


def sphere(m, center, r, mat, weights, seg=10, rings=6, scale=(1, 1, 1), xf=None, smooth=True, cut=None):
    """UV sphere; cut(p_local) -> True drops a face (used for hoods)."""
    cx, cy, cz = center
    verts, faces = sphere_points(r, seg, rings)
    # the rings wind clockwise seen from outside: flip
    faces = [list(reversed(fc)) for fc in faces]
    if cut is not None:
        faces = [fc for fc in faces if not cut(sum((Vector(verts[i]) for i in fc), Vector()) / len(fc))]
    verts = [(cx + x * scale[0], cy + y * scale[1], cz + z * scale[2]) for x, y, z in verts]
    m.add(verts, faces, mat, weights, smooth, xf)


def cone(m, base, r1, r2, h, mat, weights, seg=8, xf=None, smooth=False, sy=1.0):
    b = Vector(base)
    if r2 <= 0.0001:
        verts = []
        for k in range(seg):
            a = 2 * math.pi * k / seg
            verts.append((b.x + math.cos(a) * r1, b.y + math.sin(a) * r1 * sy, b.z))
        verts.append((b.x, b.y, b.z + h))
        faces = [[k, (k + 1) % seg, seg] for k in range(seg)]
        faces.append(list(reversed(range(seg))))
        m.add(verts, faces, mat, weights, smooth, xf)
    else:
        tube(m, [b, b + Vector((0, 0, h))], [r1, r2], mat, weights, seg=seg, smooth=smooth, sy=sy, xf=xf)


# ---------------------------------------------------------------- rig
# joint positions (Blender axes, metres of the model; head top near 1.86)
J = {
    "hips": ((0, 0, 0.92), (0, 0, 1.05), None),
    "spine": ((0, 0, 1.05), (0, 0, 1.22), "hips"),
    "chest": ((0, 0, 1.22), (0, 0, 1.45), "spine"),
    "head": ((0, 0, 1.45), (0, 0, 1.85), "chest"),
}
for s, sx in (("L", 1), ("R", -1)):
    J["upper_arm." + s] = ((0.235 * sx, 0, 1.40), (0.285 * sx, 0, 1.13), "chest")
    J["lower_arm." + s] = ((0.285 * sx, 0, 1.13), (0.315 * sx, 0, 0.89), "upper_arm." + s)
    J["hand." + s] = ((0.315 * sx, 0, 0.89), (0.325 * sx, 0, 0.79), "lower_arm." + s)
    J["upper_leg." + s] = ((0.11 * sx, 0, 0.90), (0.11 * sx, 0, 0.50), "hips")
    J["lower_leg." + s] = ((0.11 * sx, 0, 0.50), (0.11 * sx, 0, 0.10), "upper_leg." + s)
    J["foot." + s] = ((0.11 * sx, 0, 0.10), (0.11 * sx, -0.16, 0.03), "lower_leg." + s)

HAND = {"L": Vector((0.322, 0, 0.83)), "R": Vector((-0.322, 0, 0.83))}


def chain(joints):
    """joints: [(bone0), (point, dir, halfwidth, bone1), ...] -> weight function blending along the chain."""
    b0 = joints[0]
    rest = joints[1:]

    def fn(p):
        w = {}
        carry = 1.0
        cur = b0
        for (pt, d, hw, nb) in rest:
            t = (p - Vector(pt)).dot(Vector(d).normalized())
            s = smoothstep(-hw, hw, t)
            w[cur] = w.get(cur, 0.0) + carry * (1 - s)
            carry *= s
            cur = nb
        w[cur] = w.get(cur, 0.0) + carry
        return {k: v for k, v in w.items() if v > 0.001}
    return fn


def arm_w(s, shoulder_blend=False):
    sh = Vector(J["upper_arm." + s][0])
    el = Vector(J["lower_arm." + s][0])
    wr = Vector(J["hand." + s][0])
    parts = ["upper_arm." + s, (el, wr - sh, 0.05, "lower_arm." + s)]
    if shoulder_blend:
        return chain(["chest", (sh + Vector((0, 0, -0.02)), sh - Vector((0, 0, sh.z)), 0.04, "upper_arm." + s)] + parts[1:])
    return chain(parts)


def leg_w(s):
    return chain(["hips", ((0, 0, 0.86), (0, 0, -1), 0.05, "upper_leg." + s),
                  ((0, 0, 0.50), (0, 0, -1), 0.07, "lower_leg." + s)])


TORSO_W = chain(["hips", ((0, 0, 1.06), (0, 0, 1), 0.06, "spine"), ((0, 0, 1.24), (0, 0, 1), 0.06, "chest")])


def skirt_w(z_top, z_bot, follow=0.85):
    def fn(p):
        t = smoothstep(z_top, z_bot, p.z) * follow
        side = smoothstep(-0.1, 0.1, p.x)
        w = {"hips": 1 - t}
        if t * side > 0.001:
            w["upper_leg.L"] = t * side
        if t * (1 - side) > 0.001:
            w["upper_leg.R"] = t * (1 - side)
        return w
    return fn


# ---------------------------------------------------------------- body parts
def body(m, c):
    """c: colour names for skin, shirt, sleeve, pants, boots, eye parts."""
    # legs
    for s, sx in (("L", 1), ("R", -1)):
        x = 0.11 * sx
        zs = [0.95, 0.86, 0.76, 0.66, 0.57, 0.50, 0.43, 0.34, 0.24, 0.16, 0.08]
        rs = [0.098, 0.096, 0.092, 0.087, 0.082, 0.078, 0.075, 0.071, 0.067, 0.066, 0.064]
        lo = [(x, 0, z) for z in zs if z >= 0.30]
        tube(m, [(x, 0, z) for z in zs[:8]], rs[:8], c["pants"], leg_w(s), seg=8)
        tube(m, [(x, 0, z) for z in zs[6:]], [r + 0.012 for r in rs[6:]], c["boots"], leg_w(s), seg=8)
        box(m, (x, -0.05, 0.045), (0.15, 0.27, 0.09), c["boots"], "foot." + s, taper=0.9)
    # pelvis + torso
    box(m, (0, 0, 0.93), (0.33, 0.22, 0.2), c["pants"], "hips", taper=1.05)
    zs = [0.88, 0.98, 1.08, 1.18, 1.28, 1.36, 1.43, 1.48]
    rs = [0.165, 0.17, 0.168, 0.175, 0.19, 0.195, 0.17, 0.1]
    tube(m, [(0, 0, z) for z in zs], rs, c["shirt"], TORSO_W, seg=10, sy=0.72)
    # neck and head
    tube(m, [(0, 0, 1.44), (0, 0, 1.53)], [0.065, 0.065], c["skin"],
         chain(["chest", ((0, 0, 1.47), (0, 0, 1), 0.03, "head")]), seg=8)
    sphere(m, (0, 0, 1.67), 0.2, c["skin"], "head", seg=12, rings=8, scale=(1, 0.95, 1.0))
    # eyes: white sclera, dark pupils
    for sx in (1, -1):
        sphere(m, (0.072 * sx, -0.168, 1.69), 0.046, "eye", "head", seg=8, rings=5, scale=(1, 0.6, 1.15))
        sphere(m, (0.074 * sx, -0.192, 1.685), 0.026, "pupil", "head", seg=6, rings=4, scale=(1, 0.5, 1.2))
    # nose
    box(m, (0, -0.2, 1.635), (0.04, 0.04, 0.05), c["skin"], "head")
    # arms
    for s, sx in (("L", 1), ("R", -1)):
        sh = Vector(J["upper_arm." + s][0])
        el = Vector(J["lower_arm." + s][0])
        wr = Vector(J["hand." + s][0])
        pts = [sh + Vector((0, 0, 0.03)), sh.lerp(el, 0.35), sh.lerp(el, 0.7), el, el.lerp(wr, 0.35),
               el.lerp(wr, 0.7), wr]
        rs = [0.068, 0.066, 0.062, 0.058, 0.054, 0.05, 0.047]
        sl = c.get("sleeve_len", 7)
        tube(m, pts[:sl], rs[:sl], c["sleeve"], arm_w(s), seg=8)
        if sl < 7:
            tube(m, pts[sl - 1:], [r - 0.004 for r in rs[sl - 1:]], c.get("forearm", c["skin"]), arm_w(s), seg=8)
        sphere(m, sh + Vector((0.005 * sx, 0, 0.0)), 0.082, c["sleeve"], "upper_arm." + s, seg=8, rings=5)
        sphere(m, HAND[s], 0.062, c.get("hands", c["skin"]), "hand." + s, seg=8, rings=5, scale=(0.9, 1.1, 1.1))


# ---------------------------------------------------------------- props held in hands
def at_hand(s, loc=(0, 0, 0)):
    return Matrix.Translation(HAND[s] + Vector(loc))


def sword(m, s, blade="steel", grip="leather", guard="gold", length=0.62):
    xf = at_hand(s)
    # grip through the fist, blade forward (-Y) in the rest pose
    tube(m, [(0, 0.09, 0), (0, -0.07, 0)], [0.022, 0.022], grip, "hand." + s, seg=6, xf=xf)
    sphere(m, (0, 0.1, 0), 0.032, guard, "hand." + s, seg=6, rings=4, xf=xf)
    box(m, (0, -0.085, 0), (0.2, 0.035, 0.045), guard, "hand." + s, xf=xf)
    vs = [(-0.035, -0.1, -0.012), (0.035, -0.1, -0.012), (0.035, -0.1, 0.012), (-0.035, -0.1, 0.012),
          (-0.03, -0.1 - length, -0.01), (0.03, -0.1 - length, -0.01), (0.03, -0.1 - length, 0.01),
          (-0.03, -0.1 - length, 0.01), (0, -0.16 - length, 0)]
    fs = [[0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7], [0, 3, 2, 1], [4, 5, 8], [5, 6, 8], [6, 7, 8], [7, 4, 8]]
    m.add(vs, _fix(vs, fs), blade, "hand." + s, False, xf)


def _fix(vs, fs):
    c = sum((Vector(p) for p in vs), Vector()) / len(vs)
    out = []
    for fc in fs:
        a, b, d = Vector(vs[fc[0]]), Vector(vs[fc[1]]), Vector(vs[fc[2]])
        fcen = sum((Vector(vs[i]) for i in fc), Vector()) / len(fc)
        n = (b - a).cross(d - a)
        out.append(fc if n.dot(fcen - c) >= 0 else list(reversed(fc)))
    return out


def dagger(m, s):
    sword(m, s, blade="steel", grip="leather_dark", guard="steel_dark", length=0.26)


def staff(m, s, pose, wood="wood", top=None, top_col="orb", length_fwd=0.95, length_back=0.55):
    # built along -Y; upright in the hand in the hold pose
    xf = held(pose, "hand." + s, HAND[s], Matrix.Rotation(-math.pi / 2, 4, "X"))
    tube(m, [(0, length_back, 0), (0, 0, 0), (0, -length_fwd, 0)], [0.028, 0.03, 0.032], wood, "hand." + s, seg=6, xf=xf)
    if top == "orb":
        # claw holding a glowing orb
        for k in range(4):
            a = k * math.pi / 2 + math.pi / 4
            tube(m, [(0, -length_fwd, 0), (math.cos(a) * 0.06, -length_fwd - 0.06, math.sin(a) * 0.06),
                     (math.cos(a) * 0.04, -length_fwd - 0.16, math.sin(a) * 0.04)], [0.018, 0.016, 0.01], wood,
                 "hand." + s, seg=4, xf=xf)
        sphere(m, (0, -length_fwd - 0.11, 0), 0.075, top_col, "hand." + s, seg=8, rings=6, xf=xf)
    elif top == "mace":
        sphere(m, (0, -length_fwd - 0.05, 0), 0.075, top_col, "hand." + s, seg=8, rings=5, xf=xf, smooth=False)
        for k in range(6):
            a = k * math.pi / 3
            box(m, (math.cos(a) * 0.075, -length_fwd - 0.05, math.sin(a) * 0.075), (0.05, 0.11, 0.05), top_col,
                "hand." + s, xf=xf)
        cone(m, (0, 0, 0), 0.03, 0.0, 0.09, top_col, "hand." + s, seg=6,
             xf=xf @ Matrix.Translation((0, -length_fwd - 0.12, 0)) @ Matrix.Rotation(math.pi / 2, 4, "X"))


def pose_xf(pose, bone):
    """Armature-space matrix taking rest positions of `bone` to where `pose` puts them."""
    h, t, parent = J[bone]
    q = Euler([math.radians(a) for a in pose.get(bone, (0, 0, 0))], "XYZ").to_matrix().to_4x4()
    local = Matrix.Translation(h) @ q @ Matrix.Translation(-Vector(h))
    if parent is None:
        return Matrix.Translation(pose.get("loc", (0, 0, 0))) @ local
    return pose_xf(pose, parent) @ local


def held(pose, bone, point, rot):
    """Matrix placing an item built around the origin at `point` (rest space) with orientation `rot`
    as it should look in `pose`, mapped back to the rest pose."""
    D = pose_xf(pose, bone)
    return D.inverted() @ Matrix.Translation(D @ Vector(point)) @ rot


def shield(m, s, pose, face="shield", rim="gold", boss="steel"):
    # strapped to the forearm; faces forward in the guard pose
    el = Vector(J["lower_arm." + s][0])
    wr = Vector(J["hand." + s][0])
    D = pose_xf(pose, "lower_arm." + s)
    c = D @ el.lerp(wr, 0.55) + Vector((0, -0.09, 0))
    xf = D.inverted() @ Matrix.Translation(c) @ Matrix.Rotation(math.pi / 2, 4, "X")
    w = "lower_arm." + s
    tube(m, [(0, 0, 0), (0, 0, 0.035)], [0.25, 0.24], face, w, seg=12, xf=xf, smooth=False)
    tube(m, [(0, 0, -0.005), (0, 0, 0.04)], [0.265, 0.265], rim, w, seg=12, xf=xf, caps=False, smooth=False)
    sphere(m, (0, 0, 0.045), 0.07, boss, w, seg=8, rings=4, xf=xf, scale=(1, 1, 0.6))
    box(m, (0, 0, 0.038), (0.06, 0.42, 0.012), rim, w, xf=xf)


def bow(m, s, pose, wood="wood_dark", string="string"):
    # upright with the string toward the archer when the bow arm aims forward
    xf = held(pose, "hand." + s, HAND[s], Matrix.Identity(4))
    pts, rs = [], []
    n = 9
    for i in range(n):
        ph = math.radians(-72 + 144 * i / (n - 1))
        pts.append((0, -0.03 + 0.16 * (1 - math.cos(ph)), 0.5 * math.sin(ph)))
        rs.append(0.03 if i == n // 2 else 0.022 - 0.008 * abs(i - n // 2) / (n // 2))
    tube(m, pts, rs, wood, "hand." + s, seg=5, caps=True, xf=xf)
    tube(m, [pts[0], pts[-1]], [0.006, 0.006], string, "hand." + s, seg=3, caps=False, smooth=False, xf=xf)


def quiver(m):
    xf = Matrix.Translation((0.06, 0.17, 1.22)) @ Matrix.Rotation(math.radians(-25), 4, "Y") @ Matrix.Rotation(math.radians(12), 4, "X")
    tube(m, [(0, 0, -0.22), (0, 0, 0.16)], [0.065, 0.075], "leather", "chest", seg=8, xf=xf)
    for k, (dx, dy) in enumerate(((0.02, 0.0), (-0.025, 0.02), (0.0, -0.028), (0.03, 0.03))):
        tube(m, [(dx, dy, 0.1), (dx, dy, 0.3)], [0.008, 0.008], "wood", "chest", seg=3, xf=xf, caps=False)
        box(m, (dx, dy, 0.29), (0.012, 0.05, 0.07), "feather", "chest", xf=xf)
    # strap across the chest
    tube(m, [(0.2, -0.12, 1.4), (0.0, -0.175, 1.22), (-0.17, -0.125, 1.02)], [0.02, 0.02, 0.02], "leather_dark",
         TORSO_W, seg=4, sy=0.5)


def belt(m, col="leather_dark", buckle="gold", z=0.99):
    tube(m, [(0, 0, z - 0.035), (0, 0, z + 0.035)], [0.182, 0.182], col, TORSO_W, seg=10, sy=0.74, caps=False)
    box(m, (0, -0.135, z), (0.07, 0.03, 0.06), buckle, "hips")


def hood(m, col, mantle=True):
    def cut(p):
        # open the face
        return p.y < -0.08 and p.z > -0.16 and abs(p.x) < 0.2
    sphere(m, (0, 0.01, 1.68), 0.235, col, chain(["chest", ((0, 0, 1.48), (0, 0, 1), 0.04, "head")]),
           seg=12, rings=8, cut=cut, smooth=False)
    cone(m, (0, 0.16, 1.78), 0.1, 0.0, 0.14, col, "head", seg=6,
         xf=Matrix.Translation((0, 0.16, 1.78)) @ Matrix.Rotation(math.radians(60), 4, "X") @ Matrix.Translation((0, -0.16, -1.78)))
    if mantle:
        tube(m, [(0, 0, 1.35), (0, 0, 1.47)], [(0.27, 0.8), (0.15, 0.9)], col, "chest", seg=10, smooth=False)


def skirt(m, col, z_top, z_bot, r_top, r_bot, follow=0.85, seg=10, sy=0.8):
    zs = [z_top + (z_bot - z_top) * t for t in (0, 0.33, 0.66, 1.0)]
    rs = [r_top + (r_bot - r_top) * t for t in (0, 0.33, 0.66, 1.0)]
    tube(m, [(0, 0, z) for z in zs], rs, col, skirt_w(z_top, z_bot, follow), seg=seg, sy=sy, smooth=False)


# ---------------------------------------------------------------- the six figures
PAL = {
    "skin": (0.7, 0.52, 0.4), "skin_w": (0.6, 0.48, 0.43), "skin_dark": (0.45, 0.31, 0.22),
    "eye": (0.78, 0.78, 0.76), "pupil": (0.012, 0.01, 0.01),
    "steel": (0.56, 0.59, 0.64), "steel_dark": (0.4, 0.42, 0.46), "gold": (0.66, 0.5, 0.16),
    "leather": (0.5, 0.34, 0.2), "leather_dark": (0.33, 0.23, 0.15), "wood": (0.55, 0.38, 0.22),
    "wood_dark": (0.4, 0.27, 0.15), "string": (0.7, 0.68, 0.6), "feather": (0.7, 0.24, 0.18),
    "blue": (0.22, 0.35, 0.66), "blue_dark": (0.1, 0.15, 0.35), "shield": (0.24, 0.38, 0.7),
    "boots": (0.38, 0.26, 0.16), "pants_brown": (0.44, 0.34, 0.24),
    "r_green": (0.38, 0.41, 0.5), "r_cloth": (0.46, 0.37, 0.3), "r_red": (0.55, 0.15, 0.13),
    "m_orange": (0.72, 0.4, 0.1), "m_sash": (0.58, 0.16, 0.13), "m_wrap": (0.66, 0.62, 0.52),
    "c_robe": (0.66, 0.62, 0.5), "c_trim": (0.64, 0.47, 0.14), "c_tabard": (0.62, 0.18, 0.16),
    "g_green": (0.32, 0.55, 0.26), "g_hood": (0.4, 0.48, 0.22), "g_pants": (0.44, 0.35, 0.24),
    "w_robe": (0.42, 0.3, 0.68), "w_dark": (0.28, 0.19, 0.48), "w_beard": (0.62, 0.62, 0.64),
    "orb": (0.3, 0.75, 0.85), "hair": (0.38, 0.24, 0.14),
}


def make_warrior(m):
    # the hero, guards and footmen tint this figure warm or cold: a less red skin survives both
    body(m, {"skin": "skin_w", "shirt": "steel", "sleeve": "steel_dark", "pants": "pants_brown", "boots": "boots",
             "hands": "leather", "sleeve_len": 5, "forearm": "leather"})
    # tabard and skirt of plates
    box(m, (0, -0.14, 1.18), (0.24, 0.04, 0.48), "blue", TORSO_W)
    # dark mail collar: keeps the bright breastplate from reading as a beard under the face
    tube(m, [(0, 0, 1.38), (0, 0, 1.5)], [(0.17, 0.8), (0.1, 0.9)], "steel_dark", "chest", seg=10, smooth=False)
    box(m, (0, -0.165, 1.3), (0.08, 0.03, 0.08), "gold", "chest")
    skirt(m, "blue", 0.98, 0.68, 0.19, 0.23, follow=0.7)
    belt(m)
    # pauldrons
    for s, sx in (("L", 1), ("R", -1)):
        sphere(m, (0.255 * sx, 0, 1.42), 0.11, "steel", "upper_arm." + s, seg=8, rings=5, scale=(1, 1, 0.75), smooth=False)
    # helmet with a crest and a visor opening
    def cut(p):
        # open face below the brow, so the chin does not read as a beard
        return p.y < -0.08 and p.z < 0.06
    sphere(m, (0, 0, 1.69), 0.218, "steel", "head", seg=12, rings=8, cut=cut, smooth=False, scale=(1, 1, 0.95))
    box(m, (0, 0.0, 1.92), (0.05, 0.36, 0.09), "feather", "head", taper=0.7)
    # cheek guards
    for sx in (1, -1):
        box(m, (0.17 * sx, -0.1, 1.6), (0.05, 0.12, 0.16), "steel", "head")
    sword(m, "R")
    shield(m, "L", HOLD["Warrior"])


def make_rogue(m):
    body(m, {"skin": "skin", "shirt": "r_cloth", "sleeve": "r_green", "pants": "r_cloth", "boots": "leather_dark",
             "hands": "leather_dark", "sleeve_len": 7})
    hood(m, "r_green")
    # mask over the mouth
    box(m, (0, -0.17, 1.585), (0.26, 0.08, 0.11), "r_red", "head", taper=0.9)
    skirt(m, "r_green", 0.98, 0.72, 0.18, 0.21, follow=0.75)
    belt(m, "leather_dark", "steel")
    # bracers and pouches
    for s, sx in (("L", 1), ("R", -1)):
        el = Vector(J["lower_arm." + s][0])
        wr = Vector(J["hand." + s][0])
        tube(m, [el.lerp(wr, 0.35), el.lerp(wr, 0.9)], [0.06, 0.056], "leather", arm_w(s), seg=8)
    box(m, (0.15, -0.12, 0.95), (0.08, 0.06, 0.09), "leather", "hips")
    dagger(m, "R")
    dagger(m, "L")


def make_monk(m):
    body(m, {"skin": "skin", "shirt": "m_orange", "sleeve": "skin", "pants": "m_orange", "boots": "m_wrap",
             "hands": "m_wrap", "sleeve_len": 3, "forearm": "skin"})
    # bare shoulders: a vest crossing the chest
    box(m, (0, -0.14, 1.3), (0.12, 0.03, 0.26), "skin", TORSO_W)
    # sash with hanging ends
    tube(m, [(0, 0, 0.96), (0, 0, 1.05)], [0.19, 0.19], "m_sash", TORSO_W, seg=10, sy=0.74, caps=False)
    box(m, (0.1, -0.14, 0.86), (0.07, 0.02, 0.2), "m_sash", skirt_w(0.95, 0.7, 0.5))
    # wide trousers
    for s, sx in (("L", 1), ("R", -1)):
        tube(m, [(0.11 * sx, 0, z) for z in (0.9, 0.7, 0.45, 0.28)], [0.11, 0.12, 0.11, 0.085], "m_orange",
             leg_w(s), seg=8, smooth=False)
        el = Vector(J["lower_arm." + s][0])
        wr = Vector(J["hand." + s][0])
        tube(m, [el.lerp(wr, 0.3), el.lerp(wr, 0.65), wr], [0.058, 0.056, 0.054], "m_wrap", arm_w(s), seg=8)
    # bald head with a headband and its knotted tails
    tube(m, [(0, 0, 1.72), (0, 0, 1.77)], [0.205, 0.2], "m_sash", "head", seg=12, caps=False, smooth=False)
    box(m, (0.0, 0.2, 1.72), (0.06, 0.06, 0.06), "m_sash", "head")
    box(m, (0.03, 0.23, 1.65), (0.05, 0.03, 0.14), "m_sash", "head", taper=0.6)


def make_cleric(m):
    body(m, {"skin": "skin", "shirt": "c_robe", "sleeve": "c_robe", "pants": "c_robe", "boots": "leather",
             "hands": "skin", "sleeve_len": 6})
    skirt(m, "c_robe", 1.0, 0.16, 0.19, 0.3, follow=0.8, seg=12)
    tube(m, [(0, 0, 0.12), (0, 0, 0.2)], [(0.305, 0.8), (0.29, 0.8)], "c_trim", skirt_w(1.0, 0.16, 0.8), seg=12, caps=False)
    # tabard with a sun sign
    box(m, (0, -0.145, 1.1), (0.2, 0.03, 0.55), "c_tabard", TORSO_W)
    # the tabard's lower half follows the flare of the robe
    vs = [(-0.1, -0.168, 0.95), (0.1, -0.168, 0.95), (0.12, -0.232, 0.4), (-0.12, -0.232, 0.4),
          (-0.1, -0.148, 0.95), (0.1, -0.148, 0.95), (0.12, -0.212, 0.4), (-0.12, -0.212, 0.4)]
    fs = [[0, 1, 2, 3], [4, 7, 6, 5], [0, 4, 5, 1], [1, 5, 6, 2], [2, 6, 7, 3], [3, 7, 4, 0]]
    m.add(vs, _fix(vs, fs), "c_tabard", skirt_w(1.0, 0.16, 0.8))
    sphere(m, (0, -0.165, 1.25), 0.05, "c_trim", "chest", seg=8, rings=4, scale=(1, 0.4, 1))
    belt(m, "c_trim", "c_trim")
    # cowl/mantle and a cap
    tube(m, [(0, 0, 1.34), (0, 0, 1.48)], [(0.27, 0.82), (0.14, 0.9)], "c_trim", "chest", seg=10, smooth=False)
    sphere(m, (0, 0.02, 1.74), 0.19, "c_robe", "head", seg=12, rings=6,
           cut=lambda p: p.z < 0.02, scale=(1.07, 1.07, 0.9), smooth=False)
    box(m, (0, -0.19, 1.8), (0.05, 0.03, 0.1), "c_trim", "head")
    staff(m, "R", HOLD["Cleric"], wood="wood", top="mace", top_col="c_trim", length_fwd=0.7, length_back=0.35)


def make_ranger(m):
    body(m, {"skin": "skin", "shirt": "g_green", "sleeve": "g_green", "pants": "g_pants", "boots": "leather",
             "hands": "leather", "sleeve_len": 5, "forearm": "leather"})
    hood(m, "g_hood")
    skirt(m, "g_green", 0.98, 0.66, 0.19, 0.24, follow=0.75)
    belt(m, "leather_dark", "gold")
    quiver(m)
    bow(m, "L", mix(BOW_BASE, AIM))
    # a short knife at the hip
    box(m, (-0.17, -0.02, 0.9), (0.03, 0.05, 0.18), "leather_dark", "hips")


def make_wizard(m):
    body(m, {"skin": "skin", "shirt": "w_robe", "sleeve": "w_robe", "pants": "w_robe", "boots": "w_dark",
             "hands": "skin", "sleeve_len": 6})
    skirt(m, "w_robe", 1.0, 0.12, 0.19, 0.31, follow=0.8, seg=12)
    tube(m, [(0, 0, 0.1), (0, 0, 0.18)], [(0.315, 0.8), (0.3, 0.8)], "gold", skirt_w(1.0, 0.12, 0.8), seg=12, caps=False)
    belt(m, "gold", "orb")
    # wide sleeve cuffs
    for s in ("L", "R"):
        el = Vector(J["lower_arm." + s][0])
        wr = Vector(J["hand." + s][0])
        tube(m, [el.lerp(wr, 0.45), el.lerp(wr, 0.88)], [0.065, 0.09], "w_dark", arm_w(s), seg=8, smooth=False)
    # beard
    cone(m, (0, -0.12, 1.6), 0.13, 0.0, 0.3, "w_beard", chain(["head", ((0, 0, 1.45), (0, 0, -1), 0.05, "chest")]), seg=8,
         xf=Matrix.Translation((0, -0.12, 1.6)) @ Matrix.Rotation(math.pi, 4, "X") @ Matrix.Rotation(math.radians(-15), 4, "X")
         @ Matrix.Translation((0, 0.12, -1.6)), sy=0.6)
    box(m, (0, -0.19, 1.625), (0.16, 0.05, 0.04), "w_beard", "head")
    # pointed hat, tip bent back
    hw = "head"
    tube(m, [(0, 0, 1.77), (0, 0, 1.8)], [0.34, 0.34], "w_dark", hw, seg=14, smooth=False)
    tube(m, [(0, 0, 1.8), (0, 0.02, 1.95), (0, 0.06, 2.08), (0, 0.14, 2.2)], [0.2, 0.15, 0.09, 0.01], "w_robe", hw,
         seg=10, smooth=False)
    tube(m, [(0, 0, 1.8), (0, 0.005, 1.85)], [0.205, 0.19], "gold", hw, seg=10, caps=False, smooth=False)
    staff(m, "R", HOLD["Wizard"], wood="wood", top="orb", top_col="orb", length_fwd=0.95, length_back=0.5)


FIGURES = {
    "Warrior": make_warrior, "Rogue": make_rogue, "Monk": make_monk,
    "Cleric": make_cleric, "Ranger": make_ranger, "Wizard": make_wizard,
}


# ---------------------------------------------------------------- poses and clips
def P(**kw):
    """Pose: bone -> (rx, ry, rz) degrees about the figure's axes; 'loc' -> hips offset."""
    return {k.replace("__", "."): v for k, v in kw.items()}


def mix(*poses):
    out = {}
    for p in poses:
        for k, v in p.items():
            if k in out:
                out[k] = tuple(a + b for a, b in zip(out[k], v))
            else:
                out[k] = tuple(v)
    return out


def mirror(p):
    out = {}
    for k, v in p.items():
        if k == "loc":
            out[k] = (-v[0], v[1], v[2])
            continue
        nk = k.replace(".L", ".X").replace(".R", ".L").replace(".X", ".R")
        out[nk] = (v[0], -v[1], -v[2])
    return out


STANCE = P(upper_leg__L=(-8, 0, 4), upper_leg__R=(-8, 0, -4), lower_leg__L=(14, 0, 0), lower_leg__R=(14, 0, 0),
           foot__L=(-6, 0, 0), foot__R=(-6, 0, 0), loc=(0, 0, -0.015))
WIDE = P(upper_leg__L=(-25, 0, 12), upper_leg__R=(10, 0, -12), lower_leg__L=(30, 0, 0), lower_leg__R=(24, 0, 0),
         foot__L=(-5, 0, -6), foot__R=(-15, 0, 6), hips=(0, 0, 20), chest=(0, 0, -12), loc=(0, 0, -0.03))
ARMS_DOWN = P(upper_arm__L=(0, 0, 8), upper_arm__R=(0, 0, -8), lower_arm__L=(-15, 0, 0), lower_arm__R=(-15, 0, 0))

HOLD = {
    # weapon arm: forearm raised so the blade points up and forward
    "Warrior": P(upper_arm__R=(-20, 0, -10), lower_arm__R=(-70, 0, 0), hand__R=(-10, 0, 0),
                 upper_arm__L=(-25, 0, 12), lower_arm__L=(-45, 0, 0)),
    "Rogue": P(upper_arm__R=(-30, 0, -12), lower_arm__R=(-55, 0, 0), hand__R=(20, 0, 0),
               upper_arm__L=(-30, 0, 12), lower_arm__L=(-55, 0, 0), hand__L=(20, 0, 0), spine=(12, 0, 0)),
    "Monk": P(upper_arm__R=(-40, 0, -10), lower_arm__R=(-100, 0, 20), upper_arm__L=(-50, 0, 12), lower_arm__L=(-95, 0, -20),
              chest=(0, 0, 15), hips=(0, 0, -10)),
    "Cleric": P(upper_arm__R=(-15, 0, -8), lower_arm__R=(-75, 0, 0), upper_arm__L=(0, 0, 8), lower_arm__L=(-25, 0, 0)),
    "Ranger": P(upper_arm__L=(-10, 0, 10), lower_arm__L=(-45, 0, 0), upper_arm__R=(0, 0, -8), lower_arm__R=(-20, 0, 0)),
    "Wizard": P(upper_arm__R=(-12, 0, -12), lower_arm__R=(-78, 0, 0), upper_arm__L=(-5, 0, 10), lower_arm__L=(-30, 0, 0)),
}


# bow aimed at the target: shoulders turned side-on, bow arm and head brought back to the front
AIM = P(upper_arm__L=(-88, 0, 52), lower_arm__L=(-4, 0, 0), hand__L=(0, 0, 0), chest=(0, 0, -30),
        spine=(0, 0, -10), head=(0, 0, 45))
BOW_BASE = P(upper_leg__L=(-25, 0, 12), upper_leg__R=(10, 0, -12), lower_leg__L=(30, 0, 0), lower_leg__R=(24, 0, 0),
             foot__L=(-5, 0, -6), foot__R=(-15, 0, 6), hips=(0, 0, -10), chest=(0, 0, -5), loc=(0, 0, -0.03))


def run_clip(hold, arms_swing=1.0, legs=1.0, knees=1.0):
    # robed figures take shorter steps with little knee lift, so the feet stay under the hem
    a = P(upper_leg__L=(-38 * legs, 0, 0), upper_leg__R=(30 * legs, 0, 0), lower_leg__L=(18 * knees, 0, 0),
          lower_leg__R=(55 * knees, 0, 0), foot__L=(10, 0, 0), foot__R=(10, 0, 0),
          upper_arm__L=(32 * arms_swing, 0, 0), upper_arm__R=(-32 * arms_swing, 0, 0),
          spine=(10, 0, 0), chest=(0, 0, 6), hips=(0, 0, -6), loc=(0, 0, -0.09))
    b = P(upper_leg__L=(-5, 0, 0), upper_leg__R=(-12 * legs, 0, 0), lower_leg__L=(10, 0, 0), lower_leg__R=(85 * knees, 0, 0),
          foot__R=(15, 0, 0), spine=(10, 0, 0), loc=(0, 0, 0.012))
    if knees < 1.0:
        # a shuffle hardly dips: keep the hem off the ground
        a["loc"] = (0, 0, -0.02)
        b["loc"] = (0, 0, 0.05)
    base = mix(hold, P(lower_arm__L=(-25, 0, 0), lower_arm__R=(-25, 0, 0)))
    if arms_swing < 0.5:
        base = hold
    k0 = mix(base, a)
    k1 = mix(base, b)
    k2 = mix(base, mirror_limbs(a))
    k3 = mix(base, mirror_limbs(b))
    return [(0, k0), (5, k1), (10, k2), (15, k3), (20, k0)], True


def mirror_limbs(p):
    # swap left and right limb swings, flip the twist of the torso
    out = {}
    for k, v in p.items():
        if k == "loc":
            out[k] = v
        elif k.endswith(".L") or k.endswith(".R"):
            nk = k[:-1] + ("R" if k.endswith(".L") else "L")
            out[nk] = (v[0], -v[1], -v[2])
        else:
            out[k] = (v[0], -v[1], -v[2])
    return out


def idle_clip(hold, stance=STANCE, sway=1.0):
    a = mix(hold, stance)
    b = mix(hold, stance, P(chest=(-3 * sway, 0, 2 * sway), head=(3, 0, -3), upper_arm__L=(0, 0, 3),
                            upper_arm__R=(0, 0, -3), loc=(0, 0, -0.012 * sway), lower_arm__R=(-4, 0, 0)))
    return [(0, a), (20, b), (40, a)], True


def hit_clip(hold, stance=STANCE):
    a = mix(hold, stance)
    b = mix(hold, stance, P(spine=(-14, 0, 0), chest=(-10, 0, 6), head=(-18, 0, 0), upper_arm__L=(15, 0, 15),
                            upper_arm__R=(15, 0, -15), loc=(0, 0.06, -0.02)))
    return [(0, a), (3, b), (7, mix(b, P(spine=(5, 0, 0)))), (14, a)], False


def death_clip(hold, stance=STANCE):
    a = mix(hold, stance)
    b = mix(hold, stance, P(spine=(-18, 0, 0), head=(-20, 0, 0), upper_arm__L=(-40, 0, 30), upper_arm__R=(-40, 0, -30),
                            lower_leg__L=(30, 0, 0), lower_leg__R=(20, 0, 0), upper_leg__L=(-20, 0, 0), loc=(0, 0.08, -0.08)))
    # lying on the back: the head rolls to the side and tips forward, so it rests on the ground, not in it
    c = P(hips=(-80, 0, 0), spine=(0, 0, 0), head=(18, 0, 25), upper_arm__L=(-20, 0, 60), upper_arm__R=(-30, 0, -55),
          lower_arm__L=(-20, 0, 0), lower_arm__R=(-35, 0, 0), upper_leg__L=(-10, 0, 8), upper_leg__R=(-25, 0, -6),
          lower_leg__R=(30, 0, 0), loc=(0, 0.25, -0.72))
    d = mix(c, P(hips=(-10, 0, 0), upper_leg__L=(10, 0, 0), upper_leg__R=(15, 0, 0), lower_leg__R=(-15, 0, 0),
                 loc=(0, 0.02, -0.05)))
    return [(0, a), (6, b), (15, c), (19, d), (36, d)], False


def over(base, **kw):
    """base with the named bones set outright (arms are easier to reason about as totals)."""
    out = dict(base)
    out.update(P(**kw))
    return out


def attack_clips(name, hold):
    """Class clips: name -> (keys, loop). A blade or staff turns with the sum of the arm's X angles."""
    st = STANCE
    a = mix(hold, st)
    clips = {}
    if name == "Warrior":
        wind = over(mix(a, P(chest=(-5, 0, 25), spine=(-5, 0, 10))), upper_arm__R=(-160, 0, -15),
                    lower_arm__R=(-30, 0, 0), hand__R=(40, 0, 0), upper_arm__L=(-40, 0, 10))
        hit = over(mix(a, WIDE, P(chest=(15, 0, -20), spine=(15, 0, -10))), upper_arm__R=(-75, 0, 15),
                   lower_arm__R=(-5, 0, 0), hand__R=(85, 0, 0))
        follow = over(hit, upper_arm__R=(-45, 0, 20), lower_arm__R=(-5, 0, 0), hand__R=(85, 0, 0))
        clips["Sword_Attack"] = ([(0, a), (8, wind), (12, hit), (17, follow), (26, a)], False)
        wind2 = over(mix(a, P(chest=(0, 0, 35), spine=(0, 0, 15))), upper_arm__R=(-85, 0, -100),
                     lower_arm__R=(-10, 0, 0), hand__R=(85, 0, 0))
        hit2 = over(mix(a, WIDE, P(chest=(8, 0, -35), spine=(8, 0, -15))), upper_arm__R=(-85, 0, 50),
                    lower_arm__R=(-10, 0, 0), hand__R=(85, 0, 0))
        clips["Sword_Attack2"] = ([(0, a), (8, wind2), (12, hit2), (17, hit2), (26, a)], False)
        clips["Idle_Weapon"] = idle_clip(hold)
    elif name == "Rogue":
        crouch = P(upper_leg__L=(-30, 0, 10), upper_leg__R=(-10, 0, -10), lower_leg__L=(45, 0, 0), lower_leg__R=(40, 0, 0),
                   foot__L=(-12, 0, 0), foot__R=(-25, 0, 0), loc=(0, 0, -0.06))
        a = mix(hold, crouch)
        clips["Attacking_Idle"] = idle_clip(hold, crouch, sway=1.6)
        wind = over(mix(a, P(chest=(0, 0, 25))), upper_arm__R=(30, 0, -25), lower_arm__R=(-70, 0, 0), hand__R=(30, 0, 0))
        hit = over(mix(a, P(chest=(15, 0, -25), spine=(10, 0, 0), upper_leg__L=(-15, 0, 0), loc=(0, -0.06, -0.02))),
                   upper_arm__R=(-85, 0, 5), lower_arm__R=(0, 0, 0), hand__R=(80, 0, 0))
        clips["Dagger_Attack"] = ([(0, a), (7, wind), (10, hit), (15, hit), (22, a)], False)
        wind2 = over(mix(a, P(spine=(-10, 0, 0))), upper_arm__R=(-150, 0, -30), upper_arm__L=(-150, 0, 30),
                     lower_arm__R=(-20, 0, 0), lower_arm__L=(-20, 0, 0), hand__R=(30, 0, 0), hand__L=(30, 0, 0))
        hit2 = over(mix(a, P(spine=(20, 0, 0), loc=(0, -0.05, -0.03))), upper_arm__R=(-60, 0, 25),
                    upper_arm__L=(-60, 0, -25), lower_arm__R=(0, 0, 0), lower_arm__L=(0, 0, 0),
                    hand__R=(70, 0, 0), hand__L=(70, 0, 0))
        clips["Dagger_Attack2"] = ([(0, a), (7, wind2), (11, hit2), (16, hit2), (23, a)], False)
    elif name == "Monk":
        clips["Idle_Attacking"] = idle_clip(hold, WIDE, sway=1.5)
        a = mix(hold, WIDE)
        wind = over(mix(a, P(chest=(0, 0, 25))), upper_arm__R=(15, 0, -15), lower_arm__R=(-120, 0, 0))
        hit = over(mix(a, P(chest=(5, 0, -40), spine=(5, 0, -10), loc=(0, -0.05, 0))), upper_arm__R=(-88, 0, 20),
                   lower_arm__R=(-5, 0, 0))
        clips["Attack"] = ([(0, a), (6, wind), (9, hit), (14, hit), (21, a)], False)
        wind2 = over(mix(a, P(spine=(-10, 0, 0), loc=(0, 0, 0.02))), upper_leg__R=(-75, 0, 0), lower_leg__R=(105, 0, 0))
        hit2 = over(mix(a, P(spine=(-25, 0, 0), chest=(0, 0, -15), upper_arm__L=(30, 0, 20), upper_arm__R=(30, 0, -20),
                             loc=(0, 0.04, 0.03))),
                    upper_leg__R=(-95, 0, 8), lower_leg__R=(5, 0, 0), foot__R=(-20, 0, 0))
        clips["Attack2"] = ([(0, a), (7, wind2), (11, hit2), (16, hit2), (24, a)], False)
    elif name in ("Cleric", "Wizard"):
        clips["Idle_Weapon"] = idle_clip(hold)
        wind = over(mix(a, P(spine=(-12, 0, 0), chest=(-8, 0, 15))), upper_arm__R=(-165, 0, -5),
                    lower_arm__R=(-20, 0, 0), hand__R=(10, 0, 0), upper_arm__L=(-40, 0, 15))
        hit = over(mix(a, WIDE, P(spine=(22, 0, -5), chest=(10, 0, -10))), upper_arm__R=(-80, 0, 5),
                   lower_arm__R=(-5, 0, 0), hand__R=(75, 0, 0))
        clips["Staff_Attack"] = ([(0, a), (9, wind), (13, hit), (18, hit), (27, a)], False)
        if name == "Cleric":
            raise_ = over(mix(a, P(spine=(-10, 0, 0), head=(-12, 0, 0))), upper_arm__R=(-160, 0, -10),
                          lower_arm__R=(-15, 0, 0), hand__R=(85, 0, 0), upper_arm__L=(-80, 0, 30), lower_arm__L=(-20, 0, 0))
            push = over(mix(a, P(spine=(10, 0, 0))), upper_arm__R=(-110, 0, -5), lower_arm__R=(-10, 0, 0),
                        hand__R=(40, 0, 0), upper_arm__L=(-85, 0, -10), lower_arm__L=(-5, 0, 0), hand__L=(-40, 0, 0))
            clips["Spell1"] = ([(0, a), (9, raise_), (14, push), (20, push), (30, a)], False)
        else:
            point = over(mix(a, P(spine=(-5, 0, 0))), upper_arm__R=(-100, 0, 0), lower_arm__R=(-30, 0, 0),
                         hand__R=(20, 0, 0), upper_arm__L=(-60, 0, 20), lower_arm__L=(-30, 0, 0))
            thrust = over(mix(a, P(spine=(16, 0, 0), loc=(0, -0.04, 0))), upper_arm__R=(-95, 0, 5),
                          lower_arm__R=(0, 0, 0), hand__R=(70, 0, 0), upper_arm__L=(-85, 0, -5),
                          lower_arm__L=(-5, 0, 0), hand__L=(-40, 0, 0))
            clips["Spell1"] = ([(0, a), (8, point), (12, thrust), (18, thrust), (28, a)], False)
            up = over(mix(a, P(spine=(-12, 0, 0), head=(-20, 0, 0), loc=(0, 0, 0.03))), upper_arm__R=(-165, 0, -25),
                      lower_arm__R=(-10, 0, 0), hand__R=(85, 0, 0), upper_arm__L=(-165, 0, 25), lower_arm__L=(-10, 0, 0))
            down = over(mix(a, WIDE, P(spine=(22, 0, 0))), upper_arm__R=(-80, 0, -5), lower_arm__R=(-10, 0, 0),
                        hand__R=(60, 0, 0), upper_arm__L=(-75, 0, 25), lower_arm__L=(-10, 0, 0))
            clips["Spell2"] = ([(0, a), (10, up), (15, up), (19, down), (25, down), (34, a)], False)
    elif name == "Ranger":
        clips["Idle_Weapon"] = idle_clip(hold)
        aim = mix(BOW_BASE, AIM)
        # drawing arm: elbow lifted out to the side, forearm folded back to the chin
        ready = over(aim, upper_arm__R=(-60, 60, 60), lower_arm__R=(-40, 0, 0))
        draw = over(aim, upper_arm__R=(-40, 110, 90), lower_arm__R=(-60, 0, 0))
        release = over(aim, upper_arm__R=(-40, 110, 55), lower_arm__R=(-15, 0, 0))
        clips["Bow_Draw"] = ([(0, a), (8, ready), (18, draw), (26, draw)], False)
        # the arrow leaves early: the tower fires as the clip starts
        clips["Bow_Shoot"] = ([(0, ready), (4, draw), (6, draw), (8, release), (14, release), (22, a)], False)
        wind = over(mix(a, P(chest=(0, 0, 25))), upper_arm__R=(20, 0, -10), lower_arm__R=(-100, 0, 0))
        hit = over(mix(a, WIDE, P(chest=(5, 0, -35), spine=(5, 0, -10))), upper_arm__R=(-88, 0, 20),
                   lower_arm__R=(-5, 0, 0))
        clips["Punch"] = ([(0, a), (6, wind), (9, hit), (13, hit), (20, a)], False)
    return clips


CLIPS = {
    "Warrior": ["Run", "Idle_Weapon", "Sword_Attack", "Sword_Attack2", "Death", "RecieveHit"],
    "Rogue": ["Run", "Attacking_Idle", "Dagger_Attack", "Dagger_Attack2", "Death", "RecieveHit"],
    "Monk": ["Run", "Idle_Attacking", "Attack", "Attack2", "Death", "RecieveHit"],
    "Cleric": ["Run", "Idle_Weapon", "Staff_Attack", "Spell1", "Death", "RecieveHit"],
    "Ranger": ["Run", "Idle_Weapon", "Punch", "Bow_Shoot", "Bow_Draw", "Death", "RecieveHit"],
    "Wizard": ["Run", "Idle_Weapon", "Staff_Attack", "Spell1", "Spell2", "Death", "RecieveHit"],
}
# a representative frame per clip for the pose sheet
KEY_FRAME = {"Run": 0, "Death": 36, "RecieveHit": 3}


def all_clips(name):
    hold = HOLD[name]
    clips = attack_clips(name, hold)
    swing = {"Ranger": 0.7, "Wizard": 0.6, "Cleric": 0.7, "Monk": 0.9}.get(name, 1.0)
    run_hold = mix(hold, P(upper_arm__R=(0, 0, 0)))
    if name == "Monk":
        run_hold = P(upper_arm__R=(0, 0, -8), lower_arm__R=(-70, 0, 0), upper_arm__L=(0, 0, 8), lower_arm__L=(-70, 0, 0))
    robed = name in ("Cleric", "Wizard")
    clips["Run"] = run_clip(run_hold, swing, legs=0.75 if robed else 1.0, knees=0.3 if robed else 1.0)
    idle_stance = WIDE if name == "Monk" else STANCE
    clips["RecieveHit"] = hit_clip(hold, idle_stance)
    clips["Death"] = death_clip(hold, idle_stance)
    return {k: clips[k] for k in CLIPS[name]}


# ---------------------------------------------------------------- Blender scene
def material(name, rgb):
    return flat_material(name, rgb, 0.6 if name == "orb" else 0.0)


def build_armature():
    ad = bpy.data.armatures.new("Rig")
    ob = bpy.data.objects.new("Rig", ad)
    bpy.context.scene.collection.objects.link(ob)
    bpy.context.view_layer.objects.active = ob
    bpy.ops.object.mode_set(mode="EDIT")
    for name, (h, t, parent) in J.items():
        eb = ad.edit_bones.new(name)
        eb.head = h
        eb.tail = t
        eb.roll = 0.0
    for name, (h, t, parent) in J.items():
        if parent:
            eb = ad.edit_bones[name]
            eb.parent = ad.edit_bones[parent]
            eb.use_connect = False
    bpy.ops.object.mode_set(mode="OBJECT")
    for pb in ob.pose.bones:
        pb.rotation_mode = "QUATERNION"
    return ob


def build_mesh(name, m, rig):
    me = bpy.data.meshes.new(name)
    me.from_pydata([tuple(p) for p in m.v], [], m.f)
    for i, p in enumerate(me.polygons):
        p.material_index = m.fm[i]
        p.use_smooth = m.fs[i]
    for mn in m.mats:
        me.materials.append(material(mn, PAL[mn]))
    me.validate()
    me.update()
    ob = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(ob)
    groups = {}
    for b in J:
        groups[b] = ob.vertex_groups.new(name=b)
    for i, w in enumerate(m.w):
        tot = sum(w.values())
        for b, x in w.items():
            groups[b].add([i], x / tot, "REPLACE")
    ob.parent = rig
    mod = ob.modifiers.new("Armature", "ARMATURE")
    mod.object = rig
    return ob


def set_pose(rig, pose, frame):
    for pb in rig.pose.bones:
        R = pb.bone.matrix_local.to_3x3().to_quaternion()
        e = pose.get(pb.name, (0, 0, 0))
        q = Euler([math.radians(a) for a in e], "XYZ").to_quaternion()
        pb.rotation_quaternion = R.inverted() @ q @ R
        pb.keyframe_insert("rotation_quaternion", frame=frame)
        if pb.parent is None:
            loc = Vector(pose.get("loc", (0, 0, 0)))
            pb.location = pb.bone.matrix_local.to_3x3().inverted() @ loc
            pb.keyframe_insert("location", frame=frame)


def build_clips(rig, clips):
    rig.animation_data_create()
    for cname, (keys, loop) in clips.items():
        act = bpy.data.actions.new(cname)
        act.id_root = "OBJECT"
        act.use_fake_user = True
        rig.animation_data.action = act
        for fr, pose in keys:
            set_pose(rig, pose, fr)
        for fc in act.fcurves:
            for kp in fc.keyframe_points:
                kp.interpolation = "BEZIER"
        tr = rig.animation_data.nla_tracks.new()
        tr.name = cname
        st = tr.strips.new(cname, int(keys[0][0]), act)
        st.name = cname
        rig.animation_data.action = None
    for pb in rig.pose.bones:
        pb.rotation_quaternion = (1, 0, 0, 0)
        pb.location = (0, 0, 0)


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    sc = bpy.context.scene
    sc.render.fps = FPS
    sc.frame_start = 0


def build(name):
    reset()
    m = Mesh()
    FIGURES[name](m)
    rig = build_armature()
    ob = build_mesh(name, m, rig)
    build_clips(rig, all_clips(name))
    return rig, ob, m


def export(path):
    export_glb(path, **FIGURE_EXPORT)


# ---------------------------------------------------------------- contact sheets
def render_setup(res=320):
    cam = studio(res)
    sc = bpy.context.scene
    sc.display.shading.show_cavity = False
    sc.render.film_transparent = False
    return cam


def sheet_stills(names, tmp):
    tiles = []
    for n in names:
        rig, ob, m = build(n)
        cam = render_setup(400)
        for tr in rig.animation_data.nla_tracks:
            tr.mute = tr.name != CLIPS[n][1]
        bpy.context.scene.frame_set(0)
        aim(cam, (0, 0, 1.0), 10, 30, 35, 2.5)
        p = os.path.join(tmp, "still_%s.png" % n)
        render_to(p)
        tiles.append(p)
        aim(cam, (0, 0, 1.0), 10, 20, 200, 2.5)
        p = os.path.join(tmp, "back_%s.png" % n)
        render_to(p)
        tiles.append(p)
    return tiles


def sheet_poses(names, tmp):
    tiles = []
    cols = 7
    for n in names:
        rig, ob, m = build(n)
        cam = render_setup(220)
        clips = all_clips(n)
        for cname in CLIPS[n]:
            keys, loop = clips[cname]
            fr = KEY_FRAME.get(cname)
            if fr is None:
                fr = keys[2][0] if len(keys) > 3 and not loop else keys[1][0]
            for tr in rig.animation_data.nla_tracks:
                tr.mute = tr.name != cname
            bpy.context.scene.frame_set(int(fr))
            aim(cam, (0, 0, 0.95), 10, 40, 35, 2.7)
            p = os.path.join(tmp, "pose_%s_%s.png" % (n, cname))
            render_to(p)
            tiles.append(p)
        tiles += [None] * (cols - len(CLIPS[n]))
    return tiles, cols


def main():
    only, sheets = parse_args()
    only = [n.split("/")[-1] for n in only]
    names = [n for n in FIGURES if not only or n in only]
    for n in names:
        rig, ob, m = build(n)
        path = os.path.join(OUT, n + ".glb")
        export(path)
        print("EXPORTED %s tris=%d bytes=%d" % (n, m.tri_count(), os.path.getsize(path)))
    if sheets:
        import tempfile
        tmp = tempfile.mkdtemp(prefix="chars_sheet_")
        os.makedirs(DOCS, exist_ok=True)
        # the sheets always show every figure, also after a partial rebuild
        names = list(FIGURES)
        tiles = sheet_stills(names, tmp)
        compose(tiles, 4, 400, os.path.join(DOCS, "chars.jpg"))
        tiles, cols = sheet_poses(names, tmp)
        compose(tiles, cols, 220, os.path.join(DOCS, "chars_poses.jpg"))
        print("SHEETS written")


if __name__ == "__main__":
    main()
